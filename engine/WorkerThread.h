#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vendrik {

// A thread that does one piece of work at a time for its owner, so that reading and writing a
// file can go on while the owner cleans. The thread is started by the first piece of work;
// where no thread can be started, work is done at once, in the caller's thread.
class WorkerThread {
public:
    WorkerThread() = default;
    // Waits for the work in hand, then ends the thread.
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits for the work in hand, then hands `work` (which must not throw) to the thread.
    void Run(std::function<void()> work);
    // Returns once the work handed over is done. What it did is then visible to the caller.
    void Wait();

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work; // the work in hand; empty when there is none
    bool m_stopping = false;
    bool m_started = false;
    std::thread m_thread;
};

} // namespace vendrik
