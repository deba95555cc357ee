// Failures keep the program's own sentence and say why: in an alert the sentence is the message and
// the cause its informative text; on the status line the cause follows the sentence. A folder is
// said to be one, and a save that failed in a folder that cannot be written offers Save As in one
// that can.

#include "Workspace/AppWorkspaceState.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFExportEngine.h"
#include "Files/FileAccess.h"
#include "Support/ImagePDFs.h"
#include "Support/OutsideChanges.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// A command that writes the document out, and the alert message it must show once the document's
// file can no longer be read.
struct CommandOnUnreadableFile {
    const char* name;
    std::function<void(ScriptedWorkspace& w)> give;
    QString expectedMessage;
};

} // namespace

// A document read as its pages are needed, whose file another program then replaced while there was
// no room for a copy of its bytes: what was not read yet is gone, and the commands that write the
// document out say so.
TEST(AppWorkspaceStateFailureCause, CommandsOnADocumentWhoseFileCanNoLongerBeReadSayWhy)
{
    // Each command needs the pages not yet read; both must show the session's own reason as the
    // alert's informative text.
    const CommandOnUnreadableFile commands[] = {
        {"Extract Selected Pages to New Tab", [](ScriptedWorkspace& w) { w->extractSelectedPagesToNewTab(); },
         QStringLiteral("Failed to generate PDF output data.")},
        {"Save Flattened Copy...",
         [](ScriptedWorkspace& w) {
             w.panels->saveAnswers = {w.path(QStringLiteral("flat.pdf"))};
             w->presentSaveFlattenedCopyPanel();
         },
         QStringLiteral("Flatten failed: Failed to generate PDF output data.")},
    };
    for (const CommandOnUnreadableFile& command : commands) {
        SCOPED_TRACE(command.name);
        // Constructed before the workspace and destroyed after it, so it covers the workspace's
        // whole life, including the opening of the file.
        const ReadingFilesAsPagesNeedThem throughTheFile;
        ScriptedWorkspace w;
        const NoRoomForCopies noRoom;
        // Six pages are written and opened; then, with the tab still open, the file's contents are
        // replaced by another program's one-page PDF.
        const QString path = writeDocument(w.path(QStringLiteral("long.pdf")), *TestDocuments::numberedDocument(6));
        w->openFiles({path});
        w->waitForBackgroundWork();
        TrelkDocumentSession* session = w->activeSession();
        writeFile(path, makeTextPDF({{QStringLiteral("Another program's page")}}));

        command.give(w);
        w->waitForBackgroundWork();
        // An empty reason means the session kept the bytes and nothing fails; GTEST_SKIP then ends
        // the whole test, so the commands after it are not run either.
        const QString reason = session->fileOverwrittenReason();
        if (reason.isEmpty())
            GTEST_SKIP() << "the file system clones files in their own folder: the bytes were kept";
        EXPECT_EQ(w->alertMessage(), command.expectedMessage);
        EXPECT_EQ(w->alertInformativeText(), reason);
        // A failed command opens no new tab.
        EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("long.pdf")});
    }
}

namespace {

// A file that merging must refuse, how to make it at a path, and the cause the status line gives.
struct UnmergeableFile {
    const char* name;
    std::function<void(const QString& path)> make;
    QString expectedCause;
};

} // namespace

