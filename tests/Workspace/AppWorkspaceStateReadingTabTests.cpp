// A tab whose file is still being read has an empty stand-in for a document: it takes no command
// until the document is there (and says so), a search typed meanwhile runs when the pages arrive,
// Save waits for the document or does nothing, and a file that cannot be read leaves no tab behind.

#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/BusyExecutorThreads.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// This is the name of the tab that is active before any file is opened. The unreadable-file cases
// expect this tab to come back when a failed file's tab goes.
const QString starterName = QStringLiteral("Welcome to TrelkPDF.pdf");

// A command as the window gives it to the active tab.
struct TabCommand {
    const char* name;
    // The command receives both the workspace and the reading session, because some commands go
    // through the workspace (panels, sheets, background jobs) and others straight to the session.
    std::function<void(ScriptedWorkspace& w, TrelkDocumentSession& session)> give;
};

// True when any of the workspace's sheets, the organizer grid or the OCR result is shown; a
// refused command must leave every one of them closed.
bool anySheetShown(const AppWorkspaceState& w)
{
    return w.showSmartRedactSheet() || w.showCompressSheet() || w.showEncryptSheet() || w.showMetadataSheet()
           || w.showExportImagesSheet() || w.showPageOrganizerGrid() || w.showOCRResult();
}

// True while any workspace-level background job is marked as running; a refused command must not
// have started one.
bool anyBackgroundCommand(const AppWorkspaceState& w)
{
    return w.isSavingFlattenedCopy() || w.isApplyingRedactions() || w.isExtractingPages() || w.isMergingPDF() || w.isRunningOCR();
}

} // namespace

// Each command gets a fresh workspace and is given while hasDocument is false, inside the scope of
// a BusyExecutorThreads object. After that scope ends and the read lands, the document must be
// exactly the file's three pages, clean and without undo. No flattened copy may exist, and the
// file's bytes must be unchanged.
TEST(AppWorkspaceStateReadingTab, TakesNoCommandUntilItsDocumentIsThere)
{
    const TabCommand commands[] = {
        {"Insert Blank Page", [](auto&, auto& s) { s.insertBlankPageAfterCurrent(); }},
        {"Rotate Right 90°", [](auto&, auto& s) { s.rotateCurrentOrSelectedPages(90); }},
        {"Rotate Left 90° with two pages selected",
         [](auto&, auto& s) {
             s.setSelectedPageIndices({0, 1});
             s.rotateCurrentOrSelectedPages(-90);
         }},
        {"Duplicate Current Page", [](auto&, auto& s) { s.duplicateCurrentPage(); }},
        {"Delete Selected Page(s)", [](auto&, auto& s) { s.deleteSelectedOrCurrentPage(); }},
        {"Move a page", [](auto&, auto& s) { s.reorderPage(0, 1); }},
        {"Merge a dropped PDF", [](auto& w, auto& s) { s.mergeExternalPDF(w.path(QStringLiteral("other.pdf"))); }},
        {"Merge / Insert Another PDF...",
         [](auto& w, auto&) {
             w.panels->openAnswers = {{w.path(QStringLiteral("other.pdf"))}};
             w->presentMergePDFPanel();
         }},
        {"Extract Selected Pages to New Tab", [](auto& w, auto&) { w->extractSelectedPagesToNewTab(); }},
        {"Save Flattened Copy...",
         [](auto& w, auto&) {
             w.panels->saveAnswers = {w.path(QStringLiteral("flat.pdf"))};
             w->presentSaveFlattenedCopyPanel();
         }},
        {"Apply Pending Redactions & Flatten", [](auto& w, auto&) { w->applyPendingRedactionsAndFlatten(); }},
        {"Clear Marks", [](auto& w, auto&) { w->clearAllPendingRedactions(); }},
        {"OCR Current Page", [](auto& w, auto&) { w->runVisionOCR(false); }},
        {"OCR Entire PDF", [](auto& w, auto&) { w->runVisionOCR(true); }},
        {"1-Click Smart Auto-Redact...", [](auto& w, auto&) { w->setShowSmartRedactSheet(true); }},
        {"Compress / Optimize PDF...", [](auto& w, auto&) { w->setShowCompressSheet(true); }},
        {"Password-Protect / Encrypt PDF...", [](auto& w, auto&) { w->setShowEncryptSheet(true); }},
        {"Document Properties & Metadata...", [](auto& w, auto&) { w->setShowMetadataSheet(true); }},
        {"Export Pages as PNG / JPG...", [](auto& w, auto&) { w->setShowExportImagesSheet(true); }},
        {"Open Page Organizer Grid...", [](auto& w, auto&) { w->setShowPageOrganizerGrid(true); }},
    };
    for (const TabCommand& command : commands) {
        SCOPED_TRACE(command.name);
        ScriptedWorkspace w;
        const QString path = writeDocument(w.path(QStringLiteral("numbered.pdf")), *TestDocuments::numberedDocument(3));
        // other.pdf exists, so the merge commands would have a real file to read if they were not
        // refused.
        writeDocument(w.path(QStringLiteral("other.pdf")), *TestDocuments::numberedDocument(2));
        const QByteArray original = readFile(path);
        {
            // The read is expected not to have landed anywhere inside this block, as the
            // hasDocument check below asserts.
            BusyExecutorThreads busy;
            w->openFiles({path});
            TrelkDocumentSession* session = w->activeSession();
            ASSERT_FALSE(session->hasDocument());
            command.give(w, *session);

            // Refused, and said so: nothing reported as done, nothing to lose later.
            EXPECT_EQ(session->statusMessage(), QStringLiteral("numbered.pdf is still being read."));
            EXPECT_FALSE(session->isDirty());
            EXPECT_FALSE(session->canUndo());
            EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("numbered.pdf")});
            // No open or save panel may have been requested, so the merge and flattened-copy
            // commands stop before asking for a file.
            EXPECT_TRUE(w.panels->requests.empty());
            EXPECT_FALSE(anySheetShown(*w.workspace));
            EXPECT_FALSE(anyBackgroundCommand(*w.workspace));
        }
        w->waitForBackgroundWork();
        TrelkDocumentSession* session = w->activeSession();
        ASSERT_TRUE(session->hasDocument());
        EXPECT_EQ(session->pageCount(), 3);
        EXPECT_FALSE(session->isDirty());
        EXPECT_FALSE(session->canUndo());
        EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("numbered.pdf")});
        // flat.pdf could exist only if Save Flattened Copy had gone ahead despite the refusal.
        EXPECT_FALSE(QFile::exists(w.path(QStringLiteral("flat.pdf"))));
        EXPECT_EQ(readFile(path), original);
    }
}

