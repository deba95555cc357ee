/*
 * Keeps one row widget in a horizontal scroll area and puts a chevron button at each edge. The
 * buttons appear only while the row is wider than the strip. updateEdgeButtons sets the viewport
 * margins, places and enables the buttons, and shows or hides them. It runs whenever the scroll
 * bar's range or value changes, and whenever the strip or its row is shown, laid out again or
 * resized. scrollToShow remembers a target child and scrolls to it at once and again through a
 * coalesced call after later layouts. Any scroll by button or wheel forgets that target, so a
 * later relayout doesn't pull the row back.
 */
#include "Views/ScrollStrip.h"

#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace trelk {

namespace {

// An edge button: a chevron pointing the way the row moves, faded when that end is reached.
class EdgeButton : public QToolButton {
public:
    // `direction` is -1 for the left button and +1 for the right. Auto-repeat re-emits clicked
    // while the button is held: the first repeat comes after 350 ms, then one every 120 ms.
    EdgeButton(int direction, QWidget* parent) : QToolButton(parent), m_direction(direction)
    {
        setAutoRepeat(true);
        setAutoRepeatDelay(350);
        setAutoRepeatInterval(120);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip(direction < 0 ? tr("Scroll Left") : tr("Scroll Right"));
        setAccessibleName(toolTip());
    }
    void setBackground(const QColor& color)
    {
        m_background = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Fills the whole button, so the edge margin it covers shows the strip colour. An invalid
        // colour, meaning none has been set, falls back to the palette's window colour.
        painter.fillRect(rect(), m_background.isValid() ? m_background : palette().window().color());
        QColor ink = palette().windowText().color();
        if (!isEnabled())
            ink.setAlphaF(0.25f);
        else if (isDown())
            ink.setAlphaF(0.6f);
        painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = QRectF(rect()).center();
        const double d = m_direction;
        // The three points form a chevron whose tip is 2.5 px from the centre and whose arms are
        // 4.5 px above and below. Multiplying x by `d` mirrors it, so -1 points left and +1 points
        // right.
        painter.drawPolyline(QPolygonF({c + QPointF(-2 * d, -4.5), c + QPointF(2.5 * d, 0), c + QPointF(-2 * d, 4.5)}));
    }

private:
    int m_direction;
    QColor m_background;
};

} // namespace

ScrollStrip::ScrollStrip(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    // A row of buttons for the mouse: the keyboard stays with the pages.
    setFocusPolicy(Qt::NoFocus);
    auto* backward = new EdgeButton(-1, this);
    auto* forward = new EdgeButton(1, this);
    m_backward = backward;
    m_forward = forward;
    // Both buttons stay hidden until updateEdgeButtons finds that the row overflows.
    for (QToolButton* button : {m_backward, m_forward})
        button->hide();
    connect(m_backward, &QToolButton::clicked, this, [this] { scrollByPage(-1); });
    connect(m_forward, &QToolButton::clicked, this, [this] { scrollByPage(1); });
    // A range change follows the row's width, and a value change follows the scroll position, so
    // each button's enabled state tracks the end it faces.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &ScrollStrip::updateEdgeButtons);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &ScrollStrip::updateEdgeButtons);
}

void ScrollStrip::setStripBackground(const QColor& color)
{
    m_background = color;
    // These casts rely on the constructor having created both buttons as EdgeButton.
    static_cast<EdgeButton*>(m_backward)->setBackground(color);
    static_cast<EdgeButton*>(m_forward)->setBackground(color);
    QPalette shade = viewport()->palette();
    shade.setColor(QPalette::Window, color);
    viewport()->setPalette(shade);
    // Without auto-fill, the Window colour set just above would not be painted behind the row.
    viewport()->setAutoFillBackground(true);
}

