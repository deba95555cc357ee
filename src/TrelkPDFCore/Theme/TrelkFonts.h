#pragma once

#include <QFont>

namespace trelk {

// Fonts for what the program draws onto PDF pages (generated documents, its own annotation
// looks), where one unit is one point. Page drawing uses a Helvetica-metric face when one is
// installed, so generated pages lay out alike on every desktop whatever its interface font; the
// interface font is the fallback.
namespace TrelkFonts {

QFont pageFont(double size, QFont::Weight weight = QFont::Normal);
QFont monospacedPageFont(double size, QFont::Weight weight = QFont::Normal);

} // namespace TrelkFonts

} // namespace trelk
