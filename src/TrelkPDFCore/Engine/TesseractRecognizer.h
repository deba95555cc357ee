#pragma once

// Internal to the engines: the text recogniser (Tesseract) behind VisionOCREngine.

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace trelk::TesseractRecognizer {

// One recognised line in raster pixels (y down).
struct Line {
    QString text;
    QRect bounds;
    // One box per UTF-16 code unit of `text`; a null box for the blanks between words and for
    // characters the recogniser could not place.
    std::vector<QRect> unitBounds;
    // How sure the recogniser is of the line, 0 to 100.
    float confidence = 0;
    // How sure it is of each word of the line, in order.
    std::vector<float> wordConfidences;
};

// Which way the text of an image faces, as orientation detection sees it.
struct OrientationGuess {
    // Quarter turns clockwise that make the text upright (0 to 3).
    int clockwiseQuarterTurns = 0;
    // 15 or more is fairly sure; below 2 is a guess.
    float confidence = 0;
};

// Recognises the lines of an image at `dotsPerInch` (0: the image's own resolution). Each thread keeps
// its own recogniser, made on first use. Throws VisionOCRError::recognitionFailed when the recogniser
// cannot start (its language data is missing) or cannot read the image, and WorkCancelled when the
// calling thread's job is stopped (the recogniser checks between words).
std::vector<Line> recognizeLines(const QImage& image, int dotsPerInch = 0);

// The resolution an image is read at: `dotsPerInch`, or for 0 the image's own, taken as 300 when it
// states none below 70.
int resolutionOf(const QImage& image, int dotsPerInch);

// For tests, which cannot see inside the recogniser: called on the recognising thread before each
// word it reads (the line recogniser takes a line's text as one word). Set while nothing is
// recognised.
void setWordProbe(std::function<void()> probe);

// How many recognisers have been loaded in this process (one per thread that recognised).
int modelLoadCount();

// Orientation detection (Tesseract's, with Debian's osd.traineddata). Nothing when the detector
// cannot decide (too little text) or is not installed; it never throws.
std::optional<OrientationGuess> detectOrientation(const QImage& image, int dotsPerInch = 0);

} // namespace trelk::TesseractRecognizer
