/*
 * Tests for the compress sheet. Each test builds the sheet over a document through the fixture,
 * clicks its named buttons, and reads back what its named widgets show. The fixture's helpers pick
 * a preset by clicking its row and run the analysis to completion. After that, the apply and save
 * buttons act on the finished result. Saved copies are checked from outside with pdfimages and a
 * qpdf check, and the session shows whether the open tab, its undo stack and its status line
 * changed.
 */
#include "Sheets/CompressPDFSheet.h"

#include "Engine/PDFExportEngine.h"
#include "Models/ByteCountFormatter.h"
#include "Widgets/SheetParts.h"
#include "Sheets/SheetTestSupport.h"
#include "Support/HandMadePDF.h"
#include "Support/ImagePDFs.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Takes SheetFixture's constructors unchanged. The tests pass a document, then optionally a
// display name and a file path, and use the sheet, session and workspace it sets up.
struct Fixture : SheetFixture<CompressPDFSheet> {
    using SheetFixture::SheetFixture;

    // Selects a preset the way a user would, by clicking the row whose title equals the preset's
    // raw value. It then checks that the sheet took the preset. A failed assertion here ends only
    // this helper, not the calling test.
    void choose(CompressionPreset preset)
    {
        for (SheetChoiceRow* row : sheet->findChildren<SheetChoiceRow*>(QStringLiteral("presetRow"))) {
            if (row->title() == rawValue(preset))
                row->click();
        }
        ASSERT_EQ(sheet->preset(), preset);
    }

    // The outcome arrives as a queued call, so waiting for the background work is what lets the
    // result card, error line or size line appear. Every check of the sheet's result depends on
    // this wait.
    void runToTheEnd()
    {
        click(*sheet, QStringLiteral("analyzeButton"));
        sheet->waitForBackgroundWork();
        ASSERT_FALSE(sheet->isWorking());
    }
};

// The encoding and x resolution of every image pdfimages lists.
QStringList imageResolutions(const QString& path)
{
    // Column 8 of a "pdfimages -list" row is the encoding and column 12 the x resolution. For
    // example, a JPEG image at 150 ppi becomes "jpeg@150".
    QStringList found;
    // The first two lines of the listing are the header and its rule, so mid(2) skips them.
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        // simplified() collapses the padding between columns to single spaces, so split() yields
        // one entry per column. Short or blank lines, such as the trailing empty one, have fewer
        // than 14 columns and are left out.
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        if (columns.size() >= 14)
            found.append(columns[8] + QLatin1Char('@') + columns[12]);
    }
    return found;
}

} // namespace

TEST(CompressPDFSheet, OpensWithTheBalancedPresetAndNothingButTheAnalyzeButton)
{
    Fixture f(TestDocuments::numberedDocument(2));
    EXPECT_EQ(f.sheet->size(), QSize(490, 400));
    EXPECT_EQ(f.sheet->preset(), CompressionPreset::balanced);
    // A " *" suffix marks the selected row, so the expected list checks both the order of the rows
    // and which one is chosen.
    QStringList titles;
    for (SheetChoiceRow* row : f.sheet->findChildren<SheetChoiceRow*>(QStringLiteral("presetRow")))
        titles.append(row->title() + (row->isSelected() ? QStringLiteral(" *") : QString()));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Email Ready (Compact)"), QStringLiteral("Balanced (Standard) *"),
                                   QStringLiteral("High Clarity (Light)")}));
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("analyzeButton")));
    // Before any run, only the analyze button is visible; each of these widgets must stay hidden.
    for (const char* hidden : {"applyButton", "saveButton", "resultCard", "workingRow", "errorLine", "lockedNotice"})
        EXPECT_FALSE(shows(*f.sheet, QString::fromLatin1(hidden))) << hidden;
}

TEST(CompressPDFSheet, WhileWorkingItNamesThePageCount)
{
    // One page and twelve pages check the singular and plural forms of the working text.
    for (const auto& [pages, text] : {std::pair{1, "Optimizing 1 page..."}, std::pair{12, "Optimizing 12 pages..."}}) {
        Fixture f(TestDocuments::numberedDocument(pages));
        click(*f.sheet, QStringLiteral("analyzeButton"));
        // The outcome arrives as a queued call: until events run, the run is under way.
        EXPECT_TRUE(f.sheet->isWorking());
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("workingText")), QString::fromLatin1(text));
        EXPECT_FALSE(child<QAbstractButton>(*f.sheet, QStringLiteral("analyzeButton"))->isEnabled());
        // Once the run has finished, the working row goes away again.
        f.sheet->waitForBackgroundWork();
        EXPECT_FALSE(shows(*f.sheet, QStringLiteral("workingRow")));
    }
}

