// Whole-document recognition: one page at a time against one page per core, on the same scan; what
// reading a page the way up its text runs costs when the scan is stored turned or askew; and what a
// blurred scan costs, read as it is and sharpened.
#include "Engine/PageOrientation.h"
#include "Engine/VisionOCREngine.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        const QString text = VisionOCREngine::recognizeText(snapshot, 216, {}, workers);
        benchmark::DoNotOptimize(text);
    }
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

} // namespace
