/*
 * Draws a vertical strip of page thumbnails for a PDFView, one fixed-height cell per page, and
 * stays in step with that view through the signal connections made in setPDFView. Thumbnails are
 * rasters requested from the page view's render service. They are tracked by ticket in m_pending
 * and kept in m_cache under keys of document serial, page, scale, revision and an empty tile
 * rectangle. Paint, scroll, resize and the view's signals all end in scheduleRendering, whose
 * callback requestRendering asks for missing images near the visible cells and cancels requests
 * that no longer match. onRendered moves a finished image from m_pending into the cache and
 * repaints its cell.
 */
#include "Views/PDFThumbnailView.h"

#include "PDF/PDFRenderService.h"
#include "Theme/TrelkTheme.h"
#include "Views/PDFView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace trelk {

PDFThumbnailView::PDFThumbnailView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_backgroundColor(TrelkTheme::nsAlabasterSidebar())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // The default cell height is 186 + 18 + 10 = 214, so one arrow or wheel step scrolls 53
    // pixels.
    verticalScrollBar()->setSingleStep(cellHeight() / 4);
}

// The render service belongs to the page view, so tickets still in m_pending are cancelled there.
// m_pdfView is a QPointer, so a page view that is already destroyed reads as null here.
PDFThumbnailView::~PDFThumbnailView()
{
    if (m_pdfView && m_pdfView->renderService()) {
        for (const auto& [ticket, pending] : m_pending)
            m_pdfView->renderService()->cancel(ticket);
    }
}

void PDFThumbnailView::setPDFView(PDFView* view)
{
    // Setting the same view again keeps the cache and pending tickets instead of starting over.
    if (view == m_pdfView)
        return;
    // Only the connections to the old view's signals are dropped. Requests to the old service are
    // cancelled before m_pdfView changes, because afterwards that service can no longer be
    // reached.
    for (const auto& connection : m_connections)
        disconnect(connection);
    m_connections.clear();
    if (m_pdfView && m_pdfView->renderService()) {
        for (const auto& [ticket, pending] : m_pending)
            m_pdfView->renderService()->cancel(ticket);
    }
    m_pending.clear();
    m_pdfView = view;
    if (view) {
        m_connections.push_back(connect(view, &PDFView::documentChanged, this, &PDFThumbnailView::reset));
        m_connections.push_back(connect(view, &PDFView::pagesChanged, this, &PDFThumbnailView::reset));
        m_connections.push_back(connect(view, &PDFView::pagesInSightDrawn, this, &PDFThumbnailView::scheduleRendering));
        // A page change repaints the selection mark and scrolls the current page's cell into
        // sight.
        m_connections.push_back(connect(view, &PDFView::pageChanged, this, [this] {
            viewport()->update();
            scrollToCurrent();
        }));
    }
    reset();
}

void PDFThumbnailView::reset()
{
    // Tickets forgotten here are not cancelled; when their results arrive, onRendered no longer
    // finds them and drops the image.
    m_pending.clear();
    m_cache.clear();
    // The page view makes its render service with its first document: connect to it once it is there.
    if (m_pdfView && m_pdfView->renderService()) {
        PDFRenderService* service = m_pdfView->renderService();
        // UniqueConnection lets reset run on every document or page change without connecting the
        // same slot twice.
        connect(service, &PDFRenderService::rendered, this, &PDFThumbnailView::onRendered, Qt::UniqueConnection);
        connect(service, &PDFRenderService::failed, this, &PDFThumbnailView::onFailed, Qt::UniqueConnection);
    }
    updateScrollBars();
    viewport()->update();
    scheduleRendering();
}

void PDFThumbnailView::onRendered(quint64 ticket, const PDFRenderService::Request&, quint64 revision, const QImage& image)
{
    // The service also delivers the page view's own renders; only tickets this strip asked for are
    // handled.
    auto it = m_pending.find(ticket);
    if (it == m_pending.end())
        return;
    PDFPageImageCache::Key key = it->second.key;
    m_pending.erase(it);
    // A result for an earlier document, or an empty image, is dropped once its ticket has been
    // removed.
    if (!m_pdfView || key.document != m_pdfView->documentSerial() || image.isNull())
        return;
    key.revision = revision;
    m_cache.removeStale(key.document, key.pageIndex, revision);
    m_cache.insert(key, image);
    // Only the finished cell is repainted.
    viewport()->update(cellRect(key.pageIndex));
    emit thumbnailRendered(key.pageIndex);
}

void PDFThumbnailView::onFailed(quint64 ticket, const PDFRenderService::Request&, const QString&)
{
    // A failed ticket is forgotten, so a later requestRendering asks for that page again.
    m_pending.erase(ticket);
}

void PDFThumbnailView::setThumbnailSize(const QSize& size)
{
    // Empty sizes are ignored. A new size changes every scale key, so the cache and the pending
    // requests start over through reset.
    if (size == m_thumbnailSize || size.isEmpty())
        return;
    m_thumbnailSize = size;
    verticalScrollBar()->setSingleStep(std::max(1, cellHeight() / 4));
    reset();
}

