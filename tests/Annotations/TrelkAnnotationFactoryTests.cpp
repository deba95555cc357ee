/*
 * Tests TrelkAnnotationFactory in two ways. First, it checks what the factory returns before
 * anything is on a page: the subtype, colour, alpha, contents and box geometry of each kind, and
 * what happens on inputs that give no annotation. Second, it adds each kind to a page of a
 * generated three-line document, writes the file, checks it, reopens it, finds the annotation
 * again by its unique name and checks what the reader gives back. Colours, points and widths are
 * compared within small tolerances, so small rounding in stored numbers does not fail a test.
 */
#include "Annotations/TrelkAnnotationFactory.h"
#include "Support/TestDocuments.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;

namespace {

// These are opaque input colours. The expected colours are derived from them with withAlpha, so
// each alpha the factory imposes shows up as an alpha difference.
const QColor gold = QColor::fromRgbF(0.97f, 0.84f, 0.38f, 1.0f);
const QColor crimson = QColor::fromRgbF(0.75f, 0.21f, 0.17f, 1.0f);

// Compares all four components within 0.005, which is a little more than one step of an 8-bit
// channel (1/255 ≈ 0.0039). The ASSERT_TRUE only returns from this helper, so the calling test
// goes on after an invalid colour.
void expectColorNear(const QColor& actual, const QColor& expected)
{
    ASSERT_TRUE(actual.isValid());
    EXPECT_NEAR(actual.redF(), expected.redF(), 0.005);
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.005);
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.005);
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.005);
}

void expectPointNear(const QPointF& actual, const QPointF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
}

// Comparing the two opposite corners checks the size as well as the position.
void expectRectNear(const QRectF& actual, const QRectF& expected)
{
    expectPointNear(actual.topLeft(), expected.topLeft());
    expectPointNear(actual.bottomRight(), expected.bottomRight());
}

// Returns a copy with only its alpha changed. For example, withAlpha(gold, 0.55) is the highlight
// colour the tests expect.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// This is a single list of three line texts. It is given to textDocument, and the checks read the
// expected contents back from threeLines[0].
const std::vector<QStringList> threeLines = {{QStringLiteral("First line of text"), QStringLiteral("Second line here"),
                                              QStringLiteral("Third and last line")}};

} // namespace

TEST(TrelkAnnotationFactory, ThreeSelectedLinesGiveThreeHighlightsWithTheirTexts)
{
    auto document = TestDocuments::textDocument(threeLines);
    const PDFPage page = document->pageAtIndex(0);
    const PDFSelection selection = page.selectionForRect(TestDocuments::linesBand(0, 2));
    ASSERT_EQ(selection.lines().size(), 3u);

    const auto pairs = TrelkAnnotationFactory::makeTextMarkupAnnotations(selection, MarkupTool::highlight, gold);
    ASSERT_EQ(pairs.size(), 3u);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [onPage, annotation] = pairs[i];
        EXPECT_EQ(onPage, page);
        EXPECT_EQ(annotation.type(), PDFAnnotationSubtype::highlight);
        EXPECT_EQ(annotation.contents(), threeLines[0][static_cast<qsizetype>(i)]);
        expectColorNear(annotation.color(), withAlpha(gold, 0.55));
        EXPECT_TRUE(annotation.page().isNull()) << "the factory never adds to a page";
        EXPECT_FALSE(annotation.userName().has_value());
    }
}

// The same one-line selection and the same crimson at alpha 0.7 go through each tool. Underline
// and strike-out keep the colour as given, while highlight replaces its alpha with 0.55. Tools
// that do not mark text give an empty list.
TEST(TrelkAnnotationFactory, MarkupToolDecidesSubtypeAndColour)
{
    auto document = TestDocuments::textDocument(threeLines);
    const PDFSelection selection = document->pageAtIndex(0).selectionForRect(TestDocuments::lineBand(1));
    const QColor translucent = withAlpha(crimson, 0.7);
    struct Case {
        MarkupTool tool;
        QString subtype;
        QColor expected;
    };
    const std::vector<Case> cases = {
        {MarkupTool::underline, PDFAnnotationSubtype::underline, translucent},
        {MarkupTool::strikethrough, PDFAnnotationSubtype::strikeOut, translucent},
        {MarkupTool::highlight, PDFAnnotationSubtype::highlight, withAlpha(crimson, 0.55)},
    };
    for (const Case& c : cases) {
        const auto pairs = TrelkAnnotationFactory::makeTextMarkupAnnotations(selection, c.tool, translucent);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs.front().second.type(), c.subtype);
        expectColorNear(pairs.front().second.color(), c.expected);
    }
    for (MarkupTool other : {MarkupTool::select, MarkupTool::freeText, MarkupTool::ink, MarkupTool::redact})
        EXPECT_TRUE(TrelkAnnotationFactory::makeTextMarkupAnnotations(selection, other, gold).empty());
}

