#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// The levels of the rasterising compression: every page is redrawn at `dpi` and stored as JPEG.
enum class CompressionPreset {
    emailCompact,
    balanced,
    highClarity,
};

template <>
std::span<const CompressionPreset> allCases<CompressionPreset>();

// The title shown in the compression sheet.
QString rawValue(CompressionPreset preset);
QString subtitle(CompressionPreset preset);
double dpi(CompressionPreset preset);
// JPEG compression factor, 0 to 1.
double jpegQuality(CompressionPreset preset);

} // namespace trelk
