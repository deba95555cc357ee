/*
 * Lays out scaled page sizes in content coordinates for the four display modes. Pages are grouped
 * into rows: one page per row, or pairs in two-up, with page 0 alone when shown as a book.
 * Continuous modes lay out every row. The others lay out only the current page's row, and every
 * other page keeps an empty rectangle and row -1. Rows are stacked top to bottom and centred, with
 * margin and gap present only when page breaks are shown. Hit-testing and range queries then read
 * the rectangles this stacking produced.
 */
#include "Views/PDFPageLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trelk {

bool isContinuous(PageDisplayMode mode)
{
    return mode == PageDisplayMode::singlePageContinuous || mode == PageDisplayMode::twoUpContinuous;
}

bool isTwoUp(PageDisplayMode mode)
{
    return mode == PageDisplayMode::twoUp || mode == PageDisplayMode::twoUpContinuous;
}

namespace {

double marginOf(const PDFPageLayout::Options& options)
{
    // Without page breaks the pages touch each other and the content edges.
    return options.displaysPageBreaks ? PDFPageLayout::margin : 0;
}

double gapOf(const PDFPageLayout::Options& options)
{
    return options.displaysPageBreaks ? PDFPageLayout::pageGap : 0;
}

std::vector<std::vector<int>> allRows(int pageCount, const PDFPageLayout::Options& options)
{
    std::vector<std::vector<int>> rows;
    // Example, 5 pages two-up: {0,1} {2,3} {4}; as a book: {0} {1,2} {3,4}.
    if (!isTwoUp(options.mode)) {
        for (int i = 0; i < pageCount; ++i)
            rows.push_back({i});
        return rows;
    }
    int i = 0;
    if (options.displaysAsBook && pageCount > 0) {
        rows.push_back({0});
        i = 1;
    }
    for (; i < pageCount; i += 2) {
        if (i + 1 < pageCount)
            rows.push_back({i, i + 1});
        else
            rows.push_back({i});
    }
    return rows;
}

// In unscaled page units, because fitWidthScale divides by it to get a scale.
double widestPage(const std::vector<QSizeF>& pageSizes)
{
    double widest = 0;
    for (const QSizeF& size : pageSizes)
        widest = std::max(widest, size.width());
    return widest;
}

} // namespace

std::vector<int> PDFPageLayout::rowPages(int pageCount, const Options& options, int index)
{
    // Rebuilds every row and searches them in turn. An index outside the pages matches no row and
    // gives an empty row.
    for (const auto& row : allRows(pageCount, options)) {
        if (std::find(row.begin(), row.end(), index) != row.end())
            return row;
    }
    return {};
}

PDFPageLayout::PDFPageLayout(const std::vector<QSizeF>& pageSizes, const Options& options, int currentPage)
{
    const int count = static_cast<int>(pageSizes.size());
    m_pageRects.assign(pageSizes.size(), QRectF());
    m_rowOfPage.assign(pageSizes.size(), -1);
    // With no pages there are no rows, and the content size stays at its default.
    if (count == 0)
        return;
    const double scale = options.scale;
    const double margin = marginOf(options);
    const double gap = gapOf(options);
    const bool twoUp = isTwoUp(options.mode);

    if (isContinuous(options.mode)) {
        m_rows = allRows(count, options);
    } else {
        // A current page out of range is clamped to the first or last page.
        const int current = std::clamp(currentPage, 0, count - 1);
        m_rows = {rowPages(count, options, current)};
    }

    // Both columns of a two-up layout are as wide as the widest page, so the spine stays put.
    double columnWidth = 0;
    for (const auto& row : m_rows) {
        for (int index : row)
            columnWidth = std::max(columnWidth, pageSizes[static_cast<size_t>(index)].width() * scale);
    }
    const double rowsWidth = twoUp ? 2 * columnWidth + gap : columnWidth;
    const double contentWidth = rowsWidth + 2 * margin;
    const double spine = contentWidth / 2;

    double top = margin;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const auto& row = m_rows[r];
        double rowHeight = 0;
        for (int index : row)
            rowHeight = std::max(rowHeight, pageSizes[static_cast<size_t>(index)].height() * scale);
        for (size_t column = 0; column < row.size(); ++column) {
            const int index = row[column];
            const QSizeF size = pageSizes[static_cast<size_t>(index)] * scale;
            double x = 0;
            if (!twoUp) {
                // Each single page is centred, so narrower pages are inset on both sides.
                x = (contentWidth - size.width()) / 2;
            } else {
                // The book's first page stands alone on the right.
                const bool onRight = column == 1 || (options.displaysAsBook && index == 0);
                // Example with breaks off: columns 600 wide give content 1200 and spine 600. A
                // 500-wide left page starts at 100, and a right page starts at 600.
                x = onRight ? spine + gap / 2 : spine - gap / 2 - size.width();
            }
            // A page shorter than its row is centred vertically in it.
            m_pageRects[static_cast<size_t>(index)] = QRectF(QPointF(x, top + (rowHeight - size.height()) / 2), size);
            m_rowOfPage[static_cast<size_t>(index)] = static_cast<int>(r);
        }
        // The gap goes only between rows; the bottom margin is added after the loop.
        top += rowHeight + (r + 1 < m_rows.size() ? gap : 0);
    }
    m_contentSize = QSizeF(contentWidth, top + margin);
}