TEST(AppWorkspaceStateFailureCause, AFileThatCannotBeMergedSaysWhyOnTheStatusLine)
{
    // A lambda that does nothing leaves the path absent.
    const UnmergeableFile files[] = {
        {"missing", [](const QString&) {}, QStringLiteral("The file does not exist.")},
        {"empty", [](const QString& path) { writeFile(path, {}); }, QStringLiteral("The file is empty.")},
        {"not a PDF", [](const QString& path) { writeFile(path, "Dear reader,\nthis is a letter.\n"); },
         QStringLiteral("It is not a PDF file.")},
        {"damaged beyond repair",
         [](const QString& path) {
             const QByteArray whole = makeTextPDF({{QStringLiteral("One")}, {QStringLiteral("Two")}});
             // Only the first half of a two-page file's bytes is kept, and the expected cause says
             // that not a single page could be recovered from it.
             writeFile(path, whole.left(whole.size() / 2));
         },
         QStringLiteral("The file is damaged and no page could be recovered from it.")},
        {"password-protected", [](const QString& path) { writeLockedPDF(path); }, QStringLiteral("It is password-protected.")},
        {"without pages", [](const QString& path) { ASSERT_NO_THROW(PDFDocument().write(path)); }, QStringLiteral("It has no pages.")},
        {"a folder", [](const QString& path) { QDir().mkpath(path); }, QStringLiteral("It is a folder, not a file.")},
    };
    for (const UnmergeableFile& file : files) {
        SCOPED_TRACE(file.name);
        ScriptedWorkspace w;
        const QString path = w.path(QStringLiteral("other.pdf"));
        file.make(path);
        // The tab the workspace starts with is the merge target.
        TrelkDocumentSession* session = w->activeSession();
        // The program's sentence comes first, then the cause, e.g. "Could not open PDF to merge.
        // The file is empty."
        const QString expected = QStringLiteral("Could not open PDF to merge. ") + file.expectedCause;

        // Dropped on a page card (at once) and chosen in the merge panel (in the background).
        session->mergeExternalPDF(path);
        EXPECT_EQ(session->statusMessage(), expected);
        // Cleared so the check after the panel cannot pass on the first call's message.
        session->setStatusMessage(std::nullopt);
        w.panels->openAnswers = {{path}};
        w->presentMergePDFPanel();
        w->waitForBackgroundWork();
        EXPECT_EQ(session->statusMessage(), expected);
        // Neither failed merge changed the document.
        EXPECT_FALSE(session->isDirty());
    }
}

namespace {

// An image file the import must refuse, the name it is given in the folder, and the cause the
// alert gives.
struct UnloadableImage {
    const char* name;
    const char* fileName;
    std::function<void(const QString& path)> make;
    QString expectedCause;
};

} // namespace

TEST(AppWorkspaceStateFailureCause, AnImageThatCannotBeLoadedSaysWhy)
{
    const UnloadableImage images[] = {
        {"not an image", "bad.png", [](const QString& path) { writeFile(path, "Shopping list, not a picture.\n"); },
         QStringLiteral("It is not an image in a format TrelkPDF can read.")},
        {"empty", "empty.png", [](const QString& path) { writeFile(path, {}); }, QStringLiteral("The file is empty.")},
        {"missing", "gone.jpg", [](const QString&) {}, QStringLiteral("The file does not exist.")},
    };
    for (const UnloadableImage& image : images) {
        SCOPED_TRACE(image.name);
        ScriptedWorkspace w;
        const QString path = w.path(QString::fromLatin1(image.fileName));
        image.make(path);
        // A readable photo comes before the bad file; the alert names the bad one by file name
        // alone, and no tab is added, not even for the photo.
        w.panels->openAnswers = {{writeImage(w.path(QStringLiteral("photo.png"))), path}};
        w->presentImportImagesPanel();
        EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not load image at %1.").arg(QString::fromLatin1(image.fileName)));
        EXPECT_EQ(w->alertInformativeText(), image.expectedCause);
        EXPECT_EQ(w->tabs().size(), 1);
    }
}

