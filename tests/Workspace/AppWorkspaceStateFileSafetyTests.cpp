// The workspace's side of keeping the user's files safe: opening says why a file does not open and
// that a damaged one was repaired; Save asks before writing over a repaired, signed or externally
// changed file, offers Save As when a save fails, refuses to save a document whose file's bytes could
// not be kept when another program wrote into it, and Save As never leaves two tabs on one file.

#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/OutputSearch.h"
#include "Support/OutsideChanges.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/SignedPDFs.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Runs the qpdf tool with --show-npages and reads its trimmed output as a number. If the output is
// not a number, toInt gives 0, so a tool failure shows up as a count of zero pages rather than as
// an error.
int qpdfPageCount(const QString& path)
{
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}).trimmed().toInt();
}

// One way a file can fail to open. make prepares the path, or leaves it absent, and expectedCause
// is the informative text the alert must carry for that state.
struct OpenFailureCase {
    const char* name;
    std::function<void(const QString& path)> make;
    QString expectedCause;
};

// Gives GoogleTest a readable label for a case. Without it, GoogleTest would print the struct,
// which holds a std::function, as raw bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs once for each OpenFailureCase listed in the instantiation below.
class OpeningAFileThatDoesNotOpen : public ::testing::TestWithParam<OpenFailureCase> {};

} // namespace

TEST_P(OpeningAFileThatDoesNotOpen, SaysWhy)
{
    const OpenFailureCase& c = GetParam();
    ScriptedWorkspace w;
    // The path lies in the scripted workspace's folder. Only the file name x.pdf appears in the
    // expected alert, not the folder.
    const QString path = w.path(QStringLiteral("x.pdf"));
    c.make(path);
    // Opening is finished by background work, so the alert is checked only after
    // waitForBackgroundWork returns.
    w->openFiles({path});
    w->waitForBackgroundWork();
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not open PDF file: x.pdf"));
    // The headline alert is the same for every case; only this informative line tells the causes
    // apart.
    EXPECT_EQ(w->alertInformativeText(), c.expectedCause);
    // The file leaves no tab: the starter it took the place of is back.
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
}

INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, OpeningAFileThatDoesNotOpen,
    ::testing::Values(
        OpenFailureCase{"Missing", [](const QString&) {}, QStringLiteral("The file does not exist.")},
        OpenFailureCase{"Folder", [](const QString& path) { QDir().mkpath(path); },
                        QStringLiteral("It is a folder, not a file.")},
        OpenFailureCase{"Empty", [](const QString& path) { writeFile(path, {}); },
                        QStringLiteral("The file is empty.")},
        OpenFailureCase{"PlainText", [](const QString& path) { writeFile(path, "Shopping list\n- bread\n"); },
                        QStringLiteral("It is not a PDF file.")},
        // Cut in half: the page tree was at the end; the engine repairs what is left and finds no page.
        OpenFailureCase{"Truncated",
                        [](const QString& path) {
                            // Builds a two-page PDF: each inner list holds one page's text.
                            const QByteArray whole = makeTextPDF({{QStringLiteral("One")}, {QStringLiteral("Two")}});
                            // Keeps the first half of the bytes. For example, a 1000-byte file is
                            // cut to its first 500 bytes.
                            writeFile(path, whole.left(whole.size() / 2));
                        },
                        QStringLiteral("The file is damaged and no page could be recovered from it.")}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged file is repaired rather than refused: all 30 pages must come back, and the repair is
// reported quietly.
TEST(AppWorkspaceState, ADamagedFileOpensRepairedWithEveryPageAndSaysSo)
{
    ScriptedWorkspace w;
    // writeFile returns the path it wrote, so the file is written and opened in one step. The 30
    // passed in is the page count the test expects after repair.
    w->openFiles({writeFile(w.path(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(30))});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_EQ(w.tabNames(), QStringList{QStringLiteral("looped.pdf")});
    EXPECT_EQ(session->pageCount(), 30);
    EXPECT_TRUE(session->isFileDamaged());
    // The repair is announced in the session's status message, not in an alert, which is why
    // alertMessage stays empty.
    EXPECT_EQ(session->statusMessage(), QStringLiteral("looped.pdf was damaged and has been repaired."));
    EXPECT_FALSE(w->alertMessage().has_value());
}

namespace {

// A file whose in-place save needs the user's word, and the question it brings.
struct RiskCase {
    // Used both for the test name and for PrintTo.
    const char* name;
    // Writes the file and opens it as the active tab.
    std::function<void(ScriptedWorkspace& w, const QString& path)> open;
    // What happens after opening (edits, another program's write).
    std::function<void(ScriptedWorkspace& w, const QString& path)> then;
    // The exact text the save question must show for this case.
    QString question;
    // The label expected on the button that goes ahead with the in-place save.
    QString proceedButton;
    // What the replaced file has to show, checked after "proceed".
    std::function<void(const QString& path)> checkWritten;
};

// Prints the case by name so that parameter dumps stay readable.
void PrintTo(const RiskCase& c, std::ostream* out)
{
    *out << c.name;
}

// Crosses every RiskCase with every answer listed in the instantiation, giving one test for each
// pair.
class SavingARiskyFile : public ::testing::TestWithParam<std::tuple<RiskCase, SaveQuestionAnswer>> {};

// Turns an answer into the suffix of a test name, for example FileChangedByAnotherProgram with
// SaveAs gives FileChangedByAnotherProgramSaveAs.
std::string answerName(SaveQuestionAnswer answer)
{
    switch (answer) {
    case SaveQuestionAnswer::proceed:
        return "Proceed";
    case SaveQuestionAnswer::alternative:
        return "Alternative";
    case SaveQuestionAnswer::saveAs:
        return "SaveAs";
    case SaveQuestionAnswer::cancel:
        return "Cancel";
    }
    // Reached only for a value outside the four listed.
    return {};
}

// Writes the bytes, opens the file, and waits until opening has finished, so the active session is
// ready to use on return.
void openFile(ScriptedWorkspace& w, const QString& path, const QByteArray& bytes)
{
    w->openFiles({writeFile(path, bytes)});
    w->waitForBackgroundWork();
}

} // namespace

TEST_P(SavingARiskyFile, AsksAndDoesWhatTheAnswerSays)
{
    const auto& [c, answer] = GetParam();
    ScriptedWorkspace w;
    const QString path = w.path(QStringLiteral("file.pdf"));
    // The case writes and opens its file. The path is checked before then runs, because then may
    // change what lies on disk.
    c.open(w, path);
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_EQ(session->filePath(), path);
    c.then(w, path);
    // The snapshot is taken after then, so "unchanged" means the bytes as they stand when the save
    // starts, including another program's write.
    const QByteArray before = readFile(path);
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    // The scripted dialog will answer the question with this answer. The panel answer, copy.pdf,
    // is used only if Save As is chosen.
    w.saveQuestion->answers = {answer};
    w.panels->saveAnswers = {copy};

    const bool saved = w->saveActiveDocumentInPlace();

    // Exactly one question must be asked, whichever answer is given.
    ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
    EXPECT_EQ(w.saveQuestion->asked.front().text, c.question);
    EXPECT_EQ(w.saveQuestion->asked.front().proceedButton, c.proceedButton);
    EXPECT_FALSE(w->alertMessage().has_value());
    switch (answer) {
    // Alternative is not among the answers instantiated, so this branch fails only if it is ever
    // added to the list.
    case SaveQuestionAnswer::alternative:
        ADD_FAILURE() << "this question has no second way to go on";
        break;
    case SaveQuestionAnswer::cancel:
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(path), before);
        // Cancel writes nothing at all: the file keeps its bytes and no copy is created.
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(session->filePath(), path);
        break;
    case SaveQuestionAnswer::saveAs:
        EXPECT_TRUE(saved);
        EXPECT_EQ(readFile(path), before);
        // Save As leaves the original as it was and moves the session over to the copy.
        EXPECT_EQ(session->filePath(), copy);
        c.checkWritten(copy);
        break;
    case SaveQuestionAnswer::proceed:
        EXPECT_TRUE(saved);
        EXPECT_EQ(session->filePath(), path);
        c.checkWritten(path);
        // Agreed once, the next save has nothing to ask.
        session->rotateCurrentOrSelectedPages(90);
        // A new edit is made and saved again. asked stays at one, so the earlier agreement carries
        // over to later saves.
        EXPECT_TRUE(w->saveActiveDocumentInPlace());
        EXPECT_EQ(w.saveQuestion->asked.size(), 1u);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, SavingARiskyFile,
    ::testing::Combine(
        ::testing::Values(
            RiskCase{"RepairedFileWithoutEdits",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, crossReferenceLoopPDF(30)); },
                     [](ScriptedWorkspace&, const QString&) {},
                     QStringLiteral("file.pdf was damaged and has been repaired. Replace the original?"), QStringLiteral("Replace"),
                     [](const QString& written) {
                         EXPECT_EQ(qpdfPageCount(written), 30);
                         EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written));
                     }},
            RiskCase{"FileChangedByAnotherProgram",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, makeTextPDF({{QStringLiteral("Mine")}})); },
                     // Saved as editors save, a new file renamed over the path: the document still
                     // reads the file it opened.
                     [](ScriptedWorkspace& w, const QString& path) {
                         // The edit is made before the other program writes, so the document has
                         // something of its own to save over their version.
                         w->activeSession()->rotateCurrentOrSelectedPages(90);
                         // Unlike writeFile in the next case, replaceFile puts a new file over the
                         // path, which the existing comment above describes as a rename.
                         replaceFile(path, makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}}));
                     },
                     QStringLiteral("file.pdf has been changed by another program since it was opened or last saved."),
                     QStringLiteral("Overwrite"),
                     [](const QString& written) { EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Mine")); }},
            RiskCase{"SmallFileWrittenIntoByAnotherProgram",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, makeTextPDF({{QStringLiteral("Mine")}})); },
                     // As compilers rewrite their output: the document keeps the bytes it opened.
                     [](ScriptedWorkspace& w, const QString& path) {
                         w->activeSession()->rotateCurrentOrSelectedPages(90);
                         // Writes into the same file in place, so the bytes the document opened
                         // would be lost unless the session had kept them.
                         writeFile(path, makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}}));
                     },
                     QStringLiteral("file.pdf has been changed by another program since it was opened or last saved."),
                     QStringLiteral("Overwrite"),
                     [](const QString& written) {
                         EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Mine"));
                         // Both the opened text and the rotation edit must be in the saved file,
                         // not the other program's two pages.
                         EXPECT_EQ(TestDocuments::pageRotations(written), std::vector<int>{90});
                     }},
            RiskCase{"SignedFileWhoseDocumentWasReplaced",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, signedPDF()); },
                     [](ScriptedWorkspace& w, const QString&) {
                         TrelkDocumentSession* session = w->activeSession();
                         // Swaps the open document for one parsed from the current document's own
                         // data. The content stays the same, but the session now holds a document
                         // other than the one it opened, which is what leads to the "cannot be
                         // added to what was signed" question.
                         session->replaceDocumentPreservingView(PDFDocument::fromData(session->document()->dataRepresentation()));
                     },
                     QStringLiteral("file.pdf is digitally signed, and these changes cannot be added to what was signed. Saving "
                                    "writes the file anew and removes its signatures."),
                     QStringLiteral("Save Without Signatures"),
                     [](const QString& written) {
                         // Rewriting the file drops the signatures but keeps the page content.
                         EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Signed page"));
                         EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written));
                         // As the question said: no signature left, valid or broken.
                         EXPECT_TRUE(pdfsigReport(written).contains(QStringLiteral("The signature form field is not signed.")))
                             << pdfsigReport(written).toStdString();
                     }}),
        ::testing::Values(SaveQuestionAnswer::cancel, SaveQuestionAnswer::saveAs, SaveQuestionAnswer::proceed)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + answerName(std::get<1>(info.param)); });

