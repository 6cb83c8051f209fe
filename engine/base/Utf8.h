#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vendrik {

// The program's one reader of UTF-8. File names on their way to Windows, what vendrik-clean
// writes to a Windows console, the file names it shows in messages and the bytes the window shows
// as text are all read with DecodeUtf8, each making its own use of what it says. A sequence is
// valid when it is the shortest form of a code point up to U+10FFFF that is not a surrogate
// (U+D800..U+DFFF), unless surrogates are asked for:
//
//   U+0000..U+007F      00..7F
//   U+0080..U+07FF      C2..DF  80..BF
//   U+0800..U+0FFF      E0      A0..BF  80..BF
//   U+1000..U+CFFF      E1..EC  80..BF  80..BF
//   U+D000..U+D7FF      ED      80..9F  80..BF   (ED A0..BF: the surrogates)
//   U+E000..U+FFFF      EE..EF  80..BF  80..BF
//   U+10000..U+3FFFF    F0      90..BF  80..BF  80..BF
//   U+40000..U+FFFFF    F1..F3  80..BF  80..BF  80..BF
//   U+100000..U+10FFFF  F4      80..8F  80..BF  80..BF
//
// Everything else is invalid: a continuation byte (80..BF) where a character should start, the
// overlong forms (C0, C1, E0 80..9F, F0 80..8F), values past U+10FFFF (F4 90..BF, F5..FF), and a
// lead byte that too few continuation bytes follow.

// Whether the three-byte forms of the surrogates U+D800..U+DFFF are read as those code points.
// Windows names may hold a surrogate without its partner, carried through UTF-8 in that form.
enum class Utf8Surrogates { Rejected, Accepted };

// What DecodeUtf8 found at a position.
struct Utf8Char {
    enum class Kind {
        Valid,     // a whole valid sequence, of `length` bytes, encoding `codePoint`
        Truncated, // the bytes end after a lead byte and only continuation bytes, fewer than the
                   // lead announces (see DecodeUtf8); invalid as it stands
        Invalid,   // the byte at the position starts no valid sequence
    };

    Kind kind;
    char32_t codePoint; // 0 unless valid
    std::size_t length; // the sequence's bytes when valid; 1, the byte at the position, otherwise

    bool IsValid() const { return kind == Kind::Valid; }
};

// The sequence that starts at bytes[position], which must be inside `bytes`. A lead byte announces
// its length by its leading one bits: two for C0..DF, three for E0..EF, four for F0..FF (four is
// the most, so F8..FF, which are never valid, announce four too). When the bytes end before that
// length and every byte after the lead is a continuation byte, the result is Truncated, whatever
// the values: whether the sequence is valid can only be told once the rest is there. Otherwise a
// sequence that is not valid by the table above is Invalid. Truncated and Invalid stand for the
// byte at the position alone, so that the next character to read starts at position + length in
// every case.
Utf8Char DecodeUtf8(std::string_view bytes, std::size_t position,
                    Utf8Surrogates surrogates = Utf8Surrogates::Rejected);

// Appends the UTF-8 bytes of `codePoint` (at most U+10FFFF; a surrogate takes its own three
// bytes, the form that Utf8Surrogates::Accepted reads back) to `out`.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace vendrik
