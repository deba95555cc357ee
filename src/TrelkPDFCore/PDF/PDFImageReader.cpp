/*
 * Decodes an encoded image file into a QImage through the engine. The bytes are copied into an
 * engine buffer and opened as an image. Its claimed size is checked against
 * PDFPage::defaultMaximumPixels before anything is decoded; the image is then decoded unscaled and
 * converted to RGB when needed. The orientation comes from the engine or, failing that, from a
 * scan of the TIFF directory, and is applied last with Qt's mirroring and rotation. Engine
 * failures come out of runGuarded as PDFError and give a null image.
 */
#include "PDF/PDFImageReader.h"

#include "PDF/MuPDFContext.h"
#include "PDF/PDFPage.h"

#include <QTransform>
#include <cstring>

namespace trelk {

namespace {

using FzImageRef = EngineRef<fz_image, fz_drop_image>;
using FzPixmapRef = EngineRef<fz_pixmap, fz_drop_pixmap>;

// The engine's orientation codes: 1-4 turn 0, 90, 180, 270 degrees counter-clockwise; 5-8 mirror
// left to right first.
QImage applyOrientation(const QImage& image, int orientation)
{
    // Codes 0 and 1 and any code outside 1-8 leave the image untouched.
    if (orientation <= 1 || orientation > 8)
        return image;
    QImage result = orientation >= 5 ? image.mirrored(true, false) : image;
    // For example, code 7 is mirrored first, then turned (7 - 1) % 4 = 2 times, that is 180
    // degrees.
    const int counterClockwiseTurns = (orientation - 1) % 4;
    if (counterClockwiseTurns == 0)
        return result;
    // QTransform turns clockwise on a y-down raster.
    return result.transformed(QTransform().rotate(-90.0 * counterClockwiseTurns));
}

// The engine reads no orientation from TIFF files: their Orientation tag (274, the Exif codes) from the
// first directory, as the engine's code, or 0 when there is none.
int tiffOrientation(const QByteArray& bytes)
{
    if (bytes.size() < 8)
        return 0;
    // The first two bytes give the byte order, and the next two must be the TIFF marker written in
    // that order.
    const bool littleEndian = bytes.startsWith(QByteArrayLiteral("II*\0"));
    if (!littleEndian && !bytes.startsWith(QByteArrayLiteral("MM\0*")))
        return 0;
    // Reads `size` bytes at `at` in the file's byte order. A read past either end gives 0, so a
    // broken offset ends up as a directory of 0 entries rather than an out-of-range access.
    const auto number = [&](qsizetype at, int size) -> quint32 {
        if (at < 0 || at + size > bytes.size())
            return 0;
        quint32 value = 0;
        for (int i = 0; i < size; ++i) {
            const quint32 part = static_cast<unsigned char>(bytes.at(at + i));
            value |= littleEndian ? part << (8 * i) : part << (8 * (size - 1 - i));
        }
        return value;
    };
    // The first directory's offset sits at byte 4. The 4096 cap bounds the loop when the entry
    // count is bogus.
    const qsizetype directory = number(4, 4);
    const quint32 entries = number(directory, 2);
    for (quint32 i = 0; i < entries && i < 4096; ++i) {
        // Entries are 12 bytes each after the 2-byte count; entry 3 of a directory at offset 8
        // starts at 8 + 2 + 36 = 46.
        const qsizetype entry = directory + 2 + static_cast<qsizetype>(i) * 12;
        if (entry + 12 > bytes.size())
            return 0;
        constexpr quint32 orientationTag = 274;
        constexpr quint32 shortType = 3;
        if (number(entry, 2) != orientationTag || number(entry + 2, 2) != shortType)
            continue;
        // Exif code to the engine's: index = Exif code, value = engine code.
        constexpr int engineCode[] = {0, 1, 5, 3, 7, 6, 4, 8, 2};
        // A SHORT value is stored in the first two bytes of the entry's value field, 8 bytes into
        // the entry.
        const quint32 exif = number(entry + 8, 2);
        return exif >= 1 && exif <= 8 ? engineCode[exif] : 0;
    }
    return 0;
}

} // namespace

QImage PDFImageReader::read(const QByteArray& encodedImage)
{
    if (encodedImage.isEmpty())
        return {};
    auto context = MuPDFContext::forCurrentThread();
    fz_context* ctx = context->get();
    FzBufferRef bytes(ctx);
    FzImageRef image(ctx);
    FzPixmapRef decoded(ctx);
    FzPixmapRef rgb(ctx);
    int orientation = 0;
    try {
        runGuarded(ctx, [&] {
            bytes.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(encodedImage.constData()),
                                                       static_cast<size_t>(encodedImage.size())));
            image.reset(fz_new_image_from_buffer(ctx, bytes.get()));
            // A header can claim gigapixels in a few bytes; decoding that would exhaust memory.
            if (static_cast<qint64>(image.get()->w) * image.get()->h > PDFPage::defaultMaximumPixels)
                fz_throw(ctx, FZ_ERROR_GENERIC, "The image is too large.");
            orientation = fz_image_orientation(ctx, image.get());
            if (orientation == 0)
                orientation = tiffOrientation(encodedImage);
            decoded.reset(fz_get_unscaled_pixmap_from_image(ctx, image.get()));
            // Converts only when the colorspace is not device RGB or there are not exactly three
            // colour components; the last argument keeps any alpha.
            if (fz_pixmap_colorspace(ctx, decoded.get()) != fz_device_rgb(ctx)
                || fz_pixmap_components(ctx, decoded.get()) - fz_pixmap_alpha(ctx, decoded.get()) != 3)
                rgb.reset(fz_convert_pixmap(ctx, decoded.get(), fz_device_rgb(ctx), nullptr, nullptr, fz_default_color_params, 1));
        });
    } catch (const PDFError&) {
        return {};
    }
    // `rgb` stays empty when the decoded pixmap needed no conversion.
    fz_pixmap* pixmap = rgb ? rgb.get() : decoded.get();
    const int width = fz_pixmap_width(ctx, pixmap);
    const int height = fz_pixmap_height(ctx, pixmap);
    const bool hasAlpha = fz_pixmap_alpha(ctx, pixmap) != 0;
    // Only 3 or 4 bytes per pixel match the two QImage formats used below.
    if (width <= 0 || height <= 0 || fz_pixmap_components(ctx, pixmap) != (hasAlpha ? 4 : 3))
        return {};
    QImage result(width, height, hasAlpha ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGB888);
    // A failed allocation gives a null QImage.
    if (result.isNull())
        return {};
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
    const int stride = fz_pixmap_stride(ctx, pixmap);
    // Copied row by row because the engine's stride and QImage's scanline padding can differ; each
    // row copies only width times bytes per pixel.
    const size_t rowBytes = static_cast<size_t>(width) * (hasAlpha ? 4 : 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(result.scanLine(y), samples + static_cast<size_t>(y) * static_cast<size_t>(stride), rowBytes);
    return applyOrientation(result, orientation);
}

} // namespace trelk
