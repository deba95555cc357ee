/*
 * Tests the page organizer sheet by clicking its buttons and checking the document session it
 * edits. Each test builds an Organizer, which opens a numbered document through a SidebarFixture,
 * sets the workspace's organizer flag and shows the sheet over that session. Page order,
 * rotations, selection, the undo stack and the status message are read back from the session.
 * Rotate, duplicate, insert, delete and merge leave the sheet shown. Extract, Import Images and
 * Done hide it and clear the workspace flag.
 */
#include "Sidebar/PageOrganizerGridSheet.h"

#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarTestSupport.h"
#include "Support/TestDocuments.h"
#include "Window/WindowTestSupport.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The enumerators follow the order of actionButtons(), which the header test pins down. action()
// casts one straight to an index, so reordering either list sends every click to the wrong button.
enum Action { rotateLeft, rotateRight, duplicate, insertBlank, mergePDF, extractSelected, importImages, deletePages };

struct Organizer {
    // The fixture is built before the sheet because it is declared first. That order matters: the
    // sheet's constructor takes the fixture's workspace and session.
    explicit Organizer(int pages)
        : fixture(pages)
        , sheet(*fixture.workspace.workspace, fixture.session)
    {
        // The flag is set before the sheet shows. The later checks that Done, Extract and Import
        // Images turn it off then prove a change rather than a default.
        fixture.workspace->setShowPageOrganizerGrid(true);
        sheet.show();
        // The wait for exposure makes clicks, geometry and visibility checks act on a window that
        // is really on screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }
    TrelkDocumentSession& session() { return *fixture.session; }
    // There is no bounds check: the enum value indexes the button list directly.
    QPushButton* action(Action which) { return sheet.actionButtons()[static_cast<size_t>(which)]; }
    SidebarFixture fixture;
    PageOrganizerGridSheet sheet;
};

} // namespace

TEST(PageOrganizer, HeaderAndActionBarTexts)
{
    Organizer organizer(3);
    EXPECT_EQ(organizer.sheet.windowTitle(), QStringLiteral("Page Organizer"));
    EXPECT_GE(organizer.sheet.minimumWidth(), 780);
    EXPECT_GE(organizer.sheet.minimumHeight(), 540);
    EXPECT_EQ(organizer.sheet.selectAllButton()->text(), QStringLiteral("Select All"));
    EXPECT_EQ(organizer.sheet.doneButton()->text(), QStringLiteral("Done"));
    QStringList texts;
    for (QPushButton* button : organizer.sheet.actionButtons())
        texts << button->text();
    // The extract button's count shows one selected page when the sheet opens on a three-page
    // document.
    EXPECT_EQ(texts, (QStringList{"Rotate Left", "Rotate Right", "Duplicate", "Insert Blank", "Merge PDF...", "Extract Selected (1)",
                                  "Import Images...", "Delete"}));
}

