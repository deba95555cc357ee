#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace trelk {

// An icon of the desktop's theme (breeze when the platform names none) drawn in one colour, so
// that it follows the text colour of its button.
QIcon tintedThemeIcon(const QString& name, const QColor& color, int size = 16);

} // namespace trelk
