/*
 * Lays out one card per page of a session in a scrolling grid. The card rectangles are computed
 * from the metrics and the scroll position rather than held as widgets, and hit-testing, painting,
 * scrolling and thumbnail requests all derive from the same cardRect arithmetic. Mouse handlers
 * turn clicks into selection changes and start page drags. Each drag carries a fresh UUID plus the
 * page index, and drops are accepted only when that pair matches the drag state this view
 * remembers. Session changes, scrolling, resizing and painting all schedule one coalesced request
 * for the thumbnails of the cards in sight.
 */
#include "Sidebar/PageCardGridView.h"

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/SidebarIcons.h"
#include "Theme/TrelkTheme.h"
#include "Workspace/AppWorkspaceState.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace trelk {

QMimeData* makePageDragMimeData(int index, const QUuid& token)
{
    auto* data = new QMimeData;
    data->setText(QString::number(index));
    // The payload is "<uuid> <index>", with the UUID written without braces; the plain-text part
    // holds only the index.
    data->setData(QString::fromLatin1(pageDragMimeType), token.toByteArray(QUuid::WithoutBraces) + ' ' + QByteArray::number(index));
    return data;
}

bool PageReorderDropDelegate::isPageDrag(const QMimeData* data, const PageDragState& drag)
{
    // Once no drag is remembered, because draggedIndex is empty after endPageDrag or performDrop,
    // every payload is rejected, including one left over from an earlier drag.
    if (!data || !drag.draggedIndex || !data->hasFormat(QString::fromLatin1(pageDragMimeType)))
        return false;
    const QList<QByteArray> parts = data->data(QString::fromLatin1(pageDragMimeType)).split(' ');
    return parts.size() == 2 && QUuid::fromString(QString::fromLatin1(parts[0])) == drag.token
        && parts[1] == QByteArray::number(*drag.draggedIndex);
}

bool PageReorderDropDelegate::performDrop(const QMimeData* data)
{
    const bool isOurs = isPageDrag(data, m_drag);
    const std::optional<int> from = m_drag.draggedIndex;
    // The index is cleared before any check, so an accepted, rejected or same-card drop all leave
    // no page remembered.
    m_drag.draggedIndex.reset();
    // Dropping a card on itself counts as no move and returns false.
    if (!isOurs || !from || *from == m_targetIndex)
        return false;
    m_session.reorderPage(*from, m_targetIndex);
    return true;
}

PageCardGridView::PageCardGridView(AppWorkspaceState& workspace, TrelkDocumentSession* session, const Metrics& metrics,
                                   QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_workspace(workspace)
    , m_metrics(metrics)
    , m_thumbnails(nullptr)
    , m_backgroundColor(TrelkTheme::alabasterSidebar())
{
    setFrameShape(QFrame::NoFrame);
    // With the vertical bar always shown, the viewport width does not change as pages are added or
    // removed, so the column count and card width stay put.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAcceptDrops(true);
    // Drag events arrive at the viewport, which is why it must accept drops too.
    viewport()->setAcceptDrops(true);
    m_autoScroll.setInterval(30);
    connect(&m_autoScroll, &QTimer::timeout, this, [this] {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + m_autoScrollStep);
    });
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(rowHeight() / 4);
    connect(&m_thumbnails, &PageThumbnailSource::thumbnailReady, this, [this](int index) {
        // Only the card whose thumbnail arrived is repainted, not the whole viewport.
        viewport()->update(cardRect(index));
    });
    setSession(session);
}

PageCardGridView::~PageCardGridView() = default;

void PageCardGridView::setSession(TrelkDocumentSession* session)
{
    // Setting the same, already connected session again keeps the scroll position and the drag
    // state.
    if (session == m_session && m_sessionConnection)
        return;
    disconnect(m_sessionConnection);
    m_session = session;
    m_thumbnails.setSession(session);
    // Drag, press and drop-target state hold page indexes of the previous document, so they are
    // reset here.
    m_drag = {};
    m_dropTarget = -1;
    m_pressedIndex = -1;
    m_lastCurrentPage = session ? session->currentPageIndex() : -1;
    if (session)
        m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &PageCardGridView::sessionChanged);
    verticalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    scheduleRendering();
}

