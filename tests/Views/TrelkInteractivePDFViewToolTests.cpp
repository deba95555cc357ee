// The canvas tools driven through Qt Test's mouse and key events on an offscreen page view: each
// tool makes the annotation of the right kind, size, colour and page-space place, on an upright page
// and on a turned page whose media box does not start at the origin.

#include "Annotations/TrelkAnnotationTag.h"
#include "Annotations/TrelkCalloutAnnotation.h"
#include "Drawing/PageTurn.h"
#include "Models/MarkupColorSwatch.h"
#include "Support/GeometryExpectations.h"
#include "Support/QtPrinters.h"
#include "Views/CanvasTestHarness.h"
#include "Views/InlineAnnotationTextPopover.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace trelk;
using trelk::test::CanvasHarness;
using trelk::test::expectRectNear;

namespace {

// Compares red, green and blue within 0.01 on the 0 to 1 scale; alpha is not checked.
void expectColorNear(const QColor& actual, const QColor& expected)
{
    EXPECT_NEAR(actual.redF(), expected.redF(), 0.01);
    EXPECT_NEAR(actual.greenF(), expected.greenF(), 0.01);
    EXPECT_NEAR(actual.blueF(), expected.blueF(), 0.01);
}

// Normalising makes a drag that goes left or up still give positive sizes: (200,340) to (150,300)
// gives a 50x40 rect at (150,300).
QRectF spanned(const QPointF& a, const QPointF& b)
{
    return QRectF(a, b).normalized();
}

// Grows the rect by the margin on every side, so its width and height each grow by twice the
// margin.
QRectF grown(const QRectF& rect, double margin)
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

// One drag tool case: view points to drag through, expected subtype name, rule for the expected
// bounds, whether ink colour and stroke width apply, and the expected status message.
struct DragToolCase {
    const char* name;
    MarkupTool tool;
    QString subtype;
    std::vector<QPointF> points;
    // From the points the events landed on (page space) and the stroke width.
    std::function<QRectF(const std::vector<QPointF>&, double)> expectedBounds;
    // False only for redaction, which is checked by its tag and contents instead of by colour and
    // width.
    bool takesInkColour;
    // nullopt means the tool must leave no status message.
    std::optional<QString> status;
};

std::vector<DragToolCase> dragToolCases()
{
    // Three points, so a move happens between press and release; only the first and last points
    // shape a box or a line.
    const std::vector<QPointF> diagonal{{150, 300}, {200, 340}, {260, 380}};
    auto dragRect = [](const std::vector<QPointF>& p, double) { return spanned(p.front(), p.back()); };
    // Lines keep a margin of four stroke widths (at least 12) around their ends.
    auto lineBounds = [](const std::vector<QPointF>& p, double width) { return grown(spanned(p.front(), p.back()), std::max(4 * width, 12.0)); };
    // The box around every point, grown by max(2 × width, 8); at width 4 that is 8, so the case's
    // points (150..260, 300..380) give a 126x96 box at (142,292).
    auto inkBounds = [](const std::vector<QPointF>& p, double width) {
        double left = p.front().x(), right = left, low = p.front().y(), high = low;
        for (const QPointF& point : p) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
        return grown(QRectF(left, low, right - left, high - low), std::max(2 * width, 8.0));
    };
    return {
        {"Rectangle", MarkupTool::rectangle, "Square", diagonal, dragRect, true, std::nullopt},
        {"Circle", MarkupTool::circle, "Circle", diagonal, dragRect, true, std::nullopt},
        {"Line", MarkupTool::line, "Line", diagonal, lineBounds, true, std::nullopt},
        {"Arrow", MarkupTool::arrow, "Line", diagonal, lineBounds, true, std::nullopt},
        {"Ink", MarkupTool::ink, "Ink", {{150, 300}, {170, 330}, {210, 310}, {260, 380}}, inkBounds, true, std::nullopt},
        {"Redact", MarkupTool::redact, "Square", diagonal, dragRect, false,
         QStringLiteral("Marked redaction area \u2014 click Apply Redactions & Flatten to burn")},
    };
}

// Parameters pair a case index with a page index, 0 upright and 1 turned.
class DragToolTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

} // namespace

