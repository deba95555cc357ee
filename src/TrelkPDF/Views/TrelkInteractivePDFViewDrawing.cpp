// What the page canvas draws over the pages: the selection with its resize handle, and the live
// preview of a mark being drawn. Previews are in view points, so they keep their width at any zoom.

#include "Views/TrelkInteractivePDFView.h"

#include "Views/PDFCanvasView.h"

#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace trelk {

// Draws the selection before the preview, so a preview lies on top; save and restore hand the
// painter back with the antialiasing, pens and brushes it came with.
void TrelkInteractivePDFView::drawOverlay(QPainter& painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    drawSelection(painter);
    drawPreview(painter);
    painter.restore();
}

void TrelkInteractivePDFView::drawSelection(QPainter& painter)
{
    // hasLiveSelection also clears a selection an undo has taken off its page, so no outline is
    // drawn for a mark that is gone.
    if (!hasLiveSelection())
        return;
    const QRectF bounds = m_selectedAnnotation.shownBounds();
    // The outline is grown by 2 after conversion, so the dashes sit 2 view points outside the
    // shown bounds at any zoom.
    const QRectF outline = convertRectFromPage(bounds, m_selectedAnnotationPage).adjusted(-2, -2, 2, 2);
    const double outlineWidth = 1.5;
    QPen dashed(TrelkTheme::nsBrushedGold(), outlineWidth);
    // Qt counts dashes in pen widths: 4 on, 3 off in points.
    dashed.setDashPattern({4 / outlineWidth, 3 / outlineWidth});
    dashed.setDashOffset(0);
    dashed.setCapStyle(Qt::FlatCap);
    dashed.setJoinStyle(Qt::MiterJoin);
    painter.setPen(dashed);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outline);

    // The handle is sized in page units, so unlike the outline it grows and shrinks with the zoom;
    // the circle is drawn inside that square.
    const QRectF handle = convertRectFromPage(QRectF(bounds.right() - handleSize / 2, bounds.top() - handleSize / 2, handleSize, handleSize),
                                              m_selectedAnnotationPage);
    painter.setPen(QPen(TrelkTheme::nsBrushedGold(), 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(handle);
}

void TrelkInteractivePDFView::drawPreview(QPainter& painter)
{
    // The session is held weakly and may be gone; without a drag page there is nothing to convert
    // points against.
    if (!m_isDrawingNewAnnotation || !m_dragPage || !m_session)
        return;
    const QPointF a = convertPointFromPage(m_dragStartPoint, m_dragPage);
    const QPointF b = convertPointFromPage(m_dragCurrentPoint, m_dragPage);
    // Normalised so a drag up or to the left still gives a positive size: a=(50,40), b=(20,10)
    // gives a 30×30 rect at (20,10).
    const QRectF rect(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())), QSizeF(std::abs(b.x() - a.x()), std::abs(b.y() - a.y())));
    const QColor ink = m_session->inkSwatch().color();
    const double width = m_session->strokeWidth();
    QPen inkPen(ink, width);
    inkPen.setCapStyle(Qt::FlatCap);
    inkPen.setJoinStyle(Qt::MiterJoin);
    painter.setBrush(Qt::NoBrush);
    // Tools with no case here, such as select, stamps and notes, draw no preview.
    switch (m_session->activeTool()) {
    case MarkupTool::callout: {
        QPen gold(TrelkTheme::nsBrushedGold(), width);
        gold.setCapStyle(Qt::FlatCap);
        painter.setPen(gold);
        painter.drawLine(a, b);
        break;
    }
    case MarkupTool::arrow:
    case MarkupTool::line:
        painter.setPen(inkPen);
        painter.drawLine(a, b);
        break;
    case MarkupTool::rectangle:
        painter.setPen(inkPen);
        painter.drawRect(rect);
        break;
    case MarkupTool::circle:
        painter.setPen(inkPen);
        painter.drawEllipse(rect);
        break;
    case MarkupTool::ink: {
        // A single point makes no visible stroke, so nothing is drawn until there are two.
        if (m_inkPoints.size() < 2)
            break;
        // Ink points stay in page space and are converted at each paint, so the stroke follows
        // zoom and scrolling.
        QPainterPath path(convertPointFromPage(m_inkPoints.front(), m_dragPage));
        for (size_t i = 1; i < m_inkPoints.size(); ++i)
            path.lineTo(convertPointFromPage(m_inkPoints[i], m_dragPage));
        QPen round(ink, width);
        round.setCapStyle(Qt::RoundCap);
        round.setJoinStyle(Qt::RoundJoin);
        painter.setPen(round);
        painter.drawPath(path);
        break;
    }
    case MarkupTool::redact:
        painter.fillRect(rect, QColor::fromRgbF(0.78f, 0.18f, 0.14f, 0.22f));
        painter.setPen(QPen(TrelkTheme::nsRedactCrimson(), 1.8));
        painter.drawRect(rect);
        break;
    default:
        break;
    }
}

} // namespace trelk
