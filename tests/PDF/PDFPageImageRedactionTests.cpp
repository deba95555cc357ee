// Blacking out image pixels in the image objects themselves: a page that draws the same image
// (here page 2, which shows all of it) loses the pixels that lay under a region of page 1.

#include "Engine/ImageEncoding.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFMarkedContent.h"
#include "Support/HandMadePDF.h"


#include <gtest/gtest.h>

#include <optional>

using namespace trelk;
using namespace trelk::test;

namespace {

QByteArray repeated(char byte, int count)
{
    return QByteArray(count, byte);
}

QByteArray blueJPEG()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    return ImageEncoding::jpeg(image, 100);
}

// How an 8 × 8 image is made: its object (number 8), objects from number 10 on, and what page 2
// sets before drawing it.
struct ImageKind {
    const char* name;
    QByteArray image;
    std::vector<QByteArray> extraObjects;
    QByteArray paint;
    // What the left half of the image shows afterwards: black, or the stencil's paint.
    QColor blackedOut = Qt::black;
    // An image too large to decode is blacked out whole (a stencil paints whole).
    bool whole = false;
};

QByteArray image(const QByteArray& entries, const QByteArray& samples)
{
    return streamObject("/Type /XObject /Subtype /Image /Width 8 /Height 8 " + entries, samples);
}

