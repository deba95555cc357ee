// The render service on the generated fixtures, and how long it keeps the main thread away from
// its event loop on a dense vector page. compare.py sets the single-thread figure beside mutool draw.
#include "BenchFixtures.h"
#include "EventLoopMeasures.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFRenderService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>
#include <algorithm>
#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

constexpr int renderedPages = 20;

// Asks for `renderedPages` pages at once and waits for all of them, `threads` render threads.
void BM_RenderService(benchmark::State& state, Fixture fixture, int dpi)
{
    const int threads = static_cast<int>(state.range(0));
    auto document = PDFDocument::openFile(fixturePath(fixture));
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

namespace {

// One letter page of 300,000 short line segments, each stroked on its own as CAD and mapping
// programs write them: 1000 zigzag lines across the page, as the bytes of a file.
QByteArray denseVectorPageData()
{
    constexpr int lines = 1000;
    constexpr int segmentsPerLine = 300;
    QByteArray contents = "0.2 w\n";
    contents.reserve(lines * segmentsPerLine * 28);
    for (int line = 0; line < lines; ++line) {
        const double y = 36 + line * 0.72;
        const auto point = [&](int index) {
            return QByteArray::number(36 + index * 1.8, 'f', 1) + ' ' + QByteArray::number(y + (index % 2) * 0.5, 'f', 2);
        };
        for (int segment = 0; segment < segmentsPerLine; ++segment)
            contents += point(segment) + " m " + point(segment + 1) + " l S\n";
    }
    QByteArray file = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray& body) {
        offsets.append(file.size());
        file += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    object("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "\nendstream");
    const qsizetype xref = file.size();
    file += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        file += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) +
            "\n%%EOF\n";
    return file;
}

// What happened to the dense page since it was opened.
enum DensePageState { asOpened, annotated, rotated };

// A freshly opened dense vector page asked for at 100 % (no display list kept yet), until it
// arrives: the longest time the main thread was away from its event loop meanwhile (how late a
// 1 ms heartbeat came), the worst over the iterations. A page view that shows such a page does
// this, and the window cannot paint or take input while the main thread is away. The page as
// opened, with a mark added (its contents still as the file draws them), or turned (contents
// changed: the main thread makes the list).
void BM_RenderServiceDenseVectorPage(benchmark::State& state)
{
    const QByteArray data = denseVectorPageData();
    double longestStallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = PDFDocument::fromData(data);
        if (!document) {
            state.SkipWithError("the dense page did not open");
            return;
        }
        if (state.range(0) == annotated) {
            PDFAnnotation mark(QRectF(60, 600, 200, 80), PDFAnnotationSubtype::square);
            document->pageAtIndex(0).addAnnotation(mark);
        } else if (state.range(0) == rotated) {
            document->pageAtIndex(0).setRotation(90);
        }
        PDFRenderService service(document, 1);
        bool answered = false;
        bool failed = false;
        QObject::connect(&service, &PDFRenderService::rendered, [&] { answered = true; });
        QObject::connect(&service, &PDFRenderService::failed, [&] { answered = failed = true; });
        state.ResumeTiming();
        const Heartbeat heartbeat;
        service.request({0, 96 / 72.0, {}, true, 0});
        while (!answered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        longestStallMs = std::max(longestStallMs, heartbeat.longestStallMs());
        if (failed) {
            state.SkipWithError("the dense page did not render");
            return;
        }
    }
    state.counters["longest_stall_ms"] = longestStallMs;
}

} // namespace

BENCHMARK(BM_RenderServiceDenseVectorPage)->Arg(asOpened)->Arg(annotated)->Arg(rotated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
