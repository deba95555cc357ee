#include "Window/SheetPresenter.h"

#include "Sidebar/PageOrganizerGridSheet.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

// One line per sheet: the flag that presents it and how to build it (see SheetPresenter.h).
void registerSheets(SheetPresenter& presenter)
{
    presenter.registerSheet(SheetFlag::pageOrganizer, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                         QWidget* parent) -> QDialog* { return new PageOrganizerGridSheet(workspace, session, parent); });
}

} // namespace trelk
