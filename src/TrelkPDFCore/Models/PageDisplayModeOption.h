#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// How the page view lays out pages. The values match the usual PDF viewer modes, so they can be stored
// and compared as numbers.
enum class PageDisplayMode {
    singlePage = 0,
    singlePageContinuous = 1,
    twoUp = 2,
    twoUpContinuous = 3,
};

// The page layouts offered in the toolbar and the View menu.
enum class PageDisplayModeOption {
    continuous,
    singlePage,
    twoUp,
};

template <>
std::span<const PageDisplayModeOption> allCases<PageDisplayModeOption>();

QString rawValue(PageDisplayModeOption option);
QString symbolName(PageDisplayModeOption option);
QString iconName(PageDisplayModeOption option);
PageDisplayMode pdfDisplayMode(PageDisplayModeOption option);

} // namespace trelk