void PageCardGridView::sessionChanged()
{
    updateScrollBars();
    // The view scrolls only when the current page itself changes, so edits or selection changes
    // leave the scroll position alone.
    if (m_session && m_session->currentPageIndex() != m_lastCurrentPage) {
        m_lastCurrentPage = m_session->currentPageIndex();
        scrollToCard(m_lastCurrentPage);
    }
    viewport()->update();
    scheduleRendering();
}

void PageCardGridView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    viewport()->update();
}

int PageCardGridView::pageCount() const
{
    return m_session ? m_session->pageCount() : 0;
}

int PageCardGridView::columnCount() const
{
    // With a zero minimum width, as in the sidebar metrics, there is always exactly one column.
    if (m_metrics.minimumCardWidth <= 0)
        return 1;
    const int available = viewport()->width() - 2 * m_metrics.padding;
    // For example, with the organizer metrics (padding 20, spacing 16, minimum 155) and a 600-px
    // viewport, available is 560, giving (560+16)/(155+16) = 3 columns. The extra spacing in the
    // numerator accounts for there being no gap after the last column.
    return std::max(1, (available + m_metrics.columnSpacing) / (m_metrics.minimumCardWidth + m_metrics.columnSpacing));
}

int PageCardGridView::cardWidth() const
{
    const int available = viewport()->width() - 2 * m_metrics.padding;
    if (m_metrics.minimumCardWidth <= 0)
        return std::max(1, available);
    const int columns = columnCount();
    const int share = (available - (columns - 1) * m_metrics.columnSpacing) / columns;
    // Continuing the example, share is (560-2*16)/3 = 176, which lies within 155..185, so the card
    // width is 176.
    return std::clamp(share, m_metrics.minimumCardWidth, m_metrics.maximumCardWidth);
}

int PageCardGridView::gridLeft() const
{
    const int columns = columnCount();
    const int used = columns * cardWidth() + (columns - 1) * m_metrics.columnSpacing;
    // The grid is centred, but never closer than padding to the left edge. For 600 px, used is
    // 3*176+2*16 = 560, so the left edge is max(20, 20) = 20.
    return std::max(m_metrics.padding, (viewport()->width() - used) / 2);
}

QRect PageCardGridView::cardRect(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    const int columns = columnCount();
    const int row = index / columns;
    const int column = index % columns;
    const int x = gridLeft() + column * (cardWidth() + m_metrics.columnSpacing);
    // y is in viewport coordinates, so a card above the visible area has a negative top.
    const int y = m_metrics.padding + row * rowHeight() - verticalScrollBar()->value();
    return QRect(x, y, cardWidth(), cardHeight);
}

QRectF PageCardGridView::pictureRect(int index)
{
    const QRect card = cardRect(index);
    if (card.isEmpty())
        return {};
    const double dpr = viewport()->devicePixelRatioF();
    QSizeF size = placeholderSize;
    if (const std::optional<QImage> image = m_thumbnails.thumbnail(index, dpr)) {
        const QSizeF limit(std::min(PageThumbnailSource::maximumWidth, card.width() - 2 * cardPadding),
                           PageThumbnailSource::maximumHeight);
        // The thumbnail's logical size (its pixels divided by its own pixel ratio) is fitted
        // inside the limit while keeping its aspect ratio; without a thumbnail the placeholder
        // size is used as is.
        size = (QSizeF(image->size()) / image->devicePixelRatio()).scaled(limit, Qt::KeepAspectRatio);
    }
    const double x = card.left() + (card.width() - size.width()) / 2;
    // The picture is centred vertically within a slot of maximumHeight below the card padding, so
    // labels of cards in a row line up whatever the page shapes.
    const double y = card.top() + cardPadding + (PageThumbnailSource::maximumHeight - size.height()) / 2;
    // The origin is rounded so the picture's edges fall on whole pixels.
    return QRectF(QPointF(std::round(x), std::round(y)), size);
}