// The insert given while reading must leave nothing behind. One insert after the read gives four
// pages, not five. A single undo then returns to three pages and a clean state, so the refused
// insert added no undo step.
TEST(AppWorkspaceStateReadingTab, TheCommandsWorkOnceTheDocumentIsThere)
{
    ScriptedWorkspace w;
    const QString path = writeDocument(w.path(QStringLiteral("numbered.pdf")), *TestDocuments::numberedDocument(3));
    {
        BusyExecutorThreads busy;
        w->openFiles({path});
        w->activeSession()->insertBlankPageAfterCurrent();
    }
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    session->insertBlankPageAfterCurrent();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Inserted blank page"));
    EXPECT_EQ(session->pageCount(), 4);
    EXPECT_TRUE(session->isDirty());
    session->undo();
    EXPECT_EQ(session->pageCount(), 3);
    EXPECT_FALSE(session->isDirty());
}

// The search is typed while the read is held back, so the query is kept but there are no matches
// yet. Once the pages arrive, the search runs without being typed again. It must find three
// matches, with both lines of the third page counting and letter case ignored.
TEST(AppWorkspaceStateReadingTab, ASearchTypedWhileTheFileIsReadRunsWhenThePagesArrive)
{
    ScriptedWorkspace w;
    const QString path = writeTextPDF(w.path(QStringLiteral("port.pdf")), {{QStringLiteral("The harbour at dawn")},
                                                                          {QStringLiteral("Nothing to find")},
                                                                          {QStringLiteral("Harbour lights"), QStringLiteral("harbour wall")}});
    TrelkDocumentSession* session = nullptr;
    {
        BusyExecutorThreads busy;
        w->openFiles({path});
        session = w->activeSession();
        session->setSearchVisible(true);
        session->performSearch(QStringLiteral("harbour"));
        EXPECT_EQ(session->searchQuery(), QStringLiteral("harbour"));
        EXPECT_TRUE(session->searchMatches().empty());
    }
    w->waitForBackgroundWork();
    // The search finishes on its own after the read lands, so the event loop is spun until it is
    // no longer in progress; the assertion fails if that does not happen within qWaitFor's default
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session->isSearchInProgress(); }));
    EXPECT_EQ(session->searchMatches().size(), 3u);
    // The first match is selected by the search itself, and nextSearchMatch steps to the second.
    EXPECT_EQ(session->currentMatchIndex(), 0);
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 1);
}

namespace {

// saveAs chooses between the Save As panel and Save in place. The answer is what the scripted
// question returns; proceed is the Wait button.
struct SaveWhileReadingCase {
    const char* name;
    bool saveAs;
    SaveQuestionAnswer answer;
};

} // namespace

