#pragma once

// Internal to the engines: the text recogniser (Tesseract) behind VisionOCREngine.

#include <QImage>
#include <QRect>
#include <QString>

#include <vector>

namespace trelk::TesseractRecognizer {

// One recognised line in raster pixels (y down).
struct Line {
    QString text;
    QRect bounds;
    // One box per UTF-16 code unit of `text`; a null box for the blanks between words.
    std::vector<QRect> unitBounds;
};

// Recognises the lines of an image at `dotsPerInch` (0: the image's own resolution). Each thread keeps
// its own recogniser, made on first use. Throws VisionOCRError::recognitionFailed when the recogniser
// cannot start (its language data is missing) or cannot read the image.
std::vector<Line> recognizeLines(const QImage& image, int dotsPerInch = 0);

} // namespace trelk::TesseractRecognizer
