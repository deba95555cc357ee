#pragma once

// The workspace without any window: panels and the unsaved-changes question answered from
// scripts, each request recorded. Nothing here ever shows a dialog.

#include "Workspace/AppWorkspaceState.h"
#include "Workspace/RunningCommandQuestion.h"
#include "Workspace/SaveQuestion.h"
#include "Workspace/UnsavedChangesQuestion.h"
#include "Workspace/WorkspacePanels.h"

#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <vector>

namespace trelk::test {

// Answers each panel with the next scripted answer (an empty answer is a cancel); with none left,
// cancels.
class ScriptedWorkspacePanels : public WorkspacePanels {
public:
    std::deque<QStringList> openAnswers;
    std::deque<QString> saveAnswers;
    std::deque<QString> folderAnswers;
    std::vector<FilePanelRequest> requests;

    QStringList chooseFilesToOpen(const FilePanelRequest& request) override;
    QString chooseFileToSave(const FilePanelRequest& request) override;
    QString chooseFolder(const FilePanelRequest& request) override;
};

// Answers with the next scripted answer; with none left, Cancel.
class ScriptedUnsavedChangesQuestion : public UnsavedChangesQuestion {
public:
    std::deque<UnsavedChangesAnswer> answers;
    // Display names of the sessions asked about, in order.
    QStringList askedAbout;

    UnsavedChangesAnswer ask(const TrelkDocumentSession& session) override;
};

// Answers with the next scripted answer; with none left, Cancel.
class ScriptedSaveQuestion : public SaveQuestion {
public:
    std::deque<SaveQuestionAnswer> answers;
    // The questions asked, in order.
    std::vector<SaveQuestionText> asked;

    SaveQuestionAnswer ask(const SaveQuestionText& question) override;
    // The texts of the questions asked.
    QStringList askedTexts() const;
};

// Answers with the next scripted answer; with none left, waits for the commands to end, as the
// dialog does: events run until then.
class ScriptedRunningCommandQuestion : public RunningCommandQuestion {
public:
    std::deque<RunningCommandAnswer> answers;
    // What each question said was under way, and the progress it showed.
    QStringList asked;
    QStringList progress;

    RunningCommandAnswer waitFor(DocumentCommands& commands, TrelkDocumentSession* closing) override;
};

// A workspace of its own with scripted panels and questions and a vault in a temporary folder.
struct ScriptedWorkspace {
    ScriptedWorkspace();
    ~ScriptedWorkspace();

    QTemporaryDir folder;
    ScriptedWorkspacePanels* panels = nullptr;
    ScriptedUnsavedChangesQuestion* question = nullptr;
    ScriptedSaveQuestion* saveQuestion = nullptr;
    ScriptedRunningCommandQuestion* runningCommandQuestion = nullptr;
    std::unique_ptr<AppWorkspaceState> workspace;

    AppWorkspaceState* operator->() const { return workspace.get(); }
    // A path inside the temporary folder.
    QString path(const QString& name) const { return folder.filePath(name); }
    QStringList tabNames() const;
};

} // namespace trelk::test
