// The sidebar and the page organizer in the program's window.

#include "Sidebar/PageCardGridView.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Sidebar/SidebarTestSupport.h"
#include "Sidebar/SidebarView.h"

#include "Support/TestDocuments.h"
#include "Views/Motion.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

TEST(SidebarInWindow, SitsBesideTheCanvasFollowsTabsAndOpensTheOrganizer)
{
    WindowFixture fixture;
    fixture.show();
    AppWorkspaceState& workspace = *fixture.workspace.workspace;
    ActiveDocumentWorkspace* area = fixture.window->workspaceView()->documentArea();
    auto* sidebar = qobject_cast<SidebarView*>(area->sidebar());
    ASSERT_NE(sidebar, nullptr);
    EXPECT_LT(sidebar->geometry().left(), area->canvas()->geometry().left());
    EXPECT_GE(sidebar->width(), 218);
    EXPECT_LE(sidebar->width(), 300);

    // A new tab: the same sidebar, still in Reorder mode, now showing the new document.
    sidebar->setThumbnailMode(ThumbnailSidebarMode::dragReorder);
    workspace.openFiles({writeDocument(fixture.workspace.path(QStringLiteral("five.pdf")), *TestDocuments::numberedDocument(5))});
    workspace.waitForBackgroundWork();
    TrelkDocumentSession* session = workspace.activeSession();
    ASSERT_EQ(qobject_cast<SidebarView*>(area->sidebar()), sidebar);
    EXPECT_EQ(sidebar->session(), session);
    EXPECT_EQ(sidebar->thumbnailMode(), ThumbnailSidebarMode::dragReorder);
    EXPECT_EQ(sidebar->reorderList()->session(), session);

    // The Grid button presents the organizer for the active session; Done closes it.
    QTest::mouseClick(sidebar->gridButton(), Qt::LeftButton);
    auto* organizer = qobject_cast<PageOrganizerGridSheet*>(
        fixture.window->workspaceView()->sheetPresenter()->presentedSheet(SheetFlag::pageOrganizer));
    ASSERT_NE(organizer, nullptr);
    EXPECT_EQ(organizer->grid()->session(), session);
    QTest::mouseClick(organizer->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(workspace.showPageOrganizerGrid());
    EXPECT_EQ(fixture.window->workspaceView()->sheetPresenter()->presentedSheet(SheetFlag::pageOrganizer), nullptr);
}

// Each tab switch gives the canvas a new page view; the strip follows the one on screen, so that
// switching back and forth keeps laying out and drawing the thumbnails of the tab shown.
TEST(SidebarInWindow, StripKeepsItsThumbnailsAcrossTabSwitches)
{
    WindowFixture fixture;
    fixture.show();
    AppWorkspaceState& workspace = *fixture.workspace.workspace;
    ActiveDocumentWorkspace* area = fixture.window->workspaceView()->documentArea();
    auto* sidebar = qobject_cast<SidebarView*>(area->sidebar());
    ASSERT_NE(sidebar, nullptr);
    workspace.openFiles({writeDocument(fixture.workspace.path(QStringLiteral("three.pdf")), *TestDocuments::numberedDocument(3)),
                         writeDocument(fixture.workspace.path(QStringLiteral("five.pdf")), *TestDocuments::numberedDocument(5))});
    workspace.waitForBackgroundWork();
    constexpr int renderTimeoutMs = 20000;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        if (step > 0)
            QTest::keyClick(fixture.window.get(), Qt::Key_Tab, Qt::ControlModifier);
        QApplication::processEvents();
        TrelkDocumentSession* session = workspace.activeSession();
        ASSERT_NE(session, nullptr);
        PDFThumbnailView* strip = sidebar->thumbnailStrip();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip->pdfView(), static_cast<PDFView*>(area->canvas()->pdfView()));
        const int pages = session->pageCount();
        EXPECT_FALSE(strip->cellRect(pages - 1).isNull()) << "the strip laid out no cell for the last page";
        EXPECT_TRUE(strip->cellRect(pages).isNull());
        ASSERT_TRUE(QTest::qWaitFor([&] { return strip->hasThumbnail(0); }, renderTimeoutMs)) << "the strip drew no thumbnail";
        // What the strip shows: the first page's picture, not the bare sidebar colour.
        const QImage shown = strip->viewport()->grab().toImage();
        const QPoint inside = strip->imageRect(0).center().toPoint() * shown.devicePixelRatio();
        EXPECT_NE(shown.pixelColor(inside).rgb(), strip->backgroundColor().rgb());
    }
}

// The sidebar slides in when the user opens it, but one that is there when the window first shows
// does not: the pages beside it would be laid out, and drawn, once at each width it passes.
TEST(SidebarInWindow, IsAtItsWidthWhenTheWindowFirstShows)
{
    struct TransitionsOn {
        TransitionsOn() { Motion::setEnabled(true); }
        ~TransitionsOn() { Motion::setEnabled(false); }
    } transitions;
    WindowFixture fixture;
    ActiveDocumentWorkspace* area = fixture.window->workspaceView()->documentArea();
    ASSERT_NE(area->sidebar(), nullptr);
    EXPECT_EQ(area->sidebar()->maximumWidth(), SidebarView::maximumSidebarWidth);
    fixture.show();
    const int canvasWidth = area->canvas()->width();
    QTest::qWait(3 * Motion::standardMilliseconds);
    EXPECT_EQ(area->canvas()->width(), canvasWidth);
}