// While the file is read, both Save and Save As return false at once and ask exactly one question,
// which offers Wait but not Save As. With Wait, the save runs after the document lands: Save As
// then opens its panel once and moves the session to copy.pdf. With Cancel, nothing is saved. In
// no case do the original's bytes change.
TEST(AppWorkspaceStateReadingTab, SaveSaysTheFileIsStillBeingReadAndWaitsWhenAskedTo)
{
    const SaveWhileReadingCase cases[] = {
        {"Save, Wait", false, SaveQuestionAnswer::proceed},
        {"Save, Cancel", false, SaveQuestionAnswer::cancel},
        {"Save As, Wait", true, SaveQuestionAnswer::proceed},
        {"Save As, Cancel", true, SaveQuestionAnswer::cancel},
    };
    for (const SaveWhileReadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorkspace w;
        const QString path = writeDocument(w.path(QStringLiteral("report.pdf")), *TestDocuments::numberedDocument(3));
        const QByteArray original = readFile(path);
        const QString copy = w.path(QStringLiteral("copy.pdf"));
        w.saveQuestion->answers = {c.answer};
        w.panels->saveAnswers = {copy};
        {
            BusyExecutorThreads busy;
            w->openFiles({path});
            // The call returns false even when the answer is Wait, because the save only happens
            // after the read.
            EXPECT_FALSE(c.saveAs ? w->presentSaveAsPanel() : w->saveActiveDocumentInPlace());
            ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
            const SaveQuestionText& question = w.saveQuestion->asked.front();
            EXPECT_EQ(question.text, QStringLiteral("report.pdf is still being read."));
            EXPECT_EQ(question.proceedButton, QStringLiteral("Wait"));
            EXPECT_FALSE(question.offersSaveAs);
            // Nothing is written or chosen while the document is not there.
            EXPECT_TRUE(w.panels->requests.empty());
        }
        w->waitForBackgroundWork();
        TrelkDocumentSession* session = w->activeSession();
        ASSERT_TRUE(session->hasDocument());
        // The count is still one, so the save that ran after the wait did not ask again.
        EXPECT_EQ(w.saveQuestion->asked.size(), 1u);
        EXPECT_EQ(readFile(path), original);
        const bool waited = c.answer == SaveQuestionAnswer::proceed;
        if (c.saveAs) {
            EXPECT_EQ(w.panels->requests.size(), waited ? 1u : 0u);
            EXPECT_EQ(QFile::exists(copy), waited);
            EXPECT_EQ(session->filePath(), waited ? copy : path);
            if (waited) {
                EXPECT_EQ(PDFDocument::openFile(copy)->pageCount(), 3);
            }
        } else {
            EXPECT_TRUE(w.panels->requests.empty());
            // The waited Save of an unchanged document still reports that it saved; after Cancel,
            // no status is set.
            EXPECT_EQ(session->statusMessage(), waited ? std::optional(QStringLiteral("Saved report.pdf")) : std::nullopt);
        }
        // Either way the session ends clean.
        EXPECT_FALSE(session->isDirty());
    }
}

namespace {

// editStarter dirties the starting tab before the open. request lists file names in the workspace
// folder. The expected fields give the tab names, the active tab's display name and the alert's
// informative text.
struct UnreadableFileCase {
    const char* name;
    bool editStarter;
    QStringList request;
    QStringList expectedTabs;
    QString expectedActive;
    QString expectedCause;
};

} // namespace

// A file that does not open raises the alert and does not count: its tab goes, and the starter it
// took the place of comes back.
TEST(AppWorkspaceStateReadingTab, AFileThatCannotBeReadLeavesNoTab)
{
    const QString notPDF = QStringLiteral("It is not a PDF file.");
    const UnreadableFileCase cases[] = {
        {"alone: the starter comes back", false, {"bad.pdf"}, {starterName}, starterName, notPDF},
        {"missing: the starter comes back", false, {"gone.pdf"}, {starterName}, starterName, QStringLiteral("The file does not exist.")},
        {"before a good one, which takes the starter's place", false, {"bad.pdf", "a.pdf"}, {"a.pdf"}, "a.pdf", notPDF},
        {"after a good one", false, {"a.pdf", "bad.pdf"}, {"a.pdf"}, "a.pdf", notPDF},
        {"beside an edited starter", true, {"bad.pdf"}, {starterName}, starterName, notPDF},
    };
    for (const UnreadableFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorkspace w;
        // bad.pdf holds plain text. gone.pdf is never written, so a request for it names a missing
        // file.
        writeFile(w.path(QStringLiteral("bad.pdf")), "Shopping list, not a PDF.\n");
        writeDocument(w.path(QStringLiteral("a.pdf")), *TestDocuments::numberedDocument(2));
        // The starting session is kept before any open, so the test can check that the very same
        // object is active again.
        TrelkDocumentSession* starter = w->activeSession();
        if (c.editStarter)
            starter->rotateCurrentOrSelectedPages(90);
        QStringList paths;
        for (const QString& name : c.request)
            paths.append(w.path(name));
        w->openFiles(paths);
        w->waitForBackgroundWork();

        EXPECT_EQ(w.tabNames(), c.expectedTabs);
        ASSERT_NE(w->activeSession(), nullptr);
        EXPECT_EQ(w->activeSession()->displayName(), c.expectedActive);
        // Only when the starter should be active is it checked to be the same object, with its
        // dirty state as set up.
        if (c.expectedActive == starterName) {
            EXPECT_EQ(w->activeSession(), starter);
            EXPECT_EQ(starter->isDirty(), c.editStarter);
        }
        // The alert names gone.pdf when it was requested and bad.pdf otherwise; no case requests
        // both.
        const QString failed = c.request.contains(QStringLiteral("gone.pdf")) ? QStringLiteral("gone.pdf") : QStringLiteral("bad.pdf");
        EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not open PDF file: ") + failed);
        EXPECT_EQ(w->alertInformativeText(), c.expectedCause);
    }
}
