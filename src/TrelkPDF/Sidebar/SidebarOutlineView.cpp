/*
 * Turns a PDF outline into a depth-limited tree of OutlineNode and draws it as a scrollable list
 * of rounded rows with chevrons, wrapped titles and page numbers. rows() lays out the shown tree
 * lazily and keeps it until relayout marks it stale, and every geometry helper, the painter and
 * the hit test read that cache. Folding is kept by node address, and an animated foldFraction
 * reveals or hides the children of one entry at a time. Clicking a chevron toggles its entry;
 * clicking elsewhere on a row sends the session's page view to that entry's destination.
 */
#include "Sidebar/SidebarOutlineView.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Theme/TrelkTheme.h"
#include "Views/Motion.h"
#include "Views/PDFView.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace trelk {

namespace {

// Copies one outline entry and copies its children only while levelsLeft is above 1; a value of 1
// keeps the entry and drops all its descendants.
OutlineNode makeNode(const PDFOutline& entry, int pageCount, int levelsLeft)
{
    OutlineNode node;
    node.title = entry.label ? *entry.label : QStringLiteral("Untitled Section");
    node.destination = entry.destination;
    // The label is the 1-based page number, set only when the destination lies inside the
    // document; other entries show no number.
    if (entry.destination && entry.destination->pageIndex >= 0 && entry.destination->pageIndex < pageCount)
        node.pageLabel = QString::number(entry.destination->pageIndex + 1);
    if (levelsLeft > 1) {
        node.children.reserve(entry.children.size());
        for (const PDFOutline& child : entry.children)
            node.children.push_back(makeNode(child, pageCount, levelsLeft - 1));
    }
    return node;
}

// Lines of `text` at `width` in `font`, at most `maximumLines`, the last one elided when cut.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maximumLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // Once maximumLines - 1 lines are taken, the whole rest of the text goes into one elided last
    // line. With 2, a long title shows one wrapped line followed by the remainder cut with an
    // ellipsis.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Width is held at 1 or more so a collapsed viewport still lays out text.
        line.setLineWidth(std::max(1, width));
        if (lines.size() == maximumLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, std::max(1, width));
            break;
        }
        // Trimmed so the space at a wrap point does not show at the ends of a line.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

} // namespace

std::vector<OutlineNode> buildOutlineNodes(const std::optional<PDFOutline>& root, const PDFDocument& document, int maximumDepth)
{
    std::vector<OutlineNode> nodes;
    // The root entry itself is not shown; its children form the top level.
    if (!root || maximumDepth < 1)
        return nodes;
    const int pageCount = document.pageCount();
    nodes.reserve(root->children.size());
    for (const PDFOutline& child : root->children)
        nodes.push_back(makeNode(child, pageCount, maximumDepth));
    return nodes;
}

SidebarOutlineView::SidebarOutlineView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent fills the whole exposed area, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
}

void SidebarOutlineView::setSession(TrelkDocumentSession* session)
{
    m_session = session;
}

void SidebarOutlineView::setNodes(std::vector<OutlineNode> nodes)
{
    m_nodes = std::move(nodes);
    // Folding is stored by node address and the new vector holds new nodes, so the old entries and
    // any running fold have to go.
    m_folded.clear();
    m_folding = nullptr;
    verticalScrollBar()->setValue(0);
    relayout();
}

void SidebarOutlineView::setExpanded(const OutlineNode& node, bool expanded)
{
    if (expanded)
        m_folded.erase(&node);
    else
        m_folded.insert(&node);
    // A leaf has nothing to reveal, so its state changes without animating.
    if (node.children.empty()) {
        relayout();
        return;
    }
    m_folding = &node;
    // Unfolding starts with the children fully hidden and folding starts with them fully shown.
    // m_folded is already updated, and rows() lays out the folding entry's children regardless of
    // it.
    m_foldFraction = expanded ? 0.0 : 1.0;
    relayout();
    // When the animation ends, the entry leaves the folding path, and from then on m_folded
    // decides whether its children show whole or not at all.
    Motion::animate(this, "foldFraction", m_foldFraction, expanded ? 1.0 : 0.0, [this] {
        m_folding = nullptr;
        m_foldFraction = 1;
        relayout();
    });
}

void SidebarOutlineView::setFoldFraction(double fraction)
{
    m_foldFraction = fraction;
    relayout();
}

