// How long a page the user asks for takes to arrive while a search reads the document on the
// background threads, against the same page with no search running. Drawing what is in sight comes
// first: the goal is at most 1.25 times the time without a search.
#include "BenchFixtures.h"

#include "PDF/PDFRenderService.h"
#include "PDF/PDFTextSearch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace trelk;
using namespace trelk::bench;

namespace {

const QString referenceManual = QStringLiteral("/usr/share/R/doc/manual/refman.pdf");

struct SearchedDocument {
    std::function<QString()> path;
    // A word found on many pages.
    QString word;
};

// Draws `pageIndex` at 144 dpi (a page at 100 % on a high-density screen) and waits for it; the
// milliseconds it took, or a negative number when it failed.
double drawPage(PDFRenderService& service, int pageIndex)
{
    QEventLoop loop;
    bool drawn = false;
    const auto renderedConnection = QObject::connect(&service, &PDFRenderService::rendered, &loop, [&] {
        drawn = true;
        loop.quit();
    });
    const auto failedConnection = QObject::connect(&service, &PDFRenderService::failed, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    service.request({pageIndex, 2.0, {}, true, 0});
    loop.exec();
    const double milliseconds = double(clock.nsecsElapsed()) / 1e6;
    QObject::disconnect(renderedConnection);
    QObject::disconnect(failedConnection);
    return drawn ? milliseconds : -1;
}

// Runs the event loop until `search` has delivered its first matches (its jobs are then reading
// pages on every thread they get), and `settle` longer.
void waitUntilUnderWay(PDFTextSearch& search, int settleMs)
{
    QEventLoop loop;
    QObject::connect(&search, &PDFTextSearch::matchesFound, &loop, [&] { QTimer::singleShot(settleMs, &loop, &QEventLoop::quit); });
    QObject::connect(&search, &PDFTextSearch::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Argument 0: no search; 1: a search of the whole document runs. Each iteration opens the document
// afresh (so that the search has every page to read), draws its first page (so that the reader of
// the file is made), then times one further page, a different one each time. Counters: median_ms
// and max_ms of those pages; search_done counts pages drawn after the search had already ended
// (those do not measure anything: it should be 0).
void BM_DrawPageDuringSearch(benchmark::State& state, SearchedDocument source)
{
    const QString path = source.path();
    if (!QFileInfo::exists(path)) {
        state.SkipWithError("the document is not on this machine");
        return;
    }
    const bool withSearch = state.range(0) == 1;
    std::vector<double> times;
    int searchDone = 0;
    int iteration = 0;
    for (auto _ : state) {
        auto document = PDFDocument::openFile(path);
        if (!document) {
            state.SkipWithError("the document did not open");
            break;
        }
        PDFRenderService service(document);
        std::unique_ptr<PDFTextSearch> search;
        if (drawPage(service, 0) < 0) {
            state.SkipWithError("a page did not draw");
            break;
        }
        if (withSearch) {
            search = std::make_unique<PDFTextSearch>(document, source.word);
            search->start();
            waitUntilUnderWay(*search, 100);
        }
        // Spread over the document, away from its first pages.
        const int pageIndex = document->pageCount() / 4 + (iteration++ * 97) % (document->pageCount() / 2);
        const double milliseconds = drawPage(service, pageIndex);
        if (milliseconds < 0) {
            state.SkipWithError("a page did not draw");
            break;
        }
        if (search && search->isFinished())
            ++searchDone;
        state.SetIterationTime(milliseconds / 1000);
        times.push_back(milliseconds);
        search.reset();
    }
    if (times.empty())
        return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["max_ms"] = times.back();
    state.counters["search_done"] = searchDone;
}

} // namespace

BENCHMARK_CAPTURE(BM_DrawPageDuringSearch, refman, SearchedDocument{[] { return referenceManual; }, QStringLiteral("value")})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DrawPageDuringSearch, text1000, SearchedDocument{[] { return fixturePath(Fixture::text1000); }, QString::fromLatin1(searchWord)})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
