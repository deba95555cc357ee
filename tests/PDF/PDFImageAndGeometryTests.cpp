/*
 * Checks page geometry and image handling: placing a picture on a new page through a transform,
 * decoding image bytes, keeping a free-text callout's line and inner rectangle relative to its
 * bounds, fractional media and crop boxes, user units, and rotations that are not quarter turns.
 * Most checks render a page and read the pixel colour at a page point mapped through
 * pageToImageTransform. Several checks write the document to a temporary folder and compare it
 * with what mutool, pdfinfo or convert report or draw. The helpers build a two-colour picture and
 * a hand-assembled one-page file whose red corner gives a known spot to look for.
 */
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "PDF/PDFImageReader.h"
#include "Engine/PDFDocumentEngine.h"
#include "Support/HandMadePDF.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Left half red, right half blue.
QByteArray halvesPNG()
{
    // Columns 0..19 of each row end up red and 20..39 blue, so any point mapped into the picture's
    // left half must read red.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 200));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, QColor(220, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded bytes are returned, not the QImage, because the insert and read calls tested here
    // take encoded data.
    image.save(&buffer, "PNG");
    return bytes;
}

QColor colorAt(const PDFPage& page, const QPointF& point)
{
    // The render and the transform use the same scale 2, so the looked-up pixel matches the
    // raster; coordinates are truncated, so a point right on a colour edge may fall either side.
    const QImage image = page.render(2.0);
    const QPointF pixel = page.pageToImageTransform(2.0).map(point);
    return image.pixelColor(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
}

// Loose thresholds allow for antialiasing and colour conversion: the picture's red (220, 30, 30)
// and blue (30, 60, 200) pass, and white fails both.
bool isRed(const QColor& color) { return color.red() > 180 && color.blue() < 80; }
bool isBlue(const QColor& color) { return color.blue() > 160 && color.red() < 80; }

} // namespace

TEST(PDFDocument, PlacedImagePageDrawsTheImageThroughItsTransform)
{
    PDFDocument document;
    // Stored 40 x 20 picture turned a quarter clockwise into the rectangle (100, 100, 20, 40):
    // its left (red) half ends up on top.
    const QTransform quarterTurn(0, -40, 20, 0, 100, 140);
    document.insertImagePage(0, halvesPNG(), QSizeF(200, 200), quarterTurn);
    // This second, unturned placement maps the unit square to x 50..90 and y 50..70, with red over
    // x 50..70.
    document.insertImagePage(1, halvesPNG(), QSizeF(200, 200), QTransform(40, 0, 0, 20, 50, 50));
    ASSERT_EQ(document.pageCount(), 2);

    const PDFPage turned = document.pageAtIndex(0);
    EXPECT_EQ(turned.boundsForBox(), QRectF(0, 0, 200, 200));
    // (110, 130) lies in y 120..140, the red half; (110, 110) lies in the blue half; (60, 60) is
    // outside the picture and shows the white page.
    EXPECT_TRUE(isRed(colorAt(turned, QPointF(110, 130))));
    EXPECT_TRUE(isBlue(colorAt(turned, QPointF(110, 110))));
    EXPECT_EQ(colorAt(turned, QPointF(60, 60)), QColor(Qt::white));

    const PDFPage plain = document.pageAtIndex(1);
    // (60, 60) and (80, 60) sit either side of x = 70, the seam between the halves.
    EXPECT_TRUE(isRed(colorAt(plain, QPointF(60, 60))));
    EXPECT_TRUE(isBlue(colorAt(plain, QPointF(80, 60))));
    EXPECT_EQ(colorAt(plain, QPointF(150, 150)), QColor(Qt::white));

    // A failed decode must throw PDFError and leave the count at 2, so a bad insert adds no page.
    EXPECT_THROW(document.insertImagePage(2, QByteArray("not an image"), QSizeF(200, 200), QTransform()), PDFError);
    EXPECT_EQ(document.pageCount(), 2);
}

TEST(PDFImageReader, ReadsFormatsWithoutAQtReaderAndRejectsGarbage)
{
    QTemporaryDir folder;
    const QString source = writeFile(folder.filePath(QStringLiteral("halves.png")), halvesPNG());
    const QString tiff = folder.filePath(QStringLiteral("halves.tiff"));
    int exitCode = -1;
    // The TIFF comes from the external convert tool, made from the same PNG; a non-zero exit code
    // ends the test before the file is read.
    runTool(QStringLiteral("convert"), {source, tiff}, &exitCode);
    ASSERT_EQ(exitCode, 0);

    const QImage image = PDFImageReader::read(readFile(tiff));
    ASSERT_EQ(image.size(), QSize(40, 20));
    EXPECT_TRUE(isRed(image.pixelColor(5, 10)));
    EXPECT_TRUE(isBlue(image.pixelColor(35, 10)));
    EXPECT_EQ(PDFImageReader::read(halvesPNG()).size(), QSize(40, 20));
    // Unreadable input and empty input both give a null QImage rather than an exception.
    EXPECT_TRUE(PDFImageReader::read(QByteArray("garbage")).isNull());
    EXPECT_TRUE(PDFImageReader::read(QByteArray()).isNull());
}

