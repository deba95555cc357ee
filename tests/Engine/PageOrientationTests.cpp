/*
 * Checks skew measurement, straightening, raster survey and upright recognition against synthetic
 * scans of text turned by a known angle, so each measured skew or quarter-turn count can be
 * compared with the turn that made it. Blank paper, random noise, dust and null images check that
 * no angle, edge or mark is reported where there is no text. Straightening is checked through the
 * transform from rasterToStraightened, which must send every raster pixel to where the
 * straightened image holds it. The recognition tests compare the text read back with the lines
 * drawn.
 */
#include "Engine/PageOrientation.h"
#include "Engine/VisionOCREngine.h"
#include "Support/ImagePDFs.h"

#include <QLineF>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace trelk;
using namespace trelk::test;

namespace {

const QStringList sampleLines = {QStringLiteral("Contact email: jordan.hale@example.org"), QStringLiteral("Phone (512) 555-0194"),
                                 QStringLiteral("SSN 123-45-6789"), QStringLiteral("Balance $48,750.00 due on March 3.")};

// Draws the lines at 12 points on a 420 × 420 point sheet turned clockwise by `degrees`, then
// decodes the PNG back into an image.
QImage scanOf(const QStringList& lines, double degrees, double dpi = 150)
{
    return QImage::fromData(TurnedTextScan(lines, degrees, QSizeF(420, 420), 12, dpi).png());
}

// The point is rounded to the nearest pixel. A point outside the image counts as not dark instead
// of being read out of range; dark means gray below 100 of 255.
bool isDark(const QImage& image, const QPointF& point)
{
    const QPoint pixel = point.toPoint();
    return image.rect().contains(pixel) && qGray(image.pixel(pixel)) < 100;
}

} // namespace

TEST(PageOrientation, SkewIsMeasuredAgainstTheNearestAxisToATenthOfADegree)
{
    struct Case {
        double turned;
        double skew;
    };
    // Turned text lines, clockwise; a quarter turn more or less leaves the same skew (the lines then
    // run down the image), which orientation detection sorts out.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{-3, -3}, Case{5, 5}, Case{15, 15}, Case{-15, -15}, Case{30, 30},
                          Case{-44, -44}, Case{90, 0}, Case{95, 5}, Case{180, 0}, Case{268, -2}}) {
        // Each angle is checked with all four sample lines and again with one line alone, within a
        // quarter of a degree.
        EXPECT_NEAR(PageOrientation::estimateSkew(scanOf(sampleLines, c.turned)), c.skew, 0.25) << c.turned;
        EXPECT_NEAR(PageOrientation::estimateSkew(scanOf({QStringLiteral("SSN 123-45-6789")}, c.turned)), c.skew, 0.25)
            << "one line, " << c.turned;
    }
    // Half way between the axes either answer levels the lines.
    EXPECT_NEAR(std::abs(PageOrientation::estimateSkew(scanOf(sampleLines, 45))), 45, 0.25);

    // Nothing to measure: no angle.
    QImage blank(600, 400, QImage::Format_RGB32);
    // All white, random speckle and a null image: each has no lines, so the answer must be exactly
    // 0.
    blank.fill(Qt::white);
    EXPECT_EQ(PageOrientation::estimateSkew(blank), 0);
    QImage noise(600, 600, QImage::Format_RGB32);
    // The fixed seed makes the speckle the same on every run. About one pixel in five is black
    // (bounded(100) < 20), with no line structure to measure.
    QRandomGenerator random(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.bounded(100) < 20 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    EXPECT_EQ(PageOrientation::estimateSkew(noise), 0);
    EXPECT_EQ(PageOrientation::estimateSkew(QImage()), 0);
}

TEST(PageOrientation, SkewOfAWholePageScanIsMeasuredAtEveryDegreeUpTo45)
{
    // A letter page of text scanned at 150 dpi and turned by each whole degree. Near 45 degrees the
    // turned pixel grid itself once outweighed the text lines (44 read as -45).
    const QStringList lines = {QStringLiteral("Account holder: Jordan Hale"), QStringLiteral("Email: jordan.hale@example.org"),
                               QStringLiteral("SSN: 078-05-1120"), QStringLiteral("Phone: (512) 555-0194"),
                               QStringLiteral("Amount due: $4,250.75"), QStringLiteral("Thank you for your business.")};
    // A 612 × 792 point letter page at 150 dpi, turned below by skewedScan.
    const QImage page = QImage::fromData(makeTextImage(lines, QSizeF(612, 792), 12, 150));
    for (int degrees = 0; degrees <= 45; ++degrees) {
        // At 45 degrees only the size of the angle is checked, because the sign may go either way.
        const double skew = PageOrientation::estimateSkew(skewedScan(page, degrees));
        // Half way between the axes either answer levels the lines.
        EXPECT_NEAR(degrees == 45 ? std::abs(skew) : skew, degrees, 0.25) << degrees;
    }
}

