// Selecting, moving, resizing, deleting and editing marks on the canvas, and the text popover.

#include "Annotations/TrelkAnnotationFactory.h"
#include "Annotations/TrelkAnnotationTag.h"
#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkSignatureAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"
#include "Support/TestDocuments.h"
#include "Support/GeometryExpectations.h"
#include "Support/QtPrinters.h"
#include "Views/CanvasTestHarness.h"
#include "Views/InlineAnnotationTextPopover.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace trelk;
using trelk::test::CanvasHarness;
using trelk::test::expectRectNear;

namespace {

// A mark put on the page directly, as if drawn earlier.
PDFAnnotation addRectangle(CanvasHarness& harness, const QRectF& bounds)
{
    // The shape is added straight to the page rather than through the session, so it starts with
    // no undo record. The move and resize tests count undo steps from zero on that basis.
    PDFAnnotation rectangle = TrelkAnnotationFactory::makeShape(bounds, false, Qt::black, 2);
    PDFPage page = harness.page();
    page.addAnnotation(rectangle);
    // The page was changed behind the view, so the view is asked to redraw to show the new mark.
    harness.view()->setNeedsDisplay();
    return rectangle;
}

// A 400 by 100 image gives a 4:1 width-to-height ratio. The signature tests expect that ratio in
// every placed or resized box, for example 168 wide by 42 high.
QImage wideSignatureImage()
{
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkBlue);
    return image;
}

// The int parameter is passed to CanvasHarness as its second argument. Value 0 gives the upright
// page and 1 the turned page, which the rotation check of 90 on a harness built with 1 confirms.
class CanvasEditingTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(CanvasEditingTest, MoveIsOneUndoStepAndAClickAloneRecordsNothing)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), GetParam());
    const QRectF original(200, 300, 80, 60);
    const PDFAnnotation rectangle = addRectangle(harness, original);
    // A click inside the rectangle (200–280 by 300–360) selects it. A selection alone must not
    // push an undo record.
    harness.click(QPointF(240, 330));
    EXPECT_EQ(harness.view()->selectedAnnotation(), rectangle);
    EXPECT_TRUE(harness.session().undoStack().empty());

    // The expected shift is measured between harness.landed() of the grab and drop points rather
    // than from the raw 50 and -50, so the check follows the harness's own mapping on both page
    // orientations.
    const QPointF grab = harness.landed(QPointF(240, 330));
    const QPointF drop = harness.landed(QPointF(290, 280));
    harness.drag({QPointF(240, 330), QPointF(260, 300), QPointF(290, 280)});
    const QRectF moved = original.translated(drop - grab);
    expectRectNear(rectangle.bounds(), moved);
    // The drag passes through an intermediate point, yet the whole gesture must leave exactly one
    // record.
    ASSERT_EQ(harness.session().undoStack().size(), 1u);
    EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::movedAnnotation);

    // Undo and redo each move the same annotation object between its two positions.
    harness.session().undo();
    expectRectNear(rectangle.bounds(), original);
    harness.session().redo();
    expectRectNear(rectangle.bounds(), moved);
}

