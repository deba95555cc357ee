/*
 * Tests the link between a document session and the canvas. A PDFCanvasView built over a session
 * creates its TrelkInteractivePDFView and a coordinator. The session's page, scale, display mode
 * and document reach the view, while the view's scrolling and zooming come back to the session.
 * Those writes back are queued rather than immediate, so most tests call
 * QApplication::processEvents before reading the session. Tests set session options before
 * makeCanvas, because the view takes its first mode and scale from the session when it is built.
 */
#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"
#include "Theme/TrelkTheme.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace trelk;

namespace {

class PDFCanvasViewTest : public ::testing::Test {
protected:
    // Every fixture test starts from a fresh six-page session; by default it has Fit to Width on,
    // as CtrlWheelZoomEndsFitToWidth asserts.
    void SetUp() override { session = std::make_unique<TrelkDocumentSession>(TestDocuments::numberedDocument(6)); }

    void makeCanvas()
    {
        // The canvas has no parent widget, so it is shown as its own 700 by 500 window. The wait
        // for exposure and the event pass after it let the first layout and any queued write-back
        // to the session finish before a test reads anything.
        canvas = std::make_unique<PDFCanvasView>(session.get(), nullptr);
        canvas->resize(700, 500);
        canvas->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(canvas.get()));
        QApplication::processEvents();
    }
    TrelkInteractivePDFView* view() const { return canvas->pdfView(); }

    std::unique_ptr<TrelkDocumentSession> session;
    std::unique_ptr<PDFCanvasView> canvas;
};

} // namespace

