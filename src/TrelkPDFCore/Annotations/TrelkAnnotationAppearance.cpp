/*
 * Renders an annotation's look as one-page PDF data through the engine and installs it as the
 * annotation's custom appearance, together with the turn's degrees; a pen helper sets up the
 * strokes those drawings use.
 */
#include "Annotations/TrelkAnnotationAppearance.h"

#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFError.h"

#include <QPainter>
#include <QPen>

namespace trelk {

void TrelkAnnotationAppearance::install(PDFAnnotation& annotation,
                                        const std::function<void(QPainter& painter, const PageTurn& turn)>& draw)
{
    const PageTurn turn(annotation.rotation());
    const QRectF seen = turn.seenRect(annotation.bounds());
    const QByteArray drawing = PDFDocumentEngine::renderPDFData({seen.size()}, [&](QPainter& painter, int, const QRectF&) {
        // Moves the seen rectangle's corner to the origin of a page sized to it, so `draw` can use
        // seen coordinates directly.
        painter.translate(-seen.left(), -seen.top());
        draw(painter, turn);
    });
    // Empty data counts as failure, and the annotation keeps its previous appearance.
    if (drawing.isEmpty())
        throw PDFError("The annotation's appearance could not be drawn.");
    annotation.setCustomAppearance(drawing, turn.degrees());
}

void TrelkAnnotationAppearance::setStroke(QPainter& painter, const QColor& color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
}

} // namespace trelk
