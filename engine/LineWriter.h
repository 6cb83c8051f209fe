#pragma once

#include "engine/ByteStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vendrik {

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
