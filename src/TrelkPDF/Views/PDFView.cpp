/*
 * Shows a PDFDocument as scrollable pages. readPageGeometry keeps each page's display transform
 * and size in m_geometry, and relayout turns them into a PDFPageLayout using the mode, page
 * breaks, book setting and scale. Points move between view, content and page space through
 * contentOffset and pageToViewTransform. Pages are painted from m_cache, which is filled by a
 * PDFRenderService the view creates with its first document; cache keys carry m_documentSerial, so
 * an earlier document's images never match. m_scrollingToPage is set around every scroll the code
 * makes itself, so only user scrolling moves the current page.
 */
#include "Views/PDFView.h"

#include "PDF/PDFRenderService.h"
#include "Theme/TrelkTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>

namespace trelk {

namespace {

// A process-wide counter, so each setDocument call gets a serial that no earlier document had; the
// first serial is 1.
quint64 nextDocumentSerial()
{
    static std::atomic<quint64> serial{0};
    return ++serial;
}

// Pixels per arrow or wheel line step, and also the overlap a page scroll leaves from the old
// screen.
constexpr int scrollStep = 40;

} // namespace

PDFView::PDFView(QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_backgroundColor(TrelkTheme::nsViewerDesk())
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Always there, so that fitting the width does not make the bar come and go.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tracking makes mouseMoveEvent run with no button held, which the hover cursors need.
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(scrollStep);
    horizontalScrollBar()->setSingleStep(scrollStep);
}

PDFView::~PDFView()
{
    // Renders queued for this view are dropped along with it.
    if (m_renderService)
        m_renderService->cancelAll();
}

// MARK: Document and layout

void PDFView::setDocument(const std::shared_ptr<PDFDocument>& document)
{
    // Order matters. Outstanding renders are cancelled and their tickets forgotten, the old
    // document's images leave the cache under the old serial, and only then is a new serial taken.
    if (m_renderService)
        m_renderService->cancelAll();
    m_pending.clear();
    m_undrawable.clear();
    noteDrawingInSight();
    m_cache.removeDocument(m_documentSerial);
    m_documentSerial = nextDocumentSerial();
    m_document = document;
    if (!m_document) {
        m_renderService.reset();
    } else if (!m_renderService) {
        m_renderService = std::make_unique<PDFRenderService>(m_document);
        connect(m_renderService.get(), &PDFRenderService::rendered, this,
                [this](quint64 ticket, const PDFRenderService::Request&, quint64 revision, const QImage& image) {
                    onRendered(ticket, image, revision);
                });
        connect(m_renderService.get(), &PDFRenderService::failed, this,
                [this](quint64 ticket, const PDFRenderService::Request&, const QString&) { endRequest(ticket, true); });
    } else {
        m_renderService->setDocument(m_document);
    }
    // The selection, highlights, cached links and any half-done press all referred to the old
    // pages.
    m_selection.reset();
    m_highlightedSelections.clear();
    m_highlightRects.clear();
    m_links.clear();
    m_pressedLink.reset();
    m_dragStart.reset();
    m_currentPage = 0;
    // Geometry comes first, because relayout reads the page sizes from it.
    readPageGeometry();
    relayout();
    // The flag keeps scrollContentsBy from picking a current page while the bars return to the
    // top.
    m_scrollingToPage = true;
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    m_scrollingToPage = false;
    // The first page is shown, but no page change is announced: whoever sets a document goes on
    // to the page it wants, and a passing page 0 would reach the session as the user's choice.
    emit documentChanged();
}

void PDFView::readPageGeometry()
{
    m_geometry.clear();
    if (!m_document)
        return;
    const int count = m_document->pageCount();
    m_geometry.reserve(static_cast<size_t>(count));
    // All pages at once from the document's kept page list; a page it cannot read stays null, so
    // that every index keeps its geometry.
    std::vector<PDFPage> pages = m_document->pages();
    // resize keeps m_geometry's length equal to pageCount, padding with default pages or dropping
    // extras, so geometry is always indexed by page index.
    pages.resize(static_cast<size_t>(count));
    for (const PDFPage& page : pages) {
        PageGeometry geometry;
        geometry.toDisplay = page.displayTransform();
        geometry.displaySize = page.displayedCropSize();
        m_geometry.push_back(geometry);
    }
}

void PDFView::layoutDocumentView()
{
    readPageGeometry();
    m_links.clear();
    placeHighlights();
    // When pages went away, the current page is clamped: 10 pages at page 9 becoming 5 pages gives
    // page 4, and no pages gives 0.
    if (m_currentPage >= static_cast<int>(m_geometry.size()))
        m_currentPage = std::max(0, static_cast<int>(m_geometry.size()) - 1);
    relayout();
    emit pagesChanged();
}

void PDFView::setNeedsDisplay()
{
    // Annotations may have changed, and with them links; pages whose revision moved render again.
    m_links.clear();
    placeHighlights();
    viewport()->update();
    scheduleRendering();
}

QSizeF PDFView::pageDisplaySize(int index) const
{
    // An out-of-range index gives an empty size, which the thumbnail strip treats as nothing to
    // show.
    if (index < 0 || index >= static_cast<int>(m_geometry.size()))
        return {};
    return m_geometry[static_cast<size_t>(index)].displaySize;
}


std::vector<QSizeF> PDFView::pageDisplaySizes() const
{
    std::vector<QSizeF> sizes;
    sizes.reserve(m_geometry.size());
    for (const PageGeometry& geometry : m_geometry)
        sizes.push_back(geometry.displaySize);
    return sizes;
}

PDFPageLayout::Options PDFView::layoutOptions() const
{
    PDFPageLayout::Options options;
    options.mode = m_displayMode;
    options.displaysPageBreaks = m_displaysPageBreaks;
    options.displaysAsBook = m_displaysAsBook;
    options.scale = m_scaleFactor;
    return options;
}

double PDFView::effectiveScaleFor(double viewportWidth) const
{
    // fitWidthScale picks the scale at which the widest page, or pair, fills the width; the result
    // is kept within the view's scale limits.
    return std::clamp(PDFPageLayout::fitWidthScale(pageDisplaySizes(), layoutOptions(), viewportWidth), minimumScaleFactor,
                      maximumScaleFactor);
}

void PDFView::relayout()
{
    // With auto-scaling, the fit is worked out again for the viewport width. A change below 1e-9
    // counts as none, so rounding noise sends no scaleChanged.
    bool scaleMoved = false;
    if (m_autoScales && !m_geometry.empty()) {
        const double fit = effectiveScaleFor(viewport()->width());
        if (std::abs(fit - m_scaleFactor) > 1e-9) {
            m_scaleFactor = fit;
            scaleMoved = true;
        }
    }
    // The current page is passed in because the non-continuous modes lay out only its row.
    m_layout = PDFPageLayout(pageDisplaySizes(), layoutOptions(), m_currentPage);
    updateScrollBars();
    viewport()->update();
    scheduleRendering();
    // The signal goes out last, once the layout and scroll bars already match the new scale.
    if (scaleMoved)
        emit scaleChanged();
}

void PDFView::updateScrollBars()
{
    const QSizeF content = m_layout.contentSize();
    const QSize area = viewport()->size();
    // Content size is rounded up: a height of 1234.4 in a 600-pixel viewport gives a range of 0 to
    // 635.
    horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content.width())) - area.width()));
    horizontalScrollBar()->setPageStep(area.width());
    verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(content.height())) - area.height()));
    verticalScrollBar()->setPageStep(area.height());
}

