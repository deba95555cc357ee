/*
 * Turns mouse and key input on PDF pages into annotation edits, according to the session's active
 * markup tool. With the select tool, presses pick, move or resize the topmost annotation.
 * Text-markup tools use the base view's text selection and apply it on release. Shape, ink and
 * redaction tools record a drag in page space that finishDrawing turns into an annotation. Text
 * box, note, callout and edit open an inline popover; its commit callback first checks that the
 * session, the document and the page are still current. During a move or resize, each mouse move
 * reverts the previous recorded document edit and records a new one; on release that edit goes to
 * the undo stack or is discarded.
 */
#include "Views/TrelkInteractivePDFView.h"

#include "Annotations/TrelkAnnotationFactory.h"
#include "Annotations/TrelkAnnotationKinds.h"
#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkSignatureAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Drawing/PageTurn.h"
#include "Models/StampPreset.h"
#include "PDF/PDFError.h"
#include "Views/InlineAnnotationTextPopover.h"
#include "Views/PDFCanvasView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace trelk {

namespace {

// In page space y grows upwards: a rectangle's top() is its lowest y.
double minY(const QRectF& rect)
{
    return rect.top();
}

double maxY(const QRectF& rect)
{
    return rect.bottom();
}

QRectF dragRectangle(const QPointF& a, const QPointF& b)
{
    // Normalises the two drag corners whatever the drag direction. Example: (10,50) and (4,20)
    // give origin (4,20) and size 6×30.
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSizeF(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
}

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

QString trimmed(const QString& text)
{
    return text.trimmed();
}

// The handle square of a selection, in page space.
QRectF handleRect(const QRectF& bounds)
{
    // Centres the handle on the corner at the right edge and lowest y of the shown bounds, which
    // is the bottom-right corner on an unturned page.
    const double half = TrelkInteractivePDFView::handleSize / 2;
    return QRectF(bounds.right() - half, minY(bounds) - half, TrelkInteractivePDFView::handleSize,
                  TrelkInteractivePDFView::handleSize);
}

// The size of `text` set in the interface font at `fontSize` points, wrapped at 280 points.
QSizeF measuredText(const QString& text, double fontSize)
{
    // Measured against a 72-dpi device, so that one unit is one point whatever the screen.
    static const QImage pointDevice = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 72 dots per inch in dots per metre: 72 / 0.0254 ≈ 2834.6, rounded to 2835.
        const int dotsPerMeter = static_cast<int>(std::lround(72 / 0.0254));
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    QFont font = QApplication::font();
    font.setPointSizeF(fontSize);
    const QFontMetricsF metrics(font, &pointDevice);
    // The size returned is what the wrapped text needs, so a short entry comes back narrower than
    // 280.
    return metrics.boundingRect(QRectF(0, 0, 280, 400), Qt::TextWordWrap, text).size();
}

} // namespace

TrelkInteractivePDFView::TrelkInteractivePDFView(QWidget* parent)
    : PDFView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Zooming moves the fields under an open form editor: the editor hands in what was typed.
    connect(this, &PDFView::scaleChanged, this, [this] { closeFormFieldEditor(true); });
    connect(this, &PDFView::documentChanged, this, [this] {
        closeFormFieldEditor(false);
        clearAnnotationSelection();
        m_dragPage = PDFPage();
        // Pages and annotations of the old document must not drive a drag or selection in the new
        // one.
        m_isDrawingNewAnnotation = m_isMovingSelectedAnnotation = m_isResizingSelectedAnnotation = false;
        // The record of a drag under way stays with the document it changed.
        m_dragEdit = 0;
        m_inkPoints.clear();
    });
}

TrelkInteractivePDFView::~TrelkInteractivePDFView()
{
    if (m_formEditor)
        m_formEditor->removeEventFilter(this);
}

void TrelkInteractivePDFView::setSession(TrelkDocumentSession* session)
{
    if (session != m_session) {
        // The old session's change signal is cut before the pointer moves on. updateCursor still
        // runs when the session is unchanged.
        disconnect(m_sessionConnection);
        m_session = session;
        if (session)
            m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &TrelkInteractivePDFView::updateCursor);
    }
    updateCursor();
}

