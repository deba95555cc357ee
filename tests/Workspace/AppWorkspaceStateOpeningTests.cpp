// Files open in the background: the tab comes at once, the document when it has been read.

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestPDFs.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

using Loading = TrelkDocumentSession::Loading;

// Opening returns before the file is read, so the tab and its name are there at once while the
// session has no pages and is still reading; only waitForBackgroundWork lets the read land. The
// read lands in the same session object, which must then be loaded, clean and without undo
// history.
TEST(AppWorkspaceStateOpening, TheTabComesAtOnceAndTheDocumentWhenItHasBeenRead)
{
    ScriptedWorkspace w;
    const QString path = writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}, {QStringLiteral("Bravo")}});
    const QByteArray bytes = readFile(path);

    w->openFiles({path});
    ASSERT_EQ(w.tabNames(), QStringList{QStringLiteral("a.pdf")});
    TrelkDocumentSession* session = w->activeSession();
    EXPECT_EQ(session->loading(), Loading::reading);
    EXPECT_EQ(session->pageCount(), 0);
    // The empty stand-in is never written over the file.
    EXPECT_FALSE(session->saveInPlace());
    // The bytes are compared to show that the refused save left the file exactly as it was
    // written.
    EXPECT_EQ(readFile(path), bytes);

    w->waitForBackgroundWork();
    ASSERT_EQ(w->activeSession(), session);
    EXPECT_EQ(session->loading(), Loading::loaded);
    EXPECT_EQ(session->pageCount(), 2);
    EXPECT_FALSE(session->isDirty());
    EXPECT_FALSE(session->canUndo());
    EXPECT_FALSE(w->alertMessage().has_value());
}

// A blank tab is opened first, so the reading tab is not the only tab when it closes. When the
// late read result arrives after the close, it must neither bring the tab back nor raise an alert.
TEST(AppWorkspaceStateOpening, ATabClosedWhileItsFileIsReadStaysClosed)
{
    ScriptedWorkspace w;
    w->openNewBlankTab();
    w->openFiles({writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}})});
    ASSERT_TRUE(w->closeTab(w->activeSession()));
    w->waitForBackgroundWork();
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("Welcome to TrelkPDF.pdf"), QStringLiteral("Untitled 2.pdf")}));
    EXPECT_FALSE(w->alertMessage().has_value());
}
