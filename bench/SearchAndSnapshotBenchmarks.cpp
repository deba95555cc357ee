// Background work on a document: the first search of a freshly opened document (pages read on
// background threads, each with its own engine context on a snapshot), and what snapshots cost.
#include "BenchFixtures.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFTextSearch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>

#include <thread>

using namespace trelk;
using namespace trelk::bench;

namespace {

// Argument: background threads. Counters: first_ms, when the first matches arrived; the time is
// until the last ones did.
void BM_FirstSearchInBackground(benchmark::State& state, Fixture fixture)
{
    const QString path = fixturePath(fixture);
    const int threads = static_cast<int>(state.range(0));
    double firstMilliseconds = 0;
    size_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = PDFDocument::open(path);
        if (!document) {
            state.SkipWithError("the fixture did not open");
            break;
        }
        state.ResumeTiming();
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
    }
    state.counters["first_ms"] = firstMilliseconds;
    state.counters["matches"] = double(matches);
    state.counters["threads"] = threads;
}

// The same query again, on text read once.
void BM_RepeatedSearch(benchmark::State& state, Fixture fixture)
{
    auto document = PDFDocument::open(fixturePath(fixture));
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
    auto document = PDFDocument::open(fixturePath(fixture));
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
    auto document = PDFDocument::open(fixturePath(fixture));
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
            auto opened = snapshot.open();
            pages = opened ? opened->pageCount() : 0;
        }).join();
    }
    if (pages != document->pageCount())
        state.SkipWithError("the snapshot did not open");
}

} // namespace

BENCHMARK_CAPTURE(BM_FirstSearchInBackground, text500, Fixture::text500)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RepeatedSearch, text500, Fixture::text500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CaptureSnapshot, scanned50, Fixture::scanned50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenSnapshotOnThread, scanned50, Fixture::scanned50)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_OpenSnapshotOnThread, text500, Fixture::text500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
