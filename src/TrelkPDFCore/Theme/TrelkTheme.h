#pragma once

#include <QColor>

namespace trelk {

// The program's one visual theme: warm paper tones, dark warm inks, a brushed-gold accent, crimson for
// redaction and destructive actions, sage for success. Each colour is created once, on first use.
namespace TrelkTheme {

const QColor& alabasterCanvas();
const QColor& alabasterSidebar();
const QColor& ivorySurface();
const QColor& paperWhite();
const QColor& viewerDesk();
const QColor& hairlineBorder();
const QColor& warmBorder();
const QColor& charcoalInk();
const QColor& warmMutedInk();
const QColor& subtleInk();
const QColor& brushedGold();
const QColor& burnishedGold();
const QColor& softGoldWash();
const QColor& paleGoldPill();
const QColor& redactCrimson();
const QColor& redactWash();
const QColor& approvedSage();
const QColor& approvedWash();

// The colours that page drawing and window backgrounds use, with the same components as their twins.
const QColor& nsViewerDesk();
const QColor& nsAlabasterSidebar();
const QColor& nsAlabasterCanvas();
const QColor& nsCharcoalInk();
const QColor& nsBrushedGold();
const QColor& nsRedactCrimson();

} // namespace TrelkTheme

} // namespace trelk