void TrelkInteractivePDFView::updateCursor()
{
    // Drawing tools aim with a crosshair over the whole view; the others keep the page view's cursors.
    if (m_session && usesCanvasOverlay(m_session->activeTool()))
        viewport()->setCursor(Qt::CrossCursor);
    else if (viewport()->cursor().shape() == Qt::CrossCursor)
        viewport()->unsetCursor();
}

// MARK: Selection

PDFAnnotation TrelkInteractivePDFView::topEditableAnnotation(const PDFPage& page, const QPointF& pagePoint)
{
    if (!page)
        return {};
    const std::vector<PDFAnnotation> annotations = page.annotations();
    // Walks from the end of the page's list, so the latest annotation under the point wins. Form
    // widgets and links are skipped and stay with the base view. Each box is widened by
    // hitTolerance on every side so thin shapes can be hit.
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        const QString type = it->type();
        if (type == PDFAnnotationSubtype::widget || type == PDFAnnotationSubtype::link)
            continue;
        if (it->shownBounds().adjusted(-hitTolerance, -hitTolerance, hitTolerance, hitTolerance).contains(pagePoint))
            return *it;
    }
    return {};
}

bool TrelkInteractivePDFView::hasLiveSelection()
{
    if (!m_selectedAnnotation || !m_selectedAnnotationPage)
        return false;
    // A selection is live only if its page still has an index, the annotation is still on that
    // page, and the document still holds the page. A dead selection is cleared as a side effect,
    // so callers can treat false as "nothing selected".
    const bool live = m_selectedAnnotationPage.index() >= 0 && m_selectedAnnotation.page() == m_selectedAnnotationPage
        && document() && document()->indexForPage(m_selectedAnnotationPage) >= 0;
    if (!live)
        clearAnnotationSelection();
    return live;
}

void TrelkInteractivePDFView::setDraggedBounds(const QRectF& bounds)
{
    // The previous drag edit is reverted first, so each new edit is recorded from the annotation's
    // bounds at the start of the drag. The undo stack thus only ever sees one step, from the
    // original to the current bounds.
    dropDragEdit();
    try {
        // If setBounds throws, m_dragEdit stays 0, and the release then pushes no undo record.
        m_dragEdit = document()->recordAnnotationEdit(m_selectedAnnotation,
                                                      [&] { TrelkAnnotationKinds::setBounds(m_selectedAnnotation, bounds); });
    } catch (const PDFError&) {
        // The annotation stays where it is.
    }
}

void TrelkInteractivePDFView::dropDragEdit()
{
    if (m_dragEdit == 0 || !document())
        return;
    try {
        document()->revertEdit(m_dragEdit);
    } catch (const PDFError&) {
        // The annotation stays where the drag left it.
    }
    // The edit is discarded and the id zeroed even when the revert failed.
    document()->discardEdit(std::exchange(m_dragEdit, 0));
}

void TrelkInteractivePDFView::select(const PDFAnnotation& annotation, const PDFPage& page)
{
    m_selectedAnnotation = annotation;
    m_selectedAnnotationPage = page;
}

void TrelkInteractivePDFView::clearAnnotationSelection()
{
    m_selectedAnnotation = PDFAnnotation();
    m_selectedAnnotationPage = PDFPage();
}

void TrelkInteractivePDFView::addNewAnnotation(PDFPage page, PDFAnnotation annotation, const QString& status)
{
    if (!m_session)
        return;
    // Adds the annotation, selects it, records the undo step, flashes the status and repaints. An
    // empty status skips the flash.
    page.addAnnotation(annotation);
    select(annotation, page);
    m_session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, annotation}}));
    if (!status.isEmpty())
        m_session->flashStatus(status);
    setNeedsDisplay();
}

// MARK: Keys

void TrelkInteractivePDFView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Delete and Backspace act only on a live selection. The undo record keeps both page and
    // annotation so the annotation can be put back.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_session && hasLiveSelection()) {
        PDFPage page = m_selectedAnnotationPage;
        const PDFAnnotation annotation = m_selectedAnnotation;
        page.removeAnnotation(annotation);
        m_session->pushUndo(TrelkUndoRecord::removedAnnotation(page, annotation));
        clearAnnotationSelection();
        setNeedsDisplay();
        return;
    }
    if (key == Qt::Key_Escape) {
        clearAnnotationSelection();
        // Escape drops the selection and returns to the select tool.
        if (m_session)
            m_session->setActiveTool(MarkupTool::select);
        viewport()->update();
        return;
    }
    PDFView::keyPressEvent(event);
}

