/*
 * Tests the program's own annotation kinds: stamp, signature, redaction and callout. Each kind
 * wraps a plain PDFAnnotation, marks it with a tag in its user name and gives it a custom
 * appearance, and a fromAnnotation lookup recovers the kind from an annotation read back from a
 * file. Unit tests pin the tags, the contents text, the font sizes, the callout geometry and the
 * hatching. A parameterised test places each kind on a blank page, then saves, reopens, moves and
 * resizes it, and at each stage compares the PDF layer's render of its region with the kind's own
 * draw function. The final file is also checked with mutool's object dump and its renderer.
 */
#include "Annotations/TrelkAnnotationTag.h"
#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkSignatureAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"
#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFDocument.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"
#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace trelk;
using namespace trelk::test;

namespace {

// A one-page document built in memory: 612 × 792 points (US Letter), and the painter callback
// draws nothing, so any non-white pixel in a later render comes from annotations.
std::shared_ptr<PDFDocument> blankLetterDocument()
{
    const QByteArray bytes = PDFDocumentEngine::renderPDFData({QSizeF(612, 792)}, [](QPainter&, int, const QRectF&) {});
    return PDFDocument::fromData(bytes);
}

// Writes the document to `path` and opens the written file as a new document, so later checks see
// only what survived writing and reading; callers assert the result before using it.
std::shared_ptr<PDFDocument> saveAndReopen(const PDFDocument& document, const QString& path)
{
    document.write(path);
    return PDFDocument::openFile(path);
}

// A fixed 300 × 100 image: transparent apart from a filled block over its left half and a thick
// red diagonal stroke, so a placed signature has edges and colours a render comparison can tell
// from blank paper. Both placing and the expected drawing call it, so both sides start from
// identical pixels.
QImage signatureImage()
{
    QImage image(300, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 150, 100), QColor(20, 40, 160));
    painter.setPen(QPen(QColor(200, 30, 30), 8));
    painter.drawLine(160, 90, 290, 10);
    return image;
}

// Pixels inside an annotation region (scale 2) rendered by the PDF layer and drawn by `draw`.
ImageDifference compareWithDrawing(const PDFPage& page, const QRectF& region, const std::function<void(QPainter&)>& draw)
{
    // Both images cover the same region in page points at 2 pixels per point, so they have the
    // same size and are compared pixel by pixel.
    const QImage rendered = page.renderRegion(region, 2.0);
    const QImage expected = drawPageRegion(region, 2.0, draw);
    return compareImages(rendered, expected);
}

// "Looks the same" means a mean difference below 2.5 and under 1% of pixels strongly different;
// `where` labels the stage in failure output.
void expectSameLook(const ImageDifference& difference, const char* where)
{
    EXPECT_LT(difference.mean, 2.5) << where;
    EXPECT_LT(difference.strongShare, 0.01) << where;
}

} // namespace

TEST(TrelkAnnotationTagTest, RedactionNeedsTheExactUserName)
{
    QTemporaryDir folder;
    auto document = blankLetterDocument();
    PDFPage page = document->pageAtIndex(0);
    // Four squares: no name, the tag with a trailing space, the tag in lower case, and the exact
    // tag. After a round trip they come back in the order added, and only the last counts as a
    // redaction, so the tag check compares the whole user name, case and whitespace included.
    const std::vector<std::optional<QString>> names{std::nullopt, QStringLiteral("TrelkPDF:Redaction "),
                                                    QStringLiteral("trelkpdf:redaction"), QStringLiteral("TrelkPDF:Redaction")};
    for (const auto& name : names) {
        PDFAnnotation square(QRectF(50, 50, 40, 20), PDFAnnotationSubtype::square);
        if (name)
            square.setUserName(*name);
        page.addAnnotation(square);
    }
    // The tags are checked after saving and reopening, so the user name has to be written to the
    // file and read back, not only held in memory.
    auto reopened = saveAndReopen(*document, folder.filePath(QStringLiteral("tags.pdf")));
    ASSERT_TRUE(reopened);
    const std::vector<PDFAnnotation> annotations = reopened->pageAtIndex(0).annotations();
    ASSERT_EQ(annotations.size(), 4u);
    const bool expected[] = {false, false, false, true};
    for (std::size_t i = 0; i < annotations.size(); ++i)
        EXPECT_EQ(TrelkAnnotationTag::isRedaction(annotations[i]), expected[i]) << i;
}

