/*
 * Checks how annotation appearances drawn by the PDF engine relate to what the program set: bounds
 * are kept exactly, translucency stays in fills, and form field looks survive later edits. Each
 * test builds a letter-sized page and adds annotations through TrelkAnnotationFactory or
 * PDFAnnotation. It then inspects the page rendered in process at scale 2 and, after saving, the
 * file as shown and rasterised by mutool. The helpers turn mutool's printout into numbers and map
 * page-space points to pixels of a 144 dpi raster, which both kinds of rendering share.
 */
#include "Annotations/TrelkAnnotationFactory.h"
#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/PageImages.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The numbers of an array as `mutool show` prints it.
std::vector<double> numbersShown(const QString& path, const QString& objectPath)
{
    // Starts as a failing code, so a tool that never ran also yields an empty list, which then
    // trips the size check in expectRect.
    int exitCode = -1;
    const QString shown = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, objectPath}, &exitCode);
    std::vector<double> numbers;
    if (exitCode != 0)
        return numbers;
    // Matches signed decimals such as -3, 12. or .5. On output like [88 688 112 712] it yields the
    // four numbers in order.
    const QRegularExpression number(QStringLiteral("-?(\\d+(\\.\\d*)?|\\.\\d+)"));
    for (auto it = number.globalMatch(shown); it.hasNext();)
        numbers.push_back(it.next().captured().toDouble());
    return numbers;
}

// The rectangle's left, top, right and bottom line up with a /Rect's x1, y1, x2, y2, since both
// use page space with y growing upward. ASSERT_EQ here ends only this helper, not the test.
void expectRect(const std::vector<double>& shown, const QRectF& expected, const char* what)
{
    ASSERT_EQ(shown.size(), 4u) << what;
    EXPECT_NEAR(shown[0], expected.left(), 0.01) << what;
    EXPECT_NEAR(shown[1], expected.top(), 0.01) << what;
    EXPECT_NEAR(shown[2], expected.right(), 0.01) << what;
    EXPECT_NEAR(shown[3], expected.bottom(), 0.01) << what;
}

// A pixel of a page raster at 144 dpi (2 pixels per point) for a page-space point of a letter page.
QColor pixelAt(const QImage& raster, const QPointF& point)
{
    // Scales by 2 and flips y, because raster rows count down from the top of the 792-point page:
    // (200, 525) lands on pixel (400, 534). The casts truncate.
    return raster.pixelColor(QPoint(static_cast<int>(point.x() * 2), static_cast<int>((792 - point.y()) * 2)));
}

struct BoundsCase {
    const char* name;
    // Each call builds a new annotation, so its bounds are captured fresh before it joins the
    // page.
    std::function<PDFAnnotation()> make;
};

} // namespace

