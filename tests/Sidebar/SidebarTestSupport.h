#pragma once

// A workspace whose active tab holds a numbered document ("Page 1", "Page 2", ...), for the
// sidebar and the page organizer.

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace trelk::test {

struct SidebarFixture {
    explicit SidebarFixture(int pageCount);

    ScriptedWorkspace workspace;
    TrelkDocumentSession* session = nullptr;
};

// The one line of each page in order ("Page 3", ...), or "blank" for a page without text.
QStringList pageOrder(const TrelkDocumentSession& session);
// The rotation of each page in order.
std::vector<int> pageRotations(const TrelkDocumentSession& session);

} // namespace trelk::test
