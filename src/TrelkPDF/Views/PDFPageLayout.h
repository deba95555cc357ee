#pragma once

#include "Models/PageDisplayModeOption.h"

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace trelk {

// Where the page view puts its pages: one rectangle per page in content coordinates (logical
// pixels, y down, the whole scrollable area), for a display mode and a scale. Pure geometry.
class PDFPageLayout {
public:
    struct Options {
        PageDisplayMode mode = PageDisplayMode::singlePageContinuous;
        bool displaysPageBreaks = true;
        // Two-up modes: the first page alone on the right, like a book's cover.
        bool displaysAsBook = false;
        // Logical pixels per point.
        double scale = 1.0;
    };

    // Space around the pages and between them while page breaks are shown, in logical pixels.
    static constexpr double margin = 10;
    static constexpr double pageGap = 10;

    PDFPageLayout() = default;
    // `pageSizes` are the pages as shown, in points. In the non-continuous modes only the row of
    // `currentPage` is laid out; every other page gets an empty rectangle.
    PDFPageLayout(const std::vector<QSizeF>& pageSizes, const Options& options, int currentPage = 0);

    // The scale at which the widest page fills `viewportWidth` (two side by side in the two-up modes).
    static double fitWidthScale(const std::vector<QSizeF>& pageSizes, const Options& options, double viewportWidth);

    const std::vector<QRectF>& pageRects() const { return m_pageRects; }
    QRectF pageRect(int index) const;
    bool isShown(int index) const { return !pageRect(index).isEmpty(); }
    QSizeF contentSize() const { return m_contentSize; }
    // Pages shown side by side, top to bottom; each row lists its page indices left to right.
    const std::vector<std::vector<int>>& rows() const { return m_rows; }
    // The row holding the page, -1 when there is none.
    int rowOfPage(int index) const;
    // The pages shown together with `index` in a non-continuous mode (itself alone, or its pair).
    static std::vector<int> rowPages(int pageCount, const Options& options, int index);

    // The shown page under a content point; with `nearest`, the closest shown page when the point
    // is between pages. -1 when there is none.
    int pageAt(const QPointF& contentPoint, bool nearest) const;
    // Shown pages that meet a content rectangle, in page order.
    std::vector<int> pagesIn(const QRectF& contentRect) const;

private:
    std::vector<QRectF> m_pageRects;
    std::vector<std::vector<int>> m_rows;
    std::vector<int> m_rowOfPage;
    QSizeF m_contentSize;
};

bool isContinuous(PageDisplayMode mode);
bool isTwoUp(PageDisplayMode mode);

} // namespace trelk
