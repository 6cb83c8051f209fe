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

HeaderPatterns::HeaderPatterns(const HeaderList& headers, bool keepLineEnds)
    : m_pairBits(kPairSlots, 0), m_keepLineEnds(keepLineEnds)
{
    m_patterns.reserve(headers.size());
    std::uint32_t nextBit = 1;
    for (std::size_t index = 0; index < headers.size(); ++index) {
        const std::string& header = headers[index];
        if (header.empty()) {
            continue;
        }
        Pattern pattern{header, index, RarestByte(header), kAlways};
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

std::uint32_t HeaderPatterns::PairsIn(std::string_view text) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::uint32_t* slots = m_pairBits.data();
    std::uint32_t bits = kAlways;
    for (std::size_t i = 1; i < text.size(); ++i) {
        bits |= slots[PairSlot(bytes[i - 1], bytes[i])];
    }
    return bits;
}

std::uint32_t HeaderPatterns::PairAt(std::string_view text, std::size_t index) const
{
    if (index == 0 || index >= text.size()) {
        return 0;
    }
    return m_pairBits[PairSlot(static_cast<unsigned char>(text[index - 1]),
                               static_cast<unsigned char>(text[index]))];
}

std::string BufferPool::Take()
{
    if (m_spare.empty()) {
        return {};
    }
    std::string buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void BufferPool::Give(std::string&& buffer)
{
    if (m_spare.size() < kMaxSpare) {
        m_spare.push_back(std::move(buffer));
    }
}

LineCleaner::LineCleaner(const HeaderList& headers)
    : m_ownPatterns(std::make_unique<HeaderPatterns>(headers)), m_patterns(m_ownPatterns.get())
{
}

LineCleaner::LineCleaner(const HeaderPatterns& patterns, CleaningReport* report, BufferPool* pool)
    : m_patterns(&patterns), m_report(report), m_pool(pool)
{
}

std::string_view LineCleaner::Clean(std::string_view line, LineSource& source)
{
    Step step = Begin(line, source.LineEnd());
    if (step == Step::Done) {
        return m_text;
    }
    LineOrigin origin{0, source.LineNumber()};
    // The lines come with their own origins when the input had text taken out before.
    const auto originsOf = [&]() {
        const std::span<const LineOrigin> given = source.Origins();
        return given.empty() ? std::span<const LineOrigin>(&origin, 1) : given;
    };
    m_origins.Assign(originsOf());
    m_present = m_patterns->PairsIn(line);
    step = Proceed();
    while (step == Step::NeedsLine) {
        if (source.AtEnd()) {
            step = Finish();
            break;
        }
        const std::string_view next = source.ReadLine();
        origin.line = source.LineNumber();
        step = Feed({next, source.LineEnd(), originsOf()});
    }
    // Whether the input goes on is asked whenever a value is searched for, even when it ends on
    // the line: it decides which 128-byte block has been looked at, and so the progress.
    if (m_askedEnd) {
        source.AtEnd();
    }
    return m_text;
}

LineCleaner::Step LineCleaner::Begin(std::string_view line, std::string_view end)
{
    m_text = line;
    m_owned = false;
    m_lastEnd = end;
    m_next = 0;
    m_changed = false;
    m_askedEnd = false;
    m_inputEnded = false;
    m_waiting = false;
    m_choosing = false;
    m_absent = 0;
    return m_patterns->m_patterns.empty() ? Step::Done : Step::NeedsLine;
}

LineCleaner::Step LineCleaner::Start(const TextLine& line)
{
    m_origins.Assign(line.origins);
    if (Begin(line.bytes, line.end) == Step::Done) {
        return Step::Done;
    }
    m_present = line.mayHold != 0 ? line.mayHold : m_patterns->PairsIn(line.bytes);
    return Proceed();
}

LineCleaner::Step LineCleaner::Feed(const TextLine& line)
{
    if (line.bytes.empty() && (line.end.empty() || (line.end == "\n" && m_lastEnd == "\r"))) {
        if (!line.end.empty()) {
            m_lastEnd = "\r\n";
        }
        return Step::NeedsLine;
    }
    m_lastEnd = line.end;
    std::size_t skip = 0; // an opening quote that the choice dropped
    if (m_choosing) {
        if (line.bytes.empty()) {
            return Step::NeedsLine;
        }
        m_choosing = false;
        const auto [chosen, remainder] =
            ChooseTerminator(m_patterns->m_patterns[m_next].text, line.bytes);
        skip = line.bytes.size() - remainder.size();
        m_waitTerminator = chosen == Terminator::Space ? RefineSpace(remainder) : chosen;
        m_keepFrom = chosen == Terminator::Space && m_waitTerminator == Terminator::Angle ? 0 : 1;
        m_waitFor = TerminatorByte(m_waitTerminator);
    }
    const std::size_t hit = line.bytes.find(m_waitFor, skip);
    if (hit == std::string_view::npos) {
        return Step::NeedsLine;
    }
    // The value ends on this line. Later headers see the text brought in; the one that read
    // ahead and those before it do not.
    m_waiting = false;
    const std::size_t joint = m_buffer.size();
    const std::size_t from = hit + m_keepFrom;
    m_buffer.append(line.bytes.substr(from));
    m_origins.Append(joint, line.bytes, line.origins, from);
    m_text = m_buffer;
    m_present |= m_patterns->PairsIn(m_text.substr(joint == 0 ? 0 : joint - 1));
    m_absent = 0;
    ++m_next;
    return Proceed();
}

LineCleaner::Step LineCleaner::Finish()
{
    m_inputEnded = true;
    if (m_waiting) {
        m_waiting = false;
        m_choosing = false;
        RecordRunaway();
        ++m_next;
    }
    return Proceed();
}

void LineCleaner::RecordRunaway()
{
    if (m_report != nullptr) {
        m_report->runaways.push_back(
            {m_report->headers[m_waitHeader].header, m_waitTerminator, m_waitLine});
    }
}

void LineCleaner::Cut(std::size_t at, std::size_t until)
{
    m_origins.Remove(m_text, at, until);
    if (m_owned) {
        m_buffer.erase(at, until - at);
    } else {
        if (m_pool != nullptr && !m_holdsBuffer) {
            m_buffer = m_pool->Take();
            m_holdsBuffer = true;
        }
        m_buffer.assign(m_text.substr(0, at));
        m_buffer.append(m_text.substr(until));
        m_owned = true;
    }
    m_text = m_buffer;
    m_present |= m_patterns->PairAt(m_text, at);
}

LineCleaner::Step LineCleaner::Proceed()
{
    // The loop keeps its state in locals, which stay in registers, and hands it back to the
    // members when it stops to wait for a line.
    const std::vector<HeaderPatterns::Pattern>& patterns = m_patterns->m_patterns;
    std::size_t next = m_next;
    std::uint32_t absent = m_absent;
    for (; next < patterns.size(); ++next) {
        const HeaderPatterns::Pattern& pattern = patterns[next];
        if ((pattern.bit & m_present) == 0) {
            continue;
        }
        const std::size_t at = Find(m_text, pattern.text, pattern.anchor);
        if (at == std::string_view::npos) {
            absent |= pattern.bit & ~HeaderPatterns::kAlways;
            continue;
        }
        m_changed = true;
        absent = 0;
        if (m_report != nullptr) {
            ++m_report->headers[pattern.index].removed;
        }
        const auto [chosen, remainder] =
            ChooseTerminator(pattern.text, m_text.substr(at + pattern.text.size()));
        const std::size_t remainderAt = static_cast<std::size_t>(remainder.data() - m_text.data());
        if (chosen == Terminator::None) {
            Cut(at, remainderAt);
            continue;
        }
        // Keeping line ends, an "=" that ends the line is a tag wrapped after it, as in
        // `<span class=` / `'c34'>`: the value is on the next line with text, whose first byte
        // chooses the terminator. Taking a space there would cut the reader's text up to it.
        const bool choosing = chosen == Terminator::Space && remainder.empty() &&
                              m_patterns->m_keepLineEnds;
        const Terminator terminator =
            chosen == Terminator::Space ? RefineSpace(remainder) : chosen;
        // A ">" that ends an unquoted value stays: it closes the tag. Every other terminator
        // is part of the value.
        const std::size_t keepFrom = chosen == Terminator::Space && terminator == Terminator::Angle
                                         ? 0
                                         : 1;
        const char end = TerminatorByte(terminator);
        m_askedEnd = true;
        const std::size_t hit = remainder.find(end);
        if (hit != std::string_view::npos) {
            Cut(at, remainderAt + hit + keepFrom);
            continue;
        }
        // The value goes on below. The kept prefix moves into our own memory first, since the
        // next line may replace the bytes the line is in.
        m_waitFor = end;
        m_keepFrom = keepFrom;
        m_waitTerminator = terminator;
        m_waitHeader = pattern.index;
        m_waitLine = m_origins.LineAt(m_text, at);
        Cut(at, m_text.size());
        if (m_inputEnded) {
            RecordRunaway();
            continue;
        }
        m_next = next;
        m_absent = 0;
        m_waiting = true;
        m_choosing = choosing;
        return Step::NeedsLine;
    }
    m_next = next;
    m_absent = absent;
    return Step::Done;
}

void LineCleaner::CountLeft()
{
    if (m_report == nullptr) {
        return;
    }
    for (const HeaderPatterns::Pattern& pattern : m_patterns->m_patterns) {
        if ((pattern.bit & m_present & ~m_absent) == 0) {
            continue;
        }
        std::int64_t count = 0;
        std::string_view rest = m_text;
        for (std::size_t at; (at = Find(rest, pattern.text, pattern.anchor)) != std::string_view::npos;) {
            ++count;
            rest.remove_prefix(at + pattern.text.size());
        }
        m_report->headers[pattern.index].left += count;
    }
}

void LineCleaner::ReleaseBuffer()
{
    if (m_pool != nullptr && m_holdsBuffer) {
        m_pool->Give(std::move(m_buffer));
        m_buffer = std::string();
        m_holdsBuffer = false;
    }
    m_text = {};
    m_owned = false;
}

std::string CleanLine(std::string_view line, const HeaderList& headers, LineSource& source)
{
    LineCleaner cleaner(headers);
    return std::string(cleaner.Clean(line, source));
}

} // namespace vendrik