// MARK: Mouse

void TrelkInteractivePDFView::mousePressEvent(QMouseEvent* event)
{
    // Any press takes focus, so Delete and Escape reach this view afterwards.
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !m_session) {
        PDFView::mousePressEvent(event);
        return;
    }
    const QPointF viewPoint = event->position();
    const PDFPage page = pageForPoint(viewPoint, true);
    // Presses outside every page fall back to the base view.
    if (!page) {
        PDFView::mousePressEvent(event);
        return;
    }
    const QPointF pagePoint = convertPointToPage(viewPoint, page);
    const bool isDoubleClick = event->type() == QEvent::MouseButtonDblClick;
    const MarkupTool tool = m_session->activeTool();
    switch (tool) {
    case MarkupTool::select:
        selectToolPress(event, page, pagePoint);
        return;
    case MarkupTool::highlight:
    case MarkupTool::underline:
    case MarkupTool::strikethrough:
        // A text-markup press starts the base view's text selection. The release then applies the
        // markup to it.
        clearAnnotationSelection();
        viewport()->update();
        PDFView::mousePressEvent(event);
        return;
    case MarkupTool::freeText:
        // The second press of a double-click would ask a second time.
        if (!isDoubleClick)
            askForTextBox(page, pagePoint, viewPoint);
        return;
    case MarkupTool::stickyNote:
        if (!isDoubleClick)
            askForStickyNote(page, pagePoint, viewPoint);
        return;
    case MarkupTool::stamp:
        placeStamp(page, pagePoint, *m_session);
        return;
    case MarkupTool::signature:
        placeSignature(page, pagePoint, *m_session);
        return;
    case MarkupTool::callout:
    case MarkupTool::arrow:
    case MarkupTool::rectangle:
    case MarkupTool::circle:
    case MarkupTool::line:
    case MarkupTool::ink:
    case MarkupTool::redact:
        m_dragPage = page;
        m_dragStartPoint = pagePoint;
        m_dragCurrentPoint = pagePoint;
        // The stroke starts with the press point, so a short ink drag still begins where the mouse
        // went down.
        m_inkPoints = {pagePoint};
        m_isDrawingNewAnnotation = true;
        viewport()->update();
        return;
    }
}

void TrelkInteractivePDFView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The scroll area ignores double-clicks; here the second press of one edits a note or text.
    mousePressEvent(event);
}

void TrelkInteractivePDFView::selectToolPress(QMouseEvent* event, const PDFPage& page, const QPointF& pagePoint)
{
    // A press on the resize handle of the current selection, on the same page, resizes rather than
    // selecting anew. Both stored and shown bounds are kept so the resize and the undo record can
    // start from them.
    if (hasLiveSelection() && m_selectedAnnotationPage == page
        && handleRect(m_selectedAnnotation.shownBounds()).contains(pagePoint)) {
        m_isResizingSelectedAnnotation = true;
        m_annotationOriginalBounds = m_selectedAnnotation.bounds();
        m_annotationOriginalShownBounds = m_selectedAnnotation.shownBounds();
        m_dragPage = page;
        m_dragStartPoint = pagePoint;
        return;
    }
    const PDFAnnotation hit = topEditableAnnotation(page, pagePoint);
    if (hit) {
        select(hit, page);
        m_annotationOriginalBounds = hit.bounds();
        m_annotationOriginalShownBounds = hit.shownBounds();
        // Offset of the press from the shown origin, kept during the move so the grab point stays
        // under the cursor. Example: origin (100,200) and press (130,210) give offset (30,10). A
        // move to (230,310) then places the origin at (200,300).
        m_annotationDragOffset = pagePoint - m_annotationOriginalShownBounds.topLeft();
        const QString type = hit.type();
        if (event->type() == QEvent::MouseButtonDblClick
            && (type == PDFAnnotationSubtype::text || type == PDFAnnotationSubtype::freeText)) {
            viewport()->update();
            editAnnotationText(hit, page, event->position());
            return;
        }
        m_isMovingSelectedAnnotation = true;
        m_dragPage = page;
        viewport()->update();
        return;
    }
    clearAnnotationSelection();
    viewport()->update();
    // Only a plain press may reach a form field. The second press of a double-click goes to the
    // base view.
    if (event->type() == QEvent::MouseButtonPress && handleFormWidgetClick(page, pagePoint, event->modifiers()))
        return;
    PDFView::mousePressEvent(event);
}

