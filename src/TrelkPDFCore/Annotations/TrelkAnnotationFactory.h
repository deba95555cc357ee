#pragma once

#include "Models/MarkupTool.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFPage.h"
#include "PDF/PDFSelection.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace trelk {

// Builds the standard annotations the program marks pages up with. Nothing here adds an
// annotation to a page or records undo: the caller does both. Geometry is page space (points, y up).
namespace TrelkAnnotationFactory {

// Opacity of highlight markup, whatever the colour's own alpha.
inline constexpr double highlightOpacity = 0.55;

// One highlight, underline or strike-out per line of the selection and page it touches, with the
// line's text as contents; lines 1 point wide or high or less are skipped. Empty for other tools.
std::vector<std::pair<PDFPage, PDFAnnotation>> makeTextMarkupAnnotations(const PDFSelection& selection, MarkupTool tool,
                                                                          const QColor& color);

// A text box: the caller sizes `bounds` to the text. `pageRotation` is the rotation of the page it
// goes on: the text runs upright as that page is seen (the bounds are sized as seen, turned into
// page space).
PDFAnnotation makeFreeText(const QRectF& bounds, const QString& text, double fontSize, const QColor& inkColor,
                           int pageRotation = 0);

// A note icon, 24 points square, centred on `point` as the page turned by `pageRotation` is seen.
// It keeps upright when the page is turned, as readers show notes (PDFAnnotation::keepsUpright):
// on a turned page its bounds lie turned about the icon's top-left corner.
PDFAnnotation makeStickyNote(const QPointF& point, const QString& text, int pageRotation = 0);

// A straight line from `from` to `to`, with an open arrowhead at `to` when `isArrow`.
PDFAnnotation makeLineOrArrow(const QPointF& from, const QPointF& to, bool isArrow, const QColor& color, double lineWidth);

// A rectangle or ellipse outlined in `color` over a faint fill of the same colour.
PDFAnnotation makeShape(const QRectF& bounds, bool isCircle, const QColor& color, double lineWidth);

// A freehand polyline through the points, in order; none for fewer than two points.
std::optional<PDFAnnotation> makeInk(const std::vector<QPointF>& points, const QColor& color, double lineWidth);

} // namespace TrelkAnnotationFactory

} // namespace trelk
