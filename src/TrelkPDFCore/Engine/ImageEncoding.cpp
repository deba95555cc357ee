#include "Engine/ImageEncoding.h"

#include <QBuffer>

namespace trelk::ImageEncoding {

namespace {

QByteArray encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, format, quality))
        return {};
    return bytes;
}

} // namespace

QByteArray png(const QImage& image)
{
    return encode(image, "PNG", -1);
}

QByteArray jpeg(const QImage& image, int quality)
{
    return encode(image, "JPG", quality);
}

} // namespace trelk::ImageEncoding
