/*
 * A self-deleting text editor shown over the page. The constructor builds a title, an editor and a
 * Cancel / Apply row, and watches both the editor's keys and every mouse press in the program.
 * presentAt sizes and places it, shows it and gives the editor the keyboard focus. Each way out
 * (Apply, Cancel, Ctrl+Return, Escape, an outside click) goes through one close step. That step
 * runs at most once, stops the watching, schedules deletion and then emits saved or cancelled.
 */
#include "Views/InlineAnnotationTextPopover.h"

#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace trelk {

namespace {

constexpr int padding = 14;
constexpr int spacing = 10;
constexpr int cornerRadius = 8;
// Keeps the popover off the edges of the page view.
constexpr int edgeMargin = 4;

// Gives a colour as #rrggbb for the style sheets below; any alpha is dropped.
QString css(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

} // namespace

InlineAnnotationTextPopover::InlineAnnotationTextPopover(const QString& title, const QString& initialText, QWidget* parent)
    : QFrame(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("InlineAnnotationTextPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The page view may follow the desktop's dark scheme; the popover is always light.
    setPalette(QApplication::style()->standardPalette());
    // With no automatic fill, paintEvent's rounded path is the only background, so nothing is
    // painted outside the rounded corners.
    setAutoFillBackground(false);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(spacing);

    m_titleLabel = new QLabel(title, this);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(TrelkTheme::charcoalInk())));
    stack->addWidget(m_titleLabel, 0, Qt::AlignLeft);

    m_editor = new QPlainTextEdit(this);
    m_editor->setPlainText(initialText);
    m_editor->setFixedSize(editorWidth, editorHeight);
    // Tab moves to the buttons instead of typing a tab character into the text.
    m_editor->setTabChangesFocus(true);
    QFont editorFont = m_editor->font();
    editorFont.setPixelSize(13);
    m_editor->setFont(editorFont);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background-color: %2; border: 1px solid %3;"
                                           " border-radius: 6px; padding: 6px; }")
                                .arg(css(TrelkTheme::charcoalInk()), css(TrelkTheme::paperWhite()),
                                     css(TrelkTheme::hairlineBorder())));
    // When editing existing text, the caret starts after it rather than before it.
    m_editor->moveCursor(QTextCursor::End);
    // Watching the editor lets the filter take Ctrl+Return and Escape before the editor turns them
    // into text.
    m_editor->installEventFilter(this);
    stack->addWidget(m_editor);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    TrelkSecondaryButtonStyle(false).apply(m_cancelButton);
    // Tab-only focus: a click on a button does not take the focus away from the editor first.
    m_cancelButton->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_cancelButton);
    m_applyButton = new QPushButton(QStringLiteral("Apply"), this);
    TrelkPrimaryButtonStyle().apply(m_applyButton);
    m_applyButton->setFocusPolicy(Qt::TabFocus);
    m_applyButton->setToolTip(QStringLiteral("Apply (%1)").arg(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText)));
    row->addWidget(m_applyButton);
    stack->addLayout(row);

    connect(m_cancelButton, &QPushButton::clicked, this, &InlineAnnotationTextPopover::cancel);
    connect(m_applyButton, &QPushButton::clicked, this, &InlineAnnotationTextPopover::apply);

    // Clicks anywhere else in the program close the popover without applying it.
    qApp->installEventFilter(this);
}

InlineAnnotationTextPopover::~InlineAnnotationTextPopover()
{
    // Also covers a popover destroyed without passing through close, so the application never
    // keeps a filter pointing at a dead object.
    qApp->removeEventFilter(this);
}

QString InlineAnnotationTextPopover::text() const
{
    return m_editor->toPlainText();
}

void InlineAnnotationTextPopover::presentAt(const QPointF& anchor)
{
    adjustSize();
    // The layout's hint, never smaller than its minimum. The whole size is used for placement, so
    // the clamps below see the real box.
    const QSize size = sizeHint().expandedTo(minimumSizeHint());
    resize(size);
    QWidget* host = parentWidget();
    const QSize area = host ? host->size() : size;
    // Centred horizontally on the anchor. Example: anchor (100, 50) and size 300 x 180 give x =
    // -50 and y = -132. Because -132 is below edgeMargin, y becomes 52, and the clamp then moves x
    // to 4.
    double x = anchor.x() - size.width() / 2.0;
    // Above the point, the way the popover opens on the page; below it when there is no room.
    double y = anchor.y() - size.height() - 2;
    if (y < edgeMargin)
        y = anchor.y() + 2;
    // If the popover is wider than the host less the margins, the upper bound drops below
    // edgeMargin. The max keeps it at edgeMargin, so the popover sits at the left or top margin
    // and overflows on the far side.
    x = std::clamp(x, double(edgeMargin), std::max(double(edgeMargin), double(area.width() - size.width() - edgeMargin)));
    y = std::clamp(y, double(edgeMargin), std::max(double(edgeMargin), double(area.height() - size.height() - edgeMargin)));
    move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    show();
    raise();
    m_editor->setFocus(Qt::PopupFocusReason);
}

void InlineAnnotationTextPopover::apply()
{
    close(true);
}

void InlineAnnotationTextPopover::cancel()
{
    close(false);
}

void InlineAnnotationTextPopover::close(bool applied)
{
    // Guards against a second close, for example Apply followed by a click that reaches the filter
    // before deletion.
    if (m_closed)
        return;
    m_closed = true;
    // Read before hiding and scheduling deletion. The object and its editor still exist until the
    // event loop runs the deletion, so emitting afterwards is fine.
    const QString typed = text();
    qApp->removeEventFilter(this);
    hide();
    deleteLater();
    // Closed first: what the answer does may open another popover.
    if (applied)
        emit saved(typed);
    else
        emit cancelled();
}

bool InlineAnnotationTextPopover::eventFilter(QObject* watched, QEvent* event)
{
    // Once closed, events pass through untouched while deletion is pending.
    if (m_closed)
        return QFrame::eventFilter(watched, event);
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && (key->modifiers() & Qt::ControlModifier)) {
            apply();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        // Every other key, a plain Return included, goes on to the editor as usual.
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Presses seen by the application filter on non-widget objects (such as windows) are not
        // widgets and are let through.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget != this && !isAncestorOf(widget)) {
            // A click outside closes the popover and goes no further, as a transient popover's does.
            cancel();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void InlineAnnotationTextPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel border lies on pixel centres and is not cut off at the
    // widget's edges.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(frame, cornerRadius, cornerRadius);
    painter.fillPath(path, TrelkTheme::alabasterCanvas());
    painter.setPen(QPen(TrelkTheme::hairlineBorder(), 1));
    painter.drawPath(path);
}

} // namespace trelk
