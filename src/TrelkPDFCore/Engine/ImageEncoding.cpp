#include "Engine/ImageEncoding.h"

#include <QBuffer>
#include <QImageWriter>

namespace trelk::ImageEncoding {

namespace {

bool isOpaque(const QImage& image)
{
    for (int row = 0; row < image.height(); ++row) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = 0; column < image.width(); ++column) {
            if (qAlpha(pixels[column]) != 255)
                return false;
        }
    }
    return true;
}

// The image without an alpha channel. A page raster is drawn opaque in a 32-bit format: then its
// pixels are read in place, without the copy that a conversion makes.
QImage withoutAlpha(const QImage& image)
{
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32)
        return image;
    if ((format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32) && isOpaque(image)) {
        QImage view(image.constBits(), image.width(), image.height(), image.bytesPerLine(), QImage::Format_RGB32);
        view.setDotsPerMeterX(image.dotsPerMeterX());
        view.setDotsPerMeterY(image.dotsPerMeterY());
        return view;
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

QByteArray encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // `image` keeps the pixels alive while the view of them is written.
    if (!writer.write(withoutAlpha(image)))
        return {};
    return bytes;
}

} // namespace

QByteArray png(const QImage& image)
{
    // Quality 80 is zlib's fastest level: about a third of the default level's time for about a
    // tenth more bytes on a page raster.
    return encode(image, "PNG", 80);
}

QByteArray jpeg(const QImage& image, int quality)
{
    return encode(image, "JPG", quality);
}

} // namespace trelk::ImageEncoding
