/*
 * Drives the image export sheet through a fixture that opens it on a test document, answers its
 * save and folder panels from scripted lists and waits for its background work. Tests choose
 * scope, resolution and format through the sheet's own widgets and then export. They check the
 * panel request recorded, the files written, the dialog result and the session's status message.
 * Failure cases check that the red error line carries the reason and that the target folder stays
 * empty.
 */
#include "Sheets/ExportImagesSheet.h"

#include "Widgets/SheetParts.h"
#include "Sheets/SheetTestSupport.h"
#include "Support/ImagePDFs.h"
#include "Support/OutsideChanges.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

struct Fixture : SheetFixture<ExportImagesSheet> {
    using SheetFixture::SheetFixture;

    // Scope rows share one object name and are taken by position; the tests treat position 0 as
    // current page, 1 as selected pages and 2 as all pages, the order the sheet lists them in.
    SheetChoiceRow* scopeRow(int position) const
    {
        return sheet->findChildren<SheetChoiceRow*>(QStringLiteral("scopeRow")).at(position);
    }
    // Chips share one object name, so the one wanted is found by its visible label; null comes
    // back when no chip has that label.
    QAbstractButton* formatChip(const QString& label) const
    {
        for (QAbstractButton* chip : sheet->findChildren<QAbstractButton*>(QStringLiteral("formatChip"))) {
            if (chip->text() == label)
                return chip;
        }
        return nullptr;
    }
    void chooseResolution(const QString& label)
    {
        // findText gives -1 for a label the picker lacks, and setCurrentIndex(-1) leaves no item
        // current, so the labels passed must match the picker's items exactly.
        auto* picker = child<QComboBox>(*sheet, QStringLiteral("resolutionPicker"));
        picker->setCurrentIndex(picker->findText(label));
    }
    QString exportButtonTitle() const { return child<QAbstractButton>(*sheet, QStringLiteral("exportButton"))->text(); }
    void exportAndWait()
    {
        click(*sheet, QStringLiteral("exportButton"));
        sheet->waitForBackgroundWork();
    }
    QString folder(const QString& name)
    {
        const QString path = workspace.path(name);
        QDir().mkpath(path);
        return path;
    }
};

QStringList fileNames(const QString& folder)
{
    // Hidden entries and folders are listed too, so a leftover dot-named staging entry would show
    // in any comparison. QDir::Name sorts by name, which puts "Report-Page-002 (2).jpg" before
    // "Report-Page-002.jpg" because a space sorts before a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::AllDirs, QDir::Name);
}

} // namespace

TEST(ExportImagesSheet, OpensOnTheCurrentPageAsPNGAt216DPI)
{
    Fixture f(TestDocuments::numberedDocument(4));
    // goToPage and the selection take zero-based indices: index 2 shows as "Page 3", and indices
    // {0, 3} count as 2 selected, while the sheet still opens with the current page chosen.
    f.session->goToPage(2);
    f.session->setSelectedPageIndices({0, 3});
    EXPECT_EQ(f.sheet->size(), QSize(480, 370));
    EXPECT_EQ(shownText(*f.sheet, QStringLiteral("resolutionHeading")), QStringLiteral("Resolution: 216 DPI"));
    EXPECT_EQ(f.sheet->format(), ImageExportFormat::png);
    EXPECT_EQ(f.sheet->scope(), ExportPageScope::currentPage);
    EXPECT_TRUE(f.scopeRow(0)->isSelected());
    QStringList rows;
    for (int position = 0; position < 3; ++position)
        rows.append(f.scopeRow(position)->title());
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Current Page (Page 3)"), QStringLiteral("Selected Pages (2 selected)"),
                                 QStringLiteral("All Pages (4 total)")}));
    // The button title counts the pages of the chosen scope: 1 for the current page, 2 for the
    // selection, 4 for the whole document.
    EXPECT_EQ(f.exportButtonTitle(), QStringLiteral("Export 1 Page..."));
    f.scopeRow(1)->click();
    EXPECT_EQ(f.exportButtonTitle(), QStringLiteral("Export 2 Pages..."));
    f.scopeRow(2)->click();
    EXPECT_EQ(f.exportButtonTitle(), QStringLiteral("Export 4 Pages..."));
}

