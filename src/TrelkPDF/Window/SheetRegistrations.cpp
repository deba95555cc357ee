#include "Window/SheetPresenter.h"

#include "Workspace/AppWorkspaceState.h"

namespace trelk {

// One line per sheet: the flag that presents it and how to build it (see SheetPresenter.h).
void registerSheets(SheetPresenter& presenter)
{
    Q_UNUSED(presenter);
}

} // namespace trelk