TEST(PDFAnnotationAppearance, BoundsSetByTheProgramSurviveDrawingAndSaving)
{
    const QColor red(220, 20, 20);
    const std::vector<BoundsCase> cases = {
        {"note", [] { return TrelkAnnotationFactory::makeStickyNote(QPointF(100, 700), QStringLiteral("Look here")); }},
        {"line", [&] { return TrelkAnnotationFactory::makeLineOrArrow(QPointF(100, 500), QPointF(300, 550), false, red, 3); }},
        {"arrow", [&] { return TrelkAnnotationFactory::makeLineOrArrow(QPointF(350, 500), QPointF(500, 450), true, red, 2); }},
        {"ink", [&] { return *TrelkAnnotationFactory::makeInk({{100, 300}, {150, 340}, {220, 310}}, red, 2.5); }},
        {"highlight",
         [] {
             PDFAnnotation highlight(QRectF(300, 300, 120, 16), PDFAnnotationSubtype::highlight);
             // The quadrilateral points are relative to the bounds and span the whole 120 by 16
             // rectangle.
             highlight.setQuadrilateralPoints({{0, 16}, {120, 16}, {0, 0}, {120, 0}});
             highlight.setColor(QColor::fromRgbF(0.95f, 0.8f, 0.2f, 0.55f));
             return highlight;
         }},
        {"underline",
         [&] {
             PDFAnnotation underline(QRectF(300, 200, 120, 16), PDFAnnotationSubtype::underline);
             underline.setQuadrilateralPoints({{0, 16}, {120, 16}, {0, 0}, {120, 0}});
             underline.setColor(red);
             return underline;
         }},
    };
    auto document = PDFDocument::fromData(makeTextPDF({{}}));
    PDFPage page = document->pageAtIndex(0);
    std::vector<PDFAnnotation> annotations;
    std::vector<QRectF> placed;
    for (const BoundsCase& c : cases) {
        annotations.push_back(c.make());
        // The bounds are recorded before addAnnotation, so every later check compares against what
        // the factory set, not against what the page made of it.
        placed.push_back(annotations.back().bounds());
        page.addAnnotation(annotations.back());
    }
    // A note at (100, 700) gets a 24-point square centred on it: 100 - 12 = 88 and 700 - 12 = 688.
    EXPECT_EQ(placed[0], QRectF(88, 688, 24, 24));

    // First draw: the engine makes the looks.
    const QImage raster = page.render(2.0);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(annotations[i].bounds(), placed[i]) << cases[i].name << " after drawing";

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("bounds.pdf"));
    ASSERT_NO_THROW(document->write(path));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(annotations[i].bounds(), placed[i]);
        // The i + 1 assumes that the tool's path counts array entries from 1 and that the saved
        // /Annots keep the order in which the annotations were added.
        expectRect(numbersShown(path, QStringLiteral("pages/1/Annots/%1/Rect").arg(i + 1)), placed[i], "saved /Rect");
    }
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    const std::vector<PDFAnnotation> loaded = reopened->pageAtIndex(0).annotations();
    ASSERT_EQ(loaded.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(loaded[i].bounds(), placed[i]) << cases[i].name << " reopened";

    // The looks are drawn at their own size, not stretched into the kept bounds: the line passes
    // through the middle of its two points, and the note fills its 24-point square.
    const QImage drawn = renderWithMuTool(path, 1, 144);
    ASSERT_FALSE(drawn.isNull());
    for (const QImage& image : {raster, drawn}) {
        // (200, 525) is the midpoint of the line from (100, 500) to (300, 550). High red with
        // little green there shows the stroke rather than the white page.
        EXPECT_GT(pixelAt(image, QPointF(200, 525)).red(), 150);
        EXPECT_LT(pixelAt(image, QPointF(200, 525)).green(), 100);
        // This point is 1.5 points inside the note's corner at (88, 688). A low blue value there
        // means the note's drawing, not the white page, fills that corner.
        const QColor corner = pixelAt(image, QPointF(89.5, 689.5));
        EXPECT_LT(corner.blue(), 150) << "the note's square reaches the corner of its bounds";
    }
}

TEST(PDFAnnotationAppearance, TextBoxFillIsTranslucentAndItsTextOpaque)
{
    // The box lies on a red band of the page, so the translucent fill shows the red through it.
    const QByteArray pageData = PDFDocumentEngine::renderPDFData({QSizeF(612, 792)}, [](QPainter& painter, int, const QRectF&) {
        painter.fillRect(QRectF(50, 550, 500, 150), QColor(255, 0, 0));
    });
    auto document = PDFDocument::fromData(pageData);
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation box = TrelkAnnotationFactory::makeFreeText(QRectF(100, 600, 300, 60), QStringLiteral("WWW"), 36, Qt::black);
    page.addAnnotation(box);
    // The fill colour keeps 0.85 alpha once the annotation is on the page.
    EXPECT_NEAR(box.color().alphaF(), 0.85, 0.005);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("textbox.pdf"));
    ASSERT_NO_THROW(document->write(path));
    int exitCode = -1;
    const QString shown = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("pages/1/Annots/1")}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    // The saved annotation has no /CA. A whole-annotation opacity would also fade the text, which
    // the pixel checks below rule out.
    EXPECT_FALSE(shown.contains(QStringLiteral("/CA"))) << shown.toStdString();
    auto reopened = PDFDocument::openFile(path);
    // The 0.85 alpha still reads back without /CA, so reading it does not depend on that entry.
    EXPECT_NEAR(reopened->pageAtIndex(0).annotations().front().color().alphaF(), 0.85, 0.005);

    const QImage drawn = renderWithMuTool(path, 1, 144);
    ASSERT_FALSE(drawn.isNull());
    for (const QImage& image : {page.render(2.0), drawn}) {
        // The fill: 85 % of near-white over red.
        const QColor fill = pixelAt(image, QPointF(390, 605));
        EXPECT_GT(fill.red(), 240);
        EXPECT_NEAR(fill.green(), 216, 12);
        // The text keeps its full black: its darkest pixel is black, not 15 % of the fill over red.
        int darkest = 255;
        // Rows 274 to 373 and columns 210 to 499 cover the text's side of the box. The red channel
        // is used because everything else there, fill over the red band, has high red.
        for (int y = (792 - 655) * 2; y < (792 - 605) * 2; ++y)
            for (int x = 105 * 2; x < 250 * 2; ++x)
                darkest = std::min(darkest, image.pixelColor(x, y).red());
        EXPECT_LT(darkest, 12);
    }
}

