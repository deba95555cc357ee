/*
 * Tests of saving, file panels, unsaved-changes questions, flattened copies, page extraction and
 * merging in AppWorkspaceState, driven through a ScriptedWorkspace. Each test queues answers in
 * advance: file names for the panels (openAnswers, saveAnswers) and choices for the
 * unsaved-changes and save questions, which are consumed in order and record what was asked. It
 * then runs a workspace command and checks the tabs, status messages, alert and undo stack, and
 * reads the written files back from disk with a qpdf check and text extraction. Commands that
 * finish in the background are awaited with waitForBackgroundWork, or with an event loop where the
 * test must watch the window while the work runs.
 */
#include "Workspace/AppWorkspaceState.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFFormWidget.h"
#include "Support/FormPDFs.h"
#include "Support/PageContextPDFs.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Display name of the tab a fresh ScriptedWorkspace starts with; the Save As panel proposes it,
// and extraction from that tab derives its name from it.
const QString starterName = QStringLiteral("Welcome to TrelkPDF.pdf");

// Opens a PDF of `pages` saved as `name` in the workspace's folder as the active tab.
TrelkDocumentSession* openTextPDF(ScriptedWorkspace& w, const QString& name, const std::vector<QStringList>& pages)
{
    // The wait lets opening finish before the active session is read, so the returned pointer is
    // the tab just opened.
    w->openFiles({writeTextPDF(w.path(name), pages)});
    w->waitForBackgroundWork();
    return w->activeSession();
}

// Reads the file on disk, not the session, so it checks what was actually written; returns -1 when
// the file cannot be opened, which matches neither 0 nor 90, so a missing file fails the
// comparison.
int rotationOfFirstPage(const QString& path)
{
    const auto document = PDFDocument::openFile(path);
    return document ? document->pageAtIndex(0).rotation() : -1;
}

// Adds a redaction mark over `text` and records it as an undo step, as a user's mark would be. The
// bounds come from the first match in the whole document, so `text` must first occur on
// `pageIndex`. A failed ASSERT here returns only from this helper, not from the calling test.
void markText(TrelkDocumentSession& session, int pageIndex, const QString& text)
{
    PDFPage page = session.document()->pageAtIndex(pageIndex);
    const auto found = session.document()->findString(text);
    ASSERT_FALSE(found.empty()) << text.toStdString();
    TrelkRedactionAnnotation mark(found.front().boundsForPage(page), QStringLiteral("Redaction"));
    page.addAnnotation(mark.annotation());
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, mark.annotation()}}));
}

// One line "Page N" per page, numbered from 1; a count of 0 gives no pages.
std::vector<QStringList> numberedPages(int count)
{
    std::vector<QStringList> pages;
    for (int number = 1; number <= count; ++number)
        pages.push_back({QStringLiteral("Page %1").arg(number)});
    return pages;
}

// Trimmed text of each page in page order. A page whose text is gone, such as a burned-in page,
// gives an empty string.
QStringList pageTexts(const PDFDocument& document)
{
    QStringList texts;
    for (int index = 0; index < document.pageCount(); ++index)
        texts.append(document.pageAtIndex(index).string().trimmed());
    return texts;
}

// One command that shows a file panel, together with the request that panel must carry.
struct PanelCase {
    const char* name;
    // Display name given to the active tab first (empty: leave it).
    QString displayName;
    // Zero-based; the merge title names it one-based, so 3 reads "After Page 4".
    int currentPage;
    // Runs on the workspace object itself, which is why the cases take AppWorkspaceState&.
    std::function<void(AppWorkspaceState&)> command;
    FilePanelRequest::Kind kind;
    QString title;
    QString prompt;
    bool multiple;
    // Name the save panel suggests; empty for panels that open files.
    QString proposedName;
};

void PrintTo(const PanelCase& c, std::ostream* out)
{
    *out << c.name;
}

// Parameterised fixture; PrintTo above makes failure output show the case name.
class PanelRequests : public ::testing::TestWithParam<PanelCase> {};

} // namespace

TEST_P(PanelRequests, CarryTheirTitlesButtonsAndProposedNames)
{
    // Copied rather than held by reference, so the case outlives any change to the parameter
    // storage during the test.
    const PanelCase c = GetParam();
    ScriptedWorkspace w;
    // Uses the starter tab. Four blank pages are added so a current page index of 3 exists for the
    // merge case.
    TrelkDocumentSession* session = w->activeSession();
    for (int i = 0; i < 4; ++i)
        session->insertBlankPageAfterCurrent();
    // Clears the dirty flag and status left by the inserts, so the checks below see only what the
    // cancelled command did.
    session->setDirty(false);
    session->setStatusMessage(std::nullopt);
    session->setCurrentPageIndex(c.currentPage);
    if (!c.displayName.isEmpty())
        session->setDisplayName(c.displayName);
    // Recorded to prove the cancelled command left the document untouched.
    const qint64 revision = session->documentRevision();

    c.command(*w.workspace); // every panel is cancelled

    // Exactly one request: a cancelled panel must not lead to another panel.
    ASSERT_EQ(w.panels->requests.size(), 1u);
    const FilePanelRequest& request = w.panels->requests.front();
    EXPECT_EQ(request.kind, c.kind);
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.prompt, c.prompt);
    EXPECT_EQ(request.allowsMultipleSelection, c.multiple);
    EXPECT_EQ(request.proposedName, c.proposedName);
    ASSERT_FALSE(request.nameFilters.isEmpty());
    // Only the first filter is checked: images for import, PDFs for every other panel.
    EXPECT_TRUE(request.nameFilters.front().contains(c.kind == FilePanelRequest::Kind::importImages ? "*.png" : "*.pdf"));
    // A cancelled panel ends the command silently.
    EXPECT_EQ(w->tabs().size(), 1);
    EXPECT_FALSE(w->alertMessage().has_value());
    EXPECT_FALSE(session->statusMessage().has_value());
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->documentRevision(), revision);
}

