#include "Window/ActiveDocumentWorkspace.h"

#include "Sidebar/SidebarView.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

// The sidebar beside the page canvas.
ActiveDocumentWorkspace::SidebarFactory programSidebarFactory()
{
    return [](AppWorkspaceState& workspace, QWidget* parent) -> QWidget* {
        return new SidebarView(workspace, workspace.activeSession(), parent);
    };
}

} // namespace trelk
