// The PDF layer on the generated fixtures: opening, saving, rendering and search.
// Per-page figures are counters ("per_page", seconds); compare.py sets rendering beside
// mutool draw and pdftoppm on the same files.
#include "BenchFixtures.h"

#include "PDF/PDFDocument.h"

#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

// Pages rendered in turn by the rendering benchmarks (and by compare.py with the other tools).
constexpr int renderedPages = 20;

// Null comes back only when opening failed; a page count other than fixturePageCount marks the run
// skipped, but the document is still returned.
std::shared_ptr<PDFDocument> openOrSkip(benchmark::State& state, Fixture fixture)
{
    auto document = PDFDocument::openFile(fixturePath(fixture));
    if (!document || document->pageCount() != fixturePageCount(fixture))
        state.SkipWithError("the fixture did not open");
    return document;
}

// kIsIterationInvariantRate multiplies the page count by the iterations and divides by the elapsed
// time, giving pages per second, and kInvert turns that into seconds per page. For example, 500
// pages opened in 0.25 s per iteration give 2000 pages/s, reported as 0.0005.
void perPage(benchmark::State& state, int pages)
{
    state.counters["pages"] = pages;
    state.counters["per_page"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OpenDocument(benchmark::State& state, Fixture fixture)
{
    const QString path = fixturePath(fixture);
    // Each iteration opens the file anew from its path; SkipWithError does not leave the loop on
    // its own, so the break stops further iterations after a failed open.
    for (auto _ : state) {
        auto document = PDFDocument::openFile(path);
        if (!document) {
            state.SkipWithError("the fixture did not open");
            break;
        }
        benchmark::DoNotOptimize(document.get());
    }
    perPage(state, fixturePageCount(fixture));
}

void BM_SerialiseDocument(benchmark::State& state, Fixture fixture)
{
    // The document is opened once, outside the timed loop, so only dataRepresentation is measured;
    // bytes reports the size from the last iteration.
    auto document = openOrSkip(state, fixture);
    if (!document)
        return;
    qint64 size = 0;
    for (auto _ : state) {
        const QByteArray bytes = document->dataRepresentation();
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.counters["bytes"] = double(size);
    perPage(state, fixturePageCount(fixture));
}

void BM_RenderPage(benchmark::State& state, Fixture fixture, int dpi)
{
    auto document = openOrSkip(state, fixture);
    if (!document)
        return;
    // Up to renderedPages pages are taken, fewer when the document is shorter, and the timed loop
    // renders them in turn.
    std::vector<PDFPage> pages;
    for (int index = 0; index < std::min(renderedPages, document->pageCount()); ++index)
        pages.push_back(document->pageAtIndex(index));
    // One pass first: the timed passes measure re-rendering with the engine's caches warm (decoded
    // images, fonts), as a page view does at a new zoom, and compare.py measures mutool that way too.
    for (const PDFPage& page : pages)
        benchmark::DoNotOptimize(page.render(dpi / 72.0).constBits());
    size_t next = 0;
    for (auto _ : state) {
        // The scale is dpi/72 because PDF page units are points: at 216 dpi a 612 by 792 point
        // page renders at scale 3, giving 1836 by 2376 pixels.
        const QImage image = pages[next].render(dpi / 72.0);
        if (image.isNull()) {
            state.SkipWithError("a page did not render");
            break;
        }
        benchmark::DoNotOptimize(image.constBits());
        // With 20 pages the 21st iteration comes back to page 0, so long runs cycle over the same
        // pages with the caches warm.
        next = (next + 1) % pages.size();
    }
    // The first page is rendered once more after timing; dividing its bytes by four counts pixels
    // for a four-byte-per-pixel image, 1836 × 2376 = 4,362,336 at 216 dpi.
    state.counters["pixels"] = double(pages[0].render(dpi / 72.0).sizeInBytes() / 4);
}

void BM_FindWord(benchmark::State& state, Fixture fixture)
{
    // The document stays open over every iteration, so after the first one each search runs on
    // text already read; matches is the last iteration's count.
    auto document = openOrSkip(state, fixture);
    if (!document)
        return;
    size_t matches = 0;
    for (auto _ : state) {
        const auto results = document->findString(QString::fromLatin1(searchWord));
        matches = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["matches"] = double(matches);
    perPage(state, fixturePageCount(fixture));
}

// The first search of a freshly opened document: every page's text is read (BM_FindWord repeats
// the query on text read once).
void BM_FindWordFirst(benchmark::State& state, Fixture fixture)
{
    const QString path = fixturePath(fixture);
    size_t matches = 0;
    for (auto _ : state) {
        // Opening is left out of the time, so what is timed is the search on a document whose page
        // text has not been read yet.
        state.PauseTiming();
        auto document = PDFDocument::openFile(path);
        state.ResumeTiming();
        const auto results = document->findString(QString::fromLatin1(searchWord));
        matches = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["matches"] = double(matches);
    perPage(state, fixturePageCount(fixture));
}

} // namespace

// BENCHMARK_CAPTURE registers each fixture as its own benchmark, named by the second argument
// (BM_OpenDocument/text500), and passes the trailing arguments to the function.
BENCHMARK_CAPTURE(BM_OpenDocument, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenDocument, scanned50, Fixture::scanned50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenDocument, annotated20, Fixture::annotated20)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_SerialiseDocument, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SerialiseDocument, scanned50, Fixture::scanned50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SerialiseDocument, annotated20, Fixture::annotated20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The dpi is a captured argument, so each fixture is measured at 72 dpi (scale 1) and at 216 dpi
// (scale 3).
BENCHMARK_CAPTURE(BM_RenderPage, text500_72dpi, Fixture::text500, 72)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPage, text500_216dpi, Fixture::text500, 216)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPage, scanned50_72dpi, Fixture::scanned50, 72)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPage, scanned50_216dpi, Fixture::scanned50, 216)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPage, annotated20_72dpi, Fixture::annotated20, 72)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RenderPage, annotated20_216dpi, Fixture::annotated20, 216)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_CAPTURE(BM_FindWord, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FindWordFirst, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