// Worked names: "Scan.PDF" gets ".pdf" added, giving "Scan.PDF.pdf"; "a.b.pdf" loses only its last
// extension and becomes "a.b (Flattened).pdf"; "Minutes" has no extension, so " (Flattened).pdf"
// is appended to it.
INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, PanelRequests,
    ::testing::Values(
        PanelCase{"OpenPanel", {}, 0, [](AppWorkspaceState& w) { w.presentOpenPDFPanel(); }, FilePanelRequest::Kind::openFiles,
                  "Open PDF or Image in TrelkPDF", {}, true, {}},
        PanelCase{"ImportImagesPanel", {}, 0, [](AppWorkspaceState& w) { w.presentImportImagesPanel(); },
                  FilePanelRequest::Kind::importImages, "Import Images to Create a PDF", "Create PDF", true, {}},
        PanelCase{"SaveOnTheStarterAsksWhere", {}, 0, [](AppWorkspaceState& w) { w.saveActiveDocumentInPlace(); },
                  FilePanelRequest::Kind::saveAs, "Save PDF As", {}, false, starterName},
        PanelCase{"SaveAsAddsPdfToAnUpperCaseExtension", "Scan.PDF", 0, [](AppWorkspaceState& w) { w.presentSaveAsPanel(); },
                  FilePanelRequest::Kind::saveAs, "Save PDF As", {}, false, "Scan.PDF.pdf"},
        PanelCase{"SaveAsKeepsAPdfName", "Report.pdf", 0, [](AppWorkspaceState& w) { w.presentSaveAsPanel(); },
                  FilePanelRequest::Kind::saveAs, "Save PDF As", {}, false, "Report.pdf"},
        PanelCase{"FlattenedCopyOfAPdf", "Report.pdf", 0, [](AppWorkspaceState& w) { w.presentSaveFlattenedCopyPanel(); },
                  FilePanelRequest::Kind::saveFlattenedCopy, "Save Flattened PDF Copy", "Save Flattened", false,
                  "Report (Flattened).pdf"},
        PanelCase{"FlattenedCopyDropsOnlyTheLastExtension", "a.b.pdf", 0,
                  [](AppWorkspaceState& w) { w.presentSaveFlattenedCopyPanel(); }, FilePanelRequest::Kind::saveFlattenedCopy,
                  "Save Flattened PDF Copy", "Save Flattened", false, "a.b (Flattened).pdf"},
        PanelCase{"FlattenedCopyOfANameWithoutExtension", "Minutes", 0,
                  [](AppWorkspaceState& w) { w.presentSaveFlattenedCopyPanel(); }, FilePanelRequest::Kind::saveFlattenedCopy,
                  "Save Flattened PDF Copy", "Save Flattened", false, "Minutes (Flattened).pdf"},
        PanelCase{"MergeNamesTheCurrentPage", {}, 3, [](AppWorkspaceState& w) { w.presentMergePDFPanel(); },
                  FilePanelRequest::Kind::mergePDF, "Select PDF to Merge After Page 4", "Merge PDF", false, {}}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

// Import turns images into a new dirty tab beside the starter. The open panel then takes a PDF and
// an image at once and opens both, so two tabs share the name "photo.pdf".
TEST(AppWorkspaceState, OpenPanelOpensTheChosenFilesAndImportAddsATabBesideTheStarter)
{
    ScriptedWorkspace w;
    const QString image = writeImage(w.path(QStringLiteral("photo.png")));
    // The import panel takes its answer from the same openAnswers queue as the open panel.
    w.panels->openAnswers.push_back({image});
    w->presentImportImagesPanel();
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("photo.pdf")}));
    EXPECT_TRUE(w->activeSession()->isDirty());

    w.panels->openAnswers.push_back({writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}}), image});
    w->presentOpenPDFPanel();
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("photo.pdf"), QStringLiteral("a.pdf"), QStringLiteral("photo.pdf")}));
}

TEST(AppWorkspaceState, SaveInPlaceWritesTheFileAndAFailureSaysSoAndKeepsTheTabDirty)
{
    ScriptedWorkspace w;
    // The file sits in its own folder so the test can later delete the folder from under it.
    ASSERT_TRUE(QDir(w.folder.path()).mkpath(QStringLiteral("docs")));
    TrelkDocumentSession* session = openTextPDF(w, QStringLiteral("docs/memo.pdf"), {{QStringLiteral("Memo")}});
    // The rotation makes the tab dirty, giving the save something to write.
    session->rotateCurrentOrSelectedPages(90);

    // The tab has a file, so saving writes in place without showing a panel (checked below).
    EXPECT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Saved memo.pdf"));
    EXPECT_EQ(rotationOfFirstPage(w.path(QStringLiteral("docs/memo.pdf"))), 90);
    EXPECT_TRUE(w.panels->requests.empty());

    // A second change, so the failing save has unsaved work to keep.
    session->rotateCurrentOrSelectedPages(90);
    // The file goes with its folder: asked whether to write it again, the user agrees, and the
    // write fails.
    ASSERT_TRUE(QDir(w.path(QStringLiteral("docs"))).removeRecursively());
    // The first save question reports the missing file and is answered proceed; the second reports
    // the failure, which makes two questions in all.
    w.saveQuestion->answers.push_back(SaveQuestionAnswer::proceed);
    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    ASSERT_EQ(w.saveQuestion->asked.size(), 2u);
    EXPECT_EQ(w.saveQuestion->asked.front().text,
              QStringLiteral("memo.pdf has been deleted or moved by another program since it was opened or last saved."));
    EXPECT_EQ(w.saveQuestion->asked.back().text, QStringLiteral("Failed to save memo.pdf."));
    EXPECT_TRUE(w.saveQuestion->asked.back().informativeText.startsWith(
        QStringLiteral("The folder \u201C%1\u201D does not exist.").arg(w.path(QStringLiteral("docs")))));
    // The failure question only informs: it offers no proceed button.
    EXPECT_TRUE(w.saveQuestion->asked.back().proceedButton.isEmpty());
    // A failed in-place save is reported through the save question, not the alert used when Save
    // As fails.
    EXPECT_FALSE(w->alertMessage().has_value());
    EXPECT_TRUE(session->isDirty());
    // The tab keeps its old path even though the folder is gone.
    EXPECT_EQ(session->filePath(), w.path(QStringLiteral("docs/memo.pdf")));
}

