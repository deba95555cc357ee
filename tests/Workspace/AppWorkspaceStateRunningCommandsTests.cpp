// Closing a tab or quitting while a command still changes the document: closing waits for it (or
// the user stops it, or keeps the tab), and never saves the document as it was before the command
// as if the command were done.
#include "Workspace/AppWorkspaceState.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFAnnotation.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

const QString secret = QStringLiteral("Secret 4471-0923");

// The command under way when the tab closes.
enum class Command { burnInOfMarksMadeHere, burnInOfMarksFromTheFile, merge };

// Opens "memo.pdf" (the secret on page 1, a public line on page 2) and starts the command on it.
TrelkDocumentSession* startCommand(ScriptedWorkspace& w, Command command)
{
    const QString path = w.path(QStringLiteral("memo.pdf"));
    writeTextPDF(path, {{QStringLiteral("Public memo"), secret}, {QStringLiteral("Public page two")}});
    if (command == Command::burnInOfMarksFromTheFile) {
        // Another program left its redaction annotation in the file to be applied.
        auto document = PDFDocument::openFile(path);
        PDFPage page = document->pageAtIndex(0);
        PDFAnnotation redaction(document->findString(secret).front().boundsForPage(page), PDFAnnotationSubtype::redact);
        page.addAnnotation(redaction);
        writeDocument(path, *document);
    }
    w->openFiles({path});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    switch (command) {
    case Command::burnInOfMarksMadeHere: {
        PDFPage page = session->document()->pageAtIndex(0);
        TrelkRedactionAnnotation mark(session->document()->findString(secret).front().boundsForPage(page), QStringLiteral("Redaction"));
        page.addAnnotation(mark.annotation());
        session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, mark.annotation()}}));
        w->applyPendingRedactionsAndFlatten();
        break;
    }
    case Command::burnInOfMarksFromTheFile:
        w->applyPendingRedactionsAndFlatten();
        break;
    case Command::merge:
        w.panels->openAnswers.push_back({writeTextPDF(w.path(QStringLiteral("appendix.pdf")), {{QStringLiteral("Appendix page")}})});
        w->presentMergePDFPanel();
        break;
    }
    return session;
}

struct ClosingCase {
    const char* name;
    Command command;
    // Closes the tab or quits.
    bool quitting;
    RunningCommandAnswer answer;
    // What the unsaved-changes question is then answered, if it is asked.
    std::deque<UnsavedChangesAnswer> saving;
    // Whether the tab (or the program) goes, and whether the unsaved-changes question was asked.
    bool goes;
    bool askedToSave;
    // What the file holds afterwards.
    bool fileHoldsTheSecret;
    bool fileHoldsTheAppendix;
    // The sentence that says what is under way.
    QString asked;
};

void PrintTo(const ClosingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingWhileACommandRuns : public ::testing::TestWithParam<ClosingCase> {};

const QString redacting = QStringLiteral("Redactions are still being applied to \u201Cmemo.pdf\u201D.");
const QString merging = QStringLiteral("\u201Cappendix.pdf\u201D is still being merged into \u201Cmemo.pdf\u201D.");

} // namespace