TEST(PageOrganizer, SelectAllSelectsEveryPageAndCountsThem)
{
    Organizer organizer(10);
    // The current page is moved away from the first page first, so the check below shows that
    // Select All leaves it at 4.
    organizer.session().setCurrentPageIndex(4);
    QTest::mouseClick(organizer.sheet.selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(organizer.session().selectedPageIndices().size(), 10u);
    EXPECT_EQ(organizer.session().currentPageIndex(), 4);
    EXPECT_EQ(organizer.action(extractSelected)->text(), QStringLiteral("Extract Selected (10)"));
    EXPECT_TRUE(organizer.sheet.isVisible());
}

TEST(PageOrganizer, RotateRightTurnsExactlyTheSelectedPagesAndStaysOpen)
{
    Organizer organizer(6);
    organizer.session().setSelectedPageIndices({1, 3, 5});
    // The record count is taken before the click to show that rotating three pages adds exactly
    // one undo record.
    const size_t records = organizer.session().undoStack().size();
    QTest::mouseClick(organizer.action(rotateRight), Qt::LeftButton);
    EXPECT_EQ(pageRotations(organizer.session()), (std::vector<int>{0, 90, 0, 90, 0, 90}));
    EXPECT_EQ(organizer.session().undoStack().size(), records + 1);
    EXPECT_TRUE(organizer.sheet.isVisible());
    organizer.session().undo();
    EXPECT_EQ(pageRotations(organizer.session()), (std::vector<int>(6, 0)));
    organizer.session().setSelectedPageIndices({0, 3});
    QTest::mouseClick(organizer.action(rotateLeft), Qt::LeftButton);
    // Rotate Left on unrotated pages 0 and 3 gives 270, so rotations stay in 0 to 359 rather than
    // going to -90.
    EXPECT_EQ(pageRotations(organizer.session()), (std::vector<int>{270, 0, 0, 270, 0, 0}));
}

TEST(PageOrganizer, DeletingEveryPageIsRefusedAndTheGridStays)
{
    Organizer organizer(3);
    QTest::mouseClick(organizer.sheet.selectAllButton(), Qt::LeftButton);
    QTest::mouseClick(organizer.action(deletePages), Qt::LeftButton);
    // The refusal leaves all three pages and reports only through the session's status message.
    EXPECT_EQ(organizer.session().statusMessage(), QStringLiteral("Cannot delete the only remaining page."));
    EXPECT_EQ(organizer.session().pageCount(), 3);
    EXPECT_TRUE(organizer.sheet.isVisible());
}

TEST(PageOrganizer, DuplicateInsertAndDeleteStayOpen)
{
    Organizer organizer(3);
    organizer.session().goToPage(0);
    // From page 0, Duplicate and then Insert Blank each add one page: 3 + 1 + 1 = 5.
    QTest::mouseClick(organizer.action(duplicate), Qt::LeftButton);
    QTest::mouseClick(organizer.action(insertBlank), Qt::LeftButton);
    EXPECT_EQ(organizer.session().pageCount(), 5);
    // Only the current page is selected, so Delete removes just one page: 5 to 4.
    organizer.session().setSelectedPageIndices({organizer.session().currentPageIndex()});
    QTest::mouseClick(organizer.action(deletePages), Qt::LeftButton);
    EXPECT_EQ(organizer.session().pageCount(), 4);
    EXPECT_TRUE(organizer.sheet.isVisible());
    EXPECT_TRUE(organizer.fixture.workspace->showPageOrganizerGrid());
}

TEST(PageOrganizer, DraggingTheFirstCardOntoTheFourthMovesThePage)
{
    Organizer organizer(5);
    PageCardGridView& grid = *organizer.sheet.grid();
    // The grid hands back the drag payload and this test owns it. The unique_ptr frees it after
    // the events that borrow it.
    std::unique_ptr<QMimeData> payload(grid.beginPageDrag(0));
    // As a drag does: it enters the grid, then drops on the card.
    QDragEnterEvent enter(grid.cardRect(3).center(), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    QApplication::sendEvent(grid.viewport(), &enter);
    QDropEvent drop(QPointF(grid.cardRect(3).center()), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    // The drop lands on the centre of card 3. Page 1 ends up after Page 4, giving the order 2, 3,
    // 4, 1, 5.
    QApplication::sendEvent(grid.viewport(), &drop);
    // Closes the drag the grid began, as a finished drag would.
    grid.endPageDrag();
    EXPECT_EQ(pageOrder(organizer.session()), (QStringList{"Page 2", "Page 3", "Page 4", "Page 1", "Page 5"}));
}

TEST(PageOrganizer, MergeKeepsTheSheetOpenWithTheNewPagesAfterTheCurrentOne)
{
    Organizer organizer(2);
    // Writes a one-page document whose text is "Other", so its page shows by that name in
    // pageOrder.
    const QString other = writeDocument(organizer.fixture.workspace.path(QStringLiteral("other.pdf")),
                                        *TestDocuments::textDocument({{QStringLiteral("Other")}}));
    // The queued answer is what the merge action's open-file request gets back, so no dialog waits
    // for a user.
    organizer.fixture.workspace.panels->openAnswers.push_back({other});
    QTest::mouseClick(organizer.action(mergePDF), Qt::LeftButton);
    // The merge runs as background work, so the page order is only checked after it finishes.
    organizer.fixture.workspace->waitForBackgroundWork();
    // The current page is still 0, so the merged page goes in at index 1, before Page 2.
    EXPECT_EQ(pageOrder(organizer.session()), (QStringList{"Page 1", "Other", "Page 2"}));
    EXPECT_TRUE(organizer.sheet.isVisible());
    // The grid has laid out a third card and hit-tests its centre back to index 2.
    EXPECT_EQ(organizer.sheet.grid()->cardAt(organizer.sheet.grid()->cardRect(2).center()), 2);
}

TEST(PageOrganizer, ExtractClosesTheSheetAndActivatesTheNewTab)
{
    Organizer organizer(4);
    organizer.session().setSelectedPageIndices({1, 2});
    QTest::mouseClick(organizer.action(extractSelected), Qt::LeftButton);
    organizer.fixture.workspace->waitForBackgroundWork();
    EXPECT_FALSE(organizer.sheet.isVisible());
    EXPECT_FALSE(organizer.fixture.workspace->showPageOrganizerGrid());
    // This is an ASSERT because the next line dereferences the new active session.
    ASSERT_NE(organizer.fixture.workspace->activeSession(), organizer.fixture.session);
    EXPECT_EQ(pageOrder(*organizer.fixture.workspace->activeSession()), (QStringList{"Page 2", "Page 3"}));
}

TEST(PageOrganizer, ImportImagesClosesTheSheetAndDoneCloses)
{
    {
        Organizer organizer(2);
        QTest::mouseClick(organizer.action(importImages), Qt::LeftButton);
        // The action records a file-panel request of the importImages kind before the sheet hides.
        EXPECT_EQ(organizer.fixture.workspace.panels->requests.back().kind, FilePanelRequest::Kind::importImages);
        EXPECT_FALSE(organizer.sheet.isVisible());
        EXPECT_FALSE(organizer.fixture.workspace->showPageOrganizerGrid());
    }
    {
        // A fresh organizer in its own scope makes sure the Done check does not depend on the
        // import case above.
        Organizer organizer(2);
        QTest::mouseClick(organizer.sheet.doneButton(), Qt::LeftButton);
        EXPECT_FALSE(organizer.sheet.isVisible());
        EXPECT_FALSE(organizer.fixture.workspace->showPageOrganizerGrid());
        EXPECT_EQ(organizer.session().pageCount(), 2);
    }
}

// At its opening size every action is in sight, whole; made as narrow as it goes, every action is
// still reached by the bar's edge buttons.
TEST(PageOrganizer, EveryActionIsInSightOrReachable)
{
    Organizer organizer(3);
    // Lets the sheet finish its layout before widths and viewport positions are read.
    QApplication::processEvents();
    // The scroll area is taken as the third parent above a button. If the nesting changes, the
    // cast yields null and the ASSERT stops the test.
    auto* bar = qobject_cast<QScrollArea*>(organizer.action(rotateLeft)->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(bar, nullptr);
    for (QPushButton* button : organizer.sheet.actionButtons()) {
        EXPECT_TRUE(wholeInViewport(bar, button)) << button->text().toStdString();
        // Buttons must never be squeezed below their size hint; they are scrolled to instead.
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
    // Shrinks the sheet to its minimum so some buttons fall outside the bar. Each must then be
    // brought into view with the mouse.
    organizer.sheet.resize(organizer.sheet.minimumSize());
    QApplication::processEvents();
    for (QPushButton* button : organizer.sheet.actionButtons()) {
        EXPECT_TRUE(revealByMouse(bar, button)) << button->text().toStdString();
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    }
}