void TrelkInteractivePDFView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF viewPoint = event->position();
    if (m_isResizingSelectedAnnotation && m_dragPage && hasLiveSelection()) {
        const QPointF point = convertPointToPage(viewPoint, m_dragPage);
        const QRectF& o = m_annotationOriginalShownBounds;
        // The left edge and the highest-y edge stay fixed while the handle's corner follows the
        // point. Example: shown (100,200,50,30) has maxY 230. A point at (180,190) gives width 80
        // and height 40, so the new rect is (100,190,80,40).
        const double width = std::max(point.x() - o.left(), minimumResizeWidth);
        double height = std::max(maxY(o) - point.y(), minimumResizeHeight);
        if (const auto signature = TrelkSignatureAnnotation::fromAnnotation(m_selectedAnnotation)) {
            // A signature keeps its image's proportions (as it stands on its page, where it may be
            // turned); one placed without them kept keeps its shape.
            const std::optional<double> aspect = signature->imageAspect();
            if (aspect)
                height = std::max(width / (PageTurn(m_selectedAnnotation.rotation()).swapsSides() ? 1 / *aspect : *aspect),
                                  minimumSignatureHeight);
            else if (o.height() > 0 && o.width() > 0)
                height = std::max(width / (o.width() / o.height()), minimumSignatureHeight);
        }
        // The shown rectangle is converted back to stored bounds before being recorded.
        setDraggedBounds(m_selectedAnnotation.boundsForShown(QRectF(o.left(), maxY(o) - height, width, height)));
        setNeedsDisplay();
        return;
    }
    if (m_isMovingSelectedAnnotation && m_dragPage && hasLiveSelection()) {
        const QPointF point = convertPointToPage(viewPoint, m_dragPage);
        // Same size: a move, which carries a callout's box and target along.
        setDraggedBounds(m_selectedAnnotation.boundsForShown(QRectF(point - m_annotationDragOffset, m_annotationOriginalShownBounds.size())));
        setNeedsDisplay();
        return;
    }
    if (m_isDrawingNewAnnotation && m_dragPage) {
        m_dragCurrentPoint = convertPointToPage(viewPoint, m_dragPage);
        // A move that goes nowhere adds nothing to the stroke.
        if (m_session && m_session->activeTool() == MarkupTool::ink && (m_inkPoints.empty() || m_inkPoints.back() != m_dragCurrentPoint))
            m_inkPoints.push_back(m_dragCurrentPoint);
        viewport()->update();
        return;
    }
    // With a drawing tool and no drag in progress, a move only refreshes the cursor and never
    // reaches the base view.
    if (m_session && usesCanvasOverlay(m_session->activeTool())) {
        updateCursor();
        return;
    }
    PDFView::mouseMoveEvent(event);
}

void TrelkInteractivePDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_session) {
        PDFView::mouseReleaseEvent(event);
        return;
    }
    if (m_isResizingSelectedAnnotation || m_isMovingSelectedAnnotation) {
        if (hasLiveSelection()) {
            const QRectF bounds = m_selectedAnnotation.bounds();
            // The undo record takes over the edit only when one exists and the bounds really
            // changed. A click without a move is reverted and discarded, leaving no undo step.
            if (m_dragEdit != 0 && bounds != m_annotationOriginalBounds) {
                m_session->pushUndo(TrelkUndoRecord::movedAnnotation(m_selectedAnnotationPage, m_selectedAnnotation,
                                                                     m_annotationOriginalBounds, bounds, std::exchange(m_dragEdit, 0)));
            } else {
                dropDragEdit();
            }
        }
        // Drag state is reset even when the selection died during the drag.
        m_dragEdit = 0;
        m_isResizingSelectedAnnotation = false;
        m_isMovingSelectedAnnotation = false;
        m_dragPage = PDFPage();
        viewport()->update();
        return;
    }
    const MarkupTool tool = m_session->activeTool();
    if (isTextMarkup(tool)) {
        // The base release runs first, so the text selection is final before the markup is applied
        // to it.
        PDFView::mouseReleaseEvent(event);
        m_session->applyTextMarkupToCurrentSelection(tool);
        return;
    }
    if (m_isDrawingNewAnnotation && m_dragPage) {
        finishDrawing(event->position());
        return;
    }
    PDFView::mouseReleaseEvent(event);
}

