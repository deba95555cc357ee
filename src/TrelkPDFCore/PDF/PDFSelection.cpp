/*
 * Derives views of the selection's lines, each with text, page and bounds: joined text, the
 * distinct pages, per-page bounds and one selection per line.
 */
#include "PDF/PDFSelection.h"

#include <QStringList>

namespace trelk {

QString PDFSelection::string() const
{
    QStringList parts;
    for (const PDFSelectionLine& line : m_lines)
        parts.append(line.text);
    // One line per selected line with no trailing newline; an empty selection gives an empty
    // string.
    return parts.join(QLatin1Char('\n'));
}

std::vector<PDFPage> PDFSelection::pages() const
{
    std::vector<PDFPage> result;
    for (const PDFSelectionLine& line : m_lines) {
        // Pages keep the order in which lines first show them.
        if (std::find(result.begin(), result.end(), line.page) == result.end())
            result.push_back(line.page);
    }
    return result;
}

QRectF PDFSelection::boundsForPage(const PDFPage& page) const
{
    QRectF bounds;
    for (const PDFSelectionLine& line : m_lines) {
        // Stays a null rect when no line is on the page.
        if (line.page == page)
            bounds = bounds.isNull() ? line.bounds : bounds.united(line.bounds);
    }
    return bounds;
}

std::vector<PDFSelection> PDFSelection::selectionsByLine() const
{
    std::vector<PDFSelection> result;
    for (const PDFSelectionLine& line : m_lines)
        result.push_back(PDFSelection({line}));
    return result;
}

} // namespace trelk