TEST_P(CanvasEditingTest, ResizeByTheHandleKeepsTheTopLeftCornerAndIsOneUndoStep)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), GetParam());
    const QRectF original(200, 300, 80, 60);
    const PDFAnnotation rectangle = addRectangle(harness, original);
    harness.click(QPointF(240, 330));
    // The handle is centred on the bottom-right corner (maxX, minY) in page space.
    const QPointF corner(280, 300);
    // The drag's end is taken as where the target lands, because the new box is built from that
    // point.
    const QPointF target = harness.landed(QPointF(330, 250));
    harness.drag({corner, QPointF(300, 280), QPointF(330, 250)});
    // The top-left as seen in page space (x 200, top edge y 360) stays fixed. Only the right and
    // bottom edges follow the drop. If the target lands exactly on 330,250, the box becomes
    // 200,250 with size 130 by 110.
    expectRectNear(rectangle.bounds(), QRectF(200, target.y(), target.x() - 200, 360 - target.y()));
    ASSERT_EQ(harness.session().undoStack().size(), 1u);

    // Past the top-left corner: the smallest box, same corner.
    harness.drag({harness.view()->convertPointToPage(QPointF(harness.viewPoint(QPointF(target))), harness.page()), QPointF(150, 400)});
    // The drop at 150,400 lies past the fixed corner, so the box shrinks to its minimum of 28 by
    // 20. With the top edge kept at 360, the bottom edge lands at 340.
    expectRectNear(rectangle.bounds(), QRectF(200, 340, 28, 20));
    // Each resize drag is its own step, so the two undos below walk back one size at a time.
    ASSERT_EQ(harness.session().undoStack().size(), 2u);
    harness.session().undo();
    expectRectNear(rectangle.bounds(), QRectF(200, target.y(), target.x() - 200, 360 - target.y()));
    harness.session().undo();
    expectRectNear(rectangle.bounds(), original);
}

TEST_P(CanvasEditingTest, CalloutMoveCarriesBoxAndTargetAndIsUndoable)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), GetParam());
    TrelkCalloutAnnotation callout(QPointF(150, 250), QRectF(250, 350, 170, 54), QStringLiteral("Note"), 13, Qt::black);
    PDFPage page = harness.page();
    page.addAnnotation(callout.annotation());
    // Clearing the dirty flag here lets the later isDirty check prove that the move itself marked
    // the document.
    harness.session().setDirty(false);

    // 330,380 lies inside the box (x 250–420, y 350–404), so the drag grabs the callout by its
    // box. The target point at 150,250 must then follow by the same offset.
    const QPointF grab = harness.landed(QPointF(330, 380));
    const QPointF drop = harness.landed(QPointF(360, 330));
    harness.drag({QPointF(330, 380), QPointF(345, 350), QPointF(360, 330)});
    const QPointF offset = drop - grab;
    // The geometry is parsed back from the annotation itself, so the check sees what the move
    // wrote onto the page.
    const auto moved = TrelkCalloutAnnotation::fromAnnotation(callout.annotation());
    ASSERT_TRUE(moved.has_value());
    expectRectNear(moved->boxRect(), QRectF(250, 350, 170, 54).translated(offset));
    EXPECT_NEAR(moved->targetPoint().x(), 150 + offset.x(), 0.01);
    EXPECT_NEAR(moved->targetPoint().y(), 250 + offset.y(), 0.01);
    EXPECT_TRUE(harness.session().isDirty());
    ASSERT_EQ(harness.session().undoStack().size(), 1u);
    EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::movedAnnotation);

    harness.session().undo();
    // A single undo must restore both the box and the target point, since the move recorded them
    // as one step.
    const auto back = TrelkCalloutAnnotation::fromAnnotation(callout.annotation());
    expectRectNear(back->boxRect(), QRectF(250, 350, 170, 54));
    EXPECT_NEAR(back->targetPoint().x(), 150, 0.01);
    EXPECT_NEAR(back->targetPoint().y(), 250, 0.01);
}

TEST_P(CanvasEditingTest, DeleteRemovesTheSelectionAndUndoBringsItBackWithItsUserName)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), GetParam());
    harness.session().setActiveTool(MarkupTool::stamp);
    // With the stamp tool, a click places a stamp, and placing it is itself one undo record.
    harness.click(QPointF(300, 400));
    ASSERT_EQ(harness.page().annotations().size(), 1u);
    // The unique name is kept so the undo below can show that the same annotation came back, not a
    // new one.
    const QString uniqueName = harness.page().annotations().front().uniqueName();

    // The view takes focus so the Delete key reaches it.
    harness.view()->setFocus();
    harness.key(Qt::Key_Delete);
    EXPECT_TRUE(harness.page().annotations().empty());
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    // Two records are expected: the stamp's placement and its removal.
    ASSERT_EQ(harness.session().undoStack().size(), 2u);
    EXPECT_EQ(harness.session().undoStack().back().kind(), TrelkUndoRecord::Kind::removedAnnotation);

    harness.session().undo();
    const std::vector<PDFAnnotation> back = harness.page().annotations();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back.front().uniqueName(), uniqueName);
    // The restored stamp still carries its tag-prefixed user name.
    EXPECT_EQ(back.front().userName(), TrelkAnnotationTag::stampPrefix + "APPROVED");

    // Backspace deletes too; without a selection the key goes to the page view and removes nothing.
    harness.click(QPointF(300, 400));
    // After the undo the stack holds one record, and this deletion brings it back to two.
    harness.key(Qt::Key_Backspace);
    EXPECT_TRUE(harness.page().annotations().empty());
    // Nothing is selected now, so this key removes nothing and the count stays at two.
    harness.key(Qt::Key_Backspace);
    EXPECT_EQ(harness.session().undoStack().size(), 2u);
}

