#include "Models/StampConfiguration.h"

#include <QDateTime>
#include <QLocale>

namespace trelk {

QString StampConfiguration::emptyCustomTitle()
{
    return QStringLiteral("CUSTOM");
}

QString StampConfiguration::displayTitle() const
{
    if (preset != StampPreset::custom)
        return rawValue(preset);
    // QString::trimmed and toUpper work on Unicode white space and full case mappings, whatever the locale.
    const QString trimmed = customText.trimmed();
    return trimmed.isEmpty() ? emptyCustomTitle() : trimmed.toUpper();
}

std::optional<QString> StampConfiguration::dateLine() const
{
    if (!includeDate)
        return std::nullopt;
    const QString text = QLocale().toString(QDateTime::currentDateTime(), QStringLiteral("MMM dd, yyyy"));
    return text.toUpper();
}

} // namespace trelk