TEST(AppWorkspaceState, SaveAsAdoptsTheNewFileAndAFailedOneChangesNothing)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* starter = w->activeSession();
    starter->rotateCurrentOrSelectedPages(90);

    // The starter has no file, so saving in place goes through the Save As panel; the chosen
    // folder does not exist.
    w.panels->saveAnswers.push_back(w.path(QStringLiteral("missing-folder/welcome.pdf")));
    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    // A failed Save As is reported through the alert, with the missing folder as the informative
    // text.
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save PDF to welcome.pdf."));
    EXPECT_EQ(w->alertInformativeText(),
              QStringLiteral("The folder \u201C%1\u201D does not exist.").arg(w.path(QStringLiteral("missing-folder"))));
    EXPECT_TRUE(starter->isDirty());
    // Nothing from the failed attempt is adopted: no path, the same name, still dirty.
    EXPECT_TRUE(starter->filePath().isEmpty());
    EXPECT_EQ(starter->displayName(), starterName);

    // The second attempt writes into the existing folder and the tab takes on the new file's name
    // and path.
    w.panels->saveAnswers.push_back(w.path(QStringLiteral("welcome.pdf")));
    EXPECT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_FALSE(starter->isDirty());
    EXPECT_EQ(starter->displayName(), QStringLiteral("welcome.pdf"));
    EXPECT_EQ(starter->filePath(), w.path(QStringLiteral("welcome.pdf")));
    EXPECT_EQ(starter->statusMessage(), QStringLiteral("Saved as welcome.pdf"));
    EXPECT_EQ(rotationOfFirstPage(w.path(QStringLiteral("welcome.pdf"))), 90);

    // Saved once, it no longer counts as the starter: a PDF now opens beside it.
    w->openFiles({writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}})});
    w->waitForBackgroundWork();
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("welcome.pdf"), QStringLiteral("a.pdf")}));
}

// MARK: Unsaved changes

namespace {

// One answer to the unsaved-changes question asked when a dirty tab closes, with what the tab and
// the file must then show.
struct CloseQuestionCase {
    const char* name;
    UnsavedChangesAnswer answer;
    // The tab has a file; otherwise Save goes through the Save As panel.
    bool hasFile;
    // Answer of the Save As panel (empty: cancelled).
    QString saveAsName;
    // The save fails (the file's folder is gone).
    bool saveFails;
    // What closeTab must return: true when the tab went.
    bool expectedClosed;
    // The question after a failed save.
    std::optional<QString> expectedFailure;
};

void PrintTo(const CloseQuestionCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingADirtyTab : public ::testing::TestWithParam<CloseQuestionCase> {};

} // namespace

TEST_P(ClosingADirtyTab, AsksAndDoesWhatTheAnswerSays)
{
    // Copied so the case stays valid for the whole test.
    const CloseQuestionCase c = GetParam();
    ScriptedWorkspace w;
    // The "docs" folder holds the file in the file cases and is removed in the failing case.
    ASSERT_TRUE(QDir(w.folder.path()).mkpath(QStringLiteral("docs")));
    // Without a file the tab under test is the starter, so Save must go through the Save As panel.
    TrelkDocumentSession* session = c.hasFile ? openTextPDF(w, QStringLiteral("docs/memo.pdf"), {{QStringLiteral("Memo")}})
                                              : w->activeSession();
    // The extra blank tab means the workspace is not left empty by the close, so the one tab left
    // afterwards is "Untitled 2.pdf".
    w->openNewBlankTab();
    // Switches back to the tab under test before changing it.
    w->setActiveTabID(session->id());
    session->rotateCurrentOrSelectedPages(90);
    // Captured before the close, while the tab still exists, to match the questions asked about
    // it.
    const QString name = session->displayName();
    // Deleting the folder makes the in-place save hit a missing file, then fail.
    if (c.saveFails) {
        // Asked whether to write the file again, the user agrees, and the write fails.
        ASSERT_TRUE(QDir(w.path(QStringLiteral("docs"))).removeRecursively());
        w.saveQuestion->answers.push_back(SaveQuestionAnswer::proceed);
    }
    w.question->answers.push_back(c.answer);
    // Only the cases with a name answer the Save As panel; in the others it is cancelled.
    if (!c.saveAsName.isEmpty())
        w.panels->saveAnswers.push_back(w.path(c.saveAsName));
    // QPointer becomes null if the session is deleted, so the branch that expects a kept tab can
    // check that it still exists before using it.
    QPointer<TrelkDocumentSession> guard(session);

    EXPECT_EQ(w->closeTab(session), c.expectedClosed);

    // Exactly one unsaved-changes question, about this tab.
    EXPECT_EQ(w.question->askedAbout, QStringList{name});
    EXPECT_FALSE(w->alertMessage().has_value());
    // After a failed save two save questions come: the missing-file one, then the failure. Every
    // other case asks none.
    const QStringList expectedQuestions =
        c.expectedFailure
            ? QStringList{name + QStringLiteral(" has been deleted or moved by another program since it was opened or last saved."), *c.expectedFailure}
            : QStringList();
    EXPECT_EQ(w.saveQuestion->askedTexts(), expectedQuestions);
    if (c.expectedClosed) {
        // Only the extra blank tab remains.
        EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("Untitled 2.pdf")});
    } else {
        // Stops the test before it dereferences a deleted session.
        ASSERT_TRUE(guard);
        EXPECT_EQ(w->tabs().size(), 2);
        EXPECT_TRUE(w->tabs().contains(session));
        EXPECT_TRUE(session->isDirty());
        // The undo history survives a kept tab, not only its dirty flag.
        EXPECT_TRUE(session->canUndo());
        EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 90);
    }
    // A save followed by a close must have written the rotation to the file: in place when the tab
    // had one, otherwise under the Save As name.
    if (c.answer == UnsavedChangesAnswer::save && c.expectedClosed) {
        const QString written = c.hasFile ? w.path(QStringLiteral("docs/memo.pdf")) : w.path(c.saveAsName);
        EXPECT_EQ(rotationOfFirstPage(written), 90);
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written));
    }
    // Don't Save leaves the file as it was opened, with rotation 0.
    if (c.answer == UnsavedChangesAnswer::dontSave && c.hasFile) {
        EXPECT_EQ(rotationOfFirstPage(w.path(QStringLiteral("docs/memo.pdf"))), 0);
    }
}

