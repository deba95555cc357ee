#pragma once

// Internal to the PDF layer: what a document's changes since it was read do to the bytes it was
// read from, when they are appended to them as an update.

#include "PDF/MuPDFContext.h"

#include <vector>

namespace trelk {

// Which objects the trailer of the revision the document shows (its xref_base) reaches, by object
// number. Throws PDFError.
std::vector<char> reachableObjects(fz_context* ctx, pdf_document* document);

// While it exists, the engine's incremental writer leaves out the objects changed or made since the
// document was read that the document no longer reaches: the writer writes every changed object,
// so an annotation added and undone, a page removed after an edit, or an appearance drawn again
// would otherwise be in the update. Throws PDFError. Only while nothing else changes the document.
class UnreachableChangesHidden {
public:
    UnreachableChangesHidden(fz_context* ctx, pdf_document* document);
    ~UnreachableChangesHidden();
    UnreachableChangesHidden(const UnreachableChangesHidden&) = delete;
    UnreachableChangesHidden& operator=(const UnreachableChangesHidden&) = delete;

private:
    struct Hidden {
        int section;
        int number;
        char type;
    };
    fz_context* m_ctx;
    pdf_document* m_document;
    std::vector<Hidden> m_hidden;
};

// Whether the document no longer holds something the revision it was read in holds (see
// PDFDocument::removedContentSinceOpening). Throws PDFError.
bool removedContentSinceOpening(fz_context* ctx, pdf_document* document);

} // namespace trelk
