#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace trelk {

// A page turned by its rotation, as the reader sees it. Page space (points, y up) and the page as
// seen (y up too, turned clockwise by the rotation about the origin) map onto each other: what is
// placed or drawn "upright" on a turned page is laid out in the seen space and mapped back.
class PageTurn {
public:
    // `degrees` is the page's rotation; any multiple of 90, negative ones included.
    explicit PageTurn(int degrees = 0);

    // 0, 90, 180 or 270.
    int degrees() const { return m_degrees; }
    // Turned by 90 or 270: widths as seen are heights in page space.
    bool swapsSides() const { return m_degrees == 90 || m_degrees == 270; }

    // Page space to the page as seen.
    QTransform toSeen() const;
    QPointF seenPoint(const QPointF& pagePoint) const;
    QPointF pagePoint(const QPointF& seenPoint) const;
    QRectF seenRect(const QRectF& pageRect) const;
    QRectF pageRect(const QRectF& seenRect) const;
    QSizeF seenSize(const QSizeF& pageSize) const;
    QSizeF pageSize(const QSizeF& sizeAsSeen) const { return seenSize(sizeAsSeen); }

private:
    int m_degrees = 0;
};

} // namespace trelk