TEST(TrelkAnnotationFactory, LinesOnePointHighOrLessGiveNothing)
{
    auto document = TestDocuments::numberedDocument(1);
    const PDFPage page = document->pageAtIndex(0);
    const PDFSelection selection({PDFSelectionLine{page, QRectF(10, 10, 50, 1), QStringLiteral("flat")},
                                  PDFSelectionLine{page, QRectF(10, 30, 1, 12), QStringLiteral("narrow")},
                                  PDFSelectionLine{page, QRectF(10, 50, 50, 1.5), QStringLiteral("kept")}});
    const auto pairs = TrelkAnnotationFactory::makeTextMarkupAnnotations(selection, MarkupTool::underline, crimson);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs.front().second.contents(), QStringLiteral("kept"));
}

TEST(TrelkAnnotationFactory, GeometryRules)
{
    // A sticky note gets a 24-point square centred on the point: 50 − 12 = 38 on each axis.
    const PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(50, 50), QStringLiteral("hi"));
    expectRectNear(note.bounds(), QRectF(38, 38, 24, 24));

    // At width 2.5 the box reaches 12 points past each end: 100 − 12 = 88, 200 + 12 = 212 and 150
    // + 12 = 162. The end points are stored relative to the box's top-left corner: (100 − 88, 100
    // − 88) = (12, 12) and (200 − 88, 150 − 88) = (112, 62).
    const PDFAnnotation line = TrelkAnnotationFactory::makeLineOrArrow(QPointF(100, 100), QPointF(200, 150), false, crimson, 2.5);
    expectRectNear(line.bounds(), QRectF(88, 88, 124, 74));
    expectPointNear(line.startPoint(), QPointF(12, 12));
    expectPointNear(line.endPoint(), QPointF(112, 62));
    EXPECT_EQ(line.endLineStyle(), PDFLineStyle::none);

    // At width 5 the margin grows to 20: 100 − 20 = 80, and 200 + 20 = 220 gives a width of 140.
    const PDFAnnotation wide = TrelkAnnotationFactory::makeLineOrArrow(QPointF(100, 100), QPointF(200, 150), false, crimson, 5);
    expectRectNear(wide.bounds(), QRectF(80, 80, 140, 90));

    // Drawn right to left, the head is still at the end point.
    const PDFAnnotation arrow = TrelkAnnotationFactory::makeLineOrArrow(QPointF(300, 100), QPointF(100, 100), true, crimson, 2.5);
    EXPECT_EQ(arrow.startLineStyle(), PDFLineStyle::none);
    EXPECT_EQ(arrow.endLineStyle(), PDFLineStyle::openArrow);
    // Adding the box corner back to the stored end point gives the drawn end, (100, 100), however
    // the box was fitted.
    expectPointNear(arrow.bounds().topLeft() + arrow.endPoint(), QPointF(100, 100));

    // A very short line still gets a box at least 10 points on each side.
    const PDFAnnotation dot = TrelkAnnotationFactory::makeLineOrArrow(QPointF(5, 5), QPointF(5, 5), false, crimson, 0.5);
    EXPECT_GE(dot.bounds().width(), 10);
    EXPECT_GE(dot.bounds().height(), 10);

    // A single point gives no ink annotation. Two points at width 2.5 get an 8-point margin: 0 − 8
    // = −8 and 10 + 8 = 18, so the box is 26 × 16. The points are stored relative to that box, as
    // (8, 8) and (18, 8).
    EXPECT_FALSE(TrelkAnnotationFactory::makeInk({QPointF(1, 1)}, crimson, 2.5).has_value());
    const auto ink = TrelkAnnotationFactory::makeInk({QPointF(0, 0), QPointF(10, 0)}, crimson, 2.5);
    ASSERT_TRUE(ink.has_value());
    expectRectNear(ink->bounds(), QRectF(-8, -8, 26, 16));
    const auto paths = ink->inkPaths();
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths.front().size(), 2u);
    expectPointNear(paths.front()[0], QPointF(8, 8));
    expectPointNear(paths.front()[1], QPointF(18, 8));

    // The fill is the stroke colour at alpha 0.08, even though the stroke given here has alpha
    // 0.5.
    const PDFAnnotation shape = TrelkAnnotationFactory::makeShape(QRectF(10, 10, 50, 40), false, withAlpha(crimson, 0.5), 2);
    expectColorNear(shape.interiorColor(), withAlpha(crimson, 0.08));
}

