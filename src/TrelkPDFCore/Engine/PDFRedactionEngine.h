#pragma once

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <vector>

namespace trelk {

// Redaction: marks placed on pages and, later, burnt into them for good.
namespace PDFRedactionEngine {

// The page's own annotations whose user name is exactly "TrelkPDF:Redaction" (case-sensitive, no
// trimming), whatever their kind, in the page's order.
std::vector<PDFAnnotation> pendingRedactionAnnotations(const PDFPage& page);

// True when the annotation is a pending mark (its user name is exactly the redaction tag).
bool isPendingRedactionMark(const PDFAnnotation& annotation);

// The number of pending marks over all pages, in one walk of the page tree; 0 for a document without pages (or still locked).
int pendingRedactionCount(const PDFDocument& document);

} // namespace PDFRedactionEngine

} // namespace trelk
