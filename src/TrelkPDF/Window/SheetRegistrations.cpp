/*
 * Pairs each SheetFlag with a factory that builds its dialog from the workspace, the session and a
 * parent widget. Sheets whose constructor takes exactly (workspace, session, parent) share one
 * template; the others need other arguments or another order, so they are written out as lambdas.
 */
#include "Sheets/SheetPresenter.h"

#include "Sheets/CompressPDFSheet.h"
#include "Sheets/ExportImagesSheet.h"
#include "Sheets/MetadataInspectorSheet.h"
#include "Sheets/SecurityEncryptSheet.h"
#include "Sheets/UnlockPDFSheet.h"
#include "Sheets/OCRResultSheet.h"
#include "Sheets/SignatureVaultSheet.h"
#include "Sheets/SmartRedactSheet.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

namespace {

// The factory for any sheet type constructed from workspace, session and parent, in that order.
// The lambda captures nothing, so all it does is forward its three arguments to the constructor.
template <typename Sheet>
SheetPresenter::Factory sheetOfSession()
{
    return [](AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent) -> QDialog* {
        return new Sheet(workspace, session, parent);
    };
}

} // namespace

// One line per sheet: the flag that presents it and how to build it (see SheetPresenter.h).
void registerSheets(SheetPresenter& presenter)
{
    presenter.registerSheet(SheetFlag::compress, sheetOfSession<CompressPDFSheet>());
    presenter.registerSheet(SheetFlag::encrypt, sheetOfSession<SecurityEncryptSheet>());
    presenter.registerSheet(SheetFlag::metadata, sheetOfSession<MetadataInspectorSheet>());
    presenter.registerSheet(SheetFlag::exportImages, sheetOfSession<ExportImagesSheet>());
    presenter.registerSheet(SheetFlag::unlockPrompt, sheetOfSession<UnlockPDFSheet>());
    // The vault sheet is built from the workspace's signature vault and panels, not the workspace
    // itself. signatureVault() is dereferenced without a check, so it must return a vault whenever
    // this flag is presented.
    presenter.registerSheet(SheetFlag::signatureVault, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                          QWidget* parent) -> QDialog* {
        return new SignatureVaultSheet(*workspace.signatureVault(), session, workspace.panels(), parent);
    });
    // The OCR result sheet is built from the workspace alone; the session argument is ignored.
    presenter.registerSheet(SheetFlag::ocrResult, [](AppWorkspaceState& workspace, TrelkDocumentSession*,
                                                     QWidget* parent) -> QDialog* { return new OCRResultSheet(workspace, parent); });
    // The session comes first here, which rules out the template.
    presenter.registerSheet(SheetFlag::smartRedact, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                       QWidget* parent) -> QDialog* {
        return new SmartRedactSheet(session, workspace, parent);
    });
    presenter.registerSheet(SheetFlag::pageOrganizer, [](AppWorkspaceState& workspace, TrelkDocumentSession* session,
                                                         QWidget* parent) -> QDialog* { return new PageOrganizerGridSheet(workspace, session, parent); });
}

} // namespace trelk
