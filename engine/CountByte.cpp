/*
 * Skips to the first match, then counts sixteen bytes at a time where SSE2 is available and the
 * remainder singly.
 */
#include "engine/CountByte.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vendrik {

std::int64_t CountByte(std::string_view text, char byte)
{
    // An empty view may carry a null pointer, which memchr must not get even with length zero.
    if (text.empty()) {
        return 0;
    }
    // Most lines hold none: one memchr says so.
    const void* first = std::memchr(text.data(), byte, text.size());
    if (first == nullptr) {
        return 0;
    }
    const char* at = static_cast<const char*>(first);
    const char* const end = text.data() + text.size();
    std::int64_t count = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(byte);
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        // Each matching byte sets one mask bit: matches at offsets 0 and 3 give mask 9, adding 2.
        count += std::popcount(mask);
    }
#endif
    for (; at < end; ++at) {
        count += *at == byte ? 1 : 0;
    }
    return count;
}

} // namespace vendrik