// Each parameterised test runs once on the upright page (0) and once on the turned page (1), named
// accordingly.
INSTANTIATE_TEST_SUITE_P(UprightAndTurned, CanvasEditingTest, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.param == 0 ? "Upright" : "Turned"); });

TEST(CanvasEditingSingleTest, EscapeClearsTheSelectionAndReturnsToTheSelectTool)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::rectangle);
    // Drawing with the rectangle tool leaves the new mark selected.
    harness.drag({QPointF(100, 100), QPointF(200, 200)});
    ASSERT_FALSE(harness.view()->selectedAnnotation().isNull());
    harness.key(Qt::Key_Escape);
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    EXPECT_EQ(harness.session().activeTool(), MarkupTool::select);
    // Escape only drops the selection and changes the tool. The drawn mark stays on the page.
    EXPECT_EQ(harness.page().annotations().size(), 1u);
}

TEST(CanvasEditingSingleTest, SignatureResizeFollowsItsProportions)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.workspace()->signatureVault()->addSignature(QStringLiteral("Sig"), SignatureKind::signature, wideSignatureImage());
    harness.session().setActiveTool(MarkupTool::signature);
    harness.click(QPointF(300, 400));
    const PDFAnnotation signature = harness.view()->selectedAnnotation();
    ASSERT_FALSE(signature.isNull());
    const QRectF placed = signature.bounds();
    // 168 wide by 42 high keeps the image's 4:1 ratio (168 / 4 = 42).
    EXPECT_NEAR(placed.width(), 168, 0.01);
    EXPECT_NEAR(placed.height(), 42, 0.01);

    // QRectF's top() is the smaller y, so this is the handle at (maxX, minY), the bottom-right
    // corner in page space.
    const QPointF corner(placed.right(), placed.top());
    const QPointF target(placed.left() + 100, placed.top() - 50);
    const QPointF landed = harness.landed(target);
    harness.drag({corner, target});
    // Only the drop's x decides the size, and the height follows from the width. If the target
    // lands exactly, the width is 100 and the height 25, with the box's larger-y edge kept in
    // place.
    const double width = landed.x() - placed.left();
    expectRectNear(signature.bounds(), QRectF(placed.left(), placed.bottom() - width / 4, width, width / 4));

    // The smallest width gives the smallest height the proportions allow, 18 at least.
    harness.drag({QPointF(signature.bounds().right(), signature.bounds().top()), QPointF(placed.left() + 5, placed.top())});
    // At the minimum width of 28, the ratio would give 7 high. The 18-point minimum height wins,
    // so the box is squatter than 4:1.
    EXPECT_NEAR(signature.bounds().width(), 28, 0.01);
    EXPECT_NEAR(signature.bounds().height(), 18, 0.01);

    // Grown again, it takes its image's proportions back, not the squat box's.
    const QRectF small = signature.bounds();
    // The drop is only 10 points lower, and again only its x counts toward the new size.
    const QPointF wide(small.left() + 160, small.bottom() - 10);
    harness.drag({QPointF(small.right(), small.top()), wide});
    const double grown = harness.landed(wide).x() - small.left();
    // The height is computed from the image's 4:1 ratio, not the 28:18 of the squeezed box. A
    // width of 160 would give 40 high.
    expectRectNear(signature.bounds(), QRectF(small.left(), small.bottom() - grown / 4, grown, grown / 4));
}

