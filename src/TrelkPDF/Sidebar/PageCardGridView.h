#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/PageThumbnailSource.h"
#include "Views/CoalescedCall.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <optional>

class QMenu;
class QMimeData;

namespace trelk {

class AppWorkspaceState;

// The page drag of one card container: the page being dragged and the identity of that drag. Only
// a drop that carries this identity is a page drag of this container; anything else (files, text,
// a drag of another container or an earlier drag) moves nothing.
struct PageDragState {
    std::optional<int> draggedIndex;
    QUuid token;
};

// The MIME type of the payload that names the drag; the payload also carries the page index as
// plain text (decimal digits, zero-based) for other programs.
inline constexpr const char* pageDragMimeType = "application/x-trelkpdf-page-drag";
// The payload of a drag of page `index`, as the drag source hands it to the system.
QMimeData* makePageDragMimeData(int index, const QUuid& token);

// Moves the remembered dragged page to the card that receives the drop.
class PageReorderDropDelegate {
public:
    PageReorderDropDelegate(int targetIndex, PageDragState& drag, TrelkDocumentSession& session)
        : m_targetIndex(targetIndex), m_drag(drag), m_session(session) {}

    // Whether the data is this container's page drag under way.
    static bool isPageDrag(const QMimeData* data, const PageDragState& drag);
    // Reorders from the remembered index to the target when the data is this container's page drag
    // and the two differ; the remembered index is none afterwards in every case. True when a page
    // was moved.
    bool performDrop(const QMimeData* data);

private:
    int m_targetIndex;
    PageDragState& m_drag;
    TrelkDocumentSession& m_session;
};

// Page cards of the active document, one per page, painted only where they are in sight: the
// sidebar's reorder list (one column) and the page organizer's grid (as many columns as fit).
// A click selects a page and shows it, Ctrl-click and the check mark add or remove it, the context
// menu runs the page commands on the card's page, and dragging a card onto another moves the page.
class PageCardGridView : public QAbstractScrollArea {
    Q_OBJECT

public:
    struct Metrics {
        int padding = 10;
        int rowSpacing = 10;
        int columnSpacing = 0;
        // Zero: one column as wide as the view.
        int minimumCardWidth = 0;
        int maximumCardWidth = 0;
    };
    static Metrics sidebarMetrics() { return Metrics{10, 10, 0, 0, 0}; }
    static Metrics organizerMetrics() { return Metrics{20, 16, 16, 155, 185}; }

    static constexpr int cardPadding = 8;
    static constexpr int pictureLabelSpacing = 5;
    static constexpr int labelHeight = 16;
    static constexpr int cardHeight = cardPadding + PageThumbnailSource::maximumHeight + pictureLabelSpacing + labelHeight + cardPadding;
    static constexpr int checkmarkDiameter = 18;
    static constexpr int checkmarkInset = 5;
    static constexpr QSize placeholderSize{120, 155};
    // How near the top or bottom edge a dragged card scrolls the list.
    static constexpr int autoScrollMargin = 36;

    PageCardGridView(AppWorkspaceState& workspace, TrelkDocumentSession* session, const Metrics& metrics,
                     QWidget* parent = nullptr);
    ~PageCardGridView() override;

    void setSession(TrelkDocumentSession* session);
    TrelkDocumentSession* session() const { return m_session; }
    void setBackgroundColor(const QColor& color);
    PageThumbnailSource& thumbnails() { return m_thumbnails; }

    int columnCount() const;
    int cardWidth() const;
    // Geometry in viewport coordinates; an empty rectangle or -1 outside the cards.
    QRect cardRect(int index) const;
    QRectF pictureRect(int index);
    QRectF checkmarkRect(int index);
    int cardAt(const QPoint& viewportPoint) const;
    void scrollToCard(int index);
    // The first and last card in sight (-1 when none).
    std::pair<int, int> visibleCards() const;

    // The selection callback of a card: additive (Ctrl-click, check mark) adds the page, or removes
    // it when another page stays selected; a plain click selects only that page and shows it.
    void selectPage(int index, bool additive);
    // The context menu of a card; every item acts on the card's own page.
    void fillContextMenu(QMenu& menu, int index);

    // The drag source: remembers the page and gives the payload the drag carries.
    QMimeData* beginPageDrag(int index);
    // The drag ended, dropped anywhere or cancelled: no page is remembered any more.
    void endPageDrag();
    const PageDragState& pageDrag() const { return m_drag; }
    // The drop target of card `targetIndex`.
    bool dropOnCard(const QMimeData* data, int targetIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int pageCount() const;
    int rowHeight() const { return cardHeight + m_metrics.rowSpacing; }
    int gridLeft() const;
    void sessionChanged();
    void updateScrollBars();
    void scheduleRendering();
    void requestRendering();
    void startDrag(int index);
    void autoScrollForDrag(const QPoint& viewportPoint);
    void stopDragAutoScroll();
    void paintCard(QPainter& painter, int index);

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    Metrics m_metrics;
    PageThumbnailSource m_thumbnails;
    QMetaObject::Connection m_sessionConnection;
    PageDragState m_drag;
    QColor m_backgroundColor;
    int m_dropTarget = -1;
    int m_pressedIndex = -1;
    QPoint m_pressPosition;
    int m_lastCurrentPage = -1;
    CoalescedCall m_renderRequest{this, [this] { requestRendering(); }};
    QTimer m_autoScroll;
    int m_autoScrollStep = 0;
};

} // namespace trelk
