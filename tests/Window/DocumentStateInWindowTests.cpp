// What the window shows agrees with the document and the session after the flows where their
// states meet: unlocking, turning pages, page commands with undo, and saving.

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Sidebar/SidebarView.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Views/PDFCanvasView.h"
#include "Views/PDFThumbnailView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/DocumentTabBar.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

constexpr int renderTimeoutMs = 20000;

class DocumentStateInWindow : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override { show(); }

    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    ActiveDocumentWorkspace* area() const { return window->workspaceView()->documentArea(); }
    TrelkDocumentSession* active() const { return state()->activeSession(); }
    TrelkInteractivePDFView* pageView() const { return area()->canvas()->pdfView(); }
    SidebarView* sidebar() const { return qobject_cast<SidebarView*>(area()->sidebar()); }
    PDFThumbnailView* strip() const { return sidebar()->thumbnailStrip(); }
    QWidget* presented(SheetFlag flag) const { return window->workspaceView()->sheetPresenter()->presentedSheet(flag); }

    // A tab of `pageCount` pages reading "Page 1", "Page 2", ..., opened from a file.
    TrelkDocumentSession* openNumbered(int pageCount, const QString& name = QStringLiteral("numbered.pdf"))
    {
        state()->openFiles({writeDocument(workspace.path(name), *TestDocuments::numberedDocument(pageCount))});
        state()->waitForBackgroundWork();
        QApplication::processEvents();
        return active();
    }

    // The page view's page changes reach the session after the event that made them.
    static void settle() { QApplication::processEvents(); }

    QPushButton* pageTool(const QString& tooltip) const
    {
        for (QPushButton* button : sidebar()->pageToolButtons()) {
            if (button->toolTip() == tooltip)
                return button;
        }
        ADD_FAILURE() << "no page tool " << tooltip.toStdString();
        return nullptr;
    }
    void clickPageTool(const QString& tooltip) const
    {
        if (QPushButton* button = pageTool(tooltip))
            QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void undoByKey() const { shortcut(Qt::Key_Z, Qt::ControlModifier); }
    void redoByKey() const { shortcut(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void saveByKey() const { shortcut(Qt::Key_S, Qt::ControlModifier); }
    void shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers) const
    {
        QTest::keyClick(window.get(), key, modifiers);
        settle();
    }
    // A drag with `tool` across the page view, from one viewport point to another; back to Select.
    void drawOnPage(MarkupTool tool, const QPoint& from, const QPoint& to) const
    {
        active()->setActiveTool(tool);
        QWidget* viewport = pageView()->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport, (from + to) / 2);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
        active()->setActiveTool(MarkupTool::select);
    }

    // The text of every page, in order ("Page 3" for the numbered document's third page).
    std::vector<QString> pageTexts() const
    {
        std::vector<QString> texts;
        for (const PDFPage& page : active()->document()->pages())
            texts.push_back(page.string().simplified());
        return texts;
    }
};

// Two of the encryptions qpdf writes, as files nobody on the project wrote would have them.
struct Encryption {
    const char* name;
    QStringList qpdfArguments;
};

const Encryption encryptions[] = {
    {"AES-256", {"--encrypt", "secret", "owner", "256", "--"}},
    {"AES-128", {"--encrypt", "secret", "owner", "128", "--use-aes=y", "--"}},
};

} // namespace