TEST(AppWorkspaceStateFailureCause, AFolderGivenToOpenIsSaidToBeOne)
{
    ScriptedWorkspace w;
    const QString folder = w.path(QStringLiteral("Reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString photo = writeImage(w.path(QStringLiteral("photo.png")));

    // With and without a trailing slash the folder is called "Reports"; the alert is cleared after
    // each, so the second check cannot see the first one's alert.
    for (const QString& named : {folder, folder + QLatin1Char('/')}) {
        w->openFiles({named});
        EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not open Reports.")) << named.toStdString();
        EXPECT_EQ(w->alertInformativeText(), QStringLiteral("It is a folder, not a file."));
        // No tab was opened for the folder.
        EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
        w->setAlertMessage(std::nullopt);
    }
    // The pictures named with it still make their PDF.
    w->openFiles({folder, photo});
    EXPECT_EQ(w.tabNames(), QStringList{QStringLiteral("photo.pdf")});
    // The folder is still reported in the alert.
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Could not open Reports."));
}

TEST(AppWorkspaceStateFailureCause, AFailedSaveOffersSaveAsInAFolderThatCanBeWritten)
{
    ScriptedWorkspace w;
    const QString docs = w.path(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(docs));
    w->openFiles({writeTextPDF(docs + QStringLiteral("/memo.pdf"), {{QStringLiteral("Memo")}})});
    w->waitForBackgroundWork();
    // The rotation gives the save something to write.
    w->activeSession()->rotateCurrentOrSelectedPages(90);
    // The scripted answer to the question asked after the save fails.
    w.saveQuestion->answers = {SaveQuestionAnswer::saveAs};
    {
        // Only inside this block is docs meant to be unwritable; the check after the block relies
        // on it being writable again.
        TestDocuments::UnwritableFolder unwritable(docs);
        ASSERT_TRUE(unwritable.isUnwritable());
        EXPECT_FALSE(w->saveActiveDocumentInPlace());
        ASSERT_EQ(w.saveQuestion->asked.size(), 1u);
        EXPECT_EQ(w.saveQuestion->asked.front().text, QStringLiteral("Failed to save memo.pdf."));
        EXPECT_EQ(w.saveQuestion->asked.front().informativeText,
                  QStringLiteral("The folder \u201C%1\u201D is not writable. You can save it under another name or in another folder.")
                      .arg(docs));
        // The Save As answer led to exactly one panel request; its directory is checked against
        // docs, the usual folders and folderForSaving.
        ASSERT_EQ(w.panels->requests.size(), 1u);
        const QString offered = w.panels->requests.front().directory;
        EXPECT_NE(offered, docs);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        EXPECT_TRUE(offered == documents || offered == QDir::homePath()) << offered.toStdString();
        // The offered folder is the one FileAccess::folderForSaving picks for the document's path.
        EXPECT_EQ(offered, FileAccess::folderForSaving(docs + QStringLiteral("/memo.pdf")));
    }
    // A folder that can be written is offered as it is.
    EXPECT_EQ(FileAccess::folderForSaving(docs + QStringLiteral("/memo.pdf")), docs);
}

namespace {

// What the user is shown of a failure: the message (an alert's, the status line's, the recognition
// result's) and an alert's informative text.
struct ShownFailure {
    QString message;
    QString informativeText;
};

// What was shown and what should have been, compared field by field.
struct EngineFailureSeen {
    ShownFailure shown;
    ShownFailure expected;
};

struct CommandTheEngineFails {
    const char* name;
    // Makes the input the command fails on, runs the command to its end and gives what was shown and
    // what should have been; nullopt when this machine cannot make that input.
    std::function<std::optional<EngineFailureSeen>(ScriptedWorkspace& w)> run;
};

// 200 by 200 inches: no raster of it is drawn at the resolution the commands draw pages at.
TrelkDocumentSession* openPageTooLargeToDraw(ScriptedWorkspace& w)
{
    // A 72 by 72 image drawn on a page of 14400 by 14400 points: 14400 / 72 = 200 inches, which is
    // 43200 pixels a side at 216 dpi.
    PDFDocument document;
    document.insertImagePage(0, makeTextImage({}, QSizeF(72, 72)), QSizeF(14400, 14400));
    w->openFiles({writeDocument(w.path(QStringLiteral("huge.pdf")), document)});
    w->waitForBackgroundWork();
    return w->activeSession();
}

// The cause both drawing commands are expected to give.
const QString tooLargeAt216 = QStringLiteral("The page is too large to draw at 216 dpi.");

// Why a file cannot be written into `folder`, in the words of the file layer.
QString whyNotWritable(const QString& folder)
{
    // A probe file is written and the error's description taken; an empty result means the write
    // succeeded. It is called while the folder is still unwritable.
    try {
        FileAccess::replaceContents(folder + QStringLiteral("/probe.pdf"), "probe");
    } catch (const FileAccessError& error) {
        return error.errorDescription();
    }
    return {};
}

} // namespace

// Each command the engine fails under keeps its own sentence and says why, in the engine's or the
// file system's words.
TEST(AppWorkspaceStateFailureCause, CommandsTheEngineFailsSayWhy)
{
    const CommandTheEngineFails commands[] = {
#ifndef TRELK_CHECK_THREAD_AFFINITY
        // A checked build stops at the other thread's document, as it should, before the merge can say why.
        {"Merge PDF, of a document the engine cannot copy pages from (one of another thread)",
         [](ScriptedWorkspace& w) -> std::optional<EngineFailureSeen> {
             // The document is made on another thread; join() ends that thread before the document
             // is used.
             std::shared_ptr<PDFDocument> other;
             std::thread([&] { other = TestDocuments::numberedDocument(3); }).join();
             TrelkDocumentSession* session = w->activeSession();
             EXPECT_FALSE(session->mergeDocument(*other, QStringLiteral("other.pdf"), 0));
             // A failed merge shows only a status message, with no informative text.
             return EngineFailureSeen{{session->statusMessage().value_or(QString()), {}},
                                      {QStringLiteral("Could not merge the pages of other.pdf. A page can only be copied between "
                                                      "documents of the same thread."),
                                       {}}};
         }},
#endif
        {"Save Flattened Copy..., into a folder that cannot be written",
         [](ScriptedWorkspace& w) -> std::optional<EngineFailureSeen> {
             const QString folder = w.path(QStringLiteral("shared"));
             QDir().mkpath(folder);
             const TestDocuments::UnwritableFolder unwritable(folder);
             // nullopt tells the loop that this machine cannot make the folder unwritable.
             if (!unwritable.isUnwritable())
                 return std::nullopt;
             const QString path = folder + QStringLiteral("/flat.pdf");
             w.panels->saveAnswers = {path};
             w->presentSaveFlattenedCopyPanel();
             w->waitForBackgroundWork();
             // The file layer's cause is part of the message itself, so the informative text must
             // be empty.
             return EngineFailureSeen{
                 {w->alertMessage().value_or(QString()), w->alertInformativeText()},
                 {QStringLiteral("Flatten failed: ") + ImageWriteError(path, whyNotWritable(folder)).errorDescription(), {}}};
         }},
        {"Recognize Text, of a page too large to draw",
         [](ScriptedWorkspace& w) -> std::optional<EngineFailureSeen> {
             openPageTooLargeToDraw(w);
             w->runVisionOCR(false);
             w->waitForBackgroundWork();
             // The failure is reported in the recognition result text, not in an alert.
             return EngineFailureSeen{
                 {w->ocrResultText(), {}},
                 {QStringLiteral("OCR Error: Failed to rasterize PDF page for Tesseract OCR. ") + tooLargeAt216, {}}};
         }},
        {"Apply Redactions, on a page too large to draw",
         [](ScriptedWorkspace& w) -> std::optional<EngineFailureSeen> {
             TrelkDocumentSession* session = openPageTooLargeToDraw(w);
             PDFPage page = session->document()->pageAtIndex(0);
             TrelkRedactionAnnotation mark(QRectF(100, 100, 300, 40), QStringLiteral("Redaction"));
             page.addAnnotation(mark.annotation());
             session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, mark.annotation()}}));
             w->applyPendingRedactionsAndFlatten();
             w->waitForBackgroundWork();
             // The message stays general and the informative text names the page: "Page 1: The
             // page is too large to draw at 216 dpi."
             return EngineFailureSeen{{w->alertMessage().value_or(QString()), w->alertInformativeText()},
                                      {QStringLiteral("Redaction failed: Failed to generate PDF output data."),
                                       QStringLiteral("Page 1: ") + tooLargeAt216}};
         }},
        {"Save, into a folder that cannot be written",
         [](ScriptedWorkspace& w) -> std::optional<EngineFailureSeen> {
             const QString folder = w.path(QStringLiteral("docs"));
             QDir().mkpath(folder);
             w->openFiles({writeTextPDF(folder + QStringLiteral("/memo.pdf"), {{QStringLiteral("Memo")}})});
             w->waitForBackgroundWork();
             // The rotation gives the save something to write.
             w->activeSession()->rotateCurrentOrSelectedPages(90);
             const TestDocuments::UnwritableFolder unwritable(folder);
             if (!unwritable.isUnwritable())
                 return std::nullopt;
             // Cancelling means no Save As panel follows the question.
             w.saveQuestion->answers = {SaveQuestionAnswer::cancel};
             EXPECT_FALSE(w->saveActiveDocumentInPlace());
             // If no question was asked, empty text is compared, so the test fails instead of
             // reading front() of an empty list.
             const SaveQuestionText asked = w.saveQuestion->asked.empty() ? SaveQuestionText() : w.saveQuestion->asked.front();
             return EngineFailureSeen{
                 {asked.text, asked.informativeText},
                 {QStringLiteral("Failed to save memo.pdf."),
                  QStringLiteral("The folder \u201C%1\u201D is not writable. You can save it under another name or in another folder.").arg(folder)}};
         }},
    };
    // Each command gets a fresh workspace; a command that gives nullopt is reported on standard
    // output and skipped with continue, so the remaining commands still run.
    for (const CommandTheEngineFails& command : commands) {
        SCOPED_TRACE(command.name);
        ScriptedWorkspace w;
        const std::optional<EngineFailureSeen> seen = command.run(w);
        if (!seen) {
            std::cout << "skipped on this machine: " << command.name << '\n';
            continue;
        }
        EXPECT_EQ(seen->shown.message, seen->expected.message);
        EXPECT_EQ(seen->shown.informativeText, seen->expected.informativeText);
    }
}
