#pragma once

#include "Engine/PDFEngineError.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"

#include <QByteArray>

#include <memory>

namespace trelk {

struct RedactionBurnInResult {
    // The new PDF.
    QByteArray data;
    // `data` opened on the calling thread.
    std::shared_ptr<PDFDocument> document;
    // Pending marks burnt in, over all pages.
    int redactedCount = 0;
    // Pages without marks that became pictures as well, because they draw something that lay under a
    // mark and could not be cleaned of it.
    int otherPagesFlattened = 0;
};

namespace PDFRedactionEngine {

// A new document in which every page with pending marks is a raster at `dpi` of its crop box
// (drawn without the marks) with opaque black boxes, 1 point larger on every side than each marked
// region, so nothing under a mark can be recovered; every other page keeps its own content with the
// annotations that show drawn into it, and only the resources that content uses. Nothing a marked
// page drew under a mark stays in any object another page draws (PDFMarkedContent): pixels under a
// mark are blacked out in the images themselves, wherever they are drawn from (a form, a pattern's
// tile, a soft mask, a Type 3 glyph), so a page that draws the same image (the other half of a
// scanned spread) does not carry them; a page that draws anything else that held marked content (a
// form or content stream with marked text or an inline image, a coloured Type 3 glyph, a shading)
// becomes a raster of its crop box too, without boxes. Pages come out upright at the size of their media
// box, keeping their crop, bleed, trim and art boxes, without annotations, and the document without
// outline; it keeps the source's document information and optional content settings. The source is
// not changed in any way: the work is done on a copy.
// Throws PDFEngineError: exportFailed for a document without pages, a redacted page that cannot be
// rasterised, or output that does not open again; failedToCreatePDFContext when the new document
// cannot be built.
RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocument& document, double dpi);
// The same on a snapshot, on any thread; the result's document is opened on the calling thread.
// Throws WorkCancelled, between pages, when the calling thread's job is stopped.
RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocumentSnapshot& snapshot, double dpi);

} // namespace PDFRedactionEngine

} // namespace trelk