TEST_P(DragToolTest, DragMakesTheMarkWhereThePointerWent)
{
    const auto [caseIndex, pageIndex] = GetParam();
    const DragToolCase testCase = dragToolCases()[static_cast<size_t>(caseIndex)];
    SCOPED_TRACE(std::string(testCase.name) + (pageIndex == 0 ? " upright" : " turned"));
    CanvasHarness harness(test::uprightAndTurnedDocument(), pageIndex);
    harness.session().setActiveTool(testCase.tool);
    // Swatch 1 and width 4 are set before the drag; the same width 4 is passed to expectedBounds
    // below.
    harness.session().setInkSwatch(MarkupColorSwatch::inkSwatches()[1]);
    harness.session().setStrokeWidth(4);

    // The expected page points come from where each view point lands, computed before any event is
    // sent.
    std::vector<QPointF> landed;
    for (const QPointF& point : testCase.points)
        landed.push_back(harness.landed(point));
    // Press starts the drawing state, moves extend it and release ends it, as the checks on either
    // side show.
    harness.press(testCase.points.front());
    EXPECT_TRUE(harness.view()->isDrawingNewAnnotation());
    for (size_t i = 1; i < testCase.points.size(); ++i)
        harness.moveTo(testCase.points[i]);
    harness.release(testCase.points.back());

    EXPECT_FALSE(harness.view()->isDrawingNewAnnotation());
    const std::vector<PDFAnnotation> annotations = harness.page().annotations();
    ASSERT_EQ(annotations.size(), 1u);
    const PDFAnnotation& mark = annotations.front();
    EXPECT_EQ(mark.type(), testCase.subtype);
    expectRectNear(mark.bounds(), testCase.expectedBounds(landed, 4));
    if (testCase.takesInkColour) {
        expectColorNear(mark.color(), MarkupColorSwatch::inkSwatches()[1].color());
        // The border width is optional and must be set for ink-coloured marks.
        ASSERT_TRUE(mark.borderWidth().has_value());
        EXPECT_DOUBLE_EQ(*mark.borderWidth(), 4);
    } else {
        EXPECT_TRUE(TrelkAnnotationTag::isRedaction(mark));
        EXPECT_EQ(mark.contents(), "Redaction");
    }
    // Line and arrow store their ends relative to the top-left of the bounds; adding it back must
    // give the first and last landed points within 0.01, and only the arrow ends in an open arrow.
    if (testCase.tool == MarkupTool::arrow || testCase.tool == MarkupTool::line) {
        EXPECT_EQ(mark.endLineStyle(), testCase.tool == MarkupTool::arrow ? PDFLineStyle::openArrow : PDFLineStyle::none);
        const QPointF start = mark.bounds().topLeft() + mark.startPoint();
        const QPointF end = mark.bounds().topLeft() + mark.endPoint();
        EXPECT_NEAR(start.x(), landed.front().x(), 0.01);
        EXPECT_NEAR(start.y(), landed.front().y(), 0.01);
        EXPECT_NEAR(end.x(), landed.back().x(), 0.01);
        EXPECT_NEAR(end.y(), landed.back().y(), 0.01);
    }
    // The new mark is selected, reports the expected status, and leaves one undo record that added
    // annotations.
    EXPECT_EQ(harness.view()->selectedAnnotation(), mark);
    EXPECT_EQ(harness.session().statusMessage(), testCase.status);
    ASSERT_EQ(harness.session().undoStack().size(), 1u);
    EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::addedAnnotations);
    EXPECT_TRUE(harness.session().isDirty());
    // The tool stays for the next mark.
    EXPECT_EQ(harness.session().activeTool(), testCase.tool);
}

// Combine runs every case on both pages; a name reads like "LineTurned".
INSTANTIATE_TEST_SUITE_P(CanvasTools, DragToolTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(dragToolCases().size())), ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return std::string(dragToolCases()[static_cast<size_t>(std::get<0>(info.param))].name)
                                 + (std::get<1>(info.param) == 0 ? "Upright" : "Turned");
                         });

