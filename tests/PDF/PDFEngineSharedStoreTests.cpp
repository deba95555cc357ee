// Documents opened on one thread share the engine's store of fonts and images. Looking up a font
// kept for one document with the key of another made the engine allocate while it held its
// allocation lock, which hung every engine thread.

#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"
#include "Support/HandMadePDF.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One page with text in a font given inline in its resources, after `padding` unused objects, so
// that the page's object number (the font's key) is as high as wanted.
QByteArray pageWithInlineFont(int padding)
{
    const int pageNumber = 3 + padding;
    std::vector<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                       "<< /Type /Pages /Kids [" + QByteArray::number(pageNumber) + " 0 R] /Count 1 >>"};
    for (int i = 0; i < padding; ++i)
        objects.push_back("<< /Unused true >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " + QByteArray::number(pageNumber + 1) +
                      " 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
    objects.push_back("<< /Length 37 >>\nstream\nBT /F1 12 Tf 20 50 Td (Shared) Tj ET\nendstream");
    return assemblePDF(objects);
}

} // namespace

TEST(PDFEngineSharedStore, DocumentsWithTheSameInlineFontDrawOneAfterTheOther)
{
    // The small document's font is kept first; the large one's key then names an object number
    // the small document does not have.
    auto small = PDFDocument::fromData(pageWithInlineFont(0));
    auto large = PDFDocument::fromData(pageWithInlineFont(200));
    ASSERT_TRUE(small && large);
    EXPECT_FALSE(small->pageAtIndex(0).render(1.0).isNull());
    EXPECT_FALSE(large->pageAtIndex(0).render(1.0).isNull());
    EXPECT_FALSE(small->pageAtIndex(0).render(1.0).isNull());
}
