#include "Background/BackgroundExecutor.h"

#include "Engine/PageWorkers.h"
#include "Support/TestDocuments.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace trelk;
using namespace std::chrono_literals;

namespace {

// A gate that jobs wait at until the test opens it.
class Gate {
public:
    void open() { m_opened.set_value(); }
    void wait() const { m_waiting.wait(); }

private:
    std::promise<void> m_opened;
    std::shared_future<void> m_waiting = m_opened.get_future().share();
};

// Generous: a deadlock guard, not a measurement.
constexpr auto deadlockGuard = 60s;

// Occupies one thread of `executor` until `gate` opens; returns once the job is running.
void occupyThread(WorkOwner& owner, Gate& gate)
{
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    owner.start(
        [started, &gate](Job&) {
            started->set_value();
            gate.wait();
        },
        BackgroundExecutor::drawingPriority);
    ASSERT_EQ(running.wait_for(deadlockGuard), std::future_status::ready);
}

} // namespace

TEST(BackgroundExecutor, AJobStoppedWhileQueuedNeverRuns)
{
    BackgroundExecutor executor(2);
    WorkOwner blockers(executor);
    Gate gate;
    occupyThread(blockers, gate);
    occupyThread(blockers, gate);

    WorkOwner owner(executor);
    std::atomic<bool> ran = false;
    const WorkOwner::JobId queued = owner.start([&](Job&) { ran = true; });
    EXPECT_EQ(owner.activeJobCount(), 1);
    owner.stop(queued);
    gate.open();
    owner.waitForDone();
    blockers.waitForDone();

    EXPECT_FALSE(ran);
    EXPECT_EQ(owner.activeJobCount(), 0);
}