const std::vector<ImageKind>& imageKinds()
{
    static const std::vector<ImageKind> kinds = {
        {"Grey", image("/ColorSpace /DeviceGray /BitsPerComponent 8", repeated('\xC8', 64)), {}, ""},
        {"RGBJpeg", image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", blueJPEG()), {}, ""},
        {"CMYK", image("/ColorSpace /DeviceCMYK /BitsPerComponent 8", QByteArray("\xFF\x00\x00\x00", 4).repeated(64)), {}, ""},
        {"Indexed", image("/ColorSpace [/Indexed /DeviceRGB 1 <00FF00FF0000>] /BitsPerComponent 8", repeated('\x01', 64)), {}, ""},
        {"FourBitsDecodedInverted", image("/ColorSpace /DeviceGray /BitsPerComponent 4 /Decode [1 0]", repeated('\x33', 32)), {}, ""},
        {"SoftMask", image("/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 10 0 R", QByteArray("\x00\xFF\x00", 3).repeated(64)),
         {image("/ColorSpace /DeviceGray /BitsPerComponent 8", repeated('\x00', 64))}, ""},
        {"ColourKey", image("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [0 10]", repeated('\x00', 64)), {}, ""},
        {"Stencil", image("/ImageMask true /BitsPerComponent 1", repeated('\xFF', 8)), {}, "1 0 0 rg ", Qt::red},
        {"ExplicitMask", image("/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 10 0 R", repeated('\xC8', 64)),
         {image("/ImageMask true /BitsPerComponent 1", repeated('\xFF', 8))}, ""},
        // Inverted, so that the samples missing from its data read as white.
        {"TooLargeToDecode", streamObject("/Type /XObject /Subtype /Image /Width 12000 /Height 12000 /ColorSpace /DeviceGray"
                                          " /BitsPerComponent 8 /Decode [1 0]", repeated('\x00', 64)),
         {}, "", Qt::black, true},
        {"StencilTooLargeToRead", streamObject("/Type /XObject /Subtype /Image /Width 12000 /Height 12000 /ImageMask true"
                                               " /BitsPerComponent 1 /Decode [1 0]", repeated('\x00', 64)),
         {}, "1 0 0 rg ", Qt::red, true},
    };
    return kinds;
}

// How page 1 draws the grey image (directly, or through object 10, named /Fm as a form, /Tiles as a
// pattern, /Pictures as a font and in the soft mask of /Masked), and the region (page space) over
// the left half of it.
struct Placement {
    const char* name;
    QByteArray content;
    QByteArray pageEntries;
    std::vector<QByteArray> extraObjects; // from number 10 on
    QRectF region;
    // Points of page 2 (which draws the image over 100...300 × 100...300) that turn black, and
    // points that stay as they were.
    std::vector<QPointF> blackened;
    std::vector<QPointF> unchanged;
};

const std::vector<QPointF> leftHalf = {{110, 110}, {150, 200}, {190, 290}};
const std::vector<QPointF> rightHalf = {{210, 110}, {250, 200}, {290, 290}};

const std::vector<Placement>& placements()
{
    static const std::vector<Placement> list = {
        {"ThroughAScaledForm", "/Fm Do", "", {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Matrix [2 0 0 2 0 0]"
                                                            " /Resources << /XObject << /Im 8 0 R >> >>",
                                                            "q 100 0 0 100 50 50 cm /Im Do Q")},
         QRectF(100, 100, 100, 200), leftHalf, rightHalf},
        {"InAnAnnotationLook", "", "/Annots [10 0 R]",
         {"<< /Type /Annot /Subtype /Stamp /Rect [100 100 300 300] /Name /Custom /AP << /N 11 0 R >> >>",
          streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im 8 0 R >> >>", "/Im Do")},
         QRectF(100, 100, 100, 200), leftHalf, rightHalf},
        // Turned a quarter: the image's left half lies at the bottom.
        {"Turned", "q 0 200 -200 0 300 100 cm /Im Do Q", "", {}, QRectF(100, 100, 200, 100), leftHalf, rightHalf},
        // Only the part inside the crop box counts: the left quarter of the image.
        {"PartlyBeyondTheCropBox", "q 200 0 0 200 100 100 cm /Im Do Q", "/CropBox [0 0 150 400]", {}, QRectF(100, 100, 200, 200),
         {{110, 200}, {140, 200}}, {{160, 200}, {250, 200}}},
        {"ElsewhereOnThePage", "q 200 0 0 200 100 100 cm /Im Do Q", "", {}, QRectF(310, 310, 50, 50), {}, {{110, 110}, {290, 290}}},
        {"AsTheTileOfAPattern", "q /Pattern cs /Tiles scn 100 100 200 200 re f Q", "",
         {streamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 200 200] /XStep 200 /YStep 200"
                       " /Matrix [1 0 0 1 100 100] /Resources << /XObject << /Im 8 0 R >> >>",
                       "q 200 0 0 200 0 0 cm /Im Do Q")},
         QRectF(100, 100, 100, 200), leftHalf, rightHalf},
        {"InASoftMask", "q /Masked gs 0 g 100 100 200 200 re f Q", "",
         {streamObject("/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Group << /S /Transparency /CS /DeviceGray >>"
                       " /Resources << /XObject << /Im 8 0 R >> >>",
                       "q 200 0 0 200 100 100 cm /Im Do Q")},
         QRectF(100, 100, 100, 200), leftHalf, rightHalf},
        // A glyph of 100 units at 0.01 a unit, set at 200 points.
        {"InAType3Glyph", "BT /Pictures 200 Tf 100 100 Td (a) Tj ET", "",
         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 100 100] /FontMatrix [0.01 0 0 0.01 0 0] /CharProcs << /a 11 0 R >>"
          " /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [100] /Resources << /XObject << /Im 8 0 R >> >> >>",
          streamObject("", "100 0 d0 q 100 0 0 100 0 0 cm /Im Do Q")},
         QRectF(100, 100, 100, 200), leftHalf, rightHalf},
    };
    return list;
}

QByteArray twoPages(const QByteArray& imageObject, const QByteArray& page1Content, const QByteArray& page1Entries,
                    const QByteArray& page2Paint, const std::vector<QByteArray>& extraObjects)
{
    std::vector<QByteArray> objects = {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 400 400] >>",
        /* 3 */ "<< /Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 5 0 R " + page1Entries + " >>",
        /* 4 */ "<< /Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 6 0 R >>",
        /* 5 */ streamObject("", page1Content),
        /* 6 */ streamObject("", "q " + page2Paint + "200 0 0 200 100 100 cm /Im Do Q"),
        /* 7 */ "<< /XObject << /Im 8 0 R /Fm 10 0 R >> /Pattern << /Tiles 10 0 R >> /Font << /Pictures 10 0 R >>"
                " /ExtGState << /Masked << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> >> >> >>",
        /* 8 */ imageObject,
        /* 9 */ "null",
    };
    objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
    return assemblePDF(objects);
}

