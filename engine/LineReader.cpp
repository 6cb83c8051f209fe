#include "engine/LineReader.h"

#include <algorithm>
#include <cstring>

namespace vendrik {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;


std::int64_t CountLineFeeds(std::string_view line)
{
    std::int64_t count = 0;
    const char* from = line.data();
    const char* const end = from + line.size();
    while (from < end) {
        const auto* lf = static_cast<const char*>(std::memchr(from, kLf, end - from));
        if (lf == nullptr) {
            break;
        }
        ++count;
        from = lf + 1;
    }
    return count;
}

bool MarkAfter(std::int64_t offset, const InputMark& mark)
{
    return offset < mark.offset;
}

} // namespace

LineReader::LineReader(ByteSource* source, std::size_t chunkSize, bool keepLineEnds)
    : m_source(source)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    , m_keepLineEnds(keepLineEnds)
    , m_size(source != nullptr ? source->Size() : -1)
{
}

bool LineReader::Fill()
{
    if (m_exhausted) {
        return false;
    }
    const std::int64_t nextOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
    const std::int64_t left = m_size - nextOffset;
    if (left <= 0) {
        m_exhausted = true;
        return false;
    }
    // Read into the other buffer, so that the line handed out last stays where it is.
    std::vector<char>& buffer = m_buffers[m_current ^ 1];
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(m_chunkSize)));
    if (buffer.size() < want) {
        buffer.resize(want);
    }
    const ByteSource::ReadResult result = m_source->Read(buffer.data(), want);
    if (result.status != ByteSource::ReadStatus::Ok || result.count == 0) {
        m_readFailed = result.status == ByteSource::ReadStatus::Failed;
        m_exhausted = true;
        return false;
    }
    m_current ^= 1;
    m_bufferOffset = nextOffset;
    m_begin = 0;
    m_end = std::min(result.count, want);
    m_nextCr = kUnknown;
    m_nextLf = kUnknown;
    // The input ends at its first byte 26: nothing after it is ever looked at.
    if (m_keepLineEnds) {
        return true;
    }
    if (const void* stop = std::memchr(buffer.data(), kEndOfFile, m_end)) {
        m_end = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer.data());
        m_stopOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
        m_exhausted = true;
    }
    return m_end > 0;
}

void LineReader::LookAtStop()
{
    if (m_stopOffset >= 0) {
        Look(m_stopOffset);
    }
}

bool LineReader::AtEndOfChunk()
{
    if (m_source == nullptr) {
        return true;
    }
    if (Fill()) {
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin));
        return false;
    }
    LookAtStop();
    return true;
}

const char* LineReader::FindLineEnd()
{
    const char* const data = m_buffers[m_current].data();
    // In a file whose lines end in LF alone, searching for a CR from every line start would
    // cross the rest of the buffer each time; the last answer holds until it is passed.
    const auto next = [&](std::size_t& cached, char byte) {
        if (cached == kUnknown || cached < m_begin) {
            const void* found = std::memchr(data + m_begin, byte, m_end - m_begin);
            cached = found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - data)
                                      : m_end;
        }
        return cached;
    };
    const std::size_t at = std::min(next(m_nextCr, kCr), next(m_nextLf, kLf));
    return at < m_end ? data + at : nullptr;
}

std::string_view LineReader::ReadLine()
{
    m_origins.clear();
    const std::string_view line = ReadBytesOfLine();
    if (!m_origins.empty()) {
        m_lineNumber = m_origins.front().line;
        return line;
    }
    m_lineNumber = m_nextLineNumber;
    m_nextLineNumber += 1 + (m_keepLineEnds ? 0 : CountLineFeeds(line));
    ++m_linesRead;
    return line;
}

std::int64_t LineReader::InputLineOf(std::int64_t offset)
{
    const std::span<const InputMark> marks = m_source->InputMarks();
    auto mark = std::upper_bound(marks.begin(), marks.end(), offset, MarkAfter);
    --mark; // the marks begin at the first byte of the current buffer
    if (m_knownOffset < mark->offset || m_knownOffset > offset) {
        m_knownOffset = mark->offset;
        m_knownLine = mark->line;
    }
    // Line ends between the known place and `offset`, as text editors count them; without
    // branches, so that the compiler can count many bytes at a time.
    const auto* data = reinterpret_cast<const unsigned char*>(m_buffers[m_current].data()) +
                       (m_knownOffset - m_bufferOffset);
    const auto count = static_cast<std::size_t>(offset - m_knownOffset);
    std::int64_t ends = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ends += (data[i] == kLf) | ((data[i] == kCr) & (data[i + 1] != kLf));
    }
    m_knownLine += ends;
    m_knownOffset = offset;
    return m_knownLine;
}