TEST(PDFAnnotation, CalloutLineAndInnerRectSurviveSaveAndFollowMoves)
{
    QTemporaryDir folder;
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Callouts")}}));
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation callout(QRectF(100, 100, 200, 100), PDFAnnotationSubtype::freeText);
    // The callout points and the inner rectangle are relative to the bounds' lower-left corner
    // (100, 100).
    callout.setCalloutLinePoints({QPointF(10, 10), QPointF(60, 40)});
    callout.setInnerRect(QRectF(60, 40, 130, 50));
    page.addAnnotation(callout);
    const QString path = writeFile(folder.filePath(QStringLiteral("callout.pdf")), document->dataRepresentation());
    const QString shown = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("pages/1/Annots/1")});
    EXPECT_TRUE(shown.contains(QStringLiteral("/IT /FreeTextCallout"))) << shown.toStdString();
    // /CL is written in page space, each point plus (100, 100): (10,10) becomes 110 110 and
    // (60,40) becomes 160 140.
    EXPECT_TRUE(shown.contains(QStringLiteral("/CL [ 110 110 160 140 ]"))) << shown.toStdString();
    // /RD holds the margins between bounds and inner rectangle as left, top, right, bottom: left
    // 60, top 100 − (40 + 50) = 10, right 200 − (60 + 130) = 10, bottom 40.
    EXPECT_TRUE(shown.contains(QStringLiteral("/RD [ 60 10 10 40 ]"))) << shown.toStdString();

    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    PDFAnnotation read = reopened->pageAtIndex(0).annotations().front();
    ASSERT_EQ(read.calloutLinePoints().size(), 2u);
    EXPECT_EQ(read.calloutLinePoints()[0], QPointF(10, 10));
    EXPECT_EQ(read.innerRect(), QRectF(60, 40, 130, 50));

    // Moving keeps both relative to the bounds; doubling the size doubles them.
    read.setBounds(QRectF(150, 120, 200, 100));
    EXPECT_EQ(read.calloutLinePoints()[1], QPointF(60, 40));
    EXPECT_EQ(read.innerRect(), QRectF(60, 40, 130, 50));
    read.setBounds(QRectF(150, 120, 400, 200));
    // Width and height both double (200 to 400, 100 to 200), so (60, 40) becomes (120, 80) and the
    // inner rectangle becomes (120, 80, 260, 100).
    EXPECT_EQ(read.calloutLinePoints()[1], QPointF(120, 80));
    EXPECT_EQ(read.innerRect(), QRectF(120, 80, 260, 100));

    // An inner rectangle is kept inside the bounds; an empty list removes the callout line.
    read.setInnerRect(QRectF(-20, -20, 100, 100));
    // The rectangle is clipped, not shifted: −20..80 on each axis, intersected with 0..400 by
    // 0..200, leaves (0, 0, 80, 80).
    EXPECT_EQ(read.innerRect(), QRectF(0, 0, 80, 80));
    read.setCalloutLinePoints({});
    EXPECT_TRUE(read.calloutLinePoints().empty());
    PDFAnnotation plain(QRectF(0, 0, 30, 20), PDFAnnotationSubtype::square);
    // With no inner rectangle set, it reads as the whole bounds in relative coordinates.
    EXPECT_EQ(plain.innerRect(), QRectF(0, 0, 30, 20));
}

TEST(PDFPage, MediaBoxCanBeSetToFractionalPoints)
{
    QTemporaryDir folder;
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("A4")}}));
    PDFPage page = document->pageAtIndex(0);
    // Without a box argument the media box is set; the crop box is given separately.
    page.setBoundsForBox(QRectF(0, 0, 595.28, 841.89));
    page.setBoundsForBox(QRectF(10, 10, 500, 800), PDFDisplayBox::cropBox);
    const QString path = writeFile(folder.filePath(QStringLiteral("a4.pdf")), document->dataRepresentation());
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    const QRectF media = reopened->pageAtIndex(0).boundsForBox();
    // Fractional values are compared within 0.01 rather than exactly after the save and reopen.
    EXPECT_NEAR(media.width(), 595.28, 0.01);
    EXPECT_NEAR(media.height(), 841.89, 0.01);
    EXPECT_EQ(reopened->pageAtIndex(0).boundsForBox(PDFDisplayBox::cropBox), QRectF(10, 10, 500, 800));
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("MediaBox:\\s+0\\.00\\s+0\\.00\\s+595\\.28\\s+841\\.89"))))
        << info.toStdString();
    // pdfinfo's page size follows the crop box, 500 × 800, not the media box.
    EXPECT_TRUE(info.contains(QStringLiteral("Page size:       500 x 800 pts"))) << info.toStdString();
}