// For example, "SaveAsCancelledKeepsTheTab" queues no Save As name, so the panel is cancelled and
// closeTab returns false.
INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, ClosingADirtyTab,
    ::testing::Values(
        CloseQuestionCase{"SaveWritesTheFileAndCloses", UnsavedChangesAnswer::save, true, {}, false, true, std::nullopt},
        CloseQuestionCase{"SaveWithoutFileAsksWhereThenCloses", UnsavedChangesAnswer::save, false, "starter.pdf", false, true,
                          std::nullopt},
        CloseQuestionCase{"SaveAsCancelledKeepsTheTab", UnsavedChangesAnswer::save, false, {}, false, false, std::nullopt},
        CloseQuestionCase{"FailedSaveKeepsTheTabOpenAndDirty", UnsavedChangesAnswer::save, true, {}, true, false,
                          QStringLiteral("Failed to save memo.pdf.")},
        CloseQuestionCase{"DontSaveCloses", UnsavedChangesAnswer::dontSave, true, {}, false, true, std::nullopt},
        CloseQuestionCase{"CancelKeepsTheTabAndItsChanges", UnsavedChangesAnswer::cancel, true, {}, false, false, std::nullopt}),
    [](const ::testing::TestParamInfo<CloseQuestionCase>& info) { return std::string(info.param.name); });

// Closing the only tab leaves a new clean blank tab in its place.
TEST(AppWorkspaceState, ClosingTheOnlyDirtyTabAfterDontSaveLeavesAFreshBlankTab)
{
    ScriptedWorkspace w;
    w->activeSession()->rotateCurrentOrSelectedPages(90);
    w.question->answers.push_back(UnsavedChangesAnswer::dontSave);
    EXPECT_TRUE(w->closeTab(w->activeSession()));
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("Untitled 1.pdf")});
    EXPECT_FALSE(w->activeSession()->isDirty());
}

// "two.pdf" is not dirty, so quitting asks only about "one.pdf" and "three.pdf", in tab order.
TEST(AppWorkspaceState, QuittingAsksOncePerDirtyTabInTabOrder)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* first = openTextPDF(w, QStringLiteral("one.pdf"), {{QStringLiteral("One")}});
    openTextPDF(w, QStringLiteral("two.pdf"), {{QStringLiteral("Two")}});
    TrelkDocumentSession* third = openTextPDF(w, QStringLiteral("three.pdf"), {{QStringLiteral("Three")}});
    first->rotateCurrentOrSelectedPages(90);
    third->rotateCurrentOrSelectedPages(90);

    // Cancel at the second question: no quitting, that tab is shown, nothing written.
    w.question->answers = {UnsavedChangesAnswer::dontSave, UnsavedChangesAnswer::cancel};
    // The second answer is cancel, so quitting stops at "three.pdf".
    EXPECT_FALSE(w->prepareToQuit());
    EXPECT_EQ(w.question->askedAbout, (QStringList{QStringLiteral("one.pdf"), QStringLiteral("three.pdf")}));
    EXPECT_EQ(w->activeSession(), third);
    // The earlier Don't Save for "one.pdf" does not apply once the quit is cancelled: the tab
    // stays dirty.
    EXPECT_TRUE(first->isDirty());
    EXPECT_TRUE(third->isDirty());

    // Save one, leave the other: quitting may go on, and the saved file has the change.
    w.question->askedAbout.clear();
    w.question->answers = {UnsavedChangesAnswer::save, UnsavedChangesAnswer::dontSave};
    EXPECT_TRUE(w->prepareToQuit());
    EXPECT_EQ(w.question->askedAbout, (QStringList{QStringLiteral("one.pdf"), QStringLiteral("three.pdf")}));
    EXPECT_FALSE(first->isDirty());
    EXPECT_EQ(rotationOfFirstPage(w.path(QStringLiteral("one.pdf"))), 90);
    // Don't Save left "three.pdf" on disk unrotated.
    EXPECT_EQ(rotationOfFirstPage(w.path(QStringLiteral("three.pdf"))), 0);

    // A save that fails stops the quit.
    w.question->askedAbout.clear();
    // Points the still-dirty tab at a folder that does not exist; it is now the only dirty tab, so
    // one answer is enough.
    third->setFilePath(w.path(QStringLiteral("gone/three.pdf")));
    w.question->answers = {UnsavedChangesAnswer::save};
    EXPECT_FALSE(w->prepareToQuit());
    // Only the failure question appears here, not the missing-file question seen when a file's
    // folder is deleted.
    EXPECT_EQ(w.saveQuestion->askedTexts(), QStringList{QStringLiteral("Failed to save three.pdf.")});
    EXPECT_TRUE(w.saveQuestion->asked.back().informativeText.startsWith(
        QStringLiteral("The folder \u201C%1\u201D does not exist.").arg(w.path(QStringLiteral("gone")))));
    EXPECT_TRUE(third->isDirty());
}

