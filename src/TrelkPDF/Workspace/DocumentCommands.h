#pragma once

#include "Background/BackgroundExecutor.h"
#include "Workspace/WorkspacePanels.h"

#include <QObject>
#include <QString>

#include <functional>

namespace trelk {

class TrelkDocumentSession;
class WorkspaceTabs;

// The commands that rework a tab's document: the flattened copy, merging a PDF in, extracting pages
// to a new tab and burning in redactions each run in the background on a byte snapshot, one at a
// time per command (a second start is refused on the session's status line while its flag is set);
// clearing the pending redaction marks runs at once. Main thread only.
class DocumentCommands : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Sets the workspace alert: the operation's sentence, and why.
        std::function<void(const QString& message, const QString& informativeText)> alert;
        // The save and open panels of the moment.
        std::function<WorkspacePanels&()> panels;
    };

    // The commands are jobs of `work`; extracted pages open as a tab of `tabs`. Both stay valid while
    // this is used (the workspace destroys `work` first, which stops the jobs).
    DocumentCommands(WorkOwner& work, WorkspaceTabs& tabs, Hooks hooks, QObject* parent = nullptr);

    bool isSavingFlattenedCopy() const { return m_savingFlattenedCopy; }
    bool isApplyingRedactions() const { return m_applyingRedactions; }
    bool isExtractingPages() const { return m_extractingPages; }
    bool isMergingPDF() const { return m_mergingPDF; }

    // Each acts on `session` (none: nothing happens); see AppWorkspaceState for what each does.
    void presentSaveFlattenedCopyPanel(TrelkDocumentSession* session);
    void presentMergePDFPanel(TrelkDocumentSession* session);
    void extractSelectedPagesToNewTab(TrelkDocumentSession* session);
    void applyPendingRedactionsAndFlatten(TrelkDocumentSession* session);
    void clearAllPendingRedactions(TrelkDocumentSession* session);

signals:
    // A command's flag changed.
    void backgroundCommandsChanged();
    // After every change of a flag.
    void changed();

private:
    // Refuses (on the session's status line) while the command's flag is set; otherwise sets it.
    bool beginBackgroundCommand(bool& flag, TrelkDocumentSession* session, const QString& refusal);
    void endBackgroundCommand(bool& flag);

    WorkOwner& m_work;
    WorkspaceTabs& m_tabs;
    Hooks m_hooks;
    bool m_savingFlattenedCopy = false;
    bool m_applyingRedactions = false;
    bool m_extractingPages = false;
    bool m_mergingPDF = false;
};

} // namespace trelk
