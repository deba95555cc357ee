#include "Window/ActiveDocumentWorkspace.h"

#include "Workspace/AppWorkspaceState.h"

namespace trelk {

// The sidebar beside the page canvas: return a factory that builds it, e.g.
//     return [](AppWorkspaceState& workspace, QWidget* parent) -> QWidget* { return new SidebarView(&workspace, parent); };
ActiveDocumentWorkspace::SidebarFactory programSidebarFactory()
{
    return {};
}

} // namespace trelk
