#pragma once

#include <QRectF>

namespace trelk {

class PDFAnnotation;

namespace TrelkAnnotationGeometry {

// Gives any annotation new bounds the way its kind wants them. Bounds of the same size are a move:
// everything the annotation draws travels with it, a callout's box and target included. A new size
// is a resize: the program's stamps and redaction marks are drawn again at the new size, a callout
// keeps its box and target where they are on the page, and anything else is scaled into the bounds.
void setBounds(PDFAnnotation& annotation, const QRectF& bounds);

} // namespace TrelkAnnotationGeometry

} // namespace trelk
