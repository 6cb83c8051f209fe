#pragma once

#include "engine/reading/LineEnds.h"
#include "engine/reading/LineOrigins.h"
#include "engine/reading/LineSource.h"
#include "engine/run/CleaningReport.h"
#include "engine/search/HeaderList.h"
#include "engine/search/HeaderSearch.h"
#include "engine/search/Terminator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

struct TerminatorChoice {
    Terminator terminator;
    std::string_view remainder; // the remainder, less an opening quote that was dropped
};

// Picks the terminator for `header` (which matched) from its first and last byte, and, for a
// header ending in "=", from the first byte of `remainder`: a quote there becomes the
// terminator and is dropped from the returned remainder; anything else gives Space.
TerminatorChoice ChooseTerminator(std::string_view header, std::string_view remainder);

// A line on its way through a run: its bytes, its line end, and where its bytes came from.
// The views belong to whoever handed the line out.
struct TextLine {
    std::string_view bytes;
    std::string_view end; // "\r\n", "\r", "\n", or "" for a last line without one
    std::span<const LineOrigin> origins;
};

// Spare line buffers, handed from pass to pass, so that a run of thousands of passes holds
// only as many buffers as it has lines under way.
class BufferPool {
public:
    ByteBuffer Take();
    void Give(ByteBuffer&& buffer);

private:
    static constexpr std::size_t kMaxSpare = 4;
    std::vector<ByteBuffer> m_spare;
};

// Applies a header list to lines, one pass.
//
// It can be driven in two ways. Clean() reads ahead through a LineSource as it needs to.
// Start() / Feed() / Finish() are the same work turned inside out, for a pass that is handed
// its lines one by one by the pass before it: Start() begins a line, and whenever a value runs
// past the line the cleaner answers NeedsLine and waits for Feed() with the next line, or for
// Finish() when there is none.
class LineCleaner {
public:
    enum class Step { Done, NeedsLine };

    explicit LineCleaner(const HeaderList& headers);
    // Uses `search`, which must outlive the cleaner. Counts removals, what is left (see
    // CountLeft()) and runaway values in `report` (nullptr: nowhere); its rows must match
    // the header list. Takes line buffers from `pool` (nullptr: keeps its own). Where `ends`
    // are kept, values are read as HTML reads them: a header ending in "=" followed on
    // its line by an unquoted value takes it up to a space or tab (removed too) or a ">" (kept),
    // and at most to the end of the line; one that ends its line takes its value from the next
    // line with text, whose first byte chooses the terminator. And whenever a removal leaves
    // spaces or tabs inside a tag right before its ">" or "/>", they go too (`<td >` becomes
    // `<td>`), except those after an unquoted value before "/>".
    LineCleaner(const HeaderSearch& search, LineEnds ends, CleaningReport* report,
                BufferPool* pool);

    LineCleaner(const LineCleaner&) = delete;
    LineCleaner& operator=(const LineCleaner&) = delete;

    // Removes from `line` the first occurrence of each header, in list order, with the value
    // that follows it. When a value does not end on the line, reads further lines from
    // `source` until it does (or the source ends); those lines are consumed. `line` is taken
    // as the line source.ReadLine() returned last, for its line end and line number. A line
    // that the source put together in memory of its own is taken over (see
    // LineSource::TakeLine()) and cleaned where it lies, without a copy.
    // `places`: where the header fingerprints are in `line`, when the caller knows it.
    // Returns `line` itself when nothing was removed and the line was not taken over,
    // otherwise a view of internal memory; either stays valid until the next Clean() call or
    // the next source.ReadLine().
    std::string_view Clean(std::string_view line, LineSource& source,
                           const HeaderSearch::KnownPlaces* places = nullptr);

    // Begins cleaning `line`. The views in `line` need to stay valid only during the call.
    // `places`: where the header fingerprints are in it, when the caller knows it.
    Step Start(const TextLine& line, const HeaderSearch::KnownPlaces* places = nullptr);
    // Begins cleaning `line`, whose bytes are all of `bytes`: they are cleaned where they lie,
    // in that buffer, which the cleaner keeps (see TakeBuffer()), rather than copied first.
    Step Start(const TextLine& line, ByteBuffer&& bytes);
    // After Done: moves the buffer that holds the cleaned line into `into` and returns true,
    // when `line` is that cleaned line, lying in memory of the cleaner's own; the views of
    // Result() stay valid, as views into `into`, while the cleaner lives and is not started
    // again. The cleaner then holds no buffer. Returns false, taking nothing, otherwise.
    bool TakeBuffer(std::string_view line, ByteBuffer& into);
    // The next line while NeedsLine. An empty line without a line end is no line: it is what
    // a pass ending in an emptied last line writes, nothing. An empty line ended by LF right
    // after a line ended by a lone CR joins that CR as one CR LF, as reading the bytes does.
    Step Feed(const TextLine& line);
    // There is no next line: the value that waits, and any later one, runs to the end.
    // Always Done.
    Step Finish();

