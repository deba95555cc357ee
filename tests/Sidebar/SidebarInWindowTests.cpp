// The sidebar and the page organizer in the program's window.

#include "Sidebar/PageCardGridView.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Sidebar/SidebarTestSupport.h"
#include "Sidebar/SidebarView.h"

#include "Support/TestDocuments.h"
#include "Views/PDFCanvasView.h"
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
