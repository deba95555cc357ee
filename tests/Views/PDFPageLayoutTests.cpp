/*
 * Checks PDFPageLayout, which places pages of given sizes in a content area for a display mode,
 * scale, current page, page-break option and book option. It also checks PDFPageImageCache, which
 * keeps rendered page images under a byte budget. Layout cases are table-driven: each lists
 * expected page rectangles and the expected content size, and an empty rectangle stands for a page
 * that is not shown. The numbers follow a margin of 10 around the pages and a gap of 10 between
 * them when page breaks are shown, and neither when they are not.
 */
#include "Views/PDFPageImageCache.h"
#include "Views/PDFPageLayout.h"

#include <gtest/gtest.h>

using namespace trelk;

namespace {

const QSizeF letter(612, 792);

// Builds a layout of `pages` letter-size pages; `current` only matters to the modes that show a
// single page or a single pair.
PDFPageLayout layoutOf(int pages, PageDisplayMode mode, int current = 0, bool breaks = true, bool book = false, double scale = 1.0)
{
    PDFPageLayout::Options options;
    options.mode = mode;
    options.displaysPageBreaks = breaks;
    options.displaysAsBook = book;
    options.scale = scale;
    return PDFPageLayout(std::vector<QSizeF>(static_cast<size_t>(pages), letter), options, current);
}

struct Placement {
    int page;
    QRectF rect; // empty: not shown
};

struct LayoutCase {
    const char* name;
    PageDisplayMode mode;
    int current;
    bool breaks;
    bool book;
    double scale;
    std::vector<Placement> placements;
    QSizeF content;
};

// Each instance is named after the name field of its LayoutCase.
class PageLayoutModes : public ::testing::TestWithParam<LayoutCase> {};

} // namespace

TEST_P(PageLayoutModes, PlacesPagesWhereExpected)
{
    const LayoutCase& c = GetParam();
    // Every case lays out five letter pages.
    const PDFPageLayout layout = layoutOf(5, c.mode, c.current, c.breaks, c.book, c.scale);
    for (const Placement& placement : c.placements) {
        const QRectF rect = layout.pageRect(placement.page);
        // An empty expected rectangle means the page must have no place in the layout at all.
        if (placement.rect.isEmpty()) {
            EXPECT_TRUE(rect.isEmpty()) << "page " << placement.page;
            continue;
        }
        EXPECT_NEAR(rect.left(), placement.rect.left(), 1e-9) << "page " << placement.page;
        EXPECT_NEAR(rect.top(), placement.rect.top(), 1e-9) << "page " << placement.page;
        EXPECT_NEAR(rect.width(), placement.rect.width(), 1e-9) << "page " << placement.page;
        EXPECT_NEAR(rect.height(), placement.rect.height(), 1e-9) << "page " << placement.page;
    }
    EXPECT_NEAR(layout.contentSize().width(), c.content.width(), 1e-9);
    EXPECT_NEAR(layout.contentSize().height(), c.content.height(), 1e-9);
}

