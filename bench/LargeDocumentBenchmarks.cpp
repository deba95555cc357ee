// Whole-document work on large files, made in a temporary folder for the run and deleted after it:
// a scanned-like document of about 250 MB, and flat page trees (as QPdfWriter writes them) of 100,
// 2000 and 8000 text pages (saved through the layer and, as the peer, through the engine itself).
// Memory counters are megabytes of the process: run a memory benchmark on
// its own (--benchmark_filter) for figures that belong to it alone.
#include "BenchFixtures.h"
#include "ProcessMeasures.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "TrelkError.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <map>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

constexpr int scannedPages = 48;

QTemporaryDir& temporaryFolder()
{
    static QTemporaryDir folder;
    return folder;
}


double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1e3;
}

// One A4 page scanned at 300 dpi, grey, with the grain of paper: about 5 MB of JPEG.
QByteArray scannedPageImage()
{
    QImage image(2480, 3508, QImage::Format_Grayscale8);
    quint32 seed = 12345;
    for (int row = 0; row < image.height(); ++row) {
        uchar* line = image.scanLine(row);
        for (int column = 0; column < image.width(); ++column) {
            seed = seed * 1664525u + 1013904223u;
            line[column] = static_cast<uchar>(200 + (seed >> 26));
        }
    }
    QPainter painter(&image);
    QFont font;
    font.setPixelSize(40);
    painter.setFont(font);
    for (int line = 0; line < 60; ++line)
        painter.drawText(200, 250 + line * 52, QStringLiteral("Scanned line %1 of the annual harbour report").arg(line + 1));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setQuality(92);
    writer.write(image);
    return bytes;
}

// $TRELK_BENCH_LARGE_SCAN names a file to keep between runs (made when missing), so that opening can
// be measured in a process that did not make it.
QString largeScanPath()
{
    static const QString path = [] {
        const QByteArray kept = qgetenv("TRELK_BENCH_LARGE_SCAN");
        if (!kept.isEmpty() && QFile::exists(QString::fromLocal8Bit(kept)))
            return QString::fromLocal8Bit(kept);
        const QString file = kept.isEmpty() ? temporaryFolder().filePath(QStringLiteral("large-scan.pdf")) : QString::fromLocal8Bit(kept);
        const QByteArray jpeg = scannedPageImage();
        PDFDocument document;
        for (int page = 0; page < scannedPages; ++page)
            document.insertImagePage(page, jpeg, QSizeF(595, 842));
        try {
            document.write(file);
        } catch (const TrelkError&) {
            return QString();
        }
        return file;
    }();
    return path;
}

// QPdfWriter's pages all hang from one page tree node.
QString flatTextPath(int pages)
{
    static std::map<int, QString> paths;
    if (auto found = paths.find(pages); found != paths.end())
        return found->second;
    const QString file = temporaryFolder().filePath(QStringLiteral("flat-%1.pdf").arg(pages));
    {
        QPdfWriter writer(file);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
        QPainter painter(&writer);
        QFont font;
        font.setPixelSize(12);
        painter.setFont(font);
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            for (int line = 0; line < 8; ++line)
                painter.drawText(72, 72 + line * 16, QStringLiteral("Page %1, line %2 of the harbour survey").arg(page + 1).arg(line + 1));
        }
    }
    paths[pages] = file;
    return file;
}

std::shared_ptr<PDFDocument> openOrSkip(benchmark::State& state, const QString& path)
{
    auto document = path.isEmpty() ? nullptr : PDFDocument::openFile(path);
    if (!document)
        state.SkipWithError("the fixture could not be made");
    return document;
}

