#include "Theme/TrelkFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace trelk {

namespace {

QFont makeFont(const QStringList& preferredFamilies, QFontDatabase::SystemFont fallback, double size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(fallback);
    QStringList families = preferredFamilies;
    families.append(font.family());
    font.setFamilies(families);
    // Sizes are in page units; the PDF writer draws at 72 units per inch, where points equal units.
    font.setPointSizeF(size);
    font.setWeight(weight);
    // No ligatures: "fi" must stay two letters in the text layer, for search and copy in any reader.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferNoShaping));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QFont TrelkFonts::pageFont(double size, QFont::Weight weight)
{
    static const QStringList families{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Nimbus Sans"),
                                      QStringLiteral("TeX Gyre Heros"), QStringLiteral("Liberation Sans")};
    return makeFont(families, QFontDatabase::GeneralFont, size, weight);
}

QFont TrelkFonts::monospacedPageFont(double size, QFont::Weight weight)
{
    static const QStringList families{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                      QStringLiteral("Noto Sans Mono")};
    return makeFont(families, QFontDatabase::FixedFont, size, weight);
}

} // namespace trelk