QPointF PDFView::contentOffset() const
{
    const QSizeF content = m_layout.contentSize();
    const QSize area = viewport()->size();
    // Content smaller than the viewport is centred: 600 wide in 800 gives centreX 100, so content
    // x 0 appears at view x 100. Vertical centring applies only when one row is shown on its own.
    const double centreX = std::max(0.0, (area.width() - content.width()) / 2);
    const double centreY = isContinuous(m_displayMode) ? 0.0 : std::max(0.0, (area.height() - content.height()) / 2);
    return QPointF(horizontalScrollBar()->value() - centreX, verticalScrollBar()->value() - centreY);
}

QPointF PDFView::viewToContent(const QPointF& viewPoint) const
{
    return viewPoint + contentOffset();
}

QPointF PDFView::contentToView(const QPointF& contentPoint) const
{
    return contentPoint - contentOffset();
}

void PDFView::setDisplayMode(PageDisplayMode mode)
{
    if (mode == m_displayMode)
        return;
    // The page is kept so that, after the new layout, goToPageIndex brings the same page back into
    // sight.
    const int page = m_currentPage;
    m_displayMode = mode;
    relayout();
    goToPageIndex(page);
    emit displayModeChanged();
}

void PDFView::setDisplaysPageBreaks(bool displays)
{
    if (displays == m_displaysPageBreaks)
        return;
    m_displaysPageBreaks = displays;
    relayout();
}

void PDFView::setDisplaysAsBook(bool asBook)
{
    if (asBook == m_displaysAsBook)
        return;
    m_displaysAsBook = asBook;
    relayout();
}

