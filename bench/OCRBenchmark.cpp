// Whole-document recognition: one page at a time against one page per core, on the same scan; what
// reading a page the way up its text runs costs when the scan is stored turned or askew; what a
// blurred scan costs, read as it is and sharpened; what loading a recogniser costs; and the memory
// a run of recognition leaves behind once its document is closed.
#include "ProcessMeasures.h"

#include "Background/BackgroundExecutor.h"
#include "Engine/PageOrientation.h"
#include "Engine/TesseractRecognizer.h"
#include "Engine/VisionOCREngine.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <optional>
#include <vector>

using namespace trelk;

namespace {

constexpr int scannedPageCount = 8;

// A letter page at 200 dpi with twenty lines of 12-point text, turned clockwise by `degrees` about
// its centre.
QByteArray scannedPage(int pageNumber, double degrees = 0)
{
    QImage image(1700, 2200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(850, 1100);
    painter.rotate(degrees);
    painter.translate(-850, -1100);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(33);
    painter.setFont(font);
    for (int line = 0; line < 20; ++line) {
        painter.drawText(QPointF(200, 300 + line * 80),
                         QStringLiteral("Page %1 line %2: invoice 4711-%3 due on 12 March, total $1,%4.50")
                             .arg(pageNumber)
                             .arg(line + 1)
                             .arg(pageNumber * 100 + line)
                             .arg(100 + line));
    }
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

const PDFDocumentSnapshot& scannedDocument()
{
    static const PDFDocumentSnapshot snapshot = [] {
        PDFDocument document;
        for (int page = 0; page < scannedPageCount; ++page)
            document.insertImagePage(page, scannedPage(page + 1), QSizeF(612, 792));
        return PDFDocumentSnapshot::capture(document);
    }();
    return snapshot;
}

// Argument: worker threads (1 = one page at a time, 0 = one per core).
void BM_RecognizeScannedDocument(benchmark::State& state)
{
    const PDFDocumentSnapshot& snapshot = scannedDocument();
    const int workers = static_cast<int>(state.range(0));
    const double cpuBefore = bench::processCpuSeconds();
    for (auto _ : state) {
        const QString text = VisionOCREngine::recognizeText(snapshot, 216, {}, workers);
        benchmark::DoNotOptimize(text);
    }
    state.counters["process_cpu_s"] =
        benchmark::Counter(bench::processCpuSeconds() - cpuBefore, benchmark::Counter::kAvgIterations);
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(scannedPageCount) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecognizeScannedDocument)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// One page, one thread. Argument: the page's text turned clockwise, in degrees (0: upright; 180:
// stored upside down; 15: askew).
void BM_RecognizeTurnedScanPage(benchmark::State& state)
{
    const double degrees = static_cast<double>(state.range(0));
    PDFDocument document;
    document.insertImagePage(0, scannedPage(1, degrees), QSizeF(612, 792));
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(document);
    for (auto _ : state) {
        const QString text = VisionOCREngine::recognizeText(snapshot, 216, {}, 1);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RecognizeTurnedScanPage)->Arg(0)->Arg(180)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A scan out of focus: scaled down to a quarter and back.
QByteArray blurredPage(const QByteArray& png)
{
    const QImage sharp = QImage::fromData(png);
    const QImage blurred = sharp.scaled(sharp.size() / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray result;
    QBuffer buffer(&result);
    buffer.open(QIODevice::WriteOnly);
    blurred.save(&buffer, "PNG");
    return result;
}

// One page, one thread. Argument: 0 for the sharp scan, 1 for the same scan blurred.
void BM_RecognizeBlurredScanPage(benchmark::State& state)
{
    const QByteArray sharp = scannedPage(1);
    PDFDocument document;
    document.insertImagePage(0, state.range(0) ? blurredPage(sharp) : sharp, QSizeF(612, 792));
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(document);
    for (auto _ : state) {
        const QString text = VisionOCREngine::recognizeText(snapshot, 216, {}, 1);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RecognizeBlurredScanPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What every recognised page costs before it is read: measuring its skew and surveying it (edge width
// and marks), on the 216-dpi raster of a scan askew by 15 degrees; and sharpening a blurred one.
void BM_LevelAndSurveyScanPage(benchmark::State& state)
{
    PDFDocument document;
    document.insertImagePage(0, scannedPage(1, 15), QSizeF(612, 792));
    const QImage raster = VisionOCREngine::renderPageToImage(document.pageAtIndex(0), 216);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PageOrientation::estimateSkew(raster));
        benchmark::DoNotOptimize(PageOrientation::surveyRaster(raster, 216));
    }
}
BENCHMARK(BM_LevelAndSurveyScanPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharpenBlurredScanPage(benchmark::State& state)
{
    PDFDocument document;
    document.insertImagePage(0, blurredPage(scannedPage(1)), QSizeF(612, 792));
    const QImage raster = VisionOCREngine::renderPageToImage(document.pageAtIndex(0), 216);
    const PageOrientation::RasterSurvey survey = PageOrientation::surveyRaster(raster, 216);
    for (auto _ : state)
        benchmark::DoNotOptimize(PageOrientation::sharpened(raster, survey.edgeWidth / 2.6, 2));
    state.counters["edge px"] = survey.edgeWidth;
    state.counters["blurred"] = survey.isBlurred ? 1 : 0;
}
BENCHMARK(BM_SharpenBlurredScanPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// An image read on its own, with no run held, loads a recogniser and frees it afterwards; inside a run
// the first image's recogniser serves the next. The image is small and blank, so the time is almost
// all loading and freeing. Argument: 0 for no run held, 1 for a run held around every image.
void BM_RecogniserLoadPerImage(benchmark::State& state)
{
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    std::optional<TesseractRecognizer::RecognitionRun> run;
    if (state.range(0))
        run.emplace();
    const int loadsBefore = TesseractRecognizer::modelLoadCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(TesseractRecognizer::recognizeLines(blank, 300));
    state.counters["loads/image"] =
        double(TesseractRecognizer::modelLoadCount() - loadsBefore) / double(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_RecogniserLoadPerImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The resident memory of the process (/proc/self/statm) before a 20-page scan is opened, after it is
// recognised on every core as the window does (a job on the background executor), and after its
// document is closed. closed_added_mb is what the run leaves behind; the goal is at most 30 MB.
// trimmed_mb is the resident set once glibc is also told to give back freed heap here. Run it on its
// own (--benchmark_filter): its first run in a process is the one that counts, and the heap setting
// it makes stays for the benchmarks after it.
void BM_RecognitionMemoryAfterClosing(benchmark::State& state)
{
    constexpr int pageCount = 20;
    static const std::vector<QByteArray> pages = [] {
        std::vector<QByteArray> made;
        for (int page = 0; page < pageCount; ++page)
            made.push_back(scannedPage(page + 1));
        return made;
    }();
    // The heap as the program's main() sets it up: blocks of 128 KB and more go straight to the system.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    for (auto _ : state) {
        const double before = bench::residentMB();
        double afterRun = 0;
        {
            auto document = std::make_unique<PDFDocument>();
            for (int page = 0; page < pageCount; ++page)
                document->insertImagePage(page, pages[size_t(page)], QSizeF(612, 792));
            const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
            QString text;
            WorkOwner owner;
            owner.start([&](Job&) { text = VisionOCREngine::recognizeText(snapshot, 216); });
            owner.waitForDone();
            if (!text.contains(QStringLiteral("Page 20 line 20")))
                state.SkipWithError("The scan was not recognised.");
            afterRun = bench::residentMB();
        }
        const double afterClose = bench::residentMB();
        const int modelsLeft = TesseractRecognizer::modelsHeld();
        malloc_trim(0);
        state.counters["before_mb"] = before;
        state.counters["after_run_mb"] = afterRun;
        state.counters["closed_mb"] = afterClose;
        state.counters["closed_added_mb"] = afterClose - before;
        state.counters["trimmed_mb"] = bench::residentMB();
        state.counters["models_left"] = modelsLeft;
    }
}
BENCHMARK(BM_RecognitionMemoryAfterClosing)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
