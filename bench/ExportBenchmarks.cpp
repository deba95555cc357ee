// Compression (Balanced preset) and page-image export of 20 pages.
#include "BenchFixtures.h"

#include "Engine/PDFExportEngine.h"
#include "PDF/PDFDocument.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

constexpr int exportedPages = 20;

// The first 20 pages of a fixture as a snapshot, the form compression works on.
PDFDocumentSnapshot firstPages(Fixture fixture)
{
    auto document = PDFDocument::openFile(fixturePath(fixture));
    if (!document)
        return {};
    // Drops pages from the end until 20 remain; a shorter fixture is kept whole.
    while (document->pageCount() > exportedPages)
        document->removePageAtIndex(document->pageCount() - 1);
    // The snapshot is the form PDFExportEngine::compress takes, so trimming happens before
    // capture.
    return PDFDocumentSnapshot::capture(*document);
}

// Argument: worker threads (1 = one page at a time, 0 = one per core).
void BM_CompressBalanced(benchmark::State& state, Fixture fixture)
{
    // Captured once outside the loop, so only compression is timed.
    const PDFDocumentSnapshot snapshot = firstPages(fixture);
    if (snapshot.isEmpty()) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    CompressionResult result;
    for (auto _ : state) {
        // state.range(0) is the worker count from the Arg values, 1 or 0.
        result = PDFExportEngine::compress(snapshot, CompressionPreset::balanced, {}, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(result.data.constData());
    }
    // The sizes reported are those of the last iteration's result.
    state.counters["original_bytes"] = double(result.originalBytes);
    state.counters["compressed_bytes"] = double(result.compressedBytes);
    // An iteration-invariant rate of 20 per iteration, inverted, reports time per page: 400 ms per
    // iteration shows 20 ms.
    state.counters["per_page"] = benchmark::Counter(exportedPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ExportPageImages(benchmark::State& state, ImageExportFormat format)
{
    // The annotated fixture has 20 pages, so every page is exported.
    auto document = PDFDocument::openFile(fixturePath(Fixture::annotated20));
    QTemporaryDir folder;
    if (!document || !folder.isValid()) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    std::vector<int> indices;
    for (int index = 0; index < exportedPages; ++index)
        indices.push_back(index);
    for (auto _ : state) {
        const QStringList written = PDFExportEngine::exportPagesAsImages(*document, indices, folder.path(), QStringLiteral("Bench"),
                                                                         format, 150, static_cast<int>(state.range(0)));
        // Any shortfall in the list of written files ends the benchmark with an error.
        if (written.size() != exportedPages) {
            state.SkipWithError("not every page was written");
            break;
        }
    }
    state.counters["per_page"] = benchmark::Counter(exportedPages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

// scanned20 and text20 are the first 20 pages of the 50- and 500-page fixtures; real time is used
// since the work spans worker threads.
BENCHMARK_CAPTURE(BM_CompressBalanced, scanned20, Fixture::scanned50)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CompressBalanced, text20, Fixture::text500)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportPageImages, png150dpi, ImageExportFormat::png)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ExportPageImages, jpg150dpi, ImageExportFormat::jpg)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
