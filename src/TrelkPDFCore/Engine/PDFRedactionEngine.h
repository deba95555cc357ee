#pragma once

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <vector>

namespace trelk {

// Redaction: marks placed on pages and, later, burnt into them for good.
namespace PDFRedactionEngine {

// The page's pending marks, in the page's order: its own annotations whose user name is exactly
// "TrelkPDF:Redaction" (case-sensitive, no trimming), whatever their kind, and the standard
// redaction annotations (/Redact) that other programs leave to be applied.
std::vector<PDFAnnotation> pendingRedactionAnnotations(const PDFPage& page);

// True when the annotation is a pending mark (its user name is exactly the redaction tag, or it is
// a standard redaction annotation).
bool isPendingRedactionMark(const PDFAnnotation& annotation);

// What a pending mark covers, in page space: the quadrilaterals of a standard redaction annotation
// that has them (one rectangle around each), otherwise the mark's bounds.
std::vector<QRectF> markedRegions(const PDFAnnotation& mark);

// The number of pending marks over all pages, in one walk of the page tree; 0 for a document without pages (or still locked).
int pendingRedactionCount(const PDFDocument& document);

} // namespace PDFRedactionEngine

} // namespace trelk
