#pragma once

#include "engine/base/ByteBuffer.h"
#include "engine/cleaning/LineCleaner.h"
#include "engine/cleaning/LineWriter.h"
#include "engine/reading/ChunkIndex.h"
#include "engine/run/CleaningOptions.h"
#include "engine/search/HeaderSearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vendrik {

// One input line cleaned ahead, with the lines its values took: the input lines from the
// end of the one before (or the chunk's first whole line) to `inputEnd`, and what came of them.
// Offsets are in the chunk. Repeating, the lines go on through the passes after the first,
// which may hold a line back while they read ahead: what is written and counted up to a line
// is known only where no pass holds anything (`idle`).
struct PrecleanedLine {
    std::uint32_t inputEnd;  // one past the line end of the last input line it took
    std::uint32_t peek;      // the last byte reading those lines looks at (see LineReader)
    std::uint32_t lines;     // the input lines it took
    std::uint32_t editorLineEnds; // among them, as text editors count (LFs inside lines too)
    // Where idle: one past what was written up to it in the chunk's output, logged in the
    // chunk's removals and counted in its counts left.
    std::uint32_t outputEnd;
    std::uint32_t removalsEnd;
    std::uint32_t leftEnd;
    bool askedEnd; // the cleaner looked at the input after it (LineCleaner::AskedEnd)
    bool idle;     // no pass holds a line back after it (always, without repeating)
    // Repeating, where idle: the passes after the first that the lines since the idle line
    // before went through, at most; and the output as counted from the chunk's first line
    // (see PassChain::OutputLine(), LastEndedInCr()).
    std::uint32_t deepest;
    std::uint32_t outputLine;
    bool endsInCr;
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
// chunk, and the run takes a result only where its own line begins at the same byte. Repeating,
// the same holds of the passes after the first from any line where none of them holds a line
// back, in the run as here. A value that runs past the last whole line of the chunk ends the
// cleaning ahead there, and so does a line that the last pass allowed changes (what is left
// in it is counted by output line numbers of the whole run); that line and the rest are left
// to the run.
//
// Not safe to use from two threads at once; one for each thread.
class Precleaner {
public:
    // `search` must outlive the precleaner. The options' keepLineEnds splits and ends lines as
    // the run's reader does; countLeft counts what is left in changed lines as the run would;
    // repeat and passLimit make the passes after the first as a PassChain of the run would.
    Precleaner(const HeaderSearch& search, const CleaningOptions& options);
    ~Precleaner();

    Precleaner(const Precleaner&) = delete;
    Precleaner& operator=(const Precleaner&) = delete;

    // Cleans the whole lines of `chunk` (up to where the input ends in it: its first byte 26,
    // which ends the classic split, and what follows are left out), whose index is `index`,
    // into `into`.
    // `startsALine`: the chunk's first byte begins a line (the input's first chunk); otherwise
    // the first line is taken to begin after the chunk's first line end.
    void Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
               PrecleanedChunk& into);

private:
    class OutputBuffer;

    const HeaderSearch& m_search;
    CleaningOptions m_options;
    LineCleaner m_cleaner;
    // Repeating: the passes after the first write through m_writer into the chunk's output;
    // what they remove is taken from the removals they log.
    std::unique_ptr<OutputBuffer> m_output;
    std::unique_ptr<LineWriter> m_writer;
};

} // namespace vendrik
