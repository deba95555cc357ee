// A tab whose file is still being read, in the window: every control that works on the document is
// disabled until the pages arrive (menus, their shortcuts, the toolbar, the ribbon, the sidebar),
// and a search typed meanwhile shows no count until it has run on the pages.

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/SidebarView.h"
#include "Support/BusyExecutorThreads.h"
#include "Support/TestDocuments.h"
#include "Toolbars/MainToolbarView.h"
#include "Toolbars/MarkupRibbonView.h"
#include "Views/PDFCanvasView.h"
#include "Widgets/BarButton.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/MenuCommands.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// Each accessor looks its widget up again on every call, so a control table built early still
// finds what the window shows when it is checked.
class ReadingTabInWindow : public ::testing::Test, public WindowFixture {
protected:
    WorkspaceView* view() const { return window->workspaceView(); }
    ActiveDocumentWorkspace* area() const { return view()->documentArea(); }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    // Null when the sidebar is not a SidebarView; the reading test asserts it is present.
    SidebarView* sidebar() const { return qobject_cast<SidebarView*>(area()->sidebar()); }
    // Looks a menu item up by its exact text; unknown text gives null.
    QAction* menuItem(const char* text) const { return window->menuCommands()->action(QString::fromUtf8(text)); }
};

// A control of the window, found by the test: a button or a menu item.
struct Control {
    // Used only to name the control in failure messages.
    const char* name;
    // Called at check time, so the object is found both while the file is read and after its pages
    // arrive.
    std::function<QObject*()> find;
};

// Widgets and actions are asked directly. Anything else, including null, counts as disabled, so a
// missing control passes the disabled check but fails the later enabled one.
bool isEnabled(QObject* control)
{
    if (auto* widget = qobject_cast<QWidget*>(control))
        return widget->isEnabled();
    if (auto* action = qobject_cast<QAction*>(control))
        return action->isEnabled();
    return false;
}

} // namespace

