/*
 * Drives the window's menu commands against a workspace holding a six-page document. The tests
 * check the menu order, each item's text and shortcut, and that triggering an item reaches its
 * session or workspace operation. They also check that file items make exactly one panel request,
 * that undo and redo follow the active tab, that sheet items depend on a registered sheet, that
 * the guide window is shared, and that shortcuts work. Items are found by their exact menu text,
 * so changing an item's text also means changing these tables.
 */
#include "Window/MenuCommands.h"

#include "Document/TrelkDocumentSession.h"
#include "Sheets/QuickGuideWindow.h"
#include "Support/TestDocuments.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Combines a gtest fixture with WindowFixture, which supplies the scripted workspace, its panels
// and the window used below.
class MenuCommandsTest : public ::testing::Test, public WindowFixture {
protected:
    // The order matters: the file is written, opened and fully read before the window is shown, so
    // every test starts with a session that already has its six pages.
    void SetUp() override
    {
        const QString path = writeDocument(workspace.path(QStringLiteral("six.pdf")), *TestDocuments::numberedDocument(6));
        state()->openFiles({path});
        // Opening reads the file in the background; without this wait the active session would not
        // yet have a document.
        state()->waitForBackgroundWork();
        // Captured once, so it keeps pointing at the six-page session even after a test opens or
        // switches tabs.
        session = state()->activeSession();
        show();
    }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    MenuCommands* menus() const { return window->menuCommands(); }
    QAction* item(const char* text) const
    {
        // Looks the item up by its exact text, ampersands and ellipses included.
        QAction* found = menus()->action(QString::fromUtf8(text));
        // A missing item records a non-fatal failure naming the text and still returns null, which
        // the shortcut loop skips.
        EXPECT_NE(found, nullptr) << text;
        return found;
    }

    TrelkDocumentSession* session = nullptr;
};

} // namespace

TEST_F(MenuCommandsTest, MenusStandInOrderWithTheirItemsAndKeys)
{
    QStringList titles;
    for (QMenu* menu : menus()->menus())
        titles.append(menu->title());
    // Titles keep their mnemonic ampersands, so they are compared with them.
    EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "&View", "&Pages", "&Tools", "&Help"}));

    struct Case {
        const char* text;
        const char* keys;
    };
    // An empty keys string makes an empty QKeySequence, so those rows expect the item to have no
    // shortcut at all.
    const Case cases[] = {
        {"New Blank PDF Tab", "Ctrl+T"},
        {"Open PDF or Image...", "Ctrl+O"},
        {"Import Images (PNG/JPG/HEIC) to PDF...", "Ctrl+Shift+I"},
        {"Close Tab", "Ctrl+W"},
        {"Save", "Ctrl+S"},
        {"Save As...", "Ctrl+Shift+S"},
        {"Save Flattened Copy...", "Ctrl+Shift+E"},
        {"Password-Protect / Encrypt PDF (AES-256)...", ""},
        {"Compress / Optimize PDF...", ""},
        {"Export Pages as HiDPI PNG / JPG...", ""},
        {"Document Properties & Metadata...", "Ctrl+I"},
        {"Undo", "Ctrl+Z"},
        {"Redo", "Ctrl+Shift+Z"},
        {"Find in PDF...", "Ctrl+F"},
        {"Find Next", "Ctrl+G"},
        {"Find Previous", "Ctrl+Shift+G"},
        {"Toggle Sidebar", "Ctrl+Alt+S"},
        {"Zoom In", "Ctrl+="},
        {"Zoom Out", "Ctrl+-"},
        {"Actual Size (100%)", "Ctrl+0"},
        {"Fit to Width", "Ctrl+9"},
        {"Continuous Scroll", ""},
        {"Single Page", ""},
        {"Two-Page Spread", ""},
        {"Open Page Organizer Grid...", ""},
        {"Rotate Left 90°", "Ctrl+Alt+L"},
        {"Rotate Right 90°", "Ctrl+Alt+R"},
        {"Duplicate Current Page", ""},
        {"Insert Blank Page", ""},
        {"Merge / Insert Another PDF...", ""},
        {"Extract Selected Pages to New Tab", ""},
        {"Delete Selected Page(s)", ""},
        {"OCR Current Page (Tesseract)", ""},
        {"OCR Entire PDF (Tesseract)", ""},
        {"1-Click Smart Auto-Redact...", ""},
        {"Apply Pending Redactions & Flatten", ""},
        {"Signature & Initials Vault...", ""},
        {"TrelkPDF Quick-Start & Features Guide", "Ctrl+?"},
    };
    for (const Case& c : cases) {
        QAction* action = item(c.text);
        if (!action)
            continue;
        // Compares only the primary shortcut; a second sequence on an item would go unchecked
        // here.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(c.keys))) << c.text;
    }
    // Nothing takes Ctrl+N: the standard new-window item is not there.
    for (QMenu* menu : menus()->menus()) {
        // Checks every shortcut of each action directly in each top-level menu, not only the
        // primary one.
        for (QAction* action : menu->actions())
            EXPECT_FALSE(action->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+N")))) << action->text().toStdString();
    }
}