QRectF PageCardGridView::checkmarkRect(int index)
{
    const QRectF picture = pictureRect(index);
    if (picture.isEmpty())
        return {};
    // The check mark sits in the picture's top-right corner, inset by checkmarkInset on both
    // sides.
    return QRectF(picture.right() - checkmarkInset - checkmarkDiameter, picture.top() + checkmarkInset, checkmarkDiameter,
                  checkmarkDiameter);
}

int PageCardGridView::cardAt(const QPoint& point) const
{
    const int count = pageCount();
    if (count == 0)
        return -1;
    // The point is converted to content coordinates relative to the first row to find the row
    // directly. Only that row's columns are then tested, so points in the spacing between cards
    // return -1.
    const int y = point.y() + verticalScrollBar()->value() - m_metrics.padding;
    if (y < 0)
        return -1;
    const int row = y / rowHeight();
    const int columns = columnCount();
    for (int column = 0; column < columns; ++column) {
        const int index = row * columns + column;
        if (index < count && cardRect(index).contains(point))
            return index;
    }
    return -1;
}

std::pair<int, int> PageCardGridView::visibleCards() const
{
    const int count = pageCount();
    if (count == 0)
        return {-1, -1};
    const int columns = columnCount();
    const int top = verticalScrollBar()->value() - m_metrics.padding;
    // top can be negative near the start of the list; integer division then truncates toward zero,
    // and the max keeps the row at 0.
    const int firstRow = std::max(0, top / rowHeight());
    const int lastRow = std::max(0, (top + viewport()->height()) / rowHeight());
    // For example, with 3 columns, 20 pages and rows 2 to 4 in sight, the result is cards 6 to 14;
    // the last index is clamped to 19 when near the end of the list.
    return {std::min(count - 1, firstRow * columns), std::min(count - 1, (lastRow + 1) * columns - 1)};
}

void PageCardGridView::scrollToCard(int index)
{
    const QRect card = cardRect(index);
    if (card.isEmpty())
        return;
    // A card above the view is scrolled to rowSpacing below the top edge, and one below the view
    // to rowSpacing above the bottom edge; a card already in sight does not move the view.
    if (card.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + card.top() - m_metrics.rowSpacing);
    else if (card.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + card.bottom() - viewport()->height() + m_metrics.rowSpacing);
}

void PageCardGridView::updateScrollBars()
{
    // Rounds the row count up, so for example 7 pages in 3 columns give 3 rows.
    const int rows = (pageCount() + columnCount() - 1) / columnCount();
    // Padding appears on both ends, but the spacing after the last row is removed.
    const int content = rows == 0 ? 0 : 2 * m_metrics.padding + rows * rowHeight() - m_metrics.rowSpacing;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
}

void PageCardGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    scheduleRendering();
}

void PageCardGridView::scrollContentsBy(int, int)
{
    viewport()->update();
    scheduleRendering();
}

void PageCardGridView::scheduleRendering()
{
    m_renderRequest.schedule();
}

void PageCardGridView::requestRendering()
{
    const auto [first, last] = visibleCards();
    // Nothing is requested while the view is hidden or the document has no pages.
    if (first < 0 || !isVisible())
        return;
    // A screen of cards ahead on either side, so that scrolling finds them drawn.
    m_thumbnails.requestPages(first, last, last - first + 1, viewport()->devicePixelRatioF());
}

// Selection and the context menu.

void PageCardGridView::selectPage(int index, bool additive)
{
    if (!m_session || index < 0 || index >= pageCount())
        return;
    if (additive) {
        // Additive clicks toggle the page, but the last selected page is never removed. For
        // example, {2} with Ctrl on 2 stays {2}, while {2,5} with Ctrl on 5 becomes {2}.
        std::set<int> selection = m_session->selectedPageIndices();
        if (selection.contains(index) && selection.size() >= 2)
            selection.erase(index);
        else
            selection.insert(index);
        m_session->setSelectedPageIndices(selection);
        return;
    }
    m_session->setSelectedPageIndices({index});
    // A plain click replaces the selection and moves the document to that page.
    m_session->goToPage(index);
}