void LineReader::NoteOrigins(std::int64_t from, std::int64_t to, std::size_t at)
{
    const std::span<const InputMark> marks = m_source->InputMarks();
    if (marks.empty() || (from == to && at > 0)) {
        return;
    }
    m_origins.push_back({at, InputLineOf(from)});
    auto mark = std::upper_bound(marks.begin(), marks.end(), from, MarkAfter);
    for (; mark != marks.end() && mark->offset < to; ++mark) {
        m_origins.push_back({at + static_cast<std::size_t>(mark->offset - from), mark->line});
    }
}

std::string_view LineReader::ReadBytesOfLine()
{
    m_lineEnd = {};
    if (m_source == nullptr) {
        return {};
    }
    bool spanning = false; // the line so far is in m_line rather than in a buffer
    m_line.clear();
    for (;;) {
        if (m_begin == m_end && !Fill()) {
            LookAtStop();
            return spanning ? std::string_view(m_line) : std::string_view();
        }
        const char* data = m_buffers[m_current].data();
        const char* from = data + m_begin;
        const char* stop =
            m_keepLineEnds ? FindLineEnd()
                           : static_cast<const char*>(std::memchr(from, kCr, m_end - m_begin));
        if (stop == nullptr) {
            Look(m_bufferOffset + static_cast<std::int64_t>(m_end) - 1);
            NoteOrigins(m_bufferOffset + static_cast<std::int64_t>(m_begin),
                        m_bufferOffset + static_cast<std::int64_t>(m_end), m_line.size());
            m_line.append(from, m_end - m_begin);
            spanning = true;
            m_begin = m_end;
            continue;
        }
        const auto length = static_cast<std::size_t>(stop - from);
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin + length));
        NoteOrigins(m_bufferOffset + static_cast<std::int64_t>(m_begin),
                    m_bufferOffset + static_cast<std::int64_t>(m_begin + length),
                    spanning ? m_line.size() : 0);
        std::string_view line(from, length);
        if (spanning) {
            m_line.append(from, length);
            line = m_line;
        }
        m_begin += length + 1;
        if (*stop == kLf) {
            m_lineEnd = "\n";
            return line;
        }
        m_lineEnd = "\r";

        // An LF right after the CR belongs to the line end.
        if (m_begin == m_end) {
            if (!spanning) {
                // Two refills could come before the caller is done with the line.
                m_line.assign(line);
                line = m_line;
            }
            if (!Fill()) {
                LookAtStop();
                return line;
            }
        }
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin));
        if (m_buffers[m_current][m_begin] == kLf) {
            ++m_begin;
            m_lineEnd = "\r\n";
        }
        return line;
    }
}

std::int64_t LineReader::BlockPosition() const
{
    if (m_looked < 0 || m_source == nullptr) {
        return 0;
    }
    const std::int64_t block = static_cast<std::int64_t>(kBlockSize);
    const std::int64_t blocksLooked = m_source->InputOffset(m_looked) / block + 1;
    return std::min(blocksLooked * block, std::max<std::int64_t>(m_size, 0)) / block;
}

std::int64_t LineReader::BlockCount() const
{
    return m_source != nullptr ? m_size / static_cast<std::int64_t>(kBlockSize) : -1;
}

LineWriter::LineWriter(ByteSink* sink) : m_sink(sink)
{
    if (m_sink != nullptr) {
        m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
}

void LineWriter::Put(std::string_view bytes)
{
    if (!m_writeFailed && !m_sink->Write(bytes)) {
        m_writeFailed = true;
    }
}

void LineWriter::WriteLine(std::string_view bytes, std::string_view lineEnd)
{
    m_bytesTaken += static_cast<std::int64_t>(bytes.size() + lineEnd.size());
    if (m_sink == nullptr || m_writeFailed) {
        return;
    }
    if (m_used + bytes.size() + 2 > kBufferSize) {
        Flush();
        if (bytes.size() + 2 > kBufferSize) {
            Put(bytes); // a long line goes out as it is, without a copy
            Put(lineEnd);
            return;
        }
    }
    char* const end = m_buffer.get() + m_used;
    if (!bytes.empty()) {
        std::memcpy(end, bytes.data(), bytes.size());
    }
    // Two bytes are always stored, so that the usual CR LF costs no call; only the first
    // lineEnd.size() of them count.
    end[bytes.size()] = lineEnd.size() > 0 ? lineEnd[0] : '\0';
    end[bytes.size() + 1] = lineEnd.size() > 1 ? lineEnd[1] : '\0';
    m_used += bytes.size() + lineEnd.size();
}

bool LineWriter::Flush()
{
    if (m_sink != nullptr && m_used > 0) {
        Put(std::string_view(m_buffer.get(), m_used));
        m_used = 0;
    }
    return !m_writeFailed;
}

} // namespace vendrik
