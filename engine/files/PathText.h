#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vendrik {

// File names are UTF-8 inside the program and UTF-16 where Windows takes or gives them.
// Windows allows names that are not valid UTF-16 (a surrogate without its partner); such a
// surrogate is carried through UTF-8 as its own three-byte sequence, so that every name the
// system hands over reaches the system again unchanged (engine/base/Utf8.h reads and writes the
// bytes).

// `utf16` (UTF-16 code units, one per wchar_t) as UTF-8. Never fails.
std::string Utf8FromUtf16(std::wstring_view utf16);

// `utf8` as UTF-16 code units. A byte that starts no valid sequence becomes U+FFFD.
std::wstring Utf16FromUtf8(std::string_view utf8);

// A path object for the UTF-8 name `utf8`, whatever the system's own encoding of names.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 name of `path`, the inverse of PathFromUtf8.
std::string Utf8FromPath(const std::filesystem::path& path);

} // namespace vendrik
