#include "engine/LineCleaner.h"

#include <cstring>

namespace vendrik {
namespace {

// How often a byte turns up in office-program HTML, roughly, from 0 (never) to 9 (everywhere).
// Searching for a header's rarest byte first makes most lines fail the search in one memchr.
int Commonness(unsigned char c)
{
    if (c == ' ' || c == '"' || c == '=' || c == '<' || c == '>' || c == 'e' || c == 'a' ||
        c == 'o' || c == 'n' || c == 't' || c == 's' || c == 'i' || c == 'r') {
        return 9;
    }
    if (c == 'l' || c == 'c' || c == 'd' || c == 'm' || c == 'p' || c == 'u' || c == 'h' ||
        c == ':' || c == ';' || c == '-' || c == '/' || c == '.' || (c >= '0' && c <= '9')) {
        return 7;
    }
    if (c >= 'a' && c <= 'z' && c != 'j' && c != 'q' && c != 'x' && c != 'z') {
        return 5;
    }
    if ((c >= 'A' && c <= 'Z') || c == '\'' || c == '_' || c == '&' || c == '#') {
        return 3;
    }
    return 1;
}

std::size_t RarestByte(std::string_view text)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (Commonness(static_cast<unsigned char>(text[i])) <
            Commonness(static_cast<unsigned char>(text[best]))) {
            best = i;
        }
    }
    return best;
}

// The index i of the pair text[i], text[i + 1] that is least likely to turn up; `text` has at
// least two bytes.
std::size_t RarestPair(std::string_view text)
{
    std::size_t best = 0;
    int bestScore = 1000;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        const int score = Commonness(static_cast<unsigned char>(text[i])) +
                          Commonness(static_cast<unsigned char>(text[i + 1]));
        if (score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

constexpr std::size_t kPairSlots = 4096;

std::size_t PairSlot(unsigned char first, unsigned char second)
{
    return ((static_cast<std::size_t>(first) << 4) ^ second) & (kPairSlots - 1);
}

// The index of the first occurrence of `needle` (not empty) in `haystack`, or npos.
std::size_t Find(std::string_view haystack, std::string_view needle, std::size_t anchor)
{
    if (needle.size() > haystack.size()) {
        return std::string_view::npos;
    }
    const char* const begin = haystack.data();
    const char* const last = begin + (haystack.size() - needle.size()); // last possible start
    const char key = needle[anchor];
    const char* from = begin + anchor;
    while (from <= last + anchor) {
        const auto* hit = static_cast<const char*>(
            std::memchr(from, key, static_cast<std::size_t>(last + anchor - from) + 1));
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        const char* start = hit - anchor;
        // The first and last bytes sort out most false hits before a call to memcmp.
        if (start[0] == needle.front() && start[needle.size() - 1] == needle.back() &&
            std::memcmp(start, needle.data(), needle.size()) == 0) {
            return static_cast<std::size_t>(start - begin);
        }
        from = hit + 1;
    }
    return std::string_view::npos;
}

char TerminatorByte(Terminator terminator)
{
    switch (terminator) {
    case Terminator::Angle:
        return '>';
    case Terminator::DoubleQuote:
        return '"';
    case Terminator::SingleQuote:
        return '\'';
    case Terminator::Space:
        return ' ';
    case Terminator::None:
        break;
    }
    return '\0';
}

// An unquoted value ends at a space or at the ">" of its tag, whichever the line shows first.
// A line with a space but no ">" is taken as a tag that goes on below, so the value then runs
// to the ">"; only a line with neither keeps looking for a space.
Terminator RefineSpace(std::string_view remainder)
{
    const std::size_t space = remainder.find(' ');
    const std::size_t angle = remainder.find('>');
    if (space != std::string_view::npos && angle != std::string_view::npos && space > angle) {
        return Terminator::Angle;
    }
    if (space == std::string_view::npos && angle != std::string_view::npos) {
        return Terminator::Angle;
    }
    if (space != std::string_view::npos && angle == std::string_view::npos) {
        return Terminator::Angle;
    }
    return Terminator::Space;
}

} // namespace

TerminatorChoice ChooseTerminator(std::string_view header, std::string_view remainder)
{
    if (header.empty()) {
        return {Terminator::None, remainder};
    }
    if (header.front() == '<') {
        return {Terminator::Angle, remainder};
    }
    switch (header.back()) {
    case '"':
        return {Terminator::DoubleQuote, remainder};
    case '\'':
        return {Terminator::SingleQuote, remainder};
    case '=':
        if (!remainder.empty() && remainder.front() == '"') {
            return {Terminator::DoubleQuote, remainder.substr(1)};
        }
        if (!remainder.empty() && remainder.front() == '\'') {
            return {Terminator::SingleQuote, remainder.substr(1)};
        }
        return {Terminator::Space, remainder};
    default:
        return {Terminator::None, remainder};
    }
}

LineCleaner::LineCleaner(const HeaderList& headers) : m_pairBits(kPairSlots, 0)
{
    m_patterns.reserve(headers.size());
    std::uint32_t nextBit = 1;
    for (const std::string& header : headers) {
        if (header.empty()) {
            continue;
        }
        Pattern pattern{header, RarestByte(header), kAlways};
        // One-byte headers, and those past the 31st, are searched for on every line.
        if (header.size() >= 2 && nextBit != kAlways) {
            pattern.bit = nextBit;
            nextBit <<= 1;
            const std::size_t pair = RarestPair(header);
            m_pairBits[PairSlot(static_cast<unsigned char>(header[pair]),
                                static_cast<unsigned char>(header[pair + 1]))] |= pattern.bit;
        }
        m_patterns.push_back(std::move(pattern));
    }
}

std::uint32_t LineCleaner::PairsIn(std::string_view text) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::uint32_t* slots = m_pairBits.data();
    std::uint32_t bits = kAlways;
    for (std::size_t i = 1; i < text.size(); ++i) {
        bits |= slots[PairSlot(bytes[i - 1], bytes[i])];
    }
    return bits;
}

