/*
 * Checks how a page's annotation list handles membership. An annotation belongs to one page at a
 * time, and annotations written directly into /Annots, as well as popups, are listed and can be
 * removed. A popup leaves and returns with its parent annotation. Handles returned by separate
 * calls compare equal when they refer to the same annotation and can be found again by unique
 * name. Redaction marks are counted through TrelkAnnotationTag and PDFRedactionEngine. Results are
 * checked in memory and after writing, with mutool showing saved objects and qpdf checking the
 * file.
 */
#include "Annotations/TrelkAnnotationTag.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

QString shownObject(const QString& path, const QString& objectPath, int* exitCode = nullptr)
{
    // Returns what mutool prints for the object at objectPath, such as pages/1/Annots/1; exitCode,
    // when given, lets a caller tell a missing object apart from empty output.
    return runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, objectPath}, exitCode);
}

// A page whose /Annots holds a redaction mark written straight into the array, a redaction mark as
// an object of its own, and that mark's popup, which repeats its user name.
QByteArray pageWithDirectAndPopupAnnotations()
{
    // Objects are numbered in list order: 3 is the page, 4 the separate mark and 5 its popup; the
    // popup points back through /Parent and the mark forward through /Popup.
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [ << /Type /Annot /Subtype /Square "
        "/Rect [50 50 150 100] /T (TrelkPDF:Redaction) /NM (direct-mark) /C [1 0 0] >> 4 0 R 5 0 R ] >>",
        "<< /Type /Annot /Subtype /Square /Rect [200 200 300 260] /T (TrelkPDF:Redaction) /NM (mark) /P 3 0 R "
        "/C [1 0 0] /Popup 5 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [320 200 470 300] /T (TrelkPDF:Redaction) /NM (mark-popup) /P 3 0 R "
        "/Parent 4 0 R >>",
    });
}

} // namespace

