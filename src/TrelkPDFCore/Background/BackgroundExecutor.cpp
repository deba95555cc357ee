#include "Background/BackgroundExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <algorithm>
#include <map>

#if defined(__SANITIZE_THREAD__)
#define TRELK_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TRELK_TSAN_ANNOTATIONS 1
#endif
#endif

#ifdef TRELK_TSAN_ANNOTATIONS
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace trelk {

namespace {

thread_local std::stop_token currentToken;

// Qt hands a posted event to the receiver's thread under a lock that ThreadSanitizer cannot see
// (Qt is not built with it). What the worker wrote before posting is published by this release and
// taken up by the acquire on arrival, so that the call's data is not reported as raced.
void publish([[maybe_unused]] void* address)
{
#ifdef TRELK_TSAN_ANNOTATIONS
    __tsan_release(address);
#endif
}

void takeUp([[maybe_unused]] void* address)
{
#ifdef TRELK_TSAN_ANNOTATIONS
    __tsan_acquire(address);
#endif
}

QEvent::Type postedCallType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A call from a worker thread to the owner's thread.
class PostedCall : public QEvent {
public:
    explicit PostedCall(std::function<void()> call) : QEvent(postedCallType()), m_call(std::move(call)) {}
    // Also when the event is dropped undelivered (its receiver went): the call's captures are freed
    // on the receiving thread.
    ~PostedCall() override { takeUp(this); }

    void deliver()
    {
        takeUp(this);
        m_call();
    }

private:
    std::function<void()> m_call;
};

} // namespace

// MARK: Executor

BackgroundExecutor::BackgroundExecutor(int threadCount)
{
    if (threadCount <= 0)
        threadCount = std::max(2, QThread::idealThreadCount());
    m_threadCount = std::max(2, threadCount);
    m_running.resize(static_cast<size_t>(m_threadCount), std::stop_source(std::nostopstate));
    for (size_t index = 0; index < static_cast<size_t>(m_threadCount); ++index)
        m_threads.emplace_back([this, index] { work(index); });
}

BackgroundExecutor::~BackgroundExecutor()
{
    shutdown();
}

BackgroundExecutor& BackgroundExecutor::shared()
{
    static BackgroundExecutor executor;
    // Jobs stop with the application, before the process's static objects go: a job still running
    // then could use one of them after it went (the recogniser's, the engine's).
    static const bool stopsWithTheApplication = [] {
        qAddPostRoutine([] { executor.shutdown(); });
        return true;
    }();
    Q_UNUSED(stopsWithTheApplication);
    return executor;
}

void BackgroundExecutor::shutdown()
{
    std::multiset<Task, Order> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
        for (std::stop_source& source : m_running) {
            if (source.stop_possible())
                source.request_stop();
        }
    }
    m_wake.notify_all();
    for (const Task& task : dropped) {
        if (task.source.stop_possible())
            std::stop_source(task.source).request_stop();
        if (task.done)
            task.done(false);
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

std::stop_token BackgroundExecutor::currentStopToken()
{
    return currentToken;
}

void BackgroundExecutor::throwIfStopped()
{
    if (currentToken.stop_requested())
        throw WorkCancelled();
}

void BackgroundExecutor::runAs(const std::stop_token& token, const std::function<void()>& body)
{
    const std::stop_token outer = std::exchange(currentToken, token);
    try {
        body();
    } catch (...) {
        currentToken = outer;
        throw;
    }
    currentToken = outer;
}

void BackgroundExecutor::submit(int priority, std::stop_source source, std::stop_token token, std::function<void()> task,
                                std::function<void(bool ran)> done)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.insert(Task{priority, ++m_sequence, std::move(source), std::move(token), std::move(task), std::move(done)});
            // Every thread: the one free for this task may be one that waits for interactive work.
            m_wake.notify_all();
            return;
        }
    }
    if (source.stop_possible())
        source.request_stop();
    if (done)
        done(false);
}

void BackgroundExecutor::dropStoppedTasks()
{
    std::vector<Task> dropped;
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (it->token.stop_requested())
                dropped.push_back(std::move(m_queue.extract(it++).value()));
            else
                ++it;
        }
    }
    for (Task& task : dropped) {
        task.run = nullptr;
        if (task.done)
            task.done(false);
    }
}