void PDFView::enablePageShadows(bool enabled)
{
    m_pageShadows = enabled;
    viewport()->update();
}

void PDFView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

// MARK: Scale

void PDFView::setScaleFactor(double scaleFactor)
{
    // An explicit scale ends auto-scaling, so a later resize does not replace it.
    m_autoScales = false;
    applyScale(scaleFactor, std::nullopt);
}

void PDFView::setAutoScales(bool autoScales)
{
    m_autoScales = autoScales;
    // The anchor for the new fit is the top centre of the viewport.
    if (autoScales && !m_geometry.empty())
        applyScale(effectiveScaleFor(viewport()->width()), QPointF(viewport()->width() / 2.0, 0));
}

void PDFView::zoomAround(const QPointF& viewPoint, double scaleFactor)
{
    m_autoScales = false;
    applyScale(scaleFactor, viewPoint);
}

void PDFView::applyScale(double scale, const std::optional<QPointF>& anchorView)
{
    // The scale is clamped first. With no pages there is nothing to anchor, so only the value and
    // the signal change.
    scale = std::clamp(scale, minimumScaleFactor, maximumScaleFactor);
    if (m_geometry.empty()) {
        const bool changed = std::abs(scale - m_scaleFactor) > 1e-12;
        m_scaleFactor = scale;
        if (changed)
            emit scaleChanged();
        return;
    }
    // The page point under the anchor stays under it.
    const QPointF anchor = anchorView.value_or(QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
    // nearest is true, so an anchor between pages uses the closest page.
    const int anchorPage = pageIndexForPoint(anchor, true);
    // The anchor is taken back to page space with the old layout and scale: subtract the page's
    // top left, divide by the old scale, then undo the display transform. With an identity
    // transform, old scale 1 and the page at (10, 10), an anchor at content (410, 510) becomes
    // page point (400, 500).
    const QPointF pagePoint = anchorPage >= 0 ? m_geometry[static_cast<size_t>(anchorPage)].toDisplay.inverted().map(
                                                    (viewToContent(anchor) - m_layout.pageRect(anchorPage).topLeft()) / m_scaleFactor)
                                              : QPointF();
    const bool changed = std::abs(scale - m_scaleFactor) > 1e-12;
    m_scaleFactor = scale;
    // The previous flag value is restored afterwards, so a caller that had already set it keeps it
    // set.
    const bool wasScrollingToPage = m_scrollingToPage;
    m_scrollingToPage = true;
    relayout();
    // After the relayout, the same page point is mapped forward at the new scale. At scale 2,
    // (400, 500) lands at content (810, 1010), and the bars are set so it sits under the anchor
    // again.
    if (anchorPage >= 0) {
        const QPointF content = m_layout.pageRect(anchorPage).topLeft()
            + m_geometry[static_cast<size_t>(anchorPage)].toDisplay.map(pagePoint) * m_scaleFactor;
        horizontalScrollBar()->setValue(static_cast<int>(std::lround(content.x() - anchor.x())));
        verticalScrollBar()->setValue(static_cast<int>(std::lround(content.y() - anchor.y())));
    }
    m_scrollingToPage = wasScrollingToPage;
    viewport()->update();
    if (changed)
        emit scaleChanged();
}

// MARK: Pages and navigation

PDFPage PDFView::currentPage() const
{
    // With no document, or an index out of range, a default page is returned.
    if (!m_document || m_currentPage < 0 || m_currentPage >= m_document->pageCount())
        return {};
    return m_document->pageAtIndex(m_currentPage);
}

int PDFView::pageIndexOf(const PDFPage& page) const
{
    if (!m_document || !page)
        return -1;
    return m_document->indexForPage(page);
}

void PDFView::setCurrentPageIndex(int index)
{
    // Only records the index and tells listeners; nothing scrolls.
    if (index == m_currentPage || index < 0 || index >= static_cast<int>(m_geometry.size()))
        return;
    m_currentPage = index;
    emit pageChanged();
}

void PDFView::goToPage(const PDFPage& page)
{
    goToPageIndex(pageIndexOf(page));
}

void PDFView::goToPageIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(m_geometry.size()))
        return;
    // Worked out before anything moves, because the non-continuous branch assigns m_currentPage
    // first.
    const bool changed = index != m_currentPage;
    m_scrollingToPage = true;
    if (!isContinuous(m_displayMode)) {
        // The page shown is the current page: the layout shows the current page's row.
        m_currentPage = index;
        // relayout lays out the new row, and the view goes to its top.
        relayout();
        verticalScrollBar()->setValue(0);
    } else {
        const QRectF rect = m_layout.pageRect(index);
        // In continuous mode the page top lands one gap below the view top; for example, a page at
        // 1650 with breaks scrolls to 1640. The horizontal bar moves only when the page does not
        // fit across what is in sight.
        const double gap = m_displaysPageBreaks ? PDFPageLayout::pageGap : 0;
        verticalScrollBar()->setValue(static_cast<int>(std::floor(rect.top() - gap)));
        const QRectF seen(viewToContent(QPointF(0, 0)), QSizeF(viewport()->size()));
        if (rect.left() < seen.left() || rect.right() > seen.right())
            horizontalScrollBar()->setValue(static_cast<int>(std::floor(rect.left() - gap)));
    }
    m_scrollingToPage = false;
    // Set here explicitly because the flag kept the scrolling from updating it.
    m_currentPage = index;
    viewport()->update();
    if (changed)
        emit pageChanged();
}

