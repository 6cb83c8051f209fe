#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vendrik {

// A thread that does one piece of work at a time for its owner, so that reading and writing a
// file can go on while the owner cleans. The thread is started by the first piece of work;
// where no thread can be started, work is done at once, in the caller's thread.
//
// Work that throws (std::bad_alloc while a buffer grows, or anything else) does not end the
// program: the thread keeps the exception, and the owner's next Run() or Wait() throws it, in
// the owner's thread, once.
class WorkerThread {
public:
    WorkerThread() = default;
    // Waits for the work in hand, then ends the thread. Never throws: the failure of work that
    // no Run() or Wait() took up is dropped.
    ~WorkerThread();

    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits for the work in hand; if that (or earlier work) failed, throws its exception and
    // leaves `work` undone. Otherwise hands `work` to the thread. Without a thread, `work` is
    // done here, and what it throws comes out of this call.
    void Run(std::function<void()> work);
    // Returns once the work handed over is done. What it did is then visible to the caller.
    // Throws the exception of work that failed since the last Run() or Wait() that threw one.
    void Wait();

private:
    void Loop();
    // Waits with `lock` held until no work is in hand, then throws a kept failure.
    void WaitForWork(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_work; // the work in hand; empty when there is none
    std::exception_ptr m_failure; // what failed work threw, until the owner takes it
    bool m_stopping = false;
    bool m_started = false;
    std::thread m_thread;
};

// The cores the system reports (std::thread::hardware_concurrency(), 0 where it cannot tell),
// asked once per process: the system reads it from a file each time, and a folder of small
// files asks for every file.
unsigned CoresOfTheMachine();

} // namespace vendrik
