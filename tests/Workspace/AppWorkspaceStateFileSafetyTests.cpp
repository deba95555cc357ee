// The workspace's side of keeping the user's files safe: opening says why a file does not open and
// that a damaged one was repaired; Save asks before writing over a repaired, signed or externally
// changed file, offers Save As when a save fails, refuses to save a document whose file another
// program wrote into while it was open, and Save As never leaves two tabs on one file.

#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/DamagedPDFCorpus.h"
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

int qpdfPageCount(const QString& path)
{
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}).trimmed().toInt();
}

struct OpenFailureCase {
    const char* name;
    std::function<void(const QString& path)> make;
    QString expectedCause;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpeningAFileThatDoesNotOpen : public ::testing::TestWithParam<OpenFailureCase> {};

} // namespace

TEST_P(OpeningAFileThatDoesNotOpen, SaysWhy)
{
    const OpenFailureCase& c = GetParam();
    ScriptedWorkspace w;
    const QString path = w.path(QStringLiteral("x.pdf"));
    c.make(path);
    w->openFiles({path});
    w->waitForBackgroundWork();
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not open PDF file: x.pdf"));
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
                            const QByteArray whole = makeTextPDF({{QStringLiteral("One")}, {QStringLiteral("Two")}});
                            writeFile(path, whole.left(whole.size() / 2));
                        },
                        QStringLiteral("The file is damaged and no page could be recovered from it.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppWorkspaceState, ADamagedFileOpensRepairedWithEveryPageAndSaysSo)
{
    ScriptedWorkspace w;
    w->openFiles({writeFile(w.path(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(30))});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_EQ(w.tabNames(), QStringList{QStringLiteral("looped.pdf")});
    EXPECT_EQ(session->pageCount(), 30);
    EXPECT_TRUE(session->isFileDamaged());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("looped.pdf was damaged and has been repaired."));
    EXPECT_FALSE(w->alertMessage().has_value());
}

namespace {

// A file whose in-place save needs the user's word, and the question it brings.
struct RiskCase {
    const char* name;
    // Writes the file and opens it as the active tab.
    std::function<void(ScriptedWorkspace& w, const QString& path)> open;
    // What happens after opening (edits, another program's write).
    std::function<void(ScriptedWorkspace& w, const QString& path)> then;
    QString question;
    QString proceedButton;
    // What the replaced file has to show, checked after "proceed".
    std::function<void(const QString& path)> checkWritten;
};

void PrintTo(const RiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class SavingARiskyFile : public ::testing::TestWithParam<std::tuple<RiskCase, SaveQuestionAnswer>> {};

std::string answerName(SaveQuestionAnswer answer)
{
    switch (answer) {
    case SaveQuestionAnswer::proceed:
        return "Proceed";
    case SaveQuestionAnswer::saveAs:
        return "SaveAs";
    case SaveQuestionAnswer::cancel:
        return "Cancel";
    }
    return {};
}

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
    c.open(w, path);
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_EQ(session->filePath(), path);
    c.then(w, path);
    const QByteArray before = readFile(path);
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    w.saveQuestion->answers = {answer};
    w.panels->saveAnswers = {copy};

    const bool saved = w->saveActiveDocumentInPlace();

    ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
    EXPECT_EQ(w.saveQuestion->asked.front().text, c.question);
    EXPECT_EQ(w.saveQuestion->asked.front().proceedButton, c.proceedButton);
    EXPECT_FALSE(w->alertMessage().has_value());
    switch (answer) {
    case SaveQuestionAnswer::cancel:
        EXPECT_FALSE(saved);
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(QFile::exists(copy));
        EXPECT_EQ(session->filePath(), path);
        break;
    case SaveQuestionAnswer::saveAs:
        EXPECT_TRUE(saved);
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(session->filePath(), copy);
        c.checkWritten(copy);
        break;
    case SaveQuestionAnswer::proceed:
        EXPECT_TRUE(saved);
        EXPECT_EQ(session->filePath(), path);
        c.checkWritten(path);
        // Agreed once, the next save has nothing to ask.
        session->rotateCurrentOrSelectedPages(90);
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
                         w->activeSession()->rotateCurrentOrSelectedPages(90);
                         replaceFile(path, makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}}));
                     },
                     QStringLiteral("file.pdf has been changed by another program since it was opened or last saved."),
                     QStringLiteral("Overwrite"),
                     [](const QString& written) { EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Mine")); }},
            RiskCase{"SmallFileWrittenIntoByAnotherProgram",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, makeTextPDF({{QStringLiteral("Mine")}})); },
                     // As compilers rewrite their output: a small file was read whole when it
                     // opened, so the document is still all there. (A large one is refused below.)
                     [](ScriptedWorkspace& w, const QString& path) {
                         w->activeSession()->rotateCurrentOrSelectedPages(90);
                         writeFile(path, makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}}));
                     },
                     QStringLiteral("file.pdf has been changed by another program since it was opened or last saved."),
                     QStringLiteral("Overwrite"),
                     [](const QString& written) {
                         EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Mine"));
                         EXPECT_EQ(TestDocuments::pageRotations(written), std::vector<int>{90});
                     }},
            RiskCase{"SignedFileWhoseDocumentWasReplaced",
                     [](ScriptedWorkspace& w, const QString& path) { openFile(w, path, signedPDF()); },
                     [](ScriptedWorkspace& w, const QString&) {
                         TrelkDocumentSession* session = w->activeSession();
                         session->replaceDocumentPreservingView(PDFDocument::fromData(session->document()->dataRepresentation()));
                     },
                     QStringLiteral("file.pdf is digitally signed, and saving these changes will make its signatures invalid."),
                     QStringLiteral("Save Anyway"),
                     [](const QString& written) {
                         EXPECT_EQ(TestDocuments::extractedText(written), QStringLiteral("Signed page"));
                         EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written));
                     }}),
        ::testing::Values(SaveQuestionAnswer::cancel, SaveQuestionAnswer::saveAs, SaveQuestionAnswer::proceed)),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + answerName(std::get<1>(info.param)); });

