/*
 * Checks that the program's own annotation kinds (stamp, redaction and callout) still draw
 * correctly after a canvas-style resize and after that resize is undone and redone through the
 * session. Each parameterised case places one annotation on a blank letter page and records both
 * the addition and the move as undo records. After each step it compares a render of the
 * annotation's neighbourhood with the kind drawn directly by its own draw helper. The last step
 * writes the undone document and renders it with MuTool, so a second reader must also show the
 * placed look. A final test shows that a plain square annotation only gets new bounds.
 */
#include "Annotations/TrelkAnnotationKinds.h"
#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Drawing/PDFPageDrawing.h"
#include "Support/PageImages.h"
#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The callout geometry is shared by placing and by the expected drawing, so the expected look uses
// exactly the placed target and box.
const QString calloutText = QStringLiteral("Check this total before sending");
const QPointF calloutTarget(100, 300);
const QRectF calloutBox(200, 330, 170, 54);

// One of the program's own kinds, resized by the canvas and then through undo and redo.
struct ResizeCase {
    const char* name;
    std::function<PDFAnnotation(PDFPage&)> place;
    // What the annotation must look like with its current bounds.
    std::function<void(QPainter&, const PDFAnnotation&)> expectedLook;
    // The canvas's resize, from the placed bounds.
    std::function<QRectF(const QRectF&)> resized;
};

std::vector<ResizeCase> resizeCases()
{
    // Every resize changes the size. The stamp goes from 168×44 to 300×120 with its top moved by
    // 76, and the redaction goes from 80×40 to 240×60 with its top moved by 20.
    return {
        {"stamp",
         [](PDFPage& page) {
             TrelkStampAnnotation stamp(QRectF(60, 650, 168, 44), QStringLiteral("APPROVED"), std::nullopt, TrelkTheme::approvedSage());
             page.addAnnotation(stamp.annotation());
             return stamp.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) {
             TrelkStampAnnotation::draw(painter, annotation.bounds(), QStringLiteral("APPROVED"), std::nullopt, TrelkTheme::approvedSage());
         },
         [](const QRectF& placed) { return QRectF(placed.left(), placed.top() - 76, 300, 120); }},
        {"redaction",
         [](PDFPage& page) {
             TrelkRedactionAnnotation mark(QRectF(300, 500, 80, 40), QStringLiteral("Redaction"));
             page.addAnnotation(mark.annotation());
             return mark.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) { TrelkRedactionAnnotation::draw(painter, annotation.bounds()); },
         [](const QRectF& placed) { return QRectF(placed.left(), placed.top() - 20, 240, 60); }},
        {"callout",
         [](PDFPage& page) {
             TrelkCalloutAnnotation callout(calloutTarget, calloutBox, calloutText, 14, TrelkTheme::nsCharcoalInk());
             page.addAnnotation(callout.annotation());
             return callout.annotation();
         },
         [](QPainter& painter, const PDFAnnotation& annotation) {
             // The box and the target stay where they were placed; the bounds cut off what lies outside.
             painter.save();
             painter.setClipRect(annotation.bounds());
             TrelkCalloutAnnotation::draw(painter, calloutTarget, calloutBox, calloutText, 14, TrelkTheme::nsCharcoalInk());
             painter.restore();
         },
         // Narrower than the box: its right part is cut off until the callout grows back.
         [](const QRectF& placed) { return QRectF(placed.left(), placed.top(), 200, placed.height()); }},
    };
}

std::shared_ptr<PDFDocument> blankLetterDocument()
{
    // Builds a single blank page of 612×792 points. The height matters later, because pixel rows
    // are measured from the top as 792 minus the PDF y value.
    return PDFDocument::fromData(PDFDocumentEngine::renderPDFData({QSizeF(612, 792)}, [](QPainter&, int, const QRectF&) {}));
}

