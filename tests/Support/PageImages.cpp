/*
 * Produces page images for comparison. drawPageRegion paints with QPainter in PDF page
 * coordinates. renderWithMuTool and renderWithPoppler rasterise one page of a file through the
 * command-line tools into a temporary folder. compareImages measures how far two images of the
 * same size differ. Both renderers return a null image when the folder cannot be made or the tool
 * exits with a non-zero code, and otherwise an image in the ARGB32 format drawPageRegion also
 * produces.
 */
#include "Support/PageImages.h"

#include "Support/TestPDFs.h"

#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace trelk::test {

QImage drawPageRegion(const QRectF& region, double scale, const std::function<void(QPainter&)>& draw)
{
    // Sizes round up: a region 100.2 points wide at scale 2 gives 201 pixels.
    const QSize size(static_cast<int>(std::ceil(region.width() * scale)), static_cast<int>(std::ceil(region.height() * scale)));
    QImage image(size, QImage::Format_ARGB32);
    // 72 dpi: font sizes are page units, as on the PDF writer.
    const int dotsPerMeter = qRound(72.0 / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Flips y so that page space, where y grows upwards, lands on image rows, where y grows
    // downwards. For region (72, 300, 200, 100) at scale 2, the point (72, 400) maps to pixel (0,
    // 0) and (272, 300) maps to (400, 200).
    painter.setWorldTransform(QTransform(scale, 0, 0, -scale, -region.left() * scale, (region.top() + region.height()) * scale));
    draw(painter);
    painter.end();
    return image;
}

ImageDifference compareImages(const QImage& first, const QImage& second)
{
    ImageDifference result;
    // Unequal sizes or a null first image return the default result without comparing anything.
    if (first.size() != second.size() || first.isNull())
        return result;
    const QImage a = first.convertToFormat(QImage::Format_ARGB32);
    const QImage b = second.convertToFormat(QImage::Format_ARGB32);
    double total = 0;
    qint64 strong = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(rowA[x]) - qRed(rowB[x]));
            const int dg = std::abs(qGreen(rowA[x]) - qGreen(rowB[x]));
            const int db = std::abs(qBlue(rowA[x]) - qBlue(rowB[x]));
            // Alpha is ignored; only the three colour channels count.
            total += dr + dg + db;
            if (std::max({dr, dg, db}) > 64)
                ++strong;
        }
    }
    const double pixels = static_cast<double>(a.width()) * a.height();
    // mean is the average channel difference on a scale of 0 to 255, and strongShare is the share
    // of pixels with any channel off by more than 64. One white pixel turned black among four
    // gives a mean of 765 / 12 = 63.75 and a strongShare of 0.25.
    result.mean = total / (pixels * 3);
    result.strongShare = static_cast<double>(strong) / pixels;
    return result;
}

QImage renderWithMuTool(const QString& pdfPath, int pageNumber, int dpi)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString target = folder.filePath(QStringLiteral("page.png"));
    int exitCode = -1;
    // The page number is passed as mutool's page list, so it is 1-based.
    runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QString::number(dpi),
                                       QStringLiteral("-o"), target, pdfPath, QString::number(pageNumber)},
            &exitCode);
    if (exitCode != 0)
        return {};
    return QImage(target).convertToFormat(QImage::Format_ARGB32);
}

QImage renderWithPoppler(const QString& pdfPath, int pageNumber, int dpi)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString prefix = folder.filePath(QStringLiteral("page"));
    int exitCode = -1;
    // -singlefile makes pdftoppm write prefix.png with no page number added, which is the name
    // read below.
    runTool(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), QString::number(pageNumber), QStringLiteral("-l"),
             QString::number(pageNumber), QStringLiteral("-singlefile"), QStringLiteral("-png"), pdfPath, prefix},
            &exitCode);
    if (exitCode != 0)
        return {};
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

} // namespace trelk::test
