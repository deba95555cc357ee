// Background work on a document: the first search of a freshly opened document (pages read on
// background threads, each with its own engine context on a snapshot), and what snapshots cost.
#include "BenchFixtures.h"
#include "ProcessMeasures.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFTextSearch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>
#include <mupdf/fitz.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace trelk;
using namespace trelk::bench;

namespace {

// Argument: background threads. Counters: first_ms, when the first matches arrived (the time is
// until the last ones did); cpu_ms and peak_mb as IterationCost says, the text the search keeps
// included (bench/peer-compare.py compares them with BM_EngineFirstSearch's).
void BM_FirstSearchInBackground(benchmark::State& state, Fixture fixture)
{
    const QString path = fixturePath(fixture);
    const int threads = static_cast<int>(state.range(0));
    double firstMilliseconds = 0;
    IterationCost cost;
    size_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = PDFDocument::openFile(path);
        if (!document) {
            state.SkipWithError("the fixture did not open");
            break;
        }
        cost.prepare();
        state.ResumeTiming();
        cost.begin();
        QElapsedTimer clock;
        clock.start();
        PDFTextSearch search(document, QString::fromLatin1(searchWord), threads);
        QEventLoop loop;
        bool first = true;
        QObject::connect(&search, &PDFTextSearch::matchesFound, &loop, [&] {
            if (first)
                firstMilliseconds = double(clock.nsecsElapsed()) / 1e6;
            first = false;
        });
        QObject::connect(&search, &PDFTextSearch::finished, &loop, &QEventLoop::quit);
        search.start();
        if (!search.isFinished())
            loop.exec();
        matches = search.matches().size();
        cost.end();
        state.PauseTiming();
        document.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = firstMilliseconds;
    state.counters["matches"] = double(matches);
    state.counters["threads"] = threads;
    cost.report(state, "layer search, threads " + std::to_string(threads));
}

// The peer of BM_FirstSearchInBackground: MuPDF's own text extraction and search. As many threads,
// each with an engine context and a document of its own opened from the file's bytes, take the
// pages in turn; each page's text is extracted (with the layer's options), searched and dropped,
// and its hits kept as quads, gathered in page order at the end. Counters as the layer's.
void BM_EngineFirstSearch(benchmark::State& state, Fixture fixture)
{
    QFile file(fixturePath(fixture));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const int pageCount = fixturePageCount(fixture);
    const int threads = static_cast<int>(state.range(0));
    constexpr int maximumHitsPerPage = 512;
    IterationCost cost;
    size_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cost.prepare();
        state.ResumeTiming();
        cost.begin();
        std::vector<std::vector<fz_quad>> hitsByPage(static_cast<size_t>(pageCount));
        std::atomic<int> nextPage{0};
        std::atomic<bool> failed{false};
        const auto readPages = [&] {
            fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
            if (!ctx) {
                failed = true;
                return;
            }
            fz_document* document = nullptr;
            fz_stream* stream = nullptr;
            fz_var(document);
            fz_var(stream);
            fz_try(ctx)
            {
                fz_register_document_handlers(ctx);
                stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
                document = fz_open_document_with_stream(ctx, "application/pdf", stream);
            }
            fz_always(ctx) fz_drop_stream(ctx, stream);
            fz_catch(ctx) failed = true;
            std::vector<int> hitMarks(maximumHitsPerPage);
            std::vector<fz_quad> quads(maximumHitsPerPage);
            for (int index = nextPage++; document && index < pageCount; index = nextPage++) {
                fz_page* page = nullptr;
                fz_stext_page* text = nullptr;
                int hits = 0;
                fz_var(page);
                fz_var(text);
                fz_try(ctx)
                {
                    page = fz_load_page(ctx, document, index);
                    fz_stext_options options{};
                    options.flags = FZ_STEXT_PRESERVE_LIGATURES;
                    text = fz_new_stext_page_from_page(ctx, page, &options);
                    hits = fz_search_stext_page(ctx, text, searchWord, hitMarks.data(), quads.data(), maximumHitsPerPage);
                }
                fz_always(ctx)
                {
                    fz_drop_stext_page(ctx, text);
                    fz_drop_page(ctx, page);
                }
                fz_catch(ctx) failed = true;
                hitsByPage[static_cast<size_t>(index)].assign(quads.begin(), quads.begin() + hits);
            }
            fz_drop_document(ctx, document);
            fz_drop_context(ctx);
        };
        std::vector<std::thread> workers;
        for (int i = 0; i < threads; ++i)
            workers.emplace_back(readPages);
        for (std::thread& worker : workers)
            worker.join();
        std::vector<fz_quad> all;
        for (const auto& hits : hitsByPage)
            all.insert(all.end(), hits.begin(), hits.end());
        matches = all.size();
        benchmark::DoNotOptimize(all.data());
        cost.end();
        if (failed) {
            state.SkipWithError("the engine could not read the fixture");
            break;
        }
    }
    state.counters["matches"] = double(matches);
    state.counters["threads"] = threads;
    cost.report(state, "engine search, threads " + std::to_string(threads));
}

