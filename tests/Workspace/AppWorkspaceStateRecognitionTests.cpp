/*
 * These tests run the workspace's text recognition and redaction commands end to end through a
 * ScriptedWorkspace. Each recognition run must publish its title and first progress line the
 * moment it starts and its result after the background work. A run never changes the document, and
 * a later run must win over an earlier one whose progress or result is still in flight. The
 * redaction tests add marks as undoable annotation steps, then apply them (one background job and
 * one undo step, refused if the document changed meanwhile) or clear them (no undo step, with the
 * history dropping every step that names a mark).
 */
#include "Workspace/AppWorkspaceState.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFRedactionEngine.h"
#include "Support/HandMadePDF.h"
#include "Support/ImagePDFs.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// This is the result text for a page that yields no text; the blank-page cases expect it,
// including the case whose current page index lies past the end.
const QString placeholder = QStringLiteral("(No text detected on this page.)");

// Opens the document, saved in the workspace's folder under `name`, as the active tab.
TrelkDocumentSession* openDocument(ScriptedWorkspace& w, const QString& name, const PDFDocument& document)
{
    // Waiting for the background work means the returned session already has its document.
    w->openFiles({writeDocument(w.path(name), document)});
    w->waitForBackgroundWork();
    return w->activeSession();
}

// setUp makes the active tab, and currentPage and allPages choose the run. title and firstProgress
// must be shown immediately after runVisionOCR returns, before any background work.
struct RecognitionCase {
    const char* name;
    // Makes the active tab.
    std::function<void(ScriptedWorkspace&)> setUp;
    // The index is set even when it lies past the last page; the case for a page that is no longer
    // there uses index 7 on a one-page blank tab.
    int currentPage;
    bool allPages;
    QString title;
    QString firstProgress;
    // The exact result, or (when empty) texts the result contains.
    QString result;
    QStringList resultParts;
};

// This lets gtest print a case by its name alone.
void PrintTo(const RecognitionCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecognitionRuns : public ::testing::TestWithParam<RecognitionCase> {};

// A named function so it can serve directly as a case's setUp.
void openBlankTab(ScriptedWorkspace& w)
{
    w->openNewBlankTab();
}

} // namespace

TEST_P(RecognitionRuns, PublishTitleProgressAndResult)
{
    const RecognitionCase c = GetParam();
    ScriptedWorkspace w;
    c.setUp(w);
    TrelkDocumentSession* session = w->activeSession();
    session->setCurrentPageIndex(c.currentPage);
    // The revision is read before the run so that any change made by recognition would show.
    const qint64 revision = session->documentRevision();

    w->runVisionOCR(c.allPages);

    // The result view opens at once and must still be open after the run ends.
    EXPECT_TRUE(w->showOCRResult());
    EXPECT_EQ(w->ocrResultTitle(), c.title);
    EXPECT_EQ(w->ocrProgressText(), c.firstProgress);
    w->waitForBackgroundWork();
    EXPECT_FALSE(w->isRunningOCR());
    // An empty result means the case checks only that each part is contained.
    if (!c.result.isEmpty()) {
        EXPECT_EQ(w->ocrResultText(), c.result);
    }
    for (const QString& part : c.resultParts)
        EXPECT_TRUE(w->ocrResultText().contains(part)) << w->ocrResultText().toStdString() << " lacks " << part.toStdString();
    // Recognition changes no document and says nothing on the status line.
    EXPECT_EQ(session->documentRevision(), revision);
    EXPECT_FALSE(session->isDirty());
    EXPECT_FALSE(session->statusMessage().has_value());
    EXPECT_TRUE(w->showOCRResult());
}

