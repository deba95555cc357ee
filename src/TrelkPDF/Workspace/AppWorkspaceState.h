#pragma once

#include "Background/BackgroundExecutor.h"
#include "Document/TrelkDocumentSession.h"
#include "Models/SignatureVaultStore.h"
#include "PDF/PDFDocument.h"
#include "Workspace/DocumentCommands.h"
#include "Workspace/RunningCommandQuestion.h"
#include "Workspace/SaveQuestion.h"
#include "Workspace/TextRecognitionRuns.h"
#include "Workspace/UnsavedChangesQuestion.h"
#include "Workspace/WorkspaceJob.h"
#include "Workspace/WorkspacePanels.h"
#include "Workspace/WorkspaceSaving.h"
#include "Workspace/WorkspaceTabs.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace trelk {

// The application-wide model of the workspace: the open documents (one TrelkDocumentSession per
// tab, in tab order), which tab is active, the sidebar, the one signature vault, the flags that
// present the sheets, the state and texts of a text-recognition run, the workspace alert, and the
// operations that open, save, close and transform documents. The window, its toolbars and sheets
// observe it; it shows no window of its own apart from the panels and the unsaved-changes question,
// which it asks for through the two interfaces it is given.
//
// Threads: the object lives on the main thread and every property changes there. Heavy work
// (recognition, the flattened copy, burning in redactions, extracting and merging pages) runs on a
// byte snapshot of the document as jobs of the workspace on the background executor; results come
// back to the main thread as queued calls. Destroying the workspace stops its jobs and drops their
// results without waiting for them; a newer recognition run stops the one before it.
//
// Notification: each property has its own change signal, sent after the value changed (not when an
// equal value is assigned), and every change of any property is followed by changed(), for views
// that re-read the whole object.
//
// Invariants: once constructed, tabs() is never empty when an operation returns (closing the last
// tab opens a blank one), and every operation that adds a tab makes it the active one.
//
// Parts: the workspace holds the sidebar and sheet flags and the alert itself, and forwards the rest
// to its parts: WorkspaceTabs (the sessions, the active tab, opening and closing), WorkspaceSaving
// (saving in place and Save As with their questions), DocumentCommands (the commands that rework a
// document in the background) and TextRecognitionRuns (text recognition). Their signals are its own.
class AppWorkspaceState : public QObject {
    Q_OBJECT
    // The sessions of the open tabs, in tab order. The workspace owns them.
    Q_PROPERTY(QList<trelk::TrelkDocumentSession*> tabs READ tabs NOTIFY tabsChanged)
    // Identifier of the active tab's session. Writing it activates that tab (the tab bar does).
    Q_PROPERTY(QUuid activeTabID READ activeTabID WRITE setActiveTabID NOTIFY activeTabIDChanged)
    // The tab whose id is activeTabID, else the first tab, else none.
    Q_PROPERTY(trelk::TrelkDocumentSession* activeSession READ activeSession NOTIFY activeSessionChanged)
    Q_PROPERTY(bool sidebarVisible READ isSidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(trelk::SignatureVaultStore* signatureVault READ signatureVault CONSTANT)

    // Sheet flags: set by commands and by the workspace itself, cleared by the view that presents
    // the sheet when it closes.
    Q_PROPERTY(bool showSignatureVault READ showSignatureVault WRITE setShowSignatureVault NOTIFY showSignatureVaultChanged)
    Q_PROPERTY(bool showOCRResult READ showOCRResult WRITE setShowOCRResult NOTIFY showOCRResultChanged)
    Q_PROPERTY(bool showSmartRedactSheet READ showSmartRedactSheet WRITE setShowSmartRedactSheet NOTIFY showSmartRedactSheetChanged)
    Q_PROPERTY(bool showCompressSheet READ showCompressSheet WRITE setShowCompressSheet NOTIFY showCompressSheetChanged)
    Q_PROPERTY(bool showEncryptSheet READ showEncryptSheet WRITE setShowEncryptSheet NOTIFY showEncryptSheetChanged)
    Q_PROPERTY(bool showMetadataSheet READ showMetadataSheet WRITE setShowMetadataSheet NOTIFY showMetadataSheetChanged)
    Q_PROPERTY(bool showExportImagesSheet READ showExportImagesSheet WRITE setShowExportImagesSheet NOTIFY showExportImagesSheetChanged)
    Q_PROPERTY(bool showPageOrganizerGrid READ showPageOrganizerGrid WRITE setShowPageOrganizerGrid NOTIFY showPageOrganizerGridChanged)
    Q_PROPERTY(bool showUnlockPrompt READ showUnlockPrompt WRITE setShowUnlockPrompt NOTIFY showUnlockPromptChanged)

    // Text recognition: a run is under way; its progress line; the recognised text (or placeholder,
    // or error text), which the recognised-text sheet edits in place; the sheet's title.
    Q_PROPERTY(bool runningOCR READ isRunningOCR NOTIFY runningOCRChanged)
    Q_PROPERTY(QString ocrProgressText READ ocrProgressText NOTIFY ocrProgressTextChanged)
    Q_PROPERTY(QString ocrResultText READ ocrResultText WRITE setOCRResultText NOTIFY ocrResultTextChanged)
    Q_PROPERTY(QString ocrResultTitle READ ocrResultTitle NOTIFY ocrResultTitleChanged)

    // The one workspace alert, titled "TrelkPDF" with an "OK" button that sets it to none. Each
    // failure overwrites it, so only the last one of an operation shows. None: no alert. The
    // message is the operation's own sentence; the informative text, shown under it, says why.
    Q_PROPERTY(std::optional<QString> alertMessage READ alertMessage WRITE setAlertMessage NOTIFY alertMessageChanged)
    Q_PROPERTY(QString alertInformativeText READ alertInformativeText NOTIFY alertMessageChanged)

    // Background commands under way; a second start of the same command is refused meanwhile, so
    // the window can disable the command while its flag is set.
    Q_PROPERTY(bool savingFlattenedCopy READ isSavingFlattenedCopy NOTIFY backgroundCommandsChanged)
    Q_PROPERTY(bool applyingRedactions READ isApplyingRedactions NOTIFY backgroundCommandsChanged)
    Q_PROPERTY(bool extractingPages READ isExtractingPages NOTIFY backgroundCommandsChanged)
    Q_PROPERTY(bool mergingPDF READ isMergingPDF NOTIFY backgroundCommandsChanged)

public:
    // The name of the starter tab.
    static QString starterDisplayName() { return WorkspaceTabs::starterDisplayName(); }
    // Resolution of recognition, flattening and burnt-in redactions.
    static constexpr double rasterDPI = workspaceRasterDPI;

    // The application's workspace, made on first use (after the QApplication, on the main thread)
    // with file dialogs, message-box questions and the standard signature vault folder, and
    // destroyed with the application object.
    static AppWorkspaceState* shared();

    // A workspace holding the starter document as its only, active tab. The application uses
    // shared(); tests make their own with scripted panels and a vault folder of their own (empty:
    // the standard folder).
    AppWorkspaceState(std::unique_ptr<WorkspacePanels> panels, std::unique_ptr<UnsavedChangesQuestion> question,
                      const QString& signatureVaultDirectory = {}, QObject* parent = nullptr);
    ~AppWorkspaceState() override;

    // The window replaces these to parent its dialogs.
    void setPanels(std::unique_ptr<WorkspacePanels> panels);
    void setUnsavedChangesQuestion(std::unique_ptr<UnsavedChangesQuestion> question);
    // Asked before a save that needs the user's word, and after a save in place that failed
    // (a message box without parent until the window sets its own).
    void setSaveQuestion(std::unique_ptr<SaveQuestion> question);
    // Put when a tab closes or the program quits while a command still changes what it would lose
    // (a dialog without parent until the window sets its own).
    void setRunningCommandQuestion(std::unique_ptr<RunningCommandQuestion> question);
    // The open and save panels, also for the sheets that choose files of their own.
    WorkspacePanels& panels() const { return *m_panels; }

    QList<TrelkDocumentSession*> tabs() const { return m_tabs.tabs(); }
    QUuid activeTabID() const { return m_tabs.activeTabID(); }
    void setActiveTabID(const QUuid& id) { m_tabs.setActiveTabID(id); }
    TrelkDocumentSession* activeSession() const { return m_tabs.activeSession(); }
    // The active tab's document is there (TrelkDocumentSession::hasDocument()). The commands that
    // read or change the document act only then: while the tab's file is still being read the
    // window disables them, and the workspace refuses them (the sheets that work on the document
    // included), saying so on the tab's status line.
    bool hasActiveDocument() const;

    bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool visible);
    SignatureVaultStore* signatureVault() const { return m_signatureVault; }

