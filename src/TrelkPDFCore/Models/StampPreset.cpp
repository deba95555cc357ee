/*
 * Gives each stamp preset its case order, its title and its default colour. fromRawValue walks
 * presetCases and compares each rawValue, so every title must stay distinct for a lookup to find
 * one case.
 */
#include "Models/StampPreset.h"

#include <array>

namespace trelk {

namespace {

constexpr std::array<StampPreset, 6> presetCases{
    StampPreset::approved,    StampPreset::confidential, StampPreset::draft,
    StampPreset::signedStamp, StampPreset::voidStamp,    StampPreset::custom,
};

} // namespace

template <>
std::span<const StampPreset> allCases<StampPreset>()
{
    return presetCases;
}

QString rawValue(StampPreset preset)
{
    switch (preset) {
    case StampPreset::approved:
        return QStringLiteral("APPROVED");
    case StampPreset::confidential:
        return QStringLiteral("CONFIDENTIAL");
    case StampPreset::draft:
        return QStringLiteral("DRAFT");
    case StampPreset::signedStamp:
        return QStringLiteral("SIGNED");
    case StampPreset::voidStamp:
        return QStringLiteral("VOID");
    case StampPreset::custom:
        return QStringLiteral("CUSTOM");
    }
    return {};
}

QColor defaultColor(StampPreset preset)
{
    switch (preset) {
    case StampPreset::approved:
        return QColor::fromRgbF(0.16f, 0.46f, 0.30f);
    case StampPreset::confidential:
    // Confidential and void share the same red.
    case StampPreset::voidStamp:
        return QColor::fromRgbF(0.74f, 0.20f, 0.16f);
    case StampPreset::draft:
        return QColor::fromRgbF(0.72f, 0.50f, 0.14f);
    case StampPreset::signedStamp:
        return QColor::fromRgbF(0.22f, 0.20f, 0.18f);
    case StampPreset::custom:
        return QColor::fromRgbF(0.65f, 0.45f, 0.14f);
    }
    // A value outside the enumerators gets a default-constructed QColor, which is invalid.
    return {};
}

} // namespace trelk
