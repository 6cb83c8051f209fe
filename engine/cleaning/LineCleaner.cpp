#include "engine/cleaning/LineCleaner.h"

#include <cstring>
#include <utility>

namespace vendrik {
namespace {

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

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsAngle(char c)
{
    return c == '<' || c == '>';
}

// The first (or last) place in `text` of a byte that `is` takes; npos when there is none. Plain
// loops: they look at a few bytes of a line, where find_first_of() calls memchr() for each.
template <typename Is>
std::size_t FirstWhere(std::string_view text, Is is)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is(text[i])) {
            return i;
        }
    }
    return std::string_view::npos;
}

template <typename Is>
std::size_t LastWhere(std::string_view text, Is is)
{
    for (std::size_t i = text.size(); i > 0; --i) {
        if (is(text[i - 1])) {
            return i - 1;
        }
    }
    return std::string_view::npos;
}

// How much of `remainder` an unquoted value takes when line ends are kept, as HTML reads it:
// up to a space or tab, which goes with it, or up to a ">", which stays since it closes the
// tag; with neither, the rest of the line. It never runs past its line, so a line that only
// wraps a tag is not eaten.
std::size_t UnquotedValueLength(std::string_view remainder)
{
    const std::size_t end = FirstWhere(remainder, [](char c) { return IsBlank(c) || c == '>'; });
    if (end == std::string_view::npos) {
        return remainder.size();
    }
    return remainder[end] == '>' ? end : end + 1;
}

struct Span {
    std::size_t from;
    std::size_t until;
};

