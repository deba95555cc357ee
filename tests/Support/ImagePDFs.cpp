/*
 * Draws lines of text into page images at scale = dpi / 72 pixels a point and returns them as PNG,
 * optionally turned and blurred like a poor scan. drawnLines and inkOutline lay the lines out the
 * same way: the first baseline is one text height below the block top and lines are 1.6 ×
 * pointSize apart. Because of that, ink boxes computed from font metrics fall where the pixels
 * were drawn. TurnedTextScan and DegradedScan chain the block, image and page transforms to map
 * those boxes into page space with y up.
 */
#include "Support/ImagePDFs.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace trelk::test {

namespace {

QFont textFont(double pointSize, double scale)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Pixel size is the point size in image pixels, rounded; 12 points at 150 dpi give 25 pixels.
    font.setPixelSize(static_cast<int>(std::lround(pointSize * scale)));
    return font;
}

// A white page image with the lines drawn through `blockToImage` from a block whose first baseline
// lies one text height below its top, 1.6 lines apart.
QImage drawnLines(const QStringList& lines, const QSizeF& pageSize, double pointSize, double scale, const QTransform& blockToImage)
{
    // Each side is the page in points times the scale, rounded up: 612 × 792 at 200 dpi gives 1700
    // × 2200 pixels.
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

// The corners of the ink box of each character of `text` (its first occurrence in the lines drawn as
// drawnLines draws them) in the image's pixels; empty when no line holds it.
QPolygonF inkOutline(const QStringList& lines, const QString& text, double pointSize, double scale, const QTransform& blockToImage)
{
    const QFontMetricsF metrics(textFont(pointSize, scale));
    double baseline = pointSize * scale;
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(text);
        if (at >= 0) {
            QPolygonF corners;
            for (qsizetype i = at; i < at + text.size(); ++i) {
                // The character's tight box, moved right by the advance of the line's text before
                // it and down to the baseline; blank characters such as spaces have empty boxes
                // and add no corners.
                const QRectF ink = metrics.tightBoundingRect(line.at(i)).translated(metrics.horizontalAdvance(line.left(i)), baseline);
                if (!ink.isEmpty())
                    corners << blockToImage.map(QPolygonF(ink));
            }
            return corners;
        }
        baseline += pointSize * 1.6 * scale;
    }
    return {};
}

// Where makeTextImage puts its block of lines: one inch from the left and top.
QTransform textImageBlock(double scale)
{
    return QTransform::fromTranslate(72 * scale, 72 * scale);
}

// Maps an image's pixels of a page `pageHeight` points high, `scale` pixels a point, to page space.
QTransform imageToPage(double scale, double pageHeight)
{
    // Scales by 1 / scale and flips y: at scale 2 on a 792-point page, pixel (144, 144) goes to
    // (72, 720).
    return QTransform(1 / scale, 0, 0, -1 / scale, 0, pageHeight);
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
    return pngOf(drawnLines(lines, pageSize, pointSize, scale, textImageBlock(scale)));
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
    // Read from the bottom: the block is first moved so its centre is at the origin, then turned,
    // then moved to the page centre.
    transform.translate(-width / 2, -height / 2);
    return transform;
}

QByteArray TurnedTextScan::png() const
{
    return pngOf(drawnLines(m_lines, m_pageSize, m_pointSize, m_scale, blockToImage()));
}

QPolygonF TurnedTextScan::outlineOf(const QString& text) const
{
    // The outline is taken in image pixels through the same transform the drawing used, then
    // flipped into page space; the image is the page's size, so the page height serves.
    return imageToPage(m_scale, m_pageSize.height()).map(inkOutline(m_lines, text, m_pointSize, m_scale, blockToImage()));
}

QImage skewedScan(const QImage& page, double degrees)
{
    QTransform turn;
    turn.rotate(degrees);
    // transformed grows the image to the turned page's bounds; painting it over a white fill makes
    // the uncovered corners white.
    const QImage turned = page.transformed(turn, Qt::SmoothTransformation);
    QImage scan(turned.size(), QImage::Format_RGB32);
    scan.fill(Qt::white);
    scan.setDotsPerMeterX(page.dotsPerMeterX());
    scan.setDotsPerMeterY(page.dotsPerMeterY());
    QPainter painter(&scan);
    painter.drawImage(QPointF(0, 0), turned);
    return scan;
}

QImage blurredScan(const QImage& page, double sigma)
{
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    // The kernel reaches three sigmas each side: sigma 1.5 gives radius 5 and 11 weights.
    // DegradedScan only calls this for a positive blur.
    const int radius = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights(static_cast<size_t>(2 * radius + 1));
    double total = 0;
    for (int offset = -radius; offset <= radius; ++offset)
        total += weights[static_cast<size_t>(offset + radius)] = std::exp(-offset * offset / (2 * sigma * sigma));
    // Normalised to sum 1, so an even grey stays the same grey.
    for (double& weight : weights)
        weight /= total;
    // Rows, then columns: the Gaussian is separable. Beyond the edge the page goes on as at its edge.
    const auto pass = [&](const QImage& source, bool alongRows) {
        QImage result(source.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < source.height(); ++y) {
            uchar* out = result.scanLine(y);
            for (int x = 0; x < source.width(); ++x) {
                double value = 0;
                for (int offset = -radius; offset <= radius; ++offset) {
                    const int sx = alongRows ? std::clamp(x + offset, 0, source.width() - 1) : x;
                    const int sy = alongRows ? y : std::clamp(y + offset, 0, source.height() - 1);
                    value += weights[static_cast<size_t>(offset + radius)] * source.constScanLine(sy)[sx];
                }
                out[x] = static_cast<uchar>(std::lround(value));
            }
        }
        return result;
    };
    QImage blurred = pass(pass(gray, true), false);
    blurred.setDotsPerMeterX(page.dotsPerMeterX());
    blurred.setDotsPerMeterY(page.dotsPerMeterY());
    return blurred;
}

DegradedScan::DegradedScan(QStringList lines, const QSizeF& pageSize, double degrees, double blur, double pointSize, double dpi)
    : m_lines(std::move(lines)), m_pointSize(pointSize), m_scale(dpi / 72.0)
{
    // Decoding makeTextImage's PNG makes the scan start from exactly its pixels.
    const QImage page = QImage::fromData(makeTextImage(m_lines, pageSize, pointSize, dpi));
    QTransform turn;
    turn.rotate(degrees);
    // trueMatrix is the rotation plus the shift that QImage::transformed adds to keep the result
    // at positive coordinates, so outlines follow the pixels into the scan.
    m_pageToScan = QImage::trueMatrix(turn, page.width(), page.height());
    m_image = skewedScan(page, degrees);
    if (blur > 0)
        m_image = blurredScan(m_image, blur);
}

QSizeF DegradedScan::pageSize() const
{
    // A turned page is larger than the upright one; e.g. at 150 dpi a 1300 × 1000 pixel scan is
    // 624 × 480 points.
    return QSizeF(m_image.size()) / m_scale;
}

QByteArray DegradedScan::png() const
{
    return pngOf(m_image);
}

QPolygonF DegradedScan::outlineOf(const QString& text) const
{
    // Block pixels to upright page pixels, then into the scan, then to page space using the scan's
    // own height.
    return imageToPage(m_scale, pageSize().height())
        .map(m_pageToScan.map(inkOutline(m_lines, text, m_pointSize, m_scale, textImageBlock(m_scale))));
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