// Each preset rasterises at its own resolution; the card shows the sizes of the document before and
// of the copy that "Save Compressed Copy..." then writes.
TEST(CompressPDFSheet, EachPresetShowsTheSizesOfTheCopyItSaves)
{
    // Every preset run compresses the same source, so each copy is compared against one original
    // size.
    const std::shared_ptr<PDFDocument> source = photoDocument(2);
    const qint64 originalBytes = source->dataRepresentation().size();
    // Each preset is paired with the resolution its images must have in the saved copy.
    for (const auto& [preset, dpi] : {std::pair{CompressionPreset::emailCompact, 110}, std::pair{CompressionPreset::balanced, 150},
                                      std::pair{CompressionPreset::highClarity, 200}}) {
        SCOPED_TRACE(rawValue(preset).toStdString());
        Fixture f(source);
        f.choose(preset);
        f.runToTheEnd();
        ASSERT_TRUE(shows(*f.sheet, QStringLiteral("resultCard")));
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("resultTitle")), QStringLiteral("Optimization Ready"));
        EXPECT_EQ(child<QAbstractButton>(*f.sheet, QStringLiteral("applyButton"))->text(), QStringLiteral("Apply to Open Tab"));

        const QString path = f.workspace.path(QStringLiteral("copy.pdf"));
        // The scripted panel answers the next save request with this path.
        f.workspace.panels->saveAnswers = {path};
        click(*f.sheet, QStringLiteral("saveButton"));
        ASSERT_TRUE(QFileInfo::exists(path));
        const qint64 compressedBytes = QFileInfo(path).size();
        ASSERT_LT(compressedBytes, originalBytes);
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("sizeLine")),
                  ByteCountFormatter::fileStyle(originalBytes) + QStringLiteral(" \u2192 ") + ByteCountFormatter::fileStyle(compressedBytes));
        // The badge shows the saving rounded to whole percent. For example, 1000 bytes compressed
        // to 623 bytes is 37.7%, which rounds to 38 and shows as "-38%".
        const int percent = int(std::lround(double(originalBytes - compressedBytes) * 100.0 / double(originalBytes)));
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("savingsBadge")), QStringLiteral("-%1%").arg(percent));

        // The photo document has two pages, so the copy must hold exactly two JPEG images, both at
        // the preset's resolution.
        EXPECT_EQ(imageResolutions(path), QStringList(2, QStringLiteral("jpeg@%1").arg(dpi)));
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
        EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
        EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Saved compressed copy: copy.pdf"));
        const FilePanelRequest& request = f.workspace.panels->requests.back();
        EXPECT_EQ(request.title, QStringLiteral("Save Compressed PDF"));
        EXPECT_EQ(request.proposedName, QStringLiteral("Report (Compressed).pdf"));
        // The open document stays as it was.
        EXPECT_EQ(f.session->document(), source);
        // Saving a copy adds no undo step and leaves the tab's document as it was.
        EXPECT_FALSE(f.session->canUndo());
    }
}

// A text page redrawn as an image only grows: the sheet says so, and the tab keeps the original
// unless the user applies it all the same.
TEST(CompressPDFSheet, ALargerResultSaysSoAndKeepsTheOriginalUntilAppliedAnyway)
{
    // A single text page, redrawn as a raster image, comes out larger than the original.
    const std::shared_ptr<PDFDocument> source = TestDocuments::numberedDocument(1);
    Fixture f(source);
    f.runToTheEnd();
    EXPECT_EQ(shownText(*f.sheet, QStringLiteral("resultTitle")), QStringLiteral("Larger Than the Original"));
    const QString sizes = shownText(*f.sheet, QStringLiteral("sizeLine"));
    EXPECT_TRUE(sizes.startsWith(ByteCountFormatter::fileStyle(source->dataRepresentation().size()) + QStringLiteral(" \u2192 ")))
        << sizes.toStdString();
    // The badge must be a plus sign followed by a positive whole percent with no leading zero,
    // such as "+240%".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\+[1-9][0-9]*%$")).match(shownText(*f.sheet, QStringLiteral("savingsBadge"))).hasMatch())
        << shownText(*f.sheet, QStringLiteral("savingsBadge")).toStdString();
    EXPECT_EQ(child<QAbstractButton>(*f.sheet, QStringLiteral("applyButton"))->text(), QStringLiteral("Apply Anyway"));
    EXPECT_EQ(f.session->document(), source);
    EXPECT_FALSE(f.session->isDirty());

    // Apply Anyway replaces the tab's document even though the result is larger, and the page
    // count stays the same.
    click(*f.sheet, QStringLiteral("applyButton"));
    EXPECT_NE(f.session->document(), source);
    EXPECT_EQ(f.session->pageCount(), 1);
}

