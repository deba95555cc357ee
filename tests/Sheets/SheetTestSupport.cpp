#include "Sheets/SheetTestSupport.h"

#include "Engine/PDFExportEngine.h"
#include "Support/TestDocuments.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace trelk::test {

std::shared_ptr<PDFDocument> photoDocument(int pageCount)
{
    auto document = std::make_shared<PDFDocument>();
    QRandomGenerator random(7);
    for (int index = 0; index < pageCount; ++index) {
        // Smooth colour with grain: JPEG keeps it well, PNG cannot squeeze the grain.
        QImage image(900, 1165, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grain = int(random.bounded(24));
                line[x] = qRgb((x / 4 + grain + index * 40) % 256, (y / 5 + grain) % 256, (x + y) / 9 % 256);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        document->insertImagePage(index, png, TestDocuments::letterSize);
    }
    return document;
}

std::shared_ptr<PDFDocument> lockedDocument(const QString& path, const QString& password, int pageCount)
{
    const QByteArray bytes = PDFExportEngine::encryptedPDFData(*TestDocuments::numberedDocument(pageCount), password, {}, true, true);
    writeFile(path, bytes);
    return PDFDocument::open(path);
}

} // namespace trelk::test