// Counters: file_mb, rss_before_mb (before opening), peak_mb (the process's peak after opening; run
// it on its own, with the file made by an earlier run through $TRELK_BENCH_LARGE_SCAN).
void BM_OpenLargeScan(benchmark::State& state)
{
    const QString path = largeScanPath();
    const double before = residentMB();
    for (auto _ : state) {
        auto document = openOrSkip(state, path);
        benchmark::DoNotOptimize(document.get());
    }
    state.counters["file_mb"] = double(QFile(path).size()) / 1e6;
    state.counters["rss_before_mb"] = before;
    state.counters["peak_mb"] = peakMegabytes();
}

// A two-page rotation and its undo, through the session.
void BM_LargeScanRotateAndUndo(benchmark::State& state)
{
    auto document = openOrSkip(state, largeScanPath());
    if (!document)
        return;
    TrelkDocumentSession session(document);
    session.setSelectedPageIndices({3, 17});
    for (auto _ : state) {
        session.rotateCurrentOrSelectedPages(90);
        session.undo();
    }
    if (session.canUndo() || document->pageAtIndex(3).rotation() != 0)
        state.SkipWithError("undo did not restore the document");
    state.counters["per_command"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Resident memory after opening and after 20 page commands (rotations, blank pages, duplicates,
// moves, deletions), all kept for undo.
void BM_LargeScanTwentyCommands(benchmark::State& state)
{
    double opened = 0;
    double after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = openOrSkip(state, largeScanPath());
        if (!document)
            break;
        TrelkDocumentSession session(document);
        opened = residentMB();
        state.ResumeTiming();
        for (int command = 0; command < 20; ++command) {
            session.setCurrentPageIndex(command % 10);
            session.setSelectedPageIndices({command % 10});
            switch (command % 5) {
            case 0: session.rotateCurrentOrSelectedPages(90); break;
            case 1: session.insertBlankPageAfterCurrent(); break;
            case 2: session.duplicateCurrentPage(); break;
            case 3: session.reorderPage(command % 10, 30); break;
            default: session.deleteSelectedOrCurrentPage(); break;
            }
        }
        state.PauseTiming();
        after = residentMB();
        if (session.undoStack().size() != 20)
            state.SkipWithError("a command was not recorded");
        state.ResumeTiming();
    }
    state.counters["rss_opened_mb"] = opened;
    state.counters["rss_after_mb"] = after;
    state.counters["growth"] = opened > 0 ? after / opened : 0;
}

// Merging a one-page scan into the large scan as the merge panel does it: the file is read and
// checked on a worker (not timed), then opened from its checked bytes and its page inserted in
// place on the main thread (timed), recorded for undo, then undone (not timed). Counters:
// undo_bytes (the record's steps) and rss_per_merge_mb, the growth of resident memory per merge:
// the copied page stays in the document's object table after its undo, ready for redo.
void BM_LargeScanMergeOnePage(benchmark::State& state)
{
    auto document = openOrSkip(state, largeScanPath());
    if (!document)
        return;
    const QString onePage = temporaryFolder().filePath(QStringLiteral("one-scan.pdf"));
    {
        PDFDocument single;
        single.insertImagePage(0, scannedPageImage(), QSizeF(595, 842));
        try {
            single.write(onePage);
        } catch (const TrelkError&) {
            state.SkipWithError("the one-page file could not be made");
            return;
        }
    }
    const PDFDocumentSnapshot checked = PDFDocumentSnapshot::capture(*PDFDocument::openFile(onePage));
    TrelkDocumentSession session(document);
    const double before = residentMB();
    qint64 undoBytes = 0;
    for (auto _ : state) {
        const std::shared_ptr<PDFDocument> source = checked.openOrThrow();
        if (!source || !session.mergeDocument(*source, QStringLiteral("one-scan.pdf"), 10)) {
            state.SkipWithError("the merge failed");
            break;
        }
        state.PauseTiming();
        undoBytes = document->editBytes(session.undoStack().back().as<TrelkUndoRecord::DocumentSnapshot>()->pageEdit);
        session.undo();
        state.ResumeTiming();
    }
    state.counters["undo_bytes"] = double(undoBytes);
    state.counters["rss_per_merge_mb"] = state.iterations() > 0 ? (residentMB() - before) / double(state.iterations()) : 0;
}

// A snapshot of the unchanged document for background work.
void BM_LargeScanSnapshot(benchmark::State& state)
{
    auto document = openOrSkip(state, largeScanPath());
    if (!document)
        return;
    for (auto _ : state) {
        const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
        benchmark::DoNotOptimize(snapshot.data().constData());
    }
}

// The saved form of a flat document after a change (an unchanged one is not written again).
void BM_SaveFlatDocument(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    auto document = openOrSkip(state, flatTextPath(pages));
    if (!document)
        return;
    int rotation = 0;
    qint64 size = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rotation = (rotation + 90) % 360;
        document->pageAtIndex(0).setRotation(rotation);
        state.ResumeTiming();
        size = document->dataRepresentation().size();
    }
    state.counters["bytes"] = double(size);
}

// The peer of BM_SaveFlatDocument: MuPDF writing the same document with the same options (unused
// objects left out, streams compressed), straight through the engine in this process, after the
// same change.
void BM_EngineSaveFlatDocument(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    QFile file(flatTextPath(pages));
    // Read from memory, as the layer reads it.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    pdf_document* document = nullptr;
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        document = pdf_open_document_with_stream(ctx, stream);
    }
    fz_always(ctx) fz_drop_stream(ctx, stream);
    fz_catch(ctx) document = nullptr;
    if (!document) {
        state.SkipWithError("the fixture could not be made");
        fz_drop_context(ctx);
        return;
    }
    pdf_write_options options = pdf_default_write_options;
    options.do_garbage = 1;
    options.do_compress = options.do_compress_images = options.do_compress_fonts = 1;
    int rotation = 0;
    size_t size = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        rotation = (rotation + 90) % 360;
        fz_try(ctx) pdf_dict_put_int(ctx, pdf_lookup_page_obj(ctx, document, 0), PDF_NAME(Rotate), rotation);
        fz_catch(ctx) failed = true;
        state.ResumeTiming();
        fz_buffer* buffer = nullptr;
        fz_output* output = nullptr;
        fz_var(buffer);
        fz_var(output);
        fz_try(ctx)
        {
            buffer = fz_new_buffer(ctx, 64 * 1024);
            output = fz_new_output_with_buffer(ctx, buffer);
            pdf_write_document(ctx, document, output, &options);
            fz_close_output(ctx, output);
            size = buffer->len;
        }
        fz_always(ctx)
        {
            fz_drop_output(ctx, output);
            fz_drop_buffer(ctx, buffer);
        }
        fz_catch(ctx) failed = true;
        if (failed) {
            state.SkipWithError("the engine could not write the document");
            break;
        }
    }
    pdf_drop_document(ctx, document);
    fz_drop_context(ctx);
    state.counters["bytes"] = double(size);
}

// 500 text pages merged into 500, through the session (recorded for undo), then undone untimed.
void BM_MergeFiveHundredIntoFiveHundred(benchmark::State& state)
{
    const QString path = fixturePath(Fixture::text500);
    auto document = openOrSkip(state, path);
    if (!document)
        return;
    TrelkDocumentSession session(document, path);
    qint64 size = 0;
    for (auto _ : state) {
        session.mergeExternalPDF(path);
        state.PauseTiming();
        if (session.pageCount() != 1000) {
            state.SkipWithError("the merge did not insert every page");
            break;
        }
        size = document->dataRepresentation().size();
        session.undo();
        state.ResumeTiming();
    }
    state.counters["bytes"] = double(size);
}

} // namespace

BENCHMARK(BM_OpenLargeScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LargeScanRotateAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeScanTwentyCommands)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LargeScanMergeOnePage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeScanSnapshot)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SaveFlatDocument)->Arg(100)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EngineSaveFlatDocument)->Arg(100)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeFiveHundredIntoFiveHundred)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