bool ScrollStrip::overflows() const
{
    const QWidget* row = widget();
    // Uses the row's minimum size hint, because widgetResizable stretches the row to the viewport.
    // It compares against the full contents width, so adding the 20 px margins does not change the
    // answer. Example: a hint of 300 in a 290-wide strip overflows, leaving a 250-wide viewport
    // that scrolls over 50 px.
    return row && row->minimumSizeHint().width() > contentsRect().width();
}

void ScrollStrip::updateEdgeButtons()
{
    const bool overflow = overflows();
    const int margin = overflow ? edgeButtonWidth : 0;
    // Margins are set only when they change, because each change relayouts the viewport.
    if (viewportMargins().left() != margin)
        setViewportMargins(margin, 0, margin, 0);
    const QRect area = contentsRect();
    m_backward->setGeometry(area.left(), area.top(), edgeButtonWidth, area.height());
    // right() is inclusive, so +1 gives the outer edge. For a contents area spanning x 0..289, the
    // forward button starts at x 270.
    m_forward->setGeometry(area.right() + 1 - edgeButtonWidth, area.top(), edgeButtonWidth, area.height());
    const QScrollBar* bar = horizontalScrollBar();
    // At either end of the range, the button facing that end disables, and paintEvent draws it at
    // 25% alpha.
    m_backward->setEnabled(bar->value() > bar->minimum());
    m_forward->setEnabled(bar->value() < bar->maximum());
    m_backward->setVisible(overflow);
    m_forward->setVisible(overflow);
    // Raised so the buttons stay above the viewport.
    m_backward->raise();
    m_forward->raise();
}

void ScrollStrip::scrollByPage(int direction)
{
    // A manual scroll gives up the kept child, so a later relayout doesn't snap the row back to
    // it.
    m_target = nullptr;
    QScrollBar* bar = horizontalScrollBar();
    // Scrolls by three quarters of the viewport, never less than 40 px: a 200 px viewport moves
    // 150 px. setValue clamps the result to the scroll bar's range.
    const int step = std::max(40, viewport()->width() * 3 / 4);
    bar->setValue(bar->value() + direction * step);
}

void ScrollStrip::scrollToShow(QWidget* child)
{
    m_target = child;
    // Runs once now, and again from the coalesced call after the row's layout has placed the new
    // child.
    showTarget();
    m_showTargetLater.schedule();
}

void ScrollStrip::showTarget()
{
    // The QPointer is null once the child is deleted. A child that is no longer inside the row is
    // ignored.
    if (!m_target || !widget() || !widget()->isAncestorOf(m_target))
        return;
    // Activating the layout first gives the child its current geometry before the visible area is
    // worked out.
    if (QLayout* layout = widget()->layout())
        layout->activate();
    // Zero margins: the child's edges may meet the viewport's edges.
    ensureWidgetVisible(m_target, 0, 0);
}

bool ScrollStrip::event(QEvent* event)
{
    // The base class handles the event first, so the layout and scroll range are current when the
    // buttons are placed.
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        updateEdgeButtons();
    return handled;
}

bool ScrollStrip::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // The row was laid out again (a chip came, went or grew): the buttons and the kept child follow.
    if (watched == widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        updateEdgeButtons();
        // After the row's own layout has placed its children at the new size.
        m_showTargetLater.schedule();
    }
    return handled;
}

void ScrollStrip::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateEdgeButtons();
    m_showTargetLater.schedule();
}

void ScrollStrip::wheelEvent(QWheelEvent* event)
{
    // The row only moves sideways: a vertical wheel moves it too.
    const QPoint delta = event->angleDelta();
    // Takes whichever wheel axis moved more. A mostly vertical wheel therefore still scrolls the
    // row.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // The event is ignored with no movement or no overflow, so an enclosing widget can take it.
    if (step == 0 || !overflows()) {
        event->ignore();
        return;
    }
    m_target = nullptr;
    QScrollBar* bar = horizontalScrollBar();
    // Half the angle delta in pixels: one 120-unit notch away from the user moves the row 60 px
    // back toward its start.
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

} // namespace trelk
