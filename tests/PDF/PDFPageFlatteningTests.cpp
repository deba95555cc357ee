/*
 * Checks that insertFlattenedPage, and insertRasterPage for page boxes, make copies that are
 * upright, with annotations drawn into the content, text still text, and crop, bleed, trim and art
 * boxes carried into the copy's own coordinates. Each check renders the source and the copy at
 * scale 1 and compares them with meanDifference, or saves the copy and reads it back with the
 * engine, pdftotext or pdfinfo. The source page's annotations and rotation are left as they were,
 * and the target may be the source's own document.
 */
#include "Engine/ImageEncoding.h"
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Mean difference of the colour channels of two rasters of the same size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
    // Both rasters are brought to RGB32 so pixels read as QRgb whatever format the renderer chose;
    // b is read with a's width and height, so it must be at least as large.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            sum += std::abs(qRed(p[column]) - qRed(q[column])) + std::abs(qGreen(p[column]) - qGreen(q[column]))
                + std::abs(qBlue(p[column]) - qBlue(q[column]));
    }
    // Averaged over channels and pixels: a single pixel differing by 255 in red alone gives 255 /
    // 3 = 85.
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

TEST(PDFPageFlattening, CopyIsUprightWithAnnotationsDrawnInAndTextKept)
{
    // Rotation 0 keeps the page upright, while 90 and 270 swap its width and height, which the
    // copy's box must follow.
    for (int rotation : {0, 90, 270}) {
        auto source = PDFDocument::fromData(makeTextPDF({{"Quarterly results", "Flatten me please"}}));
        PDFPage page = source->pageAtIndex(0);
        page.setRotation(rotation);
        PDFAnnotation box(QRectF(300, 500, 120, 60), PDFAnnotationSubtype::square);
        // The blue outline and fill give a solid colour to probe at the box's centre; the second
        // square has no colours set and only counts towards the whole-page comparison.
        box.setColor(Qt::blue);
        box.setInteriorColor(Qt::blue);
        page.addAnnotation(box);
        PDFAnnotation plain(QRectF(100, 100, 50, 50), PDFAnnotationSubtype::square);
        page.addAnnotation(plain);

        PDFDocument target;
        const PDFPage flat = target.insertFlattenedPage(0, page);
        ASSERT_FALSE(flat.isNull());
        EXPECT_EQ(flat.rotation(), 0) << rotation;
        // The copy has no rotation, so its media box itself takes the displayed size, with width
        // and height swapped for 90 and 270.
        EXPECT_EQ(flat.boundsForBox().size(), page.displaySize()) << rotation;
        // Annotations are now part of the page content, so the copy lists none.
        EXPECT_TRUE(flat.annotations().empty());
        // The source is untouched.
        EXPECT_EQ(page.annotations().size(), 2u);
        EXPECT_EQ(page.rotation(), rotation);

        // Drawn the same as the page with its annotations.
        const QImage expected = page.render(1.0);
        const QImage drawn = flat.render(1.0);
        ASSERT_EQ(drawn.size(), expected.size());
        // A mean below 1 of 255 means the copy looks the same as the page with its annotations.
        EXPECT_LT(meanDifference(expected, drawn), 1.0) << rotation;
        // (360, 530) is the blue box's centre, 300 + 120 / 2 and 500 + 60 / 2, mapped through the
        // source's transform; the copy's raster is the same size, so the same pixel applies.
        const QPointF centre = page.pageToImageTransform(1.0).map(QPointF(360, 530));
        EXPECT_GT(drawn.pixelColor(centre.toPoint()).blue(), 200);
        EXPECT_LT(drawn.pixelColor(centre.toPoint()).red(), 60);

        // The text stays text through a save, for the engine and for poppler.
        auto reopened = PDFDocument::fromData(target.dataRepresentation());
        ASSERT_TRUE(reopened);
        // Both text lines come back from the engine in order, joined by a newline.
        EXPECT_EQ(reopened->pageAtIndex(0).string(), QStringLiteral("Quarterly results\nFlatten me please"));
        QTemporaryDir folder;
        const QString path = writeFile(folder.filePath(QStringLiteral("flat.pdf")), target.dataRepresentation());
        EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(QStringLiteral("Flatten me please")));
    }
}

// A note kept upright on a turned page (as every reader shows notes) is drawn into the copy where,
// and the way up, the page shows it.
TEST(PDFPageFlattening, ANoteKeptUprightIsDrawnAsThePageShowsIt)
{
    for (int rotation : {90, 180, 270}) {
        SCOPED_TRACE(rotation);
        auto source = PDFDocument::fromData(makeTextPDF({{"Quarterly results"}}));
        PDFPage page = source->pageAtIndex(0);
        page.setRotation(rotation);
        PDFAnnotation note(QRectF(300, 500, 24, 24), PDFAnnotationSubtype::text);
        note.setIconName(QStringLiteral("Note"));
        note.setColor(QColor::fromRgbF(0.95f, 0.78f, 0.28f));
        note.setKeepsUpright(true);
        page.addAnnotation(note);

        PDFDocument target;
        const PDFPage flat = target.insertFlattenedPage(0, page);
        ASSERT_FALSE(flat.isNull());
        const QImage expected = page.render(1.0);
        const QImage drawn = flat.render(1.0);
        ASSERT_EQ(drawn.size(), expected.size());
        // This whole-page threshold is tighter than in the square test, because a 24 × 24 note
        // barely moves a mean taken over the full page.
        EXPECT_LT(meanDifference(expected, drawn), 0.5);
        // The note is small beside the page: compared around it, wherever a turn about a corner puts it.
        const QRectF box = note.bounds();
        // The box grows by its own width and height on each side, to 72 × 72 points around the
        // note, and is then mapped to pixels and rounded outwards, so the same window is cut from
        // both rasters.
        const QRect around = page.pageToImageTransform(1.0)
                                 .mapRect(box.adjusted(-box.width(), -box.height(), box.width(), box.height()))
                                 .toAlignedRect();
        // In this small window a misdrawn note weighs heavily in the mean, which it cannot do over
        // the whole page.
        EXPECT_LT(meanDifference(expected.copy(around), drawn.copy(around)), 1.0);
    }
}

