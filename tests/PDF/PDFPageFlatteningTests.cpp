#include "PDF/PDFDocument.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Mean difference of the colour channels of two rasters of the same size, 0 to 255.
double meanDifference(const QImage& a, const QImage& b)
{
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
    return sum / (3.0 * x.width() * x.height());
}

} // namespace

TEST(PDFPageFlattening, CopyIsUprightWithAnnotationsDrawnInAndTextKept)
{
    for (int rotation : {0, 90, 270}) {
        auto source = PDFDocument::fromData(makeTextPDF({{"Quarterly results", "Flatten me please"}}));
        PDFPage page = source->pageAtIndex(0);
        page.setRotation(rotation);
        PDFAnnotation box(QRectF(300, 500, 120, 60), PDFAnnotationSubtype::square);
        box.setColor(Qt::blue);
        box.setInteriorColor(Qt::blue);
        page.addAnnotation(box);
        PDFAnnotation plain(QRectF(100, 100, 50, 50), PDFAnnotationSubtype::square);
        page.addAnnotation(plain);

        PDFDocument target;
        const PDFPage flat = target.insertFlattenedPage(0, page);
        ASSERT_FALSE(flat.isNull());
        EXPECT_EQ(flat.rotation(), 0) << rotation;
        EXPECT_EQ(flat.boundsForBox().size(), page.displaySize()) << rotation;
        EXPECT_TRUE(flat.annotations().empty());
        // The source is untouched.
        EXPECT_EQ(page.annotations().size(), 2u);
        EXPECT_EQ(page.rotation(), rotation);

        // Drawn the same as the page with its annotations.
        const QImage expected = page.render(1.0);
        const QImage drawn = flat.render(1.0);
        ASSERT_EQ(drawn.size(), expected.size());
        EXPECT_LT(meanDifference(expected, drawn), 1.0) << rotation;
        const QPointF centre = page.pageToImageTransform(1.0).map(QPointF(360, 530));
        EXPECT_GT(drawn.pixelColor(centre.toPoint()).blue(), 200);
        EXPECT_LT(drawn.pixelColor(centre.toPoint()).red(), 60);

        // The text stays text through a save, for the engine and for poppler.
        auto reopened = PDFDocument::fromData(target.dataRepresentation());
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->pageAtIndex(0).string(), QStringLiteral("Quarterly results\nFlatten me please"));
        QTemporaryDir folder;
        const QString path = writeFile(folder.filePath(QStringLiteral("flat.pdf")), target.dataRepresentation());
        EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains(QStringLiteral("Flatten me please")));
    }
}

TEST(PDFPageFlattening, PageOfTheSameDocumentCanBeFlattenedBesideItself)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Only page"}}));
    const PDFPage original = document->pageAtIndex(0);
    const PDFPage flat = document->insertFlattenedPage(1, original);
    EXPECT_EQ(document->pageCount(), 2);
    EXPECT_EQ(flat.index(), 1);
    EXPECT_EQ(flat.string(), QStringLiteral("Only page"));
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageAtIndex(1).string(), QStringLiteral("Only page"));
}
