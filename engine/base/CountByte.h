#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vendrik {

// How often `byte` occurs in `text`, at many bytes a step: an LF-only file is one line of
// millions of LFs in the classic run, and its line numbers are counted from them.
std::int64_t CountByte(std::string_view text, char byte);

// The line ends a text editor sees among `count` bytes: each LF, and each CR that no LF
// follows. Whether the last byte's CR is followed by an LF is told by bytes[count], which must
// be readable when count > 0.
std::int64_t CountEditorLineEnds(const char* bytes, std::size_t count);

} // namespace vendrik
