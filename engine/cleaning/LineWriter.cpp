#include "engine/cleaning/LineWriter.h"

#include <algorithm>
#include <cstring>

namespace vendrik {

LineWriter::LineWriter(ByteSink* sink, ByteWatcher* watcher, bool watchAlone)
    : m_sink(sink)
    , m_watch(watcher)
    , m_watchAlone(watchAlone)
{
    if (m_sink != nullptr) {
        m_buffers[0] = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
}

void LineWriter::Put(std::string_view bytes)
{
    if (m_writeFailed) {
        return;
    }
    try {
        if (!m_sink->Write(bytes)) {
            m_writeFailed = true;
        }
    } catch (...) {
        // The bytes may be partly written; nothing after them may follow them out. What was
        // thrown reaches the caller, from the worker through its next Send() or Flush().
        m_writeFailed = true;
        throw;
    }
}

void LineWriter::WatchAndPut(std::string_view bytes)
{
    if (m_watch != nullptr && !m_writeFailed) {
        m_watch->Watch(bytes);
    }
    Put(bytes);
}

void LineWriter::WaitForBoth()
{
    if (!m_handedOut) {
        return;
    }
    // The watcher first: it throws nothing, so the writer's failure is what comes out.
    m_watcher.Wait();
    m_worker.Wait();
    m_handedOut = false;
    if (!m_readAhead.empty() && !m_writeFailed) {
        m_watch->Join(m_readAhead);
    }
    m_readAhead = {};
}

void LineWriter::Send()
{
    WaitForBoth(); // the other buffer is written and watched, and free
    const std::string_view pending(m_buffers[m_filling].get(), m_used);
    if (m_watch != nullptr && m_watchAlone) {
        // The writer's thread, done with its write before the watcher with the whole buffer,
        // reads the end of it ahead where the watcher splits it.
        const std::string_view front = pending.substr(0, m_watch->SplitAt(pending));
        const std::string_view back = pending.substr(front.size());
        m_readAhead = back;
        m_watcher.Run([this, front] { m_watch->Watch(front); });
        m_worker.Run([this, pending, back] {
            Put(pending);
            if (!back.empty() && !m_writeFailed) {
                m_watch->WatchAhead(back);
            }
        });
    } else {
        m_worker.Run([this, pending] { WatchAndPut(pending); });
    }
    m_handedOut = true;
    m_filling ^= 1;
    m_used = 0;
    if (!m_buffers[m_filling]) {
        m_buffers[m_filling] = std::make_unique_for_overwrite<char[]>(kBufferSize);
    }
}

void LineWriter::WriteLine(std::string_view bytes, std::string_view lineEnd)
{
    m_bytesTaken += static_cast<std::int64_t>(bytes.size() + lineEnd.size());
    if (m_sink == nullptr || m_writeFailed) {
        return;
    }
    if (m_used + bytes.size() + 2 > kBufferSize) {
        if (bytes.size() + 2 > kBufferSize) {
            Flush();
            WatchAndPut(bytes); // a long line goes out as it is, without a copy
            WatchAndPut(lineEnd);
            return;
        }
        Send();
    }
    char* const end = m_buffers[m_filling].get() + m_used;
    if (!bytes.empty()) {
        std::memcpy(end, bytes.data(), bytes.size());
    }
    // Two bytes are always stored, so that the usual CR LF costs no call; only the first
    // lineEnd.size() of them count.
    end[bytes.size()] = lineEnd.size() > 0 ? lineEnd[0] : '\0';
    end[bytes.size() + 1] = lineEnd.size() > 1 ? lineEnd[1] : '\0';
    m_used += bytes.size() + lineEnd.size();
}

void LineWriter::WriteLines(std::string_view bytes)
{
    m_bytesTaken += static_cast<std::int64_t>(bytes.size());
    if (m_sink == nullptr || m_writeFailed) {
        return;
    }
    // Whatever their size, the lines fill the buffers in turn: a run of lines can be as long
    // as a chunk of the input, and goes out with the lines around it.
    while (!bytes.empty()) {
        if (m_used == kBufferSize) {
            Send();
        }
        const std::size_t piece = std::min(bytes.size(), kBufferSize - m_used);
        std::memcpy(m_buffers[m_filling].get() + m_used, bytes.data(), piece);
        m_used += piece;
        bytes.remove_prefix(piece);
    }
}

bool LineWriter::Flush()
{
    WaitForBoth();
    if (m_sink != nullptr && m_used > 0) {
        WatchAndPut(std::string_view(m_buffers[m_filling].get(), m_used));
        m_used = 0;
    }
    return !m_writeFailed;
}

} // namespace vendrik
