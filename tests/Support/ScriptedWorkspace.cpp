/*
 * Implements the scripted panels and questions. Each one records what it was asked, then pops the
 * front of its answer queue, or gives a cancel when the queue is empty. ScriptedWorkspace builds
 * an AppWorkspaceState around these objects. It keeps raw pointers to each one before handing
 * ownership to the workspace, so tests can load answers and read the records while the workspace
 * lives.
 */
#include "Support/ScriptedWorkspace.h"

#include "Document/TrelkDocumentSession.h"
#include "Workspace/DocumentCommands.h"

#include <QCoreApplication>

namespace trelk::test {

QStringList ScriptedWorkspacePanels::chooseFilesToOpen(const FilePanelRequest& request)
{
    // The request is recorded before the queue is checked, so a panel call that finds no answer
    // left still appears in `requests`.
    requests.push_back(request);
    if (openAnswers.empty())
        return {};
    QStringList answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

QString ScriptedWorkspacePanels::chooseFileToSave(const FilePanelRequest& request)
{
    requests.push_back(request);
    if (saveAnswers.empty())
        return {};
    QString answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

QString ScriptedWorkspacePanels::chooseFolder(const FilePanelRequest& request)
{
    requests.push_back(request);
    if (folderAnswers.empty())
        return {};
    QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

UnsavedChangesAnswer ScriptedUnsavedChangesQuestion::ask(const TrelkDocumentSession& session)
{
    // The name is recorded before answering, so askedAbout also lists sessions for which an empty
    // queue gave Cancel.
    askedAbout.append(session.displayName());
    if (answers.empty())
        return UnsavedChangesAnswer::cancel;
    const UnsavedChangesAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

SaveQuestionAnswer ScriptedSaveQuestion::ask(const SaveQuestionText& question)
{
    asked.push_back(question);
    if (answers.empty())
        return SaveQuestionAnswer::cancel;
    const SaveQuestionAnswer answer = answers.front();
    answers.pop_front();
    return answer;
}

QStringList ScriptedSaveQuestion::askedTexts() const
{
    QStringList texts;
    for (const SaveQuestionText& question : asked)
        texts.append(question.text);
    return texts;
}

RunningCommandAnswer ScriptedRunningCommandQuestion::waitFor(DocumentCommands& commands, TrelkDocumentSession* closing)
{
    // Every running command's description goes into one newline-joined entry, so each question
    // adds exactly one entry to `asked` and one to `progress`.
    asked.append(commands.runningCommandDescriptions(closing).join(QLatin1Char('\n')));
    progress.append(commands.runningCommandProgress(closing));
    if (!answers.empty()) {
        const RunningCommandAnswer answer = answers.front();
        answers.pop_front();
        // A scripted finished does not return at once; it falls through to the wait below. The
        // caller therefore only sees finished once the commands are no longer busy.
        if (answer != RunningCommandAnswer::finished)
            return answer;
    }
    // Blocks on the event loop until nothing keeps `closing` busy; if the commands never end, this
    // never returns.
    while (commands.isBusyBeforeClosing(closing))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return RunningCommandAnswer::finished;
}

ScriptedWorkspace::ScriptedWorkspace()
{
    auto scriptedPanels = std::make_unique<ScriptedWorkspacePanels>();
    auto scriptedQuestion = std::make_unique<ScriptedUnsavedChangesQuestion>();
    // Pointers are taken before the unique_ptrs move into the workspace; they stay valid only
    // while `workspace` owns the objects.
    panels = scriptedPanels.get();
    question = scriptedQuestion.get();
    // The vault goes inside the temporary folder. That folder is declared before `workspace`, so
    // it exists first and is removed only after the workspace is destroyed.
    workspace = std::make_unique<AppWorkspaceState>(std::move(scriptedPanels), std::move(scriptedQuestion),
                                                    folder.filePath(QStringLiteral("vault")));
    auto scriptedSaveQuestion = std::make_unique<ScriptedSaveQuestion>();
    saveQuestion = scriptedSaveQuestion.get();
    workspace->setSaveQuestion(std::move(scriptedSaveQuestion));
    auto scriptedRunningCommandQuestion = std::make_unique<ScriptedRunningCommandQuestion>();
    runningCommandQuestion = scriptedRunningCommandQuestion.get();
    workspace->setRunningCommandQuestion(std::move(scriptedRunningCommandQuestion));
}

ScriptedWorkspace::~ScriptedWorkspace() = default;

QStringList ScriptedWorkspace::tabNames() const
{
    QStringList names;
    // In the workspace's tab order, by each session's display name.
    for (const TrelkDocumentSession* session : workspace->tabs())
        names.append(session->displayName());
    return names;
}

} // namespace trelk::test
