#include "Engine/PageOrientation.h"

#include "Background/BackgroundExecutor.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cmath>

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
    std::vector<double> across(static_cast<size_t>(bandCount), 0);
    std::vector<double> down(static_cast<size_t>(bandCount), 0);
    // Each pixel is shared between the two bands nearest its centre. Counted whole into one band, the
    // pixel grid itself turned by the angle fills the bands unevenly (at 45 degrees its diagonals
    // fall 0.7 pixels apart), which sharpens angles near 45 degrees over the text's own.
    const auto add = [bandCount](std::vector<double>& bands, double position) {
        const double clamped = std::clamp(position - 0.5, 0.0, double(bandCount - 2));
        const int band = static_cast<int>(clamped);
        const double share = clamped - band;
        bands[static_cast<size_t>(band)] += 1 - share;
        bands[static_cast<size_t>(band) + 1] += share;
    };
    for (const QPointF& point : ink) {
        // Coordinates in the image turned back by the angle, shifted to start at 0.
        add(across, point.y() * cosine - point.x() * sine + radius);
        add(down, point.x() * cosine + point.y() * sine + radius);
    }
    const auto sumOfSquares = [](const std::vector<double>& bands) {
        double sum = 0;
        for (double count : bands)
            sum += count * count;
        return sum;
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
        for (float word : line.wordConfidences)
            reading.leastWordConfidence = std::min(reading.leastWordConfidence, double(word));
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

// Edges that rise or fall by less than this many grey levels are texture, not ink against paper.
constexpr int edgeRise = 64;
// Steps of grey this small are noise within an edge or on the paper.
constexpr int greyNoise = 2;
// Edges are measured up to this width; wider ones count as this wide.
constexpr int widestEdge = 64;
// Edges wider than this (in inches) are out of focus.
constexpr double blurredEdgeInches = 1.0 / 28;
// Sharpening: the mean is taken over about the blur's own reach (a Gaussian's sigma is some 2.6
// times smaller than the width of the edge it makes), and each pixel pushed this far from it.
constexpr double edgeWidthPerSigma = 2.6;
constexpr double sharpeningAmount = 2;
// Marks are looked for in patches this many inches across (half a line of 12-point text), and show
// when a patch is this many grey levels darker than the paper.
constexpr double markPatchInches = 1.0 / 12;
constexpr int markDarkness = 24;

// One pass of a moving average `2 * radius + 1` pixels wide along the rows of `values`, or down its
// columns; beyond the image it goes on as at its edge.
void boxAverage(std::vector<float>& values, int width, int height, int radius, bool alongRows)
{
    const float window = static_cast<float>(2 * radius + 1);
    const auto rowOf = [width](std::vector<float>& of, int y) { return of.data() + static_cast<size_t>(y) * static_cast<size_t>(width); };
    if (alongRows) {
        std::vector<float> line(static_cast<size_t>(width));
        for (int y = 0; y < height; ++y) {
            float* rowValues = rowOf(values, y);
            std::copy(rowValues, rowValues + width, line.begin());
            const auto at = [&](int x) { return line[static_cast<size_t>(std::clamp(x, 0, width - 1))]; };
            float sum = 0;
            for (int x = -radius; x <= radius; ++x)
                sum += at(x);
            for (int x = 0; x < width; ++x) {
                rowValues[x] = sum / window;
                sum += at(x + radius + 1) - at(x - radius);
            }
        }
        return;
    }
    // Down the columns a row at a time, keeping each column's running sum.
    std::vector<float> source = values;
    std::vector<float> sums(static_cast<size_t>(width), 0.0f);
    const auto add = [&](int y, float sign) {
        const float* from = rowOf(source, std::clamp(y, 0, height - 1));
        for (int x = 0; x < width; ++x)
            sums[static_cast<size_t>(x)] += sign * from[x];
    };
    for (int y = -radius; y <= radius; ++y)
        add(y, 1);
    for (int y = 0; y < height; ++y) {
        float* out = rowOf(values, y);
        for (int x = 0; x < width; ++x)
            out[x] = sums[static_cast<size_t>(x)] / window;
        add(y + radius + 1, 1);
        add(y - radius, -1);
    }
}

// The Gaussian mean of `sigma` pixels around each pixel of a grey image, as three moving averages
// each way (their widths chosen so that together they spread as far as the Gaussian).
std::vector<float> gaussianMean(const QImage& gray, double sigma)
{
    const int width = gray.width();
    const int height = gray.height();
    std::vector<float> values(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = gray.constScanLine(y);
        std::copy(row, row + width, values.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxAverage(values, width, height, radius, true);
        boxAverage(values, width, height, radius, false);
    }
    return values;
}

// The median width of the edges along every other row.
int medianEdgeWidth(const QImage& gray)
{
    std::vector<int> widths(widestEdge + 1, 0);
    int edges = 0;
    for (int y = 0; y < gray.height(); y += 2) {
        const uchar* row = gray.constScanLine(y);
        // A run of steps one way: where it starts (the last pixel before its first step) and ends.
        int start = 0;
        int direction = 0;
        int end = 0;
        const auto closeRun = [&] {
            if (direction != 0 && std::abs(row[end] - row[start]) >= edgeRise) {
                ++widths[static_cast<size_t>(std::min(widestEdge, end - start))];
                ++edges;
            }
        };
        for (int x = 1; x < gray.width(); ++x) {
            const int step = row[x] - row[x - 1];
            const int stepDirection = step > greyNoise ? 1 : step < -greyNoise ? -1 : 0;
            if (stepDirection == 0)
                continue;
            if (stepDirection != direction) {
                closeRun();
                start = x - 1;
                direction = stepDirection;
            }
            end = x;
        }
        closeRun();
    }
    int counted = 0;
    for (int width = 0; width <= widestEdge && edges > 0; ++width) {
        counted += widths[static_cast<size_t>(width)];
        if (counted * 2 >= edges)
            return width;
    }
    return 0;
}

// Whether some patch of the image is clearly darker than its paper (the lightest tenth of the patches).
bool showsMarks(const QImage& gray, int dotsPerInch)
{
    const double patch = std::max(1.0, dotsPerInch * markPatchInches);
    const QImage patches = gray.scaled(std::max(1, qRound(gray.width() / patch)), std::max(1, qRound(gray.height() / patch)),
                                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<int> levels;
    levels.reserve(static_cast<size_t>(patches.width()) * static_cast<size_t>(patches.height()));
    for (int y = 0; y < patches.height(); ++y) {
        const uchar* row = patches.constScanLine(y);
        levels.insert(levels.end(), row, row + patches.width());
    }
    const auto paper = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() * 9 / 10);
    std::nth_element(levels.begin(), paper, levels.end());
    const int darkest = *std::min_element(levels.begin(), levels.end());
    return *paper - darkest >= markDarkness;
}

} // namespace

RasterSurvey surveyRaster(const QImage& image, int dotsPerInch)
{
    RasterSurvey survey;
    if (image.isNull())
        return survey;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int resolution = TesseractRecognizer::resolutionOf(image, dotsPerInch);
    survey.edgeWidth = medianEdgeWidth(gray);
    survey.isBlurred = survey.edgeWidth > resolution * blurredEdgeInches;
    survey.hasMarks = showsMarks(gray, resolution);
    return survey;
}

QImage sharpened(const QImage& image, double sigma, double amount)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || !(sigma > 0))
        return gray;
    const std::vector<float> mean = gaussianMean(gray, sigma);
    QImage result(gray.size(), QImage::Format_Grayscale8);
    result.setDotsPerMeterX(image.dotsPerMeterX());
    result.setDotsPerMeterY(image.dotsPerMeterY());
    const auto width = static_cast<size_t>(gray.width());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* source = gray.constScanLine(y);
        const float* around = mean.data() + static_cast<size_t>(y) * width;
        uchar* out = result.scanLine(y);
        for (size_t x = 0; x < width; ++x) {
            const double value = source[x] + amount * (source[x] - around[x]);
            out[x] = static_cast<uchar>(std::clamp(std::lround(value), 0L, 255L));
        }
    }
    return result;
}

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
        // The search takes a good part of a second on a busy machine: a stopped job ends it.
        BackgroundExecutor::throwIfStopped();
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

namespace {

UprightReading readUpright(const QImage& raster, int dotsPerInch)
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

} // namespace

bool UprightReading::isReliable() const
{
    if (!confidence)
        return !raster.hasMarks;
    return *confidence >= reliableConfidence && (!raster.isBlurred || leastWordConfidence >= sureWordConfidence);
}

std::vector<UprightReading> recogniseUprightReadings(const QImage& raster, int dotsPerInch)
{
    const RasterSurvey survey = surveyRaster(raster, dotsPerInch);
    std::vector<UprightReading> readings{readUpright(raster, dotsPerInch)};
    if (survey.isBlurred) {
        BackgroundExecutor::throwIfStopped();
        const double sigma = survey.edgeWidth / edgeWidthPerSigma;
        readings.push_back(readUpright(sharpened(raster, sigma, sharpeningAmount), dotsPerInch));
        if (isBetter(readings[1], readings[0]))
            std::swap(readings[0], readings[1]);
    }
    for (UprightReading& reading : readings)
        reading.raster = survey;
    return readings;
}

UprightReading recogniseUpright(const QImage& raster, int dotsPerInch)
{
    return recogniseUprightReadings(raster, dotsPerInch).front();
}

} // namespace trelk::PageOrientation