void PDFView::goToDestination(const PDFDestination& destination)
{
    const int index = destination.pageIndex;
    if (index < 0 || index >= static_cast<int>(m_geometry.size()))
        return;
    // A destination without a point is just the page.
    if (!destination.point) {
        goToPageIndex(index);
        return;
    }
    // Going to the page first makes sure its row is laid out before its rectangle is read.
    goToPageIndex(index);
    m_scrollingToPage = true;
    // The point is in page space: it goes through the display transform, times the scale, onto the
    // page's rectangle. The view scrolls to put it at the top edge, and sideways only when it is
    // out of sight.
    const QPointF content = m_layout.pageRect(index).topLeft()
        + m_geometry[static_cast<size_t>(index)].toDisplay.map(*destination.point) * m_scaleFactor;
    verticalScrollBar()->setValue(static_cast<int>(std::floor(content.y())));
    const QRectF seen(viewToContent(QPointF(0, 0)), QSizeF(viewport()->size()));
    if (content.x() < seen.left() || content.x() > seen.right())
        horizontalScrollBar()->setValue(static_cast<int>(std::floor(content.x())));
    m_scrollingToPage = false;
}

void PDFView::scrollContentsBy(int, int)
{
    // User scrolling can change the current page before the repaint.
    updateCurrentPageFromScroll();
    viewport()->update();
    scheduleRendering();
}

void PDFView::updateCurrentPageFromScroll()
{
    // Skipped during scrolls the code makes itself, and in the non-continuous modes, where the
    // current page is set directly.
    if (m_scrollingToPage || !isContinuous(m_displayMode))
        return;
    // The page that takes up most of the view is the current one.
    const QRectF seen(viewToContent(QPointF(0, 0)), QSizeF(viewport()->size()));
    int best = -1;
    double bestArea = 0;
    for (int index : m_layout.pagesIn(seen)) {
        const QRectF shared = m_layout.pageRect(index).intersected(seen);
        const double area = shared.width() * shared.height();
        // A page must beat the best by more than 1e-6 square pixels, so on a tie the earlier page,
        // which pagesIn visits first, wins. Example: 300 × 200 of page 3 and 300 × 400 of page 4
        // in sight picks page 4.
        if (area > bestArea + 1e-6) {
            bestArea = area;
            best = index;
        }
    }
    if (best >= 0)
        setCurrentPageIndex(best);
}

void PDFView::scrollPageBy(int direction)
{
    QScrollBar* bar = verticalScrollBar();
    // In the one-row modes, a forward step at the bottom goes to the next row, and a backward step
    // at the top goes to the previous row and shows its bottom. Past the last page, goToPageIndex
    // ignores the index.
    if (!isContinuous(m_displayMode)) {
        const auto& rows = m_layout.rows();
        const int firstOfRow = rows.empty() || rows.front().empty() ? m_currentPage : rows.front().front();
        const int lastOfRow = rows.empty() || rows.front().empty() ? m_currentPage : rows.front().back();
        if (direction > 0 && bar->value() >= bar->maximum()) {
            goToPageIndex(lastOfRow + 1);
            return;
        }
        if (direction < 0 && bar->value() <= bar->minimum()) {
            if (firstOfRow > 0) {
                goToPageIndex(firstOfRow - 1);
                bar->setValue(bar->maximum());
            }
            return;
        }
    }
    // Keep a line of the old screen in view.
    const int step = std::max(1, viewport()->height() - scrollStep);
    bar->setValue(bar->value() + direction * step);
}

