#pragma once

#include "engine/base/ByteBuffer.h"
#include "engine/reading/ChunkIndex.h"
#include "engine/search/HeaderList.h"

#include <cstdint>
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

    void Clear()
    {
        firstStart = 0;
        lines.clear();
        output.Clear();
        removals.clear();
        left.clear();
    }
};

// Cleans the lines of a chunk ahead, on a worker of the chunk source (see
// ChunkSource::CleanAhead()): the reading side owns this interface, and the cleaning side
// implements it (Precleaner), so that reading knows nothing of how lines are cleaned.
class ChunkCleaner {
public:
    virtual ~ChunkCleaner() = default;

    // Cleans the whole lines of `chunk` (up to where the input ends in it: its first byte 26,
    // which ends the classic split, and what follows are left out), whose index is `index`,
    // into `into`.
    // `startsALine`: the chunk's first byte begins a line (the input's first chunk); otherwise
    // the first line is taken to begin after the chunk's first line end.
    virtual void Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
                       PrecleanedChunk& into) = 0;
};

} // namespace vendrik