// One page goes through the save panel into one file of the chosen format and resolution.
TEST(ExportImagesSheet, OnePageIsWrittenAtTheChosenResolutionAndFormat)
{
    struct Case {
        const char* resolution;
        const char* format;
        QSize pixels;
        QByteArray readerFormat;
        const char* suffix;
    };
    // Pixel sizes follow a 612 by 792 point page scaled by dpi / 72: at 144 dpi 612 × 2 = 1224 by
    // 792 × 2 = 1584, at 216 dpi ×3 gives 1836 by 2376, and at 300 dpi 612 × 300 / 72 = 2550 by
    // 3300.
    const Case cases[] = {
        {"144 DPI (2x HiDPI)", "PNG (Lossless)", QSize(1224, 1584), "png", "png"},
        {"216 DPI (3x HiDPI)", "JPG (Compact)", QSize(1836, 2376), "jpeg", "jpg"},
        {"300 DPI (Print)", "PNG (Lossless)", QSize(2550, 3300), "png", "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        // A fresh fixture per case keeps panel requests and results of one case out of the next;
        // page index 6 is named "Page 7" in the panel title and the proposed file name.
        Fixture f(TestDocuments::numberedDocument(9));
        f.session->goToPage(6);
        f.chooseResolution(QString::fromLatin1(c.resolution));
        f.formatChip(QString::fromLatin1(c.format))->click();
        const QString path = f.workspace.path(QStringLiteral("page.") + QString::fromLatin1(c.suffix));
        f.workspace.panels->saveAnswers = {path};
        f.exportAndWait();

        const FilePanelRequest& request = f.workspace.panels->requests.back();
        EXPECT_EQ(request.title, QStringLiteral("Export Page 7 as ") + QString::fromLatin1(c.suffix).toUpper());
        EXPECT_EQ(request.proposedName, QStringLiteral("Report-Page-7.") + QString::fromLatin1(c.suffix));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.readerFormat);
        EXPECT_EQ(reader.size(), c.pixels);
        EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
        EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Exported page.") + QString::fromLatin1(c.suffix));
    }
}

TEST(ExportImagesSheet, SeveralPagesGoIntoTheChosenFolderOneFileEach)
{
    // The slash in the document name cannot stand in a file name; the expected names show it
    // turned into a hyphen, with page numbers padded to three digits.
    Fixture f(TestDocuments::numberedDocument(3), QStringLiteral("Q1/Q2 Report.pdf"));
    f.scopeRow(2)->click();
    f.chooseResolution(QStringLiteral("144 DPI (2x HiDPI)"));
    const QString folder = f.folder(QStringLiteral("out"));
    f.workspace.panels->folderAnswers = {folder};
    f.exportAndWait();

    const FilePanelRequest& request = f.workspace.panels->requests.back();
    EXPECT_EQ(request.title, QStringLiteral("Choose Destination Folder for 3 Images"));
    EXPECT_EQ(request.prompt, QStringLiteral("Export Here"));
    EXPECT_EQ(fileNames(folder), (QStringList{QStringLiteral("Q1-Q2 Report-Page-001.png"), QStringLiteral("Q1-Q2 Report-Page-002.png"),
                                              QStringLiteral("Q1-Q2 Report-Page-003.png")}));
    EXPECT_EQ(QImage(folder + QStringLiteral("/Q1-Q2 Report-Page-002.png")).size(), QSize(1224, 1584));
    EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Exported 3 HiDPI PNG images"));
}

