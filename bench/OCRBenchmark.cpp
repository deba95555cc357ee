// Whole-document recognition: one page at a time against one page per core, on the same scan; and
// what reading a page the way up its text runs costs when the scan is stored turned or askew.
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

} // namespace