TEST(PDFAnnotationAppearance, ShapesFillAtTheirInteriorAlphaOverText)
{
    auto document = TestDocuments::textDocument({{QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWWW")}});
    PDFPage page = document->pageAtIndex(0);
    const QRectF band = TestDocuments::lineBand(0);
    // A 240 by 28 point rectangle centred vertically on the first text line, so the square lies
    // over the text.
    const QRectF cover(band.left(), band.center().y() - 14, 240, 28);
    PDFAnnotation square = TrelkAnnotationFactory::makeShape(cover, false, QColor(0, 0, 255), 2);
    // Apart from the rectangle, the only difference between the two calls is the second argument:
    // false for square and true for circle.
    PDFAnnotation circle = TrelkAnnotationFactory::makeShape(QRectF(300, 300, 120, 80), true, QColor(0, 0, 255), 2);
    page.addAnnotation(square);
    page.addAnnotation(circle);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("shapes.pdf"));
    ASSERT_NO_THROW(document->write(path));
    // Looks up the graphics state named TrelkFill in the first annotation's normal appearance and
    // expects its fill alpha, ca, to be 0.08.
    const std::vector<double> alpha = numbersShown(path, QStringLiteral("pages/1/Annots/1/AP/N/Resources/ExtGState/TrelkFill/ca"));
    ASSERT_EQ(alpha.size(), 1u);
    EXPECT_NEAR(alpha[0], 0.08, 0.001);

    const QImage drawn = renderWithMuTool(path, 1, 144);
    ASSERT_FALSE(drawn.isNull());
    for (const QImage& image : {page.render(2.0), drawn}) {
        // Inside: 8 % blue over white; the outline: full blue.
        const QColor tint = pixelAt(image, QPointF(360, 340));
        EXPECT_NEAR(tint.red(), 235, 8);
        EXPECT_GT(tint.blue(), 245);
        // This point is one point inside the square's right edge, within the 2-point outline.
        const QColor outline = pixelAt(image, QPointF(cover.right() - 1, cover.center().y()));
        EXPECT_LT(outline.red(), 60);
        EXPECT_GT(outline.blue(), 200);
        // The text under the square stays readable: dark pixels remain inside it.
        int darkPixels = 0;
        // The cover rectangle in raster pixels, shrunk by 8 pixels (4 points) on every side so the
        // outline is not counted.
        const QRect inside(static_cast<int>(cover.left() * 2) + 8, static_cast<int>((792 - cover.bottom()) * 2) + 8,
                           static_cast<int>(cover.width() * 2) - 16, static_cast<int>(cover.height() * 2) - 16);
        for (int y = inside.top(); y < inside.bottom(); ++y)
            for (int x = inside.left(); x < inside.right(); ++x)
                darkPixels += image.pixelColor(x, y).blue() < 100 ? 1 : 0;
        EXPECT_GT(darkPixels, 100);
    }
}

TEST(PDFAnnotationAppearance, FormFieldWithoutItsOwnLookStaysDrawnAfterAMarkIsAdded)
{
    // A text field with a value but no appearance stream: the engine draws it for display only.
    const QByteArray pdf = assemblePDF(
        {
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /DR << /Font << /Helv 4 0 R >> >> "
            "/DA (/Helv 12 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (WWWWWW) /Rect [72 500 300 530] /P 3 0 R "
            "/DA (/Helv 18 Tf 0 g) >>",
        });
    // assemblePDF numbers the objects 1 to 5 in list order (catalog, page tree, page, font,
    // widget), which the references inside them rely on.
    auto document = PDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    PDFPage page = document->pageAtIndex(0);
    // Renders anew on every call and counts dark pixels inside the field's rectangle, rows 524 to
    // 583 at scale 2.
    const auto darkPixelsInField = [&] {
        const QImage image = page.render(2.0);
        int dark = 0;
        for (int y = (792 - 530) * 2; y < (792 - 500) * 2; ++y)
            for (int x = 72 * 2; x < 300 * 2; ++x)
                dark += image.pixelColor(x, y).red() < 100 ? 1 : 0;
        return dark;
    };
    // Shows that the engine draws the value before any mark exists, so the later checks measure a
    // real change.
    ASSERT_GT(darkPixelsInField(), 100) << "the field's value is drawn";

    // A shape with a translucent fill is settled after the engine draws it, which edits the document.
    PDFAnnotation square = TrelkAnnotationFactory::makeShape(QRectF(100, 100, 80, 80), false, Qt::blue, 2);
    page.addAnnotation(square);
    EXPECT_GT(darkPixelsInField(), 100) << "the field's value is still drawn";
    // Changing the bounds is a second edit after the first draw, and the field must still show
    // afterwards.
    square.setBounds(QRectF(150, 150, 60, 60));
    EXPECT_GT(darkPixelsInField(), 100) << "and after the mark moves";
}
