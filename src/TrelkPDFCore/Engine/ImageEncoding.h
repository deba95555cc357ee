#pragma once

// Internal to the engines: page rasters encoded for files and for image pages.

#include <QByteArray>
#include <QImage>

namespace trelk::ImageEncoding {

// PNG without an alpha channel (a page raster is opaque), at the fastest compression level. Empty on
// failure.
QByteArray png(const QImage& image);
// Baseline JPEG at `quality` 0...100. Empty on failure.
QByteArray jpeg(const QImage& image, int quality);

} // namespace trelk::ImageEncoding
