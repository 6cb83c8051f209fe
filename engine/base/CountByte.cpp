/*
 * Counts bytes and line ends with the kernels that ChosenKernels() returns.
 */
#include "engine/base/CountByte.h"

#include "engine/base/Kernels.h"

#include <cstring>

namespace vendrik {

std::int64_t CountByte(std::string_view text, char byte)
{
    // An empty view may have a null data(), which memchr must not be given even for zero bytes.
    if (text.empty()) {
        return 0;
    }
    // Most lines hold none: one memchr says so.
    const void* first = std::memchr(text.data(), byte, text.size());
    if (first == nullptr) {
        return 0;
    }
    // Starts on the match itself, so the kernel counts it too.
    const char* at = static_cast<const char*>(first);
    const char* const end = text.data() + text.size();
    return ChosenKernels().countByte(at, static_cast<std::size_t>(end - at), byte);
}

std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count)
{
    return ChosenKernels().countEditorLineEnds(bytes, count);
}

} // namespace vendrik
