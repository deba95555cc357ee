/*
 * Checks that PDFAnnotation properties set in memory come back after saving and reopening, and
 * that coordinates stay in page space. Each test starts from a letter page built by letterDocument
 * and adds annotations with PDFPage::addAnnotation. It writes them with write or
 * dataRepresentation and reopens the result with openFile or fromData. Quadrilateral, line and ink
 * points are held relative to the annotation's bounds, so the checks add bounds().topLeft() before
 * comparing them with page positions. Runs of qpdf check that saved files are well formed and show
 * how /Rect was written.
 */
#include "PDF/PDFDocument.h"
#include "Support/TestPDFs.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

std::shared_ptr<PDFDocument> letterDocument(int pages = 1)
{
    // Each page holds the same single line of text. pages must not be negative, as it is cast to
    // size_t.
    std::vector<QStringList> content(static_cast<size_t>(pages), QStringList{"Some text on the page"});
    return PDFDocument::fromData(makeTextPDF(content));
}

void expectSameColor(const QColor& actual, const QColor& expected)
{
    // Compares channels as fractions with a 0.01 tolerance, which absorbs the rounding of 8-bit
    // channels and of numbers written to the file.
    EXPECT_NEAR(actual.redF(), expected.redF(), 0.01);
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.01);
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.01);
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.01);
}

struct AnnotationCase {
    QString subtype;
    // configure runs on the fresh annotation before it joins the page, and check runs on the one
    // read back from the saved file.
    std::function<void(PDFAnnotation&)> configure;
    std::function<void(const PDFAnnotation&)> check;
};

} // namespace

