#include "engine/base/WorkerThread.h"

#include <system_error>
#include <utility>

namespace vendrik {

unsigned CoresOfTheMachine()
{
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores;
}

WorkerThread::~WorkerThread()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_work; });
        m_stopping = true;
        // A failure nobody asked for is dropped here: the owner is going away, most often
        // because it is unwinding from that failure or another one already.
        m_failure = nullptr;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void WorkerThread::WaitForWork(std::unique_lock<std::mutex>& lock)
{
    m_changed.wait(lock, [this] { return !m_work; });
    if (m_failure) {
        std::exception_ptr failure = std::exchange(m_failure, nullptr);
        lock.unlock();
        std::rethrow_exception(failure);
    }
}

void WorkerThread::Run(std::function<void()> work)
{
    if (!m_started) {
        m_started = true;
        try {
            m_thread = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the work is done in the caller's thread, as it comes.
        }
    }
    if (!m_thread.joinable()) {
        work();
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        WaitForWork(lock);
        m_work = std::move(work);
    }
    m_changed.notify_all();
}

void WorkerThread::Wait()
{
    std::unique_lock lock(m_mutex);
    WaitForWork(lock);
}

void WorkerThread::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_work || m_stopping; });
        if (!m_work) {
            return;
        }
        lock.unlock();
        std::exception_ptr failure;
        try {
            m_work();
        } catch (...) {
            // Thrown out of the thread's function it would end the program; the owner decides.
            failure = std::current_exception();
        }
        lock.lock();
        if (failure && !m_failure) {
            m_failure = std::move(failure);
        }
        m_work = nullptr;
        m_changed.notify_all();
    }
}

} // namespace vendrik
