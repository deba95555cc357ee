/*
 * Tests buildOutlineNodes and SidebarOutlineView on outlines that are written into a PDF and read
 * back. outlinedDocument gives five numbered pages with a nested outline that includes an untitled
 * entry and an entry with no destination. OutlineList attaches a view to a session on that
 * document, fills it with the built nodes and shows it. rowOf finds a shown row by title. The
 * tests cover page labels, indentation, clicks that navigate or fold, entries that start expanded,
 * row fills, two-line titles, and a damaged looping, very deep outline that must come out bounded.
 */
#include "Sidebar/SidebarOutlineView.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Views/PDFView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;

namespace {

// Builds one outline item. A page index gives a destination with no second value; with no page,
// the destination is left unset.
PDFOutline entry(std::optional<QString> label, std::optional<int> page, std::vector<PDFOutline> children = {})
{
    PDFOutline outline;
    outline.label = std::move(label);
    if (page)
        outline.destination = PDFDestination{*page, std::nullopt};
    outline.children = std::move(children);
    return outline;
}

// Five numbered pages with a nested outline, written and read back as a file.
std::shared_ptr<PDFDocument> outlinedDocument()
{
    // The outline is set on a generated document and then serialized and parsed again, so the
    // tests see the outline as read from a file.
    auto document = TestDocuments::numberedDocument(5);
    PDFOutline root;
    root.children = {
        entry(QStringLiteral("Introduction"), 0),
        entry(QStringLiteral("Part One"), 1,
              {entry(QStringLiteral("Chapter 1"), 2, {entry(QStringLiteral("Section 1.1"), 3)}),
               entry(std::nullopt, 4)}),
        entry(QStringLiteral(""), std::nullopt),
    };
    document->setOutlineRoot(root);
    return PDFDocument::fromData(document->dataRepresentation());
}

// With every entry expanded this outline shows six rows: Introduction, Part One, Chapter 1,
// Section 1.1, the untitled entry and the empty-titled entry.
struct OutlineList {
    OutlineList()
        : session(outlinedDocument())
    {
        // The session is attached before the nodes are set, so clicks on rows can move its current
        // page.
        view.setSession(&session);
        view.resize(242, 500);
        view.setNodes(buildOutlineNodes(session.document()->outlineRoot(), *session.document()));
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Linear search that returns the first row whose title matches, or -1 if none does. An empty
    // title finds the entry whose label is empty, not the untitled one.
    int rowOf(const QString& title) const
    {
        for (size_t i = 0; i < view.rows().size(); ++i) {
            if (view.rows()[i].node->title == title)
                return static_cast<int>(i);
        }
        return -1;
    }
    TrelkDocumentSession session;
    SidebarOutlineView view;
};

// Counts levels, not edges. An empty list gives 0 and a lone leaf gives 1, so Part One, Chapter 1,
// Section 1.1 gives 3.
int deepestLevel(const std::vector<OutlineNode>& nodes)
{
    int deepest = 0;
    for (const OutlineNode& node : nodes)
        deepest = std::max(deepest, 1 + deepestLevel(node.children));
    return deepest;
}

} // namespace

TEST(Outline, NodesCarryTitlesAndPageLabels)
{
    const auto document = outlinedDocument();
    const std::vector<OutlineNode> nodes = buildOutlineNodes(document->outlineRoot(), *document);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].title, QStringLiteral("Introduction"));
    // Page labels count from one: destination index 0 becomes "1" and index 2 becomes "3".
    EXPECT_EQ(nodes[0].pageLabel, QStringLiteral("1"));
    ASSERT_EQ(nodes[1].children.size(), 2u);
    EXPECT_EQ(nodes[1].children[0].pageLabel, QStringLiteral("3"));
    EXPECT_EQ(nodes[1].children[0].children[0].title, QStringLiteral("Section 1.1"));
    EXPECT_EQ(nodes[1].children[1].title, QStringLiteral("Untitled Section"));
    EXPECT_EQ(nodes[1].children[1].pageLabel, QStringLiteral("5"));
    // An empty label stays empty; no destination, no page label.
    EXPECT_EQ(nodes[2].title, QString());
    EXPECT_FALSE(nodes[2].pageLabel.has_value());
}