QFont SidebarOutlineView::titleFont(int depth) const
{
    QFont font = this->font();
    font.setPixelSize(12);
    // Top-level titles use demibold, deeper ones normal weight.
    font.setWeight(depth == 0 ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont SidebarOutlineView::pageLabelFont() const
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    return font;
}

int SidebarOutlineView::titleHeight(const OutlineNode& node, int depth, int width) const
{
    const QFont font = titleFont(depth);
    // Titles take at most two lines, so a row's text is one or two line spacings high.
    return static_cast<int>(wrappedLines(node.title, font, width, 2).size()) * QFontMetrics(font).lineSpacing();
}

void SidebarOutlineView::relayout()
{
    // Marks the cache stale; rows() rebuilds it straight away so the scroll range matches the new
    // content height.
    m_layoutValid = false;
    const std::vector<Row>& laidOut = rows();
    // Content height is the last row's bottom plus the bottom padding; with no rows it is 0, which
    // leaves the scroll range empty.
    const int content = laidOut.empty() ? 0 : laidOut.back().rect.bottom() + 1 + padding;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    viewport()->update();
}

const std::vector<SidebarOutlineView::Row>& SidebarOutlineView::rows() const
{
    // Rebuilt only after relayout marks the cache stale, so a change to nodes or folding that
    // skips relayout still sees the old rows.
    if (m_layoutValid)
        return m_rows;
    m_rows.clear();
    const int width = viewport()->width() - 2 * padding;
    const QFontMetrics labelMetrics(pageLabelFont());
    int y = padding;
    int visibleBottom = std::numeric_limits<int>::max();
    const std::function<void(const OutlineNode&, int)> add = [&](const OutlineNode& node, int depth) {
        const int labelWidth = node.pageLabel ? labelMetrics.horizontalAdvance(*node.pageLabel) + 4 : 0;
        // Takes off the 6-pixel left inset, the chevron, the 6-pixel gap after it, the 6-pixel
        // right inset, and the page label with its 4-pixel gap. These match what disclosureRect,
        // titleRect and paintEvent remove.
        const int textWidth = width - 12 - depth * indentPerLevel - disclosureWidth - 6 - labelWidth;
        // A row is at least as high as the chevron, plus 5 pixels above and 5 below.
        const int height = std::max(titleHeight(node, depth, textWidth), disclosureWidth) + 10;
        m_rows.push_back(Row{&node, depth, QRect(padding, y, width, height), visibleBottom});
        y += height + rowSpacing;
        if (&node == m_folding) {
            // The children of the entry that folds or unfolds are laid out whole and shown down
            // to the moving edge; the rows after them follow that edge.
            const int top = y;
            const int outerBottom = visibleBottom;
            const size_t first = m_rows.size();
            for (const OutlineNode& child : node.children)
                add(child, depth + 1);
            // For example, children 100 pixels tall at a fraction of 0.4 show their top 40 pixels,
            // and the next row starts 40 pixels below the entry.
            const int shownHeight = static_cast<int>(std::lround((y - top) * m_foldFraction));
            for (size_t index = first; index < m_rows.size(); ++index)
                m_rows[index].visibleBottom = std::min(m_rows[index].visibleBottom, top + shownHeight);
            y = top + shownHeight;
            visibleBottom = outerBottom;
            return;
        }
        // Children of any other entry are laid out only while it is expanded, each with one more
        // level of indent.
        if (isExpanded(node)) {
            for (const OutlineNode& child : node.children)
                add(child, depth + 1);
        }
    };
    for (const OutlineNode& node : m_nodes)
        add(node, 0);
    m_layoutValid = true;
    return m_rows;
}

QRect SidebarOutlineView::rowRect(int row) const
{
    const std::vector<Row>& laidOut = rows();
    if (row < 0 || row >= static_cast<int>(laidOut.size()))
        return {};
    // Rows are stored in content coordinates; subtracting the scroll value gives viewport
    // coordinates.
    return laidOut[static_cast<size_t>(row)].rect.translated(0, -verticalScrollBar()->value());
}

QRect SidebarOutlineView::disclosureRect(int row) const
{
    const QRect rect = rowRect(row);
    if (rect.isEmpty())
        return {};
    const int depth = rows()[static_cast<size_t>(row)].depth;
    // The chevron sits 6 pixels in from the row's left edge plus its level's indent, and 5 pixels
    // down from the row's top.
    return QRect(rect.left() + 6 + depth * indentPerLevel, rect.top() + 5, disclosureWidth, disclosureWidth);
}

QRect SidebarOutlineView::titleRect(int row) const
{
    const QRect disclosure = disclosureRect(row);
    if (disclosure.isEmpty())
        return {};
    const QRect rect = rowRect(row);
    // Runs from 6 pixels after the chevron to 6 pixels short of the row's right edge, with 5
    // pixels off the top and bottom.
    return QRect(disclosure.right() + 1 + 6, rect.top() + 5, rect.right() - 6 - disclosure.right() - 6, rect.height() - 10);
}

int SidebarOutlineView::rowAt(const QPoint& point) const
{
    const std::vector<Row>& laidOut = rows();
    // Converted to content coordinates so it can be compared with the stored rects.
    const QPoint content = point + QPoint(0, verticalScrollBar()->value());
    // Binary search for the first row whose bottom reaches the point's y, relying on rows being
    // stored top to bottom. A point in the spacing between rows, or beside a row, gives -1.
    const auto it = std::lower_bound(laidOut.begin(), laidOut.end(), content.y(),
                                     [](const Row& row, int y) { return row.rect.bottom() < y; });
    if (it == laidOut.end() || !it->rect.contains(content))
        return -1;
    return static_cast<int>(it - laidOut.begin());
}

void SidebarOutlineView::navigate(const OutlineNode& node)
{
    if (!node.destination || !m_session)
        return;
    // The view only moves when the session's page view is a PDFView; the current page index is
    // still set whenever the destination is in range.
    if (auto* view = dynamic_cast<PDFView*>(m_session->pageView()))
        view->goToDestination(*node.destination);
    const int index = node.destination->pageIndex;
    if (index >= 0 && index < m_session->pageCount())
        m_session->setCurrentPageIndex(index);
}

void SidebarOutlineView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A width change rewraps the titles and so changes row heights.
    relayout();
}

