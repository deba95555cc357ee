#pragma once

// Internal to the PDF layer: the text of one page, in page space. Plain data once made: it is
// kept per page revision (textLayerOf) and may be made on any thread.

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSelection.h"

#include <vector>

namespace trelk {

class PDFTextLayer {
public:
    PDFTextLayer(fz_context* ctx, pdf_page* page, pdf_obj* pageObject);
    PDFTextLayer(const PDFTextLayer&) = delete;
    PDFTextLayer& operator=(const PDFTextLayer&) = delete;

    QString plainText() const;
    size_t characterCount() const { return m_characters.size(); }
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

    std::vector<Character> m_characters;
    int m_lineCount = 0;
    // The text as searched: line breaks as blanks, case folded when folding keeps every length.
    QString m_haystack;
    QString m_folded;
    // Character index of each UTF-16 unit of the haystack, -1 for a line break.
    std::vector<int> m_owner;
};

// The text layer of a page of `core`, read once per page revision and kept in the document.
// Throws PDFError when the page is in no document or its text cannot be read.
std::shared_ptr<const PDFTextLayer> textLayerOf(PDFDocumentCore& core, pdf_obj* pageObject);
// The kept text layer of the page's current look, or null; reads nothing.
std::shared_ptr<const PDFTextLayer> keptTextLayer(PDFDocumentCore& core, pdf_obj* pageObject);
// Keeps a layer read elsewhere (on a snapshot of the document) for the page, when the page still
// has the look `stamp` (see pageStamp) that the layer was read from.
void keepTextLayer(PDFDocumentCore& core, pdf_obj* pageObject, quint64 stamp, std::shared_ptr<const PDFTextLayer> layer);
// Reads the page's text without keeping it. Throws PDFError.
std::shared_ptr<const PDFTextLayer> readTextLayer(const PDFDocumentCore& core, pdf_obj* pageObject);

} // namespace trelk