std::uint32_t LineCleaner::PairAt(std::string_view text, std::size_t index) const
{
    if (index == 0 || index >= text.size()) {
        return 0;
    }
    return m_pairBits[PairSlot(static_cast<unsigned char>(text[index - 1]),
                               static_cast<unsigned char>(text[index]))];
}

std::string_view LineCleaner::Clean(std::string_view line, LineSource& source)
{
    // `s` is the line as cleaned so far: `line` itself until the first removal, then m_buffer.
    if (m_patterns.empty()) {
        return line;
    }
    std::string_view s = line;
    bool owned = false;
    // The headers that may occur in `s`. Removing text brings two bytes together, and reading
    // ahead brings in new text: the pairs found there are added, so no header is missed.
    std::uint32_t present = PairsIn(line);

    // Removes s[at, until).
    const auto cut = [&](std::size_t at, std::size_t until) {
        if (owned) {
            m_buffer.erase(at, until - at);
        } else {
            m_buffer.assign(s.substr(0, at));
            m_buffer.append(s.substr(until));
            owned = true;
        }
        s = m_buffer;
        present |= PairAt(s, at);
    };

    for (const Pattern& pattern : m_patterns) {
        if ((pattern.bit & present) == 0) {
            continue;
        }
        const std::size_t at = Find(s, pattern.text, pattern.anchor);
        if (at == std::string_view::npos) {
            continue;
        }
        const auto [chosen, remainder] =
            ChooseTerminator(pattern.text, s.substr(at + pattern.text.size()));
        const std::size_t remainderAt = static_cast<std::size_t>(remainder.data() - s.data());
        if (chosen == Terminator::None) {
            cut(at, remainderAt);
            continue;
        }
        const Terminator terminator =
            chosen == Terminator::Space ? RefineSpace(remainder) : chosen;
        // A ">" that ends an unquoted value stays: it closes the tag. Every other terminator
        // is part of the value.
        const std::size_t keepFrom = chosen == Terminator::Space && terminator == Terminator::Angle
                                         ? 0
                                         : 1;
        const char end = TerminatorByte(terminator);

        // The end of input is asked before the remainder is searched, even when the value ends
        // on this line: it decides which 128-byte block has been looked at.
        bool atEnd = source.AtEnd();
        std::size_t hit = remainder.find(end);
        if (hit != std::string_view::npos) {
            cut(at, remainderAt + hit + keepFrom);
            continue;
        }
        if (atEnd) {
            cut(at, s.size());
            continue;
        }
        // Read ahead. The kept prefix moves into our own memory first, since the next line
        // replaces the bytes `s` may point into. Later headers see the text brought in; this
        // one and those before it do not.
        cut(at, s.size());
        std::string_view next;
        do {
            next = source.ReadLine();
            atEnd = source.AtEnd();
            hit = next.find(end);
        } while (hit == std::string_view::npos && !atEnd);
        if (hit != std::string_view::npos) {
            const std::size_t joint = m_buffer.size();
            m_buffer.append(next.substr(hit + keepFrom));
            s = m_buffer;
            present |= PairsIn(s.substr(joint == 0 ? 0 : joint - 1));
        }
    }
    return s;
}

std::string CleanLine(std::string_view line, const HeaderList& headers, LineSource& source)
{
    LineCleaner cleaner(headers);
    return std::string(cleaner.Clean(line, source));
}

} // namespace vendrik