// Whole-document titles give "(N pages)" even for one or zero pages. Current-page titles and
// progress lines count pages from 1, so current index 4 gives "Page 5". A document with no pages
// still starts with "page 1 of 0" and ends with an error as its result.
INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, RecognitionRuns,
    ::testing::Values(
        RecognitionCase{"ScannedTwoPagesGetPageHeaders",
                        [](ScriptedWorkspace& w) { openDocument(w, QStringLiteral("scan.pdf"), *scannedDocument(QStringLiteral("SCANNED"), 2)); },
                        0, true, QStringLiteral("Tesseract OCR \u2014 Entire Document (2 pages)"),
                        QStringLiteral("Recognizing page 1 of 2..."), {},
                        {QStringLiteral("--- Page 1 ---\nSCANNED PAGE 1"), QStringLiteral("\n\n--- Page 2 ---\nSCANNED PAGE 2")}},
        RecognitionCase{"WholeOnePageDocumentWithoutText", openBlankTab, 0, true,
                        QStringLiteral("Tesseract OCR \u2014 Entire Document (1 pages)"), QStringLiteral("Recognizing page 1 of 1..."),
                        placeholder, {}},
        RecognitionCase{"CurrentFifthPage",
                        [](ScriptedWorkspace& w) { openDocument(w, QStringLiteral("six.pdf"), *TestDocuments::numberedDocument(6)); },
                        4, false, QStringLiteral("Tesseract OCR \u2014 Page 5"), QStringLiteral("Recognizing page 5..."), {},
                        {QStringLiteral("Page 5")}},
        RecognitionCase{"CurrentBlankPage", openBlankTab, 0, false, QStringLiteral("Tesseract OCR \u2014 Page 1"),
                        QStringLiteral("Recognizing page 1..."), placeholder, {}},
        RecognitionCase{"CurrentPageNoLongerThere", openBlankTab, 7, false, QStringLiteral("Tesseract OCR \u2014 Page 8"),
                        QStringLiteral("Recognizing page 8..."), placeholder, {}},
        RecognitionCase{"DocumentWithoutPages",
                        [](ScriptedWorkspace& w) {
                            w->openNewBlankTab();
                            // The only page is deleted through the engine, not through the
                            // session, leaving a document with zero pages.
                            PDFDocumentEngine::deletePages(*w->activeSession()->document(), {0}, false);
                        },
                        0, true, QStringLiteral("Tesseract OCR \u2014 Entire Document (0 pages)"),
                        QStringLiteral("Recognizing page 1 of 0..."),
                        QStringLiteral("OCR Error: The document contains no pages to recognize."), {}},
        RecognitionCase{"PageThatCannotBeRasterised",
                        [](ScriptedWorkspace& w) {
                            // 200 x 200 inches: beyond any raster the engine makes.
                            PDFDocument document;
                            // The page is 14400 points a side, which is 200 inches at 72 points
                            // per inch. At 216 dpi that would be 200 × 216 = 43200 pixels a side,
                            // and the run must end with the error that the page is too large to
                            // draw.
                            document.insertImagePage(0, makeTextImage({}, QSizeF(72, 72)), QSizeF(14400, 14400));
                            openDocument(w, QStringLiteral("huge.pdf"), document);
                        },
                        0, false, QStringLiteral("Tesseract OCR \u2014 Page 1"), QStringLiteral("Recognizing page 1..."),
                        QStringLiteral("OCR Error: Failed to rasterize PDF page for Tesseract OCR. The page is too large to draw at 216 dpi."),
                        {}}),
    [](const ::testing::TestParamInfo<RecognitionCase>& info) { return std::string(info.param.name); });