// On a turned page a signature stands upright as seen: its width as seen is its height in page
// space, and resizing keeps the image's proportions as seen.
TEST(CanvasEditingSingleTest, OnATurnedPageASignatureKeepsItsProportionsAsSeen)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 1);
    ASSERT_EQ(harness.page().rotation(), 90);
    harness.workspace()->signatureVault()->addSignature(QStringLiteral("Sig"), SignatureKind::signature, wideSignatureImage());
    harness.session().setActiveTool(MarkupTool::signature);
    harness.click(QPointF(300, 400));
    const PDFAnnotation signature = harness.view()->selectedAnnotation();
    ASSERT_FALSE(signature.isNull());
    const QRectF placed = signature.bounds();
    // On the turned page the page-space box is 42 by 168, the upright 168 by 42 box seen sideways.
    EXPECT_NEAR(placed.width(), 42, 0.01);
    EXPECT_NEAR(placed.height(), 168, 0.01);
    EXPECT_EQ(signature.rotation(), 90);

    const QPointF corner(placed.right(), placed.top());
    const QPointF target(placed.right() + 20, placed.top());
    // Here a wider page-space box means a taller box as seen, so the page-space height is four
    // times the width. A landing exactly 20 points right gives 62 by 248.
    const double width = harness.landed(target).x() - placed.left();
    harness.drag({corner, target});
    expectRectNear(signature.bounds(), QRectF(placed.left(), placed.bottom() - width * 4, width, width * 4));
}

// The image's proportions are kept in the file: a signature read back resizes by them too.
TEST(CanvasEditingSingleTest, AReopenedSignatureResizesByItsImageProportions)
{
    // The bytes written by the first harness are reopened by a second one to show that the ratio
    // survives saving.
    QByteArray saved;
    {
        // The block scope ends the first harness before the saved data is reopened.
        CanvasHarness harness(TestDocuments::numberedDocument(1));
        harness.workspace()->signatureVault()->addSignature(QStringLiteral("Sig"), SignatureKind::signature, wideSignatureImage());
        harness.session().setActiveTool(MarkupTool::signature);
        harness.click(QPointF(300, 400));
        PDFAnnotation signature = harness.view()->selectedAnnotation();
        ASSERT_FALSE(signature.isNull());
        // Squeezed below its proportions by the smallest height.
        harness.drag({QPointF(signature.bounds().right(), signature.bounds().top()), QPointF(signature.bounds().left(), 500)});
        ASSERT_NEAR(signature.bounds().height(), 18, 0.01);
        // The document is serialised while the box is squeezed, so its bounds alone no longer show
        // the 4:1 ratio.
        saved = harness.session().document()->dataRepresentation();
    }
    CanvasHarness harness(PDFDocument::fromData(saved));
    const std::vector<PDFAnnotation> marks = harness.page().annotations();
    ASSERT_EQ(marks.size(), 1u);
    const auto signature = TrelkSignatureAnnotation::fromAnnotation(marks.front());
    ASSERT_TRUE(signature);
    ASSERT_TRUE(signature->imageAspect());
    // The ratio read back from the file is 4.0, the image's proportion rather than the squeezed
    // box's.
    EXPECT_NEAR(*signature->imageAspect(), 4.0, 1e-4);
    const QRectF box = marks.front().bounds();
    // Clicking the box's centre selects the reopened signature before its handle is dragged.
    harness.click(box.center());
    ASSERT_EQ(harness.view()->selectedAnnotation(), marks.front());
    const QPointF wide(box.left() + 200, box.bottom() - 10);
    harness.drag({QPointF(box.right(), box.top()), wide});
    const double width = harness.landed(wide).x() - box.left();
    // The reopened signature resizes by the stored ratio: its height is a quarter of the width
    // taken from the landed x.
    expectRectNear(marks.front().bounds(), QRectF(box.left(), box.bottom() - width / 4, width, width / 4));
}

