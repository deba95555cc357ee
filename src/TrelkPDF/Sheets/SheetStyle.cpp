/*
 * Builds the common widgets of the sheets: plain-text labels coloured through the palette,
 * hairline dividers, a hidden error line that appears only when given a message, a header row of
 * icon, title, subtitle and close button, and the sheet's own title, size and palette.
 * BusyIndicator is a small spinner whose arc turns only while the widget is visible, driven by a
 * timer that showEvent starts and hideEvent stops.
 */
#include "Sheets/SheetStyle.h"

#include "Sheets/SheetParts.h"
#include "Theme/TrelkTheme.h"
#include "Window/TrelkWidgets.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

namespace trelk {

namespace SheetStyle {

using namespace TrelkWidgets;

QLabel* label(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // Plain text, so a name containing markup such as "<b>" is shown as typed rather than
    // rendered.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(uiFont(pixelSize, weight));
    setTextColor(result, color);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Sets the window text, text and button text roles together, so one call colours a label, an
    // input or a button alike.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    return TrelkWidgets::dividerLine(TrelkTheme::hairlineBorder(), orientation, parent);
}

QLabel* errorLine(QWidget* parent)
{
    // 12 px crimson, wrapping, and hidden until showError gives it text.
    QLabel* line = label(QString(), 12, QFont::Medium, TrelkTheme::redactCrimson(), parent);
    line->setWordWrap(true);
    line->setVisible(false);
    return line;
}

void showError(QLabel* line, const QString& message)
{
    line->setText(message);
    // An empty message hides the line again, so showError(line, QString()) is how callers clear an
    // earlier error.
    line->setVisible(!message.isEmpty());
}

Header header(const QString& iconName, const QColor& iconColor, const QString& title, double titlePixelSize,
              const QString& subtitle, QAbstractButton* closeButton, QWidget* parent)
{
    Header result;
    result.widget = new QWidget(parent);
    setBackground(result.widget, TrelkTheme::ivorySurface());
    auto* row = new QHBoxLayout(result.widget);
    row->setContentsMargins(16, 16, 16, 16);

    auto* icon = new QLabel(result.widget);
    // Tinted at 20 px for the widget's device pixel ratio, so the icon stays sharp on high-density
    // screens.
    icon->setPixmap(tintedPixmap(iconName, iconColor, 20, result.widget->devicePixelRatioF()));
    row->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    result.title = label(title, titlePixelSize, QFont::Bold, TrelkTheme::charcoalInk(), result.widget);
    result.subtitle = label(subtitle, 11.5, QFont::Normal, TrelkTheme::warmMutedInk(), result.widget);
    // A long subtitle wraps rather than being cut off.
    result.subtitle->setWordWrap(true);
    texts->addWidget(result.title);
    texts->addWidget(result.subtitle);
    // Stretch factor 1 lets the texts take the spare width, pushing the close button to the right
    // edge.
    row->addLayout(texts, 1);
    // The caller makes the close button; reparenting ties its lifetime to the header widget.
    closeButton->setParent(result.widget);
    row->addWidget(closeButton);
    return result;
}

void prepareSheet(QDialog* sheet, const QString& windowTitle, int width, int height)
{
    sheet->setWindowTitle(windowTitle);
    SheetParts::keepFixedSizeFittingContent(sheet, QSize(width, height));
    setBackground(sheet, TrelkTheme::alabasterCanvas());
    // Base colours the inside of text fields, PlaceholderText their hints and Highlight the
    // selection, so the inputs of every sheet share these colours.
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Base, TrelkTheme::paperWhite());
    palette.setColor(QPalette::Text, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::WindowText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::PlaceholderText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Highlight, TrelkTheme::brushedGold());
    sheet->setPalette(palette);
}

} // namespace SheetStyle

BusyIndicator::BusyIndicator(int diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(color), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    // Each 50 ms tick moves the arc 30 degrees, so one full turn takes 12 ticks, 600 ms; the
    // modulo keeps the angle between 0 and 330.
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is at least 2 px, otherwise a tenth of the diameter: 24 px gives 2.4. The circle is
    // inset by the whole pen width, so the stroke stays inside the widget.
    const double penWidth = std::max(2.0, m_diameter / 10.0);
    const QRectF circle = QRectF(rect()).adjusted(penWidth, penWidth, -penWidth, -penWidth);
    QColor track = m_color;
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, penWidth));
    painter.drawEllipse(circle);
    painter.setPen(QPen(m_color, penWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise; negating the angle
    // turns the 100-degree arc clockwise over the faint full-circle track.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the widget is shown, so a hidden spinner causes no repaints.
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace trelk
