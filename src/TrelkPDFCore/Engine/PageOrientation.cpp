#include "Engine/PageOrientation.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace trelk::PageOrientation {

namespace {

// The skew is measured on a copy whose long side is at most this many pixels: text lines stay
// several pixels high and apart, and the search stays quick.
constexpr int measuringSide = 1000;
// Grey levels below this count as ink.
constexpr int inkLevel = 160;
// Fewer ink pixels than this show no lines to measure.
constexpr size_t fewestInkPixels = 200;
// A reading of the raster as it is at this confidence or more is taken without asking which way up
// the page is: text upside down or on end never reads this well.
constexpr double clearConfidence = 80;
// Orientation detection at this confidence or more is taken at its word when the text then reads well.
constexpr float sureOrientation = 2;
// A skew is taken only when it sharpens the rows of ink by this much over the raster as it is: a
// photograph or a blank page has no angle worth turning it by.
constexpr double leastGain = 1.1;

// The ink pixels of a reduced grey copy, relative to its centre; `radius` gets its half diagonal.
std::vector<QPointF> inkPixels(const QImage& image, double* radius)
{
    QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int longSide = std::max(gray.width(), gray.height());
    if (longSide > measuringSide) {
        const double scale = double(measuringSide) / longSide;
        gray = gray.scaled(std::max(1, qRound(gray.width() * scale)), std::max(1, qRound(gray.height() * scale)),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const double centreX = gray.width() / 2.0;
    const double centreY = gray.height() / 2.0;
    *radius = std::hypot(centreX, centreY);
    std::vector<QPointF> ink;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (row[x] < inkLevel)
                ink.emplace_back(x + 0.5 - centreX, y + 0.5 - centreY);
        }
    }
    return ink;
}

// How sharply the ink falls into rows, across or down the image, once turned back by `degrees`: the
// sum of the squared ink counts of one-pixel bands, the larger of the two directions.
double sharpness(const std::vector<QPointF>& ink, double radius, double degrees)
{
    const double radians = qDegreesToRadians(degrees);
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    const int bandCount = static_cast<int>(std::ceil(2 * radius)) + 2;
    std::vector<int> across(static_cast<size_t>(bandCount), 0);
    std::vector<int> down(static_cast<size_t>(bandCount), 0);
    for (const QPointF& point : ink) {
        // Coordinates in the image turned back by the angle, shifted to start at 0.
        const double row = point.y() * cosine - point.x() * sine + radius;
        const double column = point.x() * cosine + point.y() * sine + radius;
        ++across[static_cast<size_t>(std::clamp(static_cast<int>(row), 0, bandCount - 1))];
        ++down[static_cast<size_t>(std::clamp(static_cast<int>(column), 0, bandCount - 1))];
    }
    const auto sumOfSquares = [](const std::vector<int>& bands) {
        std::int64_t sum = 0;
        for (int count : bands)
            sum += std::int64_t(count) * count;
        return double(sum);
    };
    return std::max(sumOfSquares(across), sumOfSquares(down));
}

UprightReading readAt(const QImage& raster, int dotsPerInch, const Straightening& straightening)
{
    UprightReading reading;
    reading.straightening = straightening;
    reading.lines = TesseractRecognizer::recognizeLines(straightened(raster, straightening), dotsPerInch);
    reading.straightenedToRaster = rasterToStraightened(raster.size(), straightening).inverted();
    double weighted = 0;
    int characters = 0;
    int placed = 0;
    for (const auto& line : reading.lines) {
        for (qsizetype i = 0; i < line.text.size(); ++i) {
            if (line.text.at(i).isSpace())
                continue;
            weighted += line.confidence;
            ++characters;
            if (static_cast<size_t>(i) < line.unitBounds.size() && !line.unitBounds[static_cast<size_t>(i)].isNull())
                ++placed;
        }
    }
    if (characters > 0) {
        reading.confidence = weighted / characters;
        reading.charactersPlaced = placed * 2 >= characters;
    }
    return reading;
}

bool isBetter(const UprightReading& candidate, const UprightReading& best)
{
    if (!candidate.confidence)
        return false;
    if (candidate.charactersPlaced != best.charactersPlaced)
        return candidate.charactersPlaced;
    return !best.confidence || *candidate.confidence > *best.confidence;
}

} // namespace

