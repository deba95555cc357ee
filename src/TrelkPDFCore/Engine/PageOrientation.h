#pragma once

// Internal to the engines: a page raster is turned so that its text reads upright and level before
// it is recognised (scans are often stored upside down, sideways or askew), and what was found is
// mapped back onto the raster.

#include "Engine/TesseractRecognizer.h"

#include <QImage>
#include <QSize>
#include <QTransform>

#include <optional>
#include <vector>

namespace trelk::PageOrientation {

// Below this mean confidence (0 to 100) a reading is not to be trusted: the other ways up are tried,
// and a page that reads no better is reported as not read reliably.
constexpr double reliableConfidence = 60;
// On a blurred raster the recogniser drops dots and takes letters for others while still fairly sure
// of the word (84 for "hale@example" of "jordan.hale@example.org", read "jordan hale@example org"):
// there a reading is trusted only when it is at least this sure of every word. Sharp text reads at 90
// or more.
constexpr double sureWordConfidence = 90;

// How a raster is made upright: levelled first (turned back by its skew), then turned clockwise by
// quarter turns.
struct Straightening {
    // Clockwise angle of the text lines against the nearest axis, -45 to 45.
    double skewDegrees = 0;
    int clockwiseQuarterTurns = 0;

    bool operator==(const Straightening&) const = default;
};

// The clockwise angle in degrees, within [-45, 45], by which the text lines of `image` stand away from
// the nearest axis (lines running across the image or down it), to a tenth of a degree; 0 when no
// angle stands out (a blank page, a photograph).
double estimateSkew(const QImage& image);

// Maps raster pixels onto the straightened image, whose pixels are exactly the mapped raster's
// bounding box, starting at the origin.
QTransform rasterToStraightened(const QSize& rasterSize, const Straightening& straightening);
// The raster turned and levelled onto white, in grey; the raster itself when there is nothing to do.
QImage straightened(const QImage& raster, const Straightening& straightening);

// What a raster shows before it is read.
struct RasterSurvey {
    // The median width in pixels of the edges between ink and paper (steady rises and falls of grey
    // along its rows over at least a quarter of the grey range): 1 to 3 on a sharp raster; 0 when
    // there are none (blank paper, or text blurred past telling ink from paper).
    int edgeWidth = 0;
    // Out of focus: its edges are wider than a 28th of an inch. A blurred scan reads better sharpened.
    bool isBlurred = false;
    // Something is drawn on it: some patch about half a line of text high is clearly darker than the
    // paper. Blur spreads ink but keeps a patch's darkness; scanner dust is too small to darken one.
    bool hasMarks = false;
};
// `dotsPerInch` 0: the image's own resolution.
RasterSurvey surveyRaster(const QImage& image, int dotsPerInch);

// The image in grey with its edges steepened (unsharp masking): each pixel pushed away from the
// mean of about `sigma` pixels around it (a Gaussian) by `amount` times its distance from it.
QImage sharpened(const QImage& image, double sigma, double amount);

// What the recogniser read on a raster, and which way up.
struct UprightReading {
    Straightening straightening;
    // Line and character boxes in the straightened image's pixels.
    std::vector<TesseractRecognizer::Line> lines;
    // Maps the straightened image's pixels back onto the raster.
    QTransform straightenedToRaster;
    // The lines' confidence, weighted by their characters; nothing when no text was read.
    std::optional<double> confidence;
    // How sure the recogniser is of the word it is least sure of; 100 when no text was read.
    double leastWordConfidence = 100;
    // False when most characters came without a box: the recogniser read the text sideways, as
    // vertical lines, and only the lines can be placed.
    bool charactersPlaced = true;
    // Of the raster it was read from (for a sharpened copy, of the raster before sharpening).
    RasterSurvey raster;

    // What it says (or does not say) can be relied on: read with a mean confidence of at least
    // reliableConfidence and, from a blurred raster, every word with sureWordConfidence; not empty
    // where the raster shows marks (text too blurred or faint to make out).
    bool isReliable() const;
};

// Recognises a raster the way up its text reads: levels it and reads it; unless that reads clearly,
// asks orientation detection which way up it is and reads it that way, and when that does not settle
// it either, every other way up, keeping the reading whose characters are placed and that the
// recogniser is surest of. A blurred raster (surveyRaster) is read as it is and sharpened.
// Throws VisionOCRError as TesseractRecognizer::recognizeLines does.
//
// The readings worth searching, the one to use first: sharpening brings back characters that blur
// ran together and can break others, so a search for given words looks in both readings of a
// blurred raster.
std::vector<UprightReading> recogniseUprightReadings(const QImage& raster, int dotsPerInch);
// The first of them: the reading of the raster's text.
UprightReading recogniseUpright(const QImage& raster, int dotsPerInch);

} // namespace trelk::PageOrientation
