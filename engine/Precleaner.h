#pragma once

#include "engine/ByteBuffer.h"
#include "engine/ChunkIndex.h"
#include "engine/CleaningOptions.h"
#include "engine/HeaderSearch.h"
#include "engine/LineCleaner.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vendrik {

// One output line cleaned ahead: the input lines it took, from the end of the one before (or
// the chunk's first whole line) to `inputEnd`, and what came of them. Offsets are in the chunk.
struct PrecleanedLine {
    std::uint32_t inputEnd;  // one past the line end of the last input line it took
    std::uint32_t peek;      // the last byte reading those lines looks at (see LineReader)
    std::uint32_t lines;     // the input lines it took
    std::uint32_t editorLineEnds; // among them, as text editors count (LFs inside lines too)
    std::uint32_t outputEnd;   // one past its bytes, line end included, in the chunk's output
    std::uint32_t removalsEnd; // one past its removals in the chunk's removal log
    std::uint32_t leftEnd;     // one past its counts in the chunk's counts left
    bool askedEnd;           // the cleaner looked at the input after it (LineCleaner::AskedEnd)
    // Repeating: the passes that changed it (the first one included), and how a text editor
    // counts its output: the line ends in it, taking the line before in the chunk's output as
    // it is (none before the first), and whether it is an empty line ended by LF, which joins
    // a lone CR before it, and whether it ends in a lone CR.
    std::uint16_t changes;
    bool emptyLineFeed;
    bool endsInCr;
    std::uint32_t outputLineEnds;
    // False for a line that repeating left to the run (a pass after the first reads ahead, or
    // the last one allowed changes it): it has no output, and nothing of it is counted.
    bool settled;
};

// What cleaning a chunk ahead gave: its whole lines from `firstStart` on, as far as each could
// be cleaned without the input after the chunk, one entry per output line.
struct PrecleanedChunk {
    std::uint32_t firstStart = 0;
    std::vector<PrecleanedLine> lines;
    ByteBuffer output;
    std::vector<std::uint32_t> removals; // the header index of each removal, in order
    std::vector<HeaderCount> left;       // what is left in the changed lines, when counted

    void Clear();
};

// Cleans the lines of a chunk before the run gets to them, on another thread, so that the run
// only has to take the results: the line as the unit of the rules, the chunk as the unit of
// the work.
//
// A line's cleaning depends on nothing but the lines from it on: the same line with the same
// lines after it is cleaned the same, wherever the run comes to it. So the chunk's lines are
// cleaned as if each were the first of a run, from the first line that surely begins in the
// chunk, and the run takes a result only where its own line begins at the same byte. A value
// that runs past the last whole line of the chunk ends the cleaning ahead there; that line
// and the rest are left to the run.
//
// Not safe to use from two threads at once; one for each thread.
class Precleaner {
public:
    // `search` must outlive the precleaner. The options' keepLineEnds splits and ends lines as
    // the run's reader does; countLeft counts what is left in changed lines as the run would;
    // repeat cleans each line again as the passes of a PassChain would, as long as no pass
    // reads ahead and the pass limit is not reached (the line and the rest are the run's
    // then).
    Precleaner(const HeaderSearch& search, const CleaningOptions& options);

    Precleaner(const Precleaner&) = delete;
    Precleaner& operator=(const Precleaner&) = delete;

    // Cleans the whole lines of `chunk` (as delivered: bytes from a byte 26 on, which ends
    // the classic split, are left out here), whose index is `index`, into `into`.
    // `startsALine`: the chunk's first byte begins a line (the input's first chunk); otherwise
    // the first line is taken to begin after the chunk's first line end.
    void Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
               PrecleanedChunk& into);

private:
    // Cleans `line`, the first pass's result, in the passes after it; false when a pass reads
    // ahead or the last pass allowed changes it. Adds to `done` the passes that changed it.
    bool RepeatPasses(TextLine& line, PrecleanedLine& done);

    const HeaderSearch& m_search;
    bool m_keepLineEnds;
    bool m_countLeft;
    bool m_repeat;
    std::size_t m_passesAfterFirst;
    LineCleaner m_cleaner;
    LineCleaner m_passes[2]; // the passes after the first take turns: each cleans the other's
};

} // namespace vendrik