// Row positions are worked out from the scroll value at paint time, so scrolling needs only a
// repaint.
void SidebarOutlineView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void SidebarOutlineView::mousePressEvent(QMouseEvent* event)
{
    // Other mouse buttons do nothing here.
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    const int row = rowAt(point);
    if (row < 0)
        return;
    const OutlineNode& node = *rows()[static_cast<size_t>(row)].node;
    // The chevron's hit area is 3 pixels larger on each side. Entries without children have no
    // toggle, so a click on their dot navigates.
    if (!node.children.empty() && disclosureRect(row).adjusted(-3, -3, 3, 3).contains(point)) {
        setExpanded(node, !isExpanded(node));
        return;
    }
    navigate(node);
}

void SidebarOutlineView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), TrelkTheme::alabasterSidebar());
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<Row>& laidOut = rows();
    QColor rowFill = TrelkTheme::paperWhite();
    rowFill.setAlphaF(0.65);
    QColor dot = TrelkTheme::brushedGold();
    dot.setAlphaF(0.45);
    const QFont labelFont = pageLabelFont();
    // Starts from the row under the top of the damaged area; if that point falls in a gap, rowAt
    // gives -1 and the loop starts at row 0.
    for (int index = std::max(0, rowAt(QPoint(padding, event->rect().top()))); index < static_cast<int>(laidOut.size()); ++index) {
        const QRect rect = rowRect(index);
        // Rows lying wholly below the moving fold edge are not drawn.
        if (laidOut[static_cast<size_t>(index)].rect.top() >= laidOut[static_cast<size_t>(index)].visibleBottom)
            continue;
        if (rect.top() > event->rect().bottom())
            break;
        if (rect.bottom() < event->rect().top())
            continue;
        const Row& row = laidOut[static_cast<size_t>(index)];
        if (row.rect.top() >= row.visibleBottom)
            continue;
        // Clips at the row's fold edge, converted to viewport coordinates, so a half-revealed row
        // is cut there.
        painter.setClipRect(QRect(0, 0, viewport()->width(), row.visibleBottom - verticalScrollBar()->value()));
        painter.setPen(Qt::NoPen);
        painter.setBrush(rowFill);
        painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

        const QRectF disclosure = disclosureRect(index);
        if (!row.node->children.empty()) {
            painter.setPen(QPen(TrelkTheme::brushedGold(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            const QPointF c = disclosure.center();
            // A downward chevron marks an open entry and a rightward one a closed entry; leaves
            // get a small gold dot instead.
            if (isExpanded(*row.node))
                painter.drawPolyline(QPolygonF({c + QPointF(-3.5, -1.75), c + QPointF(0, 1.75), c + QPointF(3.5, -1.75)}));
            else
                painter.drawPolyline(QPolygonF({c + QPointF(-1.75, -3.5), c + QPointF(1.75, 0), c + QPointF(-1.75, 3.5)}));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(dot);
            painter.drawEllipse(disclosure.center(), 2, 2);
        }

        QRect title = titleRect(index);
        if (row.node->pageLabel) {
            painter.setFont(labelFont);
            painter.setPen(TrelkTheme::warmMutedInk());
            const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(*row.node->pageLabel);
            painter.drawText(QRect(title.right() - labelWidth, title.top(), labelWidth, QFontMetrics(labelFont).height()),
                             Qt::AlignRight | Qt::AlignTop, *row.node->pageLabel);
            // The title is narrowed by the label and a 4-pixel gap, matching the width rows()
            // wrapped it at, so the same lines come out.
            title.setRight(title.right() - labelWidth - 4);
        }
        const QFont font = titleFont(row.depth);
        painter.setFont(font);
        painter.setPen(TrelkTheme::charcoalInk());
        const int lineSpacing = QFontMetrics(font).lineSpacing();
        int y = title.top();
        for (const QString& line : wrappedLines(row.node->title, font, title.width(), 2)) {
            painter.drawText(QRect(title.left(), y, title.width(), lineSpacing), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineSpacing;
        }
    }
}

} // namespace trelk
