#pragma once

// Internal to the PDF layer: the structured text of one loaded page, in page space.

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSelection.h"

#include <vector>

namespace trelk {

class PDFTextLayer {
public:
    PDFTextLayer(const PDFDocumentCore& core, pdf_page* page, pdf_obj* pageObject);
    ~PDFTextLayer();
    PDFTextLayer(const PDFTextLayer&) = delete;
    PDFTextLayer& operator=(const PDFTextLayer&) = delete;

    QString plainText() const;
    std::vector<PDFSelectionLine> linesInRect(const PDFPage& page, const QRectF& rect) const;
    std::vector<PDFSelectionLine> linesBetween(const PDFPage& page, const QPointF& from, const QPointF& to) const;
    // Each match as the line pieces it covers.
    std::vector<std::vector<PDFSelectionLine>> search(const PDFPage& page, const QString& query) const;

private:
    struct Character {
        QChar text[2];
        int length = 0;
        QRectF bounds; // page space
        int line = 0;
    };
    std::vector<PDFSelectionLine> piecesFor(const PDFPage& page, const std::vector<int>& characterIndices) const;

    fz_context* m_context;
    fz_stext_page* m_text = nullptr;
    fz_matrix m_engineToPage;
    std::vector<Character> m_characters;
    int m_lineCount = 0;
};

} // namespace trelk
