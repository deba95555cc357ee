#include "Support/ImagePDFs.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace trelk::test {

QByteArray makeTextImage(const QStringList& lines, const QSizeF& pageSize, double pointSize, double dpi)
{
    const double scale = dpi / 72.0;
    QImage image(static_cast<int>(std::ceil(pageSize.width() * scale)), static_cast<int>(std::ceil(pageSize.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(Qt::black);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(static_cast<int>(std::lround(pointSize * scale)));
        painter.setFont(font);
        double baseline = (72 + pointSize) * scale;
        for (const QString& line : lines) {
            painter.drawText(QPointF(72 * scale, baseline), line);
            baseline += pointSize * 1.6 * scale;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::shared_ptr<PDFDocument> makeImageOnlyDocument(const std::vector<QStringList>& pages, const QSizeF& pageSize,
                                                   double pointSize)
{
    auto document = std::make_shared<PDFDocument>();
    for (const QStringList& lines : pages)
        document->insertImagePage(document->pageCount(), makeTextImage(lines, pageSize, pointSize), pageSize);
    return document;
}

} // namespace trelk::test
