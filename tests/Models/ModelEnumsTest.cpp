/*
 * Checks the string-backed enums of the models. For each one it checks allCases order, rawValue
 * text and fromRawValue parsing, plus the lookups for markup tools, page display modes,
 * compression presets and export formats. rawValues and expectRawValueRoundTrip are the shared
 * helpers: every case must print to its expected text in table order and parse back to itself.
 * Parsing must be an exact, case-sensitive, whole-string match. Further tests tie the tool numbers
 * to the text-markup and overlay flags and pin symbol, label and icon names. Where the icon theme
 * is installed, each named icon must exist as a file.
 */
#include "Models/CompressionPreset.h"
#include "Models/ImageExportFormat.h"
#include "Models/MarkupTool.h"
#include "Models/PageDisplayModeOption.h"
#include "Models/SignatureKind.h"
#include "Models/StampPreset.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace trelk {
namespace {

// Collects the raw strings in allCases order, so comparing with a list checks both text and order.
template <typename Enum>
QStringList rawValues()
{
    QStringList values;
    for (Enum value : allCases<Enum>())
        values << rawValue(value);
    return values;
}

// Every raw value maps back to its own case; the cases come in table order.
template <typename Enum>
void expectRawValueRoundTrip(const QStringList& expected)
{
    EXPECT_EQ(rawValues<Enum>(), expected);
    // ASSERT stops before dereferencing an empty optional when a raw value fails to parse.
    for (Enum value : allCases<Enum>()) {
        const std::optional<Enum> parsed = fromRawValue<Enum>(rawValue(value));
        ASSERT_TRUE(parsed.has_value()) << rawValue(value).toStdString();
        EXPECT_EQ(*parsed, value);
    }
}

TEST(ModelEnums, RawValuesInTableOrder)
{
    // Fifteen tool names; the count and order must agree with the numbering checked in
    // FlagsFollowTheToolNumber.
    expectRawValueRoundTrip<MarkupTool>({"Select & Forms", "Highlight", "Underline", "Strikethrough", "Text Box",
                                         "Callout", "Sticky Note", "Arrow", "Rectangle", "Circle", "Line",
                                         "Ink Pen", "Stamp", "Signature", "Redact"});
    expectRawValueRoundTrip<PageDisplayModeOption>({"Continuous", "Single Page", "Two-Page Spread"});
    expectRawValueRoundTrip<StampPreset>({"APPROVED", "CONFIDENTIAL", "DRAFT", "SIGNED", "VOID", "CUSTOM"});
    expectRawValueRoundTrip<CompressionPreset>(
        {"Email Ready (Compact)", "Balanced (Standard)", "High Clarity (Light)"});
    expectRawValueRoundTrip<ImageExportFormat>({"PNG (Lossless)", "JPG (Compact)"});
    expectRawValueRoundTrip<SignatureKind>({"Signature", "Initials"});
}

TEST(ModelEnums, FromRawValueNeedsExactWholeMatch)
{
    // Each rejected string is one small change from a valid name: case, a leading or trailing
    // space, empty, or the prefix "Ink" of "Ink Pen".
    const struct {
        const char* text;
        bool matches;
    } cases[] = {
        {"Highlight", true}, {"highlight", false}, {"Highlight ", false}, {" Highlight", false},
        {"HIGHLIGHT", false}, {"", false},          {"Ink", false},        {"Ink Pen", true},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(fromRawValue<MarkupTool>(QString::fromUtf8(entry.text)).has_value(), entry.matches) << entry.text;
    }
    EXPECT_EQ(fromRawValue<MarkupTool>(QStringLiteral("Highlight")), MarkupTool::highlight);
    EXPECT_FALSE(fromRawValue<SignatureKind>(QStringLiteral("initials")).has_value());
    EXPECT_FALSE(fromRawValue<StampPreset>(QStringLiteral("Approved")).has_value());
}

// Numbering rule: select is 0, tools 1 to 3 are text markup, and every tool from 4 up uses the
// overlay. So 15 cases split into 1 plain, 3 text-markup and 11 overlay tools, and no tool has
// both flags.
TEST(MarkupTool, FlagsFollowTheToolNumber)
{
    int textMarkup = 0;
    int overlay = 0;
    for (MarkupTool tool : allCases<MarkupTool>()) {
        const int number = static_cast<int>(tool);
        EXPECT_EQ(isTextMarkup(tool), number >= 1 && number <= 3) << number;
        EXPECT_EQ(usesCanvasOverlay(tool), number >= 4) << number;
        // A bool adds as 0 or 1, so these sums count the tools carrying each flag.
        textMarkup += isTextMarkup(tool);
        overlay += usesCanvasOverlay(tool);
    }
    EXPECT_EQ(allCases<MarkupTool>().size(), 15u);
    EXPECT_EQ(textMarkup, 3);
    EXPECT_EQ(overlay, 11);
    EXPECT_FALSE(isTextMarkup(MarkupTool::select));
    EXPECT_FALSE(usesCanvasOverlay(MarkupTool::select));
    EXPECT_EQ(allCases<MarkupTool>().front(), MarkupTool::select);
    EXPECT_EQ(allCases<MarkupTool>().back(), MarkupTool::redact);
}

TEST(MarkupTool, SymbolsLabelsAndIcons)
{
    const struct {
        MarkupTool tool;
        const char* symbol;
        const char* label;
        const char* icon;
    } table[] = {
        {MarkupTool::underline, "underline", "Underline", "format-text-underline"},
        {MarkupTool::strikethrough, "strikethrough", "Strike", "format-text-strikethrough"},
        {MarkupTool::freeText, "textbox", "Text", "insert-text-frame"},
        {MarkupTool::callout, "text.bubble", "Callout", "callout-shape"},
        {MarkupTool::arrow, "arrow.up.right", "Arrow", "draw-arrow"},
        {MarkupTool::rectangle, "rectangle", "Rect", "draw-rectangle"},
        {MarkupTool::circle, "circle", "Circle", "draw-ellipse"},
        {MarkupTool::line, "line.diagonal", "Line", "draw-line"},
        {MarkupTool::ink, "scribble.variable", "Ink", "draw-freehand"},
        {MarkupTool::stamp, "checkmark.seal", "Stamp", "approved"},
        {MarkupTool::signature, "signature", "Sign", "document-sign"},
        {MarkupTool::redact, "eye.slash.fill", "Redact", "view-hidden"},
    };
    // The table omits select, highlight and stickyNote; the sticky note's label is checked on its
    // own below, and the loop after it covers every tool.
    for (const auto& entry : table) {
        EXPECT_EQ(symbolName(entry.tool), QString::fromLatin1(entry.symbol));
        EXPECT_EQ(shortLabel(entry.tool), QString::fromLatin1(entry.label));
        EXPECT_EQ(iconName(entry.tool), QString::fromLatin1(entry.icon));
    }
    EXPECT_EQ(shortLabel(MarkupTool::stickyNote), QStringLiteral("Note"));
    for (MarkupTool tool : allCases<MarkupTool>()) {
        EXPECT_FALSE(symbolName(tool).isEmpty());
        EXPECT_FALSE(iconName(tool).isEmpty());
        EXPECT_FALSE(shortLabel(tool).isEmpty());
        // Labels must be single words; the failure message says why.
        EXPECT_FALSE(shortLabel(tool).contains(QLatin1Char(' '))) << "one-word chip captions";
    }
}

// Where the Breeze theme is installed, every icon the tools and layouts name is in it.
TEST(MarkupTool, IconNamesExistInBreeze)
{
    // The theme is looked up at a fixed system path, and the test is skipped rather than failed
    // where it is absent.
    const QDir breeze(QStringLiteral("/usr/share/icons/breeze"));
    if (!breeze.exists())
        GTEST_SKIP() << "breeze-icon-theme not installed";
    QStringList names;
    for (MarkupTool tool : allCases<MarkupTool>())
        names << iconName(tool);
    for (PageDisplayModeOption option : allCases<PageDisplayModeOption>())
        names << iconName(option);
    const QStringList folders = {QStringLiteral("actions"), QStringLiteral("status"), QStringLiteral("places"),
                                 QStringLiteral("apps"), QStringLiteral("mimetypes"), QStringLiteral("emblems")};
    // An icon counts as found if any context folder at any listed size holds its SVG.
    for (const QString& name : names) {
        bool found = false;
        for (const QString& folder : folders) {
            for (const QString& size : {QStringLiteral("16"), QStringLiteral("22"), QStringLiteral("24"),
                                        QStringLiteral("32"), QStringLiteral("symbolic")}) {
                // Once found is true, `||` skips the remaining file checks.
                found = found || QFileInfo::exists(breeze.filePath(folder + '/' + size + '/' + name + ".svg"));
            }
        }
        EXPECT_TRUE(found) << name.toStdString();
    }
}

// The continuous option maps to singlePageContinuous, and twoUp maps to twoUpContinuous. The
// display modes' numbers are pinned at 0, 1 and 3, and no option maps to 2.
TEST(PageDisplayModeOption, MapsToContinuousModes)
{
    EXPECT_EQ(pdfDisplayMode(PageDisplayModeOption::continuous), PageDisplayMode::singlePageContinuous);
    EXPECT_EQ(pdfDisplayMode(PageDisplayModeOption::singlePage), PageDisplayMode::singlePage);
    EXPECT_EQ(pdfDisplayMode(PageDisplayModeOption::twoUp), PageDisplayMode::twoUpContinuous);
    EXPECT_EQ(static_cast<int>(PageDisplayMode::singlePage), 0);
    EXPECT_EQ(static_cast<int>(PageDisplayMode::singlePageContinuous), 1);
    EXPECT_EQ(static_cast<int>(PageDisplayMode::twoUpContinuous), 3);
    EXPECT_EQ(symbolName(PageDisplayModeOption::continuous), QStringLiteral("doc.text"));
    EXPECT_EQ(symbolName(PageDisplayModeOption::singlePage), QStringLiteral("rectangle.portrait"));
    EXPECT_EQ(symbolName(PageDisplayModeOption::twoUp), QStringLiteral("book"));
}

// Each preset's subtitle begins with the same DPI that dpi() returns, so the two are checked
// together with the JPEG quality.
TEST(CompressionPreset, Table)
{
    const struct {
        CompressionPreset preset;
        const char* subtitle;
        double dpi;
        double quality;
    } table[] = {
        {CompressionPreset::emailCompact, "110 DPI \u00B7 Smallest size for email attachments", 110, 0.62},
        {CompressionPreset::balanced, "150 DPI \u00B7 Crisp readability with strong savings", 150, 0.78},
        {CompressionPreset::highClarity, "200 DPI \u00B7 Preserves fine graphics & tables", 200, 0.88},
    };
    for (const auto& entry : table) {
        EXPECT_EQ(subtitle(entry.preset), QString::fromUtf8(entry.subtitle));
        EXPECT_DOUBLE_EQ(dpi(entry.preset), entry.dpi);
        EXPECT_DOUBLE_EQ(jpegQuality(entry.preset), entry.quality);
    }
    // The separator is a middle dot with one space on each side.
    EXPECT_TRUE(subtitle(CompressionPreset::balanced).contains(QStringLiteral(" \u00B7 ")));
}

TEST(ImageExportFormat, Extensions)
{
    EXPECT_EQ(fileExtension(ImageExportFormat::png), QStringLiteral("png"));
    EXPECT_EQ(fileExtension(ImageExportFormat::jpg), QStringLiteral("jpg"));
}

// Inserting ink again leaves 15 entries, which needs qHash and equality for MarkupTool to agree.
TEST(ModelEnums, HashAsSetKeys)
{
    QSet<MarkupTool> tools;
    for (MarkupTool tool : allCases<MarkupTool>())
        tools.insert(tool);
    tools.insert(MarkupTool::ink);
    EXPECT_EQ(tools.size(), 15);
}

} // namespace
} // namespace trelk
