#include "Annotations/TrelkSignatureAnnotation.h"
#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFDocument.h"

#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <malloc.h>

using namespace trelk;

namespace {

// Bytes the process has allocated on its heap now.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// An image that compresses badly, so that every copy of it costs about a megabyte.
QImage noiseImage()
{
    QImage image(600, 500, QImage::Format_RGB32);
    QRandomGenerator generator(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = generator.generate() | 0xff000000u;
    }
    return image;
}

// A signature placed on the page of a document that is then closed.
void placeSignatureAndClose(const QImage& image)
{
    auto document = PDFDocument::fromData(PDFDocumentEngine::renderPDFData({QSizeF(612, 792)}, [](QPainter&, int, const QRectF&) {}));
    PDFPage page = document->pageAtIndex(0);
    TrelkSignatureAnnotation signature(QRectF(100, 100, 240, 200), image, QStringLiteral("Noise"));
    ASSERT_TRUE(page.addAnnotation(signature.annotation()));
    ASSERT_EQ(page.annotations().size(), 1u);
}

} // namespace

TEST(PDFDetachedAnnotation, PlacedAnnotationsLeaveNothingBehind)
{
    const QImage image = noiseImage();
    // The first rounds fill the caches that stay for the life of the thread.
    for (int i = 0; i < 3; ++i)
        placeSignatureAndClose(image);
    const size_t before = heapInUse();
    constexpr int rounds = 20;
    for (int i = 0; i < rounds; ++i)
        placeSignatureAndClose(image);
    const double grownPerRound = (static_cast<double>(heapInUse()) - static_cast<double>(before)) / rounds;
    // Each round's appearance alone is about a megabyte; with every document closed nothing of it stays.
    EXPECT_LT(grownPerRound, 50'000.0);
}

TEST(PDFDetachedAnnotation, AnnotationOnNoPageKeepsItsAppearance)
{
    TrelkSignatureAnnotation signature(QRectF(0, 0, 120, 40), noiseImage(), QStringLiteral("Noise"));
    PDFAnnotation copy = signature.annotation();
    EXPECT_TRUE(copy.hasCustomAppearance());
    EXPECT_TRUE(copy.page().isNull());
    // Two annotations on no page are two annotations.
    PDFAnnotation other(QRectF(0, 0, 10, 10), PDFAnnotationSubtype::square);
    EXPECT_NE(copy, other);
    EXPECT_EQ(copy, signature.annotation());
}