double PDFPageLayout::fitWidthScale(const std::vector<QSizeF>& pageSizes, const Options& options, double viewportWidth)
{
    const double widest = widestPage(pageSizes);
    // No pages, or pages of zero width, give 1.0 instead of a division by zero.
    if (widest <= 0)
        return 1.0;
    const double margin = marginOf(options);
    const double gap = gapOf(options);
    const double available = isTwoUp(options.mode) ? (viewportWidth - 2 * margin - gap) / 2 : viewportWidth - 2 * margin;
    // At least 1 is kept so a viewport narrower than the margins still gives a small positive
    // scale. Example: two-up, no breaks, viewport 1000, widest page 500 give 1000 / 2 / 500 = 1.0.
    return std::max(available, 1.0) / widest;
}

QRectF PDFPageLayout::pageRect(int index) const
{
    // Out-of-range indices give an empty rectangle; pages outside the laid-out rows also have one.
    if (index < 0 || index >= static_cast<int>(m_pageRects.size()))
        return {};
    return m_pageRects[static_cast<size_t>(index)];
}

int PDFPageLayout::rowOfPage(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_rowOfPage.size()))
        return -1;
    return m_rowOfPage[static_cast<size_t>(index)];
}

int PDFPageLayout::pageAt(const QPointF& point, bool nearest) const
{
    // Rows are sorted top to bottom: find the first row whose bottom is below the point.
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    auto rowBottom = [&](const std::vector<int>& row) {
        double bottom = 0;
        for (int index : row)
            bottom = std::max(bottom, m_pageRects[static_cast<size_t>(index)].bottom());
        return bottom;
    };
    // The search is valid because row bottoms grow from row to row as the rows are stacked.
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), point.y(),
                               [&](const std::vector<int>& row, double y) { return rowBottom(row) < y; });
    // Only the found row and one row on each side are checked. A point below every row checks just
    // the last row, and with no rows the loop does not run.
    const long first = std::max<long>(0, (it - m_rows.begin()) - 1);
    const long last = std::min<long>(static_cast<long>(m_rows.size()) - 1, (it - m_rows.begin()) + 1);
    for (long r = first; r <= last; ++r) {
        for (int index : m_rows[static_cast<size_t>(r)]) {
            const QRectF& rect = m_pageRects[static_cast<size_t>(index)];
            if (rect.contains(point))
                return index;
            // The distance from the point to the rectangle is zero along an axis where the point
            // lies within the rectangle's span.
            const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
            const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
            const double distance = std::hypot(dx, dy);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = index;
            }
        }
    }
    // Returns the nearest page only when asked; otherwise a point in a gap or margin finds no
    // page.
    return nearest ? best : -1;
}

std::vector<int> PDFPageLayout::pagesIn(const QRectF& rect) const
{
    std::vector<int> result;
    for (const auto& row : m_rows) {
        for (int index : row) {
            // Only pages of the laid-out rows are tested; the empty rectangles of pages outside
            // them are never used.
            if (m_pageRects[static_cast<size_t>(index)].intersects(rect))
                result.push_back(index);
        }
    }
    // The result is returned in ascending page order.
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace trelk