TEST(TrelkStampAnnotationTest, UserNameAndContentsCarryTitleAndDateLine)
{
    // An undated stamp: its contents are the title alone, it has no date line, and it carries the
    // class's own icon name and a custom appearance.
    TrelkStampAnnotation plain(QRectF(0, 0, 168, 44), QStringLiteral("APPROVED"), std::nullopt, TrelkTheme::nsBrushedGold());
    EXPECT_EQ(plain.annotation().type(), PDFAnnotationSubtype::stamp);
    EXPECT_EQ(plain.annotation().userName(), QStringLiteral("TrelkPDF:Stamp:APPROVED"));
    EXPECT_EQ(plain.annotation().contents(), QStringLiteral("APPROVED"));
    EXPECT_EQ(plain.annotation().iconName(), TrelkStampAnnotation::iconName);
    EXPECT_FALSE(plain.stampDateLine().has_value());
    EXPECT_TRUE(plain.annotation().hasCustomAppearance());

    // An empty date line is not the same as no date line: the separator and a trailing space are
    // still written, and stampDateLine gives back an empty string rather than nothing.
    TrelkStampAnnotation emptyDate(QRectF(0, 0, 168, 58), QStringLiteral("VOID"), QString(), TrelkTheme::nsRedactCrimson());
    EXPECT_EQ(emptyDate.annotation().contents(), QStringLiteral("VOID \u2014 "));
    EXPECT_EQ(emptyDate.stampDateLine(), QString());

    TrelkStampAnnotation dated(QRectF(0, 0, 168, 58), QStringLiteral("SIGNED"), QStringLiteral("MAY 14, 2026"),
                               TrelkTheme::approvedSage());
    EXPECT_EQ(dated.annotation().contents(), QStringLiteral("SIGNED \u2014 MAY 14, 2026"));
    EXPECT_EQ(dated.stampTitle(), QStringLiteral("SIGNED"));
    EXPECT_EQ(dated.stampDateLine(), QStringLiteral("MAY 14, 2026"));
    // Colours are compared through rgb(), so only the red, green and blue values take part.
    EXPECT_EQ(dated.stampColor().rgb(), TrelkTheme::approvedSage().rgb());
}

TEST(TrelkStampAnnotationTest, FontSizesFollowTheInnerFrame)
{
    struct Case {
        double height;
        bool dated;
        double title;
        double date;
    };
    // The inner frame is the bounds less 6 points on every side.
    const Case cases[] = {{44, false, 14.08, 8}, {58, true, 15.64, 9.2}, {300, true, 22, 11}, {20, true, 11, 8}};
    // Each case gives a total height and the expected sizes; the functions take the inner height,
    // height − 12. A dated 58 has an inner height of 46, giving a title of 15.64 (0.34 × 46) and a
    // date of 9.2 (0.2 × 46). An undated 44 has an inner height of 32, giving 14.08 (0.44 × 32). A
    // height of 300 stops at 22 and 11, and 20 (inner 8) is held up at 11 and 8. The 1e-9
    // tolerance absorbs floating-point rounding.
    for (const Case& c : cases) {
        EXPECT_NEAR(TrelkStampAnnotation::titleFontSize(c.height - 12, c.dated), c.title, 1e-9) << c.height;
        EXPECT_NEAR(TrelkStampAnnotation::dateFontSize(c.height - 12), c.date, 1e-9) << c.height;
    }
}

