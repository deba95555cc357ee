#pragma once

#include "Document/DocumentPageView.h"
#include "Models/PageDisplayModeOption.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFLink.h"
#include "PDF/PDFOutline.h"
#include "PDF/PDFSelection.h"
#include "Views/CoalescedCall.h"
#include "Views/PDFPageImageCache.h"
#include "Views/PDFPageLayout.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

class PDFRenderService;

// Shows a document's pages in a scrollable area: one page at a time, one continuous column, or
// two pages side by side. Geometry that callers see is in PDF page space (points, y up,
// unrotated); "view" points are the viewport's logical pixels. Pixels come from the core's
// render service off the main thread; a page is drawn white until its image arrives.
class PDFView : public QAbstractScrollArea, public DocumentPageView {
    Q_OBJECT
    Q_INTERFACES(trelk::DocumentPageView)

public:
    static constexpr double minimumScaleFactor = 0.1;
    static constexpr double maximumScaleFactor = 10.0;

    explicit PDFView(QWidget* parent = nullptr);
    ~PDFView() override;

    // DocumentPageView
    void setDocument(const std::shared_ptr<PDFDocument>& document) override;
    void goToPage(const PDFPage& page) override;
    std::optional<PDFSelection> currentSelection() const override;
    void setCurrentSelection(const PDFSelection& selection, bool animate) override;
    void clearSelection() override;
    void goToSelection(const PDFSelection& selection) override;
    void setHighlightedSelections(const std::vector<PDFSelection>& selections) override;
    double scaleFactor() const override { return m_scaleFactor; }
    void setScaleFactor(double scaleFactor) override;
    void setAutoScales(bool autoScales) override;
    void setNeedsDisplay() override;
    void layoutDocumentView() override;

    const std::shared_ptr<PDFDocument>& document() const { return m_document; }
    // An identity for the document shown: a new one for every document set, never reused.
    quint64 documentSerial() const { return m_documentSerial; }

    PageDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(PageDisplayMode mode);
    bool autoScales() const { return m_autoScales; }
    bool displaysPageBreaks() const { return m_displaysPageBreaks; }
    void setDisplaysPageBreaks(bool displays);
    bool displaysAsBook() const { return m_displaysAsBook; }
    void setDisplaysAsBook(bool asBook);
    bool pageShadowsEnabled() const { return m_pageShadows; }
    void enablePageShadows(bool enabled);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    const std::vector<PDFSelection>& highlightedSelections() const { return m_highlightedSelections; }

    // Zooms to `scaleFactor` keeping the page point under `viewPoint` where it is.
    void zoomAround(const QPointF& viewPoint, double scaleFactor);

    PDFPage currentPage() const;
    int currentPageIndex() const { return m_currentPage; }
    void goToPageIndex(int index);
    // Shows the destination's point at the top left of the view (its page's top when it has none).
    void goToDestination(const PDFDestination& destination);

    // The page under a view point; with `nearest`, the closest page when the point is between pages.
    PDFPage pageForPoint(const QPointF& viewPoint, bool nearest) const;
    int pageIndexForPoint(const QPointF& viewPoint, bool nearest) const;
    QPointF convertPointToPage(const QPointF& viewPoint, const PDFPage& page) const;
    QPointF convertPointFromPage(const QPointF& pagePoint, const PDFPage& page) const;
    QRectF convertRectToPage(const QRectF& viewRect, const PDFPage& page) const;
    QRectF convertRectFromPage(const QRectF& pageRect, const PDFPage& page) const;
    // Where a page is in the view (logical pixels); empty when it is not laid out.
    QRectF pageRectInView(int index) const;
    // Page space to view, for a page that is laid out.
    QTransform pageToViewTransform(int index) const;

    // Copies the selected text to the clipboard.
    void copy();

    int pageCount() const { return static_cast<int>(m_geometry.size()); }
    // A page as shown (crop box, rotation, user unit), in points.
    QSizeF pageDisplaySize(int index) const;
    quint64 pageRevision(int index) const;

    const PDFPageLayout& pageLayout() const { return m_layout; }
    PDFRenderService* renderService() const { return m_renderService.get(); }
    const PDFPageImageCache& imageCache() const { return m_cache; }
    // Requests sent to the render service and not yet answered.
    int pendingRenderCount() const { return static_cast<int>(m_pending.size()); }
    // The pages of those requests, in ascending order, each once.
    std::vector<int> pendingRenderPages() const;
    // Whether a page in sight is still being drawn. The pages around them are asked for only
    // afterwards: on a scan each page decodes a large image, and those would take the render
    // threads (and the main thread's display lists) from the pages the user is looking at.
    bool isDrawingPagesInSight() const;