TEST_F(PDFCanvasViewTest, CreatesTheViewFromTheSessionAndLinksBothWays)
{
    session->setDisplayMode(PageDisplayModeOption::singlePage);
    makeCanvas();
    EXPECT_EQ(view()->document(), session->document());
    EXPECT_EQ(view()->displayMode(), PageDisplayMode::singlePage);
    EXPECT_EQ(view()->backgroundColor(), TrelkTheme::nsViewerDesk());
    EXPECT_TRUE(view()->pageShadowsEnabled());
    EXPECT_TRUE(view()->displaysPageBreaks());
    EXPECT_FALSE(view()->displaysAsBook());
    EXPECT_TRUE(view()->acceptsFirstResponder());
    EXPECT_EQ(view()->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(view()->session(), session.get());
    // The coordinator is the view's interaction delegate, and the session holds the view as its
    // page view, so each side can reach the other.
    EXPECT_EQ(view()->interactionDelegate(), canvas->coordinator());
    EXPECT_EQ(session->pageView(), static_cast<DocumentPageView*>(view()));
    EXPECT_EQ(canvas->coordinator()->session(), session.get());
}

TEST_F(PDFCanvasViewTest, FitWidthSessionSkipsTheStoredScale)
{
    // The stored 3.0 is ignored because Fit to Width is on by default; a page fitted to a
    // 700-pixel-wide canvas comes out below 2.0.
    session->setScaleFactor(3.0);
    makeCanvas();
    EXPECT_TRUE(view()->autoScales());
    EXPECT_LT(view()->scaleFactor(), 2.0);
    // The fitted factor goes back into the session.
    QApplication::processEvents();
    // The tolerance lets the session differ from the view by just over 0.01, since a change as
    // small as 0.005 is not written back (see SmallScaleChangesStayInTheView).
    EXPECT_NEAR(session->scaleFactor(), view()->scaleFactor(), 0.0100001);
}

TEST_F(PDFCanvasViewTest, StoredScaleIsUsedWithoutFitWidth)
{
    session->setAutoScaleFitWidth(false);
    session->setScaleFactor(0.8);
    makeCanvas();
    EXPECT_FALSE(view()->autoScales());
    EXPECT_DOUBLE_EQ(view()->scaleFactor(), 0.8);
}

TEST_F(PDFCanvasViewTest, ScrollingWritesThePageBackWithTheSelectionRule)
{
    session->setAutoScaleFitWidth(false);
    session->setScaleFactor(0.5);
    makeCanvas();
    // Scrolling the top of page 2 to the viewport top makes it the view's current page at once;
    // the session only learns of it after the event pass.
    view()->verticalScrollBar()->setValue(static_cast<int>(view()->pageLayout().pageRect(2).top()));
    EXPECT_EQ(view()->currentPageIndex(), 2);
    // Not at once: after the event that caused it.
    EXPECT_EQ(session->currentPageIndex(), 0);
    QApplication::processEvents();
    EXPECT_EQ(session->currentPageIndex(), 2);
    EXPECT_EQ(session->selectedPageIndices(), (std::set<int>{2}));

    // When the selection already holds the new current page, here page 4 in {1, 2, 4}, it is kept
    // as it is; in the first part the selection became just {2}.
    session->setSelectedPageIndices({1, 2, 4});
    view()->verticalScrollBar()->setValue(static_cast<int>(view()->pageLayout().pageRect(4).top()));
    QApplication::processEvents();
    EXPECT_EQ(session->currentPageIndex(), 4);
    EXPECT_EQ(session->selectedPageIndices(), (std::set<int>{1, 2, 4}));
}

TEST_F(PDFCanvasViewTest, SessionNavigationComesBackAsNoChange)
{
    makeCanvas();
    session->setSelectedPageIndices({3, 5});
    // goToPage moves the view, whose page change then comes back through the coordinator; the
    // session must treat that echo as no change and keep the selection {3, 5} rather than reducing
    // it to page 3.
    session->goToPage(3);
    EXPECT_EQ(view()->currentPageIndex(), 3);
    QApplication::processEvents();
    EXPECT_EQ(session->currentPageIndex(), 3);
    EXPECT_EQ(session->selectedPageIndices(), (std::set<int>{3, 5}));
}

TEST_F(PDFCanvasViewTest, SmallScaleChangesStayInTheView)
{
    session->setAutoScaleFitWidth(false);
    makeCanvas();
    ASSERT_DOUBLE_EQ(session->scaleFactor(), 1.0);
    // A step of 0.005 from the stored 1.0 stays in the view, a step of 0.02 is written back, and a
    // further step of 0.005 from 1.02 again stays in the view.
    view()->setScaleFactor(1.005);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(session->scaleFactor(), 1.0);
    view()->setScaleFactor(1.02);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(session->scaleFactor(), 1.02);
    view()->setScaleFactor(1.025);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(session->scaleFactor(), 1.02);
}

TEST_F(PDFCanvasViewTest, DisplayModeSwitchReachesTheViewAndKeepsTheScale)
{
    session->setAutoScaleFitWidth(false);
    session->setScaleFactor(0.6);
    makeCanvas();
    // The session's twoUp option becomes the view's continuous two-up mode and continuous becomes
    // single-page continuous; neither switch touches the fixed 0.6 scale.
    session->setDisplayMode(PageDisplayModeOption::twoUp);
    EXPECT_EQ(view()->displayMode(), PageDisplayMode::twoUpContinuous);
    EXPECT_DOUBLE_EQ(view()->scaleFactor(), 0.6);
    session->setDisplayMode(PageDisplayModeOption::continuous);
    EXPECT_EQ(view()->displayMode(), PageDisplayMode::singlePageContinuous);
}

TEST_F(PDFCanvasViewTest, UndoOfAPageCommandShowsTheRestoredPagesOnTheCurrentPage)
{
    makeCanvas();
    session->goToPage(2);
    // Duplicating page 2 makes seven pages; undoing it must bring both the session and the view
    // back to six while the view keeps the same document object.
    session->duplicateCurrentPage();
    QApplication::processEvents();
    ASSERT_EQ(session->pageCount(), 7);
    EXPECT_EQ(view()->pageCount(), 7);
    session->undo();
    QApplication::processEvents();
    // Page commands are undone in place: the view keeps the document and shows its pages again.
    EXPECT_EQ(view()->document(), session->document());
    EXPECT_EQ(view()->pageCount(), 6);
    EXPECT_EQ(view()->currentPageIndex(), session->currentPageIndex());
}

TEST_F(PDFCanvasViewTest, ADocumentReplacedBehindTheViewArrivesAtTheNextUpdate)
{
    makeCanvas();
    session->goToPage(4);
    QApplication::processEvents();
    // As if the view had missed the replacement: detach it, replace, and let the bridge update.
    session->setPageView(nullptr);
    // With the page view detached, replaceDocumentPreservingView cannot reach the view directly.
    // The checks follow the call with no event pass, so the canvas must re-link itself and load
    // the new eight-page document at page 4 during the call.
    session->replaceDocumentPreservingView(TestDocuments::numberedDocument(8), 4);
    EXPECT_EQ(view()->document(), session->document());
    EXPECT_EQ(view()->currentPageIndex(), 4);
    EXPECT_EQ(session->pageView(), static_cast<DocumentPageView*>(view()));
}

TEST_F(PDFCanvasViewTest, ReplacingTheSessionMovesTheLinks)
{
    makeCanvas();
    TrelkDocumentSession other(TestDocuments::numberedDocument(2));
    canvas->setSession(&other);
    EXPECT_EQ(view()->session(), &other);
    EXPECT_EQ(canvas->coordinator()->session(), &other);
    EXPECT_EQ(view()->document(), other.document());
    EXPECT_EQ(other.pageView(), static_cast<DocumentPageView*>(view()));
    // Points the canvas back at the fixture's session before `other`, a local, is destroyed while
    // the canvas still exists.
    canvas->setSession(session.get());
}

TEST(PDFCanvasViewCoordinator, IgnoresNotificationsOfOtherObjects)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(3));
    // The coordinator is built without any canvas; notifications from an object that is not the
    // view, or from null, must leave the session at page 0 and scale 1.0.
    PDFCanvasViewCoordinator coordinator(&session, nullptr);
    QObject notAView;
    coordinator.pageChanged(&notAView);
    coordinator.scaleChanged(&notAView);
    coordinator.pageChanged(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(session.currentPageIndex(), 0);
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.0);
}

// Ctrl+wheel is a zoom of the user's own: Fit to Width goes out, and a later resize keeps that zoom.
TEST_F(PDFCanvasViewTest, CtrlWheelZoomEndsFitToWidth)
{
    ASSERT_TRUE(session->autoScaleFitWidth());
    makeCanvas();
    const QPointF centre(view()->viewport()->width() / 2.0, view()->viewport()->height() / 2.0);
    // A vertical delta of 120, one notch, with Ctrl held, delivered at the centre of the viewport.
    QWheelEvent wheel(centre, view()->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view()->viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_FALSE(session->autoScaleFitWidth());
    const double zoomed = view()->scaleFactor();
    EXPECT_NEAR(session->scaleFactor(), zoomed, 0.01);
    canvas->resize(900, 500);
    QApplication::processEvents();
    // The resize to 900 would refit if Fit to Width were still on; the scale staying exactly equal
    // shows it is off.
    EXPECT_DOUBLE_EQ(view()->scaleFactor(), zoomed);

    // Fit to Width again: on, and a resize refits.
    session->setFitToWidth();
    // setFitToWidth turns fitting back on; narrowing the canvas to 600 must then shrink the scale
    // below the fitted value.
    QApplication::processEvents();
    const double fitted = view()->scaleFactor();
    canvas->resize(600, 500);
    QApplication::processEvents();
    EXPECT_TRUE(session->autoScaleFitWidth());
    EXPECT_LT(view()->scaleFactor(), fitted);
}