// The same query again, on text read once.
void BM_RepeatedSearch(benchmark::State& state, Fixture fixture)
{
    auto document = PDFDocument::openFile(fixturePath(fixture));
    if (!document) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    benchmark::DoNotOptimize(document->findString(QString::fromLatin1(searchWord)).size());
    for (auto _ : state) {
        PDFTextSearch search(document, QString::fromLatin1(searchWord));
        search.start();
        if (!search.isFinished()) {
            state.SkipWithError("the text was not kept");
            break;
        }
        benchmark::DoNotOptimize(search.matches().data());
    }
}

// Argument 0: the first capture after a change (the document is written); 1: a capture of the
// unchanged document (the same bytes again).
void BM_CaptureSnapshot(benchmark::State& state, Fixture fixture)
{
    auto document = PDFDocument::openFile(fixturePath(fixture));
    if (!document) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    const bool unchanged = state.range(0) == 1;
    PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    int rotation = 0;
    for (auto _ : state) {
        if (!unchanged) {
            state.PauseTiming();
            rotation = (rotation + 90) % 360;
            document->pageAtIndex(0).setRotation(rotation);
            state.ResumeTiming();
        }
        snapshot = PDFDocumentSnapshot::capture(*document);
        benchmark::DoNotOptimize(snapshot.data().constData());
    }
    state.counters["bytes"] = double(snapshot.data().size());
}

// Opening a snapshot on a background thread: the layer's own bytes are read without the checks a
// file from elsewhere gets (argument 1), against the same bytes as an outside file (argument 0).
void BM_OpenSnapshotOnThread(benchmark::State& state, Fixture fixture)
{
    auto document = PDFDocument::openFile(fixturePath(fixture));
    if (!document) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    const PDFDocumentSnapshot captured = PDFDocumentSnapshot::capture(*document);
    // A document opened from its path snapshots the open file itself, not bytes: the outside bytes
    // are the file's, read here.
    QFile file(fixturePath(fixture));
    const PDFDocumentSnapshot snapshot =
        state.range(0) == 1 ? captured : PDFDocumentSnapshot::fromData(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    int pages = 0;
    for (auto _ : state) {
        std::thread([&] {
            auto opened = snapshot.openOrThrow();
            pages = opened ? opened->pageCount() : 0;
        }).join();
    }
    if (pages != document->pageCount())
        state.SkipWithError("the snapshot did not open");
}

} // namespace

BENCHMARK_CAPTURE(BM_FirstSearchInBackground, text500, Fixture::text500)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_EngineFirstSearch, text500, Fixture::text500)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RepeatedSearch, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureSnapshot, scanned50, Fixture::scanned50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenSnapshotOnThread, scanned50, Fixture::scanned50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenSnapshotOnThread, text500, Fixture::text500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