// A blank tab without changes is not dirty, so quitting asks nothing.
TEST(AppWorkspaceState, QuittingWithoutUnsavedWorkAsksNothing)
{
    ScriptedWorkspace w;
    w->openNewBlankTab();
    EXPECT_TRUE(w->prepareToQuit());
    EXPECT_TRUE(w.question->askedAbout.isEmpty());
}

// MARK: Flattened copy, extraction, merge

TEST(AppWorkspaceState, FlattenedCopyIsWrittenInTheBackgroundAndTheTabKeepsItsMarks)
{
    ScriptedWorkspace w;
    std::vector<QStringList> pages;
    for (int number = 1; number <= 6; ++number)
        pages.push_back({QStringLiteral("Secret %1 code 55%2").arg(number).arg(number), QStringLiteral("Public line %1").arg(number)});
    TrelkDocumentSession* session = openTextPDF(w, QStringLiteral("Report.pdf"), pages);
    // Pages 1, 3 and 5 carry marks and become pictures; pages 2, 4 and 6 keep their text.
    for (int index : {0, 2, 4})
        markText(*session, index, QStringLiteral("Secret %1 code 55%2").arg(index + 1).arg(index + 1));
    // Making the copy must not add undo steps; this depth is compared at the end.
    const size_t undoDepth = session->undoStack().size();
    const QString copyPath = w.path(QStringLiteral("Report (Flattened).pdf"));
    w.panels->saveAnswers.push_back(copyPath);

    // A timer of the window keeps firing while the copy is made.
    int ticks = 0;
    // Stays -1 until the copy is done; the slot below records the tick count at that moment.
    int ticksWhenDone = -1;
    QTimer timer;
    // Counts timer firings; a positive count when the copy ends shows the event loop kept running
    // during the work.
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // An interval of 0 fires on every pass of the event loop.
    timer.start(0);
    QEventLoop loop;
    // Quits the loop on the first change of background commands after which no flattened copy is
    // being saved.
    QObject::connect(w.workspace.get(), &AppWorkspaceState::backgroundCommandsChanged, &loop, [&] {
        if (!w->isSavingFlattenedCopy()) {
            ticksWhenDone = ticks;
            loop.quit();
        }
    });

    // Starts the copy; the command returns while the work is still running (asserted next).
    w->presentSaveFlattenedCopyPanel();
    ASSERT_TRUE(w->isSavingFlattenedCopy()) << "the command returned before its work was done";
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Saving flattened copy..."));
    w->presentSaveFlattenedCopyPanel(); // refused, no second panel
    EXPECT_EQ(session->statusMessage(), QStringLiteral("A flattened copy is already being saved."));
    // The refused second call showed no panel of its own.
    EXPECT_EQ(w.panels->requests.size(), 1u);
    // Runs until the slot above quits the loop.
    loop.exec();

    EXPECT_GT(ticksWhenDone, 0);
    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Saved flattened copy: Report (Flattened).pdf"));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(copyPath));
    const QString text = TestDocuments::extractedText(copyPath);
    // Unmarked page 2 keeps its secret line as text, and page 6 keeps its public line.
    EXPECT_TRUE(text.contains(QStringLiteral("Secret 2 code 552")) && text.contains(QStringLiteral("Public line 6"))) << text.toStdString();
    // Marked pages lose all their text, not only the marked lines: page 1's "551" is gone, and so
    // is page 3's public line.
    EXPECT_FALSE(text.contains(QStringLiteral("551"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Public line 3"))) << text.toStdString();
    // The open document is as it was.
    EXPECT_EQ(session->pendingRedactionCount(), 3);
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*session->document()), 3);
    EXPECT_TRUE(session->isDirty());
    EXPECT_EQ(session->undoStack().size(), undoDepth);
    EXPECT_EQ(session->filePath(), w.path(QStringLiteral("Report.pdf")));
}

TEST(AppWorkspaceState, FlattenedCopyOntoAFileOpenInATab)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* other = openTextPDF(w, QStringLiteral("shared.pdf"), {{QStringLiteral("Shared")}});
    const QString shared = other->filePath();
    TrelkDocumentSession* mine = openTextPDF(w, QStringLiteral("mine.pdf"), {{QStringLiteral("Mine")}});

    // The other tab has unsaved changes: refused, nothing written, both tabs stay.
    other->rotateCurrentOrSelectedPages(90);
    // The copy is aimed at the file of the other, dirty tab.
    w.panels->saveAnswers = {shared};
    w->presentSaveFlattenedCopyPanel();
    // Waits even though the copy is refused, so any background result would have arrived before
    // the checks.
    w->waitForBackgroundWork();
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Flatten failed: shared.pdf is open in another tab with unsaved changes: save or close "
                                                "that tab first."));
    // The refused target file still holds only its own text.
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Shared"));
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("shared.pdf"), QStringLiteral("mine.pdf")}));

    // Nor over the file of the tab it is made from.
    w->setAlertMessage(std::nullopt);
    w.panels->saveAnswers = {mine->filePath()};
    w->presentSaveFlattenedCopyPanel();
    w->waitForBackgroundWork();
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Flatten failed: The copy cannot replace the file it is made from: choose another name."));
    EXPECT_EQ(TestDocuments::extractedText(mine->filePath()), QStringLiteral("Mine"));
    // The refusal leaves no copy marked as running.
    EXPECT_FALSE(w->isSavingFlattenedCopy());

    // Without unsaved changes the other tab goes once the copy is written, as after Save As.
    other->undo();
    other->setDirty(false);
    w->setAlertMessage(std::nullopt);
    w.panels->saveAnswers = {shared};
    w->presentSaveFlattenedCopyPanel();
    w->waitForBackgroundWork();
    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    // Once the copy replaces its file, the clean tab showing that file is closed.
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("mine.pdf")});
    // The shared file now holds the flattened copy of "mine.pdf".
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Mine"));
    EXPECT_EQ(mine->statusMessage(), QStringLiteral("Saved flattened copy: shared.pdf"));
}

