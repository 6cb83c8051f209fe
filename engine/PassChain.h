#pragma once

#include "engine/CleaningReport.h"
#include "engine/LineCleaner.h"
#include "engine/LineReader.h"

#include <cstddef>
#include <deque>
#include <set>

namespace vendrik {

// The passes after the first of a run that repeats until nothing is left to remove, chained
// line by line so that the input is read once and nothing grows with the file.
//
// A line that a pass leaves unchanged holds no header, so every later pass leaves it unchanged
// too; a pass is therefore started only when the one before it first changes a line, and an
// unchanged line goes straight past every pass that is not reading ahead. Each pass sees the
// lines of the pass before it as they would be read back from its output.
class PassChain {
public:
    // Counts into `report` and writes to `writer`; all three must outlive the chain.
    PassChain(const HeaderPatterns& patterns, CleaningReport& report, LineWriter& writer);

    PassChain(const PassChain&) = delete;
    PassChain& operator=(const PassChain&) = delete;

    // Takes the next line of the first pass; `changed` tells whether that pass removed anything
    // from it. The views need to stay valid only during the call.
    void Take(const TextLine& line, bool changed);
    // The first pass has ended: each pass in turn finishes the line it waits with, if any.
    void Finish();
    // The passes so far, the first one included.
    int Passes() const { return static_cast<int>(m_passes.size()) + 1; }

private:
    // Hands `line`, the output of pass `level` (0: the first pass), to the passes above it and
    // on to the writer. `holder` is the pass whose buffer holds the line (nullptr: not a pass
    // of the chain).
    void Deliver(TextLine line, std::size_t level, bool changed, LineCleaner* holder);
    static void Release(LineCleaner* holder);

    const HeaderPatterns& m_patterns;
    CleaningReport& m_report;
    LineWriter& m_writer;
    BufferPool m_pool;
    std::deque<LineCleaner> m_passes; // the second pass first; addresses never change
    std::set<std::size_t> m_waiting;  // the indices in m_passes of the passes reading ahead
};

} // namespace vendrik