// Before is the size of the file the user has on disk, not of the document as the program would
// write it; where there is no such file (none yet, or unsaved changes) the card says what it shows.
TEST(CompressPDFSheet, TheSizeBeforeIsTheFileOnDiskOrSaysWhatItIs)
{
    // Written by another program: its content stream stored uncompressed, so the file on disk is far
    // larger than the program's own saved form of it.
    QByteArray content = "BT /F1 24 Tf 72 700 Td (Padded page) Tj ET\n";
    // These 1500 comment lines make the stored content stream large, while the program's own saved
    // form of the same page stays small.
    for (int line = 0; line < 1500; ++line)
        content += "% a comment line the writer left in the page's content stream\n";
    const QByteArray file = assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                                         "/Contents 4 0 R >>",
                                         streamObject({}, content), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    struct Case {
        const char* name;
        bool withFile;
        bool changed;
        QString note;
    };
    for (const Case& c : {Case{"a file as it is on disk", true, false, QString()},
                          Case{"a file with unsaved changes", true, true, QStringLiteral("Before: as saved with the unsaved changes")},
                          Case{"no file", false, false, QStringLiteral("Before: as it would be saved (no file yet)")}}) {
        SCOPED_TRACE(c.name);
        ScriptedWorkspace scratch;
        const QString path = scratch.path(QStringLiteral("padded.pdf"));
        ASSERT_FALSE(writeFile(path, file).isEmpty());
        auto document = PDFDocument::openFile(path);
        ASSERT_TRUE(document);
        const qint64 savedForm = document->dataRepresentation().size();
        ASSERT_LT(ByteCountFormatter::fileStyle(savedForm), ByteCountFormatter::fileStyle(file.size()));
        // An empty path means the session has no file on disk.
        Fixture f(document, QStringLiteral("padded.pdf"), c.withFile ? path : QString());
        // Rotating a page gives the session unsaved changes, so the file on disk no longer matches
        // the document.
        if (c.changed)
            f.session->rotateCurrentOrSelectedPages(90);
        f.runToTheEnd();
        const QString sizes = shownText(*f.sheet, QStringLiteral("sizeLine"));
        // With no note expected, the size before must be the size of the file on disk, and no note
        // is shown.
        if (c.note.isEmpty()) {
            EXPECT_TRUE(sizes.startsWith(ByteCountFormatter::fileStyle(QFileInfo(path).size()) + QStringLiteral(" \u2192 ")))
                << sizes.toStdString();
            EXPECT_FALSE(shows(*f.sheet, QStringLiteral("sizeNote")));
        } else {
            EXPECT_EQ(shownText(*f.sheet, QStringLiteral("sizeNote")), c.note);
        }
    }
}

// Every preset draws the pages as pictures, and the sheet says what that costs.
TEST(CompressPDFSheet, ItSaysThatTextCanNoLongerBeSelected)
{
    Fixture f(TestDocuments::numberedDocument(1));
    // Every preset shows the same text-layer notice.
    for (const CompressionPreset preset : allCases<CompressionPreset>()) {
        f.choose(preset);
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("textLayerNotice")),
                  QStringLiteral("Every page becomes a picture: its text can no longer be selected, searched or copied."));
    }
    f.runToTheEnd();
    // The lambda runs at once: it answers the save panel, clicks save, and returns the path that
    // readFile then loads.
    const auto compressed = PDFDocument::fromData(readFile([&] {
        const QString path = f.workspace.path(QStringLiteral("copy.pdf"));
        f.workspace.panels->saveAnswers = {path};
        click(*f.sheet, QStringLiteral("saveButton"));
        return path;
    }()));
    ASSERT_TRUE(compressed);
    // The saved copy's page has only whitespace as text, or none at all, since it is now a
    // picture.
    EXPECT_TRUE(compressed->pageAtIndex(0).string().trimmed().isEmpty());
}

