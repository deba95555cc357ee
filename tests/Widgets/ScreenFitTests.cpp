#include "Widgets/ScreenFit.h"

#include <gtest/gtest.h>

using namespace trelk;

namespace {

std::string text(const QRect& rect)
{
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " + std::to_string(rect.width()) + "x"
        + std::to_string(rect.height());
}

} // namespace

// A window's frame is kept in the screen's available area: its size where it fits, the area's where
// it does not (never below the window's minimum), moved back onto the area.
TEST(ScreenFit, AWindowFrameIsKeptInTheAvailableArea)
{
    const QRect laptop(0, 0, 1366, 768);
    const QSize minimum(1042, 730);
    struct Case {
        const char* what;
        QRect wanted;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"fits: kept", QRect(13, 0, 1342, 768), laptop, QRect(13, 0, 1342, 768)},
        {"too tall: as tall as the area, kept at its place", QRect(13, 0, 1342, 885), laptop, QRect(13, 0, 1342, 768)},
        {"too tall, centred: moved up onto the area", QRect(12, -58, 1342, 885), laptop, QRect(12, 0, 1342, 768)},
        {"from a larger screen, right of and below this one", QRect(1500, 900, 1342, 1100), laptop, QRect(24, 0, 1342, 768)},
        {"left of and above the area", QRect(-900, -400, 1200, 740), laptop, QRect(0, 0, 1200, 740)},
        {"an area with a panel on top", QRect(0, 0, 1342, 885), QRect(0, 32, 1366, 736), QRect(0, 32, 1342, 736)},
        {"an area smaller than the minimum: the minimum, from its top-left corner", QRect(300, 200, 1342, 885),
         QRect(0, 0, 1024, 600), QRect(0, 0, 1042, 730)},
        {"a second screen to the right", QRect(3000, 100, 1342, 885), QRect(1366, 0, 1920, 1080), QRect(1944, 100, 1342, 885)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(ScreenFit::windowFrame(c.wanted, c.available, minimum)), text(c.expected)) << c.what;
}

// A popup goes under its anchor, left edges aligned, and is moved into its bounds: left at the
// right edge, above the anchor where there is no room below.
TEST(ScreenFit, APopupStaysInItsBounds)
{
    const QRect bounds(300, 0, 1040, 700);
    const QSize picker(318, 296);
    struct Case {
        const char* what;
        QRect anchor;
        QPoint expected;
    };
    const Case cases[] = {
        {"room under it", QRect(500, 100, 80, 26), QPoint(500, 130)},
        {"at the right edge: moved left", QRect(1200, 100, 80, 26), QPoint(1340 - 318, 130)},
        {"at the bottom: above it", QRect(500, 600, 80, 26), QPoint(500, 600 - 4 - 296)},
        {"left of the bounds", QRect(100, 100, 80, 26), QPoint(300, 130)},
    };
    for (const Case& c : cases) {
        const QPoint position = ScreenFit::popupPosition(c.anchor, picker, bounds, 4);
        EXPECT_EQ(position, c.expected) << c.what << ": " << position.x() << "," << position.y();
        EXPECT_TRUE(bounds.contains(QRect(position, picker))) << c.what;
    }
}
