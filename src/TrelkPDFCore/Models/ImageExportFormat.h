#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// The format of exported page images.
enum class ImageExportFormat {
    png,
    jpg,
};

template <>
std::span<const ImageExportFormat> allCases<ImageExportFormat>();

// The label shown in the export sheet.
QString rawValue(ImageExportFormat format);
// Extension of the written files, without the dot.
QString fileExtension(ImageExportFormat format);

} // namespace trelk
