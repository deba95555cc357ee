/*
 * Tests the redaction burn-in of PDFRedactionEngine::applyRedactionsAndFlatten on a three-page
 * text document whose second page holds the strings to remove. Each test builds the document with
 * documentWithSecrets, places redaction marks with markText over strings that findString locates,
 * burns them in at a given dpi, and checks both the returned copy and the source, which must stay
 * as it was. The written result is read back by external tools through runTool (pdftotext, qpdf,
 * pdfimages), so each check rests on what another reader finds in the bytes, not only on the
 * engine's own reading.
 */
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Support/TestPDFs.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The two strings that must vanish; the tests look for them in both the extracted text and the raw
// qpdf dump.
const QString ssn = QStringLiteral("123-45-6789");
const QString email = QStringLiteral("jordan.hale@example.org");

// Three pages; page 2 holds the secrets, pages 1 and 3 an ordinary note each.
std::shared_ptr<PDFDocument> documentWithSecrets()
{
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Cover page for the board")},
                                                       {QStringLiteral("Employee Jordan Hale"), QStringLiteral("SSN ") + ssn,
                                                        QStringLiteral("Mail ") + email, QStringLiteral("Keep this line")},
                                                       {QStringLiteral("Closing remarks only")}}));
    // The outline entry and the title are here so the first test can check that the burn-in drops
    // the outline but keeps the title.
    PDFOutline root;
    PDFOutline entry;
    entry.label = QStringLiteral("Secrets");
    entry.destination = PDFDestination{1, std::nullopt};
    root.children.push_back(entry);
    document->setOutlineRoot(root);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Personnel file");
    document->setDocumentAttributes(attributes);
    return document;
}

// findString searches the whole document and front() takes the first hit, while the bounds are
// computed for pageIndex's page, so the text's first occurrence must be on that page.
PDFAnnotation markText(PDFDocument& document, int pageIndex, const QString& text)
{
    PDFPage page = document.pageAtIndex(pageIndex);
    const auto found = document.findString(text);
    EXPECT_FALSE(found.empty()) << text.toStdString();
    TrelkRedactionAnnotation mark(found.front().boundsForPage(page), QStringLiteral("Redaction"));
    page.addAnnotation(mark.annotation());
    return mark.annotation();
}

// Setting both -f and -l to the one-based page number extracts just that page; "-" sends the text
// to standard output, which runTool returns.
QString pageText(const QString& path, int pageNumber)
{
    const QString number = QString::number(pageNumber);
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), number, QStringLiteral("-l"), number, path, QStringLiteral("-")});
}

} // namespace

