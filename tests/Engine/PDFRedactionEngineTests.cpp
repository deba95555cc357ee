/*
 * Tests for PDFRedactionEngine: counting and listing pending redaction marks, and the regions a
 * mark covers. A mark is either an annotation whose user name is exactly the program's tag,
 * whatever its subtype, or a standard redaction annotation with no user name. Fixtures add
 * annotations to numbered test documents. Most fixtures serialise the document and parse it again
 * before querying, so only saved state counts. The engine is queried per document for counts, per
 * page for ordered lists, and per annotation for regions.
 */
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFRedactionEngine.h"
#include "Support/TestDocuments.h"

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// Leaves the user name unset when none is given, and returns the annotation so tests can compare
// it with what the engine lists.
PDFAnnotation addNamed(PDFPage& page, const QString& subtype, const std::optional<QString>& userName, double y)
{
    PDFAnnotation annotation(QRectF(72, y, 120, 20), subtype);
    if (userName)
        annotation.setUserName(*userName);
    page.addAnnotation(annotation);
    return annotation;
}

// Three marks (a square, a text box and another program's redaction without a user name), three
// look-alikes and one annotation without a user name, spread over two pages, saved and read back
// so that only what the file holds counts.
std::shared_ptr<PDFDocument> documentWithMarks()
{
    auto document = TestDocuments::numberedDocument(2);
    PDFPage first = document->pageAtIndex(0);
    PDFPage second = document->pageAtIndex(1);
    // Only this square and the exact-tag text box on page two match; the trailing space, lower
    // case and extra letter below keep their look-alikes out.
    addNamed(first, PDFAnnotationSubtype::square, QStringLiteral("TrelkPDF:Redaction"), 100);
    addNamed(first, PDFAnnotationSubtype::square, QStringLiteral("TrelkPDF:Redaction "), 140);
    addNamed(first, PDFAnnotationSubtype::square, std::nullopt, 180);
    addNamed(second, PDFAnnotationSubtype::freeText, QStringLiteral("trelkpdf:redaction"), 100);
    addNamed(second, PDFAnnotationSubtype::freeText, QStringLiteral("TrelkPDF:Redaction"), 140);
    addNamed(second, PDFAnnotationSubtype::square, QStringLiteral("TrelkPDF:RedactionX"), 180);
    addNamed(second, PDFAnnotationSubtype::redact, std::nullopt, 220);
    // Round-trips through the saved bytes, so a tag that only lived in memory would not be
    // counted.
    return PDFDocument::fromData(document->dataRepresentation());
}

} // namespace

TEST(PDFRedactionEngine, CountsTheExactTagOnEveryKindAndStandardRedactionsAfterReopening)
{
    auto document = documentWithMarks();
    ASSERT_TRUE(document);
    // Traced: page one gives the square at 100, page two the text box at 140 and the redaction at
    // 220, so the total is 3.
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 3);
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionAnnotations(document->pageAtIndex(0)).size(), 1u);
    const auto onSecond = PDFRedactionEngine::pendingRedactionAnnotations(document->pageAtIndex(1));
    ASSERT_EQ(onSecond.size(), 2u);
    // The list keeps the order the annotations were added, so the text box comes before the later
    // redaction.
    EXPECT_EQ(onSecond[0].type(), PDFAnnotationSubtype::freeText);
    EXPECT_EQ(onSecond[1].type(), PDFAnnotationSubtype::redact);
}

TEST(PDFRedactionEngine, SessionReportsMarksAtCreationWithoutNotifying)
{
    TrelkDocumentSession session(documentWithMarks());
    EXPECT_EQ(session.pendingRedactionCount(), 3);
    // A revision of 0 shows that reading marks at construction is not counted as an edit.
    EXPECT_EQ(session.documentRevision(), 0);
}

TEST(PDFRedactionEngine, EmptyPagesAndDocumentsHoldNoMarks)
{
    // A default-constructed document has no pages, so the count is zero.
    PDFDocument empty;
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(empty), 0);
    auto plain = TestDocuments::numberedDocument(1);
    EXPECT_TRUE(PDFRedactionEngine::pendingRedactionAnnotations(plain->pageAtIndex(0)).empty());
}

TEST(PDFRedactionEngine, ListKeepsPageOrderAndRemovingItLeavesOtherAnnotations)
{
    auto document = TestDocuments::numberedDocument(1);
    PDFPage page = document->pageAtIndex(0);
    const QString tag = QStringLiteral("TrelkPDF:Redaction");
    const PDFAnnotation a = addNamed(page, PDFAnnotationSubtype::square, tag, 100);
    addNamed(page, PDFAnnotationSubtype::text, QStringLiteral("Note"), 140);
    // Two marks over the same area count twice.
    const PDFAnnotation b = addNamed(page, PDFAnnotationSubtype::square, tag, 100);
    const auto marks = PDFRedactionEngine::pendingRedactionAnnotations(page);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0], a);
    EXPECT_EQ(marks[1], b);
    for (const PDFAnnotation& mark : marks)
        page.removeAnnotation(mark);
    const auto left = page.annotations();
    ASSERT_EQ(left.size(), 1u);
    // The note survives because its user name differs from the tag, even though it sits between
    // the two marks.
    EXPECT_EQ(left.front().userName(), QStringLiteral("Note"));
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 0);
}

// A standard redaction covers its quadrilaterals (one rectangle around each), not its whole
// rectangle; without usable quadrilaterals, and for the program's own marks, the bounds.
TEST(PDFRedactionEngine, MarkedRegionsFollowTheQuadrilateralsOfAStandardRedaction)
{
    const QRectF bounds(60, 480, 500, 180);
    // Quadrilaterals relative to the bounds' origin: two lines of text, the second slanted.
    const std::vector<QPointF> twoLines = {{235, 170}, {420, 170}, {235, 110}, {420, 110},
                                           {12, 40}, {100, 50}, {10, 20}, {98, 30}};
    // All four points lie on one line, so the quadrilateral has no area and the bounds are used.
    const std::vector<QPointF> flat = {{10, 10}, {100, 10}, {10, 10}, {100, 10}};
    // Three points are not a whole quadrilateral, so the bounds are used.
    const std::vector<QPointF> partial = {{10, 10}, {100, 10}, {10, 40}};
    struct Case {
        const char* name;
        QString subtype;
        std::vector<QPointF> quadrilaterals;
        std::vector<QRectF> regions;
    } cases[] = {
        {"Quadrilaterals", PDFAnnotationSubtype::redact, twoLines,
         {QRectF(QPointF(295, 590), QPointF(480, 650)), QRectF(QPointF(70, 500), QPointF(160, 530))}},
        {"None", PDFAnnotationSubtype::redact, {}, {bounds}},
        {"NoArea", PDFAnnotationSubtype::redact, flat, {bounds}},
        {"Incomplete", PDFAnnotationSubtype::redact, partial, {bounds}},
        {"OwnMark", PDFAnnotationSubtype::square, twoLines, {bounds}},
    };
    auto document = TestDocuments::numberedDocument(1);
    PDFPage page = document->pageAtIndex(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFAnnotation mark(bounds, c.subtype);
        page.addAnnotation(mark);
        // Quadrilaterals are never set for the "None" case, so that annotation has none at all.
        if (!c.quadrilaterals.empty())
            mark.setQuadrilateralPoints(c.quadrilaterals);
        EXPECT_EQ(PDFRedactionEngine::markedRegions(mark), c.regions);
    }
}