// Two whole-document runs on different tabs, where the second starts while the first is still
// running. runningOCRChanged must fire exactly twice, and the result, title and last progress line
// must all come from the three-page bravo run.
TEST(AppWorkspaceState, ALaterRecognitionRunWinsOverAnEarlierOne)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* alpha = openDocument(w, QStringLiteral("alpha.pdf"), *scannedDocument(QStringLiteral("ALPHA"), 2));
    TrelkDocumentSession* bravo = openDocument(w, QStringLiteral("bravo.pdf"), *scannedDocument(QStringLiteral("BRAVO"), 3));
    // The spy counts runningOCRChanged only from this point on.
    QSignalSpy running(w.workspace.get(), &AppWorkspaceState::runningOCRChanged);

    w->setActiveTabID(alpha->id());
    w->runVisionOCR(true);
    EXPECT_TRUE(w->isRunningOCR());
    w->setActiveTabID(bravo->id());
    w->runVisionOCR(true);
    // The title switches to the second run as soon as it starts.
    EXPECT_EQ(w->ocrResultTitle(), QStringLiteral("Tesseract OCR \u2014 Entire Document (3 pages)"));
    w->waitForBackgroundWork();

    EXPECT_FALSE(w->isRunningOCR());
    // On once, off once: the first run's end did not end the second.
    EXPECT_EQ(running.count(), 2);
    EXPECT_TRUE(w->ocrResultText().contains(QStringLiteral("BRAVO PAGE 3"))) << w->ocrResultText().toStdString();
    EXPECT_FALSE(w->ocrResultText().contains(QStringLiteral("ALPHA"))) << w->ocrResultText().toStdString();
    // None of the first run's progress lines ("... of 2...") reached the workspace after the second began.
    EXPECT_TRUE(w->ocrProgressText().endsWith(QStringLiteral(" of 3..."))) << w->ocrProgressText().toStdString();
    EXPECT_EQ(w->ocrResultTitle(), QStringLiteral("Tesseract OCR \u2014 Entire Document (3 pages)"));
}

// The earlier run has ended and its result is on its way when the later run starts: it never lands.
TEST(AppWorkspaceState, AnEarlierRecognitionRunsResultDoesNotLandOverALaterRun)
{
    // The earlier run is let finish in the background, and then the later run is started. The
    // posted events are flushed before checking, so the earlier result would land now if it could.
    // It must not: the later run is still running, with an empty result and its own progress. Both
    // a current-page and a whole-document earlier run are tried.
    ScriptedWorkspace w;
    TrelkDocumentSession* alpha = openDocument(w, QStringLiteral("alpha.pdf"), *scannedDocument(QStringLiteral("ALPHA"), 1));
    TrelkDocumentSession* bravo = openDocument(w, QStringLiteral("bravo.pdf"), *scannedDocument(QStringLiteral("BRAVO"), 2));
    for (const bool allPages : {false, true}) {
        SCOPED_TRACE(allPages);
        w->setActiveTabID(alpha->id());
        w->runVisionOCR(allPages);
        w->waitForBackgroundWorkToReturn();

        w->setActiveTabID(bravo->id());
        w->runVisionOCR(false);
        // This delivers any queued event from the earlier run, including its result, before the
        // checks.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(w->isRunningOCR());
        EXPECT_EQ(w->ocrResultText(), QString());
        EXPECT_EQ(w->ocrProgressText(), QStringLiteral("Recognizing page 1..."));

        w->waitForBackgroundWork();
        EXPECT_FALSE(w->isRunningOCR());
        EXPECT_TRUE(w->ocrResultText().contains(QStringLiteral("BRAVO PAGE 1"))) << w->ocrResultText().toStdString();
        EXPECT_FALSE(w->ocrResultText().contains(QStringLiteral("ALPHA"))) << w->ocrResultText().toStdString();
    }
}

// Deleting a page and inserting a blank one after the run starts leaves the result with both
// original pages' text.
TEST(AppWorkspaceState, RecognitionReadsTheDocumentAsItWasWhenTheRunStarted)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(w, QStringLiteral("scan.pdf"), *scannedDocument(QStringLiteral("ORIGINAL"), 2));
    w->runVisionOCR(true);
    // Edits made meanwhile neither disturb the run nor reach it.
    session->deleteSelectedOrCurrentPage();
    session->insertBlankPageAfterCurrent();
    w->waitForBackgroundWork();
    EXPECT_TRUE(w->ocrResultText().contains(QStringLiteral("ORIGINAL PAGE 1"))) << w->ocrResultText().toStdString();
    EXPECT_TRUE(w->ocrResultText().contains(QStringLiteral("ORIGINAL PAGE 2"))) << w->ocrResultText().toStdString();
}

// MARK: Redaction commands