TEST(TrelkCalloutAnnotationTest, BoundsCoverTheBoxAndTheTargetWithAMargin)
{
    // The bounds are the box and the target together, plus a margin. The target (50, 60) and the
    // box spanning x 100–270, y 100–154 give x 36–274 and y 46–158: 14 points beyond the target on
    // the left and top, and 4 beyond the box on the right and bottom.
    TrelkCalloutAnnotation callout(QPointF(50, 60), QRectF(100, 100, 170, 54), QStringLiteral("Look"), 14,
                                   TrelkTheme::nsCharcoalInk());
    EXPECT_EQ(callout.bounds(), QRectF(36, 46, 238, 112));
    EXPECT_EQ(callout.annotation().type(), PDFAnnotationSubtype::freeText);
    EXPECT_EQ(callout.annotation().userName(), TrelkAnnotationTag::callout);
    EXPECT_EQ(callout.annotation().contents(), QStringLiteral("Look"));
    EXPECT_EQ(callout.targetPoint(), QPointF(50, 60));
    EXPECT_EQ(callout.boxRect(), QRectF(100, 100, 170, 54));
    EXPECT_DOUBLE_EQ(callout.calloutFontSize(), 14);
    // The leader starts at the point of the box nearest the target: (50, 60) lies left of and
    // above the box, so the start lands on its top-left corner (100, 100).
    EXPECT_EQ(TrelkCalloutAnnotation::leaderStart(QPointF(50, 60), QRectF(100, 100, 170, 54)), QPointF(100, 100));
    // A target inside the box leaves a leader of length zero.
    EXPECT_EQ(TrelkCalloutAnnotation::leaderStart(QPointF(150, 120), QRectF(100, 100, 170, 54)), QPointF(150, 120));
}

TEST(TrelkRedactionAnnotationTest, MarkCarriesTagReasonColourAndHatching)
{
    // An 8 × 8 square keeps the hatching arithmetic small; the reason string given here comes back
    // unchanged from reason().
    TrelkRedactionAnnotation mark(QRectF(10, 20, 8, 8), QStringLiteral("SSN: 123-45-6789"));
    EXPECT_EQ(mark.annotation().type(), PDFAnnotationSubtype::square);
    EXPECT_TRUE(TrelkAnnotationTag::isRedaction(mark.annotation()));
    EXPECT_EQ(mark.reason(), QStringLiteral("SSN: 123-45-6789"));
    EXPECT_EQ(mark.annotation().color().rgb(), TrelkTheme::nsRedactCrimson().rgb());
    EXPECT_EQ(mark.annotation().borderWidth(), 1.5);
    // The hatching lines start on the rectangle's top edge at x 2, 10 and 18, 8 points apart. The
    // first starts one rect-height left of the left edge and runs down-right by 8 and 8 to the
    // bottom-left corner (10, 28), so the returned segments reach outside the rectangle.
    const std::vector<QLineF> segments = TrelkRedactionAnnotation::hatchingSegments(QRectF(10, 20, 8, 8));
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0], QLineF(QPointF(2, 20), QPointF(10, 28)));
    EXPECT_EQ(segments[1].p1(), QPointF(10, 20));
    EXPECT_EQ(segments[2].p1(), QPointF(18, 20));
}