TEST(AppWorkspaceState, AFileWhoseBytesCouldNotBeKeptFromAnotherProgramIsNotSavedWithTheReason)
{
    // Declared before the workspace, so it is in place while the file is opened and lasts until
    // the end of the test.
    const ReadingFilesAsPagesNeedThem throughTheFile;
    ScriptedWorkspace w;
    const NoRoomForCopies noRoom;
    const QString path = w.path(QStringLiteral("file.pdf"));
    openFile(w, path, makeTextPDF({{QStringLiteral("Mine")}, {QStringLiteral("Mine too")}, {QStringLiteral("Mine three")}}));
    TrelkDocumentSession* session = w->activeSession();
    session->rotateCurrentOrSelectedPages(90);
    const QByteArray theirs = makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}});
    // Writes into the open file in place, after the edit, so the file's original bytes are gone
    // from disk.
    writeFile(path, theirs);
    // An empty reason means the bytes were kept after all. In that case there is nothing to
    // refuse, and the test skips.
    const QString reason = session->fileOverwrittenReason();
    if (reason.isEmpty())
        GTEST_SKIP() << "the file system clones files in their own folder: the bytes were kept";
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    // These answers and the panel path are queued only so that any question or panel would be
    // answered. The checks below expect none of them to be used.
    w.saveQuestion->answers = {SaveQuestionAnswer::proceed, SaveQuestionAnswer::saveAs};
    w.panels->saveAnswers = {copy};

    // Pages not read yet cannot be read any more; drawing one fails without harm.
    session->document()->pageAtIndex(2).render(0.5);
    // The save fails straight away, with the reason in the alert and no question asked first.
    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save file.pdf."));
    EXPECT_EQ(w->alertInformativeText(), reason);
    // Clears the alert so that the next check sees only what Save As sets.
    w->setAlertMessage(std::nullopt);
    // Save As is refused for the same reason, so no copy can be made either.
    EXPECT_FALSE(w->presentSaveAsPanel());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save file.pdf."));
    EXPECT_EQ(w->alertInformativeText(), reason);
    // Nothing was offered that cannot be done, nothing was written, and the edit is still unsaved.
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    EXPECT_TRUE(w.panels->requests.empty());
    EXPECT_EQ(readFile(path), theirs);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(session->isDirty());
    // Even when the session itself is told that overwriting other changes is accepted, the save
    // still fails, and saveFailure returns the same reason.
    EXPECT_FALSE(session->saveInPlace({SaveRisk::overwritesOtherChanges}));
    EXPECT_EQ(session->saveFailure(), reason);
    EXPECT_EQ(readFile(path), theirs);
}

