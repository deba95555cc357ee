/*
 * Geometry for keeping windows and popups inside an area of the screen. keptInside clamps one
 * axis; windowFrame first sizes the frame and popupPosition first picks a side, then both clamp
 * each axis with it. popupBounds alone reads widget and screen state.
 */
#include "Widgets/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace trelk::ScreenFit {

namespace {

// The start of a span of `length` placed at `start`, moved into [low, low + room): the low end wins
// when it does not fit.
int keptInside(int start, int length, int low, int room)
{
    // Example: start 900, length 200, area from 0 with room 1000 gives min(900, 800) = 800. A span
    // longer than the room starts at low.
    return std::max(low, std::min(start, low + room - length));
}

} // namespace

QRect windowFrame(const QRect& wanted, const QRect& available, const QSize& minimum)
{
    // Capped by the area, then raised to the minimum: wanted 1600×1000, area 1280×800, minimum
    // 900×600 gives 1280×800.
    const QSize size = wanted.size().boundedTo(available.size()).expandedTo(minimum);
    return QRect(QPoint(keptInside(wanted.left(), size.width(), available.left(), available.width()),
                        keptInside(wanted.top(), size.height(), available.top(), available.height())),
                 size);
}

QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& bounds, int gap)
{
    // QRect::bottom() is the last row inside, hence the +1.
    int y = anchor.bottom() + 1 + gap;
    const int above = anchor.top() - gap - size.height();
    // Goes above only when it fits there; otherwise it stays below and is clamped.
    if (y + size.height() > bounds.bottom() + 1 && above >= bounds.top())
        y = above;
    return QPoint(keptInside(anchor.left(), size.width(), bounds.left(), bounds.width()),
                  keptInside(y, size.height(), bounds.top(), bounds.height()));
}

QRect popupBounds(const QWidget* anchor)
{
    // Without an anchor, the primary screen's available area.
    const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (!anchor)
        return available;
    const QWidget* window = anchor->window();
    const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect shared = available.isValid() ? windowArea.intersected(available) : windowArea;
    // A window lying wholly off its screen's area gives the whole area.
    return shared.isEmpty() ? available : shared;
}

} // namespace trelk::ScreenFit
