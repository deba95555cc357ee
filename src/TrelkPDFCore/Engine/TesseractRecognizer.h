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

// A run of recognitions, held by whatever reads several images in a row (a run of pages, the readings
// of one page). Loading a recogniser takes a fifth of a second and it then holds about 20 MB: while a
// run is held, a recogniser that finished with an image is kept for the next image on any thread;
// when the last run held in the process ends, the kept recognisers are freed and the freed memory is
// given back to the system (by the background executor, soon after, when that run's job was
// stopped). Outside any run, a recogniser is freed as soon as its image is read.
class RecognitionRun {
public:
    RecognitionRun();
    ~RecognitionRun();
    RecognitionRun(const RecognitionRun&) = delete;
    RecognitionRun& operator=(const RecognitionRun&) = delete;
};

// Recognises the lines of an image at `dotsPerInch` (0: the image's own resolution), with a kept
// recogniser or a fresh one (see RecognitionRun). Throws VisionOCRError::recognitionFailed when the
// recogniser cannot start (its language data is missing) or cannot read the image, and WorkCancelled
// when the calling thread's job is stopped (the recogniser checks between words).
std::vector<Line> recognizeLines(const QImage& image, int dotsPerInch = 0);

// The resolution an image is read at: `dotsPerInch`, or for 0 the image's own, taken as 300 when it
// states none below 70.
int resolutionOf(const QImage& image, int dotsPerInch);

// For tests, which cannot see inside the recogniser: called on the recognising thread before each
// word it reads (the line recogniser takes a line's text as one word). Set while nothing is
// recognised.
void setWordProbe(std::function<void()> probe);

// How many text recognisers have been loaded in this process.
int modelLoadCount();
// How many recognisers (text and orientation) exist now, at work or kept.
int modelsHeld();

// Orientation detection (Tesseract's, with Debian's osd.traineddata). Nothing when the detector
// cannot decide (too little text) or is not installed; it never throws.
std::optional<OrientationGuess> detectOrientation(const QImage& image, int dotsPerInch = 0);

} // namespace trelk::TesseractRecognizer
