/*
 * Checks the stamp model: the default colour for each StampPreset, the upper-cased title a
 * configuration shows, and the optional date line. Tests are table driven and pure, apart from one
 * that changes the default QLocale for a moment and restores it.
 */
#include "Models/StampConfiguration.h"

#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace trelk {
namespace {

TEST(StampPreset, DefaultColors)
{
    const struct {
        StampPreset preset;
        double red, green, blue;
    } table[] = {
        {StampPreset::approved, 0.16, 0.46, 0.30},    {StampPreset::confidential, 0.74, 0.20, 0.16},
        {StampPreset::draft, 0.72, 0.50, 0.14},       {StampPreset::signedStamp, 0.22, 0.20, 0.18},
        {StampPreset::voidStamp, 0.74, 0.20, 0.16},   {StampPreset::custom, 0.65, 0.45, 0.14},
    };
    for (const auto& entry : table) {
        // Components are compared as fractions with a tolerance of 1e-4, since QColor keeps 16-bit
        // channels.
        const QColor color = defaultColor(entry.preset);
        EXPECT_NEAR(color.redF(), entry.red, 1e-4) << rawValue(entry.preset).toStdString();
        EXPECT_NEAR(color.greenF(), entry.green, 1e-4);
        EXPECT_NEAR(color.blueF(), entry.blue, 1e-4);
        EXPECT_EQ(color.alpha(), 255);
    }
    // Confidential and void use the same red.
    EXPECT_EQ(defaultColor(StampPreset::confidential), defaultColor(StampPreset::voidStamp));
}

TEST(StampConfiguration, DisplayTitle)
{
    const struct {
        StampPreset preset;
        const char* customText;
        const char* title;
    } table[] = {
        {StampPreset::approved, "ignored", "APPROVED"},
        {StampPreset::voidStamp, "", "VOID"},
        {StampPreset::signedStamp, "x", "SIGNED"},
        {StampPreset::custom, "  reviewed by qa \n", "REVIEWED BY QA"},
        {StampPreset::custom, "two\nlines", "TWO\nLINES"},
        {StampPreset::custom, " \t\n \u2003", "CUSTOM"},
        {StampPreset::custom, "", "CUSTOM"},
        {StampPreset::custom, "stra\u00DFe", "STRASSE"}, // full case mapping
        {StampPreset::custom, "\u00E9t\u00E9", "\u00C9T\u00C9"},
    };
    for (const auto& entry : table) {
        const StampConfiguration config{entry.preset, QString::fromUtf8(entry.customText), false};
        EXPECT_EQ(config.displayTitle(), QString::fromUtf8(entry.title)) << entry.customText;
    }
}

TEST(StampConfiguration, ChoosingAPresetKeepsTheCustomText)
{
    StampConfiguration config{StampPreset::custom, QStringLiteral("legal hold"), true};
    EXPECT_EQ(config.displayTitle(), QStringLiteral("LEGAL HOLD"));
    // Switching presets keeps customText, so switching back to custom restores it.
    config.preset = StampPreset::approved;
    EXPECT_EQ(config.displayTitle(), QStringLiteral("APPROVED"));
    EXPECT_EQ(config.customText, QStringLiteral("legal hold"));
    EXPECT_EQ(config, (StampConfiguration{StampPreset::approved, QStringLiteral("legal hold"), true}));
    // Equality compares the third field too.
    EXPECT_NE(config, (StampConfiguration{StampPreset::approved, QStringLiteral("legal hold"), false}));
}

TEST(StampConfiguration, DateLine)
{
    // With the third field false, no preset gives a date line.
    for (StampPreset preset : allCases<StampPreset>())
        EXPECT_FALSE((StampConfiguration{preset, QStringLiteral("x"), false}.dateLine().has_value()));

    const QLocale previous;
    // The locale is pinned so that the month abbreviation is English, and it is restored before
    // any assertion can end the test early.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::optional<QString> line = StampConfiguration{StampPreset::custom, QString(), true}.dateLine();
    QLocale::setDefault(previous);
    ASSERT_TRUE(line.has_value());
    EXPECT_FALSE(line->isEmpty());
    // The line is already upper case.
    EXPECT_EQ(*line, line->toUpper());
    // "MMM dd, yyyy": "JAN 05, 2031"
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]{3} \\d{2}, \\d{4}$")).match(*line).hasMatch())
        << line->toStdString();
}

} // namespace
} // namespace trelk
