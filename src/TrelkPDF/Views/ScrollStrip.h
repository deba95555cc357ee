#pragma once

#include "Views/CoalescedCall.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>

class QToolButton;

namespace trelk {

// A row of controls that may be wider than its place (the tab strip, the markup ribbon, the
// organizer's action bar). While the row does not fit, a chevron button at each edge scrolls it by
// most of its width (held down, it keeps scrolling), the end reached greys its button, and the
// wheel over the row moves it sideways; nothing of the row is out of the mouse's reach.
class ScrollStrip : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int edgeButtonWidth = 20;

    explicit ScrollStrip(QWidget* parent = nullptr);

    // The colour behind the row and its edge buttons.
    void setStripBackground(const QColor& color);

    QToolButton* backwardButton() const { return m_backward; }
    QToolButton* forwardButton() const { return m_forward; }
    // Whether the row is wider than the strip (the edge buttons show).
    bool overflows() const;

    // Scrolls so that the child of the row is wholly in sight, now and once the row has been laid
    // out again (a chip just added has no place yet).
    void scrollToShow(QWidget* child);
    // One click of an edge button: -1 back, +1 forward.
    void scrollByPage(int direction);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void updateEdgeButtons();
    void showTarget();

    QToolButton* m_backward = nullptr;
    QToolButton* m_forward = nullptr;
    QColor m_background;
    QPointer<QWidget> m_target;
    CoalescedCall m_showTargetLater{this, [this] { showTarget(); }};
};

} // namespace trelk