// Files already in the folder stay as they are; the new image takes a numbered name beside them.
TEST(ExportImagesSheet, AFolderExportNeverReplacesAnExistingFile)
{
    Fixture f(TestDocuments::numberedDocument(2));
    f.session->setSelectedPageIndices({0, 1});
    f.scopeRow(1)->click();
    f.formatChip(QStringLiteral("JPG (Compact)"))->click();
    const QString folder = f.folder(QStringLiteral("out"));
    // Two files already hold the plain and " (2)" names for page 2, so the export must go on to "
    // (3)"; their contents are read back to show both were left unchanged. Page 1 meets no clash
    // and keeps its plain name.
    writeFile(folder + QStringLiteral("/Report-Page-002.jpg"), "mine");
    writeFile(folder + QStringLiteral("/Report-Page-002 (2).jpg"), "mine too");
    f.workspace.panels->folderAnswers = {folder};
    f.exportAndWait();

    EXPECT_EQ(fileNames(folder), (QStringList{QStringLiteral("Report-Page-001.jpg"), QStringLiteral("Report-Page-002 (2).jpg"),
                                              QStringLiteral("Report-Page-002 (3).jpg"), QStringLiteral("Report-Page-002.jpg")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Report-Page-002.jpg")), QByteArray("mine"));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Report-Page-002 (2).jpg")), QByteArray("mine too"));
    EXPECT_EQ(QImageReader(folder + QStringLiteral("/Report-Page-002 (3).jpg")).format(), QByteArray("jpeg"));
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Exported 2 HiDPI JPG images"));
}

TEST(ExportImagesSheet, ADocumentWithoutPagesReportsAnEmptySelection)
{
    for (const int scopeRow : {0, 2}) {
        SCOPED_TRACE(scopeRow);
        // A document with no pages: the current-page scope still counts one page in its button and
        // panel title, while all pages counts zero; both end on the error line without accepting.
        Fixture f(std::make_shared<PDFDocument>());
        f.scopeRow(scopeRow)->click();
        EXPECT_EQ(f.exportButtonTitle(), scopeRow == 0 ? QStringLiteral("Export 1 Page...") : QStringLiteral("Export 0 Pages..."));
        // The list holds a single answer, which the first export uses up; the retry below finds it
        // empty.
        f.workspace.panels->folderAnswers = {f.folder(QStringLiteral("out"))};
        f.exportAndWait();
        EXPECT_EQ(f.workspace.panels->requests.back().title,
                  QStringLiteral("Choose Destination Folder for %1 Images").arg(scopeRow == 0 ? 1 : 0));
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")), QStringLiteral("Please select at least one page."));
        EXPECT_NE(f.sheet->result(), QDialog::Accepted);

        // Another try whose panel is cancelled only takes the red line away.
        f.exportAndWait();
        EXPECT_FALSE(shows(*f.sheet, QStringLiteral("errorLine")));
        EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    }
}

TEST(ExportImagesSheet, AnUnwritableFolderIsReportedInTheSheet)
{
    Fixture f(TestDocuments::numberedDocument(2));
    f.scopeRow(2)->click();
    const QString folder = f.folder(QStringLiteral("closed"));
    // The guard keeps the folder unwritable for the rest of the test; the assertion stops the test
    // where that cannot be arranged, since the checks below would then prove nothing.
    TestDocuments::UnwritableFolder unwritable(folder);
    ASSERT_TRUE(unwritable.isUnwritable());
    f.workspace.panels->folderAnswers = {folder};
    f.exportAndWait();
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("errorLine")));
    EXPECT_TRUE(fileNames(folder).isEmpty());
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(f.session->statusMessage().has_value());
}