namespace {

// One of the program's own kinds, placed, recovered from a reopened file, moved and resized.
struct KindCase {
    // Used as the test-name suffix by the name generator in INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // The subtype and the tag (user name) the annotation must have at every stage, including after
    // reopening.
    QString expectedType;
    QString expectedUserName;
    // Builds the kind, adds its annotation to the page and returns it; the parameterised test
    // ignores the return value and looks the annotation up on the page instead.
    std::function<PDFAnnotation(PDFPage&)> place;
    // Draws what the annotation must look like now.
    std::function<void(QPainter&, const PDFAnnotation&)> expectedLook;
    // Moves or resizes through the kind recovered from the annotation.
    std::function<void(const PDFAnnotation&, const QRectF&)> setBounds;
};

// Shared by place and expectedLook, because the expected drawing of a recovered callout takes its
// text from here rather than from the annotation.
const QString calloutText = QStringLiteral("Check this total before sending");

std::vector<KindCase> kindCases()
{
    return {
        {"stamp", PDFAnnotationSubtype::stamp, QStringLiteral("TrelkPDF:Stamp:APPROVED"),
         [](PDFPage& page) {
             // Placed near the top of the page (PDF y grows upwards) at 168 × 58, the dated-stamp
             // height covered by the font-size cases.
             TrelkStampAnnotation stamp(QRectF(60, 650, 168, 58), QStringLiteral("APPROVED"), QStringLiteral("MAY 14, 2026"),
                                        TrelkTheme::approvedSage());
             page.addAnnotation(stamp.annotation());
             return stamp.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) {
             TrelkStampAnnotation::draw(painter, annotation.bounds(), QStringLiteral("APPROVED"), QStringLiteral("MAY 14, 2026"),
                                        TrelkTheme::approvedSage());
         },
         [](const PDFAnnotation& annotation, const QRectF& bounds) { TrelkStampAnnotation::fromAnnotation(annotation)->setBounds(bounds); }},
        {"signature", PDFAnnotationSubtype::stamp, QStringLiteral("TrelkPDF:Signature"),
         [](PDFPage& page) {
             TrelkSignatureAnnotation signature(QRectF(60, 500, 180, 60), signatureImage(), QStringLiteral("Tovik Quillem"));
             page.addAnnotation(signature.annotation());
             return signature.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) {
             TrelkSignatureAnnotation::draw(painter, annotation.bounds(), signatureImage());
         },
         [](const PDFAnnotation& annotation, const QRectF& bounds) {
             TrelkSignatureAnnotation::fromAnnotation(annotation)->setBounds(bounds);
         }},
        {"redaction", PDFAnnotationSubtype::square, QStringLiteral("TrelkPDF:Redaction"),
         [](PDFPage& page) {
             TrelkRedactionAnnotation mark(QRectF(300, 500, 200, 40), QStringLiteral("Redaction"));
             page.addAnnotation(mark.annotation());
             return mark.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) { TrelkRedactionAnnotation::draw(painter, annotation.bounds()); },
         [](const PDFAnnotation& annotation, const QRectF& bounds) {
             TrelkRedactionAnnotation::fromAnnotation(annotation)->setBounds(bounds);
         }},
        {"callout", PDFAnnotationSubtype::freeText, QStringLiteral("TrelkPDF:Callout"),
         [](PDFPage& page) {
             TrelkCalloutAnnotation callout(QPointF(100, 300), QRectF(200, 330, 170, 54), calloutText, 14, TrelkTheme::nsCharcoalInk());
             page.addAnnotation(callout.annotation());
             return callout.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) {
             // The target and the box come from the annotation's stored values, so after a move
             // the expected drawing moves with them. The clip keeps the expected drawing inside
             // the annotation's bounds, so nothing drawn past them counts.
             const auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation);
             painter.save();
             painter.setClipRect(annotation.bounds());
             TrelkCalloutAnnotation::draw(painter, callout->targetPoint(), callout->boxRect(), calloutText, 14, TrelkTheme::nsCharcoalInk());
             painter.restore();
         },
         [](const PDFAnnotation& annotation, const QRectF& bounds) {
             // An unchanged size means a move, done with moveBy so the target and the box shift
             // together. A changed size goes through setBounds, which, as the callout round-trip
             // test shows, changes only the bounds.
             auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation);
             if (bounds.size() == annotation.bounds().size())
                 callout->moveBy(bounds.topLeft() - annotation.bounds().topLeft());
             else
                 callout->setBounds(bounds);
         }},
    };
}

class TrelkAnnotationKindTest : public ::testing::TestWithParam<KindCase> {
protected:
    QTemporaryDir folder;

    // Null unless the page holds exactly one annotation, so an extra or duplicated annotation
    // after a move or reopen fails the isNull assertion in expectOwnLook.
    PDFAnnotation onlyAnnotation(const PDFDocument& document)
    {
        const std::vector<PDFAnnotation> annotations = document.pageAtIndex(0).annotations();
        return annotations.size() == 1 ? annotations.front() : PDFAnnotation();
    }

