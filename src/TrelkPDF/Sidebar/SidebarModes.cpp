/*
 * Lists the cases of the sidebar tab and thumbnail-mode enums for allCases, and maps each case to
 * its label and, for tabs, to a theme icon name.
 */
#include "Sidebar/SidebarModes.h"

#include <array>

namespace trelk {

namespace {
// These arrays set the order in which allCases returns the cases.
constexpr std::array sidebarTabs{SidebarTab::thumbnails, SidebarTab::outline};
constexpr std::array thumbnailModes{ThumbnailSidebarMode::nativeStrip, ThumbnailSidebarMode::dragReorder};
} // namespace

template <>
std::span<const SidebarTab> allCases<SidebarTab>()
{
    return sidebarTabs;
}

QString rawValue(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::thumbnails:
        return QStringLiteral("Thumbnails");
    case SidebarTab::outline:
        return QStringLiteral("Outline");
    }
    // Reached only for a value outside the listed enumerators, which gets an empty label.
    return {};
}

QString iconName(SidebarTab tab)
{
    // Every tab other than thumbnails gets the tree icon.
    return tab == SidebarTab::thumbnails ? QStringLiteral("view-grid") : QStringLiteral("view-list-tree");
}

template <>
std::span<const ThumbnailSidebarMode> allCases<ThumbnailSidebarMode>()
{
    return thumbnailModes;
}

QString rawValue(ThumbnailSidebarMode mode)
{
    switch (mode) {
    case ThumbnailSidebarMode::nativeStrip:
        return QStringLiteral("View");
    case ThumbnailSidebarMode::dragReorder:
        return QStringLiteral("Reorder");
    }
    return {};
}

} // namespace trelk
