#pragma once

#include "engine/cleaning/LineCleaner.h"
#include "engine/cleaning/LineWriter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vendrik {

// Where the lines of the first pass go: out as they are (OnePass), or on through the passes
// until nothing is left to remove (PassChain). A run chooses one where it starts, and hands
// every line to it the same way, whichever it is.
class LineSink {
public:
    virtual ~LineSink() = default;

    // Takes the next line of the first pass; `changed` tells whether that pass removed anything
    // from it, and `showsNoHeader` that it is known to hold none now (see
    // LineCleaner::ShowsNoHeader()). `firstPass`, when given, is the cleaner whose result the
    // line is (it counts what is left in it, and its buffer may be taken over). The views need
    // to stay valid only during the call.
    virtual void Take(const TextLine& line, bool changed, bool showsNoHeader,
                      LineCleaner* firstPass) = 0;
    // Takes lines in which no header occurs, or lines that were cleaned ahead (through
    // `deepest` passes after the first at most), while Idle(): `bytes`, as they are to be
    // written, in which a text editor counts `outputLines` line ends, taking the line before
    // them to end in a lone CR when `countedAfterCr`; the last of them ends in one when
    // `endsInCr`.
    virtual void TakeSettled(std::string_view bytes, std::size_t deepest,
                             std::int64_t outputLines, bool countedAfterCr, bool endsInCr) = 0;
    // Whether a line that holds no header would go straight out: nothing is held back.
    virtual bool Idle() const { return true; }
    // Whether the last line written ended in a lone CR, as far as the sink counts lines.
    virtual bool LastEndedInCr() const { return false; }
    // The first pass has ended: whatever is held back goes out.
    virtual void Finish() {}
};

// The one pass of a run that does not repeat: each line is written as the first pass left it.
class OnePass final : public LineSink {
public:
    // Writes to `writer`, which must outlive the sink. With `countLeft`, what is left in a
    // changed line is counted by the first pass's cleaner into its report.
    OnePass(LineWriter& writer, bool countLeft) : m_writer(writer), m_countLeft(countLeft) {}

    void Take(const TextLine& line, bool changed, bool showsNoHeader,
              LineCleaner* firstPass) override;
    void TakeSettled(std::string_view bytes, std::size_t deepest, std::int64_t outputLines,
                     bool countedAfterCr, bool endsInCr) override;

private:
    LineWriter& m_writer;
    bool m_countLeft;
};

} // namespace vendrik
