/*
 * Maps each page layout option to its label, its design symbol, its freedesktop icon and the
 * PageDisplayMode the PDF view is given. Each mapping is a switch with one arm for each of the
 * three cases. A value outside those cases falls through to the fallback after the switch, so a
 * new case needs an arm in every function.
 */
#include "Models/PageDisplayModeOption.h"

#include <array>

namespace trelk {

namespace {

// The order in which allCases lists the options.
constexpr std::array<PageDisplayModeOption, 3> optionCases{
    PageDisplayModeOption::continuous,
    PageDisplayModeOption::singlePage,
    PageDisplayModeOption::twoUp,
};

} // namespace

template <>
std::span<const PageDisplayModeOption> allCases<PageDisplayModeOption>()
{
    return optionCases;
}

QString rawValue(PageDisplayModeOption option)
{
    switch (option) {
    case PageDisplayModeOption::continuous:
        return QStringLiteral("Continuous");
    case PageDisplayModeOption::singlePage:
        return QStringLiteral("Single Page");
    case PageDisplayModeOption::twoUp:
        return QStringLiteral("Two-Page Spread");
    }
    // An empty label for a value outside the three cases.
    return {};
}

QString symbolName(PageDisplayModeOption option)
{
    switch (option) {
    case PageDisplayModeOption::continuous:
        return QStringLiteral("doc.text");
    case PageDisplayModeOption::singlePage:
        return QStringLiteral("rectangle.portrait");
    case PageDisplayModeOption::twoUp:
        return QStringLiteral("book");
    }
    // The same empty fallback as rawValue, for a value outside the cases.
    return {};
}

QString iconName(PageDisplayModeOption option)
{
    switch (option) {
    case PageDisplayModeOption::continuous:
        return QStringLiteral("view-pages-continuous");
    case PageDisplayModeOption::singlePage:
        return QStringLiteral("view-pages-single");
    case PageDisplayModeOption::twoUp:
        return QStringLiteral("view-pages-facing");
    }
    return {};
}

// The continuous option and the two-page spread both map to scrolling modes; only singlePage shows
// one page at a time.
PageDisplayMode pdfDisplayMode(PageDisplayModeOption option)
{
    switch (option) {
    case PageDisplayModeOption::continuous:
        return PageDisplayMode::singlePageContinuous;
    case PageDisplayModeOption::singlePage:
        return PageDisplayMode::singlePage;
    case PageDisplayModeOption::twoUp:
        // The spread scrolls like the continuous mode rather than flipping pairs.
        return PageDisplayMode::twoUpContinuous;
    }
    // A value outside the cases falls back to the continuous single-page layout, the same mode
    // that continuous maps to.
    return PageDisplayMode::singlePageContinuous;
}

} // namespace trelk