class OwnKindResizeTest : public ::testing::TestWithParam<ResizeCase> {
protected:
    // Compares the annotation's neighbourhood: the look inside the bounds, and nothing left outside.
    void expectLook(const PDFPage& page, const PDFAnnotation& annotation, const char* stage)
    {
        // The bounds are padded by 4 points on each side, so drawing left just outside them, such
        // as leftovers from an earlier size, also counts as a difference. Both images are drawn at
        // scale 2.0.
        const QRectF region = annotation.bounds().adjusted(-4, -4, 4, 4);
        const ImageDifference matched = compareImages(page.renderRegion(region, 2.0),
                                                      drawPageRegion(region, 2.0, [&](QPainter& painter) {
                                                          GetParam().expectedLook(painter, annotation);
                                                      }));
        // These limits accept small rendering differences but fail on a wrong or stale look.
        EXPECT_LT(matched.mean, 2.5) << stage;
        EXPECT_LT(matched.strongShare, 0.01) << stage;
    }

    QTemporaryDir folder;
};

} // namespace

TEST_P(OwnKindResizeTest, UndoAndRedoOfAResizeDrawTheKindAgainAtItsSize)
{
    const ResizeCase& kind = GetParam();
    TrelkDocumentSession session(blankLetterDocument(), folder.filePath(QStringLiteral("doc.pdf")));
    PDFPage page = session.document()->pageAtIndex(0);
    PDFAnnotation annotation = kind.place(page);
    // The move is recorded on top of the addition, so the first undo reverts only the resize and
    // the annotation stays on the page.
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, annotation}}));
    const QRectF placed = annotation.bounds();
    const QRectF resized = kind.resized(placed);

    // Mirrors the canvas: the bounds are changed first, and then the old and new rectangles are
    // recorded for undo.
    TrelkAnnotationKinds::setBounds(annotation, resized);
    session.pushUndo(TrelkUndoRecord::movedAnnotation(page, annotation, placed, resized));
    EXPECT_EQ(annotation.bounds(), resized);
    expectLook(page, annotation, "resized");

    session.undo();
    EXPECT_EQ(annotation.bounds(), placed);
    expectLook(page, annotation, "undone");
    // For the callout, undo must also give back the exact box and target, not only the outer
    // bounds.
    if (auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation)) {
        EXPECT_EQ(callout->boxRect(), calloutBox);
        EXPECT_EQ(callout->targetPoint(), calloutTarget);
    }

    session.redo();
    EXPECT_EQ(annotation.bounds(), resized);
    expectLook(page, annotation, "redone");

    // Back to the placed size and saved: another reader draws the kind as placed.
    session.undo();
    const QString path = folder.filePath(QStringLiteral("undone.pdf"));
    ASSERT_NO_THROW(session.document()->write(path));
    const QImage rendered = renderWithMuTool(path, 1, 144);
    const QRectF region = placed.adjusted(-4, -4, 4, 4);
    ASSERT_FALSE(rendered.isNull());
    // Converts the region from PDF points, with y growing upward, to pixels of the 144 dpi render,
    // at two pixels per point with y growing downward. For the stamp, the padded bottom is 650 +
    // 44 + 4 = 698, which becomes pixel row (792 − 698) × 2 = 188.
    const QRect pixels(qRound(region.left() * 2), qRound((792 - region.bottom()) * 2), qRound(region.width() * 2),
                       qRound(region.height() * 2));
    const ImageDifference matched = compareImages(rendered.copy(pixels), drawPageRegion(region, 2.0, [&](QPainter& painter) {
                                                      kind.expectedLook(painter, annotation);
                                                  }));
    EXPECT_LT(matched.mean, 2.5) << "mutool draw";
    EXPECT_LT(matched.strongShare, 0.01) << "mutool draw";
}

// Each case's name is used as the instance suffix, so the stamp, redaction and callout runs are
// told apart in test output.
INSTANTIATE_TEST_SUITE_P(Kinds, OwnKindResizeTest, ::testing::ValuesIn(resizeCases()),
                         [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST(TrelkAnnotationKinds, OtherAnnotationsAreResizedAsTheyAre)
{
    auto document = blankLetterDocument();
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation square(QRectF(100, 100, 40, 40), PDFAnnotationSubtype::square);
    square.setColor(Qt::blue);
    page.addAnnotation(square);
    // A square is not one of the program's own kinds, so setBounds applies the rectangle as given
    // and builds no custom appearance.
    TrelkAnnotationKinds::setBounds(square, QRectF(120, 130, 80, 60));
    EXPECT_EQ(square.bounds(), QRectF(120, 130, 80, 60));
    EXPECT_FALSE(square.hasCustomAppearance());
}
