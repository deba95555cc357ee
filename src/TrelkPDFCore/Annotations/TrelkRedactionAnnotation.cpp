/*
 * Makes and redraws pending redaction marks as tagged Square annotations. Their look is a pale
 * crimson fill, clipped diagonal hatching and a crimson frame. The constructor and setBounds both
 * end in redraw, which installs a new appearance drawn from the bounds alone.
 */
#include "Annotations/TrelkRedactionAnnotation.h"

#include "Annotations/TrelkAnnotationAppearance.h"
#include "Annotations/TrelkAnnotationTag.h"
#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace trelk {

namespace {

QColor redactionTint(float alpha)
{
    return QColor::fromRgbF(0.78f, 0.18f, 0.14f, alpha);
}

} // namespace

TrelkRedactionAnnotation::TrelkRedactionAnnotation(const QRectF& bounds, const QString& reason, int pageRotation)
    : m_annotation(bounds, PDFAnnotationSubtype::square)
{
    m_annotation.setRotation(pageRotation);
    m_annotation.setUserName(TrelkAnnotationTag::redaction);
    m_annotation.setContents(reason);
    m_annotation.setColor(TrelkTheme::nsRedactCrimson());
    m_annotation.setBorderWidth(1.5);
    redraw();
}

std::optional<TrelkRedactionAnnotation> TrelkRedactionAnnotation::fromAnnotation(const PDFAnnotation& annotation)
{
    if (annotation.isNull() || !TrelkAnnotationTag::isRedaction(annotation))
        return std::nullopt;
    return TrelkRedactionAnnotation(annotation);
}

void TrelkRedactionAnnotation::setBounds(const QRectF& bounds)
{
    m_annotation.setBounds(bounds);
    redraw();
}

void TrelkRedactionAnnotation::redraw()
{
    TrelkAnnotationAppearance::install(m_annotation, [this](QPainter& painter, const PageTurn& turn) { draw(painter, turn); });
}

void TrelkRedactionAnnotation::draw(QPainter& painter, const PageTurn& turn) const
{
    draw(painter, turn.seenRect(bounds()));
}

// Segments start up to one box height left of the box and run one height across and one height
// between edges, which gives 45 degrees; the early ones still cross the box. Example: a 40-wide,
// 16-high box at x 0 gives starts -16, -8, …, 48, which is nine segments.
std::vector<QLineF> TrelkRedactionAnnotation::hatchingSegments(const QRectF& bounds)
{
    std::vector<QLineF> segments;
    const double h = bounds.height();
    for (double x = bounds.left() - h; x < bounds.right() + h; x += 8)
        segments.emplace_back(QPointF(x, bounds.top()), QPointF(x + h, bounds.bottom()));
    return segments;
}

void TrelkRedactionAnnotation::draw(QPainter& painter, const QRectF& bounds)
{
    painter.save();
    painter.fillRect(bounds, redactionTint(0.2f));

    painter.save();
    // The clip trims the segment ends that lie outside the box. The inner save and restore limit
    // the clip to the hatching.
    painter.setClipRect(bounds, Qt::IntersectClip);
    QPainterPath hatching;
    for (const QLineF& segment : hatchingSegments(bounds)) {
        hatching.moveTo(segment.p1());
        hatching.lineTo(segment.p2());
    }
    TrelkAnnotationAppearance::setStroke(painter, redactionTint(0.3f), 0.75);
    painter.drawPath(hatching);
    painter.restore();

    TrelkAnnotationAppearance::setStroke(painter, TrelkTheme::nsRedactCrimson(), 1.6);
    // The frame is inset by half of its 1.6-point pen, so the stroke stays inside the bounds.
    painter.drawRect(bounds.adjusted(0.8, 0.8, -0.8, -0.8));
    painter.restore();
}

} // namespace trelk