    // Above this many device pixels a page is drawn in tiles of `tileSize` covering only what is seen.
    static constexpr qint64 tilingThresholdPixels = 4'000'000;
    static constexpr int tileSize = 1024;

signals:
    void documentChanged();
    void pageChanged();
    void scaleChanged();
    void displayModeChanged();
    // The pages in sight have been drawn (or their requests withdrawn): pictures of other pages
    // (the thumbnails beside the view) are asked for only then, see isDrawingPagesInSight().
    void pagesInSightDrawn();
    // Page sizes or rotations changed (the pages were laid out again).
    void pagesChanged();
    void selectionChanged();
    // A page image arrived and was drawn.
    void pageRendered(int pageIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Drawn over the pages, in view coordinates, after highlights and the selection.
    virtual void drawOverlay(QPainter& painter);

private:
    struct PageGeometry {
        QSizeF displaySize; // points, as shown
        // Page space to shown points, y down. The engine draws with the page's user unit too, so a
        // raster at n pixels per unit has n pixels per shown point.
        QTransform toDisplay;
    };
    struct PendingRender {
        PDFPageImageCache::Key key;
        quint64 ticket = 0;
        // Asked for a page in sight (not one of the pages around them).
        bool inSight = false;
    };

    void readPageGeometry();
    void relayout();
    void updateScrollBars();
    QPointF contentOffset() const;
    QPointF viewToContent(const QPointF& viewPoint) const;
    QPointF contentToView(const QPointF& contentPoint) const;
    int pageIndexOf(const PDFPage& page) const;
    void setCurrentPageIndex(int index);
    void updateCurrentPageFromScroll();
    void scrollContentTo(const QPointF& contentTopLeft);
    void scrollPageBy(int direction);
    // In the single-page modes, at the top or bottom of the shown page: turns the page (true).
    bool turnPageAtEnd(int direction);
    void keepContentStillOnScreen();
    std::vector<QSizeF> pageDisplaySizes() const;
    // The layout settings of the view at its current scale.
    PDFPageLayout::Options layoutOptions() const;
    double effectiveScaleFor(double viewportWidth) const;
    void applyScale(double scale, const std::optional<QPointF>& anchorView);
    void paintPage(QPainter& painter, int index, const QRectF& viewRect);
    void paintSelection(QPainter& painter, const PDFSelection& selection, const QColor& color);
    void placeHighlights();

    // Rendering through the service.
    double devicePixelsPerPoint() const;
    double wholePageScale(int index) const;
    // The tiles (device pixels of the page's raster) covering a part of the page seen in the view.
    std::vector<QRect> tilesFor(int index, const QRectF& visibleViewRect) const;
    void scheduleRendering();
    void requestRendering();
    // Adds the images the page shows to `inUse` and, with `ask`, asks for those it lacks.
    void requestPage(int index, int priority, const QRectF& visibleViewRect, bool inSight, bool ask,
                     std::set<PDFPageImageCache::Key>& inUse);
    void onRendered(quint64 ticket, const QImage& image, quint64 revision);
    // Forgets an answered request (remembering one that could not be drawn, so that it is not
    // asked for again at once); the last one for the pages in sight brings the requests for the
    // pages around them.
    void endRequest(quint64 ticket, bool failed);
    // Emits pagesInSightDrawn() when the pages in sight are no longer being drawn.
    void noteDrawingInSight();
    void dropPendingOutside(const std::vector<int>& wantedPages);

    // Links and text selection.
    const std::vector<PDFLink>& linksOfPage(int index);
    std::optional<PDFLink> linkAt(const QPointF& viewPoint);
    void activateLink(const PDFLink& link);
    PDFSelection selectionBetween(const QPointF& fromView, const QPointF& toView) const;

    std::shared_ptr<PDFDocument> m_document;
    quint64 m_documentSerial = 0;
    std::vector<PageGeometry> m_geometry;
    PDFPageLayout m_layout;
    PageDisplayMode m_displayMode = PageDisplayMode::singlePageContinuous;
    bool m_autoScales = false;
    double m_scaleFactor = 1.0;
    bool m_displaysPageBreaks = true;
    bool m_displaysAsBook = false;
    bool m_pageShadows = true;
    QColor m_backgroundColor;
    int m_currentPage = 0;
    // Where the view's top edge was in its window at the last resize while shown.
    std::optional<int> m_windowTop;
    // Set while the view scrolls itself to a page, so that the scroll does not choose another one.
    bool m_scrollingToPage = false;

    std::optional<PDFSelection> m_selection;
    std::vector<PDFSelection> m_highlightedSelections;
    // Boxes of the highlighted selections by page index (page space).
    std::map<int, std::vector<QRectF>> m_highlightRects;

    std::unique_ptr<PDFRenderService> m_renderService;
    PDFPageImageCache m_cache;
    std::map<quint64, PendingRender> m_pending;
    // Rasters the service could not draw; asked for again at another zoom or page revision.
    std::set<PDFPageImageCache::Key> m_undrawable;
    // isDrawingPagesInSight() when last noted.
    bool m_drawingInSight = false;
    CoalescedCall m_renderRequest{this, [this] { requestRendering(); }};

    std::map<int, std::vector<PDFLink>> m_links;
    std::optional<PDFLink> m_pressedLink;
    std::optional<QPointF> m_dragStart;
    bool m_dragging = false;
};

} // namespace trelk
