// The sidebar over a 1000-page document (offscreen platform): the time from showing it to its first
// thumbnails on screen, and scrolling its strip and its page cards from the first page to the last
// while thumbnails render, with the longest stall of the main thread and the peak memory.

#include "BenchFixtures.h"
#include "EventLoopMeasures.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarView.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"
#include "Workspace/AppWorkspaceState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace trelk::bench {

namespace {

// Answers every file panel with nothing, so no file is ever chosen to open, save or browse.
class NoPanels : public WorkspacePanels {
public:
    QStringList chooseFilesToOpen(const FilePanelRequest&) override { return {}; }
    QString chooseFileToSave(const FilePanelRequest&) override { return {}; }
    QString chooseFolder(const FilePanelRequest&) override { return {}; }
};

// Answers the unsaved-changes question with cancel every time, without asking anyone.
class NoQuestion : public UnsavedChangesQuestion {
public:
    UnsavedChangesAnswer ask(const TrelkDocumentSession&) override { return UnsavedChangesAnswer::cancel; }
};

// The members are built in declaration order, so the temporary folder exists before the workspace
// state takes its path. The session opens the generated 1000-page document from memory.
struct Workspace {
    Workspace()
        : state(std::make_unique<NoPanels>(), std::make_unique<NoQuestion>(), folder.path())
        , session(PDFDocument::fromData(thousandPageData()))
    {
    }
    QTemporaryDir folder;
    AppWorkspaceState state;
    TrelkDocumentSession session;
};

// Runs the event loop until `done` holds.
void waitUntil(const std::function<bool()>& done)
{
    // WaitForMoreEvents blocks while the queue is empty, and each call spends at most 5 ms on
    // events before checking again. The loop never ends if done never becomes true.
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// Shows the session's document in a page view the size of a document area beside the sidebar.
void showDocument(PDFView& pageView, TrelkDocumentSession& session)
{
    // 860 matches the sidebar's height, so the strip and the page view show the same vertical
    // span.
    pageView.resize(900, 860);
    pageView.setDocument(session.document());
    // Tells the session about the page view, which is what the strip follows.
    session.setPageView(&pageView);
    pageView.show();
}

// Holds when every visible card has a thumbnail that is current at the viewport's device pixel
// ratio. When the visible range is empty (first below 0), the loop does nothing and the result is
// false.
bool cardsShown(PageCardGridView& list)
{
    const auto [first, last] = list.visibleCards();
    for (int index = first; index <= last; ++index) {
        if (!list.thumbnails().hasCurrentThumbnail(index, list.viewport()->devicePixelRatioF()))
            return false;
    }
    return first >= 0;
}

bool stripShown(PDFThumbnailView& strip)
{
    // Asks for the page under the bottom row of the viewport, 10 px in from the left. Pages 0
    // through that page must then all have thumbnails, so this assumes the strip is scrolled to
    // the top.
    const int last = strip.pageAt(QPoint(10, strip.viewport()->height() - 1));
    // If no page lies under that point and last is negative, only page 0 is checked.
    for (int index = 0; index <= std::max(0, last); ++index) {
        if (!strip.hasThumbnail(index))
            return false;
    }
    return true;
}

// From building the sidebar in Reorder mode to its first cards drawn with their thumbnails.
void BM_SidebarFirstCards1000(benchmark::State& state)
{
    Workspace workspace;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Built inside the loop, so each round times a new sidebar on the same workspace. The
        // sidebar is destroyed at the end of the round.
        SidebarView sidebar(workspace.state, &workspace.session);
        sidebar.setThumbnailMode(ThumbnailSidebarMode::dragReorder);
        sidebar.resize(242, 860);
        sidebar.show();
        waitUntil([&] { return cardsShown(*sidebar.reorderList()); });
        // One more pass over the queued events after the thumbnails are there, so the clock also
        // covers drawing them.
        QApplication::processEvents();
        // UseManualTime makes this the round's time, measured from construction.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_SidebarFirstCards1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same for the strip that follows a page view already showing the document.
void BM_SidebarFirstStrip1000(benchmark::State& state)
{
    Workspace workspace;
    PDFView pageView;
    showDocument(pageView, workspace.session);
    // The page view's setup and first events are handled before the clock starts in any round.
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SidebarView sidebar(workspace.state, &workspace.session);
        sidebar.resize(242, 860);
        sidebar.show();
        // The strip may not exist yet when the sidebar is shown, so it is checked for null before
        // use.
        waitUntil([&] { return sidebar.thumbnailStrip() && stripShown(*sidebar.thumbnailStrip()); });
        QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_SidebarFirstStrip1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SidebarScrollCards1000(benchmark::State& state)
{
    Workspace workspace;
    ScrollRun run;
    SidebarView sidebar(workspace.state, &workspace.session);
    sidebar.setThumbnailMode(ThumbnailSidebarMode::dragReorder);
    sidebar.resize(242, 860);
    sidebar.show();
    PageCardGridView& list = *sidebar.reorderList();
    // Starting count, so the counter reports only the thumbnails rendered during this benchmark.
    const int renderedBefore = list.thumbnails().renderedCount();
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        // The return to the top and the wait for its cards are not counted. Only the scroll run's
        // own seconds become the round's time.
        waitUntil([&] { return cardsShown(list); });
        // Scrolls one page step at a time to the end. The result supplies the seconds timed and
        // the longest stall reported below.
        run = scrollToEnd(list, list.verticalScrollBar()->pageStep());
        state.SetIterationTime(run.seconds);
    }
    state.counters["longest_stall_ms"] = run.longestStallMs;
    state.counters["thumbnails_rendered"] = list.thumbnails().renderedCount() - renderedBefore;
    // Converts the thumbnail cache's bytes to MiB (1048576 bytes each).
    state.counters["cache_MB"] = list.thumbnails().cacheBytes() / 1048576.0;
    state.counters["peak_rss_MB"] = peakResidentMB();
}
// One scroll of all 1000 pages is a long run, reported in seconds.
BENCHMARK(BM_SidebarScrollCards1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SidebarScrollStrip1000(benchmark::State& state)
{
    Workspace workspace;
    PDFView pageView;
    showDocument(pageView, workspace.session);
    ScrollRun run;
    SidebarView sidebar(workspace.state, &workspace.session);
    sidebar.resize(242, 860);
    sidebar.show();
    PDFThumbnailView& strip = *sidebar.thumbnailStrip();
    for (auto _ : state) {
        strip.verticalScrollBar()->setValue(0);
        // As for the cards: the strip is shown from the top before the timed scroll begins.
        waitUntil([&] { return stripShown(strip); });
        run = scrollToEnd(strip, strip.verticalScrollBar()->pageStep());
        state.SetIterationTime(run.seconds);
    }
    state.counters["longest_stall_ms"] = run.longestStallMs;
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_SidebarScrollStrip1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

} // namespace trelk::bench
