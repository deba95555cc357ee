/*
 * Tests for SidebarView, each built on a SidebarFixture with a few numbered pages and driven by
 * simulated mouse clicks. The checks cover the raw labels of the tab and mode enums, the width
 * limits and button texts, switching tabs and modes, and the outline tab. Most checks read results
 * back from the session: page order, rotations, current page and selection. Workspace-level tools
 * are checked through the scripted workspace's recorded panel requests and its active session. In
 * the page-tool cases, undo must bring back the original order.
 */
#include "Sidebar/SidebarView.h"

#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarOutlineView.h"
#include "Sidebar/SidebarTestSupport.h"
#include "Support/TestDocuments.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Bundles a fixture and a shown view. The fixture must stay declared before the view, because
// members are built in declaration order and the view's constructor reads the fixture's workspace
// and session.
struct Sidebar {
    explicit Sidebar(int pages)
        : fixture(pages)
        , view(*fixture.workspace.workspace, fixture.session)
    {
        // The 242 matches the size hint checked later. Showing the view and waiting for exposure
        // lets the isVisible checks in the tests mean something.
        view.resize(242, 700);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    TrelkDocumentSession& session() { return *fixture.session; }
    SidebarFixture fixture;
    SidebarView view;
};

// Collects the texts of visible, non-empty labels under a widget, in findChildren order, so hidden
// or blank labels do not disturb list comparisons.
QStringList visibleTexts(QWidget* widget)
{
    QStringList texts;
    for (QLabel* label : widget->findChildren<QLabel*>()) {
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

} // namespace

// fromRawValue matches exactly: the lowercase "outline" and the unknown "Grid" both give an empty
// optional rather than a nearby value.
TEST(SidebarModes, RawValuesAreTheLabels)
{
    EXPECT_EQ(rawValue(SidebarTab::thumbnails), QStringLiteral("Thumbnails"));
    EXPECT_EQ(rawValue(SidebarTab::outline), QStringLiteral("Outline"));
    EXPECT_EQ(rawValue(ThumbnailSidebarMode::nativeStrip), QStringLiteral("View"));
    EXPECT_EQ(rawValue(ThumbnailSidebarMode::dragReorder), QStringLiteral("Reorder"));
    EXPECT_EQ(fromRawValue<SidebarTab>(u"Outline"), SidebarTab::outline);
    EXPECT_EQ(fromRawValue<ThumbnailSidebarMode>(u"Reorder"), ThumbnailSidebarMode::dragReorder);
    EXPECT_FALSE(fromRawValue<SidebarTab>(u"outline").has_value());
    EXPECT_FALSE(fromRawValue<ThumbnailSidebarMode>(u"Grid").has_value());
}

// A second SidebarView is placed in a row beside a stretch-1 filler. At both window widths its
// width must stay within 218 to 300: at 300 it may not shrink below the minimum, and at 1400 the
// filler takes the extra space.
TEST(SidebarLayout, StaysBetweenItsWidthsAndShowsItsLabels)
{
    Sidebar sidebar(3);
    EXPECT_EQ(sidebar.view.sizeHint().width(), 242);
    EXPECT_EQ(sidebar.view.minimumWidth(), 218);
    EXPECT_EQ(sidebar.view.maximumWidth(), 300);
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // Adding the view to the window's layout reparents it to the window, so it is deleted with the
    // window. It shares the fixture's session with the first view.
    auto* sidebarInWindow = new SidebarView(*sidebar.fixture.workspace.workspace, sidebar.fixture.session);
    row->addWidget(sidebarInWindow);
    row->addWidget(new QWidget, 1);
    for (const int width : {300, 1400}) {
        window.resize(width, 600);
        window.show();
        QApplication::processEvents();
        EXPECT_GE(sidebarInWindow->width(), 218);
        EXPECT_LE(sidebarInWindow->width(), 300);
    }

    EXPECT_EQ(sidebar.view.tabButton(SidebarTab::thumbnails)->text(), QStringLiteral("Thumbnails"));
    EXPECT_EQ(sidebar.view.modeButton(ThumbnailSidebarMode::dragReorder)->text(), QStringLiteral("Reorder"));
    EXPECT_EQ(sidebar.view.gridButton()->text(), QStringLiteral("Grid"));
    EXPECT_EQ(sidebar.view.gridButton()->toolTip(), QStringLiteral("Open Full Page Organizer Grid"));
    QStringList tooltips;
    QStringList labels;
    for (QPushButton* button : sidebar.view.pageToolButtons()) {
        tooltips << button->toolTip();
        labels << button->text();
    }
    // There are eight page tools, and later tests pick them by index. The first five have tooltips
    // only, and the last three have empty tooltips but carry text labels.
    EXPECT_EQ(tooltips, (QStringList{"Rotate Left 90°", "Rotate Right 90°", "Duplicate Current Page", "Insert Blank Page",
                                     "Delete Selected Page(s)", "", "", ""}));
    EXPECT_EQ(labels.mid(5), (QStringList{"Merge", "Extract", "Images"}));
}

// A QPointer to the first strip becomes null once that widget is deleted. So
// EXPECT_FALSE(firstStrip) after choosing Reorder proves the strip is destroyed rather than
// hidden, and going back to View makes a new one.
TEST(SidebarLayout, TabsAndModesSwitchAndTheStripLivesOnlyWhileShown)
{
    Sidebar sidebar(3);
    EXPECT_EQ(sidebar.view.selectedTab(), SidebarTab::thumbnails);
    EXPECT_EQ(sidebar.view.thumbnailMode(), ThumbnailSidebarMode::nativeStrip);
    QPointer<PDFThumbnailView> firstStrip = sidebar.view.thumbnailStrip();
    ASSERT_TRUE(firstStrip);
    EXPECT_TRUE(firstStrip->isVisible());

    QTest::mouseClick(sidebar.view.modeButton(ThumbnailSidebarMode::dragReorder), Qt::LeftButton);
    EXPECT_EQ(sidebar.view.thumbnailMode(), ThumbnailSidebarMode::dragReorder);
    EXPECT_FALSE(firstStrip);
    EXPECT_TRUE(sidebar.view.reorderList()->isVisible());

    // The Outline tab and back keep the mode.
    QTest::mouseClick(sidebar.view.tabButton(SidebarTab::outline), Qt::LeftButton);
    EXPECT_EQ(sidebar.view.selectedTab(), SidebarTab::outline);
    EXPECT_FALSE(sidebar.view.reorderList()->isVisible());
    QTest::mouseClick(sidebar.view.tabButton(SidebarTab::thumbnails), Qt::LeftButton);
    EXPECT_EQ(sidebar.view.thumbnailMode(), ThumbnailSidebarMode::dragReorder);
    EXPECT_TRUE(sidebar.view.reorderList()->isVisible());

    QTest::mouseClick(sidebar.view.modeButton(ThumbnailSidebarMode::nativeStrip), Qt::LeftButton);
    ASSERT_NE(sidebar.view.thumbnailStrip(), nullptr);
    EXPECT_TRUE(sidebar.view.thumbnailStrip()->isVisible());
}

// The new strip starts with no PDFView. Setting a page view alone does not link it, so a selection
// change is made to start the strip's update pass.
TEST(SidebarLayout, StripFollowsTheSessionsPageView)
{
    Sidebar sidebar(3);
    ASSERT_NE(sidebar.view.thumbnailStrip(), nullptr);
    EXPECT_EQ(sidebar.view.thumbnailStrip()->pdfView(), nullptr);
    PDFView pageView;
    pageView.setDocument(sidebar.session().document());
    sidebar.session().setPageView(&pageView);
    // Any change of the session gives the strip an update pass, which links the page view.
    sidebar.session().setSelectedPageIndices({1});
    EXPECT_EQ(sidebar.view.thumbnailStrip()->pdfView(), &pageView);
}

// After the Grid click, the current page 2 and the selection {1, 2} must come back unchanged. Only
// the workspace flag may change.
TEST(SidebarLayout, GridButtonOnlyRaisesTheOrganizerFlag)
{
    Sidebar sidebar(4);
    sidebar.session().setCurrentPageIndex(2);
    sidebar.session().setSelectedPageIndices({1, 2});
    QTest::mouseClick(sidebar.view.gridButton(), Qt::LeftButton);
    EXPECT_TRUE(sidebar.fixture.workspace->showPageOrganizerGrid());
    EXPECT_EQ(sidebar.session().currentPageIndex(), 2);
    EXPECT_EQ(sidebar.session().selectedPageIndices(), (std::set<int>{1, 2}));
}

namespace {

// One page-tool case: `button` indexes pageToolButtons, and the two vectors are the expected page
// texts and rotations right after the click.
struct ToolCase {
    const char* name;
    int button;
    QStringList orderAfter;
    std::vector<int> rotationsAfter;
};

// gtest prints a failing parameter with this, so the output shows the case name instead of raw
// bytes.
void PrintTo(const ToolCase& c, std::ostream* out)
{
    *out << c.name;
}

class SidebarPageTools : public ::testing::TestWithParam<ToolCase> {};

} // namespace

// The current page is index 1 and the selection is {1, 2}, so in a three-page document the tools
// act on "Page 2" and "Page 3". Rotations apply to both selected pages (0, 270, 270 for left),
// Duplicate and Insert Blank act after the current page, and Delete leaves only "Page 1". One undo
// must restore the original order in every case.
TEST_P(SidebarPageTools, RunTheSessionsPageCommand)
{
    const ToolCase c = GetParam();
    Sidebar sidebar(3);
    sidebar.session().setCurrentPageIndex(1);
    sidebar.session().setSelectedPageIndices({1, 2});
    QTest::mouseClick(sidebar.view.pageToolButtons()[static_cast<size_t>(c.button)], Qt::LeftButton);
    EXPECT_EQ(pageOrder(sidebar.session()), c.orderAfter);
    EXPECT_EQ(pageRotations(sidebar.session()), c.rotationsAfter);
    sidebar.session().undo();
    EXPECT_EQ(pageOrder(sidebar.session()), (QStringList{"Page 1", "Page 2", "Page 3"}));
}

// The name generator returns each case's name, giving test names such as
// Sidebar/SidebarPageTools.Delete/Delete.
INSTANTIATE_TEST_SUITE_P(Sidebar, SidebarPageTools, ::testing::Values(
    ToolCase{"RotateLeft", 0, {"Page 1", "Page 2", "Page 3"}, {0, 270, 270}},
    ToolCase{"RotateRight", 1, {"Page 1", "Page 2", "Page 3"}, {0, 90, 90}},
    ToolCase{"Duplicate", 2, {"Page 1", "Page 2", "Page 2", "Page 3"}, {0, 0, 0, 0}},
    ToolCase{"InsertBlank", 3, {"Page 1", "Page 2", "blank", "Page 3"}, {0, 0, 0, 0}},
    ToolCase{"Delete", 4, {"Page 1"}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Tools 5 and 7 only record panel requests in the scripted workspace, checked in click order:
// merge, then images. Tool 6 extracts the selected pages 0 and 2 in the background.
// waitForBackgroundWork must come before the checks, which expect a new active session holding
// "Page 1" and "Page 3" and the sidebar moved to it.
TEST(SidebarPageTools, WorkspaceToolsOpenTheirPanelsAndExtract)
{
    Sidebar sidebar(3);
    sidebar.session().setSelectedPageIndices({0, 2});
    const auto& tools = sidebar.view.pageToolButtons();
    QTest::mouseClick(tools[5], Qt::LeftButton);
    ASSERT_EQ(sidebar.fixture.workspace.panels->requests.size(), 1u);
    QTest::mouseClick(tools[7], Qt::LeftButton);
    ASSERT_EQ(sidebar.fixture.workspace.panels->requests.size(), 2u);
    EXPECT_EQ(sidebar.fixture.workspace.panels->requests[0].kind, FilePanelRequest::Kind::mergePDF);
    EXPECT_EQ(sidebar.fixture.workspace.panels->requests[1].kind, FilePanelRequest::Kind::importImages);

    QTest::mouseClick(tools[6], Qt::LeftButton);
    sidebar.fixture.workspace->waitForBackgroundWork();
    ASSERT_NE(sidebar.fixture.workspace->activeSession(), sidebar.fixture.session);
    EXPECT_EQ(pageOrder(*sidebar.fixture.workspace->activeSession()), (QStringList{"Page 1", "Page 3"}));
    // The sidebar follows the new active tab and keeps its own mode.
    EXPECT_EQ(sidebar.view.session(), sidebar.fixture.workspace->activeSession());
}

// The outline tab shows its empty state both with no outline and with a root that has no children.
// notifyDocumentChanged(true) is what makes the tab rebuild after setOutlineRoot. A chapter whose
// destination is page index 2 shows the 1-based label "3", and clicking the centre of its title
// makes index 2 current.
TEST(SidebarOutlineTab, ShowsTheEmptyStateOrTheTreeAndRebuildsOnChange)
{
    Sidebar sidebar(3);
    sidebar.view.setSelectedTab(SidebarTab::outline);
    EXPECT_TRUE(sidebar.view.outlineEmptyState()->isVisible());
    EXPECT_EQ(visibleTexts(sidebar.view.outlineEmptyState()),
              (QStringList{"No Table of Contents", "This PDF does not contain an embedded outline."}));

    // A root without children is no outline either.
    sidebar.session().document()->setOutlineRoot(PDFOutline{});
    sidebar.session().notifyDocumentChanged(true);
    EXPECT_TRUE(sidebar.view.outlineEmptyState()->isVisible());

    PDFOutline root;
    PDFOutline chapter;
    chapter.label = QStringLiteral("Chapter");
    chapter.destination = PDFDestination{2, std::nullopt};
    root.children = {chapter};
    sidebar.session().document()->setOutlineRoot(root);
    sidebar.session().notifyDocumentChanged(true);
    ASSERT_TRUE(sidebar.view.outlineView()->isVisible());
    ASSERT_EQ(sidebar.view.outlineView()->rows().size(), 1u);
    EXPECT_EQ(sidebar.view.outlineView()->rows()[0].node->pageLabel, QStringLiteral("3"));
    QTest::mouseClick(sidebar.view.outlineView()->viewport(), Qt::LeftButton, {}, sidebar.view.outlineView()->titleRect(0).center());
    EXPECT_EQ(sidebar.session().currentPageIndex(), 2);
}
