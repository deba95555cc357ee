#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace trelk {

// One run of a sheet's background work at a time, on the shared thread pool. The worker reports
// back through post(), whose calls run on the main thread in the sheet's context; cancelling (or
// destroying the owner) drops every call not yet run and tells the worker to stop at its next
// check. The owner never waits for a worker: a worker holds nothing of the sheet.
class SheetBackgroundWork {
public:
    // What a worker sees of its run. Thread-safe.
    class Run {
    public:
        bool isCancelled() const;
        // Queues `call` to the main thread; dropped when the run is cancelled before it runs.
        void post(std::function<void()> call);

    private:
        friend class SheetBackgroundWork;
        struct State;
        std::shared_ptr<State> m_state;
    };

    explicit SheetBackgroundWork(QObject* receiver);
    ~SheetBackgroundWork();
    SheetBackgroundWork(const SheetBackgroundWork&) = delete;
    SheetBackgroundWork& operator=(const SheetBackgroundWork&) = delete;

    // Cancels the run under way, if any, and starts `work` on a worker thread.
    void start(std::function<void(Run&)> work);
    // The run under way stops at its next check and its calls are dropped.
    void cancel();
    // A run was started and has neither ended (see finish()) nor been cancelled.
    bool isRunning() const;
    // Called by the owner on the main thread when the run's last result has been delivered.
    void finish();

    // Blocks until the worker of the latest run (cancelled or not) has returned, then delivers the
    // calls queued to the receiver. For tests; the sheets never wait.
    void waitForDone();

private:
    QObject* m_receiver;
    std::shared_ptr<Run::State> m_current;
    std::shared_ptr<Run::State> m_latest;
};

} // namespace trelk
