// The page view's side of rendering: which rasters to ask the render service for, in which order,
// and what to do with the answers.

#include "Views/PDFView.h"

#include "PDF/PDFRenderService.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <set>

namespace trelk {

namespace {

// Rows rendered ahead above and below what is seen, so that scrolling finds them ready.
constexpr int neighbourRows = 2;
// Pages in sight get 1000 minus their order in the layout, and the rows around them get 100 minus
// their distance. So with fewer than 900 pages in sight, every in-sight request carries a larger
// number than any neighbour's.
constexpr int visiblePriority = 1000;
constexpr int neighbourPriority = 100;
// Largest stand-in raster of a tiled page, in device pixels.
constexpr double standInPixels = 1'000'000;

} // namespace

quint64 PDFView::pageRevision(int index) const
{
    // With no document, every page reports revision 0.
    return m_document ? m_document->pageRevision(index) : 0;
}

double PDFView::devicePixelsPerPoint() const
{
    // Device pixels per shown point, so a page raster at this scale matches the screen: at zoom
    // 1.5 on a display with ratio 2 this is 3.
    return m_scaleFactor * viewport()->devicePixelRatioF();
}

// Returns the full device scale for pages up to the tiling threshold. Above it, returns a smaller
// scale whose raster holds about standInPixels pixels. For example, 612×792 points at zoom 2 and
// ratio 2 is 2448×3168, or about 7.76 M pixels; 4 × sqrt(1e6 / 7.76e6) ≈ 1.44 gives about
// 879×1137.
double PDFView::wholePageScale(int index) const
{
    const double dpr = viewport()->devicePixelRatioF();
    const QSizeF devicePage = m_geometry[static_cast<size_t>(index)].displaySize * m_scaleFactor * dpr;
    const double pixels = devicePage.width() * devicePage.height();
    // A large page gets a small whole-page stand-in, its detail comes in tiles.
    if (pixels <= tilingThresholdPixels)
        return devicePixelsPerPoint();
    return devicePixelsPerPoint() * std::sqrt(standInPixels / pixels);
}

void PDFView::scheduleRendering()
{
    // Without a render service nothing is scheduled. Repeated calls are merged by m_renderRequest
    // into one later requestRendering().
    if (m_renderService)
        m_renderRequest.schedule();
}

void PDFView::requestRendering()
{
    // A hidden view asks for nothing and leaves the cache's in-use set and pending requests as
    // they were.
    if (!m_document || !m_renderService || m_geometry.empty() || !isVisible())
        return;
    // The viewport's rectangle moved into content coordinates, so the layout can tell which pages
    // it touches.
    const QRectF seenContent(viewToContent(QPointF(0, 0)), QSizeF(viewport()->size()));
    const std::vector<int> visible = m_layout.pagesIn(seenContent);
    const QRectF seenView(QPointF(0, 0), QSizeF(viewport()->size()));
    std::vector<int> wanted;
    std::set<PDFPageImageCache::Key> inUse;
    int order = 0;
    for (int index : visible) {
        // Pages in sight always ask, and may receive tiles because they pass the viewport
        // rectangle.
        requestPage(index, visiblePriority - order++, seenView, true, true, inUse);
        wanted.push_back(index);
    }
    if (!visible.empty()) {
        // Then the rows around them, nearest first, once what is seen is drawn; what they already
        // have stays.
        const bool askAround = !isDrawingPagesInSight();
        const auto& rows = m_layout.rows();
        const int firstRow = m_layout.rowOfPage(visible.front());
        const int lastRow = m_layout.rowOfPage(visible.back());
        for (int distance = 1; distance <= neighbourRows; ++distance) {
            // At each distance the row below comes before the row above. Rows outside the layout
            // are skipped.
            for (int row : {lastRow + distance, firstRow - distance}) {
                if (row < 0 || row >= static_cast<int>(rows.size()))
                    continue;
                for (int index : rows[static_cast<size_t>(row)]) {
                    // Neighbours pass an empty rectangle, so they only get the whole-page raster
                    // and never tiles.
                    requestPage(index, neighbourPriority - distance, QRectF(), false, askAround, inUse);
                    wanted.push_back(index);
                }
            }
        }
    }
    // Only the keys gathered in this pass are marked in use. Pending requests for anything else
    // are then cancelled, and this must run after inUse and `wanted` are complete.
    m_cache.setInUse(std::move(inUse));
    dropPendingOutside(wanted);
    noteDrawingInSight();
}

void PDFView::requestPage(int index, int priority, const QRectF& visibleViewRect, bool inSight, bool ask,
                          std::set<PDFPageImageCache::Key>& inUse)
{
    const double dpr = viewport()->devicePixelRatioF();
    const double deviceScale = devicePixelsPerPoint();
    const quint64 revision = pageRevision(index);
    const QSizeF devicePage = m_geometry[static_cast<size_t>(index)].displaySize * m_scaleFactor * dpr;
    const double pixels = devicePage.width() * devicePage.height();

    // Records the key as in use even when not asking. It skips keys that are cached, marked
    // undrawable or already pending; pending keys are found by a linear scan of m_pending.
    auto askFor = [&](const PDFPageImageCache::Key& key, double scale, const QRectF& pageRect, int requestPriority) {
        inUse.insert(key);
        if (!ask || m_cache.contains(key) || m_undrawable.contains(key))
            return;
        for (const auto& [ticket, pending] : m_pending) {
            if (pending.key == key)
                return;
        }
        PDFRenderService::Request request;
        request.pageIndex = index;
        request.scale = scale;
        request.pageRect = pageRect;
        request.priority = requestPriority;
        const quint64 ticket = m_renderService->request(request);
        m_pending[ticket] = PendingRender{key, ticket, inSight};
    };

    const double wholeScale = wholePageScale(index);
    // Every page first gets its whole-page raster, keyed by the rounded scale and the page
    // revision, with a null tile.
    askFor(PDFPageImageCache::Key{m_documentSerial, index, PDFPageImageCache::Key::scaleKey(wholeScale), revision, QRect()},
        wholeScale, QRectF(), priority);
    if (pixels <= tilingThresholdPixels)
        return;
    if (visibleViewRect.isEmpty())
        return;
    // Maps raster device pixels back to page space by inverting the page-to-shown transform
    // followed by the device scale.
    const QTransform deviceToPage =
        (m_geometry[static_cast<size_t>(index)].toDisplay * QTransform::fromScale(m_scaleFactor * dpr, m_scaleFactor * dpr)).inverted();
    for (const QRect& tile : tilesFor(index, visibleViewRect)) {
        askFor(PDFPageImageCache::Key{m_documentSerial, index, PDFPageImageCache::Key::scaleKey(deviceScale), revision, tile},
            deviceScale, deviceToPage.mapRect(QRectF(tile)), priority + 1);
    }
}

std::vector<QRect> PDFView::tilesFor(int index, const QRectF& visibleViewRect) const
{
    std::vector<QRect> tiles;
    const double dpr = viewport()->devicePixelRatioF();
    const QRectF viewRect = pageRectInView(index);
    const QRectF visible = viewRect.intersected(visibleViewRect);
    if (visible.isEmpty())
        return tiles;
    const QSizeF devicePage = m_geometry[static_cast<size_t>(index)].displaySize * m_scaleFactor * dpr;
    const QRect raster(0, 0, static_cast<int>(std::ceil(devicePage.width())), static_cast<int>(std::ceil(devicePage.height())));
    // The page's top left is snapped to the device pixel grid so tile boundaries line up with the
    // raster the painter draws.
    const QPointF origin(std::round(viewRect.left() * dpr) / dpr, std::round(viewRect.top() * dpr) / dpr);
    const QRectF deviceVisible((visible.topLeft() - origin) * dpr, visible.size() * dpr);
    const int firstColumn = std::max(0, static_cast<int>(std::floor(deviceVisible.left() / tileSize)));
    // The subtraction of 1 keeps an edge exactly on a tile boundary from adding a column. For
    // example, device x from 1500 to 3072 gives columns 1 to 2.
    const int lastColumn = static_cast<int>(std::floor((deviceVisible.right() - 1) / tileSize));
    const int firstRow = std::max(0, static_cast<int>(std::floor(deviceVisible.top() / tileSize)));
    const int lastRow = static_cast<int>(std::floor((deviceVisible.bottom() - 1) / tileSize));
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            // Edge tiles stop at the page's edge.
            const QRect tile = QRect(column * tileSize, row * tileSize, tileSize, tileSize).intersected(raster);
            if (!tile.isEmpty())
                tiles.push_back(tile);
        }
    }
    return tiles;
}