void BackgroundExecutor::work(size_t index)
{
    const auto lastFreeThreadKept = [this] { return m_busyBackground >= m_threadCount - 1; };
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] {
            return m_stopping
                || (!m_queue.empty() && (m_queue.begin()->priority >= interactivePriority || !lastFreeThreadKept()));
        });
        if (m_stopping)
            return;
        Task task = std::move(m_queue.extract(m_queue.begin()).value());
        const bool background = task.priority < interactivePriority;
        const bool run = !task.token.stop_requested();
        if (run) {
            m_running[index] = task.source;
            if (background)
                ++m_busyBackground;
        }
        lock.unlock();
        if (run) {
            currentToken = task.token;
            try {
                task.run();
            } catch (...) {
                // A job reports its own failures; whatever escapes it has nowhere to go.
            }
            currentToken = std::stop_token();
        }
        // What the task held goes before it counts as done.
        task.run = nullptr;
        if (task.done)
            task.done(run);
        task = Task();
        lock.lock();
        if (run) {
            m_running[index] = std::stop_source(std::nostopstate);
            if (background) {
                --m_busyBackground;
                m_wake.notify_all();
            }
        }
    }
}

// MARK: Owner

class WorkOwner::Courier : public QObject {
protected:
    void customEvent(QEvent* event) override
    {
        if (event->type() == postedCallType())
            static_cast<PostedCall*>(event)->deliver();
    }
};

struct WorkOwner::JobState {
    JobId id = 0;
    std::stop_source stop;
};

struct WorkOwner::State {
    std::mutex mutex;
    std::condition_variable idle;
    // Null once the owner is gone: nothing more is posted.
    Courier* courier = nullptr;
    JobId lastId = 0;
    // Jobs queued or running.
    std::map<JobId, std::shared_ptr<JobState>> active;
    // Every job whose state is still held somewhere (by the executor, or by calls it posted that
    // have not run yet): stopping such a job drops those calls.
    std::map<JobId, std::weak_ptr<JobState>> known;
};

WorkOwner::WorkOwner(BackgroundExecutor& executor) : m_executor(executor), m_state(std::make_shared<State>())
{
    m_state->courier = new Courier;
}

WorkOwner::~WorkOwner()
{
    stopAll();
    Courier* courier = nullptr;
    {
        const std::lock_guard lock(m_state->mutex);
        courier = std::exchange(m_state->courier, nullptr);
    }
    // Calls posted and not yet delivered go with it.
    delete courier;
}

WorkOwner::JobId WorkOwner::start(std::function<void(Job&)> body, int priority)
{
    auto job = std::make_shared<JobState>();
    {
        const std::lock_guard lock(m_state->mutex);
        std::erase_if(m_state->known, [](const auto& entry) { return entry.second.expired(); });
        job->id = ++m_state->lastId;
        m_state->active.emplace(job->id, job);
        m_state->known.emplace(job->id, job);
    }
    Job handle;
    handle.m_owner = m_state;
    handle.m_job = job;
    const std::stop_token token = job->stop.get_token();
    m_executor.submit(
        priority, job->stop, token, [handle, body = std::move(body)]() mutable { body(handle); },
        [state = m_state, id = job->id](bool) {
            const std::lock_guard lock(state->mutex);
            state->active.erase(id);
            state->idle.notify_all();
        });
    return job->id;
}

void WorkOwner::stop(JobId id)
{
    {
        const std::lock_guard lock(m_state->mutex);
        if (const auto found = m_state->known.find(id); found != m_state->known.end()) {
            if (const std::shared_ptr<JobState> job = found->second.lock())
                job->stop.request_stop();
        }
    }
    m_executor.dropStoppedTasks();
}

void WorkOwner::stopAll()
{
    {
        const std::lock_guard lock(m_state->mutex);
        for (const auto& [id, known] : m_state->known) {
            if (const std::shared_ptr<JobState> job = known.lock())
                job->stop.request_stop();
        }
    }
    m_executor.dropStoppedTasks();
}

int WorkOwner::activeJobCount() const
{
    const std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->active.size());
}

void WorkOwner::waitUntilIdle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [&] { return m_state->active.empty(); });
}

void WorkOwner::waitForDone()
{
    waitUntilIdle();
    QCoreApplication::sendPostedEvents(m_state->courier, postedCallType());
}

// MARK: Job

WorkOwner::JobId Job::id() const
{
    return m_job->id;
}

std::stop_token Job::stopToken() const
{
    return m_job->stop.get_token();
}

void Job::throwIfStopped() const
{
    if (isStopped())
        throw WorkCancelled();
}

void Job::post(std::function<void()> call) const
{
    const std::lock_guard lock(m_owner->mutex);
    if (!m_owner->courier || isStopped())
        return;
    // Checked again on arrival: a stop between posting and delivery drops the call too.
    auto* event = new PostedCall([job = m_job, call = std::move(call)] {
        if (!job->stop.stop_requested())
            call();
    });
    publish(event);
    QCoreApplication::postEvent(m_owner->courier, event);
}

} // namespace trelk
