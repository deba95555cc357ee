/*
 * Implements the workspace model by handing the real work to its four parts and keeping only the
 * sidebar, sheet flags and alert itself. The constructor gives each part lambdas that call back
 * into the workspace for alerts, panels and questions, and relays the parts' signals as its own.
 * Setters go through assignProperty or setAlert, which emit only when a value changes. Commands
 * that need a read document get their session from sessionForDocumentCommand(), which yields null
 * and flashes the status line while the active tab's file is still being read.
 */
#include "Workspace/AppWorkspaceState.h"

#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/WorkspaceProperty.h"

#include <QCoreApplication>

namespace trelk {

// MARK: Creation

AppWorkspaceState* AppWorkspaceState::shared()
{
    // A function-local static is initialised once, thread-safely, on the first call. Parenting it
    // to the application object means QCoreApplication::instance() must already exist, and the
    // workspace is deleted with it.
    static AppWorkspaceState* const instance =
        new AppWorkspaceState(std::make_unique<FileDialogWorkspacePanels>(), std::make_unique<MessageBoxUnsavedChangesQuestion>(),
                              QString(), QCoreApplication::instance());
    return instance;
}

// The callbacks capture this and read m_panels, m_runningCommandQuestion and m_saving only when
// called, not when built. So panels or questions swapped in later through the setters reach every
// part without rewiring, and m_tabs may refer to m_saving even though m_saving is constructed
// after it.
AppWorkspaceState::AppWorkspaceState(std::unique_ptr<WorkspacePanels> panels, std::unique_ptr<UnsavedChangesQuestion> question,
                                     const QString& signatureVaultDirectory, QObject* parent)
    : QObject(parent)
    , m_panels(std::move(panels))
    , m_signatureVault(new SignatureVaultStore(signatureVaultDirectory, this))
    , m_runningCommandQuestion(std::make_unique<DialogRunningCommandQuestion>())
    , m_tabs(m_work, {
          .settleRunningCommands = [this](TrelkDocumentSession* session) {
              // The question is dereferenced at call time, so whichever RunningCommandQuestion is
              // current when a tab closes is the one asked.
              return m_commands.settleBeforeClosing(session, *m_runningCommandQuestion);
          },
          .settleUnsavedChanges = [this](TrelkDocumentSession* session) { return m_saving.settleUnsavedChanges(session); },
          .alert = [this](const QString& message, const QString& informativeText) { setAlert(message, informativeText); },
          .showUnlockPrompt = [this] { setShowUnlockPrompt(true); },
          .panels = [this]() -> WorkspacePanels& { return *m_panels; },
      })
    , m_saving(m_tabs, std::move(question),
               {
                   .alert = [this](const QString& message, const QString& informativeText) { setAlert(message, informativeText); },
                   .panels = [this]() -> WorkspacePanels& { return *m_panels; },
               })
    , m_recognition(m_work, [this] { setShowOCRResult(true); })
    , m_commands(m_work, m_tabs,
                 {
                     .alert = [this](const QString& message, const QString& informativeText) { setAlert(message, informativeText); },
                     .panels = [this]() -> WorkspacePanels& { return *m_panels; },
                     .saveQuestion = [this]() -> SaveQuestion& { return m_saving.saveQuestion(); },
                 })
{
    // The parts' signals are the workspace's, sent in the order the parts send them.
    connect(&m_tabs, &WorkspaceTabs::tabsChanged, this, &AppWorkspaceState::tabsChanged);
    connect(&m_tabs, &WorkspaceTabs::activeTabIDChanged, this, &AppWorkspaceState::activeTabIDChanged);
    connect(&m_tabs, &WorkspaceTabs::activeSessionChanged, this, &AppWorkspaceState::activeSessionChanged);
    connect(&m_tabs, &WorkspaceTabs::changed, this, &AppWorkspaceState::changed);
    connect(&m_recognition, &TextRecognitionRuns::runningChanged, this, &AppWorkspaceState::runningOCRChanged);
    connect(&m_recognition, &TextRecognitionRuns::progressTextChanged, this, &AppWorkspaceState::ocrProgressTextChanged);
    connect(&m_recognition, &TextRecognitionRuns::resultTextChanged, this, &AppWorkspaceState::ocrResultTextChanged);
    connect(&m_recognition, &TextRecognitionRuns::resultTitleChanged, this, &AppWorkspaceState::ocrResultTitleChanged);
    // Each part's changed() feeds the one changed() signal, so a view that re-reads the whole
    // object hears changes from every part.
    connect(&m_recognition, &TextRecognitionRuns::changed, this, &AppWorkspaceState::changed);
    connect(&m_commands, &DocumentCommands::backgroundCommandsChanged, this, &AppWorkspaceState::backgroundCommandsChanged);
    connect(&m_commands, &DocumentCommands::changed, this, &AppWorkspaceState::changed);
}

// Files being read stop with the workspace's jobs, at their next read.
AppWorkspaceState::~AppWorkspaceState() = default;

// A null argument is ignored, so m_panels is never null and the panels callbacks can dereference
// it without a check.
void AppWorkspaceState::setPanels(std::unique_ptr<WorkspacePanels> panels)
{
    if (panels)
        m_panels = std::move(panels);
}

void AppWorkspaceState::setUnsavedChangesQuestion(std::unique_ptr<UnsavedChangesQuestion> question)
{
    m_saving.setUnsavedChangesQuestion(std::move(question));
}

void AppWorkspaceState::setSaveQuestion(std::unique_ptr<SaveQuestion> question)
{
    m_saving.setSaveQuestion(std::move(question));
}

// A null argument is ignored and the previous question is kept, because settleRunningCommands
// dereferences this pointer unconditionally.
void AppWorkspaceState::setRunningCommandQuestion(std::unique_ptr<RunningCommandQuestion> question)
{
    if (question)
        m_runningCommandQuestion = std::move(question);
}

// MARK: Properties

void AppWorkspaceState::setSidebarVisible(bool visible) { assignProperty(*this, m_sidebarVisible, visible, &AppWorkspaceState::sidebarVisibleChanged); }
void AppWorkspaceState::setShowSignatureVault(bool show) { assignProperty(*this, m_showSignatureVault, show, &AppWorkspaceState::showSignatureVaultChanged); }
void AppWorkspaceState::setShowOCRResult(bool show) { assignProperty(*this, m_showOCRResult, show, &AppWorkspaceState::showOCRResultChanged); }
void AppWorkspaceState::setShowSmartRedactSheet(bool show) { setDocumentSheetFlag(m_showSmartRedactSheet, show, &AppWorkspaceState::showSmartRedactSheetChanged); }
void AppWorkspaceState::setShowCompressSheet(bool show) { setDocumentSheetFlag(m_showCompressSheet, show, &AppWorkspaceState::showCompressSheetChanged); }
void AppWorkspaceState::setShowEncryptSheet(bool show) { setDocumentSheetFlag(m_showEncryptSheet, show, &AppWorkspaceState::showEncryptSheetChanged); }
void AppWorkspaceState::setShowMetadataSheet(bool show) { setDocumentSheetFlag(m_showMetadataSheet, show, &AppWorkspaceState::showMetadataSheetChanged); }
void AppWorkspaceState::setShowExportImagesSheet(bool show) { setDocumentSheetFlag(m_showExportImagesSheet, show, &AppWorkspaceState::showExportImagesSheetChanged); }
void AppWorkspaceState::setShowPageOrganizerGrid(bool show) { setDocumentSheetFlag(m_showPageOrganizerGrid, show, &AppWorkspaceState::showPageOrganizerGridChanged); }
void AppWorkspaceState::setShowUnlockPrompt(bool show) { assignProperty(*this, m_showUnlockPrompt, show, &AppWorkspaceState::showUnlockPromptChanged); }
// Only raising a lowered flag is checked. Lowering a flag, or setting one that is already raised,
// always goes through. Example: show true, flag false, active tab still reading:
// refuseWithoutDocument() flashes the status line, the flag stays false and no signal goes out.
// With no active session it returns false, so the flag is raised.
void AppWorkspaceState::setDocumentSheetFlag(bool& flag, bool show, void (AppWorkspaceState::*signal)())
{
    if (show && !flag && refuseWithoutDocument())
        return;
    assignProperty(*this, flag, show, signal);
}

// A present message goes through setAlert with empty informative text, so both fields change under
// one signal pair.
void AppWorkspaceState::setAlertMessage(const std::optional<QString>& message)
{
    if (message) {
        setAlert(*message, QString());
        return;
    }
    // The informative text needs no signal of its own: alertInformativeText is notified by
    // alertMessageChanged, which the assignment below sends when the message was present.
    m_alertInformativeText.clear();
    assignProperty(*this, m_alertMessage, message, &AppWorkspaceState::alertMessageChanged);
}

void AppWorkspaceState::setAlert(const QString& message, const QString& informativeText)
{
    // Both parts are compared. Example: repeating the same message and text emits nothing, while
    // the same message with a new informative text emits both signals.
    if (m_alertMessage == message && m_alertInformativeText == informativeText)
        return;
    m_alertMessage = message;
    m_alertInformativeText = informativeText;
    // One signal serves both alert properties, and changed() follows it, as it follows every
    // property change.
    emit alertMessageChanged();
    emit changed();
}

// MARK: Tabs and opening

bool AppWorkspaceState::hasActiveDocument() const
{
    const TrelkDocumentSession* session = activeSession();
    return session && session->hasDocument();
}

bool AppWorkspaceState::refuseWithoutDocument()
{
    TrelkDocumentSession* session = activeSession();
    // With no session there is nothing to refuse. Callers then get a null activeSession() anyway.
    if (!session || session->hasDocument())
        return false;
    session->flashStatus(session->stillBeingReadMessage());
    return true;
}

TrelkDocumentSession* AppWorkspaceState::sessionForDocumentCommand()
{
    // The parts receive null in two cases: when there is no tab, and when the active file is still
    // being read.
    return refuseWithoutDocument() ? nullptr : activeSession();
}

// Tab operations are forwarded without the document check, because opening, importing and closing
// don't need the active document to have been read.
void AppWorkspaceState::openFiles(const QStringList& paths) { m_tabs.openFiles(paths); }
void AppWorkspaceState::importImagesAsNewPDF(const QStringList& paths, bool replaceStarterIfClean) { m_tabs.importImagesAsNewPDF(paths, replaceStarterIfClean); }
void AppWorkspaceState::openNewBlankTab() { m_tabs.openNewBlankTab(); }
bool AppWorkspaceState::closeTab(TrelkDocumentSession* session) { return m_tabs.closeTab(session); }
bool AppWorkspaceState::prepareToQuit() { return m_tabs.prepareToQuit(); }
void AppWorkspaceState::presentOpenPDFPanel() { m_tabs.presentOpenPDFPanel(); }
void AppWorkspaceState::presentImportImagesPanel() { m_tabs.presentImportImagesPanel(); }

// MARK: Saving

bool AppWorkspaceState::saveActiveDocumentInPlace() { return m_saving.save(activeSession()); }
// Saving takes activeSession() directly rather than sessionForDocumentCommand(). This way a tab
// still being read reaches the saving part, which asks whether to wait instead of being refused.
bool AppWorkspaceState::presentSaveAsPanel() { return m_saving.saveAs(activeSession()); }

// MARK: Background work

void AppWorkspaceState::presentSaveFlattenedCopyPanel() { m_commands.presentSaveFlattenedCopyPanel(sessionForDocumentCommand()); }
void AppWorkspaceState::presentMergePDFPanel() { m_commands.presentMergePDFPanel(sessionForDocumentCommand()); }
void AppWorkspaceState::extractSelectedPagesToNewTab() { m_commands.extractSelectedPagesToNewTab(sessionForDocumentCommand()); }
void AppWorkspaceState::applyPendingRedactionsAndFlatten() { m_commands.applyPendingRedactionsAndFlatten(sessionForDocumentCommand()); }
void AppWorkspaceState::clearAllPendingRedactions() { m_commands.clearAllPendingRedactions(sessionForDocumentCommand()); }
// Recognition is gated like the other document commands, so a run never starts on a tab whose
// document isn't there yet.
void AppWorkspaceState::runVisionOCR(bool allPages) { m_recognition.run(sessionForDocumentCommand(), allPages); }

void AppWorkspaceState::waitForBackgroundWork()
{
    m_work.waitForDone();
}

void AppWorkspaceState::waitForBackgroundWorkToReturn()
{
    m_work.waitUntilIdle();
}

} // namespace trelk
