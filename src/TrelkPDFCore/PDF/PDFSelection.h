#pragma once

#include "PDF/PDFPage.h"

#include <QRectF>
#include <QString>
#include <vector>

namespace trelk {

// A piece of selected text on one page: one line (or part of a line) with its box in page space.
struct PDFSelectionLine {
    PDFPage page;
    QRectF bounds;
    QString text;
};

// Text selected in a document: an ordered list of line pieces, possibly over several pages.
// A value type; the pages it names stay alive as long as the selection does.
class PDFSelection {
public:
    PDFSelection() = default;
    explicit PDFSelection(std::vector<PDFSelectionLine> lines) : m_lines(std::move(lines)) {}

    bool isEmpty() const { return m_lines.empty(); }
    const std::vector<PDFSelectionLine>& lines() const { return m_lines; }

    // The selected text, lines joined by a line break.
    QString string() const;
    // Pages touched by the selection, in selection order, each once.
    std::vector<PDFPage> pages() const;
    // Union of the selection's boxes on that page (page space); empty when it has none there.
    QRectF boundsForPage(const PDFPage& page) const;
    // One selection per line piece, in order.
    std::vector<PDFSelection> selectionsByLine() const;

private:
    std::vector<PDFSelectionLine> m_lines;
};

} // namespace trelk
