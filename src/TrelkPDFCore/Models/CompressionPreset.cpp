/*
 * Looks up each compression preset's title, subtitle, resolution and JPEG quality in one table
 * row, chosen by the enum's numeric value. Because of this, the rows of presetTable and the
 * entries of presetCases must stay in the order of the enum's cases.
 */
#include "Models/CompressionPreset.h"

#include <array>

namespace trelk {

namespace {

struct PresetInfo {
    const char* title;
    const char* subtitle;
    double dpi;
    double jpegQuality;
};

// The separator in the subtitles is a middle dot (U+00B7).
constexpr std::array<PresetInfo, 3> presetTable{{
    {"Email Ready (Compact)", "110 DPI \u00B7 Smallest size for email attachments", 110, 0.62},
    {"Balanced (Standard)", "150 DPI \u00B7 Crisp readability with strong savings", 150, 0.78},
    {"High Clarity (Light)", "200 DPI \u00B7 Preserves fine graphics & tables", 200, 0.88},
}};

// The order in which allCases reports the presets; it matches the table rows.
constexpr std::array<CompressionPreset, 3> presetCases{
    CompressionPreset::emailCompact,
    CompressionPreset::balanced,
    CompressionPreset::highClarity,
};

const PresetInfo& info(CompressionPreset preset)
{
    // at() throws std::out_of_range for a value outside the three rows rather than reading past
    // the array.
    return presetTable.at(static_cast<std::size_t>(preset));
}

} // namespace

template <>
std::span<const CompressionPreset> allCases<CompressionPreset>()
{
    return presetCases;
}

QString rawValue(CompressionPreset preset)
{
    return QString::fromUtf8(info(preset).title);
}

QString subtitle(CompressionPreset preset)
{
    return QString::fromUtf8(info(preset).subtitle);
}

double dpi(CompressionPreset preset)
{
    return info(preset).dpi;
}

double jpegQuality(CompressionPreset preset)
{
    return info(preset).jpegQuality;
}

} // namespace trelk