// Every kind the factory makes, added to a page, saved, and read back from the file.
TEST(TrelkAnnotationFactory, EveryKindSurvivesSaveAndReopen)
{
    // Each case builds one annotation (from the page, when it needs a selection), names the
    // subtype the reopened file must show, and checks the annotation read back. Its name also
    // labels the trace and the file written.
    struct Case {
        const char* name;
        std::function<PDFAnnotation(const PDFPage&)> make;
        QString subtype;
        std::function<void(const PDFAnnotation&)> check;
    };
    const QColor ink = crimson;
    const std::vector<Case> cases = {
        {"highlight",
         [](const PDFPage& page) {
             // lineBand(0) covers only the first line, so the list holds the single pair that
             // front() takes.
             return TrelkAnnotationFactory::makeTextMarkupAnnotations(page.selectionForRect(TestDocuments::lineBand(0)),
                                                                      MarkupTool::highlight, gold).front().second;
         },
         PDFAnnotationSubtype::highlight,
         [](const PDFAnnotation& a) {
             EXPECT_EQ(a.contents(), QStringLiteral("First line of text"));
             expectColorNear(a.color(), withAlpha(gold, 0.55));
             // One selected line is stored as one quadrilateral of four points.
             EXPECT_EQ(a.quadrilateralPoints().size(), 4u);
         }},
        {"underline",
         [&](const PDFPage& page) {
             return TrelkAnnotationFactory::makeTextMarkupAnnotations(page.selectionForRect(TestDocuments::lineBand(1)),
                                                                      MarkupTool::underline, ink).front().second;
         },
         PDFAnnotationSubtype::underline,
         [&](const PDFAnnotation& a) {
             EXPECT_EQ(a.contents(), QStringLiteral("Second line here"));
             expectColorNear(a.color(), ink);
         }},
        {"strike-out",
         [&](const PDFPage& page) {
             return TrelkAnnotationFactory::makeTextMarkupAnnotations(page.selectionForRect(TestDocuments::lineBand(2)),
                                                                      MarkupTool::strikethrough, ink).front().second;
         },
         PDFAnnotationSubtype::strikeOut,
         [&](const PDFAnnotation& a) {
             EXPECT_EQ(a.contents(), QStringLiteral("Third and last line"));
             expectColorNear(a.color(), ink);
         }},
        {"text box",
         [&](const PDFPage&) { return TrelkAnnotationFactory::makeFreeText(QRectF(100, 300, 200, 40), QStringLiteral("Boxed words"), 18, ink); },
         PDFAnnotationSubtype::freeText,
         [&](const PDFAnnotation& a) {
             expectRectNear(a.bounds(), QRectF(100, 300, 200, 40));
             EXPECT_EQ(a.contents(), QStringLiteral("Boxed words"));
             // The font is read back under the name Helv. The ink colour goes to the font colour,
             // while the fill expected here is a near-white at alpha 0.85, with a border 0.75
             // wide.
             EXPECT_EQ(a.fontName(), QStringLiteral("Helv"));
             EXPECT_DOUBLE_EQ(a.fontSize(), 18);
             expectColorNear(a.fontColor(), ink);
             expectColorNear(a.color(), QColor::fromRgbF(1.0f, 0.995f, 0.98f, 0.85f));
             ASSERT_TRUE(a.borderWidth().has_value());
             EXPECT_NEAR(*a.borderWidth(), 0.75, 1e-6);
         }},
        {"sticky note",
         [](const PDFPage&) { return TrelkAnnotationFactory::makeStickyNote(QPointF(400, 400), QStringLiteral("Remember")); },
         PDFAnnotationSubtype::text,
         [](const PDFAnnotation& a) {
             // The reader draws the note with its own icon, sized by itself around the same centre.
             expectPointNear(a.bounds().center(), QPointF(400, 400));
             EXPECT_EQ(a.contents(), QStringLiteral("Remember"));
             EXPECT_EQ(a.iconName(), QStringLiteral("Note"));
             // makeStickyNote takes no colour, yet the reopened note is expected to carry this
             // yellow.
             expectColorNear(a.color(), QColor::fromRgbF(0.95f, 0.78f, 0.28f, 1.0f));
         }},
        {"arrow",
         [&](const PDFPage&) { return TrelkAnnotationFactory::makeLineOrArrow(QPointF(300, 200), QPointF(150, 250), true, ink, 3); },
         PDFAnnotationSubtype::line,
         [&](const PDFAnnotation& a) {
             // The reader may refit the box to the drawing; the points stay where they were drawn.
             expectPointNear(a.bounds().topLeft() + a.startPoint(), QPointF(300, 200));
             expectPointNear(a.bounds().topLeft() + a.endPoint(), QPointF(150, 250));
             EXPECT_EQ(a.startLineStyle(), PDFLineStyle::none);
             EXPECT_EQ(a.endLineStyle(), PDFLineStyle::openArrow);
             expectColorNear(a.color(), ink);
             ASSERT_TRUE(a.borderWidth().has_value());
             EXPECT_NEAR(*a.borderWidth(), 3, 1e-6);
         }},
        {"line",
         [&](const PDFPage&) { return TrelkAnnotationFactory::makeLineOrArrow(QPointF(100, 100), QPointF(200, 150), false, ink, 2.5); },
         PDFAnnotationSubtype::line,
         [&](const PDFAnnotation& a) {
             expectPointNear(a.bounds().topLeft() + a.startPoint(), QPointF(100, 100));
             expectPointNear(a.bounds().topLeft() + a.endPoint(), QPointF(200, 150));
             EXPECT_EQ(a.endLineStyle(), PDFLineStyle::none);
         }},
        {"rectangle",
         [&](const PDFPage&) { return TrelkAnnotationFactory::makeShape(QRectF(50, 500, 120, 80), false, ink, 2.5); },
         PDFAnnotationSubtype::square,
         [&](const PDFAnnotation& a) {
             // Shapes keep the rectangle given as their bounds, with no margin for the stroke,
             // unlike lines and ink.
             expectRectNear(a.bounds(), QRectF(50, 500, 120, 80));
             expectColorNear(a.color(), ink);
             expectColorNear(a.interiorColor(), withAlpha(ink, 0.08));
             ASSERT_TRUE(a.borderWidth().has_value());
             EXPECT_NEAR(*a.borderWidth(), 2.5, 1e-6);
         }},
        {"circle",
         [&](const PDFPage&) { return TrelkAnnotationFactory::makeShape(QRectF(250, 500, 80, 80), true, ink, 4); },
         PDFAnnotationSubtype::circle,
         [&](const PDFAnnotation& a) {
             expectRectNear(a.bounds(), QRectF(250, 500, 80, 80));
             expectColorNear(a.interiorColor(), withAlpha(ink, 0.08));
         }},
        {"ink",
         [&](const PDFPage&) {
             // makeInk returns an optional. Three points give a value here, so it is dereferenced
             // at once.
             return *TrelkAnnotationFactory::makeInk({QPointF(100, 600), QPointF(130, 640), QPointF(170, 610)}, ink, 2.5);
         },
         PDFAnnotationSubtype::ink,
         [&](const PDFAnnotation& a) {
             const auto paths = a.inkPaths();
             ASSERT_EQ(paths.size(), 1u);
             ASSERT_EQ(paths.front().size(), 3u);
             // Ink points are stored relative to the box's top-left corner, so adding the corner
             // back gives the drawn points.
             expectPointNear(a.bounds().topLeft() + paths.front()[0], QPointF(100, 600));
             expectPointNear(a.bounds().topLeft() + paths.front()[1], QPointF(130, 640));
             expectPointNear(a.bounds().topLeft() + paths.front()[2], QPointF(170, 610));
             expectColorNear(a.color(), ink);
             ASSERT_TRUE(a.borderWidth().has_value());
             EXPECT_NEAR(*a.borderWidth(), 2.5, 1e-6);
         }},
    };

    // Every case writes its own file into this one temporary folder, which is removed with it at
    // the end of the test.
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case keeps one case's annotation out of another case's file.
        auto document = TestDocuments::textDocument(threeLines);
        PDFPage page = document->pageAtIndex(0);
        PDFAnnotation annotation = c.make(page);
        page.addAnnotation(annotation);
        // The unique name is what finds this same annotation again in the reopened file.
        const QString name = annotation.uniqueName();
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pdf"));
        ASSERT_NO_THROW(document->write(path));
        // EXPECT rather than ASSERT, so the reopen checks still run and report when the file check
        // fails.
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));

        auto reopened = PDFDocument::openFile(path);
        ASSERT_TRUE(reopened);
        const PDFAnnotation back = reopened->pageAtIndex(0).annotationWithUniqueName(name);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.type(), c.subtype);
        c.check(back);
    }
}
