#pragma once

#include "PDF/PDFRenderService.h"
#include "Views/CoalescedCall.h"
#include "Views/PDFPageImageCache.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QSize>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

class PDFView;

// A vertical strip of page thumbnails that follows a page view: its document, its current page
// and its render service. Thumbnails render lazily, only for the cells in sight and a screen
// around them. Clicking a thumbnail shows that page in the page view.
class PDFThumbnailView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int cellSpacing = 10;
    static constexpr int labelHeight = 18;

    explicit PDFThumbnailView(QWidget* parent = nullptr);
    ~PDFThumbnailView() override;

    PDFView* pdfView() const { return m_pdfView; }
    void setPDFView(PDFView* view);
    QSize thumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(const QSize& size);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The pages marked as selected; without a selection of its own the strip marks the page view's
    // current page.
    void setSelectedPages(const std::set<int>& pages);
    std::set<int> selectedPages() const;

    // Thumbnails whose page changed render again.
    void setNeedsDisplay();

    // Where a page's cell is, in viewport coordinates; the page under a viewport point or -1.
    QRect cellRect(int index) const;
    int pageAt(const QPoint& viewportPoint) const;
    // Where the thumbnail image of a page is drawn inside its cell.
    QRectF imageRect(int index) const;
    int pendingRenderCount() const { return static_cast<int>(m_pending.size()); }
    bool hasThumbnail(int index) const;

signals:
    void pageClicked(int index);
    void thumbnailRendered(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void onRendered(quint64 ticket, const PDFRenderService::Request& request, quint64 revision, const QImage& image);
    void onFailed(quint64 ticket, const PDFRenderService::Request& request, const QString& message);
    int cellHeight() const { return m_thumbnailSize.height() + labelHeight + cellSpacing; }
    int pageCount() const;
    double thumbnailScale(int index) const;
    void reset();
    void updateScrollBars();
    void scrollToCurrent();
    void scheduleRendering();
    void requestRendering();

    struct Pending {
        PDFPageImageCache::Key key;
    };

    QPointer<PDFView> m_pdfView;
    QSize m_thumbnailSize{144, 186};
    QColor m_backgroundColor;
    std::optional<std::set<int>> m_selectedPages;
    PDFPageImageCache m_cache;
    std::map<quint64, Pending> m_pending;
    std::vector<QMetaObject::Connection> m_connections;
    CoalescedCall m_renderRequest{this, [this] { requestRendering(); }};
};

} // namespace trelk
