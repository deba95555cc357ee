// Damaged page trees: every page the file really has is reachable, each exactly once, and a
// page's handle reports the index it was fetched at.
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Names Helvetica as /F1 and is spliced into each page's /Resources, so that the Tf operator in
// textContent finds its font.
const QByteArray helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

QByteArray textContent(const QByteArray& word)
{
    // Draws the word in 24 point type at (72, 700); the test later compares the page's trimmed
    // text with the word.
    return streamObject({}, "BT /F1 24 Tf 72 700 Td (" + word + ") Tj ET");
}

// Builds a page dictionary whose /Parent and /Contents point at the given object numbers, with any
// extra entries placed before the closing brackets.
QByteArray page(int parent, int contents, const QByteArray& extra = {})
{
    return "<< /Type /Page /Parent " + QByteArray::number(parent) + " 0 R /MediaBox [0 0 612 792] /Resources << "
           + helvetica + " >> /Contents " + QByteArray::number(contents) + " 0 R " + extra + " >>";
}

struct DamagedTree {
    const char* name;
    QByteArray pdf;
    QStringList pageWords; // what each page shows, in order
};

std::vector<DamagedTree> damagedTrees()
{
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // In every case the catalog is object 1 and the tree root is object 2, so the object numbers
    // inside /Kids and /Parent refer to positions in the list given to assemblePDF.
    std::vector<DamagedTree> cases;
    // Objects 3/4: page "Alpha" and its content; 5/6: page "Bravo" and its content.
    cases.push_back({"KidIsMissingObject",
                     assemblePDF({catalog, "<< /Type /Pages /Count 2 /Kids [9 0 R 3 0 R] >>", page(2, 4), textContent("Alpha")}),
                     {"Alpha"}});
    // Object 3 appears twice among the kids, so three pages are expected, with Alpha first and
    // last.
    cases.push_back({"PageListedTwice",
                     assemblePDF({catalog, "<< /Type /Pages /Count 3 /Kids [3 0 R 5 0 R 3 0 R] >>", page(2, 4),
                                  textContent("Alpha"), page(2, 6), textContent("Bravo")}),
                     {"Alpha", "Bravo", "Alpha"}});
    // /Count claims a million pages while the only kid is one page, so the reported count must
    // follow the kids and not /Count.
    cases.push_back({"CountTooLarge",
                     assemblePDF({catalog, "<< /Type /Pages /Count 1000000 /Kids [3 0 R] >>", page(2, 4), textContent("Alpha")}),
                     {"Alpha"}});
    // A negative /Count is disregarded, and both kids become pages.
    cases.push_back({"CountNegative",
                     assemblePDF({catalog, "<< /Type /Pages /Count -3 /Kids [3 0 R 5 0 R] >>", page(2, 4),
                                  textContent("Alpha"), page(2, 6), textContent("Bravo")}),
                     {"Alpha", "Bravo"}});
    // The root lists itself among its kids; the walk must still end, with only Alpha.
    cases.push_back({"TreeContainsItself",
                     assemblePDF({catalog, "<< /Type /Pages /Count 2 /Kids [2 0 R 3 0 R] >>", page(2, 4), textContent("Alpha")}),
                     {"Alpha"}});
    // Each page names the other page as its parent instead of node 2.
    cases.push_back({"WrongParentLinks",
                     assemblePDF({catalog, "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>", page(5, 4),
                                  textContent("Alpha"), page(3, 6), textContent("Bravo")}),
                     {"Alpha", "Bravo"}});
    // Object 7 is an intermediate node that carries the media box and rotation its pages inherit.
    cases.push_back({"NestedNodeWithWrongCount",
                     assemblePDF({catalog, "<< /Type /Pages /Count 1 /Kids [7 0 R] >>",
                                  "<< /Type /Page /Parent 7 0 R /Resources << " + helvetica + " >> /Contents 4 0 R >>",
                                  textContent("Alpha"),
                                  "<< /Type /Page /Parent 7 0 R /Resources << " + helvetica + " >> /Contents 6 0 R >>",
                                  textContent("Bravo"),
                                  "<< /Type /Pages /Parent 2 0 R /Count 5 /Kids [3 0 R 5 0 R] /MediaBox [0 0 400 500] /Rotate 90 >>"}),
                     {"Alpha", "Bravo"}});
    // The page dictionary has no /Type, but it is still expected to be counted as a page.
    cases.push_back({"PageWithoutType",
                     assemblePDF({catalog, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                  "<< /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + helvetica + " >> /Contents 4 0 R >>",
                                  textContent("Alpha")}),
                     {"Alpha"}});
    // /Count 4 with empty /Kids gives no pages, so the loop below and the removal branch never
    // run.
    cases.push_back({"NoPagesAtAll", assemblePDF({catalog, "<< /Type /Pages /Count 4 /Kids [] >>"}), {}});
    return cases;
}