TEST(CanvasEditingSingleTest, SignatureWithoutAVaultItemOpensTheVault)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::signature);
    harness.click(QPointF(300, 400));
    // With an empty vault, a click places no signature.
    EXPECT_TRUE(harness.page().annotations().empty());
    EXPECT_TRUE(harness.workspace()->showSignatureVault());
    EXPECT_EQ(harness.session().statusMessage(), "Create or select a signature from the Vault first.");
    // The tool is not reset, so after a vault item is made the next click can place the signature.
    EXPECT_EQ(harness.session().activeTool(), MarkupTool::signature);
}

TEST(CanvasEditingSingleTest, FormFieldsAndLinksAreNotPickedByTheSelectTool)
{
    auto document = TestDocuments::numberedDocument(1);
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation link(QRectF(100, 100, 100, 40), PDFAnnotationSubtype::link);
    page.addAnnotation(link);
    PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(400, 400), QStringLiteral("n"));
    page.addAnnotation(note);
    // A link covering 100–200 by 100–140 is not picked, even at 150,120 well inside it.
    EXPECT_TRUE(TrelkInteractivePDFView::topEditableAnnotation(page, QPointF(150, 120)).isNull());
    // Bounds grown by 4 points on every side.
    EXPECT_EQ(TrelkInteractivePDFView::topEditableAnnotation(page, QPointF(415, 415)), note);
    // 417,400 lies just beyond the note's grown bounds on the right, so nothing is picked.
    EXPECT_TRUE(TrelkInteractivePDFView::topEditableAnnotation(page, QPointF(417, 400)).isNull());
}

TEST(CanvasEditingSingleTest, TextMarkupToolDropsTheSelectionAndMarksSelectedText)
{
    CanvasHarness harness(std::shared_ptr<PDFDocument>(TestDocuments::textDocument({{"Alpha beta gamma", "Delta epsilon"}})), 0);
    // This rectangle sits away from the first text line, so the highlight drag below does not
    // touch it.
    const PDFAnnotation rectangle = addRectangle(harness, QRectF(400, 100, 50, 50));
    harness.click(QPointF(425, 125));
    ASSERT_EQ(harness.view()->selectedAnnotation(), rectangle);
    harness.session().setActiveTool(MarkupTool::highlight);
    // lineBand(0) is the area of the first text line, "Alpha beta gamma".
    const QRectF band = TestDocuments::lineBand(0);
    // The drag runs along the band's vertical centre from 1 point inside its left edge to 1 point
    // inside its right edge.
    harness.drag({QPointF(band.left() + 1, band.center().y()), QPointF(band.center().x(), band.center().y()),
                  QPointF(band.right() - 1, band.center().y())});
    // Switching to a text markup tool and using it must drop the earlier shape selection.
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    int highlights = 0;
    // The rectangle is still on the page, so highlights are counted by type rather than by total
    // count.
    for (const PDFAnnotation& annotation : harness.page().annotations())
        highlights += annotation.type() == PDFAnnotationSubtype::highlight;
    EXPECT_EQ(highlights, 1);
    EXPECT_EQ(harness.session().statusMessage(), "Applied Highlight");
}

// MARK: Text popover

// Wherever on the page it is asked for, up to its corners, the popover lies whole inside the page
// view (and so inside the window).
TEST(CanvasPopoverTest, ThePopoverStaysInsideThePageView)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::freeText);
    // The page rect is inset by 6 view pixels so each corner click lands on the page rather than
    // on its border.
    const QRect page = harness.view()->pageRectInView(0).toAlignedRect().adjusted(6, 6, -6, -6);
    for (const QPoint& at : {page.topLeft(), page.topRight(), page.bottomLeft(), page.bottomRight(), page.center()}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        // The click goes straight to the viewport in view coordinates, because these points are
        // view corners, not page points.
        QTest::mouseClick(harness.view()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        InlineAnnotationTextPopover* popover = harness.view()->textPopover();
        ASSERT_NE(popover, nullptr);
        // Both rectangles are in the view's own coordinates, so containment means no part of the
        // popover reaches outside the view.
        EXPECT_TRUE(harness.view()->rect().contains(popover->geometry()));
        popover->cancel();
        // The popover is closed and events are processed so it is gone before the next point opens
        // a new one.
        QApplication::processEvents();
    }
}

