#pragma once

#include <cstddef>
#include <string_view>

namespace vendrik {

// On Windows, makes std::cout and std::cerr show UTF-8 text on a console as the characters it
// stands for (a console takes UTF-16); output to a file or a pipe stays bytes as they are.
// Elsewhere, and where they are no console, it does nothing. Called once, at the start.
void UseUnicodeConsole();

// The length of the longest start of `utf8` that does not end inside a multi-byte sequence: a
// sequence cut at the end of a write is held back until the rest of it comes.
std::size_t CompleteUtf8Prefix(std::string_view utf8);

} // namespace vendrik