TEST_P(ClosingWhileACommandRuns, WaitsForItOrStopsItAndNeverSavesTheStateBefore)
{
    const ClosingCase& c = GetParam();
    ScriptedWorkspace w;
    TrelkDocumentSession* session = startCommand(w, c.command);
    ASSERT_TRUE(w->isApplyingRedactions() || w->isMergingPDF());
    const QString path = w.path(QStringLiteral("memo.pdf"));
    w.runningCommandQuestion->answers = {c.answer};
    w.question->answers = c.saving;

    const bool went = c.quitting ? w->prepareToQuit() : w->closeTab(session);
    EXPECT_EQ(went, c.goes);
    EXPECT_EQ(w.runningCommandQuestion->asked, QStringList{c.asked});
    EXPECT_EQ(w.question->askedAbout.isEmpty(), !c.askedToSave);
    if (c.answer == RunningCommandAnswer::stop) {
        EXPECT_FALSE(w->isApplyingRedactions() || w->isMergingPDF());
    }
    // What a stopped command made never arrives; a kept tab gets what its command makes.
    w->waitForBackgroundWork();
    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    if (!went) {
        ASSERT_EQ(w->tabs().size(), 1);
        EXPECT_EQ(w->activeSession(), session);
        EXPECT_TRUE(session->isDirty());
        if (c.command == Command::merge)
            EXPECT_EQ(session->pageCount(), 3);
        else
            EXPECT_TRUE(session->document()->findString(secret).empty());
    }
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const QString text = TestDocuments::extractedText(path);
    EXPECT_EQ(text.contains(QStringLiteral("4471")), c.fileHoldsTheSecret) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("Appendix page")), c.fileHoldsTheAppendix) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Public page two"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, ClosingWhileACommandRuns,
    ::testing::Values(
        // Waiting: the question about unsaved changes is about the document the command made.
        ClosingCase{"WaitThenSaveTheBurnIn", Command::burnInOfMarksMadeHere, false, RunningCommandAnswer::finished,
                    {UnsavedChangesAnswer::save}, true, true, false, false, redacting},
        ClosingCase{"WaitForTheBurnInOfMarksThatCameWithTheFile", Command::burnInOfMarksFromTheFile, false,
                    RunningCommandAnswer::finished, {UnsavedChangesAnswer::save}, true, true, false, false, redacting},
        ClosingCase{"WaitThenSaveTheMerge", Command::merge, false, RunningCommandAnswer::finished, {UnsavedChangesAnswer::save},
                    true, true, true, true, merging},
        ClosingCase{"QuitAfterTheBurnIn", Command::burnInOfMarksMadeHere, true, RunningCommandAnswer::finished,
                    {UnsavedChangesAnswer::save}, true, true, false, false, redacting},
        // Stopping: the command's result never comes; the file keeps what it held.
        ClosingCase{"StopTheBurnInAndDoNotSave", Command::burnInOfMarksMadeHere, false, RunningCommandAnswer::stop,
                    {UnsavedChangesAnswer::dontSave}, true, true, true, false, redacting},
        ClosingCase{"StopTheBurnInOfACleanTab", Command::burnInOfMarksFromTheFile, false, RunningCommandAnswer::stop, {}, true,
                    false, true, false, redacting},
        ClosingCase{"StopTheMergeAndQuit", Command::merge, true, RunningCommandAnswer::stop, {}, true, false, true, false, merging},
        // Cancelling keeps the tab, and the command goes on into it.
        ClosingCase{"CancelKeepsTheTabAndTheBurnIn", Command::burnInOfMarksFromTheFile, false, RunningCommandAnswer::cancel, {},
                    false, false, true, false, redacting},
        ClosingCase{"CancelKeepsTheProgramAndTheMerge", Command::merge, true, RunningCommandAnswer::cancel, {}, false, false, true,
                    false, merging}),
    [](const auto& info) { return std::string(info.param.name); });

// A copy or an extraction is made from a snapshot: closing its tab loses nothing and asks nothing,
// while quitting would stop it and asks.
TEST(AppWorkspaceState, ACopyBeingSavedHoldsUpQuittingButNotClosingItsTab)
{
    ScriptedWorkspace w;
    w->openFiles({writeTextPDF(w.path(QStringLiteral("memo.pdf")), {{QStringLiteral("Public memo")}})});
    w->waitForBackgroundWork();
    const QString copy = w.path(QStringLiteral("memo (Flattened).pdf"));
    w.panels->saveAnswers.push_back(copy);
    w->presentSaveFlattenedCopyPanel();
    ASSERT_TRUE(w->isSavingFlattenedCopy());

    EXPECT_TRUE(w->prepareToQuit());
    EXPECT_EQ(w.runningCommandQuestion->asked, QStringList{QStringLiteral("A flattened copy of \u201Cmemo.pdf\u201D is still being saved.")});
    EXPECT_EQ(w.runningCommandQuestion->progress, QStringList{QStringLiteral("Saving flattened copy...")});
    EXPECT_TRUE(QFileInfo::exists(copy));

    w.panels->saveAnswers.push_back(w.path(QStringLiteral("second copy.pdf")));
    w->presentSaveFlattenedCopyPanel();
    ASSERT_TRUE(w->isSavingFlattenedCopy());
    EXPECT_TRUE(w->closeTab(w->activeSession()));
    EXPECT_EQ(w.runningCommandQuestion->asked.size(), 1);
    w->waitForBackgroundWork();
    EXPECT_TRUE(QFileInfo::exists(w.path(QStringLiteral("second copy.pdf"))));
}
