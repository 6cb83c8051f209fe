/*
 * Passes work from an owner to one lazily started thread through the single slot m_work. One
 * condition variable serves both directions: a filled slot wakes Loop(), an emptied one wakes the
 * waiters in Run(), Wait() and the destructor.
 */
#include "engine/WorkerThread.h"

#include <system_error>

namespace vendrik {

WorkerThread::~WorkerThread()
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_work; });
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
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
    // After a failed start m_started stays true, so later calls also land here, and Wait() finds
    // m_work empty.
    if (!m_thread.joinable()) {
        work();
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_work; });
        m_work = std::move(work);
    }
    m_changed.notify_all();
}

void WorkerThread::Wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_work; });
}

void WorkerThread::Loop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_work || m_stopping; });
        if (!m_work) {
            return;
        }
        // m_work stays set while it runs unlocked, so waiters still count it as unfinished.
        lock.unlock();
        m_work();
        lock.lock();
        m_work = nullptr;
        m_changed.notify_all();
    }
}

} // namespace vendrik
