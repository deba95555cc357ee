// The page view on screen (offscreen platform): scrolling a whole document while the render
// service works, and the time from setting a document to its first page drawn.

#include "BenchFixtures.h"
#include "EventLoopMeasures.h"

#include "PDF/PDFDocument.h"
#include "Views/PDFView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace trelk::bench {

namespace {

std::shared_ptr<PDFDocument> thousandPages()
{
    static const std::shared_ptr<PDFDocument> document = PDFDocument::fromData(thousandPageData());
    return document;
}

std::shared_ptr<PDFDocument> scans()
{
    return PDFDocument::openFile(fixturePath(Fixture::scanned50));
}

// Counts the view's paint events.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Scrolls from the first page to the last, one page height per 16 ms frame, and measures the
// longest time the event loop was away (a 1 ms heartbeat that comes late), frames drawn per
// second and pages rendered.
void scrollWholeDocument(benchmark::State& state, const std::shared_ptr<PDFDocument>& document, double zoom)
{
    PDFView view;
    view.resize(1000, 800);
    view.show();
    view.setScaleFactor(zoom);
    PaintCounter counter;
    view.viewport()->installEventFilter(&counter);
    int rendered = 0;
    QObject::connect(&view, &PDFView::pageRendered, [&](int) { ++rendered; });
    ScrollRun run;
    for (auto _ : state) {
        view.setDocument(document);
        QApplication::processEvents();
        counter.paints = 0;
        rendered = 0;
        const int step = static_cast<int>(view.pageLayout().pageRect(0).height() + PDFPageLayout::pageGap);
        run = scrollToEnd(view, step);
        state.SetIterationTime(run.seconds);
    }
    state.counters["longest_stall_ms"] = run.longestStallMs;
    state.counters["frames_per_s"] = counter.paints / run.seconds;
    state.counters["pages_rendered"] = rendered;
    state.counters["cache_MB"] = view.imageCache().byteCount() / 1048576.0;
    state.counters["peak_rss_MB"] = peakResidentMB();
}

void BM_ViewScrollText1000(benchmark::State& state)
{
    scrollWholeDocument(state, thousandPages(), state.range(0) / 100.0);
}
BENCHMARK(BM_ViewScrollText1000)->Arg(100)->Arg(400)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ViewScrollScans50(benchmark::State& state)
{
    scrollWholeDocument(state, scans(), state.range(0) / 100.0);
}
BENCHMARK(BM_ViewScrollScans50)->Arg(100)->Arg(400)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// From setting the document to the first page drawn on screen.
void BM_ViewFirstPageText1000(benchmark::State& state)
{
    const auto document = thousandPages();
    for (auto _ : state) {
        PDFView view;
        view.resize(1000, 800);
        view.show();
        QApplication::processEvents();
        PaintCounter counter;
        view.viewport()->installEventFilter(&counter);
        // The paint that follows the first page's arrival is the one that shows it.
        int paintsAtRender = -1;
        QObject::connect(&view, &PDFView::pageRendered, [&](int index) {
            if (index == 0 && paintsAtRender < 0)
                paintsAtRender = counter.paints;
        });
        QElapsedTimer clock;
        clock.start();
        view.setDocument(document);
        while (paintsAtRender < 0 || counter.paints <= paintsAtRender)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ViewFirstPageText1000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Laying the pages out again, as after every page command (rotate, delete, move, undo).
void BM_ViewRelayoutText1000(benchmark::State& state)
{
    const auto document = thousandPages();
    PDFView view;
    view.resize(1000, 800);
    view.setDocument(document);
    for (auto _ : state)
        view.layoutDocumentView();
}
BENCHMARK(BM_ViewRelayoutText1000)->Unit(benchmark::kMillisecond);

// Showing every match of a word found on every page as highlights.
void BM_ViewHighlightMatchesText1000(benchmark::State& state)
{
    const auto document = thousandPages();
    const std::vector<PDFSelection> matches = document->findString(QString::fromLatin1(searchWord));
    PDFView view;
    view.resize(1000, 800);
    view.setDocument(document);
    for (auto _ : state)
        view.setHighlightedSelections(matches);
    state.counters["matches"] = static_cast<double>(matches.size());
}
BENCHMARK(BM_ViewHighlightMatchesText1000)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace trelk::bench