// Worked numbers: in continuous mode page 4 starts at 10 + 4 × (792 + 10) = 3218, and the content
// is 10 + 5 × 792 + 4 × 10 + 10 = 4020 high and 612 + 20 = 632 wide. Two-up puts the right column
// at 10 + 612 + 10 = 632, so the content is 1254 wide; five pages make three rows, 2416 high. As a
// book, page 0 sits alone on the right, so the rows are (0), (1, 2) and (3, 4).
INSTANTIATE_TEST_SUITE_P(
    Modes, PageLayoutModes,
    ::testing::Values(
        LayoutCase{"Continuous", PageDisplayMode::singlePageContinuous, 0, true, false, 1.0,
                   {{0, QRectF(10, 10, 612, 792)}, {1, QRectF(10, 812, 612, 792)}, {4, QRectF(10, 3218, 612, 792)}},
                   QSizeF(632, 4020)},
        LayoutCase{"ContinuousHalfScale", PageDisplayMode::singlePageContinuous, 0, true, false, 0.5,
                   {{0, QRectF(10, 10, 306, 396)}, {1, QRectF(10, 416, 306, 396)}}, QSizeF(326, 10 + 5 * 396 + 4 * 10 + 10)},
        LayoutCase{"ContinuousWithoutBreaks", PageDisplayMode::singlePageContinuous, 0, false, false, 1.0,
                   {{0, QRectF(0, 0, 612, 792)}, {2, QRectF(0, 1584, 612, 792)}}, QSizeF(612, 3960)},
        LayoutCase{"SinglePageShowsOnlyTheCurrentOne", PageDisplayMode::singlePage, 3, true, false, 1.0,
                   {{3, QRectF(10, 10, 612, 792)}, {0, QRectF()}, {2, QRectF()}, {4, QRectF()}}, QSizeF(632, 812)},
        LayoutCase{"TwoUpContinuous", PageDisplayMode::twoUpContinuous, 0, true, false, 1.0,
                   {{0, QRectF(10, 10, 612, 792)}, {1, QRectF(632, 10, 612, 792)}, {2, QRectF(10, 812, 612, 792)},
                    {4, QRectF(10, 1614, 612, 792)}},
                   QSizeF(1254, 2416)},
        LayoutCase{"TwoUpShowsThePairOfTheCurrentPage", PageDisplayMode::twoUp, 3, true, false, 1.0,
                   {{2, QRectF(10, 10, 612, 792)}, {3, QRectF(632, 10, 612, 792)}, {0, QRectF()}, {4, QRectF()}},
                   QSizeF(1254, 812)},
        LayoutCase{"TwoUpAsBookPutsTheCoverOnTheRight", PageDisplayMode::twoUpContinuous, 0, true, true, 1.0,
                   {{0, QRectF(632, 10, 612, 792)}, {1, QRectF(10, 812, 612, 792)}, {2, QRectF(632, 812, 612, 792)}},
                   QSizeF(1254, 2416)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageLayout, MixedSizesAreCentredAndRowsTakeTheTallestPage)
{
    PDFPageLayout::Options options;
    options.mode = PageDisplayMode::singlePageContinuous;
    // The column is as wide as the widest page, 792 + 2 × 10 = 812, and narrower pages are centred
    // in it. Page 0 starts at 10 + (792 − 612) / 2 = 100 and page 2 at 10 + (792 − 300) / 2 = 256.
    // Tops step by page height plus 10: 10, 812, 1434.
    const PDFPageLayout column({QSizeF(612, 792), QSizeF(792, 612), QSizeF(300, 400)}, options);
    EXPECT_EQ(column.pageRect(0), QRectF(100, 10, 612, 792));
    EXPECT_EQ(column.pageRect(1), QRectF(10, 812, 792, 612));
    EXPECT_EQ(column.pageRect(2), QRectF(256, 1434, 300, 400));

    options.mode = PageDisplayMode::twoUpContinuous;
    // The left column's right edge is 10 + 612 = 622, and the 400-high page is offset by (792 −
    // 400) / 2 = 196 within the row.
    const PDFPageLayout spread({QSizeF(300, 400), QSizeF(612, 792)}, options);
    // Both columns are as wide as the widest page; the smaller page hugs the spine, centred in the row.
    EXPECT_EQ(spread.pageRect(0), QRectF(622 - 300, 10 + 196, 300, 400));
    EXPECT_EQ(spread.pageRect(1), QRectF(632, 10, 612, 792));
}

TEST(PageLayout, FitWidthScaleFillsTheViewport)
{
    PDFPageLayout::Options options;
    options.mode = PageDisplayMode::singlePageContinuous;
    const std::vector<QSizeF> pages{letter, QSizeF(400, 500)};
    // A viewport 632 wide holds the widest page, 612, plus two margins, so the fitted scale is
    // exactly 1.0 and the content width comes back as 632.
    const double single = PDFPageLayout::fitWidthScale(pages, options, 632);
    EXPECT_DOUBLE_EQ(single, 1.0);
    options.scale = single;
    EXPECT_DOUBLE_EQ(PDFPageLayout(pages, options).contentSize().width(), 632);

    options.mode = PageDisplayMode::twoUpContinuous;
    // In two-up the fitted scale must make the two-column content exactly fill 1000; only that
    // round trip is checked.
    const double twoUp = PDFPageLayout::fitWidthScale(pages, options, 1000);
    options.scale = twoUp;
    EXPECT_NEAR(PDFPageLayout(pages, options).contentSize().width(), 1000, 1e-9);
}

TEST(PageLayout, PageAtFindsThePageOrTheNearestOne)
{
    const PDFPageLayout layout = layoutOf(3, PageDisplayMode::singlePageContinuous);
    // Page 0 spans y 10 to 802 and page 1 starts at 812.
    EXPECT_EQ(layout.pageAt(QPointF(300, 400), false), 0);
    EXPECT_EQ(layout.pageAt(QPointF(300, 900), false), 1);
    // In the gap between the first two pages, nearer the second.
    EXPECT_EQ(layout.pageAt(QPointF(300, 809), false), -1);
    // At y 809, page 1 is 3 away and page 0 is 7, so the nearest search picks page 1; at 803, page
    // 0 is only 1 away.
    EXPECT_EQ(layout.pageAt(QPointF(300, 809), true), 1);
    EXPECT_EQ(layout.pageAt(QPointF(300, 803), true), 0);
    // Beside the pages and below the last one.
    EXPECT_EQ(layout.pageAt(QPointF(2000, 900), true), 1);
    // A point far to the right still picks the page in that row, and a point below everything
    // picks the last page.
    EXPECT_EQ(layout.pageAt(QPointF(300, 99999), true), 2);
    // The band from y 700 to 900 crosses the end of page 0 at 802 and the start of page 1 at 812.
    EXPECT_EQ(layout.pagesIn(QRectF(0, 700, 600, 200)), (std::vector<int>{0, 1}));
}

TEST(PageImageCache, StaysWithinItsBudgetDroppingTheLeastRecentlyUsed)
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied); // 40 000 bytes
    // With a budget of 100 000 bytes, two 40 000-byte images fit (80 000), but a third would make
    // 120 000, so one must be evicted.
    MemoryBudget budget(100'000);
    PDFPageImageCache cache(budget);
    auto key = [](int page) { return PDFPageImageCache::Key{1, page, 1000, 0, QRect()}; };
    cache.insert(key(0), image);
    cache.insert(key(1), image);
    ASSERT_TRUE(cache.find(key(0))); // page 0 is now the most recently used
    // Because find has just refreshed page 0, inserting page 2 evicts page 1, the least recently
    // used.
    cache.insert(key(2), image);
    EXPECT_LE(cache.byteCount(), 100'000);
    EXPECT_TRUE(cache.contains(key(0)));
    EXPECT_FALSE(cache.contains(key(1)));
    EXPECT_TRUE(cache.contains(key(2)));
    // An image larger than the whole budget is not kept.
    cache.insert(key(3), QImage(400, 400, QImage::Format_ARGB32_Premultiplied));
    // A 400 × 400 image is 640 000 bytes, over the whole budget. After it is refused, the budget's
    // used bytes still equal the cache's own count.
    EXPECT_FALSE(cache.contains(key(3)));
    EXPECT_EQ(budget.usedBytes(), cache.byteCount());
}

TEST(PageImageCache, KeysSeparateDocumentScaleRevisionAndTile)
{
    // The key fields are, in order, document, page, scale, revision and tile rectangle, as the
    // calls below use them; a null QRect marks a whole-page image.
    PDFPageImageCache cache;
    QImage small(10, 10, QImage::Format_ARGB32_Premultiplied);
    QImage large(20, 20, QImage::Format_ARGB32_Premultiplied);
    cache.insert(PDFPageImageCache::Key{1, 0, 1000, 5, QRect()}, small);
    cache.insert(PDFPageImageCache::Key{1, 0, 2000, 5, QRect()}, large);
    cache.insert(PDFPageImageCache::Key{1, 0, 2000, 5, QRect(0, 0, 1024, 1024)}, large);
    cache.insert(PDFPageImageCache::Key{2, 0, 1000, 5, QRect()}, small);
    // The same document, page, scale and tile at revision 6 is a different key, so it is not
    // found.
    EXPECT_FALSE(cache.contains(PDFPageImageCache::Key{1, 0, 1000, 6, QRect()}));
    // A stand-in of the page at another scale: the largest whole-page image.
    EXPECT_EQ(cache.anyImageOfPage(1, 0, 3000)->width(), 20);
    // When an exact entry exists, as at 1000, that 10-pixel image is returned. Page 1 has no
    // images at all, so the result is null.
    EXPECT_EQ(cache.anyImageOfPage(1, 0, 1000)->width(), 10);
    EXPECT_FALSE(cache.anyImageOfPage(1, 1, 1000));
    // Removing entries of document 1, page 0 that are stale against revision 6 drops all three
    // revision-5 entries of that page, leaving only document 2's image; removing document 2 then
    // empties both the count and the bytes.
    cache.removeStale(1, 0, 6);
    EXPECT_EQ(cache.count(), 1);
    cache.removeDocument(2);
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.byteCount(), 0);
}
