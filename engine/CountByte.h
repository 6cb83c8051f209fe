#pragma once

#include <cstdint>
#include <string_view>

namespace vendrik {

// How often `byte` occurs in `text`, at many bytes a step: an LF-only file is one line of
// millions of LFs in the classic run, and its line numbers are counted from them.
std::int64_t CountByte(std::string_view text, char byte);

} // namespace vendrik
