#pragma once

#include <QFont>

namespace trelk {

// Fonts for what the program draws onto PDF pages (generated documents, its own annotation
// looks), where one unit is one point. Pages use DejaVu Sans Condensed, whose widths and line
// height match the layouts of the generated pages (a title of 504 points, a full-width signature
// line), so generated pages come out alike on every desktop whatever its interface font; a
// Helvetica-metric face and then the interface font are the fallbacks.
namespace TrelkFonts {

QFont pageFont(double size, QFont::Weight weight = QFont::Normal);
QFont monospacedPageFont(double size, QFont::Weight weight = QFont::Normal);

} // namespace TrelkFonts

} // namespace trelk
