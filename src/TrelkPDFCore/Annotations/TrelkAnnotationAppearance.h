#pragma once

#include "Drawing/PageTurn.h"

#include <QColor>
#include <QRectF>

#include <functional>

class QPainter;

namespace trelk {

class PDFAnnotation;

namespace TrelkAnnotationAppearance {

// Draws the annotation's look with `draw` into a one-page PDF the size of its bounds and installs
// it as the annotation's own appearance: every PDF reader shows it as drawn here, moving and
// resizing scale it, and nothing generates another look in its place. `draw` works in the page as
// seen on a page turned by the annotation's rotation() (y up; map page-space geometry with `turn`),
// so that what it draws upright stands upright on that page.
void install(PDFAnnotation& annotation, const std::function<void(QPainter& painter, const PageTurn& turn)>& draw);

// A plain stroke: butt caps and mitred joins (QPen defaults to square caps and bevels).
void setStroke(QPainter& painter, const QColor& color, double width);

} // namespace TrelkAnnotationAppearance

} // namespace trelk
