/*
 * Formats a byte count in decimal units. The unit is chosen by how the value rounds at that unit's
 * precision, and trailing zeros are then trimmed from the fixed-point text.
 */
#include "Models/ByteCountFormatter.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace trelk {

QString ByteCountFormatter::fileStyle(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Zero KB");
    const QString sign = bytes < 0 ? QStringLiteral("-") : QString();
    const double magnitude = std::abs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        const qint64 count = static_cast<qint64>(magnitude);
        return sign + QString::number(count) + (count == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    }
    struct Unit {
        const char* name;
        int decimals;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    double value = magnitude / 1000.0;
    std::size_t unit = 0;
    // For 999,950 bytes: 999.95 KB rounds to 1000 at 0 decimals, so the value moves to 0.99995 MB,
    // which rounds to 1.0 and is shown as "1 MB".
    while (unit + 1 < units.size()) {
        // Move up when the value would round to 1000 of this unit ("1 MB", not "1000 KB").
        const double scale = std::pow(10.0, units[unit].decimals);
        if (std::round(value * scale) / scale < 1000.0)
            break;
        value /= 1000.0;
        ++unit;
    }
    const double scale = std::pow(10.0, units[unit].decimals);
    const double rounded = std::round(value * scale) / scale;
    // The C locale always writes '.' as the decimal separator, which the trimming below looks for.
    QString number = QLocale::c().toString(rounded, 'f', units[unit].decimals);
    // The point check keeps whole numbers such as "480" KB from losing their zeros, while "3.50"
    // becomes "3.5" and "2.00" becomes "2".
    if (number.contains(QLatin1Char('.'))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char('.')))
            number.chop(1);
    }
    return sign + number + QLatin1Char(' ') + QLatin1String(units[unit].name);
}

} // namespace trelk
