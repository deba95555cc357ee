#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"
#include "PDF/PDFPageText.h"
#include "PDF/PDFSelection.h"
#include "Support/HandMadePDF.h"

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One page: "1", "Foo" and "2" drawn one by one on the same baseline, an em apart (the engine
// takes them for separate lines; pdftotext prints "1 Foo 2"), and "Next line" below.
std::shared_ptr<PDFDocument> rowOfFragments()
{
    const QByteArray content = "BT /F1 12 Tf 72 700 Td (1) Tj ET BT /F1 12 Tf 90 700 Td (Foo) Tj ET "
                               "BT /F1 12 Tf 120 700 Td (2) Tj ET BT /F1 12 Tf 72 680 Td (Next line) Tj ET";
    return PDFDocument::fromData(assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        streamObject({}, content),
    }));
}

} // namespace

TEST(PDFTextLines, FragmentsOfOneLineAreOneLineJoinedByASpace)
{
    const std::shared_ptr<PDFDocument> document = rowOfFragments();
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);
    EXPECT_EQ(page.string(), QStringLiteral("1 Foo 2\nNext line"));
    // What a drag over the row copies, and what a rectangle around the whole page copies.
    EXPECT_EQ(page.selectionFromPoint(QPointF(70, 704), QPointF(130, 704)).string(), QStringLiteral("1 Foo 2"));
    EXPECT_EQ(page.selectionForRect(QRectF(0, 0, 612, 792)).string(), QStringLiteral("1 Foo 2\nNext line"));
    // The row is one line of the selection, spanning the three fragments.
    const PDFSelection row = page.selectionForRect(QRectF(60, 695, 100, 15));
    EXPECT_EQ(row.selectionsByLine().size(), 1u);
    // A search runs across the fragments, the joining space included, as one piece of one line.
    const std::vector<PDFSelection> found = page.text().find(QStringLiteral("1 foo 2"));
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].lines().size(), 1u);
    EXPECT_EQ(found[0].lines()[0].text, QStringLiteral("1 Foo 2"));
    ASSERT_EQ(row.lines().size(), 1u);
    EXPECT_EQ(found[0].lines()[0].bounds, row.lines()[0].bounds);
}