namespace {

// markText covers each whole line, but the checks look only for the text after each line's first
// space.
const QStringList secrets{QStringLiteral("SSN 123-45-6789"), QStringLiteral("Mail jordan.hale@example.org"),
                          QStringLiteral("Card 4444 5555")};

// Three pages with a public line each; pages 1 and 3 also hold the secrets (two on page 1, one on 3).
TrelkDocumentSession* openDocumentWithSecrets(ScriptedWorkspace& w)
{
    // Each inner list is one page's lines, so secrets 0 and 1 are on the first page and secret 2
    // is on the third.
    w->openFiles({writeTextPDF(w.path(QStringLiteral("file.pdf")),
                               {{QStringLiteral("Public one"), secrets[0], secrets[1]},
                                {QStringLiteral("Public two")},
                                {QStringLiteral("Public three"), secrets[2]}})});
    w->waitForBackgroundWork();
    return w->activeSession();
}

void markText(TrelkDocumentSession& session, const QString& text)
{
    // The text must occur exactly once; the ASSERT ends only this helper, not the calling test.
    const auto found = session.document()->findString(text);
    ASSERT_EQ(found.size(), 1u) << text.toStdString();
    PDFPage page = found.front().pages().front();
    TrelkRedactionAnnotation mark(found.front().boundsForPage(page), QStringLiteral("Redaction"));
    page.addAnnotation(mark.annotation());
    // The mark is pushed as an addedAnnotations step, which is what makes the marks undoable and
    // lets clearing find the steps that name them.
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, mark.annotation()}}));
}

// The pages' extracted text is joined with newlines, so that strings which must be gone after
// applying can be searched for.
QString documentText(const PDFDocument& document)
{
    QString text;
    for (int index = 0; index < document.pageCount(); ++index)
        text += document.pageAtIndex(index).string() + QLatin1Char('\n');
    return text;
}

// `pageCount` pages that draw one content stream, a private line at the top and a public one at
// the bottom; the pages after the first are cropped to their lower half, where only the public line
// shows. Saved in the workspace's folder and opened, with a mark over the first page's private line.
TrelkDocumentSession* openPagesSharingAMarkedContentStream(ScriptedWorkspace& w, int pageCount)
{
    // The objects are numbered from 1 in vector order. Object 2 stays empty until the page
    // references are known, and every page draws content stream 4.
    std::vector<QByteArray> objects = {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
        /* 2 */ "",
        /* 3 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        /* 4 */ streamObject("", "BT /F1 24 Tf 72 700 Td (Private PELICAN) Tj ET BT /F1 24 Tf 72 100 Td (Public line) Tj ET"),
    };
    QByteArray kids;
    for (int page = 0; page < pageCount; ++page) {
        // The next page's object number is the vector size plus one: with the four fixed objects,
        // the first page is 5 0 R and the next is 6 0 R.
        kids += QByteArray::number(static_cast<int>(objects.size()) + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents 4 0 R"
                          + QByteArray(page == 0 ? "" : " /CropBox [0 0 612 396]") + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>";
    w->openFiles({writeFile(w.path(QStringLiteral("Shared.pdf")), assemblePDF(objects))});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    PDFPage page = session->document()->pageAtIndex(0);
    // The mark spans x 60 to 380 and y 690 to 730, over the 24-point private line drawn at (72,
    // 700), and it is on the first page only.
    TrelkRedactionAnnotation mark(QRectF(60, 690, 320, 40), QStringLiteral("Redaction"));
    page.addAnnotation(mark.annotation());
    session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, mark.annotation()}}));
    return session;
}

} // namespace

// Without marks, applying starts no background job and pushes no undo step; it only sets a status
// message.
TEST(AppWorkspaceState, ApplyingWithoutMarksOnlySaysSo)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocumentWithSecrets(w);
    w->applyPendingRedactionsAndFlatten();
    EXPECT_FALSE(w->isApplyingRedactions());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("No pending redaction boxes to apply."));
    EXPECT_TRUE(session->undoStack().empty());
    EXPECT_FALSE(session->isDirty());
}