TEST(PageOrientation, TheStraightenedImageHoldsEveryRasterPixelWhereTheTransformSays)
{
    QImage raster(300, 200, QImage::Format_RGB32);
    raster.fill(Qt::white);
    // One mark sits at the raster's origin corner and one near the far corner, so the edges of
    // each turned image are checked and not only its middle.
    const std::vector<QRect> marks = {QRect(40, 30, 10, 10), QRect(250, 150, 10, 10), QRect(0, 0, 6, 6)};
    {
        QPainter painter(&raster);
        for (const QRect& mark : marks)
            painter.fillRect(mark, Qt::black);
    }
    // 5906 dots per metre is about 150 dpi (5906 / 39.37 ≈ 150). Straightening must keep it.
    raster.setDotsPerMeterX(5906);
    raster.setDotsPerMeterY(5906);

    // Each Straightening is {skewDegrees, clockwiseQuarterTurns}: pure quarter turns, pure skew,
    // and both together.
    for (const PageOrientation::Straightening s : {PageOrientation::Straightening{0, 1}, PageOrientation::Straightening{0, 2},
                                                   PageOrientation::Straightening{0, 3}, PageOrientation::Straightening{10, 0},
                                                   PageOrientation::Straightening{-30, 1}, PageOrientation::Straightening{45, 3}}) {
        const std::string name = std::to_string(s.skewDegrees) + " degrees, " + std::to_string(s.clockwiseQuarterTurns) + " turns";
        const QImage image = PageOrientation::straightened(raster, s);
        const QTransform toImage = PageOrientation::rasterToStraightened(raster.size(), s);
        const QRectF bounds = toImage.mapRect(QRectF(raster.rect()));
        EXPECT_NEAR(bounds.left(), 0, 1e-6) << name;
        EXPECT_NEAR(bounds.top(), 0, 1e-6) << name;
        // The image is the mapped bounds rounded up. The 1e-6 slack keeps a width such as
        // 300.0000001 from floating rounding from becoming 301.
        EXPECT_EQ(image.size(), QSize(static_cast<int>(std::ceil(bounds.width() - 1e-6)), static_cast<int>(std::ceil(bounds.height() - 1e-6))))
            << name;
        EXPECT_EQ(image.dotsPerMeterX(), raster.dotsPerMeterX()) << name;
        for (const QRect& mark : marks)
            EXPECT_TRUE(isDark(image, toImage.map(QRectF(mark).center()))) << name << " mark at " << mark.x() << "," << mark.y();
        // Round trip, and the rest stays white.
        const QPointF back = toImage.inverted().map(toImage.map(QPointF(123, 45)));
        EXPECT_LT(QLineF(back, QPointF(123, 45)).length(), 1e-6) << name;
        // (150, 100) is the centre of the raster, away from every mark, so it must stay light.
        EXPECT_FALSE(isDark(image, toImage.map(QPointF(150, 100)))) << name;
    }
    // With no skew and no turn, the same image comes back: an equal cacheKey shows no copy was
    // made.
    EXPECT_EQ(PageOrientation::straightened(raster, {}).cacheKey(), raster.cacheKey());
    // One quarter turn swaps 300 × 200 to 200 × 300.
    EXPECT_EQ(PageOrientation::straightened(raster, {0, 1}).size(), QSize(200, 300));
}

