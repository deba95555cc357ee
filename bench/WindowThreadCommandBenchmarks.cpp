// What a command holds the window's thread for when it starts on a document just changed: the
// snapshot its background work opens (recognition, export, compression, burn-in, scans), and for a
// search also the list of pages it goes through. The goal is one frame, 16 ms.
#include "BenchFixtures.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFTextSearch.h"

#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

// R's reference manual (Debian's r-doc-pdf): 2415 pages, a file with object streams.
const QString referenceManual = QStringLiteral("/usr/share/R/doc/manual/refman.pdf");

// The generated document as it is, and as kinds of file whose snapshot is still written whole on
// the window's thread: encrypted (with an owner password only), and damaged so that opening repairs it.
enum class Source { referenceManual, generated2000, encrypted2000, repaired2000 };

// The 1000-page text fixture twice over, written by the layer: 2000 pages read from memory.
QByteArray twoThousandPageData()
{
    static const QByteArray bytes = [] {
        const auto document = PDFDocument::fromData(thousandPageData());
        const auto second = PDFDocument::fromData(thousandPageData());
        if (!document || !second)
            return QByteArray();
        document->insertPages(*second, document->pageCount());
        return document->dataRepresentation();
    }();
    return bytes;
}

std::shared_ptr<PDFDocument> openSource(Source source)
{
    switch (source) {
    case Source::referenceManual:
        return PDFDocument::openFile(referenceManual);
    case Source::generated2000:
        return PDFDocument::fromData(twoThousandPageData());
    case Source::encrypted2000: {
        PDFWriteOptions encryption;
        encryption.encrypt = true;
        encryption.ownerPassword = QStringLiteral("owner");
        const auto plain = PDFDocument::fromData(twoThousandPageData());
        return plain ? PDFDocument::fromData(plain->dataRepresentation(encryption)) : nullptr;
    }
    case Source::repaired2000: {
        // The last cross-reference section is said to start past the end of the file.
        QByteArray damaged = twoThousandPageData();
        const qsizetype offset = damaged.lastIndexOf("startxref") + 10;
        damaged.replace(offset, damaged.indexOf('\n', offset) - offset, "999999999");
        return PDFDocument::fromData(damaged);
    }
    }
    return nullptr;
}

QString queryFor(Source source)
{
    return source == Source::referenceManual ? QStringLiteral("matrix") : QString::fromLatin1(searchWord);
}

enum class Command { search, snapshotForBackgroundWork };

// Each iteration turns one page, then starts the command: the time is what the window's thread spends
// before the work goes to the background. Counter update_kb: what the snapshot wrote.
// Times what start() holds the window's thread for; the search's background work is stopped and
// waited for outside the timing.
void timeSearchStart(benchmark::State& state, const std::shared_ptr<PDFDocument>& document, const QString& query)
{
    PDFTextSearch search(document, query);
    search.start();
    state.PauseTiming();
    search.cancel();
    search.waitUntilRead();
    state.ResumeTiming();
}

void BM_CommandStartAfterSmallChange(benchmark::State& state, Source source, Command command)
{
    const auto document = openSource(source);
    if (!document) {
        state.SkipWithError("the document did not open");
        return;
    }
    int rotation = 0;
    double updateBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rotation = (rotation + 90) % 360;
        document->pageAtIndex(1).setRotation(rotation);
        state.ResumeTiming();
        if (command == Command::search) {
            timeSearchStart(state, document, queryFor(source));
        } else {
            const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
            benchmark::DoNotOptimize(snapshot.isEmpty());
            updateBytes = double(snapshot.isUpdatedSource() ? snapshot.update().size() : snapshot.data().size());
        }
    }
    state.counters["update_kb"] = updateBytes / 1000;
    state.counters["pages"] = document->pageCount();
}

// A second query on a document whose pages the first one read: the time start() holds the window's
// thread.
void BM_SecondQueryStart(benchmark::State& state, Source source)
{
    const auto document = openSource(source);
    if (!document) {
        state.SkipWithError("the document did not open");
        return;
    }
    {
        PDFTextSearch first(document, queryFor(source));
        QEventLoop loop;
        QObject::connect(&first, &PDFTextSearch::finished, &loop, &QEventLoop::quit);
        first.start();
        if (!first.isFinished())
            loop.exec();
    }
    for (auto _ : state) {
        timeSearchStart(state, document, queryFor(source));
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, refman_search, Source::referenceManual, Command::search)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, refman_snapshot, Source::referenceManual, Command::snapshotForBackgroundWork)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, generated2000_search, Source::generated2000, Command::search)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, generated2000_snapshot, Source::generated2000, Command::snapshotForBackgroundWork)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, encrypted2000_snapshot, Source::encrypted2000, Command::snapshotForBackgroundWork)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CommandStartAfterSmallChange, repaired2000_snapshot, Source::repaired2000, Command::snapshotForBackgroundWork)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_SecondQueryStart, refman, Source::referenceManual)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_SecondQueryStart, generated2000, Source::generated2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
