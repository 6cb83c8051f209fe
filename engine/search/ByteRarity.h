#pragma once

#include <cstddef>
#include <string_view>

namespace vendrik {

// How often a byte turns up in office-program HTML, roughly, from 0 (never) to 9 (everywhere).
int Commonness(unsigned char c);
// The sum over the bytes of `piece`.
int Commonness(std::string_view piece);
// The index of the rarest byte of `text` (not empty): searching for it first makes most
// searches that find nothing end in one memchr.
std::size_t RarestByte(std::string_view text);

} // namespace vendrik