namespace {

struct ClickToolCase {
    const char* name;
    MarkupTool tool;
    QString subtype;
    std::optional<QString> typed; // text for the popover; none: no popover
    // The free-text case does not use this size; its bounds are checked separately below.
    QSizeF size;                  // expected size; an empty width means "at least 120"
    QString status;
    // Stamp and signature hand back the select tool; the text tools stay active.
    MarkupTool toolAfter;
};

std::vector<ClickToolCase> clickToolCases()
{
    return {
        {"TextBox", MarkupTool::freeText, "FreeText", QStringLiteral("Hello"), QSizeF(120, 28), "Added Text Box", MarkupTool::freeText},
        {"StickyNote", MarkupTool::stickyNote, "Text", QStringLiteral("Remember"), QSizeF(24, 24), "Added Sticky Note", MarkupTool::stickyNote},
        {"Stamp", MarkupTool::stamp, "Stamp", std::nullopt, QSizeF(168, 58), "Placed APPROVED stamp \u2014 drag to move or resize", MarkupTool::select},
        {"Signature", MarkupTool::signature, "Stamp", std::nullopt, QSizeF(168, 42),
         "Placed Jane Roe \u2014 drag to reposition or drag gold handle to resize", MarkupTool::select},
    };
}

class ClickToolTest : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Transparent and 4:1 wide; the signature case expects a 168x42 mark, the same 4:1 ratio.
QImage wideSignatureImage()
{
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

TEST_P(ClickToolTest, ClickPlacesTheMarkAroundThePoint)
{
    const auto [caseIndex, pageIndex] = GetParam();
    const ClickToolCase testCase = clickToolCases()[static_cast<size_t>(caseIndex)];
    SCOPED_TRACE(std::string(testCase.name) + (pageIndex == 0 ? " upright" : " turned"));
    CanvasHarness harness(test::uprightAndTurnedDocument(), pageIndex);
    harness.workspace()->signatureVault()->addSignature(QStringLiteral("Jane Roe"), SignatureKind::signature, wideSignatureImage());
    harness.session().setActiveTool(testCase.tool);
    const QPointF point(300, 420);
    // The page point the click lands on, taken before the click.
    const QPointF at = harness.landed(point);
    harness.click(point);
    // Only cases with text open a popover, and applying it must close it.
    if (testCase.typed) {
        ASSERT_NE(harness.view()->textPopover(), nullptr);
        harness.typeIntoPopoverAndApply(*testCase.typed);
        EXPECT_EQ(harness.view()->textPopover(), nullptr);
    }
    const std::vector<PDFAnnotation> annotations = harness.page().annotations();
    ASSERT_EQ(annotations.size(), 1u);
    const PDFAnnotation& mark = annotations.front();
    EXPECT_EQ(mark.type(), testCase.subtype);
    // Placed as the page is seen, and turned with it so that it reads upright there; a note keeps
    // upright by itself, as readers show notes, over its bounds turned about their corner.
    const PageTurn turn(harness.page().rotation());
    const bool isNote = testCase.tool == MarkupTool::stickyNote;
    // Every mark except a note carries the page's turn in degrees; a note has rotation 0 and keeps
    // upright instead.
    EXPECT_EQ(mark.rotation(), isNote ? 0 : turn.degrees());
    EXPECT_EQ(mark.keepsUpright(), isNote);
    // Turned into seen space, so positions and sizes are checked as the page is seen.
    const QRectF bounds = turn.seenRect(mark.shownBounds());
    if (!isNote) {
        EXPECT_EQ(mark.shownBounds(), mark.bounds());
    }
    const QPointF seenAt = turn.seenPoint(at);
    if (testCase.tool == MarkupTool::freeText) {
        // Starts at the click, centred on it vertically, at least 120 wide.
        EXPECT_NEAR(bounds.left(), seenAt.x(), 0.01);
        EXPECT_NEAR(bounds.center().y(), seenAt.y(), 0.01);
        EXPECT_GE(bounds.width(), 120);
        // The box must be at least 14 points taller than the session's font size.
        EXPECT_GE(bounds.height(), harness.session().fontSize() + 14);
        EXPECT_EQ(mark.contents(), *testCase.typed);
        expectColorNear(mark.fontColor(), harness.session().inkSwatch().color());
    } else {
        // Centred on the seen click point: a 168x58 stamp clicked at seen (x, y) starts at (x −
        // 84, y − 29).
        expectRectNear(bounds, QRectF(seenAt - QPointF(testCase.size.width() / 2, testCase.size.height() / 2), testCase.size));
    }
    if (testCase.tool == MarkupTool::stamp) {
        // Stamps are tagged through their user name, with the stamp prefix before the stamp's
        // text.
        EXPECT_EQ(mark.userName(), TrelkAnnotationTag::stampPrefix + "APPROVED");
    }
    if (testCase.tool == MarkupTool::signature) {
        EXPECT_EQ(mark.userName(), TrelkAnnotationTag::signature);
        EXPECT_EQ(mark.contents(), "Jane Roe");
    }
    EXPECT_EQ(harness.view()->selectedAnnotation(), mark);
    EXPECT_EQ(harness.session().statusMessage(), testCase.status);
    EXPECT_EQ(harness.session().activeTool(), testCase.toolAfter);
    ASSERT_EQ(harness.session().undoStack().size(), 1u);
    EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::addedAnnotations);
}

INSTANTIATE_TEST_SUITE_P(CanvasTools, ClickToolTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(clickToolCases().size())), ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return std::string(clickToolCases()[static_cast<size_t>(std::get<0>(info.param))].name)
                                 + (std::get<1>(info.param) == 0 ? "Upright" : "Turned");
                         });