TEST(CompressPDFSheet, ApplyReplacesTheTabAsOneUndoableStepOnTheSamePage)
{
    const std::shared_ptr<PDFDocument> source = photoDocument(3);
    const QByteArray before = source->dataRepresentation();
    Fixture f(source);
    // Page index 1 is the second page. Both apply and undo must keep the tab on it.
    f.session->goToPage(1);
    f.runToTheEnd();
    // The part after the arrow is the compressed size, which the status message must repeat word
    // for word.
    const QString after = shownText(*f.sheet, QStringLiteral("sizeLine")).section(QStringLiteral(" \u2192 "), 1);

    click(*f.sheet, QStringLiteral("applyButton"));
    EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
    ASSERT_NE(f.session->document(), source);
    EXPECT_EQ(f.session->pageCount(), 3);
    EXPECT_EQ(f.session->currentPageIndex(), 1);
    EXPECT_TRUE(f.session->isDirty());
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Compressed PDF to ") + after);
    EXPECT_LT(f.session->document()->dataRepresentation().size(), before.size());
    // Applying adds exactly one undo step, and undoing it restores the original bytes exactly.
    ASSERT_EQ(f.session->undoStack().size(), 1u);

    f.session->undo();
    EXPECT_EQ(f.session->document()->dataRepresentation(), before);
    EXPECT_EQ(f.session->currentPageIndex(), 1);
}

// The undo step must hold the document the result was made from: a document changed after the
// run is not replaced.
TEST(CompressPDFSheet, ApplyIsRefusedWhenTheDocumentChangedAfterTheRun)
{
    const std::shared_ptr<PDFDocument> source = photoDocument(2);
    Fixture f(source);
    f.runToTheEnd();
    // This rotation comes after the run, so the result no longer matches the tab's document, and
    // apply must leave both the document and the undo stack as they were.
    f.session->rotateCurrentOrSelectedPages(90);
    const size_t undoSteps = f.session->undoStack().size();

    click(*f.sheet, QStringLiteral("applyButton"));
    EXPECT_EQ(f.session->document(), source);
    EXPECT_EQ(f.session->undoStack().size(), undoSteps);
    EXPECT_TRUE(f.sheet->result() != QDialog::Accepted);
    EXPECT_TRUE(shownText(*f.sheet, QStringLiteral("errorLine")).startsWith(QStringLiteral("The document changed")));
}

TEST(CompressPDFSheet, ChoosingAPresetAgainDropsTheResult)
{
    Fixture f(TestDocuments::numberedDocument(1));
    f.runToTheEnd();
    ASSERT_TRUE(shows(*f.sheet, QStringLiteral("resultCard")));
    // Balanced is already selected, yet clicking its row again still hides the result and both
    // buttons.
    f.choose(CompressionPreset::balanced);
    for (const char* hidden : {"resultCard", "applyButton", "saveButton"})
        EXPECT_FALSE(shows(*f.sheet, QString::fromLatin1(hidden))) << hidden;
}

TEST(CompressPDFSheet, ADocumentWithoutPagesShowsTheEngineError)
{
    // A document with no pages fails in the engine, and the sheet shows the engine's message.
    Fixture f(std::make_shared<PDFDocument>());
    f.runToTheEnd();
    EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")),
              QStringLiteral("Failed to generate PDF output data. The document has no pages."));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("resultCard")));
}

TEST(CompressPDFSheet, ACancelledSaveKeepsTheSheetWithItsResult)
{
    // The proposed name inserts " (Compressed)" before only the last suffix: "Report.final.pdf"
    // becomes "Report.final (Compressed).pdf".
    Fixture f(TestDocuments::numberedDocument(1), QStringLiteral("Report.final.pdf"));
    f.runToTheEnd();
    // With no answer given to the save panel, the save counts as cancelled, so the sheet stays
    // open and no status is set.
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_EQ(f.workspace.panels->requests.back().proposedName, QStringLiteral("Report.final (Compressed).pdf"));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("resultCard")));
    EXPECT_FALSE(f.session->statusMessage().has_value());
}