TEST(Outline, DestinationOutsideTheDocumentHasNoPageLabel)
{
    auto document = TestDocuments::numberedDocument(2);
    PDFOutline root;
    // Index 7 does not exist in a two-page document, so the entry keeps its title but gets no
    // label.
    root.children = {entry(QStringLiteral("Gone"), 7)};
    const std::vector<OutlineNode> nodes = buildOutlineNodes(root, *document);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_FALSE(nodes[0].pageLabel.has_value());
    // With no outline root at all, no nodes are built.
    EXPECT_TRUE(buildOutlineNodes(std::nullopt, *document).empty());
}

TEST(Outline, RowsIndentFourteenPointsPerLevelAndLeavesLineUpWithBranches)
{
    OutlineList list;
    ASSERT_EQ(list.view.rows().size(), 6u);
    const int top = list.rowOf(QStringLiteral("Part One"));
    const int chapter = list.rowOf(QStringLiteral("Chapter 1"));
    const int section = list.rowOf(QStringLiteral("Section 1.1"));
    const int leaf = list.rowOf(QStringLiteral("Introduction"));
    // Section 1.1 is two levels below Part One, so it is indented 2 × 14 = 28.
    EXPECT_EQ(list.view.titleRect(section).left() - list.view.titleRect(top).left(), 28);
    EXPECT_EQ(list.view.titleRect(chapter).left() - list.view.titleRect(top).left(), 14);
    // A leaf (a dot) and a branch (a chevron) at the same depth start their titles at the same place.
    EXPECT_EQ(list.view.titleRect(leaf).left(), list.view.titleRect(top).left());
}

TEST(Outline, ClickingAnEntryGoesToItsPageAndTheChevronFolds)
{
    OutlineList list;
    // A real page view is attached, so the click can be checked on both the session and the view's
    // current page.
    PDFView pageView;
    pageView.resize(400, 500);
    pageView.setDocument(list.session.document());
    list.session.setPageView(&pageView);
    // Page 0 is selected before the click to show that navigating does not change the selection.
    list.session.setSelectedPageIndices({0});

    const int section = list.rowOf(QStringLiteral("Section 1.1"));
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.titleRect(section).center());
    EXPECT_EQ(list.session.currentPageIndex(), 3);
    EXPECT_EQ(pageView.currentPageIndex(), 3);
    // The selection is left as it was.
    EXPECT_EQ(list.session.selectedPageIndices(), std::set<int>{0});

    // An entry without a destination does nothing.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.titleRect(list.rowOf(QString())).center());
    // Clicking the empty-titled entry, which has no destination, leaves the current page at 3.
    EXPECT_EQ(list.session.currentPageIndex(), 3);

    const int part = list.rowOf(QStringLiteral("Part One"));
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.disclosureRect(part).center());
    // Folding Part One hides its three descendant rows, so 6 - 3 = 3 rows remain. A second click
    // on the chevron shows them again.
    EXPECT_EQ(list.view.rows().size(), 3u);
    EXPECT_EQ(list.session.currentPageIndex(), 3);
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.disclosureRect(part).center());
    EXPECT_EQ(list.view.rows().size(), 6u);
}

// Every entry starts expanded, those the file stores closed (negative /Count) too.
TEST(Outline, EveryEntryStartsExpanded)
{
    auto document = TestDocuments::numberedDocument(5);
    PDFOutline root;
    PDFOutline part = entry(QStringLiteral("Part One"), 1, {entry(QStringLiteral("Chapter 1"), 2, {entry(QStringLiteral("Section 1.1"), 3)})});
    // Part One and its Chapter 1 are marked closed before the document is written.
    part.isOpen = false;
    part.children[0].isOpen = false;
    root.children = {entry(QStringLiteral("Part Two"), 3, {entry(QStringLiteral("Chapter 2"), 4)}), part};
    document->setOutlineRoot(root);
    TrelkDocumentSession session(PDFDocument::fromData(document->dataRepresentation()));
    // Checks that the closed state survived the round trip. The expanded rows below then come from
    // the view's own choice, not from lost data.
    ASSERT_FALSE(session.document()->outlineRoot()->children[1].isOpen);
    SidebarOutlineView view;
    view.resize(242, 500);
    view.setNodes(buildOutlineNodes(session.document()->outlineRoot(), *session.document()));
    QStringList shown;
    for (const SidebarOutlineView::Row& row : view.rows())
        shown << row.node->title;
    // Rows list the tree depth-first, and all five entries show despite the closed flags.
    EXPECT_EQ(shown, (QStringList{"Part Two", "Chapter 2", "Part One", "Chapter 1", "Section 1.1"}));
}