TEST(CanvasToolsTest, CalloutBoxSitsAtTheReleaseOrBesideAShortDrag)
{
    struct Case {
        QPointF from, to;
        bool longDrag;
    };
    // One long drag of 100 by 100 view pixels and one short drag of 7 by 5, each on both pages.
    for (const Case& c : {Case{{200, 300}, {300, 400}, true}, Case{{200, 300}, {207, 305}, false}}) {
        for (int pageIndex : {0, 1}) {
            CanvasHarness harness(test::uprightAndTurnedDocument(), pageIndex);
            harness.session().setActiveTool(MarkupTool::callout);
            // Start and end of the drag in page space; s is also where the callout must point.
            const QPointF s = harness.landed(c.from);
            const QPointF e = harness.landed(c.to);
            const PageTurn turn(harness.page().rotation());
            harness.drag({c.from, c.to});
            ASSERT_NE(harness.view()->textPopover(), nullptr);
            EXPECT_EQ(harness.view()->textPopover()->title(), "Add Callout Note");
            // Leading spaces and the trailing newline are expected to be trimmed, leaving "Look
            // here".
            harness.typeIntoPopoverAndApply(QStringLiteral("  Look here \n"));
            const std::vector<PDFAnnotation> annotations = harness.page().annotations();
            ASSERT_EQ(annotations.size(), 1u);
            const auto callout = TrelkCalloutAnnotation::fromAnnotation(annotations.front());
            ASSERT_TRUE(callout.has_value());
            // At the release, or beside the start, as the page is seen.
            const QPointF boxOrigin = c.longDrag ? turn.seenPoint(e) : turn.seenPoint(s) + QPointF(48, 32);
            // A 170x54 box placed in seen space, then mapped back to page space for comparison.
            const QRectF box = turn.pageRect(QRectF(boxOrigin, QSizeF(170, 54)));
            expectRectNear(callout->boxRect(), box);
            EXPECT_EQ(callout->annotation().rotation(), turn.degrees());
            EXPECT_NEAR(callout->targetPoint().x(), s.x(), 0.01);
            EXPECT_NEAR(callout->targetPoint().y(), s.y(), 0.01);
            EXPECT_EQ(callout->calloutText(), "Look here");
            // The overall bounds must be those boundsFor gives for the target point and the box.
            expectRectNear(callout->bounds(), TrelkCalloutAnnotation::boundsFor(s, box));
            EXPECT_EQ(harness.session().statusMessage(), "Added Callout Box");
        }
    }
}