TEST(PDFAnnotation, EveryKindSurvivesSaveAndReopenInOrder)
{
    // A translucent colour, so the alpha of a markup colour must survive as well.
    const QColor gold = QColor::fromRgbF(0.8f, 0.6f, 0.1f, 0.55f);
    const QColor ink = QColor::fromRgbF(0.1f, 0.2f, 0.7f);
    const std::vector<AnnotationCase> cases = {
        {PDFAnnotationSubtype::highlight,
         [&](PDFAnnotation& a) {
             a.setColor(gold);
             a.setQuadrilateralPoints({{0, 20}, {100, 20}, {0, 0}, {100, 0}});
         },
         [&](const PDFAnnotation& a) {
             expectSameColor(a.color(), gold);
             ASSERT_EQ(a.quadrilateralPoints().size(), 4u);
             // Point 1 is (100, 20) relative to the bounds' corner (72, 700), which gives (172,
             // 720) on the page.
             const QPointF absolute = a.bounds().topLeft() + a.quadrilateralPoints()[1];
             EXPECT_NEAR(absolute.x(), 172, 0.5);
             EXPECT_NEAR(absolute.y(), 720, 0.5);
         }},
        {PDFAnnotationSubtype::underline, [&](PDFAnnotation& a) { a.setColor(ink); a.setQuadrilateralPoints({{0, 20}, {100, 20}, {0, 0}, {100, 0}}); },
         [&](const PDFAnnotation& a) { expectSameColor(a.color(), ink); }},
        {PDFAnnotationSubtype::strikeOut, [&](PDFAnnotation& a) { a.setColor(ink); a.setQuadrilateralPoints({{0, 20}, {100, 20}, {0, 0}, {100, 0}}); },
         [&](const PDFAnnotation& a) { expectSameColor(a.color(), ink); }},
        {PDFAnnotationSubtype::freeText,
         [&](PDFAnnotation& a) {
             a.setContents(QStringLiteral("Typed note"));
             a.setFont(QStringLiteral("Helv"), 14);
             a.setFontColor(ink);
         },
         [&](const PDFAnnotation& a) {
             EXPECT_EQ(a.contents(), QStringLiteral("Typed note"));
             EXPECT_EQ(a.fontName(), QStringLiteral("Helv"));
             EXPECT_DOUBLE_EQ(a.fontSize(), 14);
             expectSameColor(a.fontColor(), ink);
         }},
        {PDFAnnotationSubtype::text, [&](PDFAnnotation& a) { a.setIconName(QStringLiteral("Comment")); a.setContents(QStringLiteral("Sticky")); },
         [&](const PDFAnnotation& a) {
             EXPECT_EQ(a.iconName(), QStringLiteral("Comment"));
             EXPECT_EQ(a.contents(), QStringLiteral("Sticky"));
         }},
        {PDFAnnotationSubtype::line,
         [&](PDFAnnotation& a) {
             a.setColor(ink);
             a.setBorderWidth(2.5);
             a.setLinePoints({12, 12}, {112, 62});
             // No style at the start and a closed arrow at the end. The check reads both back
             // separately, so a swap would show.
             a.setLineStyles(PDFLineStyle::none, PDFLineStyle::closedArrow);
         },
         [&](const PDFAnnotation& a) {
             EXPECT_EQ(a.endLineStyle(), PDFLineStyle::closedArrow);
             EXPECT_EQ(a.startLineStyle(), PDFLineStyle::none);
             EXPECT_DOUBLE_EQ(*a.borderWidth(), 2.5);
             const QPointF end = a.bounds().topLeft() + a.endPoint();
             // The end point (112, 62) plus the bounds' corner (72, 700) gives (184, 762).
             EXPECT_NEAR(end.x(), 72 + 112, 0.01);
             EXPECT_NEAR(end.y(), 700 + 62, 0.01);
         }},
        {PDFAnnotationSubtype::square,
         [&](PDFAnnotation& a) {
             a.setColor(ink);
             QColor fill = ink;
             // A nearly clear interior. The check expects its alpha back within 0.005.
             fill.setAlphaF(0.08f);
             a.setInteriorColor(fill);
             a.setBorderWidth(3);
         },
         [&](const PDFAnnotation& a) {
             EXPECT_NEAR(a.interiorColor().alphaF(), 0.08, 0.005);
             EXPECT_DOUBLE_EQ(*a.borderWidth(), 3);
         }},
        {PDFAnnotationSubtype::circle, [&](PDFAnnotation& a) { a.setColor(ink); a.setBorderWidth(1.5); },
         [&](const PDFAnnotation& a) { EXPECT_DOUBLE_EQ(*a.borderWidth(), 1.5); }},
        {PDFAnnotationSubtype::ink,
         [&](PDFAnnotation& a) {
             a.setColor(ink);
             a.setBorderWidth(2.5);
             a.addInkPath({{8, 8}, {18, 8}, {30, 20}});
         },
         [&](const PDFAnnotation& a) {
             const auto paths = a.inkPaths();
             ASSERT_EQ(paths.size(), 1u);
             ASSERT_EQ(paths[0].size(), 3u);
             const QPointF last = a.bounds().topLeft() + paths[0][2];
             // The last ink point (30, 20) plus (72, 700) is (102, 720).
             EXPECT_NEAR(last.x(), 72 + 30, 0.01);
             EXPECT_NEAR(last.y(), 700 + 20, 0.01);
         }},
        {PDFAnnotationSubtype::stamp, [&](PDFAnnotation& a) { a.setIconName(QStringLiteral("Approved")); a.setContents(QStringLiteral("APPROVED")); },
         [&](const PDFAnnotation& a) { EXPECT_EQ(a.iconName(), QStringLiteral("Approved")); }},
    };

    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    for (size_t i = 0; i < cases.size(); ++i) {
        // Every case shares these bounds, so all the relative points above are offset from (72,
        // 700).
        PDFAnnotation annotation(QRectF(72, 700, 150, 80), cases[i].subtype);
        // Numbered names let the reopened list prove the order: the annotation at index i must
        // carry Reviewer i.
        annotation.setUserName(QStringLiteral("Reviewer %1").arg(i));
        cases[i].configure(annotation);
        page.addAnnotation(annotation);
        // After adding, the handle reports the page it was added to.
        EXPECT_EQ(annotation.page(), page);
    }
    // Rendering creates the drawn looks, as it does on screen before a save.
    ASSERT_FALSE(page.render(1.0).isNull());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("annotated.pdf"));
    ASSERT_NO_THROW(document->write(path));
    int exitCode = -1;
    // A zero exit from qpdf --check is taken as the sign that the saved file is well formed. Its
    // printed output is ignored.
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    EXPECT_EQ(exitCode, 0);

    auto reopened = PDFDocument::openFile(path);
    const auto annotations = reopened->pageAtIndex(0).annotations();
    ASSERT_EQ(annotations.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].subtype.toStdString());
        EXPECT_EQ(annotations[i].type(), cases[i].subtype);
        EXPECT_EQ(annotations[i].userName(), QStringLiteral("Reviewer %1").arg(i));
        // No configure step sets a unique name, yet each reopened annotation has one.
        EXPECT_FALSE(annotations[i].uniqueName().isEmpty());
        cases[i].check(annotations[i]);
    }
}