bool PDFView::turnPageAtEnd(int direction)
{
    // One page at a time: scrolling on past an end of the page turns it.
    if (isContinuous(m_displayMode))
        return false;
    const QScrollBar* bar = verticalScrollBar();
    // The page turns only at the end of the bar in the direction asked; anywhere else the caller
    // scrolls as usual.
    if (direction > 0 ? bar->value() < bar->maximum() : bar->value() > bar->minimum())
        return false;
    scrollPageBy(direction);
    return true;
}

// MARK: Geometry

int PDFView::pageIndexForPoint(const QPointF& viewPoint, bool nearest) const
{
    return m_layout.pageAt(viewToContent(viewPoint), nearest);
}

PDFPage PDFView::pageForPoint(const QPointF& viewPoint, bool nearest) const
{
    const int index = pageIndexForPoint(viewPoint, nearest);
    if (index < 0 || !m_document)
        return {};
    return m_document->pageAtIndex(index);
}

QTransform PDFView::pageToViewTransform(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_geometry.size()))
        return {};
    const QPointF topLeft = contentToView(m_layout.pageRect(index).topLeft());
    // QTransform applies left to right: page space to display space, then the scale, then the move
    // to the page's top left in the view. An out-of-range index gives the identity transform.
    return m_geometry[static_cast<size_t>(index)].toDisplay * QTransform::fromScale(m_scaleFactor, m_scaleFactor)
        * QTransform::fromTranslate(topLeft.x(), topLeft.y());
}

QPointF PDFView::convertPointToPage(const QPointF& viewPoint, const PDFPage& page) const
{
    // A page not in the document gives index -1 and so the identity transform; here and in the
    // three functions below, points and rects come back unchanged.
    return pageToViewTransform(pageIndexOf(page)).inverted().map(viewPoint);
}

QPointF PDFView::convertPointFromPage(const QPointF& pagePoint, const PDFPage& page) const
{
    return pageToViewTransform(pageIndexOf(page)).map(pagePoint);
}

QRectF PDFView::convertRectToPage(const QRectF& viewRect, const PDFPage& page) const
{
    return pageToViewTransform(pageIndexOf(page)).inverted().mapRect(viewRect.normalized());
}

QRectF PDFView::convertRectFromPage(const QRectF& pageRect, const PDFPage& page) const
{
    return pageToViewTransform(pageIndexOf(page)).mapRect(pageRect.normalized());
}

QRectF PDFView::pageRectInView(int index) const
{
    const QRectF rect = m_layout.pageRect(index);
    // Pages the layout does not show give an empty rectangle.
    if (rect.isEmpty())
        return {};
    return rect.translated(-contentOffset());
}

// MARK: Selections

std::optional<PDFSelection> PDFView::currentSelection() const
{
    return m_selection;
}

// The flag argument is unused. An empty selection clears the current one, and selectionChanged is
// sent either way.
void PDFView::setCurrentSelection(const PDFSelection& selection, bool)
{
    if (selection.isEmpty())
        m_selection.reset();
    else
        m_selection = selection;
    viewport()->update();
    emit selectionChanged();
}

void PDFView::clearSelection()
{
    // No signal is sent when there was nothing to clear.
    if (!m_selection)
        return;
    m_selection.reset();
    viewport()->update();
    emit selectionChanged();
}

void PDFView::goToSelection(const PDFSelection& selection)
{
    if (selection.isEmpty())
        return;
    const PDFSelectionLine& first = selection.lines().front();
    const int index = pageIndexOf(first.page);
    if (index < 0)
        return;
    // The view moves to the page only when the page is not laid out, or, in the one-row modes,
    // when it is another page. In continuous mode a page already shown is reached by the scrolling
    // below.
    if (!m_layout.isShown(index) || !isContinuous(m_displayMode)) {
        if (index != m_currentPage || !m_layout.isShown(index))
            goToPageIndex(index);
    }
    // Only the first line's bounds decide the scroll. A target not fully in sight is centred on
    // each axis where it overflows.
    const QRectF target = convertRectFromPage(first.bounds, first.page);
    const QRectF seen(QPointF(0, 0), QSizeF(viewport()->size()));
    m_scrollingToPage = true;
    if (target.top() < seen.top() || target.bottom() > seen.bottom())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(std::lround(target.center().y() - seen.center().y())));
    if (target.left() < seen.left() || target.right() > seen.right())
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + static_cast<int>(std::lround(target.center().x() - seen.center().x())));
    m_scrollingToPage = false;
    // The flag kept the scroll from picking a page, so the selection's page is made current here.
    setCurrentPageIndex(index);
}

void PDFView::setHighlightedSelections(const std::vector<PDFSelection>& selections)
{
    m_highlightedSelections = selections;
    placeHighlights();
    viewport()->update();
}

