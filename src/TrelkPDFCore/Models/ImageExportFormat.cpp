/*
 * Gives each image export format its sheet label and its file extension, and fixes the order in
 * which allCases lists the formats.
 */
#include "Models/ImageExportFormat.h"

#include <array>

namespace trelk {

namespace {

constexpr std::array<ImageExportFormat, 2> formatCases{ImageExportFormat::png, ImageExportFormat::jpg};

} // namespace

template <>
std::span<const ImageExportFormat> allCases<ImageExportFormat>()
{
    return formatCases;
}

QString rawValue(ImageExportFormat format)
{
    switch (format) {
    case ImageExportFormat::png:
        return QStringLiteral("PNG (Lossless)");
    case ImageExportFormat::jpg:
        return QStringLiteral("JPG (Compact)");
    }
    // Reached only for a value outside the enum's cases, which gets an empty label.
    return {};
}

QString fileExtension(ImageExportFormat format)
{
    switch (format) {
    case ImageExportFormat::png:
        return QStringLiteral("png");
    case ImageExportFormat::jpg:
        return QStringLiteral("jpg");
    }
    // The same empty fallback applies for an out-of-range value, so the result would be a file
    // name with no extension.
    return {};
}

} // namespace trelk