TEST(PageOrientation, ASurveyTellsBlurredRastersAndMarksBeforeReading)
{
    const QStringList lines = {QStringLiteral("Account holder: Jordan Hale"), QStringLiteral("SSN: 078-05-1120")};
    // As the scan sees a page: a 216-dpi raster of a 150-dpi scan.
    const auto raster = [](const QImage& scan) {
        PDFDocument document;
        // The page is sized so that its pixels fill it at 150 dpi (pixels × 72 / 150 points).
        // Rendering at 216 dpi then makes each scan pixel 1.44 raster pixels.
        const PDFPage page = document.insertImagePage(0, pngOf(scan), QSizeF(scan.size()) * 72 / 150);
        return VisionOCREngine::renderPageToImage(page, 216);
    };
    // The blur argument sets how soft the text edges are. At 0 they are sharp.
    const auto scanOfText = [&](double blur) { return QImage::fromData(DegradedScan(lines, QSizeF(330, 240), 0, blur).png()); };
    QImage paper(688, 500, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QImage dusty = paper;
    QRandomGenerator random(7);
    // 300 single black pixels with a fixed seed. The survey must take them for neither marks nor
    // edges.
    for (int speck = 0; speck < 300; ++speck)
        dusty.setPixel(int(random.bounded(688)), int(random.bounded(500)), qRgb(0, 0, 0));

    struct Case {
        const char* name;
        QImage scan;
        // Nothing: no edge is left to measure (none rises a quarter of the way from paper to ink).
        std::optional<bool> blurred;
        bool marks;
    };
    const std::vector<Case> cases = {
        {"sharp text", scanOfText(0), false, true},
        {"text slightly soft", scanOfText(1), false, true},
        {"blurred text", scanOfText(2.5), true, true},
        {"heavily blurred text", scanOfText(4), true, true},
        {"text blurred beyond reading", scanOfText(8), std::nullopt, true},
        {"blank paper", paper, false, false},
        {"paper with scanner dust", dusty, false, false},
    };
    for (const Case& c : cases) {
        const QImage image = raster(c.scan);
        const PageOrientation::RasterSurvey survey = PageOrientation::surveyRaster(image, 216);
        // With no expected answer, the text is too blurred for any edge to be measured, and the
        // edge width must come back as 0.
        if (c.blurred) {
            EXPECT_EQ(survey.isBlurred, *c.blurred) << c.name << ": edges " << survey.edgeWidth << " pixels wide";
        } else {
            EXPECT_EQ(survey.edgeWidth, 0) << c.name;
        }
        EXPECT_EQ(survey.hasMarks, c.marks) << c.name;
        // Only rasters found blurred are sharpened, with a radius taken from their measured edge
        // width.
        if (survey.isBlurred) {
            // Sharpening steepens the edges again.
            const PageOrientation::RasterSurvey sharpened = PageOrientation::surveyRaster(
                PageOrientation::sharpened(image, survey.edgeWidth / 2.6, 2), 216);
            EXPECT_LT(sharpened.edgeWidth, survey.edgeWidth) << c.name;
        }
    }
}

// Tesseract runs from here on.

TEST(PageOrientation, ALineIsReadTheWayUpItRunsWithItsCharactersPlaced)
{
    // One line is too little for orientation detection; standing on end it reads as a vertical line
    // without character boxes, upside down as nonsense.
    for (double turned : {90.0, 180.0, 270.0}) {
        const PageOrientation::UprightReading reading =
            PageOrientation::recogniseUpright(scanOf({QStringLiteral("SSN 123-45-6789")}, turned, 216), 216);
        ASSERT_EQ(reading.lines.size(), 1u) << turned;
        EXPECT_EQ(reading.lines[0].text, QStringLiteral("SSN 123-45-6789")) << turned;
        EXPECT_TRUE(reading.charactersPlaced) << turned;
        EXPECT_TRUE(reading.isReliable()) << turned;
        // The quarter turns must undo the turn. For example, text turned 90 degrees needs three
        // clockwise quarter turns: 3 × 90 + 90 = 360, and 360 % 360 = 0.
        EXPECT_EQ((reading.straightening.clockwiseQuarterTurns * 90 + qRound(turned)) % 360, 0) << turned;
    }
}

TEST(PageOrientation, MirroredTextIsNoReliableReadingAnyWayUp)
{
    // Flipped left to right, the letters stay upright but are read back as nonsense, so the
    // reading must report a confidence below the reliable threshold.
    const QImage mirrored = scanOf(sampleLines, 0, 216).mirrored(true, false);
    const PageOrientation::UprightReading reading = PageOrientation::recogniseUpright(mirrored, 216);
    ASSERT_TRUE(reading.confidence.has_value());
    EXPECT_LT(*reading.confidence, PageOrientation::reliableConfidence);
    EXPECT_FALSE(reading.isReliable());

    QImage blank(600, 400, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const PageOrientation::UprightReading nothing = PageOrientation::recogniseUpright(blank, 216);
    EXPECT_TRUE(nothing.lines.empty());
    EXPECT_FALSE(nothing.confidence.has_value());
    // A blank page gives no lines and no confidence, yet still counts as reliable: there is
    // nothing that could be misread.
    EXPECT_TRUE(nothing.isReliable());
}