// The unlock sheet's right password makes the page view and the thumbnails draw the document at
// once, in the only tab.
TEST_F(DocumentStateInWindow, UnlockingShowsThePagesAtOnce)
{
    for (const Encryption& encryption : encryptions) {
        SCOPED_TRACE(encryption.name);
        const QString plain = writeDocument(workspace.path(QStringLiteral("plain.pdf")), *TestDocuments::numberedDocument(3));
        const QString locked = workspace.path(QStringLiteral("%1.pdf").arg(QString::fromLatin1(encryption.name)));
        int status = -1;
        runTool(QStringLiteral("qpdf"), encryption.qpdfArguments + QStringList{plain, locked}, &status);
        ASSERT_EQ(status, 0);

        state()->openFiles({locked});
        state()->waitForBackgroundWork();
        settle();
        ASSERT_TRUE(active()->isLocked());
        // Only this tab: nothing else that could bring the document on screen.
        for (TrelkDocumentSession* other : state()->tabs()) {
            if (other != active())
                state()->closeTab(other);
        }
        ASSERT_EQ(state()->tabs().size(), 1u);
        QWidget* sheet = presented(SheetFlag::unlockPrompt);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(pageView()->pageCount(), 0);

        QSignalSpy rendered(pageView(), &PDFView::pageRendered);
        auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("passwordField"));
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("secret"));
        QTest::keyClick(field, Qt::Key_Return);
        settle();
        ASSERT_FALSE(active()->isLocked());
        EXPECT_EQ(presented(SheetFlag::unlockPrompt), nullptr);

        EXPECT_EQ(pageView()->pageCount(), 3);
        EXPECT_FALSE(pageView()->pageRectInView(0).isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return rendered.count() > 0; }, renderTimeoutMs)) << "the page view drew no page";
        ASSERT_NE(strip(), nullptr);
        EXPECT_FALSE(strip()->cellRect(2).isNull());
        EXPECT_TRUE(QTest::qWaitFor([&] { return strip()->hasThumbnail(0); }, renderTimeoutMs)) << "the strip drew no thumbnail";
        EXPECT_EQ(area()->pageText()->text(), QStringLiteral("Page 1 of 3"));
        EXPECT_FALSE(active()->isDirty());
    }
}