TEST(PDFAnnotation, UserNamesAreExactOrAbsent)
{
    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation named(QRectF(10, 10, 10, 10), PDFAnnotationSubtype::square);
    // The trailing space is part of the name and must come back exactly.
    named.setUserName(QStringLiteral("TrelkPDF:Redaction "));
    PDFAnnotation anonymous(QRectF(30, 10, 10, 10), PDFAnnotationSubtype::square);
    page.addAnnotation(named);
    page.addAnnotation(anonymous);
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    const auto annotations = reopened->pageAtIndex(0).annotations();
    ASSERT_EQ(annotations.size(), 2u);
    EXPECT_EQ(annotations[0].userName(), QStringLiteral("TrelkPDF:Redaction "));
    // An annotation never given a user name reads back with no value, not an empty string.
    EXPECT_FALSE(annotations[1].userName().has_value());
}

TEST(PDFAnnotation, RectangleOnARotatedPageStaysInPageSpace)
{
    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    // The rotation is set before the annotation is added, and the box's rectangle is still given
    // in unrotated page space.
    page.setRotation(90);
    const QRectF asked(100, 600, 120, 60);
    PDFAnnotation box(asked, PDFAnnotationSubtype::square);
    box.setColor(Qt::red);
    box.setInteriorColor(Qt::red);
    page.addAnnotation(box);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("rotated.pdf"));
    ASSERT_NO_THROW(document->write(path));
    // QDF output with object streams off writes the objects as readable text to standard output,
    // where the /Rect can be searched. Both layouts of the array are accepted.
    const QString qdf = runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, QStringLiteral("-")});
    // [100 600 220 660] is the asked rectangle as x1 y1 x2 y2: 100 + 120 = 220 and 600 + 60 = 660,
    // unchanged by the rotation.
    EXPECT_TRUE(qdf.contains(QStringLiteral("/Rect [\n    100\n    600\n    220\n    660\n  ]"))
                || qdf.contains(QStringLiteral("/Rect [ 100 600 220 660 ]"))) << "saved /Rect not found";

    auto reopened = PDFDocument::openFile(path);
    PDFPage shown = reopened->pageAtIndex(0);
    EXPECT_EQ(shown.rotation(), 90);
    const QRectF bounds = shown.annotations().front().bounds();
    EXPECT_NEAR(bounds.left(), 100, 0.01);
    EXPECT_NEAR(bounds.top(), 600, 0.01);
    // The rectangle's centre, carried through the page's transform, is red in the upright raster.
    const QImage raster = shown.render(1.0);
    // A 90-degree rotation swaps the raster's sides: 792 wide by 612 tall at scale 1.
    EXPECT_EQ(raster.size(), QSize(792, 612));
    // The centre (160, 630) goes through the page's own transform, so the test does not hard-code
    // how rotation maps points.
    const QPointF centre = shown.pageToImageTransform(1.0).map(asked.center());
    const QColor pixel = raster.pixelColor(centre.toPoint());
    EXPECT_GT(pixel.red(), 200);
    EXPECT_LT(pixel.green(), 80);
    // A page-space point away from the rectangle stays white.
    const QPointF away = shown.pageToImageTransform(1.0).map(QPointF(400, 100));
    EXPECT_EQ(raster.pixelColor(away.toPoint()), QColor(Qt::white));
}