TEST_F(ReadingTabInWindow, ItsDocumentCommandsAreDisabledUntilItsPagesArrive)
{
    show();
    // Captures the text pointer; the arguments are string literals, so it stays valid for the
    // test.
    const auto menu = [this](const char* text) { return [this, text]() -> QObject* { return menuItem(text); }; };
    // Sidebar page tools by position: 0, 3, 4, 5 and 6 need the document, and 7 (Images) does not.
    const auto pageTool = [this](size_t index) { return [this, index]() -> QObject* { return sidebar()->pageToolButtons().at(index); }; };
    MainToolbarView* toolbar = view()->toolbar();
    // Every control here must be disabled while the tab is reading and enabled once its pages
    // arrive.
    const Control documentControls[] = {
        {"menu Save Flattened Copy", menu("Save Flattened Copy...")},
        {"menu Encrypt", menu("Password-Protect / Encrypt PDF (AES-256)...")},
        {"menu Compress", menu("Compress / Optimize PDF...")},
        {"menu Export Pages", menu("Export Pages as HiDPI PNG / JPG...")},
        {"menu Properties", menu("Document Properties & Metadata...")},
        {"menu Zoom In", menu("Zoom In")},
        {"menu Zoom Out", menu("Zoom Out")},
        {"menu Actual Size", menu("Actual Size (100%)")},
        {"menu Fit to Width", menu("Fit to Width")},
        {"menu Continuous Scroll", menu("Continuous Scroll")},
        {"menu Single Page", menu("Single Page")},
        {"menu Two-Page Spread", menu("Two-Page Spread")},
        {"menu Page Organizer", menu("Open Page Organizer Grid...")},
        {"menu Rotate Left", menu("Rotate Left 90°")},
        {"menu Rotate Right", menu("Rotate Right 90°")},
        {"menu Duplicate", menu("Duplicate Current Page")},
        {"menu Insert Blank Page", menu("Insert Blank Page")},
        {"menu Merge", menu("Merge / Insert Another PDF...")},
        {"menu Extract", menu("Extract Selected Pages to New Tab")},
        {"menu Delete", menu("Delete Selected Page(s)")},
        {"menu OCR page", menu("OCR Current Page (Tesseract)")},
        {"menu OCR document", menu("OCR Entire PDF (Tesseract)")},
        {"menu Auto-Redact", menu("1-Click Smart Auto-Redact...")},
        {"menu Apply Redactions", menu("Apply Pending Redactions & Flatten")},
        {"toolbar Zoom Out", [toolbar] { return toolbar->zoomOutButton(); }},
        {"toolbar zoom menu", [toolbar] { return toolbar->zoomMenuButton(); }},
        {"toolbar Zoom In", [toolbar] { return toolbar->zoomInButton(); }},
        {"toolbar Fit to Width", [toolbar] { return toolbar->fitWidthButton(); }},
        {"toolbar Single Page", [toolbar] { return toolbar->displayModeButton(PageDisplayModeOption::singlePage); }},
        {"toolbar OCR", [toolbar] { return toolbar->ocrButton(); }},
        {"toolbar Auto-Redact", [toolbar] { return toolbar->smartRedactButton(); }},
        {"toolbar Compress", [toolbar] { return toolbar->compressButton(); }},
        {"toolbar Encrypt", [toolbar] { return toolbar->encryptButton(); }},
        {"toolbar Properties", [toolbar] { return toolbar->propertiesButton(); }},
        {"ribbon", [this] { return view()->ribbon()->widget(); }},
        {"sidebar Grid", [this] { return sidebar()->gridButton(); }},
        {"sidebar Rotate Left", pageTool(0)},
        {"sidebar Insert Blank Page", pageTool(3)},
        {"sidebar Delete", pageTool(4)},
        {"sidebar Merge", pageTool(5)},
        {"sidebar Extract", pageTool(6)},
    };
    // What does not need the document: the file's own commands ask or wait, the rest is the window's.
    const Control otherControls[] = {
        {"menu Close Tab", menu("Close Tab")},
        {"menu Save", menu("Save")},
        {"menu Save As", menu("Save As...")},
        {"menu Find", menu("Find in PDF...")},
        {"menu Open", menu("Open PDF or Image...")},
        {"menu Signature Vault", menu("Signature & Initials Vault...")},
        {"toolbar Open", [toolbar] { return toolbar->openButton(); }},
        {"toolbar Save", [toolbar] { return toolbar->saveButton(); }},
        {"toolbar Find", [toolbar] { return toolbar->findButton(); }},
        {"sidebar Images", pageTool(7)},
    };
    // Three numbered pages, so the rotation at the end can be checked against an unchanged page
    // count of 3.
    const QString path = writeDocument(workspace.path(QStringLiteral("report.pdf")), *TestDocuments::numberedDocument(3));
    {
        // While this object lives the file's pages are not yet read, which the assertion below
        // requires before any control is checked.
        BusyExecutorThreads busy;
        state()->openFiles({path});
        // Lets the window react to the new tab before its controls are looked at.
        QApplication::processEvents();
        ASSERT_FALSE(state()->activeSession()->hasDocument());
        ASSERT_NE(sidebar(), nullptr);
        for (const Control& control : documentControls)
            EXPECT_FALSE(isEnabled(control.find())) << control.name;
        for (const Control& control : otherControls)
            EXPECT_TRUE(isEnabled(control.find())) << control.name;

        // A shortcut of a disabled item does nothing either.
        QApplication::setActiveWindow(window.get());
        // Ctrl+Alt+R is Rotate Right's shortcut; with the item disabled the key must leave the
        // session clean and set no status message.
        QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_FALSE(state()->activeSession()->isDirty());
        EXPECT_FALSE(state()->activeSession()->statusMessage().has_value());
    }
    // After the block ends the read can finish; processing events then lets the window re-enable
    // its controls.
    state()->waitForBackgroundWork();
    QApplication::processEvents();
    TrelkDocumentSession* session = state()->activeSession();
    ASSERT_TRUE(session->hasDocument());
    for (const Control& control : documentControls)
        EXPECT_TRUE(isEnabled(control.find())) << control.name;
    for (const Control& control : otherControls)
        EXPECT_TRUE(isEnabled(control.find())) << control.name;
    // The same key now rotates: the status message confirms it, and the page count stays 3.
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Rotated page right 90°"));
    EXPECT_EQ(session->pageCount(), 3);
}

TEST_F(ReadingTabInWindow, ASearchTypedWhileTheFileIsReadCountsItsMatchesWhenThePagesArrive)
{
    show();
    // Each of the three pages holds the word once, in different cases; the expected count of 3
    // relies on the search ignoring case.
    const QString path = writeTextPDF(workspace.path(QStringLiteral("port.pdf")),
                                      {{QStringLiteral("The harbour at dawn")}, {QStringLiteral("Harbour lights")}, {QStringLiteral("harbour wall")}});
    TrelkDocumentSession* session = nullptr;
    {
        BusyExecutorThreads busy;
        state()->openFiles({path});
        session = state()->activeSession();
        // Shows the search field first, so the keys typed next go into the field.
        session->setSearchVisible(true);
        QApplication::processEvents();
        QLineEdit* field = area()->searchField();
        QTest::keyClicks(field, QStringLiteral("harbour"));
        QTest::keyClick(field, Qt::Key_Return);
        // Not looked for yet: no count, least of all "0 matches".
        EXPECT_FALSE(area()->matchCounter()->isVisible());
        // The typed query is kept on the session so it can run once the pages exist.
        EXPECT_EQ(session->searchQuery(), QStringLiteral("harbour"));
    }
    state()->waitForBackgroundWork();
    // Polls until the search that was held back has finished on the arrived pages, failing the
    // test if it never does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isSearchInProgress(); }));
    QApplication::processEvents();
    EXPECT_TRUE(area()->matchCounter()->isVisible());
    // The first of the three matches is selected once the search has run.
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("1 of 3"));
    QTest::keyClick(area()->searchField(), Qt::Key_Return);
    // Return in the field steps to the next match, moving the counter from 1 to 2.
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("2 of 3"));
}
