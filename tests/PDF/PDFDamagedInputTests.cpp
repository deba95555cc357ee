// Every file of a corpus of damaged PDFs goes through open, render, text, search and save: each
// opens or fails cleanly, and nothing crashes or hangs. ./test also runs this file in a build
// with AddressSanitizer and UndefinedBehaviorSanitizer.
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/TestPDFs.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

class PDFDamagedInput : public ::testing::TestWithParam<DamagedPDF> {};

// Everything the program does with a freshly opened document. The layer may report a damaged part
// with PDFError; any other exception or a crash fails the test.
void useDocument(PDFDocument& document)
{
    const int count = document.pageCount();
    ASSERT_GE(count, 0);
    try {
        (void)document.documentAttributes();
    } catch (const PDFError&) {
    }
    (void)document.outlineRoot();
    for (int index = 0; index < std::min(count, 4); ++index) {
        SCOPED_TRACE(index);
        PDFPage page = document.pageAtIndex(index);
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page.index(), index);
        const QSizeF size = page.displaySize();
        EXPECT_GE(size.width(), 0);
        EXPECT_GE(size.height(), 0);
        const QImage image = page.render(1.0);
        if (!image.isNull()) {
            EXPECT_LE(qint64(image.width()) * image.height(), PDFPage::defaultMaximumPixels);
        }
        (void)page.thumbnail(QSize(120, 160));
        (void)page.string();
        for (PDFAnnotation& annotation : page.annotations()) {
            (void)annotation.bounds();
            (void)annotation.type();
            (void)annotation.contents();
        }
    }
    (void)document.findString(QStringLiteral("damaged"));
    const QByteArray saved = document.dataRepresentation();
    if (!saved.isEmpty()) {
        auto reopened = PDFDocument::fromData(saved);
        ASSERT_TRUE(reopened) << "the saved form of a damaged file must open again";
        EXPECT_EQ(reopened->pageCount(), count);
    }
    if (count == 0)
        return;
    // Page commands: every page copied into another document (merge, extract), the first copied
    // within this one (duplicate) and then deleted, with all that points at it.
    try {
        PDFDocument other;
        const int copied = other.insertPages(document, 0);
        EXPECT_LE(copied, count);
        if (auto reopened = PDFDocument::fromData(other.dataRepresentation()); copied > 0) {
            ASSERT_TRUE(reopened) << "copied pages of a damaged file must save";
            EXPECT_EQ(reopened->pageCount(), copied);
        }
        PDFPage first = document.pageAtIndex(0);
        document.insertPage(first, count);
        document.removePages({0});
        EXPECT_EQ(document.pageCount(), count);
    } catch (const PDFError&) {
    }
    if (auto reopened = PDFDocument::fromData(document.dataRepresentation()); !saved.isEmpty()) {
        ASSERT_TRUE(reopened) << "a damaged file must save after page commands";
        EXPECT_EQ(reopened->pageCount(), document.pageCount());
    }
}

// The pages in qpdf's page list of the file; 0 when qpdf cannot read it. (Its JSON report takes
// a minute on a file whose outline is a cycle; the page list does not.)
int qpdfPageCount(const QString& path)
{
    const QString pages = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-pages"), path});
    static const QRegularExpression page(QStringLiteral("^page \\d+:"), QRegularExpression::MultilineOption);
    int count = 0;
    for (auto match = page.globalMatch(pages); match.hasNext(); match.next())
        ++count;
    return count;
}

} // namespace

TEST_P(PDFDamagedInput, OpensOrFailsCleanly)
{
    const DamagedPDF& file = GetParam();
    std::shared_ptr<PDFDocument> document;
    try {
        document = PDFDocument::fromData(file.bytes);
    } catch (const PDFError& error) {
        EXPECT_NE(file.outcome, DamagedOutcome::opens) << error.what();
        EXPECT_NE(file.outcome, DamagedOutcome::opensLocked) << error.what();
        EXPECT_FALSE(error.errorDescription().isEmpty());
        return;
    }
    switch (file.outcome) {
    case DamagedOutcome::fails:
        ADD_FAILURE() << "opened";
        return;
    case DamagedOutcome::opens:
        ASSERT_NE(document, nullptr);
        EXPECT_FALSE(document->isLocked());
        break;
    case DamagedOutcome::opensLocked:
        ASSERT_NE(document, nullptr);
        EXPECT_TRUE(document->isLocked());
        EXPECT_EQ(document->pageCount(), 0);
        EXPECT_TRUE(document->pageAtIndex(0).isNull());
        EXPECT_FALSE(document->unlock(QStringLiteral("wrong")));
        EXPECT_THROW(document->dataRepresentation(), PDFError);
        EXPECT_THROW(document->dataRepresentation(PDFWriteOptions()), PDFError);
        EXPECT_TRUE(document->findString(QStringLiteral("Hello")).empty());
        return;
    case DamagedOutcome::mayOpen:
        break;
    }
    if (!document)
        return;
    if (document->isLocked())
        return;
    useDocument(*document);
}

INSTANTIATE_TEST_SUITE_P(Corpus, PDFDamagedInput, ::testing::ValuesIn(damagedPDFCorpus()),
                         [](const auto& info) { return info.param.name; });

TEST(PDFDamagedInputDetails, RecoveredFilesKeepTheirText)
{
    for (const DamagedPDF& file : damagedPDFCorpus()) {
        if (file.name != "XrefMissing" && file.name != "XrefOffsetsShifted" && file.name != "MediaBoxHuge"
            && file.name != "TrailerWithoutRoot")
            continue;
        SCOPED_TRACE(file.name);
        auto document = PDFDocument::fromData(file.bytes);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 1);
        EXPECT_EQ(document->findString(QStringLiteral("damaged world")).size(), 1u);
    }
}

TEST(PDFDamagedInputDetails, NoFileThatQpdfReadsWithPagesOpensWithoutPages)
{
    QTemporaryDir folder;
    int checked = 0;
    for (const DamagedPDF& file : damagedPDFCorpus()) {
        const QString path = writeFile(folder.filePath(QString::fromStdString(file.name) + QStringLiteral(".pdf")), file.bytes);
        const int qpdfPages = qpdfPageCount(path);
        if (qpdfPages == 0)
            continue;
        SCOPED_TRACE(file.name);
        ++checked;
        // A file the engine cannot read at all does not open: it fails with its reason.
        std::shared_ptr<PDFDocument> document;
        try {
            document = PDFDocument::fromData(file.bytes);
        } catch (const PDFError& error) {
            EXPECT_FALSE(error.errorDescription().isEmpty());
            continue;
        }
        if (document->isLocked())
            continue;
        EXPECT_GT(document->pageCount(), 0) << "qpdf reads " << qpdfPages << " pages";
    }
    EXPECT_GT(checked, 20) << "qpdf read too few files: is it installed?";
}

TEST(PDFDamagedInputDetails, AHugePageRendersOnlyWithinTheBudget)
{
    for (const DamagedPDF& file : damagedPDFCorpus()) {
        if (file.name != "MediaBoxHuge")
            continue;
        auto document = PDFDocument::fromData(file.bytes);
        ASSERT_TRUE(document);
        const PDFPage page = document->pageAtIndex(0);
        EXPECT_TRUE(page.render(1.0).isNull());
        const QImage small = page.thumbnail(QSize(100, 100));
        EXPECT_FALSE(small.isNull());
        EXPECT_LE(small.width(), 100);
    }
}