    // Checks the page's single annotation at one stage: subtype, tag and custom appearance, then
    // its look over the bounds grown by 4 points on each side, so edges and small drift fall
    // inside the compared region.
    void expectOwnLook(const PDFDocument& document, const char* stage)
    {
        const KindCase& kind = GetParam();
        const PDFAnnotation annotation = onlyAnnotation(document);
        ASSERT_FALSE(annotation.isNull()) << stage;
        EXPECT_EQ(annotation.type(), kind.expectedType) << stage;
        EXPECT_EQ(annotation.userName(), kind.expectedUserName) << stage;
        EXPECT_TRUE(annotation.hasCustomAppearance()) << stage;
        const QRectF region = annotation.bounds().adjusted(-4, -4, 4, 4);
        const ImageDifference matched = compareWithDrawing(document.pageAtIndex(0), region,
                                                           [&](QPainter& painter) { kind.expectedLook(painter, annotation); });
        expectSameLook(matched, stage);
        // The comparison tells looks apart: against the bare page the difference is many times larger.
        const ImageDifference bare = compareWithDrawing(document.pageAtIndex(0), region, [](QPainter&) {});
        EXPECT_GT(bare.mean, 4 * matched.mean) << stage;
        EXPECT_GT(bare.strongShare, 0.02) << stage;
    }
};

} // namespace

// Each change is made on the reopened document and checked on that same document before it is
// saved again. setBounds always works through the kind recovered from the annotation, not through
// the object that placed it.
TEST_P(TrelkAnnotationKindTest, KeepsItsOwnLookThroughSaveReopenMoveAndResize)
{
    const KindCase& kind = GetParam();
    auto document = blankLetterDocument();
    PDFPage page = document->pageAtIndex(0);
    kind.place(page);
    expectOwnLook(*document, "placed");

    auto reopened = saveAndReopen(*document, folder.filePath(QStringLiteral("placed.pdf")));
    ASSERT_TRUE(reopened);
    expectOwnLook(*reopened, "reopened");

    PDFAnnotation annotation = onlyAnnotation(*reopened);
    // Moves 30 right and 40 down (PDF y is up) with the size kept, so the callout case takes its
    // moveBy path.
    kind.setBounds(annotation, annotation.bounds().translated(30, -40));
    expectOwnLook(*reopened, "moved");
    const QRectF moved = annotation.bounds();
    // Grows by a factor of 1.25 from the same top-left corner, so the callout case takes its
    // setBounds path.
    kind.setBounds(annotation, QRectF(moved.topLeft(), moved.size() * 1.25));
    expectOwnLook(*reopened, "resized");

    const QString finalPath = folder.filePath(QStringLiteral("resized.pdf"));
    auto final = saveAndReopen(*reopened, finalPath);
    ASSERT_TRUE(final);
    expectOwnLook(*final, "resized and reopened");

    // The saved file itself: the tag as /T and the program's own appearance stream.
    int exitCode = -1;
    // mutool show prints the first annotation object of page 1 (both counted from 1) with its
    // dictionary keys; runTool reports the tool's exit code.
    const QString shown = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), finalPath, QStringLiteral("pages/1/Annots/1")}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_TRUE(shown.contains(QStringLiteral("/T (%1)").arg(kind.expectedUserName))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("/AP"))) << shown.toStdString();

    // Another reader's render of the file matches the drawing too.
    const QImage rendered = renderWithMuTool(finalPath, 1, 144);
    // Rendered at 144 dpi, which is 2 pixels per point, the same scale drawPageRegion uses.
    ASSERT_FALSE(rendered.isNull());
    const PDFAnnotation saved = onlyAnnotation(*final);
    const QRectF region = saved.bounds().adjusted(-4, -4, 4, 4);
    // Converts the region from page points, with y measured upwards from the bottom of the
    // 792-point page, to image pixels, with y measured downwards from the top. For example, a
    // region whose top edge (bottom() in y-up terms) is at 712 starts at pixel row (792 − 712) × 2
    // = 160.
    const QRect pixels(qRound(region.left() * 2), qRound((792 - region.bottom()) * 2), qRound(region.width() * 2),
                       qRound(region.height() * 2));
    const QImage expected = drawPageRegion(region, 2.0, [&](QPainter& painter) { kind.expectedLook(painter, saved); });
    expectSameLook(compareImages(rendered.copy(pixels), expected), "mutool draw");
}

