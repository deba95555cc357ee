#pragma once

#include <QRectF>

namespace trelk {

class PDFAnnotation;

// Operations on any annotation that treat the program's own kinds (stamps, signatures, redaction
// marks, callouts) as what they are.
namespace TrelkAnnotationKinds {

// Moves or resizes an annotation. Bounds of the same size are a move: everything the annotation
// draws travels with it, a callout's box and target included. A new size is a resize: a stamp,
// redaction mark or callout is drawn again at the new bounds from its own fields (a callout keeps
// its box and target where they are on the page); a signature and every other annotation get their
// look fitted to the new bounds.
void setBounds(PDFAnnotation& annotation, const QRectF& bounds);

} // namespace TrelkAnnotationKinds

} // namespace trelk