void PDFView::placeHighlights()
{
    // Looked up once here rather than at every paint.
    m_highlightRects.clear();
    // Rects are grouped by page index, so paint looks up only the pages it drew; lines on pages
    // the document does not know are dropped.
    if (m_highlightedSelections.empty() || !m_document)
        return;
    for (const PDFSelection& selection : m_highlightedSelections) {
        for (const PDFSelectionLine& line : selection.lines()) {
            if (const int index = m_document->indexForPage(line.page); index >= 0)
                m_highlightRects[index].push_back(line.bounds);
        }
    }
}

void PDFView::copy()
{
    // Nothing goes to the clipboard when there is no selection or its string is empty.
    if (!m_selection || m_selection->string().isEmpty())
        return;
    QApplication::clipboard()->setText(m_selection->string());
}

PDFSelection PDFView::selectionBetween(const QPointF& fromView, const QPointF& toView) const
{
    // nearest lets a drag that starts or ends in a gap between pages still select.
    int first = pageIndexForPoint(fromView, true);
    int last = pageIndexForPoint(toView, true);
    if (first < 0 || last < 0 || !m_document)
        return {};
    QPointF from = fromView;
    QPointF to = toView;
    // Dragging upward across pages swaps the ends, so lines are gathered in page order.
    if (first > last) {
        std::swap(first, last);
        std::swap(from, to);
    }
    std::vector<PDFSelectionLine> lines;
    for (int index = first; index <= last; ++index) {
        const PDFPage page = m_document->pageAtIndex(index);
        const PageGeometry& geometry = m_geometry[static_cast<size_t>(index)];
        const QTransform toPage = geometry.toDisplay.inverted();
        // Pages between the ends are selected whole, from their top left to their bottom right.
        const QPointF start = index == first ? convertPointToPage(from, page) : toPage.map(QPointF(0, 0));
        // On inner pages, the ends are the corners of the display rectangle, taken back to page
        // space.
        const QPointF end = index == last ? convertPointToPage(to, page)
                                          : toPage.map(QPointF(geometry.displaySize.width(), geometry.displaySize.height()));
        const PDFSelection piece = page.selectionFromPoint(start, end);
        lines.insert(lines.end(), piece.lines().begin(), piece.lines().end());
    }
    return PDFSelection(std::move(lines));
}

// MARK: Links

const std::vector<PDFLink>& PDFView::linksOfPage(int index)
{
    // Links are read from the document on first use and kept until setDocument, layoutDocumentView
    // or setNeedsDisplay clears the map. The returned reference stays valid until then, since
    // inserting into a std::map does not move existing entries.
    auto it = m_links.find(index);
    if (it == m_links.end())
        it = m_links.emplace(index, m_document ? m_document->pageAtIndex(index).links() : std::vector<PDFLink>{}).first;
    return it->second;
}

std::optional<PDFLink> PDFView::linkAt(const QPointF& viewPoint)
{
    const int index = pageIndexForPoint(viewPoint, false);
    if (index < 0)
        return std::nullopt;
    const QPointF pagePoint = pageToViewTransform(index).inverted().map(viewPoint);
    const auto& links = linksOfPage(index);
    // Searched from the back, so where links overlap, the last one listed wins.
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        if (it->bounds.contains(pagePoint))
            return *it;
    }
    return std::nullopt;
}

void PDFView::activateLink(const PDFLink& link)
{
    // An internal destination is followed in the view; only links without one can open anything
    // outside.
    if (link.destination) {
        goToDestination(*link.destination);
        return;
    }
    if (!link.isExternal())
        return;
    // Only the web and mail: anything else (file:, javascript:, launch targets) could run or open
    // something on this computer.
    const QUrl url(link.uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")))
        QDesktopServices::openUrl(url);
}

// MARK: Events

void PDFView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // With auto-scaling, the new fit is applied anchored at the top centre; otherwise only the
    // layout follows the new viewport size.
    if (m_autoScales && !m_geometry.empty())
        applyScale(effectiveScaleFor(viewport()->width()), QPointF(viewport()->width() / 2.0, 0));
    else
        relayout();
    keepContentStillOnScreen();
}

void PDFView::keepContentStillOnScreen()
{
    // A bar or banner that comes or goes above the view moves its top edge within the window; the
    // pages stay where they are on screen, so that the next click lands where the user aimed.
    const int top = isVisible() ? mapTo(window(), QPoint(0, 0)).y() : 0;
    if (isVisible() && m_windowTop && top != *m_windowTop) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (top - *m_windowTop));
    }
    m_windowTop = isVisible() ? std::optional<int>(top) : std::nullopt;
}