// Three marks on two pages, with the current page moved to the third so the test can check that
// applying keeps it. A second apply while the first runs is refused with its own message. The
// result is exactly one new undo step with nothing to redo. Undo brings back the marks and the
// text, and redo burns them in again.
TEST(AppWorkspaceState, ApplyingBurnsInEveryMarkAsOneUndoableChange)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocumentWithSecrets(w);
    for (const QString& secret : secrets)
        markText(*session, secret);
    session->setCurrentPageIndex(2);
    // The depth is taken after the marks were pushed, so the expected +1 is the apply step alone.
    const size_t undoDepth = session->undoStack().size();

    w->applyPendingRedactionsAndFlatten();
    EXPECT_TRUE(w->isApplyingRedactions());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Applying redactions..."));
    w->applyPendingRedactionsAndFlatten();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Redactions are already being applied."));
    w->waitForBackgroundWork();

    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(w->isApplyingRedactions());
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Permanently redacted & flattened 3 regions"));
    EXPECT_EQ(session->currentPageIndex(), 2);
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_EQ(session->pageCount(), 3);
    const QString redacted = documentText(*session->document());
    EXPECT_TRUE(redacted.contains(QStringLiteral("Public two")));
    for (const QString& secret : secrets)
        EXPECT_FALSE(redacted.contains(secret.section(QLatin1Char(' '), 1))) << secret.toStdString();
    EXPECT_EQ(session->undoStack().size(), undoDepth + 1);
    EXPECT_FALSE(session->canRedo());

    session->undo();
    EXPECT_EQ(session->pendingRedactionCount(), 3);
    EXPECT_TRUE(documentText(*session->document()).contains(QStringLiteral("123-45-6789")));
    session->redo();
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_FALSE(documentText(*session->document()).contains(QStringLiteral("123-45-6789")));
}

TEST(AppWorkspaceState, OneRegionIsCountedInTheSingular)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocumentWithSecrets(w);
    markText(*session, secrets[2]);
    w->applyPendingRedactionsAndFlatten();
    w->waitForBackgroundWork();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Permanently redacted & flattened 1 region"));
}

// The other pages draw the same marked content stream, so the status counts them as turned into
// pictures: 2 with three pages. For two pages the flattened copy reports it in the singular, 1
// page.
TEST(AppWorkspaceState, ResultLinesCountTheOtherPagesThatBecamePicturesToo)
{
    {
        ScriptedWorkspace w;
        TrelkDocumentSession* session = openPagesSharingAMarkedContentStream(w, 3);
        w->applyPendingRedactionsAndFlatten();
        w->waitForBackgroundWork();
        EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
        EXPECT_EQ(session->statusMessage(),
                  QStringLiteral("Permanently redacted & flattened 1 region; 2 other pages that shared marked content became pictures"));
        EXPECT_FALSE(documentText(*session->document()).contains(QStringLiteral("PELICAN")));
    }
    {
        ScriptedWorkspace w;
        TrelkDocumentSession* session = openPagesSharingAMarkedContentStream(w, 2);
        // The save answer is queued before the panel is presented, because the panel takes it on
        // request.
        w.panels->saveAnswers.push_back(w.path(QStringLiteral("Copy.pdf")));
        w->presentSaveFlattenedCopyPanel();
        w->waitForBackgroundWork();
        EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
        EXPECT_EQ(session->statusMessage(),
                  QStringLiteral("Saved flattened copy: Copy.pdf; 1 other page that shared marked content became a picture"));
    }
}

// The rotation happens before waitForBackgroundWork, so the document changes before the result can
// arrive. The result is refused with an alert, the mark stays pending, the rotation is kept, and
// the undo stack gains only the rotation step.
TEST(AppWorkspaceState, RedactionsOfADocumentChangedMeanwhileAreNotApplied)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocumentWithSecrets(w);
    markText(*session, secrets[0]);
    const size_t undoDepth = session->undoStack().size();
    w->applyPendingRedactionsAndFlatten();
    session->rotateCurrentOrSelectedPages(90); // before the result can arrive
    w->waitForBackgroundWork();

    EXPECT_EQ(w->alertMessage(),
              QStringLiteral("Redaction failed: The document changed while the redactions were being applied. Apply them again."));
    EXPECT_EQ(session->pendingRedactionCount(), 1);
    EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 90);
    EXPECT_EQ(session->undoStack().size(), undoDepth + 1);
    EXPECT_FALSE(session->statusMessage() == QStringLiteral("Applying redactions..."));
}