TEST(CanvasPopoverTest, KeysOfThePopover)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::stickyNote);
    harness.click(QPointF(300, 400));
    InlineAnnotationTextPopover* popover = harness.view()->textPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->title(), "Add Sticky Note");
    // The editor's size is fixed at 260 by 96 wherever the popover opens.
    EXPECT_EQ(popover->editor()->size(), QSize(260, 96));
    EXPECT_EQ(popover->applyButton()->text(), "Apply");
    EXPECT_EQ(popover->cancelButton()->text(), "Cancel");
    EXPECT_TRUE(popover->editor()->hasFocus());

    // Return is a line break; Escape closes without a note.
    QTest::keyClicks(popover->editor(), QStringLiteral("one"));
    // Return inserts a line break into the text rather than applying it.
    QTest::keyClick(popover->editor(), Qt::Key_Return);
    QTest::keyClicks(popover->editor(), QStringLiteral("two"));
    EXPECT_EQ(popover->text(), "one\ntwo");
    EXPECT_NE(harness.view()->textPopover(), nullptr);
    QTest::keyClick(popover->editor(), Qt::Key_Escape);
    // The popover only disappears from the view after events are processed.
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->textPopover(), nullptr);
    EXPECT_TRUE(harness.page().annotations().empty());

    // Ctrl+Return applies, the text as typed (blanks kept in a note).
    harness.click(QPointF(300, 400));
    // The note keeps its leading and trailing blanks, unlike a text box, which the next test shows
    // trimmed.
    harness.typeIntoPopoverAndApply(QStringLiteral(" note "));
    ASSERT_EQ(harness.page().annotations().size(), 1u);
    EXPECT_EQ(harness.page().annotations().front().contents(), " note ");

    // The Cancel button closes without changing anything.
    harness.click(QPointF(100, 600));
    ASSERT_NE(harness.view()->textPopover(), nullptr);
    // The Cancel button closes the second popover and leaves the one existing note unchanged.
    QTest::mouseClick(harness.view()->textPopover()->cancelButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->textPopover(), nullptr);
    EXPECT_EQ(harness.page().annotations().size(), 1u);
}

TEST(CanvasPopoverTest, BlankTextMakesNothingAndATextBoxIsTrimmed)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    for (MarkupTool tool : {MarkupTool::freeText, MarkupTool::stickyNote}) {
        harness.session().setActiveTool(tool);
        harness.click(QPointF(300, 400));
        // Text made only of blanks creates no annotation and sets no status message for either
        // tool.
        harness.typeIntoPopoverAndApply(QStringLiteral("   "));
        EXPECT_TRUE(harness.page().annotations().empty());
        EXPECT_FALSE(harness.session().statusMessage().has_value());
    }
    harness.session().setActiveTool(MarkupTool::freeText);
    harness.click(QPointF(300, 400));
    harness.typeIntoPopoverAndApply(QStringLiteral(" note "));
    ASSERT_EQ(harness.page().annotations().size(), 1u);
    // A text box's contents are trimmed to "note", while a sticky note keeps the same input as
    // typed.
    EXPECT_EQ(harness.page().annotations().front().contents(), "note");
}

TEST(CanvasPopoverTest, AClickOutsideCancelsAndGoesNoFurther)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::freeText);
    harness.click(QPointF(300, 400));
    ASSERT_NE(harness.view()->textPopover(), nullptr);
    QTest::keyClicks(harness.view()->textPopover()->editor(), QStringLiteral("Unsent"));
    // The second click, away from the popover, closes it; it opens no other popover.
    harness.click(QPointF(120, 700));
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->textPopover(), nullptr);
    EXPECT_TRUE(harness.page().annotations().empty());
    // Cancelling the unsent text leaves no undo record.
    EXPECT_TRUE(harness.session().undoStack().empty());
}