void TrelkInteractivePDFView::finishDrawing(const QPointF& viewPoint)
{
    m_isDrawingNewAnnotation = false;
    PDFPage page = m_dragPage;
    // The release point ends the drag, also when no move arrived there before it.
    const QPointF releasePoint = convertPointToPage(viewPoint, page);
    // A release away from the last move point counts as the drag's end; with the ink tool it is
    // also appended to the stroke.
    if (releasePoint != m_dragCurrentPoint) {
        m_dragCurrentPoint = releasePoint;
        if (m_session->activeTool() == MarkupTool::ink)
            m_inkPoints.push_back(releasePoint);
    }
    const QPointF s = m_dragStartPoint;
    const QPointF c = m_dragCurrentPoint;
    const QRectF rect = dragRectangle(s, c);
    TrelkDocumentSession& session = *m_session;
    const QColor ink = session.inkSwatch().color();
    const double width = session.strokeWidth();
    const PageTurn turn(page.rotation());
    switch (session.activeTool()) {
    case MarkupTool::callout: {
        // The box lies beside or at the release as the page is seen, upright on a turned page.
        const QPointF boxOrigin = distance(s, c) > 16 ? turn.seenPoint(c) : turn.seenPoint(s) + QPointF(48, 32);
        const QRectF box = turn.pageRect(QRectF(boxOrigin, QSizeF(170, 54)));
        // The popover can outlive the session, so the callback holds a QPointer and checks it
        // together with the document and page.
        QPointer<TrelkDocumentSession> weakSession(m_session);
        presentTextEditorPopover(viewPoint, QStringLiteral("Add Callout Note"), QString(),
                                 [this, weakSession, page, s, box, turn](const QString& text) mutable {
                                     const QString content = trimmed(text);
                                     if (content.isEmpty() || !weakSession || !document()
                                         || document() != weakSession->document() || document()->indexForPage(page) < 0)
                                         return;
                                     TrelkCalloutAnnotation callout(s, box, content, weakSession->fontSize(),
                                                                    weakSession->inkSwatch().color(), turn.degrees());
                                     addNewAnnotation(page, callout.annotation(), QStringLiteral("Added Callout Box"));
                                 });
        break;
    }
    case MarkupTool::arrow:
    case MarkupTool::line:
        // A drag no longer than minimumDragSize, such as a plain click, creates nothing.
        // Rectangle, circle and redaction need both sides longer than it.
        if (distance(s, c) > minimumDragSize)
            addNewAnnotation(page, TrelkAnnotationFactory::makeLineOrArrow(s, c, session.activeTool() == MarkupTool::arrow, ink, width));
        break;
    case MarkupTool::rectangle:
    case MarkupTool::circle:
        if (rect.width() > minimumDragSize && rect.height() > minimumDragSize)
            addNewAnnotation(page, TrelkAnnotationFactory::makeShape(rect, session.activeTool() == MarkupTool::circle, ink, width));
        break;
    case MarkupTool::ink:
        // When makeInk returns nullopt, nothing is added.
        if (std::optional<PDFAnnotation> stroke = TrelkAnnotationFactory::makeInk(m_inkPoints, ink, width))
            addNewAnnotation(page, *stroke);
        break;
    case MarkupTool::redact:
        if (rect.width() > minimumDragSize && rect.height() > minimumDragSize) {
            TrelkRedactionAnnotation mark(rect, QStringLiteral("Redaction"), turn.degrees());
            addNewAnnotation(page, mark.annotation(),
                             QStringLiteral("Marked redaction area \u2014 click Apply Redactions & Flatten to burn"));
        }
        break;
    default:
        break;
    }
    // The drag page and stroke are cleared whether or not an annotation was made.
    m_dragPage = PDFPage();
    m_inkPoints.clear();
    viewport()->update();
}

