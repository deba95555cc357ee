/*
 * Loads a named icon from the desktop icon theme and repaints it in a single colour at 1x and 2x
 * pixel ratios; an unknown name yields a null icon.
 */
#include "Sidebar/SidebarIcons.h"

#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>

namespace trelk {

QIcon tintedThemeIcon(const QString& name, const QColor& color, int size)
{
    // Headless and minimal desktops report no theme and no place to look for one; the program's
    // icons are breeze names.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor")) {
        // Theme search paths and the theme name are application-wide, so once this fallback is set
        // it holds for every later icon lookup. The "icons" folders under the generic data
        // locations are added without duplicates.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                               QStandardPaths::LocateDirectory)) {
            if (!paths.contains(folder))
                paths << folder;
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QStringLiteral("breeze"));
    }
    const QIcon source = QIcon::fromTheme(name);
    if (source.isNull())
        return {};
    QIcon tinted;
    // Drawn at both ratios so the icon stays sharp on high-density screens; a ratio the theme
    // cannot supply is skipped.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap = source.pixmap(QSize(size, size), ratio);
        if (pixmap.isNull())
            continue;
        QPainter painter(&pixmap);
        // SourceIn keeps the pixmap's alpha and replaces its colour, so the glyph's shape and
        // antialiasing stay while every visible pixel takes the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(), pixmap.size()), color);
        painter.end();
        tinted.addPixmap(pixmap);
    }
    return tinted;
}

} // namespace trelk
