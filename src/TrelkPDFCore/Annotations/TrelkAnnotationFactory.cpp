/*
 * Builds PDFAnnotation values for the markup and drawing tools. Each builder computes bounds in
 * page space and gives its geometry relative to their top-left corner. Text markup is split into
 * one annotation per line per page. Rotated pages go through PageTurn, so that quadrilaterals and
 * sticky-note corners line up with the page as seen.
 */
#include "Annotations/TrelkAnnotationFactory.h"

#include "Drawing/PageTurn.h"

#include <algorithm>

namespace trelk::TrelkAnnotationFactory {

namespace {

QColor withAlpha(QColor color, double alpha)
{
    // Sets the alpha on a copy, so the caller's color is unchanged.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// One quadrilateral covering the whole box, relative to its origin, in the order readers expect:
// upper left, upper right, lower left, lower right of the text, which stands upright as the page
// is seen (readers underline along the lower edge and strike through the middle of that).
std::vector<QPointF> quadrilateralFor(const QRectF& bounds, const PageTurn& turn)
{
    const QRectF seen = turn.seenRect(bounds);
    std::vector<QPointF> corners;
    // In the y-up seen space, seen.bottom() is the upper edge. Each corner is mapped back to page
    // space and made relative to the bounds.
    for (const QPointF& corner : {QPointF(seen.left(), seen.bottom()), QPointF(seen.right(), seen.bottom()),
                                  QPointF(seen.left(), seen.top()), QPointF(seen.right(), seen.top())})
        corners.push_back(turn.pagePoint(corner) - bounds.topLeft());
    return corners;
}

} // namespace

std::vector<std::pair<PDFPage, PDFAnnotation>> makeTextMarkupAnnotations(const PDFSelection& selection, MarkupTool tool,
                                                                          const QColor& color)
{
    QString subtype;
    switch (tool) {
    case MarkupTool::highlight: subtype = PDFAnnotationSubtype::highlight; break;
    case MarkupTool::underline: subtype = PDFAnnotationSubtype::underline; break;
    case MarkupTool::strikethrough: subtype = PDFAnnotationSubtype::strikeOut; break;
    // Any other tool produces no annotations.
    default: return {};
    }
    // Only highlights get the fixed opacity; underline and strike-out keep the color as given.
    const QColor markupColor = tool == MarkupTool::highlight ? withAlpha(color, highlightOpacity) : color;

    std::vector<std::pair<PDFPage, PDFAnnotation>> result;
    for (const PDFSelection& line : selection.selectionsByLine()) {
        for (const PDFPage& page : line.pages()) {
            const QRectF bounds = line.boundsForPage(page);
            // Skips pieces 1 point or less in either direction. The negated form also rejects NaN
            // bounds.
            if (!(bounds.width() > 1 && bounds.height() > 1))
                continue;
            PDFAnnotation annotation(bounds, subtype);
            // The rotation is taken per page, since one selection can span pages turned
            // differently.
            annotation.setQuadrilateralPoints(quadrilateralFor(bounds, PageTurn(page.rotation())));
            annotation.setColor(markupColor);
            annotation.setContents(line.string());
            result.emplace_back(page, annotation);
        }
    }
    return result;
}

PDFAnnotation makeFreeText(const QRectF& bounds, const QString& text, double fontSize, const QColor& inkColor,
                           int pageRotation)
{
    PDFAnnotation annotation(bounds, PDFAnnotationSubtype::freeText);
    annotation.setRotation(pageRotation);
    annotation.setContents(text);
    // Helvetica is the standard face every reader has; it stands in for the system font.
    annotation.setFont(QStringLiteral("Helv"), fontSize);
    annotation.setFontColor(inkColor);
    // A fixed off-white fill at 0.85 alpha, whatever the ink color.
    annotation.setColor(QColor::fromRgbF(1.0f, 0.995f, 0.98f, 0.85f));
    annotation.setBorderWidth(0.75);
    return annotation;
}

PDFAnnotation makeStickyNote(const QPointF& point, const QString& text, int pageRotation)
{
    // Readers draw the icon from the top-left corner of the bounds: that corner is the icon's
    // top-left corner as seen.
    const PageTurn turn(pageRotation);
    // In seen space (y up), the offset is 12 left and 12 up, and mapping back gives the icon's
    // top-left corner. At rotation 0, point (100, 100) gives corner (88, 112) and bounds (88, 88,
    // 24, 24), centring the icon on the point.
    const QPointF corner = turn.pagePoint(turn.seenPoint(point) + QPointF(-12, 12));
    PDFAnnotation annotation(QRectF(corner.x(), corner.y() - 24, 24, 24), PDFAnnotationSubtype::text);
    annotation.setKeepsUpright(true);
    annotation.setContents(text);
    annotation.setColor(QColor::fromRgbF(0.95f, 0.78f, 0.28f, 1.0f));
    annotation.setIconName(QStringLiteral("Note"));
    return annotation;
}

PDFAnnotation makeLineOrArrow(const QPointF& from, const QPointF& to, bool isArrow, const QColor& color, double lineWidth)
{
    // The margin grows as four line widths, with at least 12. For width 2 from (10, 20) to (50,
    // 20), the margin is 12 and the bounds are (-2, 8, 64, 24).
    const double margin = std::max(4 * lineWidth, 12.0);
    const double x = std::min(from.x(), to.x()) - margin;
    const double y = std::min(from.y(), to.y()) - margin;
    const double width = std::max(std::max(from.x(), to.x()) + margin - x, 10.0);
    const double height = std::max(std::max(from.y(), to.y()) + margin - y, 10.0);
    const QRectF bounds(x, y, width, height);

    PDFAnnotation annotation(bounds, PDFAnnotationSubtype::line);
    annotation.setLinePoints(from - bounds.topLeft(), to - bounds.topLeft());
    // The arrowhead goes only at the `to` end.
    annotation.setLineStyles(PDFLineStyle::none, isArrow ? PDFLineStyle::openArrow : PDFLineStyle::none);
    annotation.setColor(color);
    annotation.setBorderWidth(lineWidth);
    return annotation;
}

PDFAnnotation makeShape(const QRectF& bounds, bool isCircle, const QColor& color, double lineWidth)
{
    PDFAnnotation annotation(bounds, isCircle ? PDFAnnotationSubtype::circle : PDFAnnotationSubtype::square);
    annotation.setColor(color);
    // The interior is the same color at 8% alpha.
    annotation.setInteriorColor(withAlpha(color, 0.08));
    annotation.setBorderWidth(lineWidth);
    return annotation;
}

std::optional<PDFAnnotation> makeInk(const std::vector<QPointF>& points, const QColor& color, double lineWidth)
{
    // Fewer than two points make no stroke, so no annotation.
    if (points.size() < 2)
        return std::nullopt;
    double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
    for (const QPointF& point : points) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
        minY = std::min(minY, point.y());
        maxY = std::max(maxY, point.y());
    }
    // The margin is two line widths, with at least 8. For points (0, 0) and (30, 5) at width 1,
    // the margin is 8 and the bounds are (-8, -8, 46, 21).
    const double margin = std::max(2 * lineWidth, 8.0);
    const QRectF bounds(minX - margin, minY - margin, std::max(maxX - minX + 2 * margin, 10.0),
                        std::max(maxY - minY + 2 * margin, 10.0));

    PDFAnnotation annotation(bounds, PDFAnnotationSubtype::ink);
    annotation.setColor(color);
    annotation.setBorderWidth(lineWidth);
    std::vector<QPointF> path;
    path.reserve(points.size());
    for (const QPointF& point : points)
        path.push_back(point - bounds.topLeft());
    annotation.addInkPath(path);
    return annotation;
}

} // namespace trelk::TrelkAnnotationFactory
