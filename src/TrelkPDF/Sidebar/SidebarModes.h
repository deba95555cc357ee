#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// The sidebar's two tabs; the raw value is the tab's label.
enum class SidebarTab {
    thumbnails,
    outline,
};

// What the Thumbnails tab shows; the raw value is the label of its mode pill.
enum class ThumbnailSidebarMode {
    // The thumbnail strip that follows the page view.
    nativeStrip,
    // The page cards, selectable and reordered by dragging.
    dragReorder,
};

template <>
std::span<const SidebarTab> allCases<SidebarTab>();
QString rawValue(SidebarTab tab);
QString iconName(SidebarTab tab);

template <>
std::span<const ThumbnailSidebarMode> allCases<ThumbnailSidebarMode>();
QString rawValue(ThumbnailSidebarMode mode);

} // namespace trelk
