#pragma once

#include "engine/base/ByteStream.h"
#include "engine/base/WorkerThread.h"
#include "engine/reading/LineEnds.h"
#include "engine/search/HeaderList.h"
#include "engine/search/HeaderSearch.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

// A header of the form START...END: every span from START through the first END after it is
// removed before the line rules run, across line ends.
struct BlockEntry {
    std::string start;
    std::string end;

    bool operator==(const BlockEntry&) const = default;
};

// The block entry that `header` stands for: the text before its first "..." is START and the
// text after it END, and both must be non-empty. nullopt for every other header ("...",
// "a...", "...b" and headers without "..." are ordinary headers).
std::optional<BlockEntry> ParseBlockEntry(std::string_view header);

// A header list taken apart: its block entries for the block pass, with their places in the
// list, and the list for the line cleaner, in which the block entries are empty headers (which
// never match), so that every header keeps its place.
struct SplitHeaderList {
    std::vector<BlockEntry> blocks;
    std::vector<std::size_t> blockIndex;
    HeaderList lineHeaders;
};

SplitHeaderList SplitBlockEntries(const HeaderList& headers);

// Where a block entry's START had no END after it, so that everything from it to the end of
// the input went.
struct BlockRunaway {
    std::size_t block; // index into the filter's block entries
    // The 1-based input line of the START, counting CR LF, a lone CR and a lone LF each as one
    // line end, as text editors do.
    std::int64_t line;
    std::int64_t offset; // input offset of the START
};

// The input with every block-entry span removed, in document order: the earliest START of any
// entry (the first listed entry when several begin at the same byte) opens the next span, which
// runs through the first END of that entry after the START; spans do not nest, and a START
// inside a span is part of it. A START without an END after it removes the rest of the input
// (a runaway, see Runaway()).
//
// Streams: memory holds one chunk and the longest START or END, however long a span is.
//
// Where `ends` end the input at its first byte 26 (the classic split), the input ends there
// before anything is removed; that byte is then delivered as the last byte, so that the line
// reader behind the filter ends the input there too.
//
// Size() is the input's size, and InputOffset() maps delivered bytes back to the input, so
// that progress counted behind the filter is progress through the input.
class BlockFilter final : public ByteSource {
public:
    static constexpr std::size_t kDefaultChunkSize = 256 * 1024;

    // `blocks` must not be empty. `input` must outlive the filter.
    BlockFilter(ByteSource& input, std::vector<BlockEntry> blocks, LineEnds ends,
                std::size_t chunkSize = kDefaultChunkSize);

    std::int64_t Size() const override { return m_input.Size(); }
    // Fails (after delivering what came before) when the input fails.
    ReadResult Read(char* buffer, std::size_t capacity) override;
    // The input offset of the byte delivered at `offset`, for an offset delivered by the latest
    // Read() that delivered bytes; for the last byte of all, the input's last byte read (a span
    // removed after it has been read through).
    std::int64_t InputOffset(std::int64_t offset) const override
    {
        return m_latest.InputOffset(offset);
    }
    std::span<const InputMark> InputMarks() const override { return m_latest.Marks(); }
    bool KeepReadOrigins(ReadOrigins& into) const override
    {
        into = m_latest;
        return true;
    }

    // Whether the input is read ahead on a thread of the filter's own (a file of more than
    // one piece is, a pipe is not).
    bool ReadsAhead() const { return m_readsAhead; }

    // Spans removed so far for each block entry, a runaway's span included.
    const std::vector<std::int64_t>& Spans() const { return m_spans; }
    // The runaway START, once the input has ended inside a span.
    const std::optional<BlockRunaway>& Runaway() const { return m_runaway; }

private:
    using Segment = ReadOrigins::Segment;

    // Moves the unworked bytes to the front and reads more after them; sets m_inputEnded when
    // the input has no more (end, read error, or a byte 26 with m_stopAtByte26).
    void Refill();
    // Refill() for an input of known size, whose next piece is read ahead on m_reader into
    // m_ahead, after room for the unworked bytes, while this one is worked through.
    void RefillFromAhead(std::size_t kept);
    // Has m_reader read the next piece into m_ahead (nothing once the input is read through).
    void ReadAhead();
    // Takes the bytes a read put at m_buffer[m_len]: how many of the `want` asked for came, or
    // why none did.
    void TakeRead(const ReadResult& result, std::size_t want);
    // The earliest START at or after m_pos that lies wholly in the buffer: its index in the
    // buffer and its entry; entry is npos when there is none.
    std::pair<std::size_t, std::size_t> FindStart();
    // True once every byte of the input has been delivered or removed.
    bool Finished() const;
    // Counts the line ends in the buffer up to index `until`.
    void CountLinesTo(std::size_t until);
    std::int64_t InputAt(std::size_t index) const
    {
        return m_bufferInput + static_cast<std::int64_t>(index);
    }

