#include "Support/ImagePDFs.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace trelk::test {

namespace {

QFont textFont(double pointSize, double scale)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(static_cast<int>(std::lround(pointSize * scale)));
    return font;
}

// A white page image with the lines drawn through `blockToImage` from a block whose first baseline
// lies one text height below its top, 1.6 lines apart.
QImage drawnLines(const QStringList& lines, const QSizeF& pageSize, double pointSize, double scale, const QTransform& blockToImage)
{
    QImage image(static_cast<int>(std::ceil(pageSize.width() * scale)), static_cast<int>(std::ceil(pageSize.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setFont(textFont(pointSize, scale));
    painter.setTransform(blockToImage);
    double baseline = pointSize * scale;
    for (const QString& line : lines) {
        painter.drawText(QPointF(0, baseline), line);
        baseline += pointSize * 1.6 * scale;
    }
    return image;
}

} // namespace

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray makeTextImage(const QStringList& lines, const QSizeF& pageSize, double pointSize, double dpi)
{
    const double scale = dpi / 72.0;
    return pngOf(drawnLines(lines, pageSize, pointSize, scale, QTransform::fromTranslate(72 * scale, 72 * scale)));
}

TurnedTextScan::TurnedTextScan(QStringList lines, double degrees, const QSizeF& pageSize, double pointSize, double dpi)
    : m_lines(std::move(lines)), m_degrees(degrees), m_pageSize(pageSize), m_pointSize(pointSize), m_scale(dpi / 72.0)
{
}

QTransform TurnedTextScan::blockToImage() const
{
    const QFontMetricsF metrics(textFont(m_pointSize, m_scale));
    double width = 0;
    for (const QString& line : m_lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    const double height = m_lines.size() * m_pointSize * 1.6 * m_scale;
    QTransform transform;
    transform.translate(m_pageSize.width() * m_scale / 2, m_pageSize.height() * m_scale / 2);
    transform.rotate(m_degrees);
    transform.translate(-width / 2, -height / 2);
    return transform;
}

QByteArray TurnedTextScan::png() const
{
    return pngOf(drawnLines(m_lines, m_pageSize, m_pointSize, m_scale, blockToImage()));
}

QPolygonF TurnedTextScan::outlineOf(const QString& text) const
{
    const QFontMetricsF metrics(textFont(m_pointSize, m_scale));
    double baseline = m_pointSize * m_scale;
    for (const QString& line : m_lines) {
        const qsizetype at = line.indexOf(text);
        if (at >= 0) {
            const QTransform toPage = blockToImage() * QTransform(1 / m_scale, 0, 0, -1 / m_scale, 0, m_pageSize.height());
            QPolygonF corners;
            for (qsizetype i = at; i < at + text.size(); ++i) {
                const QRectF ink = metrics.tightBoundingRect(line.at(i)).translated(metrics.horizontalAdvance(line.left(i)), baseline);
                if (!ink.isEmpty())
                    corners << toPage.map(QPolygonF(ink));
            }
            return corners;
        }
        baseline += m_pointSize * 1.6 * m_scale;
    }
    return {};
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