// What a job posted and its owner has not yet run is dropped, however the job was stopped.
TEST(BackgroundExecutor, ACallPostedBeforeTheJobStopsNeverRuns)
{
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<WorkOwner>&, WorkOwner::JobId)> stop;
    };
    const Case cases[] = {
        {"stop the job", [](std::unique_ptr<WorkOwner>& owner, WorkOwner::JobId job) { owner->stop(job); }},
        {"stop all", [](std::unique_ptr<WorkOwner>& owner, WorkOwner::JobId) { owner->stopAll(); }},
        {"owner goes", [](std::unique_ptr<WorkOwner>& owner, WorkOwner::JobId) { owner.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = std::make_unique<WorkOwner>();
        int delivered = 0;
        const WorkOwner::JobId job = owner->start([&delivered](Job& self) { self.post([&delivered] { ++delivered; }); });
        owner->waitUntilIdle();
        // The call is queued to this thread now.
        c.stop(owner, job);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(delivered, 0);
    }
}

// An owner that goes away takes its work with it: its running job sees the stop at once, and its
// queued job never runs, although a job queued after it by another owner does.
TEST(BackgroundExecutor, AnOwnerThatGoesStopsItsRunningAndQueuedJobs)
{
    BackgroundExecutor executor(2);
    WorkOwner later(executor);
    auto owner = std::make_unique<WorkOwner>(executor);
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    auto returned = std::make_shared<std::promise<bool>>();
    auto sawStop = returned->get_future();
    owner->start([started, returned](Job& self) {
        started->set_value();
        // Waits for its stop, bounded so that a missing one fails the test instead of hanging it.
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait_for(lock, self.stopToken(), deadlockGuard, [] { return false; });
        returned->set_value(self.isStopped());
    });
    ASSERT_EQ(running.wait_for(deadlockGuard), std::future_status::ready);
    // Background work takes one of the two threads: this one waits behind the running job.
    auto queuedRan = std::make_shared<std::atomic<bool>>(false);
    owner->start([queuedRan](Job&) { *queuedRan = true; });

    owner.reset();
    ASSERT_EQ(sawStop.wait_for(2 * deadlockGuard), std::future_status::ready);
    EXPECT_TRUE(sawStop.get());
    // Jobs of equal priority run oldest first: once this one ran, the dropped one would have too.
    std::atomic<bool> laterRan = false;
    later.start([&](Job&) { laterRan = true; });
    later.waitForDone();
    EXPECT_TRUE(laterRan);
    EXPECT_FALSE(*queuedRan);
}

TEST(BackgroundExecutor, PostedCallsOfARunningJobArriveInOrder)
{
    WorkOwner owner;
    std::vector<int> delivered;
    owner.start([&delivered](Job& self) {
        for (int i = 0; i < 50; ++i)
            self.post([&delivered, i] { delivered.push_back(i); });
    });
    owner.waitForDone();
    ASSERT_EQ(delivered.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(delivered[static_cast<size_t>(i)], i);
}

// One free thread takes the interactive job first, then the background jobs oldest first, one at a
// time: background work never takes the last free thread.
TEST(BackgroundExecutor, TakesInteractiveWorkFirstAndKeepsAThreadForIt)
{
    BackgroundExecutor executor(2);
    WorkOwner owner(executor);
    Gate holdFirst;
    Gate holdSecond;
    occupyThread(owner, holdFirst);
    occupyThread(owner, holdSecond);

    std::mutex mutex;
    std::vector<std::string> order;
    const auto record = [&](const char* name) {
        return [&, name](Job&) {
            const std::lock_guard lock(mutex);
            order.emplace_back(name);
        };
    };
    owner.start(record("background 1"));
    owner.start(record("interactive"), BackgroundExecutor::interactivePriority);
    owner.start(record("background 2"));
    holdSecond.open();
    // Wait for the three with the first thread still held.
    for (int turn = 0; turn < 6000; ++turn) {
        {
            const std::lock_guard lock(mutex);
            if (order.size() == 3)
                break;
        }
        std::this_thread::sleep_for(10ms);
    }
    holdFirst.open();
    owner.waitForDone();
    EXPECT_EQ(order, (std::vector<std::string>{"interactive", "background 1", "background 2"}));

    // A long background job leaves the other thread to interactive work, and background work waits.
    Gate holdLong;
    auto longStarted = std::make_shared<std::promise<void>>();
    auto longRunning = longStarted->get_future();
    owner.start([longStarted, &holdLong](Job&) {
        longStarted->set_value();
        holdLong.wait();
    });
    ASSERT_EQ(longRunning.wait_for(deadlockGuard), std::future_status::ready);
    std::atomic<bool> waitingRan = false;
    owner.start([&](Job&) { waitingRan = true; });
    auto interactiveDone = std::make_shared<std::promise<void>>();
    auto interactive = interactiveDone->get_future();
    owner.start([interactiveDone](Job&) { interactiveDone->set_value(); }, BackgroundExecutor::interactivePriority);
    EXPECT_EQ(interactive.wait_for(deadlockGuard), std::future_status::ready);
    EXPECT_FALSE(waitingRan);
    holdLong.open();
    owner.waitForDone();
    EXPECT_TRUE(waitingRan);
}

// Work of one priority below drawing's runs on all threads but one at most; drawing may take every
// thread. With every thread held, three jobs of a priority and one of a lower priority are queued,
// then the threads are let go one by one: the third thread takes the third job unless its priority
// is capped, and then the lower one behind it.
TEST(BackgroundExecutor, EachPriorityBelowDrawingLeavesAThread)
{
    struct Case {
        const char* name;
        int priority;
        int lower;
        std::vector<std::string> starts;
    };
    const Case cases[] = {
        {"drawing", BackgroundExecutor::drawingPriority, BackgroundExecutor::backgroundPriority, {"1", "2", "3", "lower"}},
        {"interactive", BackgroundExecutor::interactivePriority, BackgroundExecutor::backgroundPriority, {"1", "2", "lower", "3"}},
        {"background", BackgroundExecutor::backgroundPriority, BackgroundExecutor::backgroundPriority - 1, {"1", "2", "lower", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BackgroundExecutor executor(3);
        WorkOwner blockers(executor);
        Gate holds[3];
        for (Gate& hold : holds)
            occupyThread(blockers, hold);

        WorkOwner owner(executor);
        Gate release;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> starts;
        const auto job = [&](std::string name) {
            return [&, name](Job&) {
                {
                    const std::lock_guard lock(mutex);
                    starts.push_back(name);
                }
                changed.notify_all();
                release.wait();
            };
        };
        const auto waitForStarts = [&](size_t count) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, deadlockGuard, [&] { return starts.size() >= count; });
        };
        owner.start(job("1"), c.priority);
        owner.start(job("2"), c.priority);
        owner.start(job("3"), c.priority);
        owner.start(job("lower"), c.lower);
        for (size_t freed = 0; freed < 3; ++freed) {
            holds[freed].open();
            ASSERT_TRUE(waitForStarts(freed + 1));
        }
        release.open();
        owner.waitForDone();
        blockers.waitForDone();
        EXPECT_EQ(starts, c.starts);
    }
}

// Work that waits for a thread takes one from work of a lower priority that yields: one running job
// is told to yield for each waiting one, its rest runs once a thread is free, and stopping the job
// drops its rest.
TEST(BackgroundExecutor, AJobYieldsItsThreadToWaitingWorkOfAHigherPriority)
{
    for (const bool stopWhileWaiting : {false, true}) {
        SCOPED_TRACE(stopWhileWaiting ? "stopped while its rest waits" : "its rest runs");
        BackgroundExecutor executor(3);
        WorkOwner searches(executor);
        std::atomic<bool> searchesEnd = false;
        std::atomic<int> yields = 0;
        std::atomic<int> rests = 0;
        std::atomic<WorkOwner::JobId> yielded = 0;
        // Reads "pages" until told to end, asking between them whether to yield.
        std::function<void(Job&)> search = [&](Job& self) {
            while (!searchesEnd && !self.isStopped()) {
                if (self.shouldYield()) {
                    ++yields;
                    yielded = self.id();
                    self.continueLater([&](Job& rest) {
                        ++rests;
                        search(rest);
                    });
                    return;
                }
                std::this_thread::sleep_for(1ms);
            }
        };
        Gate holdThird;
        auto searchesStarted = std::make_shared<std::promise<void>>();
        std::atomic<int> running = 0;
        for (int i = 0; i < 2; ++i) {
            searches.start(
                [&, searchesStarted](Job& self) {
                    if (++running == 2)
                        searchesStarted->set_value();
                    search(self);
                },
                BackgroundExecutor::interactivePriority);
        }
        ASSERT_EQ(searchesStarted->get_future().wait_for(deadlockGuard), std::future_status::ready);
        // The third thread, which the searches leave free, draws; the next drawing waits for one.
        WorkOwner drawing(executor);
        occupyThread(drawing, holdThird);
        EXPECT_EQ(yields, 0) << "a free thread took the first drawing";
        Gate holdSecond;
        occupyThread(drawing, holdSecond);
        EXPECT_EQ(yields, 1);
        EXPECT_EQ(searches.activeJobCount(), 2) << "a job whose rest waits is still active";
        if (stopWhileWaiting) {
            searches.stop(yielded);
            EXPECT_EQ(searches.activeJobCount(), 1);
        }
        holdSecond.open();
        holdThird.open();
        drawing.waitForDone();
        searchesEnd = true;
        searches.waitForDone();
        EXPECT_EQ(yields, 1);
        EXPECT_EQ(rests, stopWhileWaiting ? 0 : 1);
        EXPECT_EQ(searches.activeJobCount(), 0);
    }
}

TEST(BackgroundExecutor, ShutdownStopsRunningJobsAndDropsQueuedOnes)
{
    BackgroundExecutor executor(2);
    WorkOwner owner(executor);
    auto started = std::make_shared<std::promise<void>>();
    auto running = started->get_future();
    std::atomic<bool> sawStop = false;
    owner.start([&, started](Job& self) {
        started->set_value();
        // Bounded, so that a missing stop fails the test instead of hanging it.
        for (int turn = 0; turn < 60000 && !self.isStopped(); ++turn)
            std::this_thread::sleep_for(1ms);
        sawStop = self.isStopped();
    });
    ASSERT_EQ(running.wait_for(deadlockGuard), std::future_status::ready);
    std::atomic<int> queuedRuns = 0;
    for (int i = 0; i < 4; ++i)
        owner.start([&](Job&) { ++queuedRuns; });

    executor.shutdown();
    EXPECT_TRUE(sawStop);
    // The background job held the one thread background work may take: the rest never ran.
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_EQ(owner.activeJobCount(), 0);
    // Work queued after the shutdown does not run either.
    owner.start([&](Job&) { ++queuedRuns; });
    owner.waitForDone();
    EXPECT_EQ(queuedRuns, 0);
}

// A job's page workers stop with it: no page is started after the stop.
TEST(BackgroundExecutor, PageWorkersStopWithTheirJob)
{
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*TestDocuments::numberedDocument(40));
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        WorkOwner owner;
        std::atomic<int> started = 0;
        std::atomic<bool> cancelled = false;
        owner.start([&](Job& self) {
            try {
                PageWorkers::run(snapshot, 40, workers, [&](PDFDocument&, int position) {
                    ++started;
                    if (position == 0) {
                        owner.stopAll();
                        return;
                    }
                    // The other workers hold their first page until the stop.
                    for (int turn = 0; turn < 60000 && !BackgroundExecutor::currentStopToken().stop_requested(); ++turn)
                        std::this_thread::sleep_for(1ms);
                });
            } catch (const WorkCancelled&) {
                cancelled = true;
            }
            EXPECT_TRUE(self.isStopped());
        });
        owner.waitForDone();
        EXPECT_TRUE(cancelled);
        // Workers already inside a page finish it; none takes another.
        EXPECT_LE(started, workers);
    }
}
