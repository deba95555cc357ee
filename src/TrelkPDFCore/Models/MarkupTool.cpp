/*
 * Gives each markup tool its names from one table, indexed by the tool's enum number, and sorts
 * tools into groups by ranges of that number. toolTable and toolCases must both follow the enum's
 * order: info reads a row by the case's value, and isTextMarkup and usesCanvasOverlay compare
 * numbers. Inserting a case therefore shifts the table rows and both ranges.
 */
#include "Models/MarkupTool.h"

#include <array>

namespace trelk {

namespace {

struct MarkupToolInfo {
    const char* rawValue;
    const char* symbolName;
    const char* iconName;
    const char* shortLabel;
};

// Rows in enum order; each holds the raw value, the design symbol, the freedesktop icon and the
// ribbon caption.
constexpr std::array<MarkupToolInfo, 15> toolTable{{
    {"Select & Forms", "cursorarrow", "tool-pointer", "Select"},
    {"Highlight", "highlighter", "draw-highlight", "Highlight"},
    {"Underline", "underline", "format-text-underline", "Underline"},
    {"Strikethrough", "strikethrough", "format-text-strikethrough", "Strike"},
    {"Text Box", "textbox", "insert-text-frame", "Text"},
    {"Callout", "text.bubble", "callout-shape", "Callout"},
    {"Sticky Note", "note.text", "note", "Note"},
    {"Arrow", "arrow.up.right", "draw-arrow", "Arrow"},
    {"Rectangle", "rectangle", "draw-rectangle", "Rect"},
    {"Circle", "circle", "draw-ellipse", "Circle"},
    {"Line", "line.diagonal", "draw-line", "Line"},
    {"Ink Pen", "scribble.variable", "draw-freehand", "Ink"},
    {"Stamp", "checkmark.seal", "approved", "Stamp"},
    {"Signature", "signature", "document-sign", "Sign"},
    {"Redact", "eye.slash.fill", "view-hidden", "Redact"},
}};

constexpr std::array<MarkupTool, 15> toolCases{
    MarkupTool::select,    MarkupTool::highlight, MarkupTool::underline, MarkupTool::strikethrough,
    MarkupTool::freeText,  MarkupTool::callout,   MarkupTool::stickyNote, MarkupTool::arrow,
    MarkupTool::rectangle, MarkupTool::circle,    MarkupTool::line,       MarkupTool::ink,
    MarkupTool::stamp,     MarkupTool::signature, MarkupTool::redact,
};

const MarkupToolInfo& info(MarkupTool tool)
{
    // at() throws std::out_of_range for a number past the fifteen rows.
    return toolTable.at(static_cast<std::size_t>(tool));
}

} // namespace

template <>
std::span<const MarkupTool> allCases<MarkupTool>()
{
    return toolCases;
}

QString rawValue(MarkupTool tool)
{
    return QString::fromUtf8(info(tool).rawValue);
}

QString symbolName(MarkupTool tool)
{
    // Symbol and icon names are decoded as Latin-1, while the display texts are decoded as UTF-8.
    return QString::fromLatin1(info(tool).symbolName);
}

QString iconName(MarkupTool tool)
{
    return QString::fromLatin1(info(tool).iconName);
}

QString shortLabel(MarkupTool tool)
{
    return QString::fromUtf8(info(tool).shortLabel);
}

bool isTextMarkup(MarkupTool tool)
{
    const int number = static_cast<int>(tool);
    // Numbers 1 to 3 are highlight, underline and strikethrough; select (0) and every case from
    // freeText (4) on are excluded.
    return number >= 1 && number <= 3;
}

bool usesCanvasOverlay(MarkupTool tool)
{
    // Every case from freeText (4) to redact (14) qualifies, so any case placed after freeText in
    // the enum also counts as an overlay tool.
    return static_cast<int>(tool) >= static_cast<int>(MarkupTool::freeText);
}

} // namespace trelk