// setDirty(false) first shows that clearing by itself makes the session dirty. Two marks give a
// plural message and one gives a singular message. A clear with nothing to clear sets no status
// and leaves the revision unchanged.
TEST(AppWorkspaceState, ClearingRemovesEveryMarkWithoutUndo)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocumentWithSecrets(w);
    markText(*session, secrets[0]);
    markText(*session, secrets[2]);
    session->setDirty(false);

    w->clearAllPendingRedactions();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Cleared 2 pending redaction marks"));
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*session->document()), 0);
    EXPECT_TRUE(session->isDirty());
    // No step records the clearing, and the steps that added the marks went with them.
    EXPECT_FALSE(session->canUndo());
    // Clearing removes the marks but not the text beneath them.
    EXPECT_TRUE(documentText(*session->document()).contains(QStringLiteral("123-45-6789")));

    markText(*session, secrets[1]);
    w->clearAllPendingRedactions();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Cleared 1 pending redaction mark"));

    // The status is reset so the test can see that a clear with no marks sets none.
    session->setStatusMessage(std::nullopt);
    const qint64 revision = session->documentRevision();
    w->clearAllPendingRedactions();
    EXPECT_FALSE(session->statusMessage().has_value());
    EXPECT_EQ(session->documentRevision(), revision);
}

// Clearing records no undo step, and the marks it removed never come back; the history lets go of
// every step that names one of them, whatever kind of step, so that no undo or redo fails after it.
TEST(AppWorkspaceState, AfterClearingMarksNoUndoOrRedoFails)
{
    struct Case {
        const char* name;
        // Builds the history on the session (marks on secrets[0], page 1, and secrets[2], page 3).
        std::function<void(TrelkDocumentSession&)> edit;
        // The steps undo and then redo can take after the clearing.
        int undoSteps;
    };
    // addRectangle puts a square on the page and returns the page and annotation pair for an undo
    // record; it pushes no step itself.
    const auto addRectangle = [](TrelkDocumentSession& session, int pageIndex) {
        PDFPage page = session.document()->pageAtIndex(pageIndex);
        PDFAnnotation rectangle(QRectF(100, 100, 50, 40), PDFAnnotationSubtype::square);
        page.addAnnotation(rectangle);
        return std::pair{page, rectangle};
    };
    // undoSteps counts the steps that remain after clearing. Undo walks them all and redo walks
    // them all back, so both loops must reach the same count.
    const std::vector<Case> cases = {
        {"a mark added", [](TrelkDocumentSession& s) { markText(s, secrets[0]); }, 0},
        {"a mark added with a rectangle in one step",
         [&](TrelkDocumentSession& s) {
             markText(s, secrets[0]);
             // The first mark is undone, and the same text is marked again together with a
             // rectangle in one addedAnnotations step.
             s.undo();
             const auto found = s.document()->findString(secrets[0]);
             PDFPage page = found.front().pages().front();
             TrelkRedactionAnnotation again(found.front().boundsForPage(page), QStringLiteral("Redaction"));
             page.addAnnotation(again.annotation());
             const auto rectangle = addRectangle(s, 0);
             s.pushUndo(TrelkUndoRecord::addedAnnotations({rectangle, {page, again.annotation()}}));
         },
         1},
        {"a mark moved",
         [](TrelkDocumentSession& s) {
             markText(s, secrets[2]);
             PDFPage page = s.document()->pageAtIndex(2);
             PDFAnnotation mark = page.annotations().back();
             const QRectF before = mark.bounds();
             mark.setBounds(before.translated(10, 10));
             s.pushUndo(TrelkUndoRecord::movedAnnotation(page, mark, before, mark.bounds()));
         },
         0},
        {"a mark deleted and brought back",
         [](TrelkDocumentSession& s) {
             markText(s, secrets[0]);
             PDFPage page = s.document()->pageAtIndex(0);
             const PDFAnnotation mark = page.annotations().back();
             page.removeAnnotation(mark);
             s.pushUndo(TrelkUndoRecord::removedAnnotation(page, mark));
             // Undoing the removal brings the mark back and leaves the removal step to redo.
             s.undo();
         },
         0},
        {"a mark before a page inserted ahead of its page",
         [](TrelkDocumentSession& s) {
             markText(s, secrets[2]);
             s.setCurrentPageIndex(0);
             // The blank page inserted after the first page moves the marked third page to index
             // 3; the insert step itself names no mark.
             s.insertBlankPageAfterCurrent();
         },
         1},
        {"a rectangle added after a mark",
         [&](TrelkDocumentSession& s) {
             markText(s, secrets[0]);
             s.pushUndo(TrelkUndoRecord::addedAnnotations({addRectangle(s, 2)}));
         },
         1},
    };
    const QString undoFailure = QStringLiteral("The last change could not be undone.");
    const QString redoFailure = QStringLiteral("The change could not be redone.");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedWorkspace w;
        TrelkDocumentSession* session = openDocumentWithSecrets(w);
        c.edit(*session);
        ASSERT_GT(session->pendingRedactionCount(), 0);
        w->clearAllPendingRedactions();
        ASSERT_EQ(session->pendingRedactionCount(), 0);

        // The status is cleared before each step, so a failure message can only come from that
        // step. After every step, neither the session nor the engine's count of the document may
        // see a pending mark.
        const auto step = [&](bool isUndo) {
            session->setStatusMessage(std::nullopt);
            isUndo ? session->undo() : session->redo();
            EXPECT_NE(session->statusMessage(), isUndo ? undoFailure : redoFailure);
            EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*session->document()), 0);
            EXPECT_EQ(session->pendingRedactionCount(), 0);
        };
        int undone = 0;
        // The cap of ten ends the loop if canUndo never turns false.
        while (session->canUndo() && undone < 10) {
            step(true);
            ++undone;
        }
        EXPECT_EQ(undone, c.undoSteps);
        int redone = 0;
        while (session->canRedo() && redone < 10) {
            step(false);
            ++redone;
        }
        EXPECT_EQ(redone, c.undoSteps);
    }
}