    bool showSignatureVault() const { return m_showSignatureVault; }
    void setShowSignatureVault(bool show);
    bool showOCRResult() const { return m_showOCRResult; }
    void setShowOCRResult(bool show);
    bool showSmartRedactSheet() const { return m_showSmartRedactSheet; }
    void setShowSmartRedactSheet(bool show);
    bool showCompressSheet() const { return m_showCompressSheet; }
    void setShowCompressSheet(bool show);
    bool showEncryptSheet() const { return m_showEncryptSheet; }
    void setShowEncryptSheet(bool show);
    bool showMetadataSheet() const { return m_showMetadataSheet; }
    void setShowMetadataSheet(bool show);
    bool showExportImagesSheet() const { return m_showExportImagesSheet; }
    void setShowExportImagesSheet(bool show);
    bool showPageOrganizerGrid() const { return m_showPageOrganizerGrid; }
    void setShowPageOrganizerGrid(bool show);
    bool showUnlockPrompt() const { return m_showUnlockPrompt; }
    void setShowUnlockPrompt(bool show);

    bool isRunningOCR() const { return m_recognition.isRunning(); }
    QString ocrProgressText() const { return m_recognition.progressText(); }
    QString ocrResultText() const { return m_recognition.resultText(); }
    void setOCRResultText(const QString& text) { m_recognition.setResultText(text); }
    QString ocrResultTitle() const { return m_recognition.resultTitle(); }

