#pragma once

#include "Background/BackgroundExecutor.h"
#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Workspace/WorkspacePanels.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace trelk {

class PDFBackgroundOpening;

// The open documents of the workspace: one session per tab, in tab order, the active tab, and
// opening, importing and closing files. It owns the sessions. Once constructed it is never without
// a tab when an operation returns (closing the last tab opens a blank one), and every operation
// that adds a tab makes it the active one. Files are read as jobs of the workspace, which stop at
// their next read when their tab closes or the workspace goes. Main thread only.
class WorkspaceTabs : public QObject {
    Q_OBJECT

public:
    // The name of the starter tab.
    static QString starterDisplayName() { return QStringLiteral("Welcome to TrelkPDF.pdf"); }

    struct Hooks {
        // Settles the commands still changing a session's document before it closes (null: before
        // the program quits), then its unsaved changes: each true when it may go.
        std::function<bool(TrelkDocumentSession*)> settleRunningCommands;
        std::function<bool(TrelkDocumentSession*)> settleUnsavedChanges;
        // Sets the workspace alert: the operation's sentence, and why.
        std::function<void(const QString& message, const QString& informativeText)> alert;
        // A locked document opened: ask for its password.
        std::function<void()> showUnlockPrompt;
        // The open panels of the moment.
        std::function<WorkspacePanels&()> panels;
    };

    // The starter document as the only, active tab. Files are read as jobs of `work`, valid while
    // this is used (the workspace destroys it first, which stops the reading).
    WorkspaceTabs(WorkOwner& work, Hooks hooks, QObject* parent = nullptr);

    QList<TrelkDocumentSession*> tabs() const;
    QUuid activeTabID() const { return m_activeTabID; }
    void setActiveTabID(const QUuid& id);
    // The tab whose id is activeTabID, else the first tab, else none.
    TrelkDocumentSession* activeSession() const;

    // Files of openFiles still being read.
    bool isReadingFiles() const { return !m_openings.empty(); }

    // See AppWorkspaceState for what each does.
    void openFiles(const QStringList& paths);
    void importImagesAsNewPDF(const QStringList& paths, bool replaceStarterIfClean);
    void openNewBlankTab();
    bool closeTab(TrelkDocumentSession* session);
    bool prepareToQuit();
    void presentOpenPDFPanel();
    void presentImportImagesPanel();

    // The tab whose file is the one `path` names (through links and roundabout paths), or none.
    TrelkDocumentSession* tabWithCanonicalPath(const QString& path) const;
    // Closes the tab without asking about its changes.
    void removeTab(TrelkDocumentSession* session);
    // A new document with unsaved changes, named `name`, as the active tab; with
    // `replaceCleanStarter`, in place of the starter when it is still the only, untouched tab.
    TrelkDocumentSession* addUnsavedTab(std::shared_ptr<PDFDocument> document, const QString& name, bool replaceCleanStarter);

signals:
    void tabsChanged();
    void activeTabIDChanged();
    void activeSessionChanged();
    // After every change of any property above.
    void changed();

private:
    void noteActiveSessionChange();
    // The only tab is the starter, untouched: no file, no unsaved change.
    bool isCleanStarter() const;
    TrelkDocumentSession* makeSession(std::shared_ptr<PDFDocument> document, const QString& filePath,
                                      const std::optional<QString>& displayName);
    // Adds the session as the active tab; with `replaceCleanStarter`, in place of the starter when it
    // is still the only, untouched tab. The starter it replaced, taken out of the tabs, now the
    // caller's to delete or to bring back.
    TrelkDocumentSession* addTab(TrelkDocumentSession* session, bool replaceCleanStarter);
    // Reads the session's file on a worker and gives the session its document on the main thread;
    // `replacedStarter` (none: it replaced nothing) is dropped when the file has been read, and comes
    // back when it cannot be.
    void readFileInBackground(TrelkDocumentSession* session, TrelkDocumentSession* replacedStarter);
    // A file that cannot be read does not count: its tab goes, and the starter it replaced comes
    // back in its place unless other tabs came meanwhile.
    void dropUnreadTab(TrelkDocumentSession* session, TrelkDocumentSession* replacedStarter);
    void showOpeningProgress();

    WorkOwner& m_work;
    Hooks m_hooks;
    std::vector<TrelkDocumentSession*> m_tabs;
    QUuid m_activeTabID;
    QPointer<TrelkDocumentSession> m_lastActiveSession;
    // The tab that stands in while no file is open: the welcome document at launch, the blank tab
    // that takes the place of the last tab closed.
    QPointer<TrelkDocumentSession> m_starter;

    // Files being read, with their tabs; their progress goes to the tabs while any is under way.
    struct Opening {
        QPointer<TrelkDocumentSession> session;
        std::shared_ptr<PDFBackgroundOpening> opening;
        WorkOwner::JobId job = 0;
        // Out of the tabs until the file has been read (or not).
        QPointer<TrelkDocumentSession> replacedStarter;
    };
    static constexpr int openingProgressInterval = 100;
    std::vector<Opening> m_openings;
    QTimer m_openingProgressTimer;
};

} // namespace trelk
