#pragma once

#include "engine/base/ByteBuffer.h"
#include "engine/cleaning/LineCleaner.h"
#include "engine/cleaning/LineWriter.h"
#include "engine/reading/ChunkCleaner.h"
#include "engine/reading/ChunkIndex.h"
#include "engine/run/CleaningOptions.h"
#include "engine/search/HeaderSearch.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vendrik {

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
class Precleaner final : public ChunkCleaner {
public:
    // `search` must outlive the precleaner. The options' keepLineEnds splits and ends lines as
    // the run's reader does; countLeft counts what is left in changed lines as the run would;
    // repeat and passLimit make the passes after the first as a PassChain of the run would.
    Precleaner(const HeaderSearch& search, const CleaningOptions& options);
    ~Precleaner() override;

    Precleaner(const Precleaner&) = delete;
    Precleaner& operator=(const Precleaner&) = delete;

    void Clean(std::string_view chunk, const ChunkIndex& index, bool startsALine,
               PrecleanedChunk& into) override;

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