    std::optional<QString> alertMessage() const { return m_alertMessage; }
    QString alertInformativeText() const { return m_alertInformativeText; }
    // The alert without informative text (none: no alert).
    void setAlertMessage(const std::optional<QString>& message);
    void setAlert(const QString& message, const QString& informativeText);

    bool isSavingFlattenedCopy() const { return m_commands.isSavingFlattenedCopy(); }
    bool isApplyingRedactions() const { return m_commands.isApplyingRedactions(); }
    bool isExtractingPages() const { return m_commands.isExtractingPages(); }
    bool isMergingPDF() const { return m_commands.isMergingPDF(); }

    // Files of openFiles still being read.
    bool isReadingFiles() const { return m_tabs.isReadingFiles(); }

    // Blocks until the background work under way has ended and its results have been applied.
    void waitForBackgroundWork();
    // Blocks until the background work under way has ended, leaving its results to the event loop.
    // For tests of what happens between the two.
    void waitForBackgroundWorkToReturn();

public slots:
    // Tabs and opening files.

    // Opens the files in order: a file whose lower-cased extension is "pdf" becomes a tab at once
    // (a file already open, compared by canonical path, only activates its tab), whose document is
    // read in the background and shows when it has been; an unreadable one sets the alert "Could not
    // open PDF file: <name>" (why: the informative text) and its tab goes, the starter it replaced
    // coming back when no other tab came meanwhile; a locked one sets showUnlockPrompt while its tab
    // is active; a repaired one says so on its status line. A folder sets the alert "Could not open
    // <name>." All other files together become one PDF made from images, opened after the PDFs.
    // While the starter (or the blank tab that took the place of the last tab closed) is the only,
    // untouched tab, the first PDF (new or already open) takes its place, or when there was none, the
    // PDF made from the images.
    void openFiles(const QStringList& paths);
    // One PDF from the images, one page each, as a new dirty tab named "<image>.pdf" for one image
    // and "Imported Images (<n>).pdf" for several; it replaces the starter when asked to and the
    // starter is still the only, untouched tab, and is added beside it otherwise. A failure sets the
    // alert to the error's description and makes no tab.
    void importImagesAsNewPDF(const QStringList& paths, bool replaceStarterIfClean);
    // A clean tab "Untitled <n>.pdf" (n: number of tabs plus one) with one blank US Letter page.
    void openNewBlankTab();
    // Closes the tab. While redactions are being burnt into its document or a PDF merged into it,
    // it first waits for that with its progress, unless the user stops it ("Stop and Close") or
    // keeps the tab ("Cancel"). A tab with unsaved changes then asks "Save", "Don't Save" or "Cancel":
    // Save writes it (through Save As when it has no file) and closes it only when the write
    // succeeded; Cancel keeps it. The tab that takes the closed one's place (or else the new last
    // tab) becomes active when the closed one was; closing the last tab opens "Untitled 1.pdf",
    // which the next file opened replaces while it is untouched.
    // True when the tab was closed.
    bool closeTab(trelk::TrelkDocumentSession* session);
    // Waits for the commands still under way (or the user stops them, or cancels), then asks about
    // every tab with unsaved changes, in tab order (activating each in turn), as closeTab does. True
    // when the application may quit: nothing was cancelled and every save asked for succeeded.
    bool prepareToQuit();