// The part of the message after the prefix is not checked, so only the prefix is compared.
TEST(AppWorkspaceState, FlattenedCopyThatCannotBeWrittenRaisesTheAlert)
{
    ScriptedWorkspace w;
    w.panels->saveAnswers.push_back(w.path(QStringLiteral("missing-folder/copy.pdf")));
    w->presentSaveFlattenedCopyPanel();
    w->waitForBackgroundWork();
    ASSERT_TRUE(w->alertMessage().has_value());
    EXPECT_TRUE(w->alertMessage()->startsWith(QStringLiteral("Flatten failed: Could not write \u201Ccopy.pdf\u201D: ")))
        << w->alertMessage()->toStdString();
    EXPECT_FALSE(w->isSavingFlattenedCopy());
    // A failed copy leaves no status message on the tab.
    EXPECT_FALSE(w->activeSession()->statusMessage().has_value());
}

TEST(AppWorkspaceState, ExtractionMakesADirtyTabOfThePagesInDocumentOrder)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* deck = openTextPDF(w, QStringLiteral("Deck.pdf"), numberedPages(4));
    // Selected out of order: indices 2 and 0 give the pages "Page 1" then "Page 3", in document
    // order.
    deck->setSelectedPageIndices({2, 0});

    // Extraction runs in the background; a second request while it runs is refused with a status
    // message.
    w->extractSelectedPagesToNewTab();
    EXPECT_TRUE(w->isExtractingPages());
    EXPECT_EQ(deck->statusMessage(), QStringLiteral("Extracting 2 pages..."));
    w->extractSelectedPagesToNewTab(); // refused while the first runs
    EXPECT_EQ(deck->statusMessage(), QStringLiteral("Pages are already being extracted."));
    w->waitForBackgroundWork();

    // The new tab opens after its source and is named after it with the page count: "Deck
    // (Extracted 2p).pdf".
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("Deck.pdf"), QStringLiteral("Deck (Extracted 2p).pdf")}));
    TrelkDocumentSession* extracted = w->activeSession();
    EXPECT_EQ(extracted->displayName(), QStringLiteral("Deck (Extracted 2p).pdf"));
    EXPECT_TRUE(extracted->isDirty());
    // The extracted tab has no file and is dirty until saved.
    EXPECT_TRUE(extracted->filePath().isEmpty());
    EXPECT_EQ(pageTexts(*extracted->document()), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 3")}));
    EXPECT_EQ(extracted->statusMessage(), QStringLiteral("Extracted 2 pages into new tab"));
    // The source tab is unchanged by extraction.
    EXPECT_FALSE(deck->isDirty());
    EXPECT_EQ(deck->pageCount(), 4);

    w->setActiveTabID(deck->id());
    // With no selection the current page is extracted: index 3 gives "Page 4", and the singular "1
    // page".
    deck->setSelectedPageIndices({});
    deck->setCurrentPageIndex(3);
    w->extractSelectedPagesToNewTab();
    w->waitForBackgroundWork();
    EXPECT_EQ(w->activeSession()->displayName(), QStringLiteral("Deck (Extracted 1p).pdf"));
    EXPECT_EQ(pageTexts(*w->activeSession()->document()), QStringList{QStringLiteral("Page 4")});
    EXPECT_EQ(w->activeSession()->statusMessage(), QStringLiteral("Extracted 1 page into new tab"));
}

// Extraction from the starter adds a tab beside it rather than replacing it, named from the
// starter's name without ".pdf".
TEST(AppWorkspaceState, ExtractionNeverReplacesTheStarterAndRefusesMissingPages)
{
    ScriptedWorkspace w;
    w->extractSelectedPagesToNewTab();
    w->waitForBackgroundWork();
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("Welcome to TrelkPDF (Extracted 1p).pdf")}));

    // The active tab is now the one-page extraction, so indices 5 and 9 name pages that do not
    // exist; no tab is added.
    w->activeSession()->setSelectedPageIndices({5, 9});
    w->extractSelectedPagesToNewTab();
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Please select at least one page."));
    EXPECT_EQ(w->tabs().size(), 2);
}