TEST(PDFAnnotation, MovingCarriesLinePointsAlong)
{
    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    // The line's points are relative to these bounds, so the end (112, 62) sits at (200, 150) on
    // the page.
    PDFAnnotation line(QRectF(88, 88, 124, 74), PDFAnnotationSubtype::line);
    line.setLinePoints({12, 12}, {112, 62});
    page.addAnnotation(line);
    // Moves the bounds by (100, 200) without changing their size.
    line.setBounds(QRectF(188, 288, 124, 74));
    EXPECT_EQ(line.startPoint(), QPointF(12, 12));
    // The relative points stay as they were, so the end follows the bounds: (188, 288) + (112, 62)
    // = (300, 350).
    EXPECT_EQ(line.bounds().topLeft() + line.endPoint(), QPointF(300, 350));
}

TEST(PDFAnnotation, RemovedAnnotationCanBeAddedBackAfterASave)
{
    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation box(QRectF(10, 10, 50, 50), PDFAnnotationSubtype::square);
    page.addAnnotation(box);
    // The name is taken while the annotation is on the page, so the test can check that removal
    // and re-adding keep it.
    const QString name = box.uniqueName();
    page.removeAnnotation(box);
    EXPECT_TRUE(page.annotations().empty());
    // Serialising here puts a save between the removal and the re-adding.
    EXPECT_FALSE(document->dataRepresentation().isEmpty());
    page.addAnnotation(box);
    ASSERT_EQ(page.annotations().size(), 1u);
    // A lookup by the old name finds the same annotation again.
    EXPECT_EQ(page.annotationWithUniqueName(name), box);
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    EXPECT_FALSE(reopened->pageAtIndex(0).annotationWithUniqueName(name).isNull());
}

TEST(PDFAnnotation, CustomAppearanceIsKeptThroughSaveMoveAndResize)
{
    auto document = letterDocument();
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation stamp(QRectF(100, 100, 160, 50), PDFAnnotationSubtype::stamp);
    stamp.setIconName(QStringLiteral("TrelkStamp"));
    stamp.setUserName(QStringLiteral("TrelkPDF:Stamp:APPROVED"));
    // A 160 by 50 point drawing filled solid green serves as the stamp's look. Its size matches
    // the stamp's bounds.
    const QByteArray drawing = test::drawnPDF(QSizeF(160, 50), [](QPainter& painter, QPdfWriter&) {
        painter.fillRect(QRectF(0, 0, 160, 50), QColor(20, 160, 40));
    });
    stamp.setCustomAppearance(drawing);
    page.addAnnotation(stamp);
    EXPECT_TRUE(stamp.hasCustomAppearance());

    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    PDFPage shown = reopened->pageAtIndex(0);
    PDFAnnotation loaded = shown.annotations().front();
    EXPECT_TRUE(loaded.hasCustomAppearance());
    // Resized to 240 by 100 at (300, 400), whose centre is (420, 450).
    loaded.setBounds(QRectF(300, 400, 240, 100));
    // The contents change after the move, and the next save must still keep the custom look.
    loaded.setContents(QStringLiteral("APPROVED"));
    auto moved = PDFDocument::fromData(reopened->dataRepresentation());
    PDFPage movedPage = moved->pageAtIndex(0);
    EXPECT_TRUE(movedPage.annotations().front().hasCustomAppearance());
    const QImage raster = movedPage.render(1.0);
    const QPointF centre = movedPage.pageToImageTransform(1.0).map(QPointF(420, 450));
    const QColor pixel = raster.pixelColor(centre.toPoint());
    // Green at the new centre shows that the custom look is painted at the new bounds.
    EXPECT_LT(pixel.red(), 60);
    EXPECT_GT(pixel.green(), 130);
    // (180, 125) is the centre of the old bounds (100, 100, 160, 50). White there shows the look
    // did not stay behind.
    const QPointF oldPlace = movedPage.pageToImageTransform(1.0).map(QPointF(180, 125));
    EXPECT_EQ(raster.pixelColor(oldPlace.toPoint()), QColor(Qt::white));
}