TEST(AppWorkspaceState, SavingASignedFileAppendsWithoutAsking)
{
    ScriptedWorkspace w;
    const QByteArray original = signedPDF();
    const QString path = w.path(QStringLiteral("contract.pdf"));
    openFile(w, path, original);
    TrelkDocumentSession* session = w->activeSession();
    PDFPage page = session->document()->pageAtIndex(0);
    // A 24 by 24 text note placed at 400, 600 in page coordinates.
    PDFAnnotation note(QRectF(400, 600, 24, 24), PDFAnnotationSubtype::text);
    note.setContents(QStringLiteral("Checked"));
    page.addAnnotation(note);
    // Records the addition on the undo stack so that the session has an edit to save.
    session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, note}}));

    EXPECT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    // The original bytes must be the start of the saved file. This shows the save appended to the
    // file, which keeps every signature valid.
    EXPECT_TRUE(readFile(path).startsWith(original));
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
}

namespace {

class SavingASignedFileWithSomethingRemoved : public ::testing::TestWithParam<SaveQuestionAnswer> {};

} // namespace

TEST_P(SavingASignedFileWithSomethingRemoved, AsksWhetherToKeepTheSignaturesOrRemoveItForGood)
{
    const SaveQuestionAnswer answer = GetParam();
    ScriptedWorkspace w;
    const QByteArray original = signedPDFWithContent();
    const QString path = w.path(QStringLiteral("contract.pdf"));
    openFile(w, path, original);
    TrelkDocumentSession* session = w->activeSession();
    // Selects the second page by its zero-based index and deletes it. The signed document goes
    // from two pages to one.
    session->setSelectedPageIndices({1});
    session->deleteSelectedOrCurrentPage();
    w.saveQuestion->answers = {answer};

    const bool saved = w->saveActiveDocumentInPlace();

    ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
    const SaveQuestionText& question = w.saveQuestion->asked.front();
    EXPECT_EQ(question.text, QStringLiteral("contract.pdf is digitally signed, and what you removed from it is still in its signed original."));
    EXPECT_EQ(question.informativeText,
              QStringLiteral("Keep Signatures adds your changes to the signed original: the signatures stay valid, and anyone with the "
                             "file can recover the removed pages, notes, metadata or form values from it. Remove for Good writes the "
                             "file anew without them, and removes its signatures."));
    EXPECT_EQ(question.proceedButton, QStringLiteral("Keep Signatures"));
    EXPECT_EQ(question.alternativeButton, QStringLiteral("Remove for Good"));
    // The question itself offers no Save As, and no file panel is shown.
    EXPECT_FALSE(question.offersSaveAs);
    EXPECT_TRUE(w.panels->requests.empty());
    EXPECT_EQ(saved, answer != SaveQuestionAnswer::cancel);
    // Only Cancel leaves the edit unsaved. Both other answers write the file and clear the dirty
    // mark.
    EXPECT_EQ(session->isDirty(), answer == SaveQuestionAnswer::cancel);
    switch (answer) {
    case SaveQuestionAnswer::proceed:
        EXPECT_TRUE(readFile(path).startsWith(original));
        EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
        EXPECT_EQ(qpdfPageCount(path), 1);
        break;
    case SaveQuestionAnswer::alternative:
        EXPECT_EQ(qpdfPageCount(path), 1);
        // After Remove for Good, the deleted page's text is absent from the file's raw objects,
        // not merely hidden.
        EXPECT_FALSE(rawObjects(path).contains(QStringLiteral("Second page secret")));
        EXPECT_FALSE(pdfsigFindsEverySignatureValid(path));
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
        break;
    // Cancel: the file is left as it was.
    default:
        EXPECT_EQ(readFile(path), original);
        break;
    }

    // Save As puts the same question about the copy.
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    w.saveQuestion->answers = {SaveQuestionAnswer::cancel};
    w.panels->saveAnswers = {copy};
    // A fresh edit, so that Save As has something to save.
    session->rotateCurrentOrSelectedPages(90);
    // Unless the file was written anew: it has no signatures left to keep.
    const bool saveAsAsks = answer != SaveQuestionAnswer::alternative;
    EXPECT_EQ(w->presentSaveAsPanel(), !saveAsAsks);
    EXPECT_EQ(w.saveQuestion->asked.size(), saveAsAsks ? 2u : 1u);
    // The copy exists only when Save As was not stopped by the question being cancelled.
    EXPECT_EQ(QFile::exists(copy), !saveAsAsks);
}