void TrelkInteractivePDFView::scrollContentsBy(int dx, int dy)
{
    // The form editor sits over its field; once the field moves away, what was typed goes in.
    closeFormFieldEditor(true);
    PDFView::scrollContentsBy(dx, dy);
}

// MARK: Text popovers

void TrelkInteractivePDFView::presentTextEditorPopover(const QPointF& viewPoint, const QString& title,
                                                       const QString& initialText,
                                                       std::function<void(const QString&)> onCommit)
{
    // Only one popover is open at a time: opening a new one cancels the old.
    if (m_popover)
        m_popover->cancel();
    auto* popover = new InlineAnnotationTextPopover(title, initialText, this);
    m_popover = popover;
    // Closed popovers delete themselves later; the view forgets them at once.
    connect(popover, &InlineAnnotationTextPopover::cancelled, this, [this] { m_popover = nullptr; });
    connect(popover, &InlineAnnotationTextPopover::saved, this, [this] { m_popover = nullptr; });
    // Slots run in connection order, so m_popover is already null when the commit runs.
    connect(popover, &InlineAnnotationTextPopover::saved, this, [commit = std::move(onCommit)](const QString& text) { commit(text); });
    // viewPoint is in viewport coordinates. The popover belongs to this view, so the point is
    // mapped into the view.
    popover->presentAt(viewport()->mapTo(this, viewPoint.toPoint()));
}

void TrelkInteractivePDFView::askForTextBox(const PDFPage& page, const QPointF& pagePoint, const QPointF& viewPoint)
{
    QPointer<TrelkDocumentSession> weakSession(m_session);
    presentTextEditorPopover(viewPoint, QStringLiteral("Add Text Box"), QString(), [this, weakSession, page, pagePoint](const QString& text) {
        const QString content = trimmed(text);
        // Empty text, a deleted session, a different document or a page that has left the document
        // all cancel the add.
        if (content.isEmpty() || !weakSession || document() != weakSession->document() || !document()
            || document()->indexForPage(page) < 0)
            return;
        const double fontSize = weakSession->fontSize();
        const QSizeF measured = measuredText(content, fontSize);
        // The box is the text plus 20 points of padding, at least 120 wide and at least font size
        // + 14 high. Example: font 12 with measured text 90×15 gives 120×29.
        const double width = std::max(std::ceil(measured.width()) + 20, 120.0);
        const double height = std::max(fontSize + 14, std::ceil(measured.height()) + 14);
        // Laid out as the page is seen: from the click to the right, centred on it vertically.
        const PageTurn turn(page.rotation());
        const QPointF at = turn.seenPoint(pagePoint);
        // The rectangle is built as the page is seen, then pageRect maps it back to page space.
        const QRectF bounds = turn.pageRect(QRectF(at.x(), at.y() - height / 2, width, height));
        addNewAnnotation(page,
                         TrelkAnnotationFactory::makeFreeText(bounds, content, fontSize, weakSession->inkSwatch().color(),
                                                              turn.degrees()),
                         QStringLiteral("Added Text Box"));
    });
}

void TrelkInteractivePDFView::askForStickyNote(const PDFPage& page, const QPointF& pagePoint, const QPointF& viewPoint)
{
    QPointer<TrelkDocumentSession> weakSession(m_session);
    presentTextEditorPopover(viewPoint, QStringLiteral("Add Sticky Note"), QString(), [this, weakSession, page, pagePoint](const QString& text) {
        // The trimmed text is only used to reject an empty note.
        if (trimmed(text).isEmpty() || !weakSession || document() != weakSession->document() || !document()
            || document()->indexForPage(page) < 0)
            return;
        // A note keeps its text exactly as typed.
        addNewAnnotation(page, TrelkAnnotationFactory::makeStickyNote(pagePoint, text, page.rotation()),
                         QStringLiteral("Added Sticky Note"));
    });
}

