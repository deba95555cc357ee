// The sidebar over a 1000-page document (offscreen platform): the time from showing it to its first
// thumbnails on screen, and scrolling its strip and its page cards from the first page to the last
// while thumbnails render, with the longest stall of the main thread and the peak memory.

#include "BenchFixtures.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarView.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"
#include "Workspace/AppWorkspaceState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>

namespace trelk::bench {

namespace {

class NoPanels : public WorkspacePanels {
public:
    QStringList chooseFilesToOpen(const FilePanelRequest&) override { return {}; }
    QString chooseFileToSave(const FilePanelRequest&) override { return {}; }
    QString chooseFolder(const FilePanelRequest&) override { return {}; }
};

class NoQuestion : public UnsavedChangesQuestion {
public:
    UnsavedChangesAnswer ask(const TrelkDocumentSession&) override { return UnsavedChangesAnswer::cancel; }
};

// The 500-page text fixture twice over, read as a file would be.
QByteArray thousandPageBytes()
{
    static QByteArray bytes;
    if (bytes.isEmpty()) {
        const auto document = PDFDocument::open(fixturePath(Fixture::text500));
        const auto second = PDFDocument::open(fixturePath(Fixture::text500));
        document->insertPages(*second, document->pageCount());
        bytes = document->dataRepresentation();
    }
    return bytes;
}

double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

struct Workspace {
    Workspace()
        : state(std::make_unique<NoPanels>(), std::make_unique<NoQuestion>(), folder.path())
        , session(PDFDocument::fromData(thousandPageBytes()))
    {
    }
    QTemporaryDir folder;
    AppWorkspaceState state;
    TrelkDocumentSession session;
};

// Runs the event loop until `done` holds.
void waitUntil(const std::function<bool()>& done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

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
    const int last = strip.pageAt(QPoint(10, strip.viewport()->height() - 1));
    for (int index = 0; index <= std::max(0, last); ++index) {
        if (!strip.hasThumbnail(index))
            return false;
    }
    return true;
}

// Scrolls one screen per 16 ms frame from the top to the bottom and reports the longest time the
// event loop was away (a 1 ms heartbeat that comes late).
double scrollToEnd(QAbstractScrollArea& area, double& seconds)
{
    double longestStallMs = 0;
    QElapsedTimer heartbeatClock;
    heartbeatClock.start();
    qint64 lastBeat = heartbeatClock.nsecsElapsed();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = heartbeatClock.nsecsElapsed();
        longestStallMs = std::max(longestStallMs, (now - lastBeat) / 1e6 - 1.0);
        lastBeat = now;
    });
    bool done = false;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        QScrollBar* bar = area.verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            done = true;
            return;
        }
        bar->setValue(bar->value() + bar->pageStep());
    });
    QElapsedTimer clock;
    clock.start();
    heartbeat.start(1);
    frames.start(16);
    waitUntil([&] { return done; });
    seconds = clock.nsecsElapsed() / 1e9;
    return longestStallMs;
}

// From building the sidebar in Reorder mode to its first cards drawn with their thumbnails.
void BM_SidebarFirstCards1000(benchmark::State& state)
{
    Workspace workspace;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SidebarView sidebar(workspace.state, &workspace.session);
        sidebar.setThumbnailMode(ThumbnailSidebarMode::dragReorder);
        sidebar.resize(242, 860);
        sidebar.show();
        waitUntil([&] { return cardsShown(*sidebar.reorderList()); });
        QApplication::processEvents();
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
    pageView.resize(900, 860);
    pageView.setDocument(workspace.session.document());
    workspace.session.setPageView(&pageView);
    pageView.show();
    QApplication::processEvents();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        SidebarView sidebar(workspace.state, &workspace.session);
        sidebar.resize(242, 860);
        sidebar.show();
        waitUntil([&] { return sidebar.thumbnailStrip() && stripShown(*sidebar.thumbnailStrip()); });
        QApplication::processEvents();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_SidebarFirstStrip1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SidebarScrollCards1000(benchmark::State& state)
{
    Workspace workspace;
    double stall = 0;
    double seconds = 0;
    SidebarView sidebar(workspace.state, &workspace.session);
    sidebar.setThumbnailMode(ThumbnailSidebarMode::dragReorder);
    sidebar.resize(242, 860);
    sidebar.show();
    PageCardGridView& list = *sidebar.reorderList();
    const int renderedBefore = list.thumbnails().renderedCount();
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        waitUntil([&] { return cardsShown(list); });
        stall = scrollToEnd(list, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["thumbnails_rendered"] = list.thumbnails().renderedCount() - renderedBefore;
    state.counters["cache_MB"] = list.thumbnails().cacheBytes() / 1048576.0;
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_SidebarScrollCards1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SidebarScrollStrip1000(benchmark::State& state)
{
    Workspace workspace;
    PDFView pageView;
    pageView.resize(900, 860);
    pageView.setDocument(workspace.session.document());
    workspace.session.setPageView(&pageView);
    pageView.show();
    double stall = 0;
    double seconds = 0;
    SidebarView sidebar(workspace.state, &workspace.session);
    sidebar.resize(242, 860);
    sidebar.show();
    PDFThumbnailView& strip = *sidebar.thumbnailStrip();
    for (auto _ : state) {
        strip.verticalScrollBar()->setValue(0);
        waitUntil([&] { return stripShown(strip); });
        stall = scrollToEnd(strip, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_stall_ms"] = stall;
    state.counters["peak_rss_MB"] = peakResidentMB();
}
BENCHMARK(BM_SidebarScrollStrip1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

} // namespace trelk::bench
