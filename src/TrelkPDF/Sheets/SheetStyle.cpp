#include "Sheets/SheetStyle.h"

#include "Theme/TrelkTheme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <QVBoxLayout>

namespace trelk {

namespace SheetStyle {

QFont font(double pixelSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Qt takes whole pixels only; the design's half sizes round up so texts never shrink.
    result.setPixelSize(std::max(1, int(std::ceil(pixelSize - 0.25))));
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(double pixelSize, QFont::Weight weight)
{
    QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    result.setPixelSize(std::max(1, int(std::ceil(pixelSize - 0.25))));
    result.setWeight(weight);
    return result;
}

QString css(const QColor& color, double opacity)
{
    QColor value = color;
    value.setAlphaF(float(value.alphaF() * opacity));
    if (value.alpha() == 255)
        return value.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(value.red()).arg(value.green()).arg(value.blue()).arg(value.alpha());
}

// The design's symbols are Breeze icons; platforms without a theme of their own (offscreen, minimal
// desktops) search only Qt's resources, so the system icon folders are added once.
void useBreezeIcons()
{
    static const bool done = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                               QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder))
                paths.append(folder);
        }
        QIcon::setThemeSearchPaths(paths);
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(done);
}

QPixmap tintedPixmap(const QString& iconName, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    useBreezeIcons();
    const QIcon source = QIcon::fromTheme(iconName);
    if (source.isNull())
        return {};
    const int pixels = qRound(pixelSize * devicePixelRatio);
    QPixmap pixmap = source.pixmap(QSize(pixels, pixels));
    if (pixmap.isNull())
        return {};
    pixmap = pixmap.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon tintedIcon(const QString& iconName, const QColor& color, int pixelSize)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = tintedPixmap(iconName, color, pixelSize, ratio);
        if (!pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    return icon;
}

QLabel* label(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(parent);
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font(pixelSize, weight));
    setTextColor(result, color);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    setBackground(line, TrelkTheme::hairlineBorder());
    return line;
}

QLabel* errorLine(QWidget* parent)
{
    QLabel* line = label(QString(), 12, QFont::Medium, TrelkTheme::redactCrimson(), parent);
    line->setWordWrap(true);
    line->setVisible(false);
    return line;
}

void showError(QLabel* line, const QString& message)
{
    line->setText(message);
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
    row->addLayout(texts, 1);
    closeButton->setParent(result.widget);
    row->addWidget(closeButton);
    return result;
}

void prepareSheet(QDialog* sheet, const QString& windowTitle, int width, int height)
{
    sheet->setWindowTitle(windowTitle);
    sheet->setModal(true);
    sheet->setFixedSize(width, height);
    setBackground(sheet, TrelkTheme::alabasterCanvas());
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
    const double penWidth = std::max(2.0, m_diameter / 10.0);
    const QRectF circle = QRectF(rect()).adjusted(penWidth, penWidth, -penWidth, -penWidth);
    QColor track = m_color;
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, penWidth));
    painter.drawEllipse(circle);
    painter.setPen(QPen(m_color, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace trelk