void PageCardGridView::fillContextMenu(QMenu& menu, int index)
{
    // The actions run later from the menu, so they hold the session through a QPointer and do
    // nothing if it has been destroyed by then.
    QPointer<TrelkDocumentSession> session = m_session;
    if (!session)
        return;
    AppWorkspaceState* workspace = &m_workspace;
    const auto onPage = [session, index](auto&& action) {
        return [session, index, action] {
            if (session)
                action(*session, index);
        };
    };
    menu.addAction(QStringLiteral("Rotate Left 90°"), this, onPage([](TrelkDocumentSession& s, int i) {
        // The session commands act on the current or selected pages, so each action first points
        // the selection or current page at the card's own page.
        s.setSelectedPageIndices({i});
        s.rotateCurrentOrSelectedPages(-90);
    }));
    menu.addAction(QStringLiteral("Rotate Right 90°"), this, onPage([](TrelkDocumentSession& s, int i) {
        s.setSelectedPageIndices({i});
        s.rotateCurrentOrSelectedPages(90);
    }));
    menu.addAction(QStringLiteral("Duplicate Page"), this, onPage([](TrelkDocumentSession& s, int i) {
        s.setCurrentPageIndex(i);
        s.duplicateCurrentPage();
    }));
    menu.addAction(QStringLiteral("Insert Blank Page After"), this, onPage([](TrelkDocumentSession& s, int i) {
        s.setCurrentPageIndex(i);
        s.insertBlankPageAfterCurrent();
    }));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Extract to New PDF Tab"), this, onPage([workspace](TrelkDocumentSession& s, int i) {
        s.setSelectedPageIndices({i});
        workspace->extractSelectedPagesToNewTab();
    }));
    menu.addSeparator();
    QAction* remove = menu.addAction(tintedThemeIcon(QStringLiteral("edit-delete"), TrelkTheme::redactCrimson()),
                                     QStringLiteral("Delete Page"), this, onPage([](TrelkDocumentSession& s, int i) {
                                         s.setSelectedPageIndices({i});
                                         s.deleteSelectedOrCurrentPage();
                                     }));
    remove->setObjectName(QStringLiteral("destructive"));
}

void PageCardGridView::contextMenuEvent(QContextMenuEvent* event)
{
    const int index = cardAt(viewport()->mapFrom(this, event->pos()));
    if (index < 0)
        return;
    QMenu menu(this);
    fillContextMenu(menu, index);
    menu.exec(event->globalPos());
}

// Mouse.

void PageCardGridView::mousePressEvent(QMouseEvent* event)
{
    m_pressedIndex = -1;
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int index = cardAt(point);
    if (index < 0)
        return;
    // A press on the check mark toggles the page right away and arms neither a click nor a drag.
    if (checkmarkRect(index).contains(point)) {
        selectPage(index, true);
        return;
    }
    m_pressedIndex = index;
    m_pressPosition = point;
}

void PageCardGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressedIndex < 0 || !(event->buttons() & Qt::LeftButton))
        return;
    // Movement under the platform's drag distance is still treated as a click.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    const int index = m_pressedIndex;
    // Clearing the pressed index means the release that ends the drag does not also select the
    // page.
    m_pressedIndex = -1;
    startDrag(index);
}

void PageCardGridView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedIndex;
    m_pressedIndex = -1;
    // The selection happens only when the left button is released over the same card it was
    // pressed on.
    if (event->button() != Qt::LeftButton || pressed < 0 || cardAt(event->position().toPoint()) != pressed)
        return;
    selectPage(pressed, event->modifiers().testFlag(Qt::ControlModifier));
}

// Dragging.

QMimeData* PageCardGridView::beginPageDrag(int index)
{
    m_drag.draggedIndex = index;
    // A new UUID for each drag makes payloads from earlier drags fail isPageDrag.
    m_drag.token = QUuid::createUuid();
    return makePageDragMimeData(index, m_drag.token);
}

void PageCardGridView::endPageDrag()
{
    stopDragAutoScroll();
    m_drag = {};
    m_dropTarget = -1;
    viewport()->update();
}

