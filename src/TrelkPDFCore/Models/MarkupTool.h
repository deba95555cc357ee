#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// The current editing tool of a session. The order of the cases is the tool's number.
enum class MarkupTool {
    select,
    highlight,
    underline,
    strikethrough,
    freeText,
    callout,
    stickyNote,
    arrow,
    rectangle,
    circle,
    line,
    ink,
    stamp,
    signature,
    redact,
};

template <>
std::span<const MarkupTool> allCases<MarkupTool>();

// Name shown in the status bar and in markup messages; also the tool's identity.
QString rawValue(MarkupTool tool);
// The system symbol the tool is known by in the design.
QString symbolName(MarkupTool tool);
// The freedesktop icon name (Breeze) standing in for symbolName on this platform.
QString iconName(MarkupTool tool);
// Caption of the tool's chip in the markup ribbon.
QString shortLabel(MarkupTool tool);
// Highlight, underline and strikethrough act on the text selected in the page view.
bool isTextMarkup(MarkupTool tool);
// Tools from the text box on place or draw on the page themselves.
bool usesCanvasOverlay(MarkupTool tool);

} // namespace trelk