// Runs the kind test once per entry of kindCases(), each named after its entry's name field.
INSTANTIATE_TEST_SUITE_P(Kinds, TrelkAnnotationKindTest, ::testing::ValuesIn(kindCases()),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

TEST(TrelkStampAnnotationTest, ReopenedStampGivesBackItsFields)
{
    QTemporaryDir folder;
    auto document = blankLetterDocument();
    PDFPage page = document->pageAtIndex(0);
    TrelkStampAnnotation stamp(QRectF(60, 650, 168, 58), QStringLiteral("CONFIDENTIAL"), QStringLiteral("2026-05-14"),
                               TrelkTheme::nsRedactCrimson());
    page.addAnnotation(stamp.annotation());
    auto reopened = saveAndReopen(*document, folder.filePath(QStringLiteral("stamp.pdf")));
    ASSERT_TRUE(reopened);
    // front() takes the single stamp added; every field checked below comes only from the
    // annotation read back from the file.
    const auto recovered = TrelkStampAnnotation::fromAnnotation(reopened->pageAtIndex(0).annotations().front());
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->stampTitle(), QStringLiteral("CONFIDENTIAL"));
    EXPECT_EQ(recovered->stampDateLine(), QStringLiteral("2026-05-14"));
    EXPECT_EQ(recovered->stampColor().rgb(), TrelkTheme::nsRedactCrimson().rgb());
    EXPECT_EQ(recovered->annotation().iconName(), TrelkStampAnnotation::iconName);
    // Other kinds are not taken for stamps.
    EXPECT_FALSE(TrelkCalloutAnnotation::fromAnnotation(recovered->annotation()));
    EXPECT_FALSE(TrelkSignatureAnnotation::fromAnnotation(recovered->annotation()));
}

TEST(TrelkCalloutAnnotationTest, ReopenedCalloutGivesBackItsFieldsAndMovesAsOne)
{
    QTemporaryDir folder;
    auto document = blankLetterDocument();
    PDFPage page = document->pageAtIndex(0);
    // An arbitrary colour, not a theme one; red and blue are compared within 0.002 to allow for
    // rounding when the components are written and read back.
    const QColor ink = QColor::fromRgbF(0.1f, 0.3f, 0.6f);
    TrelkCalloutAnnotation callout(QPointF(100, 300), QRectF(200, 330, 170, 54), QStringLiteral("Note"), 18, ink);
    page.addAnnotation(callout.annotation());
    auto reopened = saveAndReopen(*document, folder.filePath(QStringLiteral("callout.pdf")));
    ASSERT_TRUE(reopened);
    auto recovered = TrelkCalloutAnnotation::fromAnnotation(reopened->pageAtIndex(0).annotations().front());
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->calloutText(), QStringLiteral("Note"));
    EXPECT_DOUBLE_EQ(recovered->calloutFontSize(), 18);
    EXPECT_NEAR(recovered->calloutInkColor().redF(), 0.1, 0.002);
    EXPECT_NEAR(recovered->calloutInkColor().blueF(), 0.6, 0.002);
    EXPECT_EQ(recovered->targetPoint(), QPointF(100, 300));
    EXPECT_EQ(recovered->boxRect(), QRectF(200, 330, 170, 54));

    // A move shifts the target and the box by the same offset: (100, 300) + (10, 20) = (110, 320).
    recovered->moveBy(QPointF(10, 20));
    EXPECT_EQ(recovered->targetPoint(), QPointF(110, 320));
    EXPECT_EQ(recovered->boxRect(), QRectF(210, 350, 170, 54));
    // A resize changes the bounds only.
    recovered->setBounds(recovered->bounds().adjusted(0, 0, 40, 30));
    EXPECT_EQ(recovered->targetPoint(), QPointF(110, 320));
    EXPECT_EQ(recovered->boxRect(), QRectF(210, 350, 170, 54));
}