void PDFView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // A move to a screen of another pixel density needs new rasters.
    viewport()->update();
}

void PDFView::keyPressEvent(QKeyEvent* event)
{
    // Copy is checked before the arrow and page keys.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int direction = event->key() == Qt::Key_Up ? -1 : 1;
        // In the one-row modes, an arrow at the end of the bar turns the page instead of
        // scrolling.
        if (!turnPageAtEnd(direction))
            verticalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (horizontalScrollBar()->maximum() > 0) {
            horizontalScrollBar()->triggerAction(direction < 0 ? QAbstractSlider::SliderSingleStepSub
                                                               : QAbstractSlider::SliderSingleStepAdd);
        } else {
            // Nothing to scroll sideways: step through the pages (a row at a time side by side).
            const int step = isTwoUp(m_displayMode) ? 2 : 1;
            // The index is clamped into the page range, and the two-up modes step by two.
            goToPageIndex(std::clamp(m_currentPage + direction * step, 0, static_cast<int>(m_geometry.size()) - 1));
        }
        return;
    }
    case Qt::Key_PageUp:
        scrollPageBy(-1);
        return;
    case Qt::Key_PageDown:
        scrollPageBy(1);
        return;
    case Qt::Key_Space:
        scrollPageBy(shift ? -1 : 1);
        return;
    case Qt::Key_Home:
        // Home and End go to the first or last page, then to the very top or bottom of the scroll
        // range.
        goToPageIndex(0);
        verticalScrollBar()->setValue(0);
        return;
    case Qt::Key_End:
        goToPageIndex(static_cast<int>(m_geometry.size()) - 1);
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
        return;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PDFView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl with the wheel zooms around the pointer: one 120-unit notch multiplies the scale by
        // 1.2, two notches by 1.44, and one notch back divides by 1.2.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            zoomAround(event->position(), m_scaleFactor * std::pow(1.2, steps));
        event->accept();
        return;
    }
    const int delta = event->angleDelta().y();
    // Wheel down has a negative delta and means forward; in the one-row modes it turns the page at
    // the end of the bar.
    if (delta != 0 && turnPageAtEnd(delta < 0 ? 1 : -1)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void PDFView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // A press remembers the link under it and where it began; a press off any link drops the
    // selection.
    m_pressedLink = linkAt(event->position());
    m_dragStart = event->position();
    m_dragging = false;
    if (!m_pressedLink)
        clearSelection();
}

void PDFView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragStart && (event->buttons() & Qt::LeftButton)) {
        // Movement under the drag distance still counts as a click. Once a drag starts, the
        // pressed link is forgotten, so the release will not follow it.
        if (!m_dragging && (event->position() - *m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragging = true;
            m_pressedLink.reset();
        }
        if (m_dragging)
            setCurrentSelection(selectionBetween(*m_dragStart, event->position()), false);
        return;
    }
    // Without a drag, the cursor shows what lies under the pointer: a hand on links, a text cursor
    // on pages.
    if (linkAt(event->position()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else if (pageIndexForPoint(event->position(), false) >= 0)
        viewport()->setCursor(Qt::IBeamCursor);
    else
        viewport()->unsetCursor();
}

void PDFView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // The press state is cleared before anything else, so a link that scrolls the view starts with
    // no press pending.
    const std::optional<PDFLink> pressed = std::move(m_pressedLink);
    m_pressedLink.reset();
    const bool dragged = m_dragging;
    m_dragStart.reset();
    m_dragging = false;
    if (pressed && !dragged) {
        const std::optional<PDFLink> released = linkAt(event->position());
        // A link opens only when no drag happened and the release lands on the link that was
        // pressed, matched by bounds.
        if (released && released->bounds == pressed->bounds)
            activateLink(*released);
    }
    // Text selected with the mouse is the desktop's primary selection (middle-click pastes it).
    QClipboard* clipboard = QApplication::clipboard();
    if (dragged && m_selection && !m_selection->string().isEmpty() && clipboard->supportsSelection())
        clipboard->setText(m_selection->string(), QClipboard::Selection);
}

// MARK: Drawing

void PDFView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    if (!m_document)
        return;
    const QRectF seen(viewToContent(QPointF(0, 0)), QSizeF(viewport()->size()));
    std::set<int> shown;
    // Only pages meeting both the visible content rectangle and the dirty rectangle are painted,
    // and their indices limit the highlight pass.
    for (int index : m_layout.pagesIn(seen)) {
        const QRectF rect = pageRectInView(index);
        if (!rect.intersects(event->rect()))
            continue;
        paintPage(painter, index, rect);
        shown.insert(index);
    }
    // Antialiasing is off for the highlight and selection fills.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Search results in yellow, the selection in the system's selection colour above them.
    const QColor highlight(255, 222, 40, 110);
    for (int index : shown) {
        auto it = m_highlightRects.find(index);
        if (it == m_highlightRects.end())
            continue;
        const QTransform toView = pageToViewTransform(index);
        for (const QRectF& rect : it->second)
            painter.fillRect(toView.mapRect(rect), highlight);
    }
    if (m_selection) {
        QColor selected = palette().color(QPalette::Active, QPalette::Highlight);
        selected.setAlpha(90);
        paintSelection(painter, *m_selection, selected);
    }
    drawOverlay(painter);
    // Every paint schedules a rendering pass for what is now in sight.
    scheduleRendering();
}