    // True between NeedsLine and the Feed() or Finish() that gives Done.
    bool Waiting() const { return m_waiting; }
    // After Done: the cleaned line. Its line end is that of the last line read for it. The
    // views stay valid until the next Start(), Feed(), Finish() or ReleaseBuffer().
    TextLine Result() const { return {m_text, m_lastEnd, m_origins.Parts()}; }
    // After Done: whether anything was removed.
    bool Changed() const { return m_changed; }
    // After Done: true when the cleaned line surely holds no header, since the places of its
    // fingerprints are known and there are none; a pass over it would leave it as it is.
    bool ShowsNoHeader() const { return m_present.ShowsNoPlace(); }
    // After Done: whether the end of a value was looked for, which looks at the input after
    // the line (see Clean()).
    bool AskedEnd() const { return m_askedEnd; }
    // Appends the header index of every removal to `log` (nullptr: stops), as well as counting
    // it in the report.
    void LogRemovals(std::vector<std::uint32_t>* log) { m_removals = log; }
    // After Done: appends to `into` the occurrences of each header left in the cleaned line,
    // as CountLeft() counts them, for each header that has any.
    void CountLeft(std::vector<HeaderCount>& into);
    // After Done: adds the occurrences of each header left in the cleaned line to the
    // report's `left` counts (non-overlapping, from the start of the line).
    void CountLeft();
    // Gives the line buffer back to the pool. Only while the result is no longer needed and
    // the cleaner does not wait.
    void ReleaseBuffer();

private:
    // Goes on through the headers from m_next; NeedsLine when a value runs past the line.
    Step Proceed();
    // Removes m_text[at, until).
    void Cut(std::size_t at, std::size_t until);
    // Removes a header with its value, m_text[at, until), and tidies the tag there.
    void CutValue(std::size_t at, std::size_t until);
    // Keeping line ends: removes the spaces and tabs around `joint` that a removal left before
    // the end of a tag, as in `<td >`. Counted as no header's removal.
    void TidyTagAt(std::size_t joint);
    // The waiting value ran to the end of the input.
    void RecordRunaway();

    std::unique_ptr<HeaderSearch> m_ownSearch;
    const HeaderSearch* m_search;
    bool m_keepLineEnds = false;
    CleaningReport* m_report = nullptr;
    BufferPool* m_pool = nullptr;
    std::vector<std::uint32_t>* m_removals = nullptr;

    // The line as cleaned so far: the given line itself until the first removal, then m_buffer.
    std::string_view m_text;
    ByteBuffer m_buffer;
    bool m_owned = false;
    bool m_takenOver = false; // Clean() took the line over into m_buffer for Start()
    bool m_holdsBuffer = false; // m_buffer came from the pool (or the pool is not used)
    std::string_view m_lastEnd;
    LineOrigins m_origins;
    // The headers that may occur in m_text. Removing text brings two bytes together, and
    // reading ahead brings in new text: both are scanned too, so no header is missed.
    HeaderSearch::Hits m_present;
    std::vector<std::size_t> m_counts; // scratch for CountLeft()
    std::size_t m_next = 0; // the place in the list of the header being applied
    bool m_changed = false;
    bool m_askedEnd = false; // a value was searched for: Clean() asks whether the input goes on
    bool m_inputEnded = false;

    // The value that runs past the line, while waiting.
    bool m_waiting = false;
    bool m_choosing = false; // its terminator is chosen on the next line with text
    char m_waitFor = 0;
    std::size_t m_keepFrom = 0; // 0 when the terminator stays, 1 when it goes with the value
    Terminator m_waitTerminator = Terminator::None;
    std::size_t m_waitHeader = 0; // the header's place in the list
    std::int64_t m_waitLine = 0;  // the input line where the header stood
};

// Cleans one line with `headers`, as LineCleaner::Clean does, and returns a copy.
std::string CleanLine(std::string_view line, const HeaderList& headers, LineSource& source);

} // namespace vendrik
