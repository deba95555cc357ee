#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

QStringList pageTexts(const PDFDocument& document)
{
    QStringList texts;
    for (int index = 0; index < document.pageCount(); ++index)
        texts.append(document.pageAtIndex(index).string().trimmed());
    return texts;
}

} // namespace

// The merged pages go after the page the panel named while the document is as it was; once it
// changed while the file was read, that page may have moved or gone, and they go after the page
// the user is on.
TEST(AppWorkspaceState, MergedPagesGoAfterThePanelsPageUnlessTheDocumentChangedMeanwhile)
{
    struct Case {
        const char* name;
        // What the user does while the file is read.
        std::function<void(TrelkDocumentSession&)> meanwhile;
        QStringList expected;
    };
    const Case cases[] = {
        {"another page shown, nothing changed", [](TrelkDocumentSession& session) { session.setCurrentPageIndex(3); },
         {"Page 1", "Page 2", "Inserted", "Page 3", "Page 4"}},
        {"another page shown and turned",
         [](TrelkDocumentSession& session) {
             session.setCurrentPageIndex(3);
             session.setSelectedPageIndices({3});
             session.rotateCurrentOrSelectedPages(90);
         },
         {"Page 1", "Page 2", "Page 3", "Page 4", "Inserted"}},
        {"a page before it deleted",
         [](TrelkDocumentSession& session) {
             session.setCurrentPageIndex(0);
             session.setSelectedPageIndices({0});
             session.deleteSelectedOrCurrentPage();
             session.setCurrentPageIndex(0);
         },
         {"Page 2", "Inserted", "Page 3", "Page 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorkspace w;
        const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted")}});
        w->openFiles({writeTextPDF(w.path(QStringLiteral("base.pdf")),
                                   {{QStringLiteral("Page 1")}, {QStringLiteral("Page 2")}, {QStringLiteral("Page 3")}, {QStringLiteral("Page 4")}})});
        w->waitForBackgroundWork();
        TrelkDocumentSession* session = w->activeSession();
        ASSERT_NE(session, nullptr);
        session->setCurrentPageIndex(1);
        w.panels->openAnswers.push_back({insert});
        w->presentMergePDFPanel();
        ASSERT_EQ(w.panels->requests.back().title, QStringLiteral("Select PDF to Merge After Page 2"));
        // The read's result waits for the event loop, which runs only below.
        c.meanwhile(*session);
        w->waitForBackgroundWork();
        EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
        EXPECT_EQ(pageTexts(*session->document()), c.expected);
    }
}