void PageCardGridView::startDrag(int index)
{
    // exec blocks until the drag ends, and the view may be destroyed in that time; the guarded
    // pointer shows whether it still exists.
    QPointer<PageCardGridView> self(this);
    auto* drag = new QDrag(this);
    drag->setMimeData(beginPageDrag(index));
    if (std::optional<QImage> image = m_thumbnails.thumbnail(index, devicePixelRatioF())) {
        // The drag image is 72×90 logical pixels, scaled by the device pixel ratio so it stays
        // sharp on high-density screens.
        QPixmap pixmap = QPixmap::fromImage(image->scaled(QSize(72, 90) * devicePixelRatioF(), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        drag->setPixmap(pixmap);
    }
    drag->exec(Qt::MoveAction);
    // Dropped on a card, elsewhere, or cancelled: the next drop must not move this page.
    if (self)
        endPageDrag();
}

bool PageCardGridView::dropOnCard(const QMimeData* data, int targetIndex)
{
    // The drop highlight is removed before the outcome is known, so it disappears even when the
    // drop moves nothing.
    m_dropTarget = -1;
    viewport()->update();
    if (!m_session)
        return false;
    return PageReorderDropDelegate(targetIndex, m_drag, *m_session).performDrop(data);
}

void PageCardGridView::dragEnterEvent(QDragEnterEvent* event)
{
    if (PageReorderDropDelegate::isPageDrag(event->mimeData(), m_drag)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PageCardGridView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool isOurs = PageReorderDropDelegate::isPageDrag(event->mimeData(), m_drag);
    if (isOurs)
        autoScrollForDrag(event->position().toPoint());
    // Foreign drags never get a target, and are therefore never highlighted or accepted.
    const int target = isOurs ? cardAt(event->position().toPoint()) : -1;
    // The view is repainted only when the highlighted card changes, not on every move.
    if (target != m_dropTarget) {
        m_dropTarget = target;
        viewport()->update();
    }
    if (target < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PageCardGridView::autoScrollForDrag(const QPoint& viewportPoint)
{
    // A card held near the top or bottom edge scrolls the list that way, faster the closer it is,
    // and keeps scrolling while it stays there.
    const int height = viewport()->height();
    int step = 0;
    if (viewportPoint.y() < autoScrollMargin)
        step = -(autoScrollMargin - std::max(0, viewportPoint.y()));
    else if (viewportPoint.y() > height - autoScrollMargin)
        step = autoScrollMargin - std::max(0, height - viewportPoint.y());
    // Halving with integer division leaves a dead zone: a pointer 35 px from an edge gives ±1,
    // which becomes 0, and that stops the timer.
    m_autoScrollStep = step / 2;
    if (m_autoScrollStep == 0) {
        m_autoScroll.stop();
        return;
    }
    // The first step is taken at once, and the timer keeps scrolling while the pointer stays
    // still.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + m_autoScrollStep);
    if (!m_autoScroll.isActive())
        m_autoScroll.start();
}

void PageCardGridView::stopDragAutoScroll()
{
    m_autoScrollStep = 0;
    m_autoScroll.stop();
}

void PageCardGridView::dragLeaveEvent(QDragLeaveEvent*)
{
    stopDragAutoScroll();
    m_dropTarget = -1;
    viewport()->update();
}

void PageCardGridView::dropEvent(QDropEvent* event)
{
    stopDragAutoScroll();
    const int target = cardAt(event->position().toPoint());
    if (target >= 0 && dropOnCard(event->mimeData(), target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // The drop is refused when it lands outside every card, or when the delegate finds it is
        // not this view's drag or is a drop onto the same page.
        event->ignore();
    }
}

// Painting.

void PageCardGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    // The viewport is marked as opaque-painting, so the whole exposed area must be filled here.
    painter.fillRect(event->rect(), m_backgroundColor);
    // Thumbnail requests are coalesced, so scheduling on every paint costs only one request per
    // batch.
    scheduleRendering();
    const auto [first, last] = visibleCards();
    if (first < 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    for (int index = first; index <= last; ++index) {
        if (cardRect(index).intersects(event->rect()))
            paintCard(painter, index);
    }
}

void PageCardGridView::paintCard(QPainter& painter, int index)
{
    // The card is inset by one pixel so its outline strokes stay inside cardRect and inside the
    // area that update() repaints.
    const QRectF card = QRectF(cardRect(index)).adjusted(1, 1, -1, -1);
    const bool isCurrent = m_session->currentPageIndex() == index;
    const bool isSelected = m_session->selectedPageIndices().contains(index);

    QColor fill = isSelected ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite();
    if (isSelected)
        fill.setAlphaF(fill.alphaF() * 0.75);
    // The outline gives the current page precedence over the selected state: a thicker gold line
    // for the current page, a warm border for selected pages, and a hairline otherwise.
    QPen outline(isCurrent ? TrelkTheme::brushedGold() : isSelected ? TrelkTheme::warmBorder() : TrelkTheme::hairlineBorder(),
                 isCurrent ? 1.8 : 1.0);
    painter.setPen(outline);
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 8, 8);
    if (index == m_dropTarget) {
        painter.setPen(QPen(TrelkTheme::burnishedGold(), 2.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        // The drop ring is drawn one pixel outside the card outline so it does not cover it.
        painter.drawRoundedRect(card.adjusted(-1, -1, 1, 1), 9, 9);
    }

    // The picture: the page on white, rounded, with a soft shadow.
    const QRectF picture = pictureRect(index);
    QPainterPath rounded;
    rounded.addRoundedRect(picture, 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 14));
    // The shadow is a faint rounded rectangle shifted down 1 px and grown 1 px on each side (2 px
    // at the bottom).
    painter.drawRoundedRect(picture.translated(0, 1).adjusted(-1, -1, 1, 2), 5, 5);
    painter.setBrush(Qt::white);
    painter.drawPath(rounded);
    if (const std::optional<QImage> image = m_thumbnails.thumbnail(index, viewport()->devicePixelRatioF())) {
        painter.save();
        painter.setClipPath(rounded);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The thumbnail is clipped to the rounded path, so its corners match the white backing.
        painter.drawImage(picture, *image);
        painter.restore();
    }

    // The check mark.
    const QRectF check = checkmarkRect(index);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(check);
    const QRectF mark = check.adjusted(2, 2, -2, -2);
    if (isSelected) {
        painter.setBrush(TrelkTheme::brushedGold());
        painter.drawEllipse(mark);
        QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(tick);
        painter.setBrush(Qt::NoBrush);
        const QPointF c = mark.center();
        const double r = mark.width() / 2;
        // The tick's three points are fractions of the inner disc's radius, so the tick scales
        // with checkmarkDiameter.
        painter.drawPolyline(QPolygonF({c + QPointF(-0.45 * r, 0.02 * r), c + QPointF(-0.1 * r, 0.38 * r), c + QPointF(0.48 * r, -0.32 * r)}));
    } else {
        QColor ring = TrelkTheme::warmMutedInk();
        ring.setAlphaF(0.65);
        painter.setPen(QPen(ring, 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark);
    }

    // The label: a grip and "Page N".
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setWeight(isCurrent ? QFont::Bold : QFont::Medium);
    const QString text = QStringLiteral("Page %1").arg(index + 1);
    const QFontMetricsF metrics(font);
    const double gripWidth = 9;
    const double width = gripWidth + 4 + metrics.horizontalAdvance(text);
    // The label is placed from the fixed picture slot, not from the actual picture height, so
    // labels align across cards.
    const double labelTop = card.top() + cardPadding + PageThumbnailSource::maximumHeight + pictureLabelSpacing;
    // The grip, a 4-px gap and the text are centred together as one unit under the card.
    const double left = card.center().x() - width / 2;
    const double middle = labelTop + labelHeight / 2.0;
    painter.setPen(QPen(TrelkTheme::subtleInk(), 1.2, Qt::SolidLine, Qt::RoundCap));
    for (const double dy : {-2.5, 0.0, 2.5})
        painter.drawLine(QPointF(left, middle + dy), QPointF(left + gripWidth, middle + dy));
    painter.setFont(font);
    painter.setPen(isCurrent ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk());
    painter.drawText(QRectF(left + gripWidth + 4, labelTop, width, labelHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
}

} // namespace trelk
