#include "Window/SheetPresenter.h"

#include "Sheets/OCRResultSheet.h"
#include "Sheets/SignatureVaultSheet.h"
#include "Sheets/SmartRedactSheet.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

// One line per sheet: the flag that presents it and how to build it (see SheetPresenter.h).
void registerSheets(SheetPresenter& presenter)
{
    presenter.registerSheet(SheetFlag::signatureVault, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                          QWidget* parent) -> QDialog* {
        return new SignatureVaultSheet(*workspace.signatureVault(), session, workspace.panels(), parent);
    });
    presenter.registerSheet(SheetFlag::ocrResult, [](AppWorkspaceState& workspace, TrelkDocumentSession*,
                                                     QWidget* parent) -> QDialog* { return new OCRResultSheet(workspace, parent); });
    presenter.registerSheet(SheetFlag::smartRedact, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                       QWidget* parent) -> QDialog* {
        return new SmartRedactSheet(session, workspace, parent);
    });
}

} // namespace trelk