INSTANTIATE_TEST_SUITE_P(AppWorkspaceState, SavingASignedFileWithSomethingRemoved,
                         ::testing::Values(SaveQuestionAnswer::proceed, SaveQuestionAnswer::alternative, SaveQuestionAnswer::cancel),
                         [](const auto& info) { return answerName(info.param); });

TEST(AppWorkspaceState, AFailedSaveSaysWhyAndOffersSaveAs)
{
    ScriptedWorkspace w;
    // A subfolder is used so that it alone can be made unwritable while the workspace folder stays
    // writable.
    const QString docs = w.path(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(docs));
    w->openFiles({writeTextPDF(docs + QStringLiteral("/memo.pdf"), {{QStringLiteral("Memo")}})});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    session->rotateCurrentOrSelectedPages(90);
    const QString elsewhere = w.path(QStringLiteral("memo.pdf"));
    w.saveQuestion->answers = {SaveQuestionAnswer::saveAs};
    w.panels->saveAnswers = {elsewhere};
    {
        // Scoped, so that unwritable ends right after the save and the checks below run with the
        // folder as before.
        TestDocuments::UnwritableFolder unwritable(docs);
        ASSERT_TRUE(unwritable.isUnwritable());
        // Returns true because the scripted Save As answer saved the document elsewhere.
        EXPECT_TRUE(w->saveActiveDocumentInPlace());
    }
    ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
    const SaveQuestionText& question = w.saveQuestion->asked.front();
    EXPECT_EQ(question.text, QStringLiteral("Failed to save memo.pdf."));
    // startsWith, so that more text may follow the sentence about the folder. The folder is named
    // between curly quotes.
    EXPECT_TRUE(question.informativeText.startsWith(QStringLiteral("The folder \u201C%1\u201D is not writable.").arg(docs)));
    // A failed save has no proceed button; it offers only Save As or cancelling.
    EXPECT_TRUE(question.proceedButton.isEmpty());
    ASSERT_EQ(w.panels->requests.size(), 1u);
    EXPECT_EQ(w.panels->requests.front().kind, FilePanelRequest::Kind::saveAs);
    EXPECT_EQ(session->filePath(), elsewhere);
    EXPECT_EQ(TestDocuments::pageRotations(elsewhere), std::vector<int>{90});
    // The original in the unwritable folder keeps its unrotated page.
    EXPECT_EQ(TestDocuments::pageRotations(docs + QStringLiteral("/memo.pdf")), std::vector<int>{0});
}

