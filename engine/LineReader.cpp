#include "engine/LineReader.h"

#include "engine/CountByte.h"

#include <algorithm>
#include <cstring>

namespace vendrik {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kEndOfFile = 26;

} // namespace

LineReader::LineReader(ByteSource* source, std::size_t chunkSize, bool keepLineEnds)
    : m_source(source)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
    , m_keepLineEnds(keepLineEnds)
    , m_size(source != nullptr ? source->Size() : -1)
{
}

std::size_t LineReader::WantAt(std::int64_t offset) const
{
    const std::int64_t left = m_size - offset;
    return left <= 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(m_chunkSize)));
}

bool LineReader::Fill()
{
    if (m_exhausted) {
        return false;
    }
    const std::int64_t nextOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
    // Read into the spare buffer, so that the line handed out last stays where it is.
    const int next = Spare();
    std::size_t want = 0;
    ByteSource::ReadResult result{ByteSource::ReadStatus::End, 0};
    if (m_readingAhead) {
        m_worker.Wait();
        m_readingAhead = false;
        want = m_aheadWant;
        result = m_ahead;
    } else {
        want = WantAt(nextOffset);
        if (want == 0) {
            m_exhausted = true;
            return false;
        }
        if (m_buffers[next].size() < want) {
            m_buffers[next].resize(want);
        }
        result = m_source->Read(m_buffers[next].data(), want);
    }
    if (result.status != ByteSource::ReadStatus::Ok || result.count == 0) {
        m_readFailed = result.status == ByteSource::ReadStatus::Failed;
        m_exhausted = true;
        return false;
    }
    std::vector<char>& buffer = m_buffers[next];
    m_previous = m_current;
    m_current = next;
    m_bufferOffset = nextOffset;
    m_begin = 0;
    m_end = std::min(result.count, want);
    m_nextCr = kUnknown;
    m_nextLf = kUnknown;
    // The input ends at its first byte 26: nothing after it is ever looked at.
    if (!m_keepLineEnds) {
        if (const void* stop = std::memchr(buffer.data(), kEndOfFile, m_end)) {
            m_end = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer.data());
            m_stopOffset = m_bufferOffset + static_cast<std::int64_t>(m_end);
            m_exhausted = true;
        }
    }
    // The next chunk is read on the worker thread while this one is cleaned. Reading it only
    // fetches it: a block counts as read when a byte of it is looked at, as before.
    const std::size_t wantNext = m_exhausted ? 0 : WantAt(m_bufferOffset + static_cast<std::int64_t>(m_end));
    if (wantNext > 0) {
        std::vector<char>& spare = m_buffers[Spare()];
        if (spare.size() < wantNext) {
            spare.resize(wantNext);
        }
        m_readingAhead = true;
        m_aheadWant = wantNext;
        m_worker.Run([this, data = spare.data(), wantNext] { m_ahead = m_source->Read(data, wantNext); });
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
    if (!m_keepLineEnds) {
        return static_cast<const char*>(std::memchr(data + m_begin, kCr, m_end - m_begin));
    }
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
    const std::string_view line = ReadBytesOfLine();
    m_lineNumber = m_nextLineNumber;
    m_nextLineNumber += 1 + (m_keepLineEnds ? 0 : CountByte(line, kLf));
    return line;
}

std::string_view LineReader::ReadBytesOfLine()
{
    m_lineEnd = {};
    if (m_source == nullptr) {
        return {};
    }
    bool spanning = false; // the line so far is in m_line rather than in a buffer
    m_line.Clear();
    m_lineInBuffer = false;
    for (;;) {
        if (m_begin == m_end && !Fill()) {
            LookAtStop();
            m_lineInBuffer = spanning;
            return spanning ? m_line.View() : std::string_view();
        }
        const char* data = m_buffers[m_current].data();
        const char* from = data + m_begin;
        const char* stop = FindLineEnd();
        if (stop == nullptr) {
            Look(m_bufferOffset + static_cast<std::int64_t>(m_end) - 1);
            m_line.Append({from, m_end - m_begin});
            spanning = true;
            m_begin = m_end;
            continue;
        }
        const auto length = static_cast<std::size_t>(stop - from);
        Look(m_bufferOffset + static_cast<std::int64_t>(m_begin + length));
        std::string_view line(from, length);
        if (spanning) {
            m_line.Append({from, length});
            line = m_line.View();
            m_lineInBuffer = true;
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
                m_line.Assign(line);
                line = m_line.View();
                m_lineInBuffer = true;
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

bool LineReader::TakeLine(ByteBuffer& into)
{
    if (!m_lineInBuffer) {
        return false;
    }
    swap(m_line, into);
    m_line.Clear();
    m_lineInBuffer = false;
    return true;
}

std::int64_t LineReader::BlockPosition() const
{
    const std::int64_t block = static_cast<std::int64_t>(kBlockSize);
    return std::min(m_blocksLooked * block, std::max<std::int64_t>(m_size, 0)) / block;
}

std::int64_t LineReader::BlockCount() const
{
    return m_source != nullptr ? m_size / static_cast<std::int64_t>(kBlockSize) : -1;
}

} // namespace vendrik