// Each case gets its own workspace and window, so tab counts, page counts and zoom from one case
// never reach the next.
TEST_F(MenuCommandsTest, SessionAndWorkspaceItemsCallTheirOperation)
{
    struct Case {
        const char* text;
        std::function<void(TrelkDocumentSession&)> prepare;
        std::function<bool(TrelkDocumentSession&, AppWorkspaceState&)> happened;
    };
    // prepare sets a starting state that makes the change visible. For example, Zoom In from
    // actual size 1.0 expects 1.2, and Zoom Out expects 1/1.2 ≈ 0.833. Rotating page 0 right gives
    // 90, and left gives 270. Duplicate and Insert take 6 pages to 7, and Delete takes them to 5.
    // Close Tab clears the dirty flag first, then expects an untitled tab to be active.
    const Case cases[] = {
        {"Find in PDF...", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.isSearchVisible(); }},
        {"Zoom In", [](TrelkDocumentSession& s) { s.setActualSize(); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return qFuzzyCompare(s.scaleFactor(), 1.2); }},
        {"Zoom Out", [](TrelkDocumentSession& s) { s.setActualSize(); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return qFuzzyCompare(s.scaleFactor(), 1.0 / 1.2); }},
        {"Actual Size (100%)", [](TrelkDocumentSession& s) { s.zoomIn(); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.scaleFactor() == 1.0 && !s.autoScaleFitWidth(); }},
        {"Fit to Width", [](TrelkDocumentSession& s) { s.setActualSize(); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.autoScaleFitWidth(); }},
        {"Single Page", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.displayMode() == PageDisplayModeOption::singlePage; }},
        {"Two-Page Spread", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.displayMode() == PageDisplayModeOption::twoUp; }},
        {"Continuous Scroll", [](TrelkDocumentSession& s) { s.setDisplayMode(PageDisplayModeOption::twoUp); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.displayMode() == PageDisplayModeOption::continuous; }},
        {"Rotate Right 90°", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.document()->pageAtIndex(0).rotation() == 90; }},
        {"Rotate Left 90°", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.document()->pageAtIndex(0).rotation() == 270; }},
        {"Duplicate Current Page", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.pageCount() == 7; }},
        {"Insert Blank Page", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.pageCount() == 7; }},
        {"Delete Selected Page(s)", {}, [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.pageCount() == 5; }},
        {"Toggle Sidebar", {}, [](TrelkDocumentSession&, AppWorkspaceState& w) { return !w.isSidebarVisible(); }},
        {"New Blank PDF Tab", {}, [](TrelkDocumentSession&, AppWorkspaceState& w) { return w.tabs().size() == 2; }},
        {"Close Tab", [](TrelkDocumentSession& s) { s.setDirty(false); },
         [](TrelkDocumentSession&, AppWorkspaceState& w) { return w.activeSession()->displayName() == "Untitled 1.pdf"; }},
        {"Extract Selected Pages to New Tab", {},
         [](TrelkDocumentSession&, AppWorkspaceState& w) {
             // The extracted pages reach a new tab only after background work and queued events
             // have run, so both are waited on before counting tabs.
             w.waitForBackgroundWork();
             QApplication::processEvents();
             return w.tabs().size() == 2;
         }},
        {"OCR Current Page (Tesseract)", {},
         [](TrelkDocumentSession&, AppWorkspaceState& w) {
             // The result title is read before waiting for the OCR work; waiting afterwards keeps
             // that work from outliving this case's workspace.
             const bool shown = w.ocrResultTitle().endsWith(QStringLiteral("Page 1"));
             w.waitForBackgroundWork();
             return shown;
         }},
        {"OCR Entire PDF (Tesseract)", {},
         [](TrelkDocumentSession&, AppWorkspaceState& w) {
             // The whole-document title is expected to mention the six pages of the test file.
             const bool shown = w.ocrResultTitle().contains(QStringLiteral("6 pages"));
             w.waitForBackgroundWork();
             return shown;
         }},
    };
    for (const Case& c : cases) {
        ScriptedWorkspace fresh;
        fresh->openFiles({writeDocument(fresh.path(QStringLiteral("six.pdf")), *TestDocuments::numberedDocument(6))});
        fresh->waitForBackgroundWork();
        // A second window built on the fresh workspace, separate from the fixture's window.
        TrelkPDFMainWindow other(fresh.workspace.get());
        TrelkDocumentSession& s = *fresh->activeSession();
        if (c.prepare)
            c.prepare(s);
        QAction* action = other.menuCommands()->action(QString::fromUtf8(c.text));
        // A missing item stops the whole test rather than only this case.
        ASSERT_NE(action, nullptr) << c.text;
        action->trigger();
        // The check runs right after trigger, so each operation except the extract case must have
        // taken effect synchronously.
        EXPECT_TRUE(c.happened(s, *fresh.workspace)) << c.text;
    }
}

