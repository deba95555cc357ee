#pragma once

#include "Background/BackgroundExecutor.h"

#include <condition_variable>
#include <mutex>

namespace trelk::test {

// Keeps every thread of the shared executor (or `threads` of them) busy until released, so that work
// queued meanwhile (reading a file) waits and what happens before it is done can be looked at.
class BusyExecutorThreads {
public:
    explicit BusyExecutorThreads(int threads = BackgroundExecutor::shared().threadCount())
    {
        for (int i = 0; i < threads; ++i) {
            m_owner.start(
                [this](Job&) {
                    std::unique_lock lock(m_mutex);
                    ++m_running;
                    m_changed.notify_all();
                    m_changed.wait(lock, [this] { return m_released; });
                },
                BackgroundExecutor::drawingPriority);
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_running == threads; });
    }
    ~BusyExecutorThreads() { release(); }
    BusyExecutorThreads(const BusyExecutorThreads&) = delete;
    BusyExecutorThreads& operator=(const BusyExecutorThreads&) = delete;

    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        m_owner.waitUntilIdle();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_running = 0;
    bool m_released = false;
    WorkOwner m_owner;
};

} // namespace trelk::test
