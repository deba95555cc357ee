#pragma once

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFOutline.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QString>

#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

class PDFDocument;

// One entry of the outline as the sidebar shows it.
struct OutlineNode {
    // The entry's label; "Untitled Section" when it has none (an empty label stays empty).
    QString title;
    // One-based number of the page the entry leads to; none when it leads nowhere in the document.
    std::optional<QString> pageLabel;
    std::optional<PDFDestination> destination;
    std::vector<OutlineNode> children;
};

// Entries deeper than this are not shown: a damaged file can nest its outline without end, and a
// deeper row would have no room left for its title.
inline constexpr int maximumOutlineDepth = 10;

// The top-level entries of the outline under `root` (the root itself is not one), each with its
// children down to `maximumDepth` levels in all.
std::vector<OutlineNode> buildOutlineNodes(const std::optional<PDFOutline>& root, const PDFDocument& document,
                                           int maximumDepth = maximumOutlineDepth);

// The outline as a tree of rows that fold; clicking an entry shows its destination.
class SidebarOutlineView : public QAbstractScrollArea {
    Q_OBJECT
    // How much of the folding or unfolding entry's children shows (0 to 1) while it moves.
    Q_PROPERTY(double foldFraction READ foldFraction WRITE setFoldFraction)

public:
    static constexpr int padding = 8;
    static constexpr int rowSpacing = 2;
    static constexpr int indentPerLevel = 14;
    static constexpr int disclosureWidth = 14;

    explicit SidebarOutlineView(QWidget* parent = nullptr);

    void setSession(TrelkDocumentSession* session);
    // Entries to show, every one expanded.
    void setNodes(std::vector<OutlineNode> nodes);
    const std::vector<OutlineNode>& nodes() const { return m_nodes; }

    struct Row {
        const OutlineNode* node = nullptr;
        int depth = 0;
        // In content coordinates (before scrolling).
        QRect rect;
        // Content below this line is hidden (a child of an entry that is folding or unfolding).
        int visibleBottom = std::numeric_limits<int>::max();
    };
    // The rows as laid out now, folded entries' children left out.
    const std::vector<Row>& rows() const;
    // In viewport coordinates.
    QRect rowRect(int row) const;
    QRect disclosureRect(int row) const;
    QRect titleRect(int row) const;
    int rowAt(const QPoint& viewportPoint) const;

    bool isExpanded(const OutlineNode& node) const { return !m_folded.contains(&node); }
    // Folds or unfolds the entry at once; its children slide in or out over 0.15 s.
    void setExpanded(const OutlineNode& node, bool expanded);
    double foldFraction() const { return m_foldFraction; }
    void setFoldFraction(double fraction);
    // The entry button: shows the destination in the page view and makes its page current.
    void navigate(const OutlineNode& node);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void relayout();
    QFont titleFont(int depth) const;
    QFont pageLabelFont() const;
    int titleHeight(const OutlineNode& node, int depth, int width) const;

    QPointer<TrelkDocumentSession> m_session;
    std::vector<OutlineNode> m_nodes;
    std::set<const OutlineNode*> m_folded;
    const OutlineNode* m_folding = nullptr;
    double m_foldFraction = 1;
    mutable std::vector<Row> m_rows;
    mutable bool m_layoutValid = false;
};

} // namespace trelk
