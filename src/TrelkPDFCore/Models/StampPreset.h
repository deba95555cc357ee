#pragma once

#include "Models/RawValueEnum.h"

#include <QColor>
#include <QString>

namespace trelk {

// The kinds of business stamp. `signedStamp` and `voidStamp` carry a suffix because their plain names
// are keywords; their titles are "SIGNED" and "VOID".
enum class StampPreset {
    approved,
    confidential,
    draft,
    signedStamp,
    voidStamp,
    custom,
};

template <>
std::span<const StampPreset> allCases<StampPreset>();

// The stamp's title; `custom` takes its title from StampConfiguration::displayTitle instead.
QString rawValue(StampPreset preset);
// Opaque sRGB colour the stamp is drawn in.
QColor defaultColor(StampPreset preset);

} // namespace trelk
