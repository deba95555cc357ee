#pragma once

#include "Engine/PDFEngineError.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <QSizeF>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

// Stateless operations on documents. Page operations change the document they are given in place
// and never throw: a bad index changes nothing, and the result says whether anything changed.
// Recording undo, refreshing views and telling the user belong to the callers.
namespace PDFDocumentEngine {

// The program's default page size: US Letter, portrait, in points.
inline constexpr QSizeF usLetterSize(612, 792);

// A white page of `size` points, in a document of its own. A null page when it cannot be made.
PDFPage createBlankPage(const QSizeF& size);

// Adds `deltaDegrees` to the page's rotation, normalised into 0...359. False for a bad index.
bool rotatePage(PDFDocument& document, int index, int deltaDegrees);

// Inserts a copy of the page (content, annotations, rotation, form fields under names of their
// own) right after it and gives the copy's index; none when the index is bad or the copy cannot be
// made. The copy draws in the same layers as the page.
std::optional<int> duplicatePage(PDFDocument& document, int index);

// Removes the pages at the valid indices of `indices`. With `keepAtLeastOne`, refuses (removing
// nothing) when no page would remain. True when pages were removed.
bool deletePages(PDFDocument& document, const std::set<int>& indices, bool keepAtLeastOne);

// Inserts a white page after `after` (clamped into the document): of `size` when given, else of
// the media box of the page at `after`, else US Letter. The new page's index; none when it could
// not be made.
std::optional<int> insertBlankPage(PDFDocument& document, int after, std::optional<QSizeF> size = std::nullopt);

// Copies the source's pages, in order and contiguous, after `after` (clamped), or at the end when
// `after` is none, with their form fields and layers (PDFDocument::insertPages). Pages that cannot
// be read or copied are skipped. The number of pages inserted. Throws PDFError, saying why, when
// none can be: the engine failed, or not one of the pages could be copied.
int mergeDocument(PDFDocument& source, PDFDocument& target, std::optional<int> after = std::nullopt);

// Moves the page at `from` so that it ends up at index `to`. False when either index is bad or
// they are equal.
bool reorderPage(PDFDocument& document, int from, int to);

// A new document holding copies of the pages at the valid indices, in document order, duplicates
// collapsed, with their form fields and layers. Pages that cannot be copied are left out. Throws
// PDFEngineError::emptySelection when no index is valid, PDFError when the copy cannot be made.
std::shared_ptr<PDFDocument> extractPages(const PDFDocument& document, const std::vector<int>& indices);

} // namespace PDFDocumentEngine

} // namespace trelk