// The junk-annotations file has three pages; merged after page index 0 of a one-page base, they
// give four pages, and extracting all three from that file itself copies all three.
TEST(AppWorkspaceState, MergeAndExtractionCopyAndCountEveryPageWhateverItsAnnotationListHolds)
{
    ScriptedWorkspace w;
    const QString junk = writeFile(w.path(QStringLiteral("junk.pdf")), test::junkAnnotationsPDF());
    TrelkDocumentSession* base = openTextPDF(w, QStringLiteral("base.pdf"), numberedPages(1));
    w.panels->openAnswers.push_back({junk});
    w->presentMergePDFPanel();
    w->waitForBackgroundWork();
    EXPECT_EQ(base->statusMessage(), QStringLiteral("Merged 3 pages from junk.pdf"));
    EXPECT_EQ(pageTexts(*base->document()),
              (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 1"), QStringLiteral("Page 2"), QStringLiteral("Page 3")}));

    w->openFiles({junk});
    w->waitForBackgroundWork();
    w->activeSession()->setSelectedPageIndices({0, 1, 2});
    w->extractSelectedPagesToNewTab();
    w->waitForBackgroundWork();
    EXPECT_EQ(w->activeSession()->displayName(), QStringLiteral("junk (Extracted 3p).pdf"));
    EXPECT_EQ(w->activeSession()->statusMessage(), QStringLiteral("Extracted 3 pages into new tab"));
    EXPECT_EQ(pageTexts(*w->activeSession()->document()),
              (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2"), QStringLiteral("Page 3")}));
}

TEST(AppWorkspaceState, MergeInsertsThePagesAfterTheCurrentOneAsOneUndoableChange)
{
    ScriptedWorkspace w;
    const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted")}});
    TrelkDocumentSession* session = openTextPDF(w, QStringLiteral("base.pdf"), numberedPages(2));
    // The merge panel takes its answer from openAnswers.
    w.panels->openAnswers.push_back({insert});

    // The merge runs in the background; the status names the file while it does.
    w->presentMergePDFPanel();
    EXPECT_TRUE(w->isMergingPDF());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Merging insert.pdf..."));
    w->waitForBackgroundWork();

    EXPECT_FALSE(w->isMergingPDF());
    // Inserted after the current page, index 0.
    EXPECT_EQ(pageTexts(*session->document()),
              (QStringList{QStringLiteral("Page 1"), QStringLiteral("Inserted"), QStringLiteral("Page 2")}));
    // The current page and the selection move to the first inserted page.
    EXPECT_EQ(session->currentPageIndex(), 1);
    EXPECT_EQ(session->selectedPageIndices(), std::set<int>{1});
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Merged 1 page from insert.pdf"));
    EXPECT_TRUE(session->isDirty());
    // The whole merge is a single undo step; one undo restores the two original pages.
    ASSERT_EQ(session->undoStack().size(), 1u);
    session->undo();
    EXPECT_EQ(pageTexts(*session->document()), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));

    // A file that is not a PDF is reported in the status message and leaves the page count
    // unchanged.
    w.panels->openAnswers.push_back({writeFile(w.path(QStringLiteral("fake.pdf")), QByteArray("not a PDF"))});
    w->presentMergePDFPanel();
    w->waitForBackgroundWork();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Could not open PDF to merge. It is not a PDF file."));
    EXPECT_EQ(session->pageCount(), 2);
}

// The merge goes into the document in place: what was changed while the file was read stays, and
// both are steps of their own.
TEST(AppWorkspaceState, AMergeWhileTheDocumentChangesKeepsBothChanges)
{
    ScriptedWorkspace w;
    const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted")}});
    TrelkDocumentSession* session = openTextPDF(w, QStringLiteral("base.pdf"), numberedPages(2));
    // Kept to prove the merge changed this same document object instead of replacing it.
    const auto document = session->document();
    w.panels->openAnswers.push_back({insert});
    w->presentMergePDFPanel();
    session->rotateCurrentOrSelectedPages(90); // before the result can arrive
    w->waitForBackgroundWork();
    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    EXPECT_EQ(session->document(), document);
    EXPECT_EQ(pageTexts(*document), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Inserted"), QStringLiteral("Page 2")}));
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 90);
    // Two steps. The first undo removes the merge but keeps the rotation, so the merge step sits
    // above the rotation although the rotation was made first.
    ASSERT_EQ(session->undoStack().size(), 2u);
    session->undo();
    EXPECT_EQ(pageTexts(*document), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 90);
    session->undo();
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 0);
}

// Merging and burning in redactions used to replace the document from saved bytes, and every step
// recorded before them then failed. Each is one step now, and the steps on both sides of them
// undo and redo exactly.
TEST(AppWorkspaceState, StepsBeforeAndAfterAMergeAndABurnInUndoAndRedo)
{
    ScriptedWorkspace w;
    const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted secret 4471")}});
    TrelkDocumentSession* session = openTextPDF(w, QStringLiteral("Deck.pdf"), numberedPages(4));
    // The document as opened; the test checks when it is replaced and that undoing everything
    // brings it back.
    const auto opened = session->document();
    // texts[0] is the opened state; each step appends the state after it.
    std::vector<QStringList> texts{pageTexts(*opened)};
    // Runs one step, waits for it, records the page texts and checks that each step added exactly
    // one undo record. A failed ASSERT returns only from this lambda.
    const auto step = [&](const std::function<void()>& run) {
        run();
        w->waitForBackgroundWork();
        ASSERT_FALSE(w->alertMessage().has_value()) << w->alertMessage()->toStdString();
        texts.push_back(pageTexts(*session->document()));
        ASSERT_EQ(session->undoStack().size(), texts.size() - 1);
    };
    // Deleting index 1 leaves "Page 1", "Page 3", "Page 4".
    step([&] {
        session->setSelectedPageIndices({1});
        session->deleteSelectedOrCurrentPage();
    });
    // Merges after page index 0, so the inserted page becomes index 1.
    step([&] {
        session->setCurrentPageIndex(0);
        w.panels->openAnswers.push_back({insert});
        w->presentMergePDFPanel();
    });
    EXPECT_EQ(session->document(), opened) << "the merge was made in place";
    // Marks the secret on the inserted page at index 1.
    step([&] { markText(*session, 1, QStringLiteral("secret 4471")); });
    // The burn-in replaces the document object (checked next), and the marked page's text becomes
    // empty.
    step([&] { w->applyPendingRedactionsAndFlatten(); });
    EXPECT_NE(session->document(), opened);
    step([&] {
        session->setSelectedPageIndices({0});
        session->rotateCurrentOrSelectedPages(90);
    });
    // Final state: the burned-in page reads as an empty string between "Page 1" and "Page 3".
    ASSERT_EQ(texts.back(), (QStringList{QStringLiteral("Page 1"), QString(), QStringLiteral("Page 3"), QStringLiteral("Page 4")}));

    // `done` counts down from texts.size() - 2 to 0. With six states, for example, the first undo
    // must restore texts[4] and the last texts[0].
    for (size_t done = texts.size() - 1; done-- > 0;) {
        session->undo();
        EXPECT_NE(session->statusMessage(), QStringLiteral("The last change could not be undone."));
        EXPECT_EQ(pageTexts(*session->document()), texts[done]) << "undo to step " << done;
    }
    EXPECT_EQ(session->document(), opened);
    EXPECT_FALSE(session->canUndo());
    // Redo walks forward again, restoring texts[1] through the last state.
    for (size_t done = 1; done < texts.size(); ++done) {
        session->redo();
        EXPECT_NE(session->statusMessage(), QStringLiteral("The change could not be redone."));
        EXPECT_EQ(pageTexts(*session->document()), texts[done]) << "redo to step " << done;
    }
    EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 90);
    // After undo and redo the saved file must still show the burn-in: no secret digits, and the
    // last page kept.
    w->saveActiveDocumentInPlace();
    const QString path = w.path(QStringLiteral("Deck.pdf"));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const QString saved = TestDocuments::extractedText(path);
    EXPECT_FALSE(saved.contains(QStringLiteral("4471"))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("Page 4"))) << saved.toStdString();
}

