#pragma once

#include <QObject>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <vector>

namespace trelk {

// Thrown by background work that stopped because its owner asked it to (see WorkOwner).
class WorkCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The work was stopped."; }
};

// The program's one pool of background threads. It is bounded (one thread per core, at least two)
// and takes the highest priority first, the oldest first among equals. Work of one priority below
// the drawing priority runs on all threads but one at most: a long recognition or export leaves a
// thread to searching and drawing, and a search leaves one to drawing. Work that holds its threads
// for long at a priority below drawing's asks shouldYield() between its steps, so that a page asked
// for gets the next thread that comes free even when every thread is taken. Jobs are started
// through a WorkOwner, which they belong to.
class BackgroundExecutor {
public:
    // What is in sight: drawing pages.
    static constexpr int drawingPriority = 200;
    // What the user waits on next: searching, opening a file.
    static constexpr int interactivePriority = 100;
    // Long commands: recognition, export, burn-in, compression, scans.
    static constexpr int backgroundPriority = 0;

    // threadCount <= 0: one per core, at least two.
    explicit BackgroundExecutor(int threadCount = 0);
    // Stops every job, then waits for the running ones to return.
    ~BackgroundExecutor();
    BackgroundExecutor(const BackgroundExecutor&) = delete;
    BackgroundExecutor& operator=(const BackgroundExecutor&) = delete;

    // The process's executor, made on first use; it shuts down with the application object.
    static BackgroundExecutor& shared();

    int threadCount() const { return m_threadCount; }

    // Asks every job to stop (queued ones never run), then waits for the running ones to return.
    // Work queued afterwards never runs. Quitting calls this on the shared executor before anything
    // that jobs might be waited for goes away.
    void shutdown();

    // The stop token of the job on the calling thread; one that never stops outside a job.
    static std::stop_token currentStopToken();
    // Throws WorkCancelled when the job on the calling thread was asked to stop.
    static void throwIfStopped();

    // Whether the task on the calling thread should return now and leave its thread to queued work
    // of a higher priority that no thread is free for. True for as many running tasks as such work
    // waits for threads, and from then on for the task it was true for. False outside a task.
    static bool shouldYield();

    // Runs `body` as part of the job whose stop token is `token` (helpers of a job, see PageWorkers).
    static void runAs(const std::stop_token& token, const std::function<void()>& body);

    // Queues `task` to run under `token` (a job's, or a helper's that shares its job's token), unless
    // that is stopped first. `done(ran)` follows on the same thread, also when the task never runs.
    // `source`, when it has a state, is the task's own stop source: shutdown() stops it while the
    // task runs.
    void submit(int priority, std::stop_source source, std::stop_token token, std::function<void()> task,
                std::function<void(bool ran)> done);

    // Takes the queued tasks whose token is stopped off the queue at once (their `done(false)` runs
    // on the calling thread), so that what they hold goes now rather than when a thread is free.
    void dropStoppedTasks();

private:
    struct Task {
        int priority = 0;
        quint64 sequence = 0;
        std::stop_source source{std::nostopstate};
        std::stop_token token;
        std::function<void()> run;
        std::function<void(bool ran)> done;
    };
    struct Order {
        bool operator()(const Task& a, const Task& b) const
        {
            return a.priority != b.priority ? a.priority > b.priority : a.sequence < b.sequence;
        }
    };

    // What one thread is doing.
    struct Slot {
        bool busy = false;
        int priority = 0;
        std::stop_source source{std::nostopstate};
        // It said it would leave its thread to work of a higher priority (shouldYield).
        bool yielding = false;
    };

    void work(size_t index);
    // Under m_mutex: whether a thread may take `task` now, and the first task in the queue it may.
    bool mayStart(const Task& task) const;
    std::multiset<Task, Order>::iterator nextStartable();
    bool yieldsFrom(size_t index);

    int m_threadCount = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::multiset<Task, Order> m_queue;
    quint64 m_sequence = 0;
    bool m_stopping = false;
    std::vector<Slot> m_slots;
    std::vector<std::thread> m_threads;
};

class Job;

// The jobs of one owner (a session's search, a page view's render service, a sheet, the
// workspace). Lives on the owner's thread, usually as a member of the owner. Destroying it (or
// stopAll) stops its jobs without waiting for them: queued ones never run, running ones see their
// stop token (and, for engine work, their cookie), and what they post back is dropped.
class WorkOwner {
public:
    using JobId = quint64;

    explicit WorkOwner(BackgroundExecutor& executor = BackgroundExecutor::shared());
    ~WorkOwner();
    WorkOwner(const WorkOwner&) = delete;
    WorkOwner& operator=(const WorkOwner&) = delete;

    // Queues `body` on the executor; returns its id (never 0).
    JobId start(std::function<void(Job&)> body, int priority = BackgroundExecutor::backgroundPriority);
    // Stops one job; nothing it posted afterwards, nor anything it posted that has not run yet, runs.
    void stop(JobId job);
    // Stops every job started so far; the owner takes new jobs afterwards.
    void stopAll();
    // Jobs started and not yet returned (or dropped from the queue).
    int activeJobCount() const;

    // Blocks until every job started so far has returned or was dropped; what they posted waits
    // for the event loop. For tests: the program never waits for background work on its main thread.
    void waitUntilIdle();
    // waitUntilIdle(), then runs what the jobs posted. For tests, as above.
    void waitForDone();

private:
    friend class Job;
    struct State;
    struct JobState;
    class Courier;

    // Hands one task of `job` to the executor.
    static void queue(const std::shared_ptr<State>& state, const std::shared_ptr<JobState>& job, std::function<void(Job&)> body);

    BackgroundExecutor& m_executor;
    std::shared_ptr<State> m_state;
};

// What a running job sees of itself. Thread-safe.
class Job {
public:
    WorkOwner::JobId id() const;
    std::stop_token stopToken() const;
    bool isStopped() const { return stopToken().stop_requested(); }
    // Throws WorkCancelled when the job was asked to stop.
    void throwIfStopped() const;
    // Whether the job should leave its thread to waiting work of a higher priority now
    // (BackgroundExecutor::shouldYield), queueing what it has left with continueLater().
    bool shouldYield() const { return BackgroundExecutor::shouldYield(); }
    // Queues `rest` as more of this job, at its priority, behind the work queued so far. The job
    // stays active, and is stopped as one, until `rest` has run or been dropped.
    void continueLater(std::function<void(Job&)> rest) const;
    // Runs `call` on the owner's thread, unless the job is stopped (or its owner gone) by then.
    void post(std::function<void()> call) const;

private:
    friend class WorkOwner;
    std::shared_ptr<WorkOwner::State> m_owner;
    std::shared_ptr<WorkOwner::JobState> m_job;
};

} // namespace trelk