bool PDFView::isDrawingPagesInSight() const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [](const auto& entry) { return entry.second.inSight; });
}

std::vector<int> PDFView::pendingRenderPages() const
{
    // The set removes duplicate pages and sorts them.
    std::set<int> pages;
    for (const auto& [ticket, pending] : m_pending)
        pages.insert(pending.key.pageIndex);
    return {pages.begin(), pages.end()};
}

void PDFView::dropPendingOutside(const std::vector<int>& wantedPages)
{
    const std::set<int> wanted(wantedPages.begin(), wantedPages.end());
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const PDFPageImageCache::Key& key = it->second.key;
        // A request stays only when it is for this document, a wanted page and the page's current
        // revision.
        const bool current = key.document == m_documentSerial && wanted.contains(key.pageIndex)
            && key.revision == pageRevision(key.pageIndex);
        // A request at another zoom is no longer wanted either.
        const double wantedScale = key.tile.isNull() ? wholePageScale(key.pageIndex) : devicePixelsPerPoint();
        // Scales are compared through scaleKey, as stored in the key, so tiny differences from
        // recomputing do not cancel a request.
        const bool scaleWanted = key.scale == PDFPageImageCache::Key::scaleKey(wantedScale);
        if (!current || !scaleWanted) {
            m_renderService->cancel(it->first);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

void PDFView::endRequest(quint64 ticket, bool failed)
{
    const auto it = m_pending.find(ticket);
    // Tickets already cancelled or ended are ignored.
    if (it == m_pending.end())
        return;
    const bool inSight = it->second.inSight;
    if (failed)
        m_undrawable.insert(it->second.key);
    // The request is erased before the check below, so ending the last in-sight request lets
    // requestRendering() ask for the neighbouring rows.
    m_pending.erase(it);
    // At once rather than at the next paint, so that the view is never idle in between.
    if (inSight && !isDrawingPagesInSight())
        requestRendering();
    noteDrawingInSight();
}

void PDFView::noteDrawingInSight()
{
    const bool drawing = isDrawingPagesInSight();
    // The signal fires only on the change from drawing to not drawing, once per such change.
    const bool drawn = m_drawingInSight && !drawing;
    m_drawingInSight = drawing;
    if (drawn)
        emit pagesInSightDrawn();
}

void PDFView::onRendered(quint64 ticket, const QImage& image, quint64 revision)
{
    auto it = m_pending.find(ticket);
    if (it == m_pending.end())
        return;
    PDFPageImageCache::Key key = it->second.key;
    // An answer for an earlier document is dropped. A null image ends the request as failed.
    if (key.document != m_documentSerial || image.isNull()) {
        endRequest(ticket, image.isNull());
        return;
    }
    // The key takes the revision actually drawn, which may differ from the one requested.
    key.revision = revision;
    // Only a whole page at the current revision clears older revisions. A tile or an outdated
    // answer just joins the cache.
    if (key.tile.isNull() && revision == pageRevision(key.pageIndex)) {
        // The fresh whole page replaces older revisions; tiles of them go too.
        m_cache.removeStale(key.document, key.pageIndex, revision);
    }
    m_cache.insert(key, image);
    const QRectF rect = pageRectInView(key.pageIndex);
    if (!rect.isEmpty())
        viewport()->update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
    // The request is ended before the signal, so listeners see the pending state without this
    // request.
    endRequest(ticket, false);
    emit pageRendered(key.pageIndex);
}

} // namespace trelk
