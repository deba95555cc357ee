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
// The executor and thread slot of the task on the calling thread; null outside a task.
thread_local BackgroundExecutor* currentExecutor = nullptr;
thread_local size_t currentSlot = 0;

// Qt hands a posted event to the receiver's thread under a lock that ThreadSanitizer cannot see
// (Qt is not built with it). What the worker wrote before posting is published by this release and
// taken up by the acquire on arrival, so that the call's data is not reported as raced.
void publish([[maybe_unused]] void* address)
{
#ifdef TRELK_TSAN_ANNOTATIONS
    __tsan_release(address);
#endif
}

// Kept out of line so that Job::post is a frame of its own in the stacks ThreadSanitizer reports for
// Qt's posted-event list, which its suppressions name (Qt's own frames carry no names).
[[gnu::noinline]] void postToOwnerThread(QObject* courier, QEvent* event)
{
    QCoreApplication::postEvent(courier, event);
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
    m_slots.resize(static_cast<size_t>(m_threadCount));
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
        for (Slot& slot : m_slots) {
            if (slot.source.stop_possible())
                slot.source.request_stop();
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

bool BackgroundExecutor::shouldYield()
{
    return currentExecutor && currentExecutor->yieldsFrom(currentSlot);
}

bool BackgroundExecutor::yieldsFrom(size_t index)
{
    const std::lock_guard lock(m_mutex);
    Slot& slot = m_slots[index];
    if (slot.yielding)
        return true;
    // The queue holds the highest priorities first.
    int waiting = 0;
    for (const Task& task : m_queue) {
        if (task.priority <= slot.priority)
            break;
        if (!task.token.stop_requested() && mayStart(task))
            ++waiting;
    }
    if (waiting == 0)
        return false;
    // Threads free now, or soon, take the waiting work before this one needs to.
    const auto comingFree = std::count_if(m_slots.begin(), m_slots.end(), [](const Slot& other) { return !other.busy || other.yielding; });
    if (waiting <= comingFree)
        return false;
    slot.yielding = true;
    return true;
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
            m_wake.notify_one();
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

bool BackgroundExecutor::mayStart(const Task& task) const
{
    // A task stopped meanwhile only goes.
    if (task.priority >= drawingPriority || task.token.stop_requested())
        return true;
    const auto busyAtItsPriority = std::count_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) {
        return slot.busy && slot.priority == task.priority;
    });
    return busyAtItsPriority < m_threadCount - 1;
}

std::multiset<BackgroundExecutor::Task, BackgroundExecutor::Order>::iterator BackgroundExecutor::nextStartable()
{
    return std::find_if(m_queue.begin(), m_queue.end(), [this](const Task& task) { return mayStart(task); });
}

void BackgroundExecutor::work(size_t index)
{
    Slot& slot = m_slots[index];
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto next = m_queue.end();
        m_wake.wait(lock, [&] {
            if (m_stopping)
                return true;
            next = nextStartable();
            return next != m_queue.end();
        });
        if (m_stopping)
            return;
        Task task = std::move(m_queue.extract(next).value());
        const bool run = !task.token.stop_requested();
        if (run) {
            slot.busy = true;
            slot.priority = task.priority;
            slot.source = task.source;
        }
        lock.unlock();
        if (run) {
            currentToken = task.token;
            currentExecutor = this;
            currentSlot = index;
            try {
                task.run();
            } catch (...) {
                // A job reports its own failures; whatever escapes it has nowhere to go.
            }
            currentExecutor = nullptr;
            currentToken = std::stop_token();
        }
        // What the task held goes before it counts as done.
        task.run = nullptr;
        if (task.done)
            task.done(run);
        task = Task();
        lock.lock();
        if (run) {
            slot = Slot();
            // Work held back at this task's priority may go on another thread now.
            if (!m_queue.empty())
                m_wake.notify_one();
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
    int priority = 0;
    std::stop_source stop;
    // Its tasks queued or running (the first, and those it queued with continueLater), under the
    // owner's mutex.
    int tasks = 0;
};

struct WorkOwner::State {
    BackgroundExecutor* executor = nullptr;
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
    m_state->executor = &executor;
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
    job->priority = priority;
    job->tasks = 1;
    {
        const std::lock_guard lock(m_state->mutex);
        std::erase_if(m_state->known, [](const auto& entry) { return entry.second.expired(); });
        job->id = ++m_state->lastId;
        m_state->active.emplace(job->id, job);
        m_state->known.emplace(job->id, job);
    }
    queue(m_state, job, std::move(body));
    return job->id;
}

void WorkOwner::queue(const std::shared_ptr<State>& state, const std::shared_ptr<JobState>& job, std::function<void(Job&)> body)
{
    Job handle;
    handle.m_owner = state;
    handle.m_job = job;
    const std::stop_token token = job->stop.get_token();
    state->executor->submit(
        job->priority, job->stop, token, [handle, body = std::move(body)]() mutable { body(handle); },
        [state, job](bool) {
            const std::lock_guard lock(state->mutex);
            if (--job->tasks == 0) {
                state->active.erase(job->id);
                state->idle.notify_all();
            }
        });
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

void Job::continueLater(std::function<void(Job&)> rest) const
{
    {
        const std::lock_guard lock(m_owner->mutex);
        ++m_job->tasks;
    }
    WorkOwner::queue(m_owner, m_job, std::move(rest));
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
    postToOwnerThread(m_owner->courier, event);
}

} // namespace trelk
