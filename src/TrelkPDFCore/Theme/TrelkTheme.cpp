/*
 * Each theme colour is a function that builds its QColor on the first call and then returns a
 * reference to that same function-local static, so every caller shares one object and later calls
 * build nothing. A macro writes the component colours alike. paperWhite is written out by hand
 * because it comes from a Qt named colour rather than from components.
 */
#include "Theme/TrelkTheme.h"

namespace trelk::TrelkTheme {

// The ## pastes an f onto each argument, so 0.969 becomes the float literal 0.969f that fromRgbF
// takes. Every component must therefore be a plain decimal literal from 0 to 1, and alpha stays at
// its default of 1.
#define TRELK_THEME_COLOR(name, red, green, blue)                                \
    const QColor& name()                                                         \
    {                                                                            \
        static const QColor color = QColor::fromRgbF(red##f, green##f, blue##f); \
        return color;                                                            \
    }

TRELK_THEME_COLOR(alabasterCanvas, 0.969, 0.957, 0.933)
TRELK_THEME_COLOR(alabasterSidebar, 0.949, 0.929, 0.890)
TRELK_THEME_COLOR(ivorySurface, 0.980, 0.973, 0.957)
TRELK_THEME_COLOR(viewerDesk, 0.918, 0.894, 0.847)
TRELK_THEME_COLOR(hairlineBorder, 0.867, 0.831, 0.769)
TRELK_THEME_COLOR(warmBorder, 0.796, 0.749, 0.659)
TRELK_THEME_COLOR(charcoalInk, 0.122, 0.114, 0.102)
TRELK_THEME_COLOR(warmMutedInk, 0.357, 0.329, 0.294)
TRELK_THEME_COLOR(subtleInk, 0.525, 0.490, 0.439)
TRELK_THEME_COLOR(brushedGold, 0.722, 0.525, 0.176)
TRELK_THEME_COLOR(burnishedGold, 0.600, 0.427, 0.122)
TRELK_THEME_COLOR(softGoldWash, 0.953, 0.902, 0.784)
TRELK_THEME_COLOR(paleGoldPill, 0.976, 0.949, 0.882)
TRELK_THEME_COLOR(redactCrimson, 0.722, 0.231, 0.180)
TRELK_THEME_COLOR(redactWash, 0.980, 0.918, 0.906)
TRELK_THEME_COLOR(approvedSage, 0.180, 0.435, 0.306)
TRELK_THEME_COLOR(approvedWash, 0.910, 0.957, 0.929)

TRELK_THEME_COLOR(nsViewerDesk, 0.918, 0.894, 0.847)
TRELK_THEME_COLOR(nsAlabasterSidebar, 0.949, 0.929, 0.890)
TRELK_THEME_COLOR(nsAlabasterCanvas, 0.969, 0.957, 0.933)
TRELK_THEME_COLOR(nsCharcoalInk, 0.122, 0.114, 0.102)
TRELK_THEME_COLOR(nsBrushedGold, 0.722, 0.525, 0.176)
TRELK_THEME_COLOR(nsRedactCrimson, 0.722, 0.231, 0.180)

#undef TRELK_THEME_COLOR

const QColor& paperWhite()
{
    static const QColor color(Qt::white);
    return color;
}

} // namespace trelk::TrelkTheme