// What goes when `text`[at, until) is removed: that span, widened over the spaces and tabs on
// both sides of it when the removal would leave them loose before the end of a tag, as in
// `<td >`: the text before the span is inside a tag (a "<" after its last ">"), and ">" or "/>"
// follows them. Before "/>" they stay after an unquoted value, since the value would take the
// "/" in. `at` == `until` asks about a joint where text was brought together.
Span LooseSpacesAround(std::string_view text, std::size_t at, std::size_t until)
{
    const Span removed{at, until};
    std::size_t from = at;
    while (from > 0 && IsBlank(text[from - 1])) {
        --from;
    }
    std::size_t to = until;
    while (to < text.size() && IsBlank(text[to])) {
        ++to;
    }
    const std::string_view next = text.substr(to);
    if ((from == at && to == until) || next.empty() ||
        (next.front() != '>' && !next.starts_with("/>"))) {
        return removed;
    }
    const std::string_view kept = text.substr(0, from);
    const std::size_t bracket = LastWhere(kept, IsAngle);
    if (bracket == std::string_view::npos || kept[bracket] != '<') {
        return removed;
    }
    if (next.front() == '/') {
        const std::size_t blank = LastWhere(kept, IsBlank);
        const std::string_view word =
            blank == std::string_view::npos ? kept : kept.substr(blank + 1);
        const std::size_t equals = word.find('=');
        const bool quoted = equals != std::string_view::npos && equals + 1 < word.size() &&
                            (word[equals + 1] == '"' || word[equals + 1] == '\'');
        if (equals != std::string_view::npos && !quoted) {
            return removed;
        }
    }
    return {from, to};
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

ByteBuffer BufferPool::Take()
{
    if (m_spare.empty()) {
        return {};
    }
    ByteBuffer buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void BufferPool::Give(ByteBuffer&& buffer)
{
    if (m_spare.size() < kMaxSpare) {
        m_spare.push_back(std::move(buffer));
    }
}

LineCleaner::LineCleaner(const HeaderList& headers)
    : m_ownSearch(std::make_unique<HeaderSearch>(headers))
    , m_search(m_ownSearch.get())
    , m_present(*m_search)
{
}

LineCleaner::LineCleaner(const HeaderSearch& search, LineEnds ends, CleaningReport* report,
                         BufferPool* pool)
    : m_search(&search)
    , m_keepLineEnds(ends.AreKept())
    , m_report(report)
    , m_pool(pool)
    , m_present(search)
{
}

std::string_view LineCleaner::Clean(std::string_view line, LineSource& source,
                                    const HeaderSearch::KnownPlaces* places)
{
    LineOrigin origin{0, source.LineNumber()};
    if (m_pool == nullptr && source.TakeLine(m_buffer)) {
        line = m_buffer.View();
        m_takenOver = true;
    }
    // The lines come with their own origins when the input had text taken out before.
    const auto originsOf = [&]() {
        const std::span<const LineOrigin> given = source.Origins();
        return given.empty() ? std::span<const LineOrigin>(&origin, 1) : given;
    };
    Step step = Start({line, source.LineEnd(), originsOf()}, places);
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

LineCleaner::Step LineCleaner::Start(const TextLine& line, const HeaderSearch::KnownPlaces* places)
{
    m_text = line.bytes;
    m_owned = std::exchange(m_takenOver, false);
    m_lastEnd = line.end;
    m_origins.Assign(line.origins);
    m_next = 0;
    m_changed = false;
    m_askedEnd = false;
    m_inputEnded = false;
    m_waiting = false;
    m_choosing = false;
    if (places != nullptr) {
        m_search->Scan(line.bytes, *places, m_present);
    } else {
        m_search->Scan(line.bytes, m_present);
    }
    return Proceed();
}

LineCleaner::Step LineCleaner::Start(const TextLine& line, ByteBuffer&& bytes)
{
    if (m_pool != nullptr && m_holdsBuffer) {
        m_pool->Give(std::move(m_buffer));
    }
    m_buffer = std::move(bytes);
    m_holdsBuffer = true;
    m_takenOver = true;
    return Start({m_buffer.View(), line.end, line.origins});
}

bool LineCleaner::TakeBuffer(std::string_view line, ByteBuffer& into)
{
    if (!m_owned || m_text.data() != m_buffer.Data() || m_text.size() != m_buffer.Size() ||
        line.data() != m_text.data() || line.size() != m_text.size()) {
        return false;
    }
    into = std::move(m_buffer); // leaves m_buffer empty
    m_owned = false;
    m_holdsBuffer = false;
    return true;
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
            ChooseTerminator(m_search->Header(m_next), line.bytes);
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
    const std::size_t joint = m_buffer.Size();
    const std::size_t from = hit + m_keepFrom;
    m_buffer.Append(line.bytes.substr(from));
    m_origins.Append(joint, line.bytes, line.origins, from);
    m_text = m_buffer.View();
    m_search->Append(m_text, joint, m_present);
    TidyTagAt(joint);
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
        m_buffer.Erase(at, until - at);
    } else {
        if (m_pool != nullptr && !m_holdsBuffer) {
            m_buffer = m_pool->Take();
            m_holdsBuffer = true;
        }
        m_buffer.Assign(m_text.substr(0, at));
        m_buffer.Append(m_text.substr(until));
        m_owned = true;
    }
    m_text = m_buffer.View();
    m_search->Cut(m_text, at, until - at, m_present);
}

void LineCleaner::CutValue(std::size_t at, std::size_t until)
{
    // The loose spaces go in the same cut: one copy of the rest of the line, not two.
    const Span cut = m_keepLineEnds ? LooseSpacesAround(m_text, at, until) : Span{at, until};
    Cut(cut.from, cut.until);
}

void LineCleaner::TidyTagAt(std::size_t joint)
{
    if (!m_keepLineEnds) {
        return;
    }
    const Span loose = LooseSpacesAround(m_text, joint, joint);
    if (loose.from != loose.until) {
        Cut(loose.from, loose.until);
    }
}

LineCleaner::Step LineCleaner::Proceed()
{
    for (; (m_next = m_present.Next(m_next)) != std::string_view::npos; ++m_next) {
        const std::string& header = m_search->Header(m_next);
        const std::size_t at = m_search->Find(m_text, m_next, m_present);
        if (at == std::string_view::npos) {
            continue;
        }
        m_changed = true;
        if (m_report != nullptr) {
            ++m_report->headers[m_next].removed;
        }
        if (m_removals != nullptr) {
            m_removals->push_back(static_cast<std::uint32_t>(m_next));
        }
        const auto [chosen, remainder] =
            ChooseTerminator(header, m_text.substr(at + header.size()));
        const std::size_t remainderAt = static_cast<std::size_t>(remainder.data() - m_text.data());
        if (chosen == Terminator::None) {
            CutValue(at, remainderAt);
            continue;
        }
        m_askedEnd = true;
        // Keeping line ends, an unquoted value on the header's line ends there as HTML ends it,
        // not at whatever a later line holds.
        if (chosen == Terminator::Space && !remainder.empty() && m_keepLineEnds) {
            CutValue(at, remainderAt + UnquotedValueLength(remainder));
            continue;
        }
        // Keeping line ends, an "=" that ends the line is a tag wrapped after it, as in
        // `<span class=` / `'c34'>`: the value is on the next line with text, whose first byte
        // chooses the terminator. Taking a space there would cut the reader's text up to it.
        const bool choosing = chosen == Terminator::Space && remainder.empty() &&
                              m_keepLineEnds;
        const Terminator terminator =
            chosen == Terminator::Space ? RefineSpace(remainder) : chosen;
        // A ">" that ends an unquoted value stays: it closes the tag. Every other terminator
        // is part of the value.
        const std::size_t keepFrom = chosen == Terminator::Space && terminator == Terminator::Angle
                                         ? 0
                                         : 1;
        const char end = TerminatorByte(terminator);
        const std::size_t hit = remainder.find(end);
        if (hit != std::string_view::npos) {
            CutValue(at, remainderAt + hit + keepFrom);
            continue;
        }
        // The value goes on below. The kept prefix moves into our own memory first, since the
        // next line may replace the bytes the line is in.
        m_waitFor = end;
        m_keepFrom = keepFrom;
        m_waitTerminator = terminator;
        m_waitHeader = m_next;
        m_waitLine = m_origins.LineAt(m_text, at);
        Cut(at, m_text.size());
        if (m_inputEnded) {
            RecordRunaway();
            continue;
        }
        m_waiting = true;
        m_choosing = choosing;
        return Step::NeedsLine;
    }
    return Step::Done;
}

void LineCleaner::CountLeft()
{
    if (m_report == nullptr) {
        return;
    }
    m_counts.resize(m_search->Size());
    m_search->CountEach(m_text, m_present, m_counts);
    for (std::size_t i = m_present.Next(0); i != std::string_view::npos; i = m_present.Next(i + 1)) {
        m_report->headers[i].left += static_cast<std::int64_t>(m_counts[i]);
    }
}

void LineCleaner::CountLeft(std::vector<HeaderCount>& into)
{
    m_counts.resize(m_search->Size());
    m_search->CountEach(m_text, m_present, m_counts);
    for (std::size_t i = m_present.Next(0); i != std::string_view::npos; i = m_present.Next(i + 1)) {
        if (m_counts[i] > 0) {
            into.push_back({static_cast<std::uint32_t>(i), static_cast<std::int64_t>(m_counts[i])});
        }
    }
}

void LineCleaner::ReleaseBuffer()
{
    if (m_pool != nullptr && m_holdsBuffer) {
        m_pool->Give(std::move(m_buffer));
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
