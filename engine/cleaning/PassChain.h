#pragma once

#include "engine/cleaning/LineCleaner.h"
#include "engine/cleaning/LineSink.h"
#include "engine/cleaning/LineWriter.h"
#include "engine/reading/LineEnds.h"
#include "engine/run/CleaningOptions.h"
#include "engine/run/CleaningReport.h"
#include "engine/search/HeaderSearch.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vendrik {

// The passes after the first of a run that repeats until nothing is left to remove, chained
// line by line so that the input is read once and nothing grows with the file.
//
// A line that a pass leaves unchanged holds no header, so every later pass leaves it unchanged
// too; a pass is therefore started only when the one before it first changes a line, and an
// unchanged line goes straight past every pass that is not reading ahead. Each pass sees the
// lines of the pass before it as they would be read back from its output.
//
// A pass keeps a state of its own only while it reads ahead; all others share a few cleaners,
// so that memory follows the passes reading ahead at once, not the passes made. The passes
// stop at the options' pass limit: a line that the last of them changed is written as it is,
// and when it still holds a header the report's `passLimit` says so.
class PassChain final : public LineSink {
public:
    // Applies the options' keepLineEnds, passLimit (at least 2 is used) and countLeft. Counts
    // into `report` (nullptr: nowhere, for a chain that only logs its removals) and writes to
    // `writer`; all must outlive the chain.
    PassChain(const HeaderSearch& search, const CleaningOptions& options, CleaningReport* report,
              LineWriter& writer);
    ~PassChain() override;

    PassChain(const PassChain&) = delete;
    PassChain& operator=(const PassChain&) = delete;

    // LineSink: a changed line goes on to the next pass, which may take over the buffer of
    // `firstPass` (see LineCleaner::TakeBuffer()) and clean a long line where it lies, so that
    // it is held once, not once per pass under way; settled lines go straight to the writer.
    void Take(const TextLine& line, bool changed, bool showsNoHeader,
              LineCleaner* firstPass) override;
    void TakeSettled(std::string_view bytes, std::size_t deepest, std::int64_t outputLines,
                     bool countedAfterCr, bool endsInCr) override;
    // No pass reads ahead.
    bool Idle() const override { return m_waiting.empty(); }
    // For a chain that runs ahead of the run (see Precleaner): appends the header index of
    // every removal to `log` (set before the first line); the passes after the first that the
    // lines taken since the last call went through, at most (0 when none); the output line
    // that the next written line begins on, and whether the last one ended in a lone CR, as
    // counted from 1; and whether the last pass allowed changed a line (whose leftovers the
    // chain then counts by an output line number of its own).
    void LogRemovals(std::vector<std::uint32_t>* log) { m_removalLog = log; }
    std::size_t TakeDeepest() { return std::exchange(m_deepest, 0); }
    std::int64_t OutputLine() const { return m_outputLine; }
    bool LastEndedInCr() const override { return m_lastEndedInCr; }
    bool ReachedLimit() const { return m_limitWrites > 0; }
    // The first pass has ended: each pass in turn finishes the line it waits with, if any.
    // Sets the report's passes, and its passLimit when headers are left.
    void Finish() override;
    // The passes so far, the first one included.
    int Passes() const { return static_cast<int>(m_started) + 1; }

private:
    // Hands `line`, the output of pass `level` (0: the first pass), to the passes above it and
    // on to the writer. `holder` is the pass whose buffer holds the line (nullptr: not a pass
    // of the chain; then `firstPass` may hold it, as for Take()).
    void Deliver(TextLine line, std::size_t level, bool changed, bool showsNoHeader,
                 std::unique_ptr<LineCleaner> holder, LineCleaner* firstPass = nullptr);
    // Writes a line that leaves the chain; `last` when the last pass allowed changed it.
    void Write(const TextLine& line, bool last);
    std::unique_ptr<LineCleaner> TakeCleaner();
    // Gives back a cleaner that neither waits nor holds a line still in use.
    void Retire(std::unique_ptr<LineCleaner> cleaner);

    const HeaderSearch& m_search;
    LineEnds m_ends;
    bool m_countLeft;
    std::size_t m_passesAfterFirst; // the passes the chain may start
    CleaningReport* m_report;
    LineWriter& m_writer;
    BufferPool m_pool;
    std::size_t m_started = 0; // the passes started, the second pass being the first
    // The passes reading ahead, by their index (0: the second pass).
    std::map<std::size_t, std::unique_ptr<LineCleaner>> m_waiting;
    std::vector<std::unique_ptr<LineCleaner>> m_spare;

    // The 1-based line of the output, as text editors count lines, that the next written line
    // begins on; counted until the first line with a header left is found.
    std::int64_t m_outputLine = 1;
    bool m_lastEndedInCr = false;
    std::int64_t m_firstLeft = 0; // the first output line with a header left, 0: none yet
    std::int64_t m_linesLeft = 0;
    HeaderSearch::Hits m_hits;
    std::vector<std::size_t> m_counts;
    std::vector<std::uint32_t>* m_removalLog = nullptr;
    std::size_t m_deepest = 0;
    std::int64_t m_limitWrites = 0;
};

} // namespace vendrik