void PDFThumbnailView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

void PDFThumbnailView::setSelectedPages(const std::set<int>& pages)
{
    // Once a selection is set, even an empty one, the strip stops marking the page view's current
    // page.
    m_selectedPages = pages;
    viewport()->update();
}

std::set<int> PDFThumbnailView::selectedPages() const
{
    if (m_selectedPages)
        return *m_selectedPages;
    if (m_pdfView && m_pdfView->pageCount() > 0)
        return {m_pdfView->currentPageIndex()};
    return {};
}

void PDFThumbnailView::setNeedsDisplay()
{
    viewport()->update();
    scheduleRendering();
}

int PDFThumbnailView::pageCount() const
{
    return m_pdfView ? m_pdfView->pageCount() : 0;
}

void PDFThumbnailView::updateScrollBars()
{
    // Each cell ends in its own spacing, and cellSpacing more sits above the first cell. For
    // example, 3 pages at 214 make 652 pixels, so a 600-pixel viewport scrolls from 0 to 52.
    const int total = pageCount() * cellHeight() + cellSpacing;
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

QRect PDFThumbnailView::cellRect(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    // Cells stack at a fixed pitch starting cellSpacing from the top. The rectangle covers the
    // thumbnail area and the label under it, but not the trailing spacing.
    const int top = cellSpacing + index * cellHeight() - verticalScrollBar()->value();
    return QRect(0, top, viewport()->width(), m_thumbnailSize.height() + labelHeight);
}

int PDFThumbnailView::pageAt(const QPoint& point) const
{
    // At scroll 0, y = 300 becomes 290, which is index 1; that cell spans 224 to 427 and contains
    // the point. y = 220 gives index 0, but cell 0 ends at 213, so a point in the spacing returns
    // -1.
    const int y = point.y() + verticalScrollBar()->value() - cellSpacing;
    if (y < 0)
        return -1;
    const int index = y / cellHeight();
    if (index >= pageCount() || !cellRect(index).contains(point))
        return -1;
    return index;
}

double PDFThumbnailView::thumbnailScale(int index) const
{
    const QSizeF size = m_pdfView ? m_pdfView->pageDisplaySize(index) : QSizeF();
    if (size.isEmpty())
        return 0;
    // Fits the page inside the thumbnail box and keeps its aspect. A 612 × 792 point page in a 144
    // × 186 box takes min(0.235, 0.2348) = 0.2348. An unknown or empty page size gives 0, and
    // requestRendering skips that page.
    return std::min(m_thumbnailSize.width() / size.width(), m_thumbnailSize.height() / size.height());
}

QRectF PDFThumbnailView::imageRect(int index) const
{
    const QRect cell = cellRect(index);
    if (cell.isNull() || !m_pdfView)
        return {};
    const QSizeF shown = m_pdfView->pageDisplaySize(index) * thumbnailScale(index);
    // The image is centred across the cell's full width and within the thumbnail area above the
    // label; its corner is rounded to whole pixels.
    const double x = cell.left() + (cell.width() - shown.width()) / 2;
    const double y = cell.top() + (m_thumbnailSize.height() - shown.height()) / 2;
    return QRectF(QPointF(std::round(x), std::round(y)), shown);
}

bool PDFThumbnailView::hasThumbnail(int index) const
{
    if (!m_pdfView)
        return false;
    // Checks only for the exact raster at the screen's pixel density, not for the stretched
    // fallback that paint may use.
    const double scale = thumbnailScale(index) * viewport()->devicePixelRatioF();
    return m_cache.contains(PDFPageImageCache::Key{m_pdfView->documentSerial(), index, PDFPageImageCache::Key::scaleKey(scale),
                                                   m_pdfView->pageRevision(index), QRect()});
}

void PDFThumbnailView::scrollToCurrent()
{
    if (!m_pdfView)
        return;
    const QRect cell = cellRect(m_pdfView->currentPageIndex());
    if (cell.isNull())
        return;
    // Scrolls as little as possible. A cell above the top ends up cellSpacing below it, and a cell
    // below the bottom ends up cellSpacing above it. A cell already in sight leaves the bar alone.
    if (cell.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.top() - cellSpacing);
    else if (cell.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + cell.bottom() - viewport()->height() + cellSpacing);
}

void PDFThumbnailView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    scheduleRendering();
}

void PDFThumbnailView::scrollContentsBy(int, int)
{
    viewport()->update();
    scheduleRendering();
}

void PDFThumbnailView::mousePressEvent(QMouseEvent* event)
{
    const int index = pageAt(event->position().toPoint());
    // Only a left press on a cell counts; the spacing between cells and other buttons do nothing.
    if (index < 0 || event->button() != Qt::LeftButton)
        return;
    if (m_pdfView)
        m_pdfView->goToPageIndex(index);
    emit pageClicked(index);
}

