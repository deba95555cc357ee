#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace trelk {

// A named opaque sRGB colour of the markup ribbon. Components are used as given, without clamping.
struct MarkupColorSwatch {
    QString id;
    QString name;
    double red = 0;
    double green = 0;
    double blue = 0;

    // The colour annotations and views take, alpha 1.
    QColor color() const;

    bool operator==(const MarkupColorSwatch& other) const = default;

    // Colours of highlight markup; the first is the session's default.
    static const QList<MarkupColorSwatch>& highlightSwatches();
    // Colours of line markup, text, shapes, ink and vault signatures; the first is the session's default.
    static const QList<MarkupColorSwatch>& inkSwatches();
};

size_t qHash(const MarkupColorSwatch& swatch, size_t seed = 0) noexcept;

} // namespace trelk