namespace {

// Another program writing into an open file too large to be read whole, as compilers rewrite
// their output.
struct OverwriteCase {
    const char* name;
    std::function<QByteArray(const QByteArray& original)> newBytes;
};

class SavingAFileOverwrittenWhileOpen : public ::testing::TestWithParam<OverwriteCase> {};

} // namespace

TEST_P(SavingAFileOverwrittenWhileOpen, IsRefusedWithTheReasonAndWritesNothing)
{
    const ReadingFilesAsPagesNeedThem throughTheFile;
    ScriptedWorkspace w;
    const QString path = w.path(QStringLiteral("file.pdf"));
    const QByteArray original = makeTextPDF({{QStringLiteral("Mine")}, {QStringLiteral("Mine too")}, {QStringLiteral("Mine three")}});
    openFile(w, path, original);
    TrelkDocumentSession* session = w->activeSession();
    session->rotateCurrentOrSelectedPages(90);
    const QByteArray theirs = GetParam().newBytes(original);
    writeFile(path, theirs);
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    w.saveQuestion->answers = {SaveQuestionAnswer::proceed, SaveQuestionAnswer::saveAs};
    w.panels->saveAnswers = {copy};

    // Pages not read yet cannot be read any more; drawing one fails without harm.
    session->document()->pageAtIndex(2).render(0.5);
    const QString reason = session->fileOverwrittenReason();
    EXPECT_TRUE(reason.contains(QStringLiteral("changed by another program"))) << reason.toStdString();

    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save file.pdf."));
    EXPECT_EQ(w->alertInformativeText(), reason);
    w->setAlertMessage(std::nullopt);
    EXPECT_FALSE(w->presentSaveAsPanel());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save file.pdf."));
    EXPECT_EQ(w->alertInformativeText(), reason);
    // Nothing was offered that cannot be done, nothing was written, and the edit is still unsaved.
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    EXPECT_TRUE(w.panels->requests.empty());
    EXPECT_EQ(readFile(path), theirs);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(session->isDirty());
    EXPECT_FALSE(session->saveInPlace({SaveRisk::overwritesOtherChanges}));
    EXPECT_EQ(session->saveFailure(), reason);
    EXPECT_EQ(readFile(path), theirs);
}

INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, SavingAFileOverwrittenWhileOpen,
    ::testing::Values(OverwriteCase{"WithAnotherDocument",
                                    [](const QByteArray&) { return makeTextPDF({{QStringLiteral("Theirs")}, {QStringLiteral("Theirs too")}}); }},
                      OverwriteCase{"CutToNothing", [](const QByteArray&) { return QByteArray(); }},
                      OverwriteCase{"CutInHalf", [](const QByteArray& original) { return original.left(original.size() / 2); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AppWorkspaceState, SavingASignedFileAppendsWithoutAsking)
{
    ScriptedWorkspace w;
    const QByteArray original = signedPDF();
    const QString path = w.path(QStringLiteral("contract.pdf"));
    openFile(w, path, original);
    TrelkDocumentSession* session = w->activeSession();
    PDFPage page = session->document()->pageAtIndex(0);
    PDFAnnotation note(QRectF(400, 600, 24, 24), PDFAnnotationSubtype::text);
    note.setContents(QStringLiteral("Checked"));
    page.addAnnotation(note);
    session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, note}}));

    EXPECT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    EXPECT_TRUE(readFile(path).startsWith(original));
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
}

TEST(AppWorkspaceState, AFailedSaveSaysWhyAndOffersSaveAs)
{
    ScriptedWorkspace w;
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
        TestDocuments::UnwritableFolder unwritable(docs);
        ASSERT_TRUE(unwritable.isUnwritable());
        EXPECT_TRUE(w->saveActiveDocumentInPlace());
    }
    ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
    const SaveQuestionText& question = w.saveQuestion->asked.front();
    EXPECT_EQ(question.text, QStringLiteral("Failed to save memo.pdf."));
    EXPECT_TRUE(question.informativeText.startsWith(QStringLiteral("The folder \u201C%1\u201D is not writable.").arg(docs)));
    EXPECT_TRUE(question.proceedButton.isEmpty());
    ASSERT_EQ(w.panels->requests.size(), 1u);
    EXPECT_EQ(w.panels->requests.front().kind, FilePanelRequest::Kind::saveAs);
    EXPECT_EQ(session->filePath(), elsewhere);
    EXPECT_EQ(TestDocuments::pageRotations(elsewhere), std::vector<int>{90});
    EXPECT_EQ(TestDocuments::pageRotations(docs + QStringLiteral("/memo.pdf")), std::vector<int>{0});
}

TEST(AppWorkspaceState, SaveAsOntoAFileOpenInAnotherTab)
{
    ScriptedWorkspace w;
    const QString shared = writeTextPDF(w.path(QStringLiteral("shared.pdf")), {{QStringLiteral("Shared")}});
    w->openFiles({shared});
    w->waitForBackgroundWork();
    TrelkDocumentSession* other = w->activeSession();
    w->openFiles({writeTextPDF(w.path(QStringLiteral("mine.pdf")), {{QStringLiteral("Mine")}})});
    w->waitForBackgroundWork();
    TrelkDocumentSession* mine = w->activeSession();

    // The other tab has unsaved changes: refused, nothing written, both tabs stay.
    other->rotateCurrentOrSelectedPages(90);
    w.panels->saveAnswers = {shared};
    EXPECT_FALSE(w->presentSaveAsPanel());
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Failed to save PDF to shared.pdf."));
    EXPECT_EQ(w->alertInformativeText(), QStringLiteral("It is open in another tab with unsaved changes: save or close that tab first."));
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Shared"));
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("shared.pdf"), QStringLiteral("mine.pdf")}));

    // Without unsaved changes the other tab goes: one tab on the file, showing what was saved.
    other->undo();
    other->setDirty(false);
    w->setAlertMessage(std::nullopt);
    w.panels->saveAnswers = {shared};
    EXPECT_TRUE(w->presentSaveAsPanel());
    EXPECT_FALSE(w->alertMessage().has_value());
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("shared.pdf")});
    EXPECT_EQ(w->activeSession(), mine);
    EXPECT_EQ(TestDocuments::extractedText(shared), QStringLiteral("Mine"));
}
