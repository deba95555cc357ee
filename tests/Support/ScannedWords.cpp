/*
 * Paints each word in bold DejaVu Sans, centred in its box, onto a white greyscale raster at 100
 * pixels per inch. It returns the raster encoded as a JPEG at quality 90 and writes the raster's
 * pixel size to `pixels`.
 */
#include "Support/ScannedWords.h"

#include "Engine/ImageEncoding.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace trelk::test {

QByteArray scanOfWords(const QSizeF& size, const std::vector<Word>& words, QSize* pixels)
{
    // 100 dpi over 72 points per inch: a 612-point-wide page becomes 612 * 100 / 72 = 850 pixels.
    const double scale = 100.0 / 72.0;
    QImage image((size * scale).toSize(), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    for (const Word& word : words) {
        // The box is in page space with y up, so its bottom() is its upper edge on the page, and
        // the page height minus it gives the image row of the box's top.
        const QRectF box(word.box.left() * scale, (size.height() - word.box.bottom()) * scale, word.box.width() * scale,
                         word.box.height() * scale);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(qRound(box.height() * 0.5));
        // Narrower where the word would not fit across its box.
        const double width = QFontMetricsF(font).horizontalAdvance(word.text);
        // Shrinks in proportion to fit 90% of the box width: with a 40-pixel-high, 100-pixel-wide
        // box, a word 200 pixels wide at 20 pixels goes to 20 * 90 / 200 = 9 pixels.
        if (width > box.width() * 0.9)
            font.setPixelSize(qRound(box.height() * 0.5 * box.width() * 0.9 / width));
        painter.setFont(font);
        painter.drawText(box, Qt::AlignCenter, word.text);
    }
    painter.end();
    *pixels = image.size();
    return ImageEncoding::jpeg(image, 90);
}

} // namespace trelk::test
