/*
 * Shared helpers for the sidebar tests. SidebarFixture writes a numbered document to pages.pdf,
 * opens it in its workspace, waits for the opening to finish and keeps the resulting active
 * session. pageOrder and pageRotations read a session's pages in index order.
 */
#include "Sidebar/SidebarTestSupport.h"

#include "Support/TestDocuments.h"
#include "Workspace/WorkspaceTestFiles.h"

namespace trelk::test {

SidebarFixture::SidebarFixture(int pageCount)
{
    workspace->openFiles({writeDocument(workspace.path(QStringLiteral("pages.pdf")), *TestDocuments::numberedDocument(pageCount))});
    workspace->waitForBackgroundWork();
    session = workspace->activeSession();
}

QStringList pageOrder(const TrelkDocumentSession& session)
{
    QStringList order;
    for (int index = 0; index < session.pageCount(); ++index) {
        const QString text = session.document()->pageAtIndex(index).string().trimmed();
        // Each page is named by its trimmed text, and "blank" stands for a page with no text, such
        // as an inserted blank page.
        order << (text.isEmpty() ? QStringLiteral("blank") : text);
    }
    return order;
}

std::vector<int> pageRotations(const TrelkDocumentSession& session)
{
    std::vector<int> rotations;
    for (int index = 0; index < session.pageCount(); ++index)
        rotations.push_back(session.document()->pageAtIndex(index).rotation());
    return rotations;
}

} // namespace trelk::test