TEST(CanvasToolsTest, DragsTooShortMakeNothing)
{
    // View deltas in whole pixels at scale 1 on the upright page: page sizes equal them.
    struct Case {
        MarkupTool tool;
        QPointF delta; // page space
        bool makes;
    };
    // Each size is measured in page points: 6 makes nothing and 7 makes a mark, the shorter side
    // of a box decides (6 by 40 fails), negative directions count as positive ones, and ink with
    // no movement makes nothing.
    const Case cases[] = {
        {MarkupTool::rectangle, {6, 40}, false}, {MarkupTool::rectangle, {7, 40}, true},
        {MarkupTool::circle, {40, -6}, false},   {MarkupTool::redact, {6, 6}, false},
        {MarkupTool::redact, {-7, 7}, true},     {MarkupTool::line, {6, 0}, false},
        {MarkupTool::line, {7, 0}, true},        {MarkupTool::arrow, {0, -6}, false},
        {MarkupTool::ink, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString() + " " + std::to_string(c.delta.x()) + "," + std::to_string(c.delta.y()));
        CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
        harness.session().setActiveTool(c.tool);
        const QPointF start(200, 400);
        const QPointF end = harness.landed(start) + c.delta;
        harness.drag({start, end});
        EXPECT_EQ(harness.page().annotations().size(), c.makes ? 1u : 0u);
        EXPECT_EQ(harness.session().undoStack().size(), c.makes ? 1u : 0u);
        // Only a redaction that was made sets a status message.
        EXPECT_EQ(harness.session().statusMessage().has_value(), c.makes && c.tool == MarkupTool::redact);
    }
}

TEST(CanvasToolsTest, ToolsFromTheTextBoxOnShowACrosshair)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    // Every tool is tried, and the cursor must be a crosshair exactly when usesCanvasOverlay is
    // true for it.
    for (MarkupTool tool : allCases<MarkupTool>()) {
        harness.session().setActiveTool(tool);
        const bool crosshair = harness.view()->viewport()->cursor().shape() == Qt::CrossCursor;
        EXPECT_EQ(crosshair, usesCanvasOverlay(tool)) << rawValue(tool).toStdString();
    }
}

TEST(CanvasToolsTest, DragPreviewsAreDrawnBeforeTheMarkExists)
{
    // Where each preview must show while the mouse is still down, and in which colour.
    struct Case {
        MarkupTool tool;
        std::vector<QPointF> points;
        QPointF probe; // page space, on the previewed stroke or inside the previewed box
        QColor colour;
    };
    // Swatch 1, which each case sets as the ink swatch below.
    const QColor crimson = MarkupColorSwatch::inkSwatches()[1].color();
    const Case cases[] = {
        {MarkupTool::ink, {{150, 300}, {200, 300}, {250, 300}, {250, 350}}, {225, 300}, crimson},
        {MarkupTool::rectangle, {{150, 300}, {250, 380}}, {150, 340}, crimson},
        {MarkupTool::line, {{150, 300}, {250, 300}}, {200, 300}, crimson},
        {MarkupTool::redact, {{150, 300}, {250, 380}}, {200, 340}, QColor::fromRgbF(0.78f, 0.18f, 0.14f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString());
        // On the turned page, so the previews must follow the page's turn too.
        CanvasHarness harness(test::uprightAndTurnedDocument(), 1);
        harness.session().setActiveTool(c.tool);
        harness.session().setInkSwatch(MarkupColorSwatch::inkSwatches()[1]);
        harness.session().setStrokeWidth(5);
        harness.press(c.points.front());
        for (size_t i = 1; i < c.points.size(); ++i)
            harness.moveTo(c.points[i]);
        // Nothing is stored while the mouse is still down; the preview is only drawn.
        EXPECT_TRUE(harness.page().annotations().empty());
        const QImage shot = harness.view()->viewport()->grab().toImage();
        // The probe is mapped from page space to a viewport pixel of the grabbed image.
        const QRgb pixel = shot.pixel(harness.viewPoint(c.probe));
        // Strokes show in the ink colour; the redaction preview is a translucent red wash on white.
        if (c.tool == MarkupTool::redact) {
            // Red at least 20 above green while green stays above 150 reads as light red on white,
            // not as solid ink.
            EXPECT_GT(qRed(pixel), qGreen(pixel) + 20);
            EXPECT_GT(qGreen(pixel), 150);
        } else {
            // Each channel within 40 of the ink colour, to allow for anti-aliasing and the
            // stroke's edge.
            EXPECT_NEAR(qRed(pixel), c.colour.red(), 40);
            EXPECT_NEAR(qGreen(pixel), c.colour.green(), 40);
            EXPECT_NEAR(qBlue(pixel), c.colour.blue(), 40);
        }
        harness.release(c.points.back());
        // Release then turns the preview into exactly one annotation.
        EXPECT_EQ(harness.page().annotations().size(), 1u);
    }
}
