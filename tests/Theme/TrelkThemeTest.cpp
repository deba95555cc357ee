/*
 * Checks every theme colour against its expected red, green and blue fractions, and checks that
 * each "ns" colour equals the view colour of the same name. The first test walks one table row by
 * row, so a new colour needs only a new row. The second pairs the getters directly and compares
 * whole QColor values, so a twin that drifts from its view colour fails even if both stay within
 * the table's tolerance.
 */
#include "Theme/TrelkTheme.h"

#include <gtest/gtest.h>

namespace trelk {
namespace {

using ColorGetter = const QColor& (*)();

// One expected colour: a name that is printed when a check fails, the getter under test, and its
// channels as fractions from 0 to 1.
struct ThemeRow {
    const char* name;
    ColorGetter color;
    double red, green, blue;
};

// Each channel is matched within 1e-4, so a changed colour needs its row changed to the same
// three-decimal fractions.
const ThemeRow themeTable[] = {
    {"alabasterCanvas", TrelkTheme::alabasterCanvas, 0.969, 0.957, 0.933},
    {"alabasterSidebar", TrelkTheme::alabasterSidebar, 0.949, 0.929, 0.890},
    {"ivorySurface", TrelkTheme::ivorySurface, 0.980, 0.973, 0.957},
    {"paperWhite", TrelkTheme::paperWhite, 1.0, 1.0, 1.0},
    {"viewerDesk", TrelkTheme::viewerDesk, 0.918, 0.894, 0.847},
    {"hairlineBorder", TrelkTheme::hairlineBorder, 0.867, 0.831, 0.769},
    {"warmBorder", TrelkTheme::warmBorder, 0.796, 0.749, 0.659},
    {"charcoalInk", TrelkTheme::charcoalInk, 0.122, 0.114, 0.102},
    {"warmMutedInk", TrelkTheme::warmMutedInk, 0.357, 0.329, 0.294},
    {"subtleInk", TrelkTheme::subtleInk, 0.525, 0.490, 0.439},
    {"brushedGold", TrelkTheme::brushedGold, 0.722, 0.525, 0.176},
    {"burnishedGold", TrelkTheme::burnishedGold, 0.600, 0.427, 0.122},
    {"softGoldWash", TrelkTheme::softGoldWash, 0.953, 0.902, 0.784},
    {"paleGoldPill", TrelkTheme::paleGoldPill, 0.976, 0.949, 0.882},
    {"redactCrimson", TrelkTheme::redactCrimson, 0.722, 0.231, 0.180},
    {"redactWash", TrelkTheme::redactWash, 0.980, 0.918, 0.906},
    {"approvedSage", TrelkTheme::approvedSage, 0.180, 0.435, 0.306},
    {"approvedWash", TrelkTheme::approvedWash, 0.910, 0.957, 0.929},
    {"nsViewerDesk", TrelkTheme::nsViewerDesk, 0.918, 0.894, 0.847},
    {"nsAlabasterSidebar", TrelkTheme::nsAlabasterSidebar, 0.949, 0.929, 0.890},
    {"nsAlabasterCanvas", TrelkTheme::nsAlabasterCanvas, 0.969, 0.957, 0.933},
    {"nsCharcoalInk", TrelkTheme::nsCharcoalInk, 0.122, 0.114, 0.102},
    {"nsBrushedGold", TrelkTheme::nsBrushedGold, 0.722, 0.525, 0.176},
    {"nsRedactCrimson", TrelkTheme::nsRedactCrimson, 0.722, 0.231, 0.180},
};

TEST(TrelkTheme, ColorValues)
{
    // Every expectation streams the row's name, so a failure says which colour broke without
    // stopping the loop.
    for (const ThemeRow& row : themeTable) {
        const QColor& color = row.color();
        EXPECT_NEAR(color.redF(), row.red, 1e-4) << row.name;
        EXPECT_NEAR(color.greenF(), row.green, 1e-4) << row.name;
        EXPECT_NEAR(color.blueF(), row.blue, 1e-4) << row.name;
        // The colour must be fully opaque and held in the RGB spec, not HSV or another model.
        EXPECT_EQ(color.alpha(), 255) << row.name;
        EXPECT_EQ(color.spec(), QColor::Rgb) << row.name;
        // A second call must return the very same object, so the getter hands out a reference to
        // one stored colour rather than a new one each time.
        EXPECT_EQ(&row.color(), &color) << row.name << " is created once";
    }
}

TEST(TrelkTheme, TwinsMatchTheirViewColours)
{
    // Each pair holds the ns getter first and the view getter it must equal second.
    const std::pair<ColorGetter, ColorGetter> twins[] = {
        {TrelkTheme::nsViewerDesk, TrelkTheme::viewerDesk},
        {TrelkTheme::nsAlabasterSidebar, TrelkTheme::alabasterSidebar},
        {TrelkTheme::nsAlabasterCanvas, TrelkTheme::alabasterCanvas},
        {TrelkTheme::nsCharcoalInk, TrelkTheme::charcoalInk},
        {TrelkTheme::nsBrushedGold, TrelkTheme::brushedGold},
        {TrelkTheme::nsRedactCrimson, TrelkTheme::redactCrimson},
    };
    for (const auto& [twin, viewColor] : twins)
        EXPECT_EQ(twin(), viewColor());
    // paperWhite is also compared exactly with Qt::white, beyond the table's tolerance.
    EXPECT_EQ(TrelkTheme::paperWhite(), QColor(Qt::white));
}

} // namespace
} // namespace trelk