double estimateSkew(const QImage& image)
{
    if (image.isNull())
        return 0;
    double radius = 0;
    const std::vector<QPointF> ink = inkPixels(image, &radius);
    if (ink.size() < fewestInkPixels)
        return 0;

    // Whole degrees first, then tenths around the best.
    double bestAngle = 0;
    double bestSharpness = sharpness(ink, radius, 0);
    const double level = bestSharpness;
    for (int degrees = -45; degrees <= 45; ++degrees) {
        const double value = sharpness(ink, radius, degrees);
        if (value > bestSharpness) {
            bestSharpness = value;
            bestAngle = degrees;
        }
    }
    const double coarse = bestAngle;
    for (int tenth = -10; tenth <= 10; ++tenth) {
        const double degrees = coarse + tenth / 10.0;
        if (tenth == 0 || degrees < -45 || degrees > 45)
            continue;
        const double value = sharpness(ink, radius, degrees);
        if (value > bestSharpness) {
            bestSharpness = value;
            bestAngle = degrees;
        }
    }
    if (bestSharpness < level * leastGain)
        return 0;
    return bestAngle;
}

QTransform rasterToStraightened(const QSize& rasterSize, const Straightening& straightening)
{
    QTransform turn;
    turn.rotate(straightening.clockwiseQuarterTurns * 90.0 - straightening.skewDegrees);
    const QRectF bounds = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(rasterSize)));
    return turn * QTransform::fromTranslate(-bounds.left(), -bounds.top());
}

QImage straightened(const QImage& raster, const Straightening& straightening)
{
    if (raster.isNull() || straightening == Straightening{})
        return raster;
    const QTransform toStraightened = rasterToStraightened(raster.size(), straightening);
    const QRectF bounds = toStraightened.mapRect(QRectF(QPointF(0, 0), QSizeF(raster.size())));
    // Rounding noise in the turn must not add a row or column.
    QImage result(std::max(1, static_cast<int>(std::ceil(bounds.width() - 1e-6))),
                  std::max(1, static_cast<int>(std::ceil(bounds.height() - 1e-6))), QImage::Format_Grayscale8);
    if (result.isNull())
        return {};
    result.fill(Qt::white);
    result.setDotsPerMeterX(raster.dotsPerMeterX());
    result.setDotsPerMeterY(raster.dotsPerMeterY());
    QPainter painter(&result);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setTransform(toStraightened);
    painter.drawImage(QPointF(0, 0), raster);
    painter.end();
    return result;
}

UprightReading recogniseUpright(const QImage& raster, int dotsPerInch)
{
    const double skew = estimateSkew(raster);
    // Most pages are upright: a reading this clear needs no second look.
    UprightReading best = readAt(raster, dotsPerInch, {skew, 0});
    if (!best.confidence || (best.charactersPlaced && *best.confidence >= clearConfidence))
        return best;

    // The detector needs a few lines of text to be sure, and the recogniser reads text standing on end
    // as vertical lines without character boxes, or text upside down as nonsense with some confidence.
    // Unless the detector is sure and its way up reads well, every way up is read, upside down first.
    const auto guess = TesseractRecognizer::detectOrientation(straightened(raster, {skew, 0}), dotsPerInch);
    const bool sure = guess && guess->confidence >= sureOrientation;
    const auto settles = [&](const UprightReading& reading) {
        return sure && reading.straightening.clockwiseQuarterTurns == guess->clockwiseQuarterTurns && reading.isReliable()
            && reading.charactersPlaced;
    };
    if (settles(best))
        return best;
    std::vector<int> order;
    for (int turns : {guess ? guess->clockwiseQuarterTurns : 2, 2, 1, 3}) {
        if (turns != 0 && std::find(order.begin(), order.end(), turns) == order.end())
            order.push_back(turns);
    }
    for (int turns : order) {
        UprightReading other = readAt(raster, dotsPerInch, {skew, turns});
        const bool settled = settles(other);
        if (isBetter(other, best))
            best = std::move(other);
        if (settled)
            break;
    }
    return best;
}

} // namespace trelk::PageOrientation
