#include "Sheets/SheetPresenter.h"

#include "Widgets/ModalQueue.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

namespace {

struct FlagAccess {
    const char* name;
    bool (AppWorkspaceState::*get)() const;
    void (AppWorkspaceState::*set)(bool);
    void (AppWorkspaceState::*signal)();
};

const FlagAccess& access(SheetFlag flag)
{
    static const std::array<FlagAccess, allSheetFlags.size()> table{{
        {"showSignatureVault", &AppWorkspaceState::showSignatureVault, &AppWorkspaceState::setShowSignatureVault,
         &AppWorkspaceState::showSignatureVaultChanged},
        {"showOCRResult", &AppWorkspaceState::showOCRResult, &AppWorkspaceState::setShowOCRResult,
         &AppWorkspaceState::showOCRResultChanged},
        {"showSmartRedactSheet", &AppWorkspaceState::showSmartRedactSheet, &AppWorkspaceState::setShowSmartRedactSheet,
         &AppWorkspaceState::showSmartRedactSheetChanged},
        {"showCompressSheet", &AppWorkspaceState::showCompressSheet, &AppWorkspaceState::setShowCompressSheet,
         &AppWorkspaceState::showCompressSheetChanged},
        {"showEncryptSheet", &AppWorkspaceState::showEncryptSheet, &AppWorkspaceState::setShowEncryptSheet,
         &AppWorkspaceState::showEncryptSheetChanged},
        {"showMetadataSheet", &AppWorkspaceState::showMetadataSheet, &AppWorkspaceState::setShowMetadataSheet,
         &AppWorkspaceState::showMetadataSheetChanged},
        {"showExportImagesSheet", &AppWorkspaceState::showExportImagesSheet,
         &AppWorkspaceState::setShowExportImagesSheet, &AppWorkspaceState::showExportImagesSheetChanged},
        {"showPageOrganizerGrid", &AppWorkspaceState::showPageOrganizerGrid,
         &AppWorkspaceState::setShowPageOrganizerGrid, &AppWorkspaceState::showPageOrganizerGridChanged},
        {"showUnlockPrompt", &AppWorkspaceState::showUnlockPrompt, &AppWorkspaceState::setShowUnlockPrompt,
         &AppWorkspaceState::showUnlockPromptChanged},
    }};
    return table[static_cast<size_t>(flag)];
}

size_t slot(SheetFlag flag)
{
    return static_cast<size_t>(flag);
}

} // namespace

bool sheetWorksOnDocument(SheetFlag flag)
{
    return flag != SheetFlag::signatureVault;
}

bool sheetFlag(const AppWorkspaceState& workspace, SheetFlag flag)
{
    return (workspace.*access(flag).get)();
}

void setSheetFlag(AppWorkspaceState& workspace, SheetFlag flag, bool value)
{
    (workspace.*access(flag).set)(value);
}

QString sheetFlagName(SheetFlag flag)
{
    return QString::fromLatin1(access(flag).name);
}

SheetPresenter::SheetPresenter(AppWorkspaceState* workspace, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_window(window)
{
    for (const SheetFlag flag : allSheetFlags)
        connect(workspace, access(flag).signal, this, [this, flag] { flagChanged(flag); });
    // A flag set while no tab was active presents its sheet once a tab is.
    connect(workspace, &AppWorkspaceState::activeSessionChanged, this, [this] {
        for (const SheetFlag flag : allSheetFlags)
            flagChanged(flag);
    });
}

SheetPresenter::~SheetPresenter()
{
    for (auto& dialog : m_presented)
        delete dialog.data();
}

void SheetPresenter::registerSheet(SheetFlag flag, Factory factory)
{
    m_factories[slot(flag)] = std::move(factory);
    emit sheetsChanged();
    flagChanged(flag);
}

bool SheetPresenter::hasSheet(SheetFlag flag) const
{
    return bool(m_factories[slot(flag)]);
}

QDialog* SheetPresenter::presentedSheet(SheetFlag flag) const
{
    return m_presented[slot(flag)];
}

QString SheetPresenter::unavailableReason()
{
    return tr("Not available in this build yet");
}

void SheetPresenter::flagChanged(SheetFlag flag)
{
    if (!m_workspace)
        return;
    const bool isSet = sheetFlag(*m_workspace, flag);
    QPointer<QDialog>& presented = m_presented[slot(flag)];
    if (!isSet) {
        if (presented) {
            QDialog* dialog = presented;
            presented = nullptr;
            dialog->close();
            dialog->deleteLater();
        }
        return;
    }
    if (presented)
        return;
    if (!hasSheet(flag)) {
        // Nothing can show it: leave no flag standing that a later sheet would pick up by surprise.
        setSheetFlag(*m_workspace, flag, false);
        return;
    }
    present(flag);
}

void SheetPresenter::present(SheetFlag flag)
{
    TrelkDocumentSession* session = m_workspace->activeSession();
    if (!session)
        return;
    QDialog* dialog = m_factories[slot(flag)](*m_workspace, session, m_window);
    if (!dialog) {
        setSheetFlag(*m_workspace, flag, false);
        return;
    }
    m_presented[slot(flag)] = dialog;
    dialog->setWindowModality(Qt::WindowModal);
    // A sheet works on the tab it was opened on. When that tab goes while the sheet is open (a
    // second launch replaces the starter under it), the sheet goes too rather than keep buttons that
    // can do nothing. The recognition sheet shows the workspace's run, which outlives tabs.
    if (flag != SheetFlag::ocrResult) {
        connect(m_workspace, &AppWorkspaceState::tabsChanged, dialog, [this, dialog, tab = QPointer<TrelkDocumentSession>(session)] {
            if (!tab || !m_workspace->tabs().contains(tab.data()))
                dialog->reject();
        });
    }
    connect(dialog, &QDialog::finished, this, [this, flag, dialog = QPointer<QDialog>(dialog)] {
        QPointer<QDialog>& presented = m_presented[slot(flag)];
        if (presented == dialog) {
            presented = nullptr;
            if (m_workspace)
                setSheetFlag(*m_workspace, flag, false);
        }
        if (dialog)
            dialog->deleteLater();
    });
    // After an alert or question already over the window (a file that failed to open before the
    // one that asks for its password).
    ModalQueue::of(m_window)->present(dialog);
    emit sheetPresented(flag, dialog);
}

} // namespace trelk
