#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace trelk {

// Keeping windows and popups on the screen the user has.
namespace ScreenFit {

// A top-level window's frame in the screen's available area: `wanted` where it fits; otherwise as
// large as the area allows, but not below `minimum` (a smaller area gets the window's top-left
// corner, with the title bar), and moved onto the area.
QRect windowFrame(const QRect& wanted, const QRect& available, const QSize& minimum);

// Where a popup of `size` goes beside `anchor` (global coordinates): under it, left edges aligned,
// `gap` apart; above it when there is no room below; kept inside `bounds` as far as it fits.
QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& bounds, int gap);

// The area popups over `anchor` are kept in (global coordinates): its window, where the window lies
// on its screen's available area, else that area.
QRect popupBounds(const QWidget* anchor);

} // namespace ScreenFit

} // namespace trelk