// Lets gtest print a case by its name instead of dumping the PDF bytes.
void PrintTo(const DamagedTree& tree, std::ostream* out) { *out << tree.name; }

class PDFPageTreeRepair : public ::testing::TestWithParam<DamagedTree> {};

} // namespace

TEST_P(PDFPageTreeRepair, EveryPageIsReachableOnceAtItsIndex)
{
    const DamagedTree& tree = GetParam();
    auto document = PDFDocument::fromData(tree.pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), tree.pageWords.size());
    for (int index = 0; index < document->pageCount(); ++index) {
        const PDFPage page = document->pageAtIndex(index);
        ASSERT_FALSE(page.isNull());
        // A page handle must report the index it was fetched at, even when one object stands for
        // several pages.
        EXPECT_EQ(page.index(), index);
        EXPECT_EQ(page.string().trimmed(), tree.pageWords[index]);
        EXPECT_FALSE(page.render(0.5).isNull());
    }
    // The repaired tree must survive a save and reopen with the same page count.
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->pageCount(), tree.pageWords.size());
    // Guarded because NoPagesAtAll leaves nothing to remove.
    if (document->pageCount() > 0) {
        document->removePageAtIndex(0);
        EXPECT_EQ(document->pageCount(), tree.pageWords.size() - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, PDFPageTreeRepair, ::testing::ValuesIn(damagedTrees()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PDFPageTreeRepairDetails, InheritedBoxAndRotationStayWithThePages)
{
    // Picks the case by name, so the test does not rely on where it sits in the list.
    for (const DamagedTree& tree : damagedTrees()) {
        if (std::string(tree.name) != "NestedNodeWithWrongCount")
            continue;
        auto document = PDFDocument::fromData(tree.pdf);
        ASSERT_TRUE(document);
        for (int index = 0; index < document->pageCount(); ++index) {
            // Neither page has a media box or rotation of its own, so these values come from node
            // 7.
            EXPECT_EQ(document->pageAtIndex(index).boundsForBox(), QRectF(0, 0, 400, 500));
            EXPECT_EQ(document->pageAtIndex(index).rotation(), 90);
        }
    }
}

TEST(PDFPageTreeRepairDetails, PagesListedTwiceBecomeSeparatePages)
{
    // Index 1 of damagedTrees is PageListedTwice.
    auto document = PDFDocument::fromData(damagedTrees()[1].pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_NE(document->pageAtIndex(0), document->pageAtIndex(2));
    // Turning one of them leaves the other as it was.
    document->pageAtIndex(2).setRotation(180);
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 0);
    EXPECT_EQ(document->pageAtIndex(2).rotation(), 180);
}

TEST(PDFPageTreeRepairDetails, ASoundNestedTreeKeepsItsShape)
{
    const QByteArray pdf = assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2 /Kids [7 0 R] >>",
                                        page(7, 4), textContent("Alpha"), page(7, 6), textContent("Bravo"),
                                        "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [3 0 R 5 0 R] >>"});
    auto document = PDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    // Saving keeps object numbers, so an untouched tree still has its intermediate node.
    const QByteArray saved = document->dataRepresentation();
    // Both spellings, with and without a space, are accepted; on failure the first 2000 bytes of
    // the saved file are printed.
    EXPECT_TRUE(saved.contains("/Kids [7 0 R]") || saved.contains("/Kids[7 0 R]")) << saved.left(2000).constData();
}