    // Panels and saving. Each acts on the active session of the moment it starts and does nothing
    // without one (the open and import panels excepted).

    // "Open PDF or Image in TrelkPDF": the chosen files go to openFiles.
    void presentOpenPDFPanel();
    // "Import Images to Create a PDF" ("Create PDF"): the chosen images become a new tab beside
    // the others, never replacing the starter.
    void presentImportImagesPanel();
    // Writes the active document to its file ("Saved <name>"), or asks where through Save As when
    // it has none. Before writing over a file that another program changed since, a repaired file,
    // with a document without pages, or over a signed file in a way that would break its signatures,
    // it asks (go on, Save As, Cancel). A failed write asks "Failed to save <display name>." (why:
    // the informative text) offering Save As, in a folder that can be written. While the file is
    // still being read it asks whether to wait, and saves once it has been read. True when saved.
    bool saveActiveDocumentInPlace();
    // "Save PDF As", proposing the display name with ".pdf" added unless it already ends so. The
    // session adopts the new file and name ("Saved as <name>"); a failed write sets the alert
    // "Failed to save PDF to <name>." (why: the informative text) and changes nothing. A file open in another tab is
    // replaced only when that tab has no unsaved changes, and that tab then closes. True when saved.
    bool presentSaveAsPanel();
    // "Save Flattened PDF Copy" ("Save Flattened"), proposing "<name without extension>
    // (Flattened).pdf": writes, in the background, a copy whose pages with pending redaction marks
    // are burnt in and whose other pages have their annotations drawn into the content
    // ("Saved flattened copy: <name>", with the note on other pages that became pictures as after
    // applying redactions; failure: the alert "Flatten failed: <description>"). The copy of a
    // password-protected document has its passwords and permissions; should they not be carried
    // over, the user is asked first whether to save it unprotected. A locked tab is asked to be
    // unlocked first. The open document, its marks, dirty flag and histories stay as they are.
    void presentSaveFlattenedCopyPanel();
    // "Select PDF to Merge After Page <n>" ("Merge PDF"): inserts every page of the chosen PDF
    // after the current page as one undoable change, reported on the session's status line
    // ("Merged <n> page(s) from <name>", counting the pages copied; "Could not open PDF to merge.
    // <why>" for a file that cannot be merged).
    void presentMergePDFPanel();
    // The selected pages (or the current one) as a new dirty, active tab "<name without extension>
    // (Extracted <n>p).pdf" ("Extracted <n> page(s) into new tab", <n> the pages copied); a failure
    // sets the alert to the error's description, with its cause as the informative text.
    void extractSelectedPagesToNewTab();