TEST(PDFPageFlattening, PageOfTheSameDocumentCanBeFlattenedBesideItself)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Only page"}}));
    const PDFPage original = document->pageAtIndex(0);
    // The copy goes into the same document its source comes from, at index 1 behind it.
    const PDFPage flat = document->insertFlattenedPage(1, original);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(flat.index(), 1);
    // The text survives in the copy, and again after a save and reopen.
    EXPECT_EQ(flat.string(), QStringLiteral("Only page"));
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageAtIndex(1).string(), QStringLiteral("Only page"));
}

// The boxes a page keeps out of sight stay on its copies, flattened or drawn as a raster: turned
// with the page and scaled by its user unit, as the copy draws it.
TEST(PDFPageFlattening, CopiesKeepTheCropBleedTrimAndArtBoxesWhereThePageShowsThem)
{
    // Each case gives the page dictionary's box entries and the five boxes pdfinfo must list for
    // the copy, with runs of spaces collapsed.
    struct Case {
        const char* name;
        QByteArray pageEntries;
        QString boxes; // as pdfinfo -box lists them for the copy
    } cases[] = {
        {"Upright", "/MediaBox [0 0 612 792] /CropBox [50 60 500 700] /BleedBox [40 50 510 710] /TrimBox [55 65 495 695] /ArtBox [100 100 300 300]",
         "MediaBox: 0.00 0.00 612.00 792.00\nCropBox: 50.00 60.00 500.00 700.00\nBleedBox: 40.00 50.00 510.00 710.00\n"
         "TrimBox: 55.00 65.00 495.00 695.00\nArtBox: 100.00 100.00 300.00 300.00"},
        {"QuarterTurn", "/MediaBox [0 0 612 792] /CropBox [50 60 500 700] /Rotate 90",
         "MediaBox: 0.00 0.00 792.00 612.00\nCropBox: 60.00 112.00 700.00 562.00\nBleedBox: 60.00 112.00 700.00 562.00\n"
         "TrimBox: 60.00 112.00 700.00 562.00\nArtBox: 60.00 112.00 700.00 562.00"},
        {"UserUnitAndOffsetMediaBox", "/MediaBox [100 100 406 496] /CropBox [110 120 210 320] /UserUnit 2",
         "MediaBox: 0.00 0.00 612.00 792.00\nCropBox: 20.00 40.00 220.00 440.00\nBleedBox: 20.00 40.00 220.00 440.00\n"
         "TrimBox: 20.00 40.00 220.00 440.00\nArtBox: 20.00 40.00 220.00 440.00"},
        {"NoBoxes", "/MediaBox [0 0 200 300]",
         "MediaBox: 0.00 0.00 200.00 300.00\nCropBox: 0.00 0.00 200.00 300.00\nBleedBox: 0.00 0.00 200.00 300.00\n"
         "TrimBox: 0.00 0.00 200.00 300.00\nArtBox: 0.00 0.00 200.00 300.00"},
    };
    // In QuarterTurn a 90 turn maps (x, y) to (y, 612 − x), so crop x 50..500 becomes y 112..562
    // and crop y 60..700 becomes x 60..700; bleed, trim and art boxes that are not set take the
    // crop box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In UserUnitAndOffsetMediaBox the media origin (100, 100) moves to 0 and each length
        // doubles, so crop [110 120 210 320] becomes 20 40 220 440 and the media box 306 × 396
        // becomes 612 × 792; in NoBoxes every box equals the media box.
        auto source = PDFDocument::fromData(assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                                         "<< /Type /Page /Parent 2 0 R " + c.pageEntries + " >>"}));
        ASSERT_TRUE(source);
        const PDFPage page = source->pageAtIndex(0);
        // The raster's pixels do not matter here: it only gives insertRasterPage an image, and the
        // boxes must come out the same by either path.
        QImage raster(10, 10, QImage::Format_RGB32);
        raster.fill(Qt::gray);
        const QByteArray png = ImageEncoding::png(raster);
        for (const bool asRaster : {false, true}) {
            SCOPED_TRACE(asRaster ? "raster" : "flattened");
            PDFDocument target;
            const PDFPage copy = asRaster ? target.insertRasterPage(0, page, png) : target.insertFlattenedPage(0, page);
            EXPECT_EQ(copy.displayedCropSize(), page.displayedCropSize());
            QTemporaryDir folder;
            const QString path = writeFile(folder.filePath(QStringLiteral("copy.pdf")), target.dataRepresentation());
            QStringList boxes;
            for (const QString& line : runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-box"), path}).split(QLatin1Char('\n'))) {
                // Only the box lines are kept, with whitespace collapsed, so pdfinfo's column
                // padding does not affect the comparison.
                if (line.contains(QStringLiteral("Box:")))
                    boxes.append(line.simplified());
            }
            EXPECT_EQ(boxes.join(QLatin1Char('\n')), c.boxes);
        }
    }
}
