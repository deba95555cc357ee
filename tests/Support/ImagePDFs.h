#pragma once

#include "PDF/PDFDocument.h"

#include <QByteArray>
#include <QImage>
#include <QPolygonF>
#include <QSizeF>
#include <QStringList>
#include <QTransform>
#include <memory>
#include <vector>

namespace trelk::test {

// The image as PNG.
QByteArray pngOf(const QImage& image);

// PNG of a page of `pageSize` points at `dpi` whose lines are drawn as pixels (DejaVu Sans at
// `pointSize`), one inch from the left and top, 1.6 lines apart: a scan without a text layer.
QByteArray makeTextImage(const QStringList& lines, const QSizeF& pageSize = QSizeF(612, 792), double pointSize = 24,
                         double dpi = 200);

// A scan whose text is turned: its lines (DejaVu Sans at `pointSize`, 1.6 lines apart, the block
// centred on the page) are drawn turned clockwise by `degrees` about the page's centre, as a page
// fed into a scanner askew, sideways or upside down is stored.
class TurnedTextScan {
public:
    TurnedTextScan(QStringList lines, double degrees, const QSizeF& pageSize, double pointSize = 12, double dpi = 150);

    QSizeF pageSize() const { return m_pageSize; }
    // The page image, as PNG.
    QByteArray png() const;
    // The corners of the ink box of each character of `text` (its first occurrence in the lines) on
    // the unrotated page, in page space.
    QPolygonF outlineOf(const QString& text) const;

private:
    // Maps the upright block's pixels onto the image's.
    QTransform blockToImage() const;

    QStringList m_lines;
    double m_degrees;
    QSizeF m_pageSize;
    double m_pointSize;
    double m_scale;
};

// A page image fed into a scanner askew: turned clockwise by `degrees` about its centre onto white
// paper as large as the turned page, resampled as a scanner's or ImageMagick's rotation does.
QImage skewedScan(const QImage& page, double degrees);
// A page image out of focus: a Gaussian blur of `sigma` pixels, in grey.
QImage blurredScan(const QImage& page, double sigma);

// A text page scanned askew and out of focus: the page of makeTextImage at `dpi` turned clockwise by
// `degrees` (skewedScan) and blurred by `blur` pixels (blurredScan; not at all for 0).
class DegradedScan {
public:
    DegradedScan(QStringList lines, const QSizeF& pageSize, double degrees, double blur, double pointSize = 12, double dpi = 150);

    // The scan's page in points: the turned page's bounds.
    QSizeF pageSize() const;
    // The scan, as PNG.
    QByteArray png() const;
    // The corners of the ink box of each character of `text` (its first occurrence in the lines) on
    // the scan's page, in page space.
    QPolygonF outlineOf(const QString& text) const;

private:
    QStringList m_lines;
    double m_pointSize;
    double m_scale;
    // Maps the upright page image's pixels onto the scan's.
    QTransform m_pageToScan;
    QImage m_image;
};

// A document whose pages are makeTextImage scans, one page per entry; no page has a text layer.
std::shared_ptr<PDFDocument> makeImageOnlyDocument(const std::vector<QStringList>& pages,
                                                   const QSizeF& pageSize = QSizeF(612, 792), double pointSize = 24);

} // namespace trelk::test