// A failed write leaves the file that was there and keeps the sheet open with the reason.
TEST(CompressPDFSheet, AFailedWriteKeepsTheExistingFileAndSaysWhy)
{
    Fixture f(TestDocuments::numberedDocument(1));
    f.runToTheEnd();
    const QString folder = f.workspace.path(QStringLiteral("locked-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/copy.pdf");
    writeFile(path, "old bytes");
    // The folder is made unwritable only while this object exists, so the save must fail and the
    // old bytes must stay in place.
    TestDocuments::UnwritableFolder unwritable(folder);
    ASSERT_TRUE(unwritable.isUnwritable());
    f.workspace.panels->saveAnswers = {path};
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_EQ(readFile(path), QByteArray("old bytes"));
    // The error line names the file it could not write.
    EXPECT_TRUE(shownText(*f.sheet, QStringLiteral("errorLine")).contains(QStringLiteral("copy.pdf")));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(f.session->statusMessage().has_value());
}

TEST(CompressPDFSheet, ALockedDocumentIsNotCompressedUntilUnlocked)
{
    // The shared check for locked documents drives the analyze button through locking and
    // unlocking.
    expectLockedUntilUnlocked<CompressPDFSheet>(QStringLiteral("analyzeButton"));
}

// Stopping, or closing the sheet, ends the run; what it would have delivered is dropped.
TEST(CompressPDFSheet, StoppingOrClosingDropsTheRun)
{
    for (const char* how : {"stopButton", "closeButton"}) {
        SCOPED_TRACE(how);
        const std::shared_ptr<PDFDocument> source = photoDocument(2);
        Fixture f(source);
        click(*f.sheet, QStringLiteral("analyzeButton"));
        // Stop or close is clicked right after analyze, while the run is still under way.
        click(*f.sheet, QString::fromLatin1(how));
        f.sheet->waitForBackgroundWork();
        EXPECT_FALSE(f.sheet->isWorking());
        EXPECT_FALSE(shows(*f.sheet, QStringLiteral("resultCard")));
        EXPECT_FALSE(shows(*f.sheet, QStringLiteral("errorLine")));
        // Neither a result card nor an error appears, and the tab keeps its original document.
        EXPECT_EQ(f.session->document(), source);
    }
}

// The saved copy is the compression's own file, without the document's passwords: for an
// encrypted document the sheet says so before anything is saved.
TEST(CompressPDFSheet, TheCopyOfAnEncryptedDocumentIsSaidToHaveNoPassword)
{
    QTemporaryDir folder;
    // Once unlocked, the encrypted document can be compressed, and the sheet can know it was
    // protected.
    const std::shared_ptr<PDFDocument> encrypted = lockedDocument(folder.filePath(QStringLiteral("secret.pdf")), QStringLiteral("pw"));
    ASSERT_TRUE(encrypted->unlock(QStringLiteral("pw")));
    for (const auto& [document, warned] : {std::pair{encrypted, true}, std::pair{TestDocuments::numberedDocument(2), false}}) {
        SCOPED_TRACE(warned ? "encrypted" : "plain");
        Fixture f(document);
        // The notice appears only once a run has finished, never before.
        EXPECT_FALSE(shows(*f.sheet, QStringLiteral("unprotectedNotice")));
        f.runToTheEnd();
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("unprotectedNotice")),
                  warned ? QStringLiteral("The copy will not be password-protected.") : QStringLiteral("(hidden)"));

        const QString path = f.workspace.path(QStringLiteral("copy.pdf"));
        f.workspace.panels->saveAnswers = {path};
        click(*f.sheet, QStringLiteral("saveButton"));
        const auto copy = PDFDocument::openFile(path);
        ASSERT_TRUE(copy);
        // For both documents, the copy opens with no password and is not encrypted.
        EXPECT_FALSE(copy->isEncrypted());
        EXPECT_FALSE(copy->isLocked());
    }
}

// 200 by 200 inches: no raster of it is drawn at any preset's resolution.
TEST(CompressPDFSheet, APageTooLargeToDrawSaysWhich)
{
    auto document = std::make_shared<PDFDocument>();
    // The page is 14400 points on each side, which is 200 inches. At the lowest preset, 110 dpi,
    // that would be a raster of 22000 pixels per side.
    document->insertImagePage(0, makeTextImage({}, QSizeF(72, 72)), QSizeF(14400, 14400));
    Fixture f(document);
    f.runToTheEnd();
    // The message names the page by its 1-based number and the selected preset's resolution,
    // rounded to whole dpi.
    EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")),
              QStringLiteral("Failed to generate PDF output data. Page 1: The page is too large to draw at %1 dpi.")
                  .arg(std::lround(dpi(f.sheet->preset()))));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("resultCard")));
}
