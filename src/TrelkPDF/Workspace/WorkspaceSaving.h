#pragma once

#include "Workspace/SaveQuestion.h"
#include "Workspace/UnsavedChangesQuestion.h"
#include "Workspace/WorkspacePanels.h"

#include <QMetaObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>

namespace trelk {

class TrelkDocumentSession;
class WorkspaceTabs;

// Saving a tab's document: in place, with the questions a risky or failed save asks first; through
// Save As; and the unsaved-changes question before a dirty tab closes. It owns the two questions.
// Main thread only.
class WorkspaceSaving {
public:
    struct Hooks {
        // Sets the workspace alert: the operation's sentence, and why.
        std::function<void(const QString& message, const QString& informativeText)> alert;
        // The save panels of the moment.
        std::function<WorkspacePanels&()> panels;
    };

    // `tabs`, which must outlive this, is asked for another tab on the file Save As writes, and
    // closes it.
    WorkspaceSaving(WorkspaceTabs& tabs, std::unique_ptr<UnsavedChangesQuestion> unsavedChangesQuestion, Hooks hooks);

    // Null leaves the question as it is.
    void setUnsavedChangesQuestion(std::unique_ptr<UnsavedChangesQuestion> question);
    void setSaveQuestion(std::unique_ptr<SaveQuestion> question);
    // The question asked before a risky save, for the other commands that write files.
    SaveQuestion& saveQuestion() { return *m_saveQuestion; }

    // Writes the session's document to its file, or through Save As when it has none; see
    // AppWorkspaceState::saveActiveDocumentInPlace. True when saved.
    bool save(TrelkDocumentSession* session);
    // See AppWorkspaceState::presentSaveAsPanel. True when saved.
    bool saveAs(TrelkDocumentSession* session);
    // Asks about a dirty session; true when it may go (saved or not to be saved).
    bool settleUnsavedChanges(TrelkDocumentSession* session);

private:
    // Says why, and true, when another program wrote into the session's file while it was open.
    bool refuseSavingOverwrittenFile(TrelkDocumentSession* session);
    // A session whose file is still being read has nothing to save yet: asks whether to wait, and
    // then runs `save` again (save or saveAs) once the document has arrived.
    void offerToSaveOnceRead(TrelkDocumentSession* session, bool (WorkspaceSaving::*save)(TrelkDocumentSession*));

    WorkspaceTabs& m_tabs;
    Hooks m_hooks;
    std::unique_ptr<UnsavedChangesQuestion> m_unsavedChangesQuestion;
    std::unique_ptr<SaveQuestion> m_saveQuestion;
    // The save each tab waits to run, one per tab.
    std::map<QUuid, QMetaObject::Connection> m_savesAwaitingDocument;
};

} // namespace trelk