// Another program's redaction annotations, left in the file to be applied, are pending marks: the
// banner counts them, Apply burns them in and Clear removes them.
TEST(AppWorkspaceState, AnotherProgramsRedactionsArePendingMarks)
{
    // The redact annotation is written with PDFDocument directly, not through
    // TrelkRedactionAnnotation, and the same file is used for both apply and clear.
    for (const bool apply : {true, false}) {
        SCOPED_TRACE(apply ? "apply" : "clear");
        ScriptedWorkspace w;
        {
            auto document = PDFDocument::openFile(writeTextPDF(w.path(QStringLiteral("source.pdf")), {{QStringLiteral("Public one"), secrets[0]}}));
            const auto found = document->findString(secrets[0]);
            ASSERT_EQ(found.size(), 1u);
            PDFPage page = document->pageAtIndex(0);
            PDFAnnotation redaction(found.front().boundsForPage(page), PDFAnnotationSubtype::redact);
            page.addAnnotation(redaction);
            // The scope ends before the open, so this document is released before the workspace
            // reads the file.
            ASSERT_NO_THROW(document->write(w.path(QStringLiteral("file.pdf"))));
        }
        w->openFiles({w.path(QStringLiteral("file.pdf"))});
        w->waitForBackgroundWork();
        TrelkDocumentSession* session = w->activeSession();
        // The plain redact annotation in the file counts as a pending mark once the file is
        // opened.
        EXPECT_EQ(session->pendingRedactionCount(), 1);

        if (apply) {
            w->applyPendingRedactionsAndFlatten();
            w->waitForBackgroundWork();
            EXPECT_EQ(session->statusMessage(), QStringLiteral("Permanently redacted & flattened 1 region"));
            EXPECT_FALSE(documentText(*session->document()).contains(QStringLiteral("123-45-6789")));
        } else {
            w->clearAllPendingRedactions();
            EXPECT_EQ(session->statusMessage(), QStringLiteral("Cleared 1 pending redaction mark"));
            // Clearing removes the annotation itself but leaves the text it covered.
            EXPECT_TRUE(session->document()->pageAtIndex(0).annotations().empty());
            EXPECT_TRUE(documentText(*session->document()).contains(QStringLiteral("123-45-6789")));
        }
        EXPECT_EQ(session->pendingRedactionCount(), 0);
    }
}