    ByteSource& m_input;
    std::vector<BlockEntry> m_blocks;
    // Finds each entry's START (header 2i) and END (header 2i + 1) in time linear in the text
    // and the entry, whatever they hold.
    HeaderSearch m_finder;
    bool m_stopAtByte26;
    std::size_t m_chunkSize;
    std::size_t m_longestStart = 0;

    std::vector<char> m_buffer;
    // The unworked bytes fit before a new piece in it: fewer than the longest START or END.
    std::size_t m_room = 0;
    // Reading ahead: the next piece of the input, at m_ahead[m_room], once m_reader is done.
    bool m_readsAhead = false;
    std::vector<char> m_ahead;
    std::size_t m_aheadWant = 0; // 0: nothing read ahead
    ReadResult m_aheadResult;
    WorkerThread m_reader;
    std::size_t m_pos = 0;          // first unworked byte
    std::size_t m_len = 0;          // bytes held
    std::int64_t m_bufferInput = 0; // input offset of m_buffer[0]
    std::int64_t m_inputRead = 0;   // bytes taken from the input
    bool m_inputEnded = false;
    bool m_readFailed = false;
    std::int64_t m_stopOffset = -1; // input offset of the byte 26 that ended the input
    bool m_stopDelivered = false;

    static constexpr std::size_t kNone = static_cast<std::size_t>(-2);
    // The window of the buffer that STARTs are looked for in: those that may begin in
    // [m_windowStart, m_windowEnd), as the prefilter found them in its text, the buffer from
    // m_windowStart to m_windowText; valid while m_windowScanned (until the buffer moves).
    static constexpr std::size_t kStartWindow = 4096;
    HeaderSearch::Hits m_held;
    bool m_windowScanned = false;
    std::size_t m_windowStart = 0;
    std::size_t m_windowEnd = 0;
    std::size_t m_windowText = 0;
    // Per entry: the buffer index of its next START (kNone: not known), and an index before
    // which none of its STARTs begins from where it was last looked for.
    std::vector<std::size_t> m_nextStart;
    std::vector<std::size_t> m_noStartBefore;

    std::size_t m_inside = kNone; // the entry whose span is open, or kNone
    std::int64_t m_spanLine = 0;
    std::int64_t m_spanOffset = 0;
    std::size_t m_counted = 0; // buffer index up to which line ends are counted
    std::int64_t m_line = 1;   // the line of m_buffer[m_counted]
    bool m_pendingCr = false;  // m_buffer[m_counted - 1] is a CR, the last byte held, not yet
                               // counted in m_line

    std::vector<std::int64_t> m_spans;
    std::optional<BlockRunaway> m_runaway;

    std::int64_t m_delivered = 0;
    // Where the bytes of the latest Read() that delivered any came from: a mark for each
    // segment.
    ReadOrigins m_latest;
};

// Passes bytes on to `sink` (nullptr: nowhere) and counts the occurrences of each block
// entry's START in them, taken as one text: an occurrence split between two writes counts, and
// occurrences of one START do not overlap. What a block entry left in a run's output.
class StartCounter final : public ByteSink {
public:
    // `sink` must outlive the counter.
    StartCounter(ByteSink* sink, const std::vector<BlockEntry>& blocks);

    // Returns what the sink returned; true without a sink.
    bool Write(std::string_view bytes) override;
    bool Close() override;

    // The occurrences so far, one count per block entry.
    const std::vector<std::int64_t>& Counts() const { return m_counts; }

private:
    ByteSink* m_sink;
    std::vector<std::string> m_starts;
    HeaderSearch m_finder; // the STARTs, in the entries' order
    HeaderSearch::Hits m_present; // those that may be in a window of m_text
    static constexpr std::size_t kWindow = 4096;
    std::vector<std::int64_t> m_counts;
    std::vector<std::int64_t> m_freeFrom; // per START: where its next occurrence may begin
    std::int64_t m_written = 0;           // bytes counted through so far
    std::size_t m_longest = 0;
    std::string m_text;                   // the last bytes written, then the new ones
};

} // namespace vendrik