TEST(CanvasPopoverTest, DoubleClickEditsANoteWithoutAnUndoStep)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 1);
    PDFPage page = harness.page();
    // Shown around the point on the turned page.
    PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(300, 400), QStringLiteral("First"), page.rotation());
    page.addAnnotation(note);
    harness.session().setDirty(false);
    // A double click on an existing note opens the popover in edit mode, filled with the note's
    // current text.
    harness.doubleClick(QPointF(300, 400));
    InlineAnnotationTextPopover* popover = harness.view()->textPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->title(), "Edit Sticky Note");
    EXPECT_EQ(popover->text(), "First");
    // Cancel leaves the text.
    popover->cancel();
    QApplication::processEvents();
    // Cancelling an edit leaves the note's contents as they were.
    EXPECT_EQ(note.contents(), "First");

    harness.doubleClick(QPointF(300, 400));
    popover = harness.view()->textPopover();
    ASSERT_NE(popover, nullptr);
    popover->editor()->clear();
    // Ctrl+Return applies the cleared text. Unlike a new note, an edited note accepts empty
    // contents.
    QTest::keyClick(popover->editor(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(note.contents(), "");
    EXPECT_TRUE(harness.session().isDirty());
    // The edit marks the document dirty but records no undo step.
    EXPECT_TRUE(harness.session().undoStack().empty());
}

TEST(CanvasPopoverTest, ApplyAfterAnUndoTookTheNoteAwayChangesNothing)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::stickyNote);
    harness.click(QPointF(300, 400));
    harness.typeIntoPopoverAndApply(QStringLiteral("Keep me"));
    ASSERT_EQ(harness.page().annotations().size(), 1u);
    // A copy of the note is kept so its contents can be checked after undo takes it off the page.
    const PDFAnnotation note = harness.page().annotations().front();

    harness.session().setActiveTool(MarkupTool::select);
    harness.doubleClick(QPointF(300, 400));
    ASSERT_NE(harness.view()->textPopover(), nullptr);
    harness.session().undo();
    ASSERT_TRUE(harness.page().annotations().empty());
    // The revision is read after the undo, so any change made by the apply below would show as a
    // different number.
    const qint64 revision = harness.session().documentRevision();
    // Applying text to a note that undo removed must neither change the note nor put it back on
    // the page.
    harness.typeIntoPopoverAndApply(QStringLiteral("Changed"));
    EXPECT_EQ(note.contents(), "Keep me");
    EXPECT_TRUE(harness.page().annotations().empty());
    EXPECT_EQ(harness.session().documentRevision(), revision);
}

TEST(CanvasPopoverTest, ApplyAfterItsPageWasDeletedMakesNothing)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    harness.session().setActiveTool(MarkupTool::freeText);
    harness.click(QPointF(300, 400));
    ASSERT_NE(harness.view()->textPopover(), nullptr);
    const PDFPage first = harness.page();
    harness.session().deleteSelectedOrCurrentPage();
    // The document had two pages, and the page holding the popover's target is gone.
    ASSERT_EQ(harness.session().pageCount(), 1);
    const size_t undoSteps = harness.session().undoStack().size();
    InlineAnnotationTextPopover* popover = harness.view()->textPopover();
    // The popover may already be closed by the page deletion. It is only used if it still exists.
    if (popover) {
        QTest::keyClicks(popover->editor(), QStringLiteral("Orphan"));
        popover->apply();
        QApplication::processEvents();
    }
    // Neither the deleted page nor the page now at index 0 gets the orphaned text box.
    EXPECT_TRUE(first.annotations().empty());
    EXPECT_TRUE(harness.session().document()->pageAtIndex(0).annotations().empty());
    // Applying after the deletion adds no undo step beyond those already recorded.
    EXPECT_EQ(harness.session().undoStack().size(), undoSteps);
}
