#pragma once

#include <QByteArray>
#include <QImage>

namespace trelk {

// Reads image files with the PDF engine's own decoders: PNG, JPEG, GIF, BMP, TIFF, PNM, JPEG 2000
// and others, whether or not Qt has a plugin for the format.
namespace PDFImageReader {

// The first image of the file, turned upright by its orientation flag. Format_RGB888 for opaque
// images, Format_RGBA8888_Premultiplied when the image has an alpha channel. Null when unreadable
// or larger than PDFPage::defaultMaximumPixels.
QImage read(const QByteArray& encodedImage);

} // namespace PDFImageReader

} // namespace trelk
