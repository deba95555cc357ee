/*
 * Page-level edits on a PDFDocument. Each one checks its indices against pageCount at the time of
 * the call, before it touches the document. Insertion positions are clamped, while a bad index in
 * any other operation is refused. Most operations turn a PDFError into a null page, false or no
 * index, but mergeDocument and extractPages throw instead. The results report only whether the
 * document actually changed, and callers rely on that.
 */
#include "Engine/PDFDocumentEngine.h"

#include "PDF/PDFError.h"

#include <algorithm>

namespace trelk::PDFDocumentEngine {

namespace {

// True for 0 to pageCount-1. An empty document has no valid index.
bool isValidIndex(const PDFDocument& document, int index)
{
    return index >= 0 && index < document.pageCount();
}

} // namespace

PDFPage createBlankPage(const QSizeF& size)
{
    try {
        auto document = std::make_shared<PDFDocument>();
        // The page handle keeps its document alive.
        return document->insertBlankPage(0, size);
    } catch (const PDFError&) {
        // A null page tells insertBlankPage to insert nothing.
        return {};
    }
}

bool rotatePage(PDFDocument& document, int index, int deltaDegrees)
{
    if (!isValidIndex(document, index))
        return false;
    PDFPage page = document.pageAtIndex(index);
    if (!page)
        return false;
    // Truncating remainder, then into 0...359: 270 + 90 gives 0, 0 - 90 gives 270.
    int rotation = (page.rotation() + deltaDegrees) % 360;
    if (rotation < 0)
        rotation += 360;
    try {
        page.setRotation(rotation);
    } catch (const PDFError&) {
        return false;
    }
    return true;
}

std::optional<int> duplicatePage(PDFDocument& document, int index)
{
    if (!isValidIndex(document, index))
        return std::nullopt;
    PDFPage copy = document.pageAtIndex(index);
    if (!copy)
        return std::nullopt;
    try {
        // The copy gets objects of its own, apart from the layers it draws in.
        const int countBefore = document.pageCount();
        document.insertPage(copy, index + 1);
        // The count is compared as well as the throw being caught, so an insert that quietly did
        // nothing is reported as no copy rather than as a wrong index.
        if (document.pageCount() != countBefore + 1)
            return std::nullopt;
    } catch (const PDFError&) {
        return std::nullopt;
    }
    return index + 1;
}

bool deletePages(PDFDocument& document, const std::set<int>& indices, bool keepAtLeastOne)
{
    const int count = document.pageCount();
    std::set<int> valid;
    // Out-of-range indices are dropped, and the set has already removed duplicates, so {1, 1, 7}
    // on a 3-page document removes only page 1.
    for (int index : indices) {
        if (index >= 0 && index < count)
            valid.insert(index);
    }
    if (valid.empty())
        return false;
    // With 3 pages and indices {0, 1, 2}, 3 - 3 = 0, so nothing is removed.
    if (keepAtLeastOne && count - static_cast<int>(valid.size()) <= 0)
        return false;
    try {
        document.removePages(valid);
    } catch (const PDFError&) {
        // The caller sees the document as it is.
    }
    // The comparison is with the count taken before the removal, so a removal that failed part-way
    // still returns true if at least one page went.
    return document.pageCount() < count;
}

std::optional<int> insertBlankPage(PDFDocument& document, int after, std::optional<QSizeF> size)
{
    QSizeF pageSize = usLetterSize;
    if (size) {
        pageSize = *size;
    } else if (isValidIndex(document, after)) {
        // The neighbour's media box is scaled by its user unit, so the blank page gets the same
        // size in points.
        if (const PDFPage page = document.pageAtIndex(after))
            pageSize = page.boundsForBox(PDFDisplayBox::mediaBox).size() * page.userUnit();
    }
    PDFPage blank = createBlankPage(pageSize);
    if (!blank)
        return std::nullopt;
    // The position is clamped: after = -1 inserts at 0, and after = 10 in a 3-page document
    // appends at 3.
    const int insertionIndex = std::min(document.pageCount(), std::max(0, after + 1));
    try {
        document.insertPage(blank, insertionIndex);
    } catch (const PDFError&) {
        return std::nullopt;
    }
    return insertionIndex;
}

int mergeDocument(PDFDocument& source, PDFDocument& target, std::optional<int> after)
{
    // This is the same clamp as in insertBlankPage. With no `after`, the pages go at the end.
    const int insertionIndex = after ? std::min(target.pageCount(), std::max(0, *after + 1)) : target.pageCount();
    const int inserted = target.insertPages(source, insertionIndex);
    // An empty source inserts nothing and returns 0 without throwing.
    if (inserted == 0 && source.pageCount() > 0)
        throw PDFError("Not one of its pages could be copied.");
    return inserted;
}

bool reorderPage(PDFDocument& document, int from, int to)
{
    const int count = document.pageCount();
    // `to` is checked against the count before the move, so it must already be a valid index.
    if (!isValidIndex(document, from) || to < 0 || to >= count || from == to)
        return false;
    try {
        // The page itself moves, so outline entries and links that point at it keep doing so.
        document.movePage(from, to);
    } catch (const PDFError&) {
        return false;
    }
    return true;
}

std::shared_ptr<PDFDocument> extractPages(const PDFDocument& document, const std::vector<int>& indices)
{
    // The set sorts and removes duplicates, so {3, 1, 3} extracts pages 1 and 3, in that order.
    const std::set<int> requested(indices.begin(), indices.end());
    std::vector<int> valid;
    for (int index : requested) {
        if (isValidIndex(document, index))
            valid.push_back(index);
    }
    if (valid.empty())
        throw PDFEngineError::emptySelection();
    auto extracted = std::make_shared<PDFDocument>();
    // Pages that cannot be copied are left out; the others still go.
    extracted->insertPages(document, valid, 0);
    return extracted;
}

} // namespace trelk::PDFDocumentEngine