void PDFView::paintSelection(QPainter& painter, const PDFSelection& selection, const QColor& color)
{
    // Lines on pages not laid out are skipped, and rectangles outside the viewport are not filled.
    const QRectF seen(QPointF(0, 0), QSizeF(viewport()->size()));
    for (const PDFSelectionLine& line : selection.lines()) {
        const int index = pageIndexOf(line.page);
        if (index < 0 || !m_layout.isShown(index))
            continue;
        const QRectF rect = pageToViewTransform(index).mapRect(line.bounds);
        if (rect.intersects(seen))
            painter.fillRect(rect, color);
    }
}

// Draws nothing; paintEvent calls it last, above the highlights and selection.
void PDFView::drawOverlay(QPainter&)
{
}

void PDFView::paintPage(QPainter& painter, int index, const QRectF& viewRect)
{
    if (m_pageShadows) {
        // Only the rim around the page: blending the rings under the opaque page cost several
        // milliseconds on every paint.
        const QRect page = viewRect.toAlignedRect();
        // Four rings, each shifted 2 pixels down, with the page itself subtracted; alpha grows
        // from 10 on the outer ring to 34 on the inner one.
        for (int ring = 4; ring >= 1; --ring) {
            const QRegion rim = QRegion(page.adjusted(-ring, -ring + 2, ring, ring + 2)).subtracted(page);
            for (const QRect& part : rim)
                painter.fillRect(part, QColor(0, 0, 0, 10 + (4 - ring) * 8));
        }
    }
    painter.fillRect(viewRect, Qt::white);

    const double dpr = viewport()->devicePixelRatioF();
    const double deviceScale = devicePixelsPerPoint();
    const qint64 scaleKey = PDFPageImageCache::Key::scaleKey(deviceScale);
    const quint64 revision = pageRevision(index);
    // Device-pixel corner of the page, so that images land on whole device pixels and stay sharp.
    const QPointF origin(std::round(viewRect.left() * dpr) / dpr, std::round(viewRect.top() * dpr) / dpr);
    // The image is taken by value, so its pixel ratio is set on this copy; with that ratio, one
    // image pixel maps to one device pixel.
    auto drawExact = [&](QImage image, const QPointF& at) {
        image.setDevicePixelRatio(dpr);
        painter.drawImage(at, image);
    };
    PDFPageImageCache::Key key{m_documentSerial, index, scaleKey, revision, QRect()};
    // Lookups go in this order: the whole-page raster at this exact scale and revision, else a
    // stretched image of the page at another scale, then tiles when the page is large.
    if (auto image = m_cache.find(key)) {
        drawExact(*image, origin);
        return;
    }
    // Stand-in while the exact raster renders: any image of the page, stretched.
    if (auto image = m_cache.anyImageOfPage(m_documentSerial, index, scaleKey)) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(viewRect, *image);
        painter.restore();
    }
    const QSizeF devicePage = m_geometry[static_cast<size_t>(index)].displaySize * m_scaleFactor * dpr;
    // Pages whose area is at or under tilingThresholdPixels device pixels are drawn only as whole
    // pages.
    if (devicePage.width() * devicePage.height() <= tilingThresholdPixels)
        return;
    // Tiles of the visible part.
    for (const QRect& tile : tilesFor(index, QRectF(QPointF(0, 0), QSizeF(viewport()->size())))) {
        // Tiles share the whole-page key apart from the tile rectangle, which is in device pixels
        // from the page corner; hence the division by dpr.
        key.tile = tile;
        if (auto image = m_cache.find(key))
            drawExact(*image, origin + QPointF(tile.topLeft()) / dpr);
    }
}

} // namespace trelk
