#include "engine/reading/InputLines.h"

#include "engine/base/CountByte.h"

#include <algorithm>

namespace vendrik {
namespace {

bool MarkAfter(std::int64_t offset, const InputMark& mark)
{
    return offset < mark.offset;
}

} // namespace

void InputLines::NewChunk(const char* data, std::int64_t offset, std::span<const InputMark> marks)
{
    m_data = data;
    m_offset = offset;
    m_marks = marks;
    m_markAt = 0; // the source's marks are those of this read now
}

void InputLines::EndLine()
{
    if (!m_origins.empty()) {
        m_number = m_origins.front().line;
        return;
    }
    m_number = m_nextNumber;
    m_nextNumber += 1 + m_lineFeeds;
    ++m_linesRead;
}

void InputLines::SkipLines(std::int64_t lines, std::int64_t editorLineEnds,
                           std::int64_t lastLineAfter)
{
    m_origins.clear();
    if (m_marks.empty()) {
        m_number = m_nextNumber + std::max<std::int64_t>(lastLineAfter, 0);
        m_nextNumber += editorLineEnds;
        m_linesRead += lines;
    }
}

std::int64_t InputLines::InputLineOf(std::int64_t offset)
{
    const auto mark = m_marks.begin() + static_cast<std::ptrdiff_t>(LastMarkAt(offset));
    if (m_knownOffset < mark->offset || m_knownOffset > offset) {
        m_knownOffset = mark->offset;
        m_knownLine = mark->line;
    }
    // Line ends between the known place and `offset`, as text editors count them.
    const char* data = m_data + (m_knownOffset - m_offset);
    m_knownLine += CountEditorLineEnds(data, static_cast<std::size_t>(offset - m_knownOffset));
    m_knownOffset = offset;
    return m_knownLine;
}

std::size_t InputLines::LastMarkAt(std::int64_t offset)
{
    // Lines are read in order, so the answer is mostly the last one or a little after it.
    if (m_markAt >= m_marks.size() || m_marks[m_markAt].offset > offset) {
        const auto after = std::upper_bound(m_marks.begin(), m_marks.end(), offset, MarkAfter);
        // The marks begin at the first byte of the current chunk.
        m_markAt = static_cast<std::size_t>(after - m_marks.begin()) - 1;
        return m_markAt;
    }
    while (m_markAt + 1 < m_marks.size() && m_marks[m_markAt + 1].offset <= offset) {
        ++m_markAt;
    }
    return m_markAt;
}

void InputLines::NoteMarkedBytes(std::int64_t from, std::int64_t to, std::size_t at)
{
    if (from == to && at > 0) {
        return;
    }
    m_origins.push_back({at, InputLineOf(from)});
    auto mark = m_marks.begin() + static_cast<std::ptrdiff_t>(LastMarkAt(from)) + 1;
    for (; mark != m_marks.end() && mark->offset < to; ++mark) {
        m_origins.push_back({at + static_cast<std::size_t>(mark->offset - from), mark->line});
    }
}

} // namespace vendrik
