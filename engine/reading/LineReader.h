#pragma once

#include "engine/base/ByteStream.h"
#include "engine/reading/ChunkCleaner.h"
#include "engine/reading/ChunkIndex.h"
#include "engine/reading/ChunkSource.h"
#include "engine/reading/InputLines.h"
#include "engine/reading/LineEnds.h"
#include "engine/reading/LineSource.h"
#include "engine/search/HeaderSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

// Splits an input into lines, as LineEnds says: classic, a line ends at CR (an LF right after
// the CR belongs to the line end), and the input ends at its first byte 26 or at its last
// byte, a lone LF being an ordinary byte; keeping line ends, a lone LF ends a line too, and a
// byte 26 is an ordinary byte.
// Progress is counted in blocks of 128 bytes: a block counts as fetched once a byte in it has
// been looked at. Behind a source that leaves bytes out (BlockFilter), the blocks are those of
// the source's own input.
class LineReader final : public LineSource {
public:
    static constexpr std::size_t kBlockSize = 128;
    static constexpr std::size_t kDefaultChunkSize = 256 * 1024;

    // Reads `source` (nullptr: an input that is not open, which is at its end at once) in
    // chunks of `chunkSize` bytes (see ChunkSource), its lines ending as `ends` says. Each
    // chunk is gone through once as it comes in, for where its lines end and, with `search`
    // (which must outlive the reader), for the places of the header fingerprints (see
    // LinePlaces()). `source` must outlive the reader.
    explicit LineReader(ByteSource* source, std::size_t chunkSize = kDefaultChunkSize,
                        LineEnds ends = LineEnds::Classic(),
                        const HeaderSearch* search = nullptr);

    // True when there is no next byte, or it is a byte 26 and line ends are not kept; also when
    // the input is not open.
    bool AtEnd() override
    {
        // Inline for the common case, where the current chunk still holds bytes.
        if (m_begin < m_end) {
            Look(m_bufferOffset + static_cast<std::int64_t>(m_begin));
            return false;
        }
        return AtEndOfChunk();
    }
    // Returns the bytes up to the next CR, byte 26 or the end, and consumes them with the CR
    // and an LF right after it (keeping line ends: up to the next CR or LF, or the end).
    // Lines of any length are returned whole.
    std::string_view ReadLine() override;
    std::string_view LineEnd() const override { return m_lineEnd; }
    std::int64_t LineNumber() const override { return m_lines.Number(); }
    std::span<const LineOrigin> Origins() const override { return m_lines.Origins(); }
    bool TakeLine(ByteBuffer& into) override;

    // The bytes fetched so far, divided by 128.
    std::int64_t BlockPosition() const;
    // The input's size divided by 128; -1 when the input is not open or its size is not known
    // (BlockPosition() then counts on without a bound).
    std::int64_t BlockCount() const;
    // True when reading failed; the input then ended where the failure happened. What the
    // source throws (std::bad_alloc, say), also while it is read ahead on the worker thread,
    // comes out of AtEnd() or ReadLine() in the caller's thread, and counts as such a failure.
    bool ReadFailed() const { return m_readFailed; }
    // The lone LFs inside the lines read so far (0 when line ends are kept: they end lines).
    std::int64_t LineFeedsInLines() const
    {
        return m_ends.LinesHoldEditorLineEnds() ? m_lines.LineFeedsInLines() : 0;
    }

    // The places of the header fingerprints in the line ReadLine() returned last, when the
    // reader knows them: a line that lies in one chunk, read with a search that uses places.
    std::optional<HeaderSearch::KnownPlaces> LinePlaces();

    // Whole lines taken at once, with their line ends as they stand in the input.
    struct Lines {
        std::string_view bytes; // valid until the next ReadLine(), AtEnd() or TakeCleanLines()
        std::int64_t count = 0;
        // The line ends a text editor sees in `bytes`: one for each line, and in the classic
        // split the LFs inside the lines too.
        std::int64_t editorLineEnds = 0;
        std::string_view lastEnd; // the last line's line end
    };
    // Reads, as ReadLine() would one by one, the lines from Offset() on that lie whole in the
    // current chunk and in which the index shows that no header of the search can occur,
    // stopping at the first that may hold one. Splitting without kept line ends, a lone CR
    // also stops it, since that line end is written as CR LF. Adds the BlockPosition() after
    // each line, as a run reports it, to `positions`. Takes nothing (count 0) when the line at
    // Offset() may hold a header or is not whole in the chunk, and always with a search that
    // does not tell by places (or none).
    Lines TakeCleanLines(std::vector<std::int64_t>& positions);