// Whatever the display mode and however the user turns the page, the page shown is the current
// page: the status bar names it, the strip marks it, and Rotate turns it.
TEST_F(DocumentStateInWindow, TheCurrentPageIsThePageShown)
{
    TrelkDocumentSession* session = openNumbered(6);
    ASSERT_NE(strip(), nullptr);
    const auto wheelDown = [this] {
        QWheelEvent wheel(QPointF(200, 200), pageView()->viewport()->mapToGlobal(QPointF(200, 200)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(pageView()->viewport(), &wheel);
    };
    struct Input {
        const char* name;
        std::function<void()> turn;
    };
    const Input inputs[] = {
        {"Page Down", [this] { QTest::keyClick(pageView(), Qt::Key_PageDown); }},
        {"Down arrow", [this] { QTest::keyClick(pageView(), Qt::Key_Down); }},
        {"Right arrow", [this] { QTest::keyClick(pageView(), Qt::Key_Right); }},
        {"wheel", wheelDown},
    };
    const PageDisplayModeOption modes[] = {PageDisplayModeOption::singlePage, PageDisplayModeOption::twoUp,
                                           PageDisplayModeOption::continuous};
    for (const PageDisplayModeOption mode : modes) {
        session->setDisplayMode(mode);
        for (const Input& input : inputs) {
            SCOPED_TRACE(rawValue(mode).toStdString() + ", " + input.name);
            session->goToPage(0);
            settle();
            ASSERT_EQ(pageView()->currentPageIndex(), 0);
            for (int step = 0; step < 60 && pageView()->currentPageIndex() == 0; ++step) {
                input.turn();
                settle();
            }
            const int shown = pageView()->currentPageIndex();
            ASSERT_GT(shown, 0) << "the page did not turn";
            EXPECT_TRUE(pageView()->pageLayout().isShown(shown));
            EXPECT_EQ(session->currentPageIndex(), shown);
            EXPECT_EQ(area()->pageText()->text(), QStringLiteral("Page %1 of 6").arg(shown + 1));
            EXPECT_EQ(strip()->selectedPages(), std::set<int>{shown});

            clickPageTool(QStringLiteral("Rotate Right 90°"));
            for (int index = 0; index < 6; ++index)
                EXPECT_EQ(session->document()->pageAtIndex(index).rotation(), index == shown ? 90 : 0) << "page " << index;
            undoByKey();
        }
    }
}

// After a page command and its undo, Delete Selected removes the page on screen: the one shown and
// marked, the one that was current before the command.
TEST_F(DocumentStateInWindow, DeleteAfterACommandAndItsUndoRemovesThePageOnScreen)
{
    const QString mergeSource = writeDocument(workspace.path(QStringLiteral("extra.pdf")), *TestDocuments::numberedDocument(2));
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const Command commands[] = {
        {"Duplicate", [this] { clickPageTool(QStringLiteral("Duplicate Current Page")); }},
        {"Insert Blank", [this] { clickPageTool(QStringLiteral("Insert Blank Page")); }},
        {"Merge",
         [this, &mergeSource] {
             workspace.panels->openAnswers = {{mergeSource}};
             QPushButton* merge = sidebar()->pageToolButtons()[5];
             ASSERT_EQ(merge->text(), QStringLiteral("Merge"));
             TrelkDocumentSession* session = active();
             const int before = session->pageCount();
             QTest::mouseClick(merge, Qt::LeftButton);
             ASSERT_TRUE(QTest::qWaitFor([&] { return session->pageCount() == before + 2; }, renderTimeoutMs));
             settle();
         }},
        {"card reorder",
         [this] {
             sidebar()->setThumbnailMode(ThumbnailSidebarMode::dragReorder);
             PageCardGridView* cards = sidebar()->reorderList();
             std::unique_ptr<QMimeData> drag(cards->beginPageDrag(4));
             ASSERT_TRUE(cards->dropOnCard(drag.get(), 0));
             settle();
             sidebar()->setThumbnailMode(ThumbnailSidebarMode::nativeStrip);
             settle();
         }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        TrelkDocumentSession* session = openNumbered(6, QStringLiteral("%1.pdf").arg(QString::fromLatin1(command.name)));
        session->goToPage(2);
        settle();
        command.run();
        undoByKey();
        ASSERT_EQ(pageTexts().size(), 6u);

        // The page on screen is the one that was current before the command.
        EXPECT_EQ(session->currentPageIndex(), 2);
        EXPECT_EQ(pageView()->currentPageIndex(), 2);
        ASSERT_NE(strip(), nullptr);
        EXPECT_EQ(strip()->selectedPages(), std::set<int>{2});
        clickPageTool(QStringLiteral("Delete Selected Page(s)"));
        EXPECT_EQ(pageTexts(), (std::vector<QString>{"Page 1", "Page 2", "Page 4", "Page 5", "Page 6"}));
    }
}

// The organizer's Delete removes the checked pages and leaves checked only the page shown, which
// the commands then act on.
TEST_F(DocumentStateInWindow, AfterDeleteInTheOrganizerThePageShownIsCheckedAlone)
{
    TrelkDocumentSession* session = openNumbered(6);
    session->goToPage(1);
    settle();
    QTest::mouseClick(sidebar()->gridButton(), Qt::LeftButton);
    auto* organizer = qobject_cast<PageOrganizerGridSheet*>(presented(SheetFlag::pageOrganizer));
    ASSERT_NE(organizer, nullptr);
    PageCardGridView* grid = organizer->grid();
    for (int index : {2, 3}) {
        grid->scrollToCard(index);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->checkmarkRect(index).center().toPoint());
    }
    EXPECT_EQ(session->selectedPageIndices(), (std::set<int>{1, 2, 3}));
    QPushButton* remove = organizer->actionButtons().back();
    ASSERT_EQ(remove->text(), QStringLiteral("Delete"));
    QTest::mouseClick(remove, Qt::LeftButton);
    settle();
    EXPECT_EQ(pageTexts(), (std::vector<QString>{"Page 1", "Page 5", "Page 6"}));
    const int current = session->currentPageIndex();
    EXPECT_EQ(pageView()->currentPageIndex(), current);
    EXPECT_EQ(session->selectedPageIndices(), std::set<int>{current});
    EXPECT_EQ(organizer->actionButtons()[5]->text(), QStringLiteral("Extract Selected (1)"));

    // Rotate turns that page alone.
    QTest::mouseClick(organizer->actionButtons()[1], Qt::LeftButton);
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(session->document()->pageAtIndex(index).rotation(), index == current ? 90 : 0) << "page " << index;
    QTest::mouseClick(organizer->doneButton(), Qt::LeftButton);
}

// The unsaved mark shows exactly while the document differs from the saved file, whatever kind of
// edit led there; an edit that cannot be undone keeps it until the next save.
TEST_F(DocumentStateInWindow, TheUnsavedMarkFollowsTheDocumentThroughUndoAndRedo)
{
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const Edit edits[] = {
        {"rectangle on the page", [this] { drawOnPage(MarkupTool::rectangle, QPoint(200, 200), QPoint(300, 280)); }},
        {"rotation", [this] { clickPageTool(QStringLiteral("Rotate Right 90°")); }},
        {"duplicate", [this] { clickPageTool(QStringLiteral("Duplicate Current Page")); }},
        {"two edits",
         [this] {
             clickPageTool(QStringLiteral("Insert Blank Page"));
             clickPageTool(QStringLiteral("Rotate Left 90°"));
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        TrelkDocumentSession* session = openNumbered(3, QStringLiteral("%1.pdf").arg(QString::fromLatin1(edit.name)));
        DocumentTabChip* chip = window->workspaceView()->tabBar()->chips().back();
        ASSERT_EQ(chip->tab(), session);
        EXPECT_FALSE(chip->showsUnsavedMark());
        const int steps = int(session->undoStack().size());
        edit.make();
        const int made = int(session->undoStack().size()) - steps;
        ASSERT_GE(made, 1);
        EXPECT_TRUE(chip->showsUnsavedMark());
        for (int step = 0; step < made; ++step)
            undoByKey();
        EXPECT_FALSE(chip->showsUnsavedMark());
        redoByKey();
        EXPECT_TRUE(chip->showsUnsavedMark());

        // Saved with the edit: undoing it now is a change, redoing it returns to the saved file.
        saveByKey();
        EXPECT_FALSE(chip->showsUnsavedMark());
        undoByKey();
        EXPECT_TRUE(chip->showsUnsavedMark());
        redoByKey();
        EXPECT_FALSE(chip->showsUnsavedMark());
    }
    // Back at the saved state in every tab: closing the window asks nothing.
    for (TrelkDocumentSession* session : state()->tabs())
        EXPECT_FALSE(session->isDirty()) << session->displayName().toStdString();
    workspace.question->answers.clear();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(workspace.question->askedAbout.isEmpty());
}

// Clearing the redaction marks cannot be undone: the tab stays unsaved through undo and redo of the
// edits after it, until it is saved.
TEST_F(DocumentStateInWindow, AnEditThatCannotBeUndoneKeepsTheMarkUntilSaved)
{
    TrelkDocumentSession* session = openNumbered(2);
    DocumentTabChip* chip = window->workspaceView()->tabBar()->chips().back();
    drawOnPage(MarkupTool::redact, QPoint(200, 200), QPoint(300, 260));
    ASSERT_EQ(session->pendingRedactionCount(), 1);
    saveByKey();
    ASSERT_FALSE(chip->showsUnsavedMark());

    QTest::mouseClick(area()->clearMarksButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_TRUE(chip->showsUnsavedMark());
    clickPageTool(QStringLiteral("Rotate Right 90°"));
    undoByKey();
    EXPECT_TRUE(chip->showsUnsavedMark()) << "the saved mark is still gone from the page";
    redoByKey();
    EXPECT_TRUE(chip->showsUnsavedMark());
    saveByKey();
    EXPECT_FALSE(chip->showsUnsavedMark());
}
