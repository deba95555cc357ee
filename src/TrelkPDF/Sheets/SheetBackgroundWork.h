#pragma once

#include "Background/BackgroundExecutor.h"

#include <functional>

namespace trelk {

// One run of a sheet's background work at a time, as a job of the sheet on the background
// executor. The worker reports back through post(), whose calls run on the main thread; cancelling
// (or destroying the owner) drops every call not yet run and tells the worker to stop at its next
// check. The owner never waits for a worker: a worker holds nothing of the sheet.
class SheetBackgroundWork {
public:
    // What a worker sees of its run. Thread-safe.
    using Run = Job;

    SheetBackgroundWork() = default;
    SheetBackgroundWork(const SheetBackgroundWork&) = delete;
    SheetBackgroundWork& operator=(const SheetBackgroundWork&) = delete;

    // Cancels the run under way, if any, and starts `work` on a worker thread.
    void start(std::function<void(Run&)> work);
    // The run under way stops at its next check and its calls are dropped.
    void cancel();
    // A run was started and has neither ended (see finish()) nor been cancelled.
    bool isRunning() const { return m_current != 0; }
    // Called by the owner on the main thread when the run's last result has been delivered.
    void finish() { m_current = 0; }

    // Blocks until the worker of every run (cancelled or not) has returned, then delivers the calls
    // they queued. For tests; the sheets never wait.
    void waitForDone() { m_work.waitForDone(); }

private:
    WorkOwner m_work;
    WorkOwner::JobId m_current = 0;
};

} // namespace trelk
