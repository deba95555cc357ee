/*
 * Builds the style sheets for the three text-button looks and puts them on buttons. The primary
 * and destructive looks share one filled template; the secondary look builds its own, with other
 * colours while active. Each apply replaces both the button's style sheet and its graphics effect,
 * so a button restyled from primary to another look loses its shadow.
 */
#include "Widgets/TrelkButtonStyles.h"

#include "Theme/TrelkTheme.h"

#include <QAbstractButton>
#include <QGraphicsDropShadowEffect>

namespace trelk {

namespace {

// 12.5 logical pixels; style sheets take fractional sizes only in points (96 dpi reference).
const QString labelFontSize = QStringLiteral("9.375pt");

// Scales the colour's alpha by opacity, then writes #rrggbb when fully opaque and rgba() with
// alpha 0 to 255 otherwise. Example: white at 0.85 gives alpha of about 217, so "rgba(255, 255,
// 255, 217)".
QString css(QColor color, double opacity = 1.0)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    // Style sheets read the alpha of rgba() as 0 to 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// Placeholders fill in order: %1 the fill, %2 the pressed fill, %3 the label size, %4 the fill at
// 45% of its opacity when disabled, %5 the disabled label in white at 85%.
QString filledStyleSheet(const QColor& fill, const QColor& pressedFill)
{
    return QStringLiteral(
               "QAbstractButton { color: #ffffff; background-color: %1; border: none; border-radius: 7px;"
               " padding: 7px 14px; font-size: %3; font-weight: 600; }"
               "QAbstractButton:pressed { background-color: %2; }"
               "QAbstractButton:disabled { background-color: %4; color: %5; }")
        .arg(css(fill), css(pressedFill), labelFontSize, css(fill, 0.45), css(Qt::white, 0.85));
}

} // namespace

QString TrelkPrimaryButtonStyle::styleSheet() const
{
    return filledStyleSheet(TrelkTheme::brushedGold(), TrelkTheme::burnishedGold());
}

void TrelkPrimaryButtonStyle::apply(QAbstractButton* button) const
{
    button->setStyleSheet(styleSheet());
    // The effect is parented to the button, and setGraphicsEffect deletes any effect installed
    // before it.
    auto* shadow = new QGraphicsDropShadowEffect(button);
    QColor shadowColor = TrelkTheme::burnishedGold();
    shadowColor.setAlphaF(0.18f);
    shadow->setColor(shadowColor);
    shadow->setBlurRadius(2);
    shadow->setOffset(0, 1);
    button->setGraphicsEffect(shadow);
}

QString TrelkSecondaryButtonStyle::styleSheet() const
{
    // The 1-point border sits inside the padding so the button is as large as label plus padding.
    const QString base = QStringLiteral(
                             "QAbstractButton { color: %1; background-color: %2; border: 1px solid %3;"
                             " border-radius: 7px; padding: 6px 11px; font-size: %4; font-weight: 500; }"
                             "QAbstractButton:disabled { color: %5; }")
                             .arg(css(isActive ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk()),
                                  css(isActive ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite()),
                                  css(isActive ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder()),
                                  labelFontSize, css(TrelkTheme::subtleInk()));
    // An active button gets no :pressed rule, so pressing keeps its gold wash.
    if (isActive)
        return base;
    return base + QStringLiteral("QAbstractButton:pressed { background-color: %1; }")
                      .arg(css(TrelkTheme::alabasterSidebar()));
}

void TrelkSecondaryButtonStyle::apply(QAbstractButton* button) const
{
    button->setStyleSheet(styleSheet());
    // Removes a shadow left by an earlier primary look on the same button.
    button->setGraphicsEffect(nullptr);
}

QString TrelkDestructiveButtonStyle::styleSheet() const
{
    QColor pressed = TrelkTheme::redactCrimson();
    // Crimson at 85% alpha is not opaque, so css writes it as an rgba() value.
    pressed.setAlphaF(0.85f);
    return filledStyleSheet(TrelkTheme::redactCrimson(), pressed);
}

void TrelkDestructiveButtonStyle::apply(QAbstractButton* button) const
{
    button->setStyleSheet(styleSheet());
    button->setGraphicsEffect(nullptr);
}

} // namespace trelk
