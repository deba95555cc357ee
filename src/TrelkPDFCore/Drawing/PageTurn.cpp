/*
 * Builds the quarter-turn transform from the normalized angle, then derives point, rect and size
 * mappings in both directions from that transform and its inverse.
 */
#include "Drawing/PageTurn.h"

namespace trelk {

// Example: -90 gives -1 % 4 = -1, then (-1 + 4) % 4 = 3, so 270.
PageTurn::PageTurn(int degrees)
    : m_degrees(((degrees / 90 % 4) + 4) % 4 * 90)
{
}

QTransform PageTurn::toSeen() const
{
    // Exact quarter turns: clockwise as seen is (x, y) -> (y, -x) in y-up coordinates.
    switch (m_degrees) {
    case 90: return QTransform(0, -1, 1, 0, 0, 0);
    case 180: return QTransform(-1, 0, 0, -1, 0, 0);
    case 270: return QTransform(0, 1, -1, 0, 0, 0);
    default: return QTransform();
    }
}

QPointF PageTurn::seenPoint(const QPointF& pagePoint) const
{
    return toSeen().map(pagePoint);
}

QPointF PageTurn::pagePoint(const QPointF& seenPoint) const
{
    return toSeen().inverted().map(seenPoint);
}

QRectF PageTurn::seenRect(const QRectF& pageRect) const
{
    // mapRect returns the bounding box; at 90 degrees, a 612 x 792 page rect maps to x 0..792, y
    // -612..0, below the origin.
    return toSeen().mapRect(pageRect.normalized());
}

QRectF PageTurn::pageRect(const QRectF& seenRect) const
{
    return toSeen().inverted().mapRect(seenRect.normalized());
}

QSizeF PageTurn::seenSize(const QSizeF& pageSize) const
{
    return swapsSides() ? pageSize.transposed() : pageSize;
}

} // namespace trelk
