/*
 * Tests inserting pages into a PDFDocument: blank pages of an exact size at a clamped index,
 * refused when a side is zero, and copied pages whose annotations keep their unique names unless
 * the target already holds that name. uniqueNames gathers the names page by page, so their order
 * follows page order and, within a page, the order annotations() gives.
 */
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/TestDocuments.h"

#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

QStringList uniqueNames(const PDFDocument& document)
{
    QStringList names;
    for (int i = 0; i < document.pageCount(); ++i) {
        for (const PDFAnnotation& annotation : document.pageAtIndex(i).annotations())
            names.append(annotation.uniqueName());
    }
    return names;
}

} // namespace

TEST(PDFDocumentPageInsertion, BlankPageHasTheExactSizeAndIsWrittenCleanly)
{
    QTemporaryDir folder;
    PDFDocument document;
    // A4 in points; the size is compared within 0.01 instead of exactly.
    const PDFPage page = document.insertBlankPage(0, QSizeF(595.28, 841.89));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(document.pageCount(), 1);
    EXPECT_NEAR(page.boundsForBox().width(), 595.28, 0.01);
    EXPECT_NEAR(page.boundsForBox().height(), 841.89, 0.01);
    // Index -3 becomes 0, so this 100 by 200 page is now page 0 and the A4 page moves to index 1.
    document.insertBlankPage(-3, QSizeF(100, 200)); // clamped to the front
    EXPECT_EQ(document.pageAtIndex(0).boundsForBox().size(), QSizeF(100, 200));

    const QString path = folder.filePath(QStringLiteral("blank.pdf"));
    ASSERT_NO_THROW(document.write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    // A zero width throws PDFError; checked after the write, so the two valid pages were already
    // saved.
    EXPECT_THROW(document.insertBlankPage(0, QSizeF(0, 100)), PDFError);
}

TEST(PDFDocumentPageInsertion, CopiedAnnotationsKeepTheirNamesUnlessTheNameIsTaken)
{
    auto source = TestDocuments::numberedDocument(1);
    PDFPage sourcePage = source->pageAtIndex(0);
    PDFAnnotation note(QRectF(100, 100, 24, 24), PDFAnnotationSubtype::text);
    sourcePage.addAnnotation(note);
    // Read after addAnnotation, the name that sourceBytes then carries.
    const QString name = note.uniqueName();
    const QByteArray sourceBytes = source->dataRepresentation();

    // Merging the same file twice: the first copy keeps the name, the second gets a new one.
    auto target = TestDocuments::numberedDocument(1);
    // Each round reads a fresh document from the same bytes, so both inserted pages carry the same
    // name; the numbered page has no annotations, which is why exactly two names are found, in
    // page order.
    for (int round = 0; round < 2; ++round) {
        auto again = PDFDocument::fromData(sourceBytes);
        PDFPage page = again->pageAtIndex(0);
        target->insertPage(page, target->pageCount());
    }
    const QStringList names = uniqueNames(*target);
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], name);
    EXPECT_FALSE(names[1].isEmpty());
    EXPECT_NE(names[1], name);

    // A page copied within its own document: every name stays unique.
    PDFPage first = target->pageAtIndex(1);
    target->insertPage(first, 0);
    const QStringList after = uniqueNames(*target);
    EXPECT_EQ(after.size(), 3);
    EXPECT_EQ(QSet<QString>(after.begin(), after.end()).size(), 3);
}
