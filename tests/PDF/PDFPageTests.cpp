/*
 * Exercises one page handle of a document built by makeTextPDF, where each test opens its own
 * document from bytes and works on page 0. The raster is checked for size at a scale and after
 * turning, the extracted text and the line-by-line selections, a copy's independence, and that
 * drawing a region gives exactly the matching crop of the whole drawing.
 */
#include "PDF/PDFDocument.h"
#include "Support/TestPDFs.h"

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

TEST(PDFPage, RasterIsUprightAtTheAskedScale)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"one"}, {"two"}}));
    PDFPage page = document->pageAtIndex(0);
    // A 612 x 792 page at scale 3 gives 1836 x 2376 pixels; setting rotation 90 swaps both the
    // raster and displaySize to landscape.
    EXPECT_EQ(page.render(3.0).size(), QSize(1836, 2376));
    page.setRotation(90);
    EXPECT_EQ(page.render(3.0).size(), QSize(2376, 1836));
    EXPECT_EQ(page.displaySize(), QSizeF(792, 612));
    // With 1'000'000 as the third argument, the call must give a null image rather than a raster.
    EXPECT_TRUE(page.render(3.0, true, 1'000'000).isNull());
}

TEST(PDFPage, TextAndSelections)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"First line here", "Second line here", "Third line here"}}));
    PDFPage page = document->pageAtIndex(0);
    EXPECT_EQ(page.string(), QStringLiteral("First line here\nSecond line here\nThird line here"));
    // Selecting over the page's default box takes in all three lines, which selectionsByLine then
    // splits into one selection each.
    const PDFSelection all = page.selectionForRect(page.boundsForBox());
    ASSERT_EQ(all.selectionsByLine().size(), 3u);
    EXPECT_EQ(all.selectionsByLine()[1].string(), QStringLiteral("Second line here"));
    const QRectF firstBox = all.lines()[0].bounds;
    EXPECT_NEAR(firstBox.left(), 72, 2);
    EXPECT_GT(firstBox.top(), 700);
    // The drag runs from x 72 at the first line's vertical centre to x 500 at the second line's,
    // so the result spans exactly those two lines, joined by a newline.
    const PDFSelection drag = page.selectionFromPoint(QPointF(72, firstBox.center().y()), QPointF(500, all.lines()[1].bounds.center().y()));
    EXPECT_EQ(drag.string(), QStringLiteral("First line here\nSecond line here"));
}

TEST(PDFPage, CopyIsIndependentAndKeepsRotation)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"original"}}));
    PDFPage page = document->pageAtIndex(0);
    page.setRotation(270);
    // The copy must not compare equal to the page it came from, yet it keeps the rotation of 270
    // and the text.
    const PDFPage copy = page.copy();
    ASSERT_FALSE(copy.isNull());
    EXPECT_NE(copy, page);
    EXPECT_EQ(copy.rotation(), 270);
    EXPECT_EQ(copy.string().trimmed(), QStringLiteral("original"));
}

TEST(PDFPage, RegionRasterMatchesThatPartOfTheWholeRaster)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Region of a rotated page"}}));
    PDFPage page = document->pageAtIndex(0);
    page.setRotation(90);
    const QImage whole = page.render(2.0);
    const QRectF region(60, 650, 200, 80);
    const QImage part = page.renderRegion(region, 2.0);
    // The expected pixels come from mapping the region through the same scale's page-to-image
    // transform and widening it to whole pixels; on this page turned 90 degrees the region raster
    // must equal that crop of the whole raster.
    const QRect pixels = page.pageToImageTransform(2.0).mapRect(region).toAlignedRect();
    ASSERT_EQ(part.size(), pixels.size());
    EXPECT_EQ(part, whole.copy(pixels));
}