// Rows have their plain fill only: a click on an entry leaves no mark on it or any other row.
TEST(Outline, RowsKeepTheirFillWhenClicked)
{
    OutlineList list;
    // Samples the grabbed viewport 3 pixels in from a row's left edge at its vertical middle. The
    // point is scaled by the image's device pixel ratio because the grab is in device pixels.
    const auto rowFill = [&](const QString& title) {
        const QImage image = list.view.viewport()->grab().toImage();
        const QRect row = list.view.rowRect(list.rowOf(title));
        return image.pixelColor(QPoint(row.left() + 3, row.center().y()) * image.devicePixelRatio());
    };
    // The branch row Chapter 1 gives the reference fill, and the leaf row Introduction must match
    // it before any click.
    const QColor plain = rowFill(QStringLiteral("Chapter 1"));
    EXPECT_EQ(rowFill(QStringLiteral("Introduction")), plain);
    for (const QString& clicked : {QStringLiteral("Chapter 1"), QStringLiteral("Introduction")}) {
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.titleRect(list.rowOf(clicked)).center());
        for (const QString& title : {QStringLiteral("Chapter 1"), QStringLiteral("Introduction"), QStringLiteral("Part One")})
            EXPECT_EQ(rowFill(title), plain) << title.toStdString() << " after a click on " << clicked.toStdString();
    }
}

TEST(Outline, LongTitlesTakeAtMostTwoLines)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(1));
    SidebarOutlineView view;
    view.resize(242, 400);
    PDFOutline root;
    // Sixty w's with each group of five replaced by "word " make twelve short words. That is too
    // long for one line at this width.
    root.children = {entry(QStringLiteral("Short"), 0), entry(QString(60, QLatin1Char('w')).replace(QStringLiteral("wwwww"), QStringLiteral("word ")), 0)};
    view.setNodes(buildOutlineNodes(root, *session.document()));
    view.show();
    const int oneLine = view.rows()[0].rect.height();
    const int twoLines = view.rows()[1].rect.height();
    EXPECT_GT(twoLines, oneLine);
    // The second row may grow by at most one line spacing plus 4, so a long title wraps to two
    // lines and no more.
    EXPECT_LE(twoLines - oneLine, QFontMetrics(view.font()).lineSpacing() + 4);
}

// A damaged file whose outline loops back on itself and also nests hundreds of levels deep.
TEST(Outline, LoopingAndBottomlessOutlineShowsABoundedTree)
{
    const int depth = 400;
    // Object 5 points to itself as both first child and next sibling, and object 6 points back to
    // 5 as its next sibling. This gives a loop at the top level.
    std::vector<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 3 >>",
        // Its own first child and its own next sibling.
        "<< /Title (Loop) /Parent 4 0 R /First 5 0 R /Next 6 0 R /Dest [3 0 R /Fit] >>",
        "<< /Title (Deep) /Parent 4 0 R /Next 5 0 R /First 7 0 R /Dest [3 0 R /Fit] >>",
    };
    // Each generated level is one object numbered 7 + level, and each points its /First at the
    // next level's object, making a chain 400 levels deep.
    for (int level = 0; level < depth; ++level) {
        const int number = 7 + level;
        QByteArray item = "<< /Title (Level " + QByteArray::number(level) + ") /Dest [3 0 R /Fit]";
        // The last level has no /First, so the chain ends after 400 items.
        if (level + 1 < depth)
            item += " /First " + QByteArray::number(number + 1) + " 0 R";
        objects.push_back(item + " >>");
    }
    const auto document = PDFDocument::fromData(test::assemblePDF(objects));
    ASSERT_NE(document, nullptr);
    TrelkDocumentSession session(document);
    const std::vector<OutlineNode> nodes = buildOutlineNodes(document->outlineRoot(), *document);
    ASSERT_FALSE(nodes.empty());
    // The top-level loop is cut so that at most the Loop and Deep entries appear. The deep chain
    // is cut exactly at maximumOutlineDepth levels.
    EXPECT_LE(nodes.size(), 2u);
    EXPECT_EQ(deepestLevel(nodes), maximumOutlineDepth);

    SidebarOutlineView view;
    view.setSession(&session);
    view.resize(242, 500);
    view.setNodes(nodes);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Each of at most two top-level branches adds at most maximumOutlineDepth rows. Row depth
    // counts from 0, so it stays below maximumOutlineDepth.
    EXPECT_LE(view.rows().size(), static_cast<size_t>(2 * maximumOutlineDepth));
    for (const auto& row : view.rows())
        EXPECT_LT(row.depth, maximumOutlineDepth);
}
