/*
 * Builds the canvas harness: a session around one page, at scale 1.0 in single-page mode, and a
 * shown PDFCanvasView over it, then offers mouse and key input addressed in page coordinates.
 * Every mouse input converts its page point through the view to a rounded viewport pixel, so
 * landed() tells where a page point really arrives after that rounding.
 */
#include "Views/CanvasTestHarness.h"

#include "Support/TestDocuments.h"
#include "Views/InlineAnnotationTextPopover.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>

#include <cmath>

namespace trelk::test {

// Page 1's media and crop boxes both move to origin (30, 40) at 612 by 792, and the page turns 90
// degrees, while page 0 stays upright.
std::shared_ptr<PDFDocument> uprightAndTurnedDocument()
{
    auto document = TestDocuments::numberedDocument(2);
    PDFPage turned = document->pageAtIndex(1);
    turned.setBoundsForBox(QRectF(30, 40, 612, 792));
    turned.setBoundsForBox(QRectF(30, 40, 612, 792), PDFDisplayBox::cropBox);
    turned.setRotation(90);
    return document;
}

CanvasHarness::CanvasHarness(std::shared_ptr<PDFDocument> document, int pageIndex)
    : m_pageIndex(pageIndex)
{
    // The session has no file path, only the name "Canvas.pdf".
    m_session = std::make_unique<TrelkDocumentSession>(std::move(document), QString(), QStringLiteral("Canvas.pdf"));
    // Fit-width is turned off and scale, mode and page are set before the canvas is built, so the
    // canvas starts from them.
    m_session->setAutoScaleFitWidth(false);
    m_session->setScaleFactor(1.0);
    m_session->setDisplayMode(PageDisplayModeOption::singlePage);
    m_session->setCurrentPageIndex(pageIndex);
    m_canvas = std::make_unique<PDFCanvasView>(m_session.get(), &m_signatures);
    m_canvas->resize(900, 900);
    m_canvas->show();
    // A window that never gets exposed only produces a warning; the harness still goes on.
    if (!QTest::qWaitForWindowExposed(m_canvas.get()))
        qWarning("The canvas was not exposed.");
    QApplication::processEvents();
    // The view is sent to the page after pending events run, and events run again so the move has
    // taken effect before any input.
    view()->goToPageIndex(pageIndex);
    QApplication::processEvents();
}

CanvasHarness::~CanvasHarness()
{
    // The canvas is destroyed first, while the session it was given still exists, and pending
    // events are then processed.
    m_canvas.reset();
    QApplication::processEvents();
}

PDFPage CanvasHarness::page() const
{
    return m_session->document()->pageAtIndex(m_pageIndex);
}

QPoint CanvasHarness::viewPoint(const QPointF& pagePoint) const
{
    const QPointF point = view()->convertPointFromPage(pagePoint, page());
    // Rounds to the nearest pixel, halves away from zero: a view x of 10.5 becomes 11.
    return QPoint(static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y())));
}

QPointF CanvasHarness::landed(const QPointF& pagePoint) const
{
    // Page point to rounded pixel and back, so a test can compare against where input really
    // lands.
    return view()->convertPointToPage(QPointF(viewPoint(pagePoint)), page());
}

void CanvasHarness::press(const QPointF& pagePoint)
{
    QTest::mousePress(view()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pagePoint));
}

void CanvasHarness::moveTo(const QPointF& pagePoint)
{
    QTest::mouseMove(view()->viewport(), viewPoint(pagePoint));
}

void CanvasHarness::release(const QPointF& pagePoint)
{
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pagePoint));
}

void CanvasHarness::click(const QPointF& pagePoint)
{
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pagePoint));
}

void CanvasHarness::doubleClick(const QPointF& pagePoint)
{
    // As a window system delivers it: a click, then the second press as a double-click, then its release.
    click(pagePoint);
    // The second press is sent as a double-click, and the final release completes it.
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, viewPoint(pagePoint));
    release(pagePoint);
}

void CanvasHarness::drag(const std::vector<QPointF>& pagePoints)
{
    // pagePoints must hold at least one point: press at the first, move through each later one
    // including the last, release at the last.
    press(pagePoints.front());
    for (size_t i = 1; i < pagePoints.size(); ++i)
        moveTo(pagePoints[i]);
    release(pagePoints.back());
}

void CanvasHarness::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Keys go to the focused widget, such as a popover's editor, and to the view when nothing has
    // focus.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view();
    QTest::keyClick(target, key, modifiers);
}

void CanvasHarness::typeIntoPopoverAndApply(const QString& text)
{
    InlineAnnotationTextPopover* popover = view()->textPopover();
    // Without an open popover nothing is typed.
    if (!popover)
        return;
    // Selecting all first makes the typed text replace what the editor held.
    popover->editor()->selectAll();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Each newline becomes a Return between lines; Ctrl+Return afterwards applies the text.
        if (i > 0)
            QTest::keyClick(popover->editor(), Qt::Key_Return);
        QTest::keyClicks(popover->editor(), lines[i]);
    }
    QTest::keyClick(popover->editor(), Qt::Key_Return, Qt::ControlModifier);
    QApplication::processEvents();
}

} // namespace trelk::test
