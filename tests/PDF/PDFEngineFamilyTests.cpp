// An engine family (a root context and its clones, sharing one store) has its documents worked on by
// one thread at a time, the one holding the family's turn. Work of the family asked for during
// another thread's turn waits for that turn's end; jobs that work without locks leave their thread
// as they found it.

#include "Background/BackgroundExecutor.h"
#include "PDF/PDFBackgroundOpening.h"
#include "PDF/PDFRenderService.h"
#include "PDF/PDFSourceReader.h"
#include "PDF/PDFTextSearch.h"
#include "Support/TestPDFs.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// Only a guard against a hang: under ThreadSanitizer on loaded cores a search or a render takes a
// minute and more.
constexpr int waitBound = 240'000;

// Holds the turn of `family` on a thread of its own from construction until release(), which returns
// once the turn (and what was left to its end) is over.
class TurnOnAnotherThread {
public:
    explicit TurnOnAnotherThread(EngineFamily& family)
        : m_thread([this, &family] {
              const EngineTurn turn(family);
              std::unique_lock lock(m_mutex);
              m_held = true;
              m_changed.notify_all();
              m_changed.wait(lock, [this] { return m_released; });
          })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    ~TurnOnAnotherThread() { release(); }

    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
    std::thread m_thread;
};

// A document whose first page has been drawn from its source by a render thread: the readers'
// family holds the reader's document and, in its store, the font of the page.
std::shared_ptr<PDFDocument> documentReadFromItsSource()
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Read from the source", "by a render thread"}}));
    PDFRenderService service(document, 1);
    bool drawn = false;
    QObject::connect(&service, &PDFRenderService::rendered, [&] { drawn = true; });
    service.request({0, 1.0, {}, true, 0});
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawn; }, waitBound));
    return document;
}

} // namespace

// Letting go of a reader, or of what the readers' store keeps for nobody, while another thread works
// on the readers' documents: the thread asking does not wait, and nothing of the family is touched
// until the other thread's turn ends.
TEST(PDFEngineFamily, ReadersWorkAskedForDuringAnotherThreadsTurnWaitsForItsEnd)
{
    const struct {
        const char* name;
        std::function<void(std::shared_ptr<PDFDocument>&)> ask;
    } cases[] = {
        {"a reader let go of with its document", [](std::shared_ptr<PDFDocument>& document) { document.reset(); }},
        {"the store asked to let go of what it keeps for nobody",
         [](std::shared_ptr<PDFDocument>&) { PDFSourceReader::letStoreGoOfUnusedItems(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<PDFDocument> document = documentReadFromItsSource();
        ASSERT_TRUE(document);
        TurnOnAnotherThread other(PDFSourceReader::family());
        const qint64 during = PDFSourceReader::familyBytes();
        c.ask(document);
        EXPECT_EQ(PDFSourceReader::familyBytes(), during) << "done during another thread's turn";
        other.release();
        EXPECT_LT(PDFSourceReader::familyBytes(), during) << "not done when that turn ended";
    }
}

// A wait for a family's turn ends without the turn when it is stopped; the turn is there for the next
// thread once given back.
TEST(PDFEngineFamily, AStoppedWaitForTheTurnEndsWithoutIt)
{
    EngineFamily family(MuPDFContext::backgroundStoreSize, false);
    {
        TurnOnAnotherThread other(family);
        std::stop_source stop;
        bool held = true;
        std::thread waiting([&] { held = EngineTurn(family, stop.get_token()).isHeld(); });
        stop.request_stop();
        waiting.join();
        EXPECT_FALSE(held);
    }
    EXPECT_TRUE(EngineTurn(family).isHeld());
}

// A search reads pages in contexts that take no locks. The jobs that follow on the executor's threads
// (one on each, at once) get contexts that take them again: the engine's memory of their documents
// counts, and render threads can share them.
TEST(PDFEngineFamily, JobsAfterASearchOnItsThreadsGetContextsThatTakeLocks)
{
    std::vector<QStringList> pages;
    for (int n = 0; n < 40; ++n)
        pages.push_back({QStringLiteral("needle on page %1").arg(n)});
    const QByteArray bytes = makeTextPDF(pages);
    BackgroundExecutor& executor = BackgroundExecutor::shared();
    const int threads = executor.threadCount();
    {
        PDFTextSearch search(PDFDocument::fromData(bytes), QStringLiteral("needle"), threads);
        search.start();
        ASSERT_GT(search.backgroundPageCount(), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return search.isFinished(); }, waitBound));
        ASSERT_EQ(search.matches().size(), pages.size());
    }

    std::mutex mutex;
    std::condition_variable arrival;
    int arrived = 0;
    std::vector<qint64> counted;
    WorkOwner work(executor);
    for (int i = 0; i < threads; ++i) {
        work.start(
            [&](Job&) {
                {
                    std::unique_lock lock(mutex);
                    ++arrived;
                    arrival.notify_all();
                    arrival.wait_for(lock, std::chrono::milliseconds(waitBound), [&] { return arrived == threads; });
                }
                const qint64 before = PDFDocument::engineMemoryOfThread();
                const auto document = PDFDocument::fromData(bytes);
                const qint64 grown = PDFDocument::engineMemoryOfThread() - before;
                const std::lock_guard lock(mutex);
                counted.push_back(grown);
            },
            BackgroundExecutor::interactivePriority);
    }
    work.waitForDone();
    ASSERT_EQ(arrived, threads) << "a job on every thread at once";
    ASSERT_EQ(counted.size(), size_t(threads));
    for (const qint64 grown : counted)
        EXPECT_GT(grown, 0) << "a document opened in a job counts nothing: its context takes no locks";
}

// A file read on a worker is read in an engine family of its own, while this thread works on its
// documents; what the worker allocated for the document counts as this thread's from the start, and
// goes with the document.
TEST(PDFEngineFamily, AFileReadOnAWorkerCountsInTheMemoryOfTheThreadItGoesTo)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("read on a worker.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makeTextPDF({{"Read on a worker"}, {"and drawn here"}}));
    file.close();
    const auto here = PDFDocument::fromData(makeTextPDF({{"Worked on meanwhile"}}));
    EXPECT_FALSE(here->pageAtIndex(0).render(1.0).isNull());

    const qint64 before = PDFDocument::engineMemoryOfThread();
    {
        PDFBackgroundOpening opening(path);
        std::thread worker([&] { opening.run(); });
        EXPECT_FALSE(here->pageAtIndex(0).render(1.0).isNull());
        worker.join();
        const std::shared_ptr<PDFDocument> document = opening.takeDocument();
        ASSERT_TRUE(document) << opening.failure().toStdString();
        EXPECT_GT(PDFDocument::engineMemoryOfThread() - before, 16 * 1024) << "the document's memory counts nowhere";
        EXPECT_FALSE(document->pageAtIndex(1).render(1.0).isNull());
    }
    // Less than before when memory the worker allocated is taken off this thread's count.
    EXPECT_LT(std::abs(PDFDocument::engineMemoryOfThread() - before), 64 * 1024) << "left behind by a document let go of";
}

#ifdef TRELK_CHECK_THREAD_AFFINITY
// The checked builds (the sanitizer trees, Debug) stop where a document is used by a thread that may
// not work on it, rather than leave a race to be seen later, or never.
TEST(PDFEngineFamilyDeathTest, ADocumentUsedOnAnotherThreadStopsACheckedBuild)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto document = PDFDocument::fromData(makeTextPDF({{"Owned by the main thread"}}));
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_DEATH(std::thread([&] { document->pageCount(); }).join(), "may not work on it");
}
#endif
