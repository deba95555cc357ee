/*
 * Defines the two fixed swatch palettes, the conversion of a swatch to an opaque QColor, and a
 * hash that agrees with the defaulted equality.
 */
#include "Models/MarkupColorSwatch.h"

#include <QHashFunctions>

namespace trelk {

QColor MarkupColorSwatch::color() const
{
    // The double components are narrowed to float and passed on as they are; values outside 0 to 1
    // are not clamped here.
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

const QList<MarkupColorSwatch>& MarkupColorSwatch::highlightSwatches()
{
    // A function-local static is built once, on the first call, and C++ guarantees that this first
    // initialisation runs once even when threads race; the returned reference stays valid for the
    // rest of the program.
    static const QList<MarkupColorSwatch> swatches{
        {QStringLiteral("sunGold"), QStringLiteral("Sunlit Gold"), 0.97, 0.84, 0.38},
        {QStringLiteral("sage"), QStringLiteral("Sage Leaf"), 0.64, 0.87, 0.72},
        {QStringLiteral("coral"), QStringLiteral("Coral Blush"), 0.96, 0.69, 0.66},
        {QStringLiteral("apricot"), QStringLiteral("Warm Apricot"), 0.98, 0.80, 0.56},
        {QStringLiteral("lavender"), QStringLiteral("Soft Lilac"), 0.84, 0.76, 0.93},
    };
    return swatches;
}

const QList<MarkupColorSwatch>& MarkupColorSwatch::inkSwatches()
{
    static const QList<MarkupColorSwatch> swatches{
        {QStringLiteral("charcoal"), QStringLiteral("Charcoal Ink"), 0.12, 0.11, 0.10},
        {QStringLiteral("crimson"), QStringLiteral("Crimson Red"), 0.75, 0.21, 0.17},
        {QStringLiteral("gold"), QStringLiteral("Brushed Gold"), 0.72, 0.52, 0.18},
        {QStringLiteral("forest"), QStringLiteral("Forest Green"), 0.18, 0.44, 0.30},
        {QStringLiteral("espresso"), QStringLiteral("Espresso"), 0.38, 0.25, 0.16},
    };
    return swatches;
}

size_t qHash(const MarkupColorSwatch& swatch, size_t seed) noexcept
{
    // Adding 0.0 turns -0.0 into +0.0, so equal swatches hash alike.
    return qHashMulti(seed, swatch.id, swatch.name, swatch.red + 0.0, swatch.green + 0.0, swatch.blue + 0.0);
}

} // namespace trelk