void PDFThumbnailView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    if (!m_pdfView || pageCount() == 0)
        return;
    const double dpr = viewport()->devicePixelRatioF();
    const std::set<int> selected = selectedPages();
    // (value − spacing) / cellHeight truncates toward zero, so the first cells stay at index 0.
    // The last index can include a partly visible cell and is clamped to the page count.
    const int firstVisible = std::max(0, (verticalScrollBar()->value() - cellSpacing) / cellHeight());
    const int lastVisible = std::min(pageCount() - 1, (verticalScrollBar()->value() + viewport()->height()) / cellHeight());
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    for (int index = firstVisible; index <= lastVisible; ++index) {
        const QRect cell = cellRect(index);
        const QRectF image = imageRect(index);
        if (selected.contains(index)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(TrelkTheme::softGoldWash());
            painter.drawRoundedRect(image.adjusted(-5, -5, 5, 5), 4, 4);
        }
        // A one-pixel translucent border and a white sheet are drawn first, so a page with no
        // raster yet still shows its outline.
        painter.fillRect(image.adjusted(-1, -1, 1, 1), QColor(0, 0, 0, 40));
        painter.fillRect(image, Qt::white);
        const double scale = thumbnailScale(index) * dpr;
        const PDFPageImageCache::Key key{m_pdfView->documentSerial(), index, PDFPageImageCache::Key::scaleKey(scale),
                                         m_pdfView->pageRevision(index), QRect()};
        // Until the exact raster arrives, any cached image of the page is used, stretched into the
        // box.
        std::optional<QImage> thumbnail = m_cache.find(key);
        if (!thumbnail)
            thumbnail = m_cache.anyImageOfPage(key.document, index, key.scale);
        if (thumbnail) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(image, *thumbnail);
            painter.restore();
        }
        painter.setPen(selected.contains(index) ? TrelkTheme::burnishedGold() : TrelkTheme::warmMutedInk());
        // The page number, counting from 1, is centred in the label strip under the thumbnail box.
        const QRect label(cell.left(), cell.top() + m_thumbnailSize.height(), cell.width(), labelHeight);
        painter.drawText(label, Qt::AlignCenter, QString::number(index + 1));
    }
    // Every paint schedules a rendering pass, so cells that have just come into sight get their
    // requests.
    scheduleRendering();
}

void PDFThumbnailView::scheduleRendering()
{
    // Every trigger goes through m_renderRequest, whose callback is requestRendering.
    m_renderRequest.schedule();
}

void PDFThumbnailView::requestRendering()
{
    // Nothing is requested for a hidden strip, or without a page view, a service or pages.
    if (!m_pdfView || !m_pdfView->renderService() || pageCount() == 0 || !isVisible())
        return;
    // Thumbnails come after the pages the user is looking at: on a scan each decodes a whole page
    // image, as costly as a page in sight. pagesInSightDrawn() brings them.
    if (m_pdfView->isDrawingPagesInSight())
        return;
    PDFRenderService* service = m_pdfView->renderService();
    const double dpr = viewport()->devicePixelRatioF();
    // What is in sight, and a screen above and below.
    const int screen = std::max(1, viewport()->height() / cellHeight() + 1);
    const int firstVisible = std::max(0, (verticalScrollBar()->value() - cellSpacing) / cellHeight());
    const int lastVisible = std::min(pageCount() - 1, (verticalScrollBar()->value() + viewport()->height()) / cellHeight());
    const int first = std::max(0, firstVisible - screen);
    const int last = std::min(pageCount() - 1, lastVisible + screen);
    std::set<std::pair<int, qint64>> wanted;
    std::set<PDFPageImageCache::Key> inUse;
    for (int index = first; index <= last; ++index) {
        const double scale = thumbnailScale(index) * dpr;
        if (scale <= 0)
            continue;
        const PDFPageImageCache::Key key{m_pdfView->documentSerial(), index, PDFPageImageCache::Key::scaleKey(scale),
                                         m_pdfView->pageRevision(index), QRect()};
        wanted.insert({index, key.scale});
        inUse.insert(key);
        if (m_cache.contains(key))
            continue;
        // A request already outstanding for the same key is not sent twice.
        const bool asked = std::any_of(m_pending.begin(), m_pending.end(), [&](const auto& entry) { return entry.second.key == key; });
        if (asked)
            continue;
        PDFRenderService::Request request;
        request.pageIndex = index;
        request.scale = scale;
        // Below the page view's own pages, which the user reads.
        const bool inSight = index >= firstVisible && index <= lastVisible;
        // Cells in sight get priorities 50, 49, 48 and so on from the top; cells in the margin
        // above and below get 0.
        request.priority = inSight ? 50 - (index - firstVisible) : 0;
        m_pending[service->request(request)] = Pending{key};
    }
    // The cache is told which keys the current range uses.
    m_cache.setInUse(std::move(inUse));
    // Outstanding tickets are cancelled when they belong to another document, to a page or scale
    // outside the wanted range, or to an older revision. Scrolling far away therefore does not
    // leave the service rendering cells that are gone.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const auto& key = it->second.key;
        const bool keep = key.document == m_pdfView->documentSerial() && wanted.contains({key.pageIndex, key.scale})
            && key.revision == m_pdfView->pageRevision(key.pageIndex);
        if (!keep) {
            service->cancel(it->first);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace trelk
