#pragma once

#include "Background/BackgroundExecutor.h"
#include "Workspace/SaveQuestion.h"
#include "Workspace/WorkspacePanels.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace trelk {

class RunningCommandQuestion;
class TrelkDocumentSession;
class WorkspaceTabs;

// The commands that rework a tab's document: the flattened copy, merging a PDF in, extracting pages
// to a new tab and burning in redactions each run in the background on a byte snapshot, one at a
// time per command (a second start is refused on the session's status line while its flag is set);
// clearing the pending redaction marks runs at once. A tab does not close, nor the program quit,
// while a command still makes what it would lose, unless the user says so. Main thread only.
class DocumentCommands : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // Sets the workspace alert: the operation's sentence, and why.
        std::function<void(const QString& message, const QString& informativeText)> alert;
        // The save and open panels of the moment.
        std::function<WorkspacePanels&()> panels;
        // The question asked before a file is written that loses something.
        std::function<SaveQuestion&()> saveQuestion;
    };

    // The commands are jobs of `work`; extracted pages open as a tab of `tabs`. Both stay valid while
    // this is used (the workspace destroys `work` first, which stops the jobs).
    DocumentCommands(WorkOwner& work, WorkspaceTabs& tabs, Hooks hooks, QObject* parent = nullptr);

    bool isSavingFlattenedCopy() const { return m_savingFlattenedCopy; }
    bool isApplyingRedactions() const { return m_applyingRedactions; }
    bool isExtractingPages() const { return m_extractingPages; }
    bool isMergingPDF() const { return m_mergingPDF; }

    // Closing a tab (`closing`) or quitting the program (null) while commands are under way.
    // Whether a command would lose what it makes: for a tab, the burn-in or merge that changes its
    // document; for the program, every command, since quitting stops them all.
    bool isBusyBeforeClosing(const TrelkDocumentSession* closing) const;
    // Those commands, one sentence each ("Redactions are still being applied to “a.pdf”."), and
    // their progress lines, one after another.
    QStringList runningCommandDescriptions(const TrelkDocumentSession* closing) const;
    QString runningCommandProgress(const TrelkDocumentSession* closing) const;
    // Stops them: what they would have made never arrives.
    void stopBeforeClosing(const TrelkDocumentSession* closing);
    // True when the tab may close or the program quit now: no such command runs, or `question`
    // waited until they ended, or the user stopped them. Closing never goes on with the document as
    // it was before a command that has not ended, as if the command were done.
    bool settleBeforeClosing(TrelkDocumentSession* closing, RunningCommandQuestion& question);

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
    // A command under way: the tab it acts on, its job, its progress line, and what closing now
    // would lose, as a sentence. `changesDocument`: it changes the tab's document when it ends.
    struct RunningCommand {
        QPointer<TrelkDocumentSession> session;
        WorkOwner::JobId job = 0;
        QString progress;
        QString description;
        bool changesDocument = false;
    };
    // Takes note of the job of the command whose flag is `flag`, until endBackgroundCommand.
    void noteRunning(bool& flag, RunningCommand command);
    bool isLostByClosing(const RunningCommand& command, const TrelkDocumentSession* closing) const;

    WorkOwner& m_work;
    WorkspaceTabs& m_tabs;
    Hooks m_hooks;
    bool m_savingFlattenedCopy = false;
    bool m_applyingRedactions = false;
    bool m_extractingPages = false;
    bool m_mergingPDF = false;
    // By the address of the command's flag.
    std::map<bool*, RunningCommand> m_running;
};

} // namespace trelk
