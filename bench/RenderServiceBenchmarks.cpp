// The render service on the generated fixtures: pages drawn on render threads from display lists
// made on the document's thread. compare.py sets the single-thread figure beside mutool draw.
#include "BenchFixtures.h"

#include "PDF/PDFRenderService.h"

#include <QEventLoop>
#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

constexpr int renderedPages = 20;

// Asks for `renderedPages` pages at once and waits for all of them, `threads` render threads.
void BM_RenderService(benchmark::State& state, Fixture fixture, int dpi)
{
    const int threads = static_cast<int>(state.range(0));
    auto document = PDFDocument::open(fixturePath(fixture));
    if (!document || document->pageCount() < renderedPages) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    PDFRenderService service(document, threads);
    int answered = 0;
    bool failed = false;
    QEventLoop loop;
    QObject::connect(&service, &PDFRenderService::rendered, &loop, [&](quint64, const PDFRenderService::Request&, quint64, const QImage& image) {
        benchmark::DoNotOptimize(image.constBits());
        if (++answered == renderedPages)
            loop.quit();
    });
    QObject::connect(&service, &PDFRenderService::failed, &loop, [&] {
        failed = true;
        loop.quit();
    });
    const auto pass = [&] {
        answered = 0;
        for (int index = 0; index < renderedPages; ++index)
            service.request({index, dpi / 72.0, {}, true, 0});
        loop.exec();
    };
    // One pass first, as for BM_RenderPage: the timed passes redraw with the caches warm.
    pass();
    for (auto _ : state) {
        pass();
        if (failed) {
            state.SkipWithError("a page did not render");
            break;
        }
    }
    state.counters["threads"] = threads;
    state.counters["per_page"] = benchmark::Counter(renderedPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK_CAPTURE(BM_RenderService, text500_72dpi, Fixture::text500, 72)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderService, text500_216dpi, Fixture::text500, 216)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderService, scanned50_72dpi, Fixture::scanned50, 72)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderService, scanned50_216dpi, Fixture::scanned50, 216)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderService, annotated20_72dpi, Fixture::annotated20, 72)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderService, annotated20_216dpi, Fixture::annotated20, 216)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
