#pragma once

#include <QDialog>
#include <QObject>
#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include <QString>

#include <array>
#include <functional>

namespace trelk {


// The workspace's sheet flags, one per modal sheet of the document area, in the order the area
// attaches them.
enum class SheetFlag {
    signatureVault,
    ocrResult,
    smartRedact,
    compress,
    encrypt,
    metadata,
    exportImages,
    pageOrganizer,
    unlockPrompt,
};
inline constexpr std::array<SheetFlag, 9> allSheetFlags{
    SheetFlag::signatureVault, SheetFlag::ocrResult, SheetFlag::smartRedact, SheetFlag::compress, SheetFlag::encrypt,
    SheetFlag::metadata, SheetFlag::exportImages, SheetFlag::pageOrganizer, SheetFlag::unlockPrompt,
};

// Whether the sheet works on the active document (all but the signature vault): its commands are
// disabled while the document is not there (AppWorkspaceState::hasActiveDocument()).
bool sheetWorksOnDocument(SheetFlag flag);
// Reading and writing one flag of the workspace.
bool sheetFlag(const AppWorkspaceState& workspace, SheetFlag flag);
void setSheetFlag(AppWorkspaceState& workspace, SheetFlag flag, bool value);
// The name of the workspace property ("showCompressSheet"...).
QString sheetFlagName(SheetFlag flag);

// Presents the sheets of the document area: while a flag of the workspace is true, the sheet
// registered for it is shown as a window-modal dialog over the window, built afresh from the
// active session; when the dialog finishes (accept, reject, closed) the flag goes back to false,
// and a flag set to false closes its dialog. Without an active session nothing is presented.
//
// Registering a sheet: add one line to registerSheets() in Window/SheetRegistrations.cpp,
//     presenter.registerSheet(SheetFlag::compress, [](AppWorkspaceState&, TrelkDocumentSession* session,
//                                                      QWidget* parent) -> QDialog* { return new CompressPDFSheet(session, parent); });
// The factory gets the workspace, the active session (never null) and the window as parent, and
// returns a new QDialog that closes itself (accept() or reject()); the presenter owns and deletes
// it. A flag without a registered sheet presents nothing and is set back to false at once, and
// the window disables the commands that would set it (hasSheet()).
class SheetPresenter : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<QDialog*(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)>;

    SheetPresenter(AppWorkspaceState* workspace, QWidget* window, QObject* parent = nullptr);
    ~SheetPresenter() override;

    void registerSheet(SheetFlag flag, Factory factory);
    bool hasSheet(SheetFlag flag) const;
    // The dialog presented for the flag, or null.
    QDialog* presentedSheet(SheetFlag flag) const;

    // Tooltip text of a command whose sheet is not registered.
    static QString unavailableReason();

signals:
    // A sheet was registered (commands re-check hasSheet()).
    void sheetsChanged();
    void sheetPresented(trelk::SheetFlag flag, QDialog* dialog);

private:
    void flagChanged(SheetFlag flag);
    void present(SheetFlag flag);

    QPointer<AppWorkspaceState> m_workspace;
    QPointer<QWidget> m_window;
    std::array<Factory, allSheetFlags.size()> m_factories;
    std::array<QPointer<QDialog>, allSheetFlags.size()> m_presented;
};

// The one list of registered sheets (Window/SheetRegistrations.cpp).
void registerSheets(SheetPresenter& presenter);

} // namespace trelk
