#include "Annotations/TrelkAnnotationAppearance.h"

#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFError.h"

#include <QPainter>
#include <QPen>

namespace trelk {

void TrelkAnnotationAppearance::install(PDFAnnotation& annotation, const std::function<void(QPainter& painter)>& draw)
{
    const QRectF bounds = annotation.bounds();
    const QByteArray drawing = PDFDocumentEngine::renderPDFData({bounds.size()}, [&](QPainter& painter, int, const QRectF&) {
        painter.translate(-bounds.left(), -bounds.top());
        draw(painter);
    });
    if (drawing.isEmpty())
        throw PDFError("The annotation's appearance could not be drawn.");
    annotation.setCustomAppearance(drawing);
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
