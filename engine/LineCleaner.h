#pragma once

#include "engine/HeaderList.h"
#include "engine/LineSource.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

// What ends the value removed after a garbage header.
enum class Terminator { None, Angle, DoubleQuote, SingleQuote, Space };

struct TerminatorChoice {
    Terminator terminator;
    std::string_view remainder; // the remainder, less an opening quote that was dropped
};

// Picks the terminator for `header` (which matched) from its first and last byte, and, for a
// header ending in "=", from the first byte of `remainder`: a quote there becomes the
// terminator and is dropped from the returned remainder; anything else gives Space.
TerminatorChoice ChooseTerminator(std::string_view header, std::string_view remainder);

// Applies a header list to lines. Holds the list prepared for fast searching, and scratch
// memory that is reused from line to line.
class LineCleaner {
public:
    explicit LineCleaner(const HeaderList& headers);

    // Removes from `line` the first occurrence of each header, in list order, with the value
    // that follows it. When a value does not end on the line, reads further lines from
    // `source` until it does (or the source ends); those lines are consumed.
    // Returns `line` itself when nothing was removed, otherwise a view of internal memory;
    // either stays valid until the next Clean() call or the next source.ReadLine().
    std::string_view Clean(std::string_view line, LineSource& source);

private:
    struct Pattern {
        std::string text;
        std::size_t anchor; // index of the byte that is searched for first: the rarest one
        std::uint32_t bit;  // the pattern's bit in a pair mask (kAlways when it has none)
    };

    // A line is first scanned once for one chosen byte pair of each header: a header whose
    // pair does not turn up cannot occur, and is not searched for. Pairs are hashed into a
    // small table; a collision only costs a search that finds nothing.
    static constexpr std::uint32_t kAlways = 1u << 31; // in every mask: headers not filtered

    // The bits of the headers whose pair occurs in `text`, with kAlways.
    std::uint32_t PairsIn(std::string_view text) const;
    // The bits of the headers whose pair is text[index - 1], text[index] (0 when out of range).
    std::uint32_t PairAt(std::string_view text, std::size_t index) const;

    std::vector<Pattern> m_patterns;
    std::vector<std::uint32_t> m_pairBits; // pair slot -> bits of the headers with that pair
    std::string m_buffer;
};

// Cleans one line with `headers`, as LineCleaner::Clean does, and returns a copy.
std::string CleanLine(std::string_view line, const HeaderList& headers, LineSource& source);

} // namespace vendrik