void TrelkInteractivePDFView::editAnnotationText(const PDFAnnotation& annotation, const PDFPage& page, const QPointF& viewPoint)
{
    const QString title = annotation.type() == PDFAnnotationSubtype::text ? QStringLiteral("Edit Sticky Note") : QStringLiteral("Edit Text");
    QPointer<TrelkDocumentSession> weakSession(m_session);
    // Besides the session and document checks, the annotation must still sit on the same page.
    presentTextEditorPopover(viewPoint, title, annotation.contents(), [this, weakSession, annotation, page](const QString& text) {
        // An undo while the editor was open may have taken the note or its page away.
        if (!weakSession || !document() || document() != weakSession->document() || document()->indexForPage(page) < 0
            || annotation.page() != page)
            return;
        PDFAnnotation edited = annotation;
        // Callouts change their text through the callout type; any other annotation has its
        // contents set.
        if (auto callout = TrelkCalloutAnnotation::fromAnnotation(edited))
            callout->setCalloutText(text);
        else
            edited.setContents(text);
        weakSession->notifyDocumentChanged(true);
        setNeedsDisplay();
    });
}

// MARK: Stamps and signatures

void TrelkInteractivePDFView::placeStamp(PDFPage page, const QPointF& pagePoint, TrelkDocumentSession& session)
{
    const StampConfiguration configuration = session.stampConfig();
    // The confidential preset is 195 wide, the others 168. A date line makes the stamp 58 high
    // instead of 44. pageSize swaps the sides on a turned page, and the stamp is centred on the
    // click.
    const double width = configuration.preset == StampPreset::confidential ? 195 : 168;
    const double height = configuration.includeDate ? 58 : 44;
    const PageTurn turn(page.rotation());
    const QSizeF size = turn.pageSize(QSizeF(width, height));
    const QRectF bounds(pagePoint - QPointF(size.width() / 2, size.height() / 2), size);
    const QString title = configuration.displayTitle();
    TrelkStampAnnotation stamp(bounds, title, configuration.dateLine(), defaultColor(configuration.preset), turn.degrees());
    PDFAnnotation annotation = stamp.annotation();
    page.addAnnotation(annotation);
    select(annotation, page);
    // Switching back to select lets the next press move or resize the new stamp instead of placing
    // another.
    session.setActiveTool(MarkupTool::select);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, annotation}}));
    session.flashStatus(QStringLiteral("Placed ") + title + QStringLiteral(" stamp \u2014 drag to move or resize"));
    setNeedsDisplay();
}

void TrelkInteractivePDFView::placeSignature(PDFPage page, const QPointF& pagePoint, TrelkDocumentSession& session)
{
    if (!m_signatureSource)
        return;
    const std::optional<SignatureSource::Signature> signature = m_signatureSource->signatureToPlace(session.activeSignatureItem());
    // With no usable signature, the user is asked for one and nothing is placed.
    if (!signature) {
        m_signatureSource->askForSignature();
        session.flashStatus(QStringLiteral("Create or select a signature from the Vault first."));
        return;
    }
    const SignatureItem& item = signature->item;
    const QImage& image = signature->image;
    // Initials are 72 wide, other signatures 168. The height follows the image's aspect, treating
    // any aspect under 0.4 as 0.4. Without an image height, 2.6 is used: 168 / 2.6 ≈ 64.6. The
    // height is at least 24; an aspect of 4 gives 42.
    const double width = item.kind() == SignatureKind::initials ? 72 : 168;
    const QSizeF imageSize = image.deviceIndependentSize();
    double height = width / 2.6;
    if (imageSize.height() > 0) {
        const double aspect = imageSize.width() / imageSize.height();
        height = aspect >= 0.4 ? width / aspect : width / 0.4;
    }
    height = std::max(height, 24.0);
    const PageTurn turn(page.rotation());
    const QSizeF size = turn.pageSize(QSizeF(width, height));
    const QRectF bounds(pagePoint - QPointF(size.width() / 2, size.height() / 2), size);
    TrelkSignatureAnnotation mark(bounds, image, item.name(), turn.degrees());
    PDFAnnotation annotation = mark.annotation();
    page.addAnnotation(annotation);
    select(annotation, page);
    session.setActiveTool(MarkupTool::select);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, annotation}}));
    session.flashStatus(QStringLiteral("Placed ") + item.name()
                        + QStringLiteral(" \u2014 drag to reposition or drag gold handle to resize"));
    setNeedsDisplay();
}

} // namespace trelk