namespace {

// One page whose box is 306 x 396 user units of 2 points each, red in its lower left 50 x 50 units.
QByteArray userUnitPDF(const QByteArray& extraPageEntries = {})
{
    // The references assume objects are numbered 1 to 4 in list order; extraPageEntries is spliced
    // into the page dictionary so callers can add keys such as /Rotate.
    return assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 306 396] /UserUnit 2 /Contents 4 0 R " + extraPageEntries
                            + " >>",
                        streamObject({}, "1 0 0 rg 0 0 50 50 re f")});
}

} // namespace

TEST(PDFPage, UserUnitScalesSizesAndRastersAlike)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("units.pdf")), userUnitPDF());
    auto document = PDFDocument::openFile(path);
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);
    // Page space stays the file's own units; what is shown and drawn is in points.
    EXPECT_EQ(page.boundsForBox(), QRectF(0, 0, 306, 396));
    EXPECT_DOUBLE_EQ(page.userUnit(), 2);
    // Display size is the box times the user unit: 306 × 2 = 612 and 396 × 2 = 792.
    EXPECT_EQ(page.displaySize(), QSizeF(612, 792));
    // The thumbnail keeps the displayed aspect ratio: 100 × 612 / 792 ≈ 77.3, giving 77 × 100.
    EXPECT_EQ(page.thumbnail(QSize(100, 100)).size(), QSize(77, 100));

    const QImage ours = page.render(1.0);
    // mutool at 72 dpi draws one pixel per point, the same scale as render(1.0).
    const QImage reference = renderWithMuTool(path, 1, 72);
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(ours.size(), reference.size());
    EXPECT_LT(compareImages(ours, reference).mean, 1.0);
    // (45, 45) is inside the red 0..50 square; scaled by 2 and flipped, it lands at (90, 792 −
    // 90), while (55, 55), just outside the square, must not be red.
    const QPointF red = page.pageToImageTransform(1.0).map(QPointF(45, 45));
    EXPECT_NEAR(red.x(), 90, 0.5);
    EXPECT_NEAR(red.y(), 792 - 90, 0.5);
    EXPECT_TRUE(isRed(ours.pixelColor(red.toPoint())));
    EXPECT_FALSE(isRed(ours.pixelColor(page.pageToImageTransform(1.0).map(QPointF(55, 55)).toPoint())));

    // A blank page inserted after it has the same size on paper.
    ASSERT_EQ(PDFDocumentEngine::insertBlankPage(*document, 0), std::optional<int>(1));
    EXPECT_EQ(document->pageAtIndex(1).displaySize(), QSizeF(612, 792));
}

TEST(PDFPage, RotationThatIsNotAQuarterTurnReadsAsTheEngineDrawsIt)
{
    QTemporaryDir folder;
    // Stored /Rotate and the quarter turn it is drawn with.
    const std::vector<std::pair<int, int>> cases{{0, 0},     {44, 0},    {45, 90},  {134, 90},  {135, 180}, {225, 270},
                                                 {300, 270}, {315, 0},   {-45, 0},  {-46, 270}, {450, 90}};
    for (const auto& [degrees, drawn] : cases) {
        SCOPED_TRACE(degrees);
        const QString path = writeFile(folder.filePath(QStringLiteral("rotated%1.pdf").arg(degrees)),
                                       userUnitPDF("/Rotate " + QByteArray::number(degrees)));
        auto document = PDFDocument::openFile(path);
        ASSERT_TRUE(document);
        const PDFPage page = document->pageAtIndex(0);
        const QImage reference = renderWithMuTool(path, 1, 72);
        ASSERT_FALSE(reference.isNull());
        EXPECT_EQ(page.rotation(), drawn);
        // The displayed size must equal the engine's raster, so width and height swap exactly when
        // the drawn turn is 90 or 270.
        EXPECT_EQ(page.displaySize().toSize(), reference.size());
        const QImage ours = page.render(1.0);
        ASSERT_EQ(ours.size(), reference.size());
        EXPECT_LT(compareImages(ours, reference).mean, 1.0);
        // The red corner lands where the engine draws it.
        const QPointF red = page.pageToImageTransform(1.0).map(QPointF(25, 25));
        // The point is checked in the reference raster, so the transform is measured against the
        // engine's drawing and not only against the page's own render.
        EXPECT_TRUE(isRed(reference.pixelColor(red.toPoint())));
    }
}
