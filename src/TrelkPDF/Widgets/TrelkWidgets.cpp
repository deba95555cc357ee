/*
 * Implements the shared widget helpers: fonts sized in logical pixels, theme icons recoloured
 * through their alpha, colours as style-sheet values, labels held to plain text, and one-pixel
 * divider lines. Every icon lookup goes through tintedPixmap, which first puts the system icon
 * folders on the theme search path, once per process.
 */
#include "Widgets/TrelkWidgets.h"

#include <QFontDatabase>
#include <QFrame>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QStandardPaths>
#include <QWidget>

namespace trelk::TrelkWidgets {

QFont uiFont(double pixelSize, QFont::Weight weight)
{
    // Example: 13 logical pixels become 9.75 points, which draw as 13 pixels at 96 dpi.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Point sizes at the 96-dpi reference keep fractional sizes (pixel sizes are whole numbers).
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

QFont monospacedFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pixelSize * 72.0 / 96.0);
    font.setWeight(weight);
    return font;
}

namespace {

// Platforms without a desktop theme (offscreen, minimal sessions) search only Qt's resources for
// icons: the system icon folders are added once, with Breeze when no theme is chosen.
void addSystemIconFolders()
{
    // The static's initializer runs the lambda only on the first call, so the search path and
    // theme name are set once however many icons are drawn.
    static const bool added = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                               QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder))
                paths.append(folder);
        }
        QIcon::setThemeSearchPaths(paths);
        // A theme already chosen, other than hicolor, is kept as it is.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        return true;
    }();
    Q_UNUSED(added);
}

} // namespace

QPixmap tintedPixmap(const QString& iconName, const QColor& color, int pixelSize, qreal devicePixelRatio)
{
    addSystemIconFolders();
    const QIcon source = QIcon::fromTheme(iconName);
    // A name the theme lacks, or an icon with no pixmap at that size, returns a null pixmap
    // instead of a tinted one.
    if (source.isNull())
        return {};
    // Example: 14 logical pixels at ratio 2 ask for a 28 by 28 pixmap.
    const int devicePixels = qRound(pixelSize * devicePixelRatio);
    QPixmap pixmap = source.pixmap(QSize(devicePixels, devicePixels));
    if (pixmap.isNull())
        return {};
    // The icon may hand back a smaller pixmap; scaling fits it to the square without stretching a
    // glyph that is not square.
    pixmap = pixmap.scaled(devicePixels, devicePixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&pixmap);
    // SourceIn keeps each pixel's alpha and replaces its colour, so the glyph's shape and soft
    // edges stay while every pixel takes the one colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    // Marking the ratio makes the pixmap lay out at pixelSize logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon tintedIcon(const QString& iconName, const QColor& color, int pixelSize)
{
    QIcon icon;
    // Both 1x and 2x pixmaps go in so the icon stays sharp on high-density screens; if either
    // normal pixmap is missing the whole icon comes back empty.
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = tintedPixmap(iconName, color, pixelSize, ratio);
        if (pixmap.isNull())
            return {};
        icon.addPixmap(pixmap, QIcon::Normal);
        QColor faded = color;
        // The disabled look sets a fixed 35% alpha, whatever alpha the colour had.
        faded.setAlphaF(0.35f);
        icon.addPixmap(tintedPixmap(iconName, faded, pixelSize, ratio), QIcon::Disabled);
    }
    return icon;
}

QString css(const QColor& color, double opacity)
{
    QColor value = color;
    value.setAlphaF(float(value.alphaF() * opacity));
    if (value.alpha() == 255)
        return value.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(value.red()).arg(value.green()).arg(value.blue()).arg(value.alpha());
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

void setPlainText(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    // Text is set only when it changed, so refreshes with the same text skip setText.
    if (label->text() != text)
        label->setText(text);
}

void setPlainInformativeText(QMessageBox* box, const QString& text)
{
    box->setInformativeText(text);
    // The informative label is found by the object name Qt gives it; with no such child the text
    // format is left as it was.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}

QString mnemonicFree(QString text)
{
    // Example: "Save & Close" becomes "Save && Close", which shows as "Save & Close".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QFrame* dividerLine(const QColor& color, Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        line->setFixedWidth(1);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setBackground(line, color);
    return line;
}

void setBackground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    // Without auto-fill the widget does not paint the palette's window colour.
    widget->setAutoFillBackground(true);
}

} // namespace trelk::TrelkWidgets
