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

// What the recogniser read on a raster, and which way up.
struct UprightReading {
    Straightening straightening;
    // Line and character boxes in the straightened image's pixels.
    std::vector<TesseractRecognizer::Line> lines;
    // Maps the straightened image's pixels back onto the raster.
    QTransform straightenedToRaster;
    // The lines' confidence, weighted by their characters; nothing when no text was read.
    std::optional<double> confidence;
    // False when most characters came without a box: the recogniser read the text sideways, as
    // vertical lines, and only the lines can be placed.
    bool charactersPlaced = true;

    bool isReliable() const { return !confidence || *confidence >= reliableConfidence; }
};

// Recognises a raster the way up its text reads: levels it and reads it; unless that reads clearly,
// asks orientation detection which way up it is and reads it that way, and when that does not settle
// it either, every other way up, keeping the reading whose characters are placed and that the
// recogniser is surest of. Throws VisionOCRError as TesseractRecognizer::recognizeLines does.
UprightReading recogniseUpright(const QImage& raster, int dotsPerInch);

} // namespace trelk::PageOrientation