// Text typed into a form field after a merge is a step of its own: undoing and redoing the merge
// (with the typing undone and redone around it) keeps it.
TEST(AppWorkspaceState, TypedTextSurvivesUndoAndRedoOfAnEarlierMerge)
{
    ScriptedWorkspace w;
    const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted")}});
    // A form PDF with one page; the merge makes it two.
    const QString form = writeFile(w.path(QStringLiteral("form.pdf")), libreOfficeFormPDF());
    w->openFiles({form});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    w.panels->openAnswers.push_back({insert});
    w->presentMergePDFPanel();
    w->waitForBackgroundWork();
    ASSERT_EQ(session->pageCount(), 2);
    // Types into the "fullname" field on the first page through editFormField, so the edit is
    // recorded as an undo step; returns false if no such field is found.
    const auto typeName = [&](const QString& text) {
        PDFPage page = session->document()->pageAtIndex(0);
        for (const PDFFormWidget& widget : page.formWidgets()) {
            if (widget.fieldName == QLatin1String("fullname"))
                return session->editFormField(page, [&](PDFPage& target) { return target.setFormFieldText(widget, text); });
        }
        return false;
    };
    ASSERT_TRUE(typeName(QStringLiteral("Grace Hopper")));
    // Two steps: the merge, then the form edit on top.
    ASSERT_EQ(session->undoStack().size(), 2u);
    EXPECT_EQ(session->undoStack().back().kind(), TrelkUndoRecord::Kind::formFieldEdit);

    // Undoes the typing and the merge, then redoes both in order.
    session->undo();
    session->undo();
    EXPECT_EQ(session->pageCount(), 1);
    session->redo();
    session->redo();
    EXPECT_EQ(session->pageCount(), 2);
    w->saveActiveDocumentInPlace();
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(form));
    // The typed value is read back from the saved file's form field and from its page text.
    EXPECT_EQ(qpdfFieldValues(form).at(QStringLiteral("fullname")), QStringLiteral("Grace Hopper"));
    EXPECT_TRUE(TestDocuments::extractedText(form).contains(QStringLiteral("Grace Hopper")));
}

// Stripping metadata after a merge is a step of its own: undoing and redoing the merge never
// brings back what was stripped.
TEST(AppWorkspaceState, StrippedMetadataStaysStrippedThroughUndoAndRedoOfAnEarlierMerge)
{
    ScriptedWorkspace w;
    const QString insert = writeTextPDF(w.path(QStringLiteral("insert.pdf")), {{QStringLiteral("Inserted")}});
    const QString path = writeTextPDF(w.path(QStringLiteral("described.pdf")), numberedPages(2));
    int status = -1;
    // exiftool writes an author into both the document information and the XMP metadata; the test
    // needs it to succeed.
    runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Author=Alice Example"),
                                         QStringLiteral("-XMP-dc:Creator=Alice Example"), path},
            &status);
    ASSERT_EQ(status, 0);
    w->openFiles({path});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    w.panels->openAnswers.push_back({insert});
    w->presentMergePDFPanel();
    w->waitForBackgroundWork();
    // The strip is recorded as its own metadata step on top of the merge.
    ASSERT_TRUE(session->stripPrivateMetadata());
    EXPECT_EQ(session->undoStack().back().kind(), TrelkUndoRecord::Kind::metadataEdit);

    // Undoing only the strip brings the XMP metadata back and keeps the merged pages.
    session->undo();
    EXPECT_EQ(session->pageCount(), 3) << "the strip is undone alone";
    EXPECT_TRUE(session->document()->hasXMPMetadata());
    // Undoes the merge, then redoes the merge and the strip in order.
    session->undo();
    session->redo();
    session->redo();
    EXPECT_EQ(session->pageCount(), 3);
    w->saveActiveDocumentInPlace();
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    // -a -G1 lists every tag with its group, so the author name written above must appear in none
    // of them.
    const QString everything = runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), path});
    EXPECT_FALSE(everything.contains(QStringLiteral("Alice"))) << everything.toStdString();
    EXPECT_TRUE(everything.contains(QStringLiteral("Page Count                      : 3"))) << everything.toStdString();
}
