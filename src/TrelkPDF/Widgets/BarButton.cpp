/*
 * Styles a tool button of the toolbar or the ribbon from a look value: its symbol, text, colours,
 * outline, padding and size. setLook keeps the look and restyles only when the look differs from
 * the stored one, or on the first call. changeEvent restyles again whenever the enabled state
 * flips, because a disabled button draws its symbol and text in a faded ink. restyle turns the
 * look into an icon, a button style, a font, a style sheet and a fixed size. divider makes a
 * padded vertical hairline for separating groups.
 */
#include "Widgets/BarButton.h"

#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"

#include <QEvent>
#include <QHBoxLayout>

namespace trelk {

using namespace TrelkWidgets;

BarButton::BarButton(QWidget* parent)
    : QToolButton(parent)
{
    setCursor(Qt::ArrowCursor);
    // Clicking the button never takes the keyboard focus, so the focus stays where it was.
    setFocusPolicy(Qt::NoFocus);
}

void BarButton::setLook(const BarButtonLook& look)
{
    // m_styled makes the first call restyle even when the look equals the default one already
    // stored.
    if (m_styled && look == m_look)
        return;
    m_look = look;
    m_styled = true;
    restyle();
}

void BarButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // Before any setLook there is nothing to apply.
    if (event->type() == QEvent::EnabledChange && m_styled)
        restyle();
}

void BarButton::restyle()
{
    const BarButtonLook& look = m_look;
    const bool enabled = isEnabled();
    // Disabled controls draw their symbol and text in the subtle ink, faded.
    const QColor faded = [] {
        QColor color = TrelkTheme::subtleInk();
        color.setAlphaF(0.45f);
        return color;
    }();
    if (!look.iconName.isEmpty()) {
        // The look's sizes are doubles: an icon size of 12.5 rounds to 13.
        const int size = qRound(look.iconSize);
        setIcon(tintedIcon(look.iconName, enabled ? look.iconColor : faded, size));
        setIconSize(QSize(size, size));
    } else {
        setIcon(QIcon());
    }
    setText(look.text);
    // No text gives icon only, no icon gives text only, and both give text beside icon.
    setToolButtonStyle(look.text.isEmpty() ? Qt::ToolButtonIconOnly
                                           : (look.iconName.isEmpty() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon));
    setFont(uiFont(look.textSize, look.textWeight));
    // Floored once so that the style sheet and the height computed below agree: the default 5.5
    // gives 5 pixels.
    const int paddingY = qFloor(look.paddingY);
    // The outline is never thinner than 1 pixel. An icon-only button gets no padding, so its
    // symbol centres in its fixed size.
    setStyleSheet(QStringLiteral("QToolButton { color: %1; background-color: %2; border: %3px solid %4; border-radius: %5px;"
                                 " padding: %6px %7px; spacing: 4px; }"
                                 "QToolButton::menu-indicator { image: none; width: 0px; }")
                      .arg(css(enabled ? look.textColor : faded), css(look.fill), QString::number(qMax(1.0, look.outlineWidth)),
                           css(look.outline))
                      .arg(look.radius)
                      .arg(look.text.isEmpty() ? 0 : paddingY)
                      .arg(look.text.isEmpty() ? 0 : look.paddingX));
    if (look.fixedSize.isValid()) {
        setFixedSize(look.fixedSize);
    } else if (!look.text.isEmpty()) {
        // As large as symbol, gap, text and padding: the style's own hint adds room of its own.
        const QFontMetrics metrics(font());
        QString shown = look.text;
        // A single "&" marks a mnemonic and a doubled one shows as one, so the shown text is
        // measured rather than the raw one.
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const int border = 2 * qMax(1, qRound(look.outlineWidth));
        const int iconWidth = look.iconName.isEmpty() ? 0 : qRound(look.iconSize) + 4;
        // Example: icon 12 gives 16 with its gap; text 40 wide, paddingX 9, outline 1 gives border
        // 2; width is 16 + 40 + 18 + 2 + 2 = 78.
        const int width = iconWidth + metrics.horizontalAdvance(shown) + 2 * look.paddingX + border + 2;
        const int height = qMax(qRound(look.iconSize), metrics.height()) + 2 * paddingY + border;
        setFixedSize(width, height);
    }
}

QWidget* BarButton::divider(int height, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    // Two pixels of room on each side of the line.
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Vertical, holder));
    holder->setFixedHeight(height);
    return holder;
}

} // namespace trelk
