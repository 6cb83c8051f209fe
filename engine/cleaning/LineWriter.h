#pragma once

#include "engine/base/ByteStream.h"
#include "engine/base/WorkerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vendrik {

// Writes lines, each followed by its line end (CR LF unless told otherwise), through a large
// buffer. A full buffer is written on a thread of its own while the next one fills. After the
// first failed write nothing more is written.
class LineWriter {
public:
    // Large enough that the threads that write and watch a buffer seldom keep the cleaning
    // waiting for the other one: the page guard reads some outputs not much faster than they
    // are cleaned, and a larger buffer evens out what is slow for a while.
    static constexpr std::size_t kBufferSize = 512 * 1024;

    // `sink` (nullptr: an output that is not open, where writing does nothing) and `watcher`
    // must outlive the writer. The watcher (nullptr: none) is shown every byte handed to the
    // sink, in order, on a thread of its own while the sink writes them (both only read them)
    // where `watchAlone`, else before them on the writer's thread; it must not throw. The end
    // of a buffer that it splits off is read ahead on the writer's thread once written, and
    // joined before the next buffer is watched. By default the watcher reads alone where the
    // machine has cores for it beside the cleaning, reading and writing threads.
    explicit LineWriter(ByteSink* sink, ByteWatcher* watcher = nullptr,
                        bool watchAlone = CoresOfTheMachine() >= 4);

    void WriteLine(std::string_view bytes) { WriteLine(bytes, "\r\n"); }
    // `lineEnd` is at most two bytes.
    void WriteLine(std::string_view bytes, std::string_view lineEnd);
    // Writes `bytes` as they are: whole lines, their line ends included.
    void WriteLines(std::string_view bytes);
    // Writes out what is buffered, and returns once it is written. Returns false when any write
    // so far failed. What the sink threw while writing a buffer on the worker thread is thrown
    // here or by the WriteLine() after it, once; nothing more is written after it.
    bool Flush();
    bool WriteFailed() const { return m_writeFailed; }
    // The bytes handed to WriteLine() so far, line ends included, written or not.
    std::int64_t BytesTaken() const { return m_bytesTaken; }

private:
    // Hands the buffer being filled to m_worker to be written, and goes on with the other one.
    void Send();
    // Writes `bytes` unless a write failed before.
    void Put(std::string_view bytes);
    // Shows `bytes` to the watcher and writes them, in this thread.
    void WatchAndPut(std::string_view bytes);
    // Waits for the sink and the watcher to be done with the buffer sent last.
    void WaitForBoth();

    ByteSink* m_sink;
    // Two buffers of kBufferSize bytes: one fills (its first m_used bytes are pending) while
    // the other is written.
    std::unique_ptr<char[]> m_buffers[2];
    int m_filling = 0;
    std::size_t m_used = 0;
    std::int64_t m_bytesTaken = 0;
    std::atomic<bool> m_writeFailed = false;
    ByteWatcher* m_watch;
    bool m_watchAlone;
    // The end of the buffer sent last that the writer's thread reads ahead, to be joined.
    std::string_view m_readAhead;
    // A buffer was handed to the threads below since WaitForBoth() last saw them done: until
    // then there is nothing to wait for, and no lock to take, which a writer that is flushed
    // after every few lines would pay for each time.
    bool m_handedOut = false;
    // Last: they finish their work before the buffers go.
    WorkerThread m_worker;
    WorkerThread m_watcher;
};

} // namespace vendrik
