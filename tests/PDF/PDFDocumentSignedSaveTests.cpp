// A signed file saved as an update of its own bytes keeps its signatures valid; a full rewrite,
// which moves the signed bytes, does not.

#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/SignedPDFs.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

void addSquare(PDFDocument& document, const QRectF& bounds)
{
    PDFPage page = document.pageAtIndex(0);
    PDFAnnotation square(bounds, PDFAnnotationSubtype::square);
    square.setColor(Qt::blue);
    page.addAnnotation(square);
}

int annotationCount(const QString& path)
{
    auto document = PDFDocument::open(path);
    return document ? static_cast<int>(document->pageAtIndex(0).annotations().size()) : -1;
}

bool qpdfFindsNoError(const QString& path)
{
    int exitCode = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    return exitCode == 0;
}

} // namespace

TEST(PDFDocumentSignedSave, TheFixtureIsSignedAndOtherFilesAreNot)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("signed.pdf")), signedPDF());
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    auto document = PDFDocument::open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasSignedSignatures());
    EXPECT_TRUE(document->canSaveIncrementally());
    EXPECT_FALSE(PDFDocument::fromData(makeTextPDF({{QStringLiteral("Plain")}}))->hasSignedSignatures());
}

TEST(PDFDocumentSignedSave, AnUpdateLeavesTheSignedBytesAsTheyWere)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDF();
    const QString path = writeFile(folder.filePath(QStringLiteral("signed.pdf")), original);
    auto document = PDFDocument::openFile(path);
    addSquare(*document, QRectF(300, 300, 80, 60));

    document->saveToFile(path, PDFSaveMethod::incrementalUpdate);
    QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.startsWith(original));
    EXPECT_GT(saved.size(), original.size());
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(path));
    EXPECT_EQ(annotationCount(path), 3);

    // Saved again after another change: the signed bytes and one update holding both changes.
    addSquare(*document, QRectF(300, 400, 80, 60));
    document->saveToFile(path, PDFSaveMethod::incrementalUpdate);
    saved = readFile(path);
    EXPECT_TRUE(saved.startsWith(original));
    EXPECT_EQ(saved.count("%%EOF"), original.count("%%EOF") + 1);
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(path));
    EXPECT_EQ(annotationCount(path), 4);

    // A rewrite of the whole file, as every save was before, leaves the signature invalid.
    const QString rewritten = folder.filePath(QStringLiteral("rewritten.pdf"));
    document->saveToFile(rewritten, PDFSaveMethod::fullRewrite);
    EXPECT_FALSE(pdfsigFindsEverySignatureValid(rewritten)) << pdfsigReport(rewritten).toStdString();
}

TEST(PDFDocumentSignedSave, OnlyADocumentReadFromItsOwnUnrepairedBytesCanBeSavedAsAnUpdate)
{
    auto repaired = PDFDocument::fromData(crossReferenceLoopPDF(3));
    ASSERT_NE(repaired, nullptr);
    EXPECT_FALSE(repaired->canSaveIncrementally());
    PDFDocument made;
    made.insertBlankPage(0, QSizeF(612, 792));
    EXPECT_FALSE(made.canSaveIncrementally());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("made.pdf"));
    EXPECT_THROW(made.saveToFile(path, PDFSaveMethod::incrementalUpdate), PDFError);
    EXPECT_FALSE(QFile::exists(path));
}
