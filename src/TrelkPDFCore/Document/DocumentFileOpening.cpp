/*
 * Turns a finished background opening into a tab's document, throwing PDFError when nothing was
 * read.
 */
#include "Document/DocumentFileOpening.h"

#include "PDF/PDFError.h"

namespace trelk::DocumentFileOpening {

std::shared_ptr<PDFDocument> take(PDFBackgroundOpening& opening)
{
    std::shared_ptr<PDFDocument> document = opening.takeDocument();
    if (!document)
        throw PDFError(opening.failure().toStdString());
    // A repaired, unlocked file with no pages is also refused.
    if (document->wasRepaired() && !document->isLocked() && document->pageCount() == 0)
        throw PDFError("The file is damaged and no page could be recovered from it.");
    return document;
}

} // namespace trelk::DocumentFileOpening