    // Has the chunks read ahead (each on a thread of its own, in order) and cleaned ahead by
    // `precleaners`, one for each thread, which must be used by nothing else (see ChunkCleaner,
    // TakePrecleaned()). Only an input of known size, several chunks long, is cleaned ahead;
    // others are read as before. Call before the first read. The chunks are then of
    // `chunkSize` bytes, when that is less than the reader's.
    void CleanAhead(std::vector<std::unique_ptr<ChunkCleaner>> precleaners, std::size_t chunkSize);
    // Shows `watcher` the chunks as they are read ahead (see ChunkSource::WatchChunks()), and
    // says whether it will; after CleanAhead(), before the first line is read.
    bool WatchChunks(ChunkWatcher* watcher) { return m_chunks && m_chunks->WatchChunks(watcher); }
    // The chunks of the input taken so far.
    std::int64_t ChunksTaken() const { return m_chunks ? m_chunks->ChunksHandedOut() : 0; }
    // The output lines cleaned ahead that begin at Offset(), in order, as many as the current
    // chunk has from there: their bytes (line ends included), the lines they took, removed
    // and left. The input they took is read as ReadLine() would read it, and the
    // BlockPosition() after each but the last is added to `positions`; for the last, the
    // caller asks AtEnd() first when `lastAskedEnd` (as the line cleaner does), then the
    // position. Nothing (no lines) when Offset() begins no line cleaned ahead.
    struct Precleaned {
        std::string_view bytes;
        std::int64_t lines = 0;
        std::span<const std::uint32_t> removals;
        std::span<const HeaderCount> left;
        bool lastAskedEnd = false;
        // Repeating (see PassChain::TakeSettled()): the passes after the first they went
        // through at most, the output line ends in `bytes`, counted as if the line before
        // them ended in a lone CR when `takenAfterCr`, and whether the last ends in one.
        std::size_t deepest = 0;
        std::int64_t outputLines = 0;
        bool takenAfterCr = false;
        bool endsInCr = false;
    };
    Precleaned TakePrecleaned(std::vector<std::int64_t>& positions);

    ~LineReader() override;

    // The input offset of the next byte that ReadLine() reads.
    std::int64_t Offset() const { return m_bufferOffset + static_cast<std::int64_t>(m_begin); }
    // The bytes from Offset() on that the reader holds already, up to the end of its current
    // chunk (and never past a byte 26 that ends the input). Looking at them counts no block as
    // read. Valid until the next ReadLine() or AtEnd().
    std::string_view Unread() const
    {
        return {Data() + m_begin, m_end - m_begin};
    }

private:
    // ReadLine() without counting lines.
    std::string_view ReadBytesOfLine();
    // The first byte that ends a line in the current buffer from m_begin on; nullptr if none.
    const char* FindLineEnd() const;
    // Makes at least one unread byte available; false when the input has no more.
    bool Fill();
    // AtEnd() once the current chunk is used up.
    bool AtEndOfChunk();
    // Counts the byte at `offset` (never negative), and so its block, as fetched.
    void Look(std::int64_t offset) { m_looked = std::max(m_looked, offset); }
    // Looks at the byte 26 that ended the input, if one did.
    void LookAtStop();
    ByteSource* m_source;
    LineEnds m_ends;
    // The chunks (none for an input that is not open), and the current one.
    std::unique_ptr<ChunkSource> m_chunks;
    const ChunkSource::Chunk* m_chunk = nullptr;
    const char* Data() const { return m_chunk != nullptr ? m_chunk->bytes.data() : nullptr; }
    const ChunkIndex& CurrentIndex() const { return m_chunk->index; }
    std::size_t m_begin = 0; // first unread byte in the current buffer
    std::size_t m_end = 0;   // one past the last byte in the current buffer
    std::int64_t m_bufferOffset = 0; // input offset of the current buffer's first byte
    std::int64_t m_size;
    std::int64_t m_looked = -1; // the furthest offset looked at, as the source delivered it
    std::int64_t m_stopOffset = -1; // where the byte 26 that ends the input is, if one does
    bool m_exhausted = false;
    bool m_readFailed = false;
    ByteBuffer m_line; // a line that spans buffers is put together here
    bool m_lineInBuffer = false; // the line returned last is in m_line
    std::string_view m_lineEnd;
    InputLines m_lines; // the input lines of the lines read
    const HeaderSearch* m_search;
    const HeaderSearch* m_runSearch; // the search whose lines TakeCleanLines() tells apart
    // Where the line read last lies in the current chunk, when it lies in it.
    bool m_lineInChunk = false;
    std::size_t m_lineStart = 0;
    std::size_t m_lineLength = 0;
    std::size_t m_placesFrom = 0; // the first place of the current chunk not before that line
    // Chunks are read ahead only after reads of kReadAheadFrom bytes or more.
    static constexpr std::size_t kReadAheadFrom = 16 * 1024;
    bool m_marked = false; // the current chunk came with input marks
    std::size_t m_precleanedAt = 0; // the first precleaned line of the current chunk not taken
};

} // namespace vendrik
