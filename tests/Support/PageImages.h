#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace trelk::test {

// A white raster of `region` (page space) at `scale` pixels per point, drawn by `draw` with a
// painter that works in page space (y up) on a 72-dpi device, as the PDF writer does.
QImage drawPageRegion(const QRectF& region, double scale, const std::function<void(QPainter&)>& draw);

struct ImageDifference {
    // Mean absolute difference per channel, 0...255.
    double mean = 255;
    // Share of pixels where some channel differs by more than 64.
    double strongShare = 1;
};

// Compares two rasters of the same size (ARGB32 after conversion); a size mismatch gives the worst result.
ImageDifference compareImages(const QImage& a, const QImage& b);

// Page `pageNumber` (1-based) of a PDF file as `mutool draw` renders it at `dpi`; null on failure.
QImage renderWithMuTool(const QString& pdfPath, int pageNumber, int dpi);
// The same as `pdftoppm` (Poppler) renders it.
QImage renderWithPoppler(const QString& pdfPath, int pageNumber, int dpi);

} // namespace trelk::test
