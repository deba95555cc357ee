#include "PDF/PDFDocument.h"
#include "PDF/PDFLink.h"
#include "Support/HandMadePDF.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Two pages. The first carries five links: to the second page at a point, a web address, a
// javascript: action, a file: address, and a named destination that does not exist. The second
// page is turned 90 degrees and its media box does not start at the origin.
QByteArray linkedPDF()
{
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const QByteArray pages = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
    const QByteArray first = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>";
    const QByteArray second = "<< /Type /Page /Parent 2 0 R /MediaBox [100 200 500 800] /Rotate 90 >>";
    const QByteArray internal = "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Dest [4 0 R /XYZ 150 600 null] >>";
    const QByteArray web = "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /A << /S /URI /URI (https://example.org/a) >> >>";
    const QByteArray script = "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /A << /S /URI /URI (javascript:alert(1)) >> >>";
    const QByteArray file = "<< /Type /Annot /Subtype /Link /Rect [72 400 200 420] /A << /S /URI /URI (file:///etc/passwd) >> >>";
    const QByteArray missing = "<< /Type /Annot /Subtype /Link /Rect [72 300 200 320] /Dest (nowhere) >>";
    return assemblePDF({catalog, pages, first, second, internal, web, script, file, missing});
}

QByteArray singlePagePDF(const QByteArray& pageEntries)
{
    return assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R " + pageEntries + " >>"});
}

} // namespace

TEST(PDFPageLinks, ReadsBoundsAndTargetsInPageSpace)
{
    auto document = PDFDocument::fromData(linkedPDF());
    ASSERT_TRUE(document);
    const std::vector<PDFLink> links = document->pageAtIndex(0).links();
    // The link to a named destination that does not exist leads nowhere and is left out.
    ASSERT_EQ(links.size(), 4u);

    EXPECT_NEAR(links[0].bounds.left(), 72, 0.01);
    EXPECT_NEAR(links[0].bounds.bottom(), 720, 0.01);
    EXPECT_NEAR(links[0].bounds.top(), 700, 0.01);
    ASSERT_TRUE(links[0].destination);
    EXPECT_FALSE(links[0].isExternal());
    EXPECT_EQ(links[0].destination->pageIndex, 1);
    // The destination point comes back in the target page's own space, its rotation undone.
    ASSERT_TRUE(links[0].destination->point);
    EXPECT_NEAR(links[0].destination->point->x(), 150, 0.5);
    EXPECT_NEAR(links[0].destination->point->y(), 600, 0.5);

    EXPECT_EQ(links[1].uri, QStringLiteral("https://example.org/a"));
    EXPECT_TRUE(links[1].isExternal());
    EXPECT_FALSE(links[1].destination);
    EXPECT_EQ(links[2].uri, QStringLiteral("javascript:alert(1)"));
    EXPECT_TRUE(links[3].uri.startsWith(QStringLiteral("file:")));
}

TEST(PDFPageLinks, PageWithoutLinksAndNullPageGiveNone)
{
    auto document = PDFDocument::fromData(linkedPDF());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->pageAtIndex(1).links().empty());
    EXPECT_TRUE(PDFPage().links().empty());
}

struct DisplayCase {
    const char* name;
    QByteArray pageEntries;
    QSizeF shownSize;
};

class PDFPageDisplayGeometry : public ::testing::TestWithParam<DisplayCase> {};

// The page as the view lays it out must match the raster the renderer makes of it: same size, and
// every page point at the same place.
TEST_P(PDFPageDisplayGeometry, MatchesTheRenderedRaster)
{
    auto document = PDFDocument::fromData(singlePagePDF(GetParam().pageEntries));
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);
    const QSizeF shown = page.displayedCropSize();
    EXPECT_NEAR(shown.width(), GetParam().shownSize.width(), 0.01);
    EXPECT_NEAR(shown.height(), GetParam().shownSize.height(), 0.01);

    // The engine applies the user unit itself: two pixels per page unit are two per shown point.
    const double scale = 2.0;
    const QImage image = page.render(scale);
    EXPECT_NEAR(image.width(), shown.width() * 2, 1.0);
    EXPECT_NEAR(image.height(), shown.height() * 2, 1.0);

    const QTransform toDisplay = page.displayTransform();
    const QTransform toImage = page.pageToImageTransform(scale);
    const QRectF crop = page.boundsForBox(PDFDisplayBox::cropBox);
    for (const QPointF& point : {crop.topLeft(), crop.bottomRight(), crop.center(), QPointF(crop.left() + 10, crop.top() + 30)}) {
        const QPointF viaDisplay = toDisplay.map(point) * 2.0;
        const QPointF viaImage = toImage.map(point);
        EXPECT_NEAR(viaDisplay.x(), viaImage.x(), 1.0) << point.x() << "," << point.y();
        EXPECT_NEAR(viaDisplay.y(), viaImage.y(), 1.0) << point.x() << "," << point.y();
        // And back.
        const QPointF back = toDisplay.inverted().map(toDisplay.map(point));
        EXPECT_NEAR(back.x(), point.x(), 1e-6);
        EXPECT_NEAR(back.y(), point.y(), 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PDFPageDisplayGeometry,
    ::testing::Values(DisplayCase{"Upright", "/MediaBox [0 0 612 792]", QSizeF(612, 792)},
                      DisplayCase{"Rotated90", "/MediaBox [0 0 612 792] /Rotate 90", QSizeF(792, 612)},
                      DisplayCase{"Rotated180", "/MediaBox [0 0 612 792] /Rotate 180", QSizeF(612, 792)},
                      DisplayCase{"Rotated270", "/MediaBox [0 0 612 792] /Rotate 270", QSizeF(792, 612)},
                      DisplayCase{"OffsetMediaBox", "/MediaBox [100 200 500 800]", QSizeF(400, 600)},
                      DisplayCase{"OffsetMediaBoxRotated270", "/MediaBox [-50 30 350 630] /Rotate 270", QSizeF(600, 400)},
                      DisplayCase{"CropBox", "/MediaBox [0 0 612 792] /CropBox [50 60 350 460]", QSizeF(300, 400)},
                      DisplayCase{"CropBoxRotated90", "/MediaBox [0 0 612 792] /CropBox [50 60 350 460] /Rotate 90", QSizeF(400, 300)},
                      DisplayCase{"UserUnit", "/MediaBox [0 0 300 200] /UserUnit 2", QSizeF(600, 400)}),
    [](const auto& info) { return std::string(info.param.name); });