TEST(PDFRedactionBurnIn, MarkedTextIsGoneForGoodAndTheSourceKeepsItsMarks)
{
    auto document = documentWithSecrets();
    PDFAnnotation ordinary(QRectF(72, 500, 100, 40), PDFAnnotationSubtype::square);
    ordinary.setColor(Qt::blue);
    ordinary.setInteriorColor(Qt::blue);
    PDFPage second = document->pageAtIndex(1);
    second.addAnnotation(ordinary);
    const PDFAnnotation ssnMark = markText(*document, 1, ssn);
    const PDFAnnotation emailMark = markText(*document, 1, email);
    std::vector<QString> namesBefore;
    for (const PDFAnnotation& annotation : second.annotations())
        namesBefore.push_back(annotation.uniqueName());
    const QImage sourceLookBefore = second.render(1.0);

    // At 216 dpi the raster scale is 3, matching render(3.0) below and the 1836 by 2376 image
    // checked at the end: 612 × 3 and 792 × 3.
    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
    EXPECT_EQ(result.redactedCount, 2);

    // The source keeps its marks, in order, looking as before.
    std::vector<QString> namesAfter;
    for (const PDFAnnotation& annotation : second.annotations())
        namesAfter.push_back(annotation.uniqueName());
    EXPECT_EQ(namesAfter, namesBefore);
    // Still two pending marks shows that the burn-in worked on a copy and left the source's marks
    // in place.
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 2);
    EXPECT_EQ(second.render(1.0), sourceLookBefore);

    // The result: three upright pages without annotations or outline, the title kept.
    ASSERT_TRUE(result.document);
    ASSERT_EQ(result.document->pageCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(result.document->pageAtIndex(i).annotations().empty());
    EXPECT_FALSE(result.document->outlineRoot().has_value());
    EXPECT_EQ(result.document->documentAttributes().title, QStringLiteral("Personnel file"));

    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("redacted.pdf")), result.data);
    const QString page2 = pageText(path, 2);
    EXPECT_FALSE(page2.contains(ssn));
    EXPECT_FALSE(page2.contains(email));
    EXPECT_FALSE(page2.contains(QStringLiteral("Jordan")));
    EXPECT_TRUE(pageText(path, 1).contains(QStringLiteral("Cover page for the board")));
    EXPECT_TRUE(pageText(path, 3).contains(QStringLiteral("Closing remarks only")));
    // --qdf with object streams disabled writes the objects uncompressed, so any leftover secret
    // or /Annots key would show as plain text.
    const QString raw = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, QStringLiteral("-")});
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_FALSE(raw.contains(ssn));
    EXPECT_FALSE(raw.contains(email));
    EXPECT_FALSE(raw.contains(QStringLiteral("/Annots")));

    // Page 2 is a 216-dpi raster: black over each mark (grown by a point), the other annotation drawn in.
    const PDFPage redacted = result.document->pageAtIndex(1);
    EXPECT_TRUE(redacted.string().trimmed().isEmpty());
    const QImage look = redacted.render(3.0);
    const QTransform toPixels = second.pageToImageTransform(3.0);
    for (const PDFAnnotation& mark : {ssnMark, emailMark}) {
        const QRectF box = mark.bounds();
        // Corners pushed out by half a point test that the black box is grown by a point around
        // each mark.
        for (const QPointF& point : {box.center(), box.topLeft() + QPointF(-0.5, -0.5), box.bottomRight() + QPointF(0.5, 0.5)})
            EXPECT_EQ(look.pixelColor(toPixels.map(point).toPoint()), QColor(Qt::black));
    }
    // (122, 520) is the centre of the blue square at (72, 500, 100, 40), so a strong blue there
    // shows it was drawn into the raster rather than covered.
    EXPECT_GT(look.pixelColor(toPixels.map(QPointF(122, 520)).toPoint()).blue(), 200);
    const auto images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // Matches the pdfimages -list row for page 2 holding an image 1836 by 2376 pixels, a letter
    // page at 216 dpi.
    EXPECT_TRUE(images.contains(QRegularExpression(QStringLiteral("\\n\\s+2\\s+\\d+\\s+image\\s+1836\\s+2376")))) << images.toStdString();
}

TEST(PDFRedactionBurnIn, QuarterTurnedPageComesOutUprightWithTheBoxOverTheText)
{
    auto document = documentWithSecrets();
    PDFPage second = document->pageAtIndex(1);
    // A quarter turn makes the page show as 792 by 612, which the result must have as its upright
    // box with rotation 0.
    second.setRotation(90);
    const PDFAnnotation mark = markText(*document, 1, ssn);

    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 144);
    const PDFPage redacted = result.document->pageAtIndex(1);
    EXPECT_EQ(redacted.rotation(), 0);
    EXPECT_EQ(redacted.boundsForBox().size(), QSizeF(792, 612));
    const QImage look = redacted.render(1.0);
    // The source's transform still includes the rotation, so it maps the mark's centre to where it
    // sits in the upright result at scale 1.
    EXPECT_EQ(look.pixelColor(second.pageToImageTransform(1.0).map(mark.bounds().center()).toPoint()), QColor(Qt::black));
    EXPECT_EQ(second.rotation(), 90);
    EXPECT_EQ(second.annotations().size(), 1u);
}

TEST(PDFRedactionBurnIn, DocumentWithoutMarksIsFlattenedAndDocumentWithoutPagesFails)
{
    auto document = documentWithSecrets();
    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
    EXPECT_EQ(result.redactedCount, 0);
    EXPECT_EQ(result.document->pageAtIndex(1).string(),
              QStringLiteral("Employee Jordan Hale\nSSN 123-45-6789\nMail jordan.hale@example.org\nKeep this line"));

    // A default-constructed document has no pages, so the burn-in must throw PDFEngineError
    // instead of producing output.
    PDFDocument empty;
    try {
        PDFRedactionEngine::applyRedactionsAndFlatten(empty, 216);
        FAIL() << "expected an error";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Failed to generate PDF output data."));
        EXPECT_EQ(error.cause(), QStringLiteral("The document has no pages."));
    }
}