TEST(AppWorkspaceState, SaveAsOntoAFileOpenInAnotherTab)
{
    ScriptedWorkspace w;
    const QString shared = writeTextPDF(w.path(QStringLiteral("shared.pdf")), {{QStringLiteral("Shared")}});
    w->openFiles({shared});
    w->waitForBackgroundWork();
    // Held so that each tab can be reached after the other one becomes active.
    TrelkDocumentSession* other = w->activeSession();
    w->openFiles({writeTextPDF(w.path(QStringLiteral("mine.pdf")), {{QStringLiteral("Mine")}})});
    w->waitForBackgroundWork();
    TrelkDocumentSession* mine = w->activeSession();

    // The other tab has unsaved changes: refused, nothing written, both tabs stay.
    other->rotateCurrentOrSelectedPages(90);
    w.panels->saveAnswers = {shared};
    // Save As onto the file is refused, because writing it would discard the other tab's unsaved
    // rotation.
    EXPECT_FALSE(w->presentSaveAsPanel());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save PDF to shared.pdf."));
    EXPECT_EQ(w->alertInformativeText(), QStringLiteral("It is open in another tab with unsaved changes: save or close that tab first."));
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Shared"));
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("shared.pdf"), QStringLiteral("mine.pdf")}));

    // Without unsaved changes the other tab goes: one tab on the file, showing what was saved.
    other->undo();
    // Both are called so that the other tab has neither the rotation nor an unsaved mark.
    other->setDirty(false);
    w->setAlertMessage(std::nullopt);
    w.panels->saveAnswers = {shared};
    EXPECT_TRUE(w->presentSaveAsPanel());
    EXPECT_FALSE(w->alertMessage().has_value());
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("shared.pdf")});
    // The tab that was saved stays active and now stands for shared.pdf.
    EXPECT_EQ(w->activeSession(), mine);
    // The file now holds the saved document's text, Mine, in place of Shared.
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Mine"));
}