TEST_F(MenuCommandsTest, PanelItemsAskTheirPanel)
{
    struct Case {
        const char* text;
        FilePanelRequest::Kind kind;
    };
    const Case cases[] = {
        {"Open PDF or Image...", FilePanelRequest::Kind::openFiles},
        {"Import Images (PNG/JPG/HEIC) to PDF...", FilePanelRequest::Kind::importImages},
        {"Save As...", FilePanelRequest::Kind::saveAs},
        {"Save Flattened Copy...", FilePanelRequest::Kind::saveFlattenedCopy},
        {"Merge / Insert Another PDF...", FilePanelRequest::Kind::mergePDF},
    };
    for (const Case& c : cases) {
        // Cleared before each item, so a size of 1 means this trigger made exactly one request.
        workspace.panels->requests.clear();
        item(c.text)->trigger();
        ASSERT_EQ(workspace.panels->requests.size(), 1u) << c.text;
        EXPECT_EQ(workspace.panels->requests.front().kind, c.kind) << c.text;
    }
    // Save of a document with a file writes it without a panel.
    workspace.panels->requests.clear();
    // Marks the document changed so Save has something to write; the fixture's document has a file
    // path, so no panel is needed.
    session->notifyDocumentChanged(true);
    item("Save")->trigger();
    EXPECT_TRUE(workspace.panels->requests.empty());
    // A successful save clears the dirty flag.
    EXPECT_FALSE(session->isDirty());
}

TEST_F(MenuCommandsTest, UndoAndRedoFollowTheActiveSession)
{
    QAction* undo = menus()->undoAction();
    QAction* redo = menus()->redoAction();
    // A freshly opened document has no history, so both start disabled.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    session->rotateCurrentOrSelectedPages(90);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // Undoing the one rotation returns page 0 to 0 and moves the step onto the redo side.
    undo->trigger();
    EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    // Another tab has its own history.
    state()->openNewBlankTab();
    EXPECT_FALSE(redo->isEnabled());
    // Switching back to the first tab restores its redo step, so the same actions follow whichever
    // session is active.
    state()->setActiveTabID(session->id());
    EXPECT_TRUE(redo->isEnabled());
    redo->trigger();
    EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 90);
}

TEST_F(MenuCommandsTest, SheetItemsSetTheirFlagOnlyWhenTheSheetExists)
{
    SheetPresenter* presenter = window->workspaceView()->sheetPresenter();
    QAction* metadata = item("Document Properties & Metadata...");
    // The presenter may already have a metadata sheet; only without one is the item expected to be
    // disabled with an explaining tooltip.
    if (!presenter->hasSheet(SheetFlag::metadata)) {
        EXPECT_FALSE(metadata->isEnabled());
        EXPECT_FALSE(metadata->toolTip().isEmpty());
    }
    // Registering a factory enables the item at once, without any other event.
    presenter->registerSheet(SheetFlag::metadata, [](AppWorkspaceState&, TrelkDocumentSession* s, QWidget* parent) {
        return new RecordingSheet(s, parent);
    });
    EXPECT_TRUE(metadata->isEnabled());
    metadata->trigger();
    // Triggering sets the workspace flag, and rejecting the presented sheet clears it again.
    EXPECT_TRUE(state()->showMetadataSheet());
    ASSERT_NE(presenter->presentedSheet(SheetFlag::metadata), nullptr);
    presenter->presentedSheet(SheetFlag::metadata)->reject();
    EXPECT_FALSE(state()->showMetadataSheet());
}

TEST_F(MenuCommandsTest, HelpItemShowsTheOneGuideWindow)
{
    // The guide comes from a shared controller, not from this window.
    item("TrelkPDF Quick-Start & Features Guide")->trigger();
    QWidget* guide = QuickGuideWindowController::shared().window();
    ASSERT_NE(guide, nullptr);
    EXPECT_TRUE(guide->isVisible());
    item("TrelkPDF Quick-Start & Features Guide")->trigger();
    // A second trigger reuses the same window instead of making another.
    EXPECT_EQ(QuickGuideWindowController::shared().window(), guide);
    // Closed so the shared window does not stay visible into other tests.
    guide->close();
}

TEST_F(MenuCommandsTest, KeyboardShortcutsReachTheCommands)
{
    // Shortcuts are delivered only to the active window, so it is made active first.
    QApplication::setActiveWindow(window.get());
    session->setActualSize();
    // Ctrl+= from actual size 1.0 should zoom to 1.2, as the menu item does.
    QTest::keyClick(window.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(qFuzzyCompare(session->scaleFactor(), 1.2));
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(session->isSearchVisible());
}