TEST(PDFPageAnnotationList, AnnotationOnAnotherPageIsNeitherAddedNorRemovedThroughThisOne)
{
    auto document = TestDocuments::numberedDocument(2);
    PDFPage first = document->pageAtIndex(0);
    PDFPage second = document->pageAtIndex(1);
    PDFAnnotation square(QRectF(100, 100, 50, 50), PDFAnnotationSubtype::square);
    ASSERT_TRUE(first.addAnnotation(square));

    // The square already belongs to the first page, so the second page refuses it instead of
    // moving it, and cannot remove what it never held.
    EXPECT_FALSE(second.addAnnotation(square));
    EXPECT_TRUE(second.annotations().empty());
    EXPECT_FALSE(second.removeAnnotation(square));
    EXPECT_EQ(square.page(), first);
    ASSERT_EQ(first.annotations().size(), 1u);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pages.pdf"));
    ASSERT_NO_THROW(document->write(path));
    int exitCode = -1;
    // The saved annotation's /P must be an indirect reference back to its page, which mutool
    // prints ending in " 0 R".
    const QString back = shownObject(path, QStringLiteral("pages/1/Annots/1/P"), &exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(back.contains(QStringLiteral(" 0 R"))) << back.toStdString();
    auto reopened = PDFDocument::openFile(path);
    EXPECT_EQ(reopened->pageAtIndex(0).annotations().size(), 1u);
    EXPECT_TRUE(reopened->pageAtIndex(1).annotations().empty());

    // Adding again on its own page keeps one entry; taken off its page first, it moves.
    EXPECT_TRUE(first.addAnnotation(square));
    // Re-adding to the same page is accepted but does not duplicate the entry.
    EXPECT_EQ(first.annotations().size(), 1u);
    ASSERT_TRUE(first.removeAnnotation(square));
    EXPECT_FALSE(first.removeAnnotation(square));
    // Removal detaches the annotation and its page becomes null; only then does the second page
    // accept it.
    EXPECT_TRUE(square.page().isNull());
    ASSERT_TRUE(second.addAnnotation(square));
    EXPECT_EQ(square.page(), second);
    EXPECT_TRUE(first.annotations().empty());
}

TEST(PDFPageAnnotationList, DirectAnnotationsAndPopupsAreListedAndCanBeRemoved)
{
    QTemporaryDir folder;
    const QString original = writeFile(folder.filePath(QStringLiteral("direct.pdf")), pageWithDirectAndPopupAnnotations());
    auto document = PDFDocument::openFile(original);
    ASSERT_TRUE(document);
    PDFPage page = document->pageAtIndex(0);
    // Listed in /Annots order: the direct dictionary first, then objects 4 and 5.
    std::vector<PDFAnnotation> listed = page.annotations();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].type(), PDFAnnotationSubtype::square);
    // The direct entry has no object number, yet its /NM and /Rect are read like any other: /Rect
    // [50 50 150 100] gives bounds (50, 50, 100, 50).
    EXPECT_EQ(listed[0].uniqueName(), QStringLiteral("direct-mark"));
    EXPECT_EQ(listed[0].bounds(), QRectF(50, 50, 100, 50));
    EXPECT_EQ(listed[0].page(), page);
    EXPECT_EQ(listed[2].type(), PDFAnnotationSubtype::popup);
    // Handles tell the annotations apart and find them again.
    EXPECT_EQ(page.annotations()[0], listed[0]);
    EXPECT_NE(listed[0], listed[1]);
    EXPECT_EQ(page.annotationWithUniqueName(QStringLiteral("direct-mark")), listed[0]);

    // Both squares are pending marks; the popup that repeats the user name is not one.
    EXPECT_TRUE(TrelkAnnotationTag::isRedaction(listed[0]));
    EXPECT_FALSE(TrelkAnnotationTag::isRedaction(listed[2]));
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 2);

    // The popup removed alone: its mark no longer points at it.
    ASSERT_TRUE(page.removeAnnotation(listed[2]));
    // The direct mark goes too, leaving only object 4.
    ASSERT_TRUE(page.removeAnnotation(listed[0]));
    const QString path = folder.filePath(QStringLiteral("removed.pdf"));
    ASSERT_NO_THROW(document->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    int exitCode = -1;
    const QString left = shownObject(path, QStringLiteral("pages/1/Annots"), &exitCode);
    ASSERT_EQ(exitCode, 0);
    // /Annots held two references before (4 and 5) and the direct dictionary never had one, so a
    // count of 1 shows the popup's reference is gone.
    EXPECT_EQ(left.count(QStringLiteral(" 0 R")), 1) << left.toStdString();
    const QString mark = shownObject(path, QStringLiteral("pages/1/Annots/1"));
    EXPECT_TRUE(mark.contains(QStringLiteral("(mark)"))) << mark.toStdString();
    // The mark keeps its name but loses the /Popup entry that pointed at the removed object 5.
    EXPECT_FALSE(mark.contains(QStringLiteral("/Popup"))) << mark.toStdString();
    auto reopened = PDFDocument::openFile(path);
    ASSERT_EQ(reopened->pageAtIndex(0).annotations().size(), 1u);
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*reopened), 1);
}

TEST(PDFPageAnnotationList, PopupGoesAndComesBackWithItsAnnotation)
{
    auto document = PDFDocument::fromData(pageWithDirectAndPopupAnnotations());
    ASSERT_TRUE(document);
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation mark = page.annotationWithUniqueName(QStringLiteral("mark"));
    ASSERT_FALSE(mark.isNull());
    ASSERT_TRUE(page.removeAnnotation(mark));
    ASSERT_EQ(page.annotations().size(), 1u) << "the popup left with its mark";
    // Adding the mark back restores the popup as well, at the places both held before: the mark at
    // 1 and the popup at 2.
    ASSERT_TRUE(page.addAnnotation(mark));
    const std::vector<PDFAnnotation> listed = page.annotations();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1], mark);
    EXPECT_EQ(listed[2].uniqueName(), QStringLiteral("mark-popup"));
    EXPECT_EQ(listed[2].page(), page);
}
