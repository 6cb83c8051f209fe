#pragma once

#include "engine/base/ByteStream.h"
#include "engine/reading/LineOrigins.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vendrik {

// The input line numbers of the lines a LineReader reads, as text editors count them (CR LF, a
// lone CR and a lone LF each end one): counted on from the lines themselves for an input
// delivered as it is, and taken from the source's marks behind one that leaves bytes out (see
// ByteSource::InputMarks()), where a line may be put together from several input lines.
class InputLines {
public:
    // The lines that follow come from the chunk whose bytes begin at `data`, at input offset
    // `offset`, with the marks `marks` (empty for an input delivered as it is). They must stay
    // valid until the next chunk.
    void NewChunk(const char* data, std::int64_t offset, std::span<const InputMark> marks);
    bool Marked() const { return !m_marks.empty(); }

    // A line is read: BeginLine(), then for each piece of its bytes NoteBytes() (the delivered
    // bytes [from, to), which go into the line at `at`) and AddLineFeeds() (the LFs among them
    // that an editor counts as line ends), then EndLine().
    void BeginLine()
    {
        m_origins.clear();
        m_lineFeeds = 0;
    }
    void NoteBytes(std::int64_t from, std::int64_t to, std::size_t at)
    {
        if (!m_marks.empty()) {
            NoteMarkedBytes(from, to, at);
        }
    }
    void AddLineFeeds(std::int64_t feeds) { m_lineFeeds += feeds; }
    void EndLine();
    // Lines read at once, of an input delivered as it is: `lines` of them, among which an editor
    // sees `editorLineEnds` line ends, `lastLineAfter` of them before the last line (-1: not
    // told; Number() is then that of the line after them). Behind marks, nothing is counted:
    // the next line takes its number from them.
    void SkipLines(std::int64_t lines, std::int64_t editorLineEnds, std::int64_t lastLineAfter = -1);

    // The line read last: the input line it began on, and where its bytes came from (empty
    // when all of it began on Number()).
    std::int64_t Number() const { return m_number; }
    std::span<const LineOrigin> Origins() const { return m_origins; }
    // The LFs inside the lines read so far that an editor counts as line ends, for an input
    // delivered as it is.
    std::int64_t LineFeedsInLines() const { return m_nextNumber - 1 - m_linesRead; }

private:
    void NoteMarkedBytes(std::int64_t from, std::int64_t to, std::size_t at);
    // The input line of the delivered byte at `offset`, which is in the current chunk.
    std::int64_t InputLineOf(std::int64_t offset);
    // The index of the last mark at or before `offset`.
    std::size_t LastMarkAt(std::int64_t offset);

    const char* m_data = nullptr;
    std::int64_t m_offset = 0;
    std::span<const InputMark> m_marks;
    std::int64_t m_number = 0;
    std::int64_t m_nextNumber = 1;
    std::int64_t m_linesRead = 0;
    std::int64_t m_lineFeeds = 0; // the LFs inside the line being read
    std::vector<LineOrigin> m_origins;
    // Behind marks: a place whose input line is known, from where the next one is counted, and
    // the mark LastMarkAt() found last.
    std::int64_t m_knownOffset = -1;
    std::int64_t m_knownLine = 0;
    std::size_t m_markAt = 0;
};

} // namespace vendrik
