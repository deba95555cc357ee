#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFTextSearch.h"
#include "Support/BusyExecutorThreads.h"
#include "Support/TestPDFs.h"

#include <QTest>
#include <gtest/gtest.h>

#include <future>

using namespace trelk;
using namespace trelk::test;

namespace {

constexpr int pageCount = 60;

// Page n says "needle" n % 3 times, with its number beside each, and "page n" once.
QByteArray needlePages(int count = pageCount)
{
    std::vector<QStringList> pages;
    for (int n = 0; n < count; ++n) {
        QStringList lines{QStringLiteral("page %1").arg(n)};
        for (int k = 0; k < n % 3; ++k)
            lines << QStringLiteral("needle %1 of page %2").arg(k).arg(n);
        pages.push_back(lines);
    }
    return makeTextPDF(pages);
}

struct Found {
    int page;
    QString text;
    QRectF bounds;
    bool operator==(const Found&) const = default;
};

std::vector<Found> describe(const std::vector<PDFSelection>& matches)
{
    std::vector<Found> found;
    for (const PDFSelection& match : matches)
        found.push_back({match.pages().front().index(), match.string(), match.boundsForPage(match.pages().front())});
    return found;
}

// Runs the event loop until the search is finished. The bound only guards against a hang: under
// ThreadSanitizer on two loaded cores a search takes a minute and more.
bool waitUntilFinished(const PDFTextSearch& search)
{
    return QTest::qWaitFor([&] { return search.isFinished(); }, 240'000);
}

} // namespace

TEST(PDFTextSearch, BackgroundSearchGivesFindStringsMatchesInDocumentOrderAsTheyCome)
{
    const QByteArray bytes = needlePages();
    const auto expected = describe(PDFDocument::fromData(bytes)->findString(QStringLiteral("NEEDLE")));
    ASSERT_EQ(expected.size(), 60u);

    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        auto document = PDFDocument::fromData(bytes);
        PDFTextSearch search(document, QStringLiteral("NEEDLE"), threads);
        std::vector<std::vector<PDFSelection>> batches;
        int finishedSignals = 0;
        QObject::connect(&search, &PDFTextSearch::matchesFound, [&](const auto& found) { batches.push_back(found); });
        QObject::connect(&search, &PDFTextSearch::finished, [&] { ++finishedSignals; });
        search.start();
        EXPECT_EQ(search.backgroundPageCount(), pageCount) << "no page text was kept yet";
        ASSERT_TRUE(waitUntilFinished(search));
        EXPECT_EQ(finishedSignals, 1);
        std::vector<PDFSelection> delivered = search.matches();
        std::vector<PDFSelection> concatenated;
        for (const auto& batch : batches)
            concatenated.insert(concatenated.end(), batch.begin(), batch.end());
        EXPECT_EQ(describe(concatenated), expected) << "each batch follows the earlier ones";
        EXPECT_EQ(describe(delivered), expected);
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(document->indexForPage(delivered.front().pages().front()), 1) << "matches name the live pages";

        // The text read in the background is kept: the next search is done at once.
        PDFTextSearch again(document, QStringLiteral("of page 1"), threads);
        again.start();
        EXPECT_TRUE(again.isFinished());
        EXPECT_EQ(again.backgroundPageCount(), 0);
        EXPECT_EQ(describe(again.matches()), describe(PDFDocument::fromData(bytes)->findString(QStringLiteral("of page 1"))));
    }
}

// The pages are read and their matches on the way to the search when it is cancelled: none arrives.
TEST(PDFTextSearch, ACancelledSearchSendsNothingMore)
{
    auto document = PDFDocument::fromData(needlePages());
    PDFTextSearch search(document, QStringLiteral("needle"), 4);
    int received = 0;
    QObject::connect(&search, &PDFTextSearch::matchesFound, [&] { ++received; });
    QObject::connect(&search, &PDFTextSearch::finished, [&] { ++received; });
    search.start();
    ASSERT_FALSE(search.isFinished());
    ASSERT_GT(search.backgroundPageCount(), 0);
    search.waitUntilRead();

    search.cancel();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(search.isCancelled());
    EXPECT_FALSE(search.isFinished());
    EXPECT_EQ(received, 0);
}