// Page 2 as drawn before and after page 1 blacks out `region`, and the file saved afterwards.
struct Outcome {
    QImage before;
    QImage after;
    QByteArray saved;
};

Outcome blackOutOnPageOne(const QByteArray& pdf, const QRectF& region)
{
    auto document = PDFDocument::fromData(pdf);
    if (!document)
        return {};
    Outcome outcome;
    outcome.before = document->pageAtIndex(1).render(1.0);
    PDFMarkedContent marked;
    marked.trace(document->pageAtIndex(0), {region});
    marked.blackOutImagePixels();
    outcome.saved = document->dataRepresentation();
    auto reopened = PDFDocument::fromData(outcome.saved);
    if (reopened)
        outcome.after = reopened->pageAtIndex(1).render(1.0);
    return outcome;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 60 && std::abs(a.green() - b.green()) < 60 && std::abs(a.blue() - b.blue()) < 60;
}

bool isDark(const QColor& color)
{
    return color.red() < 80 && color.green() < 80 && color.blue() < 80;
}

QPoint pixelOf(const QPointF& point)
{
    return QPoint(qRound(point.x()), qRound(400 - point.y()));
}

class ImageKinds : public testing::TestWithParam<ImageKind> {};
class ImagePlacements : public testing::TestWithParam<Placement> {};

void PrintTo(const ImageKind& kind, std::ostream* out)
{
    *out << kind.name;
}

void PrintTo(const Placement& placement, std::ostream* out)
{
    *out << placement.name;
}

} // namespace

TEST_P(ImageKinds, PixelsUnderTheRegionAreBlackOnEveryPageThatDrawsTheImage)
{
    const ImageKind& kind = GetParam();
    const auto [before, after, saved] = blackOutOnPageOne(
        twoPages(kind.image, "q " + kind.paint + "200 0 0 200 100 100 cm /Im Do Q", "", kind.paint, kind.extraObjects),
        QRectF(100, 100, 100, 200));
    ASSERT_FALSE(after.isNull());
    const auto blackedOut = [&](const QPointF& point) {
        const QColor drawn = after.pixelColor(pixelOf(point));
        EXPECT_TRUE(kind.blackedOut == Qt::black ? isDark(drawn) : near(drawn, kind.blackedOut))
            << point.x() << "," << point.y() << ": " << drawn.name().toStdString();
    };
    for (const QPointF& point : leftHalf)
        blackedOut(point);
    for (const QPointF& point : rightHalf) {
        if (kind.whole) {
            blackedOut(point);
            continue;
        }
        const QColor drawn = after.pixelColor(pixelOf(point));
        EXPECT_TRUE(near(drawn, before.pixelColor(pixelOf(point))))
            << point.x() << "," << point.y() << ": " << drawn.name().toStdString() << " was "
            << before.pixelColor(pixelOf(point)).name().toStdString();
    }
    // Around the image the page stays white.
    EXPECT_EQ(after.pixelColor(pixelOf({50, 50})), QColor(Qt::white));
}

INSTANTIATE_TEST_SUITE_P(PDFPageImageRedaction, ImageKinds, testing::ValuesIn(imageKinds()),
                         [](const testing::TestParamInfo<ImageKind>& info) { return std::string(info.param.name); });

TEST_P(ImagePlacements, TheRegionIsFoundInTheImageWhereverPageOneDrawsIt)
{
    const Placement& placement = GetParam();
    const auto [before, after, saved] = blackOutOnPageOne(
        twoPages(imageKinds().front().image, placement.content, placement.pageEntries, "", placement.extraObjects), placement.region);
    ASSERT_FALSE(after.isNull());
    for (const QPointF& point : placement.blackened)
        EXPECT_TRUE(isDark(after.pixelColor(pixelOf(point)))) << point.x() << "," << point.y();
    for (const QPointF& point : placement.unchanged)
        EXPECT_EQ(after.pixelColor(pixelOf(point)), before.pixelColor(pixelOf(point))) << point.x() << "," << point.y();
}

INSTANTIATE_TEST_SUITE_P(PDFPageImageRedaction, ImagePlacements, testing::ValuesIn(placements()),
                         [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });
