#pragma once

#include "engine/ByteStream.h"
#include "engine/LineSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vendrik {

// Splits an input into lines. A line ends at CR (an LF right after the CR belongs to the line
// end), and the input ends at its first byte 26 or at its last byte. A lone LF is an ordinary
// byte. Keeping line ends, a lone LF ends a line too, and a byte 26 is an ordinary byte.
// Progress is counted in blocks of 128 bytes: a block counts as fetched once a byte in it has
// been looked at. Behind a source that leaves bytes out (BlockFilter), the blocks are those of
// the source's own input.
class LineReader final : public LineSource {
public:
    static constexpr std::size_t kBlockSize = 128;
    static constexpr std::size_t kDefaultChunkSize = 256 * 1024;

    // Reads `source` (nullptr: an input that is not open, which is at its end at once) in
    // chunks of `chunkSize` bytes. `source` must outlive the reader.
    explicit LineReader(ByteSource* source, std::size_t chunkSize = kDefaultChunkSize,
                        bool keepLineEnds = false);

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
    std::int64_t LineNumber() const override { return m_lineNumber; }
    std::span<const LineOrigin> Origins() const override { return m_origins; }

    // The bytes fetched so far, divided by 128.
    std::int64_t BlockPosition() const;
    // The input's size divided by 128; -1 when the input is not open.
    std::int64_t BlockCount() const;
    // True when reading failed; the input then ended where the failure happened.
    bool ReadFailed() const { return m_readFailed; }
    // The lone LFs inside the lines read so far (0 when line ends are kept: they end lines).
    std::int64_t LineFeedsInLines() const
    {
        return m_keepLineEnds ? 0 : m_nextLineNumber - 1 - m_linesRead;
    }

private:
    // ReadLine() without counting lines.
    std::string_view ReadBytesOfLine();
    // Keeping line ends, the first CR or LF in the current buffer from m_begin on; nullptr if
    // none.
    const char* FindLineEnd();
    // Makes at least one unread byte available; false when the input has no more.
    bool Fill();
    // AtEnd() once the current chunk is used up.
    bool AtEndOfChunk();
    // Counts the byte at `offset` (never negative), and so its block, as fetched.
    void Look(std::int64_t offset) { m_looked = std::max(m_looked, offset); }
    // Looks at the byte 26 that ended the input, if one did.
    void LookAtStop();
    // Behind a source with input marks: notes where the delivered bytes [from, to), which go
    // into the line at `at`, began in the input. Nothing for other sources.
    void NoteOrigins(std::int64_t from, std::int64_t to, std::size_t at);
    // The input line of the delivered byte at `offset`, which is in the current buffer.
    std::int64_t InputLineOf(std::int64_t offset);

    static constexpr std::size_t kUnknown = SIZE_MAX;

    ByteSource* m_source;
    std::size_t m_chunkSize;
    bool m_keepLineEnds;
    // Two buffers take turns, so that refilling for AtEnd() keeps the last line readable.
    std::vector<char> m_buffers[2];
    int m_current = 0;
    std::size_t m_begin = 0; // first unread byte in the current buffer
    std::size_t m_end = 0;   // one past the last byte in the current buffer
    std::int64_t m_bufferOffset = 0; // input offset of the current buffer's first byte
    std::int64_t m_size;
    std::int64_t m_looked = -1; // the furthest offset looked at, as the source delivered it
    std::int64_t m_stopOffset = -1; // where the byte 26 that ends the input is, if one does
    bool m_exhausted = false;
    bool m_readFailed = false;
    std::string m_line; // a line that spans buffers is put together here
    std::string_view m_lineEnd;
    std::int64_t m_lineNumber = 0;
    std::int64_t m_nextLineNumber = 1;
    // Behind a source with input marks: the origins of the last line, and a place whose input
    // line is known, from where the next one is counted.
    std::vector<LineOrigin> m_origins;
    std::int64_t m_knownOffset = -1;
    std::int64_t m_knownLine = 0;
    std::int64_t m_linesRead = 0;
    // Keeping line ends, where the next CR and the next LF in the current buffer are (m_end:
    // none), so that neither is searched for again on every line.
    std::size_t m_nextCr = kUnknown;
    std::size_t m_nextLf = kUnknown;
};

// Writes lines, each followed by its line end (CR LF unless told otherwise), through a large
// buffer. After the first failed write nothing more is written.
class LineWriter {
public:
    static constexpr std::size_t kBufferSize = 256 * 1024;

    // `sink` (nullptr: an output that is not open, where writing does nothing) must outlive
    // the writer.
    explicit LineWriter(ByteSink* sink);

    void WriteLine(std::string_view bytes) { WriteLine(bytes, "\r\n"); }
    // `lineEnd` is at most two bytes.
    void WriteLine(std::string_view bytes, std::string_view lineEnd);
    // Writes out what is buffered. Returns false when any write so far failed.
    bool Flush();
    bool WriteFailed() const { return m_writeFailed; }
    // The bytes handed to WriteLine() so far, line ends included, written or not.
    std::int64_t BytesTaken() const { return m_bytesTaken; }

private:
    void Put(std::string_view bytes);

    ByteSink* m_sink;
    std::unique_ptr<char[]> m_buffer; // kBufferSize bytes, of which the first m_used are pending
    std::size_t m_used = 0;
    std::int64_t m_bytesTaken = 0;
    bool m_writeFailed = false;
};

} // namespace vendrik