    // Recognition and redaction.

    // Recognises the current page or the whole document at 216 dpi in the background, presenting
    // the recognised-text sheet with the run's title and progress line at once. Only the latest
    // run reaches the workspace: a run started while another is under way replaces it, and the
    // earlier run's progress and result are dropped.
    void runVisionOCR(bool allPages);
    // Burns every pending redaction mark into the active document and flattens it, as one undoable
    // change, keeping the current page in view ("Permanently redacted & flattened <n> region(s)",
    // followed, when pages without marks became pictures because they share marked content, by
    // "; <m> other page(s) that shared marked content became picture(s)"; nothing to apply: "No pending redaction boxes to apply."; failure: the alert
    // "Redaction failed: <description>"). The burn-in runs in the background on a snapshot; when
    // the document was changed meanwhile the result is not applied and the alert says so.
    void applyPendingRedactionsAndFlatten();
    // Removes every pending redaction mark of the active document ("Cleared <n> pending redaction
    // mark(s)"); it cannot be undone. Nothing to clear: nothing happens.
    void clearAllPendingRedactions();

signals:
    void tabsChanged();
    void activeTabIDChanged();
    void activeSessionChanged();
    void sidebarVisibleChanged();
    void showSignatureVaultChanged();
    void showOCRResultChanged();
    void showSmartRedactSheetChanged();
    void showCompressSheetChanged();
    void showEncryptSheetChanged();
    void showMetadataSheetChanged();
    void showExportImagesSheetChanged();
    void showPageOrganizerGridChanged();
    void showUnlockPromptChanged();
    void runningOCRChanged();
    void ocrProgressTextChanged();
    void ocrResultTextChanged();
    void ocrResultTitleChanged();
    void alertMessageChanged();
    void backgroundCommandsChanged();
    // After every change of any property above.
    void changed();

private:
    // True, after saying so on its status line, when the active tab's file is still being read.
    bool refuseWithoutDocument();
    // The active session, or none when refuseWithoutDocument() refuses.
    TrelkDocumentSession* sessionForDocumentCommand();
    // Raises a flag of a sheet that works on the active document, when the document is there.
    void setDocumentSheetFlag(bool& flag, bool show, void (AppWorkspaceState::*signal)());

    std::unique_ptr<WorkspacePanels> m_panels;
    bool m_sidebarVisible = true;
    SignatureVaultStore* m_signatureVault = nullptr;
    bool m_showSignatureVault = false;
    bool m_showOCRResult = false;
    bool m_showSmartRedactSheet = false;
    bool m_showCompressSheet = false;
    bool m_showEncryptSheet = false;
    bool m_showMetadataSheet = false;
    bool m_showExportImagesSheet = false;
    bool m_showPageOrganizerGrid = false;
    bool m_showUnlockPrompt = false;
    std::optional<QString> m_alertMessage;
    std::unique_ptr<RunningCommandQuestion> m_runningCommandQuestion;
    QString m_alertInformativeText;

    // The parts, each with one job; they reach each other only through what they are given here.
    WorkspaceTabs m_tabs;
    WorkspaceSaving m_saving;
    TextRecognitionRuns m_recognition;
    DocumentCommands m_commands;
    // Last: destroyed first, so that no result of a job arrives at a half-destroyed workspace.
    WorkOwner m_work;
};

} // namespace trelk