TEST(PDFTextSearch, PagesChangedWhileTheSearchRunsAreSearchedAsTheyAreNow)
{
    auto document = PDFDocument::fromData(needlePages());
    PDFTextSearch search(document, QStringLiteral("needle"), 4);
    search.start();
    ASSERT_FALSE(search.isFinished());
    // The threads read the document as it was; these edits come after.
    PDFPage removed = document->pageAtIndex(2);
    document->removePageAtIndex(2);
    PDFPage turned = document->pageAtIndex(3); // was page 4, with one needle
    turned.setRotation(90);
    ASSERT_TRUE(waitUntilFinished(search));

    const auto expected = describe(PDFDocument::fromData(document->dataRepresentation())->findString(QStringLiteral("needle")));
    EXPECT_EQ(describe(search.matches()), expected);
    int onTurnedPage = 0;
    for (const PDFSelection& match : search.matches()) {
        EXPECT_NE(match.pages().front(), removed);
        onTurnedPage += match.pages().front() == turned ? 1 : 0;
    }
    EXPECT_EQ(onTurnedPage, 1);
}

// Drawing comes first: a page asked for while the search holds the one thread left waits for one
// page of the search at most, not for the rest of it, and the search reads on afterwards with
// nothing lost.
TEST(PDFTextSearch, ASearchLeavesItsThreadToDrawingWaitingForOne)
{
    const QByteArray bytes = needlePages(100);
    const auto expected = describe(PDFDocument::fromData(bytes)->findString(QStringLiteral("needle")));
    auto document = PDFDocument::fromData(bytes);
    BusyExecutorThreads busy(BackgroundExecutor::shared().threadCount() - 1);
    PDFTextSearch search(document, QStringLiteral("needle"), 1);
    search.start();
    ASSERT_FALSE(search.isFinished());

    WorkOwner drawing;
    std::promise<void> drawingStarted;
    std::promise<void> releaseDrawing;
    std::shared_future<void> released = releaseDrawing.get_future().share();
    drawing.start(
        [&drawingStarted, released](Job&) {
            drawingStarted.set_value();
            released.wait();
        },
        BackgroundExecutor::drawingPriority);
    ASSERT_EQ(drawingStarted.get_future().wait_for(std::chrono::minutes(4)), std::future_status::ready);
    // The drawing holds the search's thread: whatever the search read before has arrived now.
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(search.isFinished()) << "the drawing waited for the whole search";

    releaseDrawing.set_value();
    drawing.waitUntilIdle();
    ASSERT_TRUE(waitUntilFinished(search));
    EXPECT_EQ(describe(search.matches()), expected);
}

TEST(PDFTextSearch, SessionShowsMatchesAsTheyComeAndTheNextQueryCancels)
{
    const QByteArray bytes = needlePages();
    TrelkDocumentSession session(PDFDocument::fromData(bytes));
    FakePageView view;
    session.setPageView(&view);

    session.performSearch(QStringLiteral("needle"));
    EXPECT_TRUE(session.isSearchInProgress());
    session.performSearch(QStringLiteral(" page 4 "));
    EXPECT_EQ(session.searchQuery(), QStringLiteral(" page 4 "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isSearchInProgress(); }, 240'000));
    // A little longer, for anything the first search might still send.
    QTest::qWait(20);

    const auto expected = describe(PDFDocument::fromData(bytes)->findString(QStringLiteral("page 4")));
    ASSERT_EQ(expected.size(), 22u) << "the page lines of pages 4 and 40-49, and their needle lines";
    EXPECT_EQ(describe(session.searchMatches()), expected);
    EXPECT_EQ(describe(view.highlighted), expected);
    ASSERT_TRUE(view.selection.has_value());
    EXPECT_EQ(describe({*view.selection}), describe({session.searchMatches().front()}));
    ASSERT_TRUE(view.scrolledToSelection.has_value());
    EXPECT_EQ(session.currentMatchIndex(), 0);

    // Clearing ends a running search too.
    TrelkDocumentSession other(PDFDocument::fromData(bytes));
    other.performSearch(QStringLiteral("needle"));
    other.clearSearch();
    EXPECT_FALSE(other.isSearchInProgress());
    QTest::qWait(50);
    EXPECT_TRUE(other.searchMatches().empty());
}