// A document read as its pages are needed whose file another program then replaced, with no room
// for a copy of its bytes: neither one page nor a folder of them can be made, and the red line says
// why after the sheet's sentence.
TEST(ExportImagesSheet, ADocumentWhoseFileCanNoLongerBeReadSaysWhy)
{
    for (const int scopeRow : {0, 2}) {
        SCOPED_TRACE(scopeRow);
        // Both guards are made before the document is opened, so it reads its file as pages are
        // needed with no room for a copy of the bytes; replacing the file afterwards leaves
        // nothing to draw the original pages from.
        const ReadingFilesAsPagesNeedThem throughTheFile;
        ScriptedWorkspace files;
        const NoRoomForCopies noRoom;
        const QString path = files.path(QStringLiteral("Report.pdf"));
        ASSERT_NO_THROW(TestDocuments::numberedDocument(4)->write(path));
        Fixture f(PDFDocument::openFile(path), QStringLiteral("Report.pdf"), path);
        writeFile(path, TestDocuments::textPDF({{QStringLiteral("Another program's page")}}));
        f.scopeRow(scopeRow)->click();
        // Both panel answers are set so that either scope reaches the drawing step: the save panel
        // for one page, the folder panel for all pages.
        f.workspace.panels->saveAnswers = {f.workspace.path(QStringLiteral("page.png"))};
        f.workspace.panels->folderAnswers = {f.folder(QStringLiteral("out"))};
        f.exportAndWait();

        const QString reason = f.session->fileOverwrittenReason();
        // An empty reason means the session kept the original bytes after all, so there is no
        // failure to check and the case is skipped.
        if (reason.isEmpty())
            GTEST_SKIP() << "the file system clones files in their own folder: the bytes were kept";
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")), QStringLiteral("Failed to generate PDF output data. ") + reason);
        EXPECT_NE(f.sheet->result(), QDialog::Accepted);
        EXPECT_TRUE(fileNames(f.workspace.path(QStringLiteral("out"))).isEmpty());
    }
}

TEST(ExportImagesSheet, ALockedDocumentIsNotExportedUntilUnlocked)
{
    expectLockedUntilUnlocked<ExportImagesSheet>(QStringLiteral("exportButton"));
}

// Closing the sheet while pages are being written stops the export; nothing is reported.
TEST(ExportImagesSheet, ClosingTheSheetStopsTheExport)
{
    Fixture f(TestDocuments::numberedDocument(3));
    f.scopeRow(2)->click();
    f.workspace.panels->folderAnswers = {f.folder(QStringLiteral("out"))};
    // Clicking without waiting leaves the export running, so the progress row and the disabled
    // button can be seen before cancelling.
    click(*f.sheet, QStringLiteral("exportButton"));
    EXPECT_TRUE(f.sheet->isExporting());
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("progressRow")));
    EXPECT_FALSE(child<QAbstractButton>(*f.sheet, QStringLiteral("exportButton"))->isEnabled());
    click(*f.sheet, QStringLiteral("cancelButton"));
    f.sheet->waitForBackgroundWork();
    EXPECT_EQ(f.sheet->result(), QDialog::Rejected);
    EXPECT_FALSE(f.session->statusMessage().has_value());
    // No staging folder is left behind.
    for (const QString& name : fileNames(f.workspace.path(QStringLiteral("out"))))
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
}

// 200 by 200 inches: no raster of it is drawn at 216 dpi. The red line says so after the sheet's
// sentence, for one page and for a folder of them.
TEST(ExportImagesSheet, APageTooLargeToDrawSaysWhy)
{
    for (const int scopeRow : {0, 2}) {
        SCOPED_TRACE(scopeRow);
        auto document = std::make_shared<PDFDocument>();
        // 14400 points is 200 inches at 72 points each; at 216 dpi that is 43200 pixels a side,
        // which the error line reports as too large to draw.
        document->insertImagePage(0, makeTextImage({}, QSizeF(72, 72)), QSizeF(14400, 14400));
        Fixture f(document);
        f.scopeRow(scopeRow)->click();
        f.workspace.panels->saveAnswers = {f.workspace.path(QStringLiteral("page.png"))};
        f.workspace.panels->folderAnswers = {f.folder(QStringLiteral("out"))};
        f.exportAndWait();
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")),
                  QStringLiteral("Failed to generate PDF output data. The page is too large to draw at 216 dpi."));
        EXPECT_NE(f.sheet->result(), QDialog::Accepted);
        EXPECT_TRUE(fileNames(f.workspace.path(QStringLiteral("out"))).isEmpty());
    }
}
