// Outline and text search of PDFDocument.

#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFTextLayer.h"

#include <QSet>

#include <cmath>
#include <limits>

namespace trelk {

namespace {

// An explicit destination as stored: the page (a page object or, in some files, a page number) and
// the coordinates the view names, NaN where the file gives none (/Fit, or null in /XYZ).
struct StoredDestination {
    // Minus one means the page is unknown, for example a page object that is no longer in the page
    // tree; pageAtIndex then finds no page for it.
    int pageIndex = -1;
    double left = std::numeric_limits<double>::quiet_NaN();
    double top = std::numeric_limits<double>::quiet_NaN();
};

// The outline read from its objects, entry by entry: an entry keeps what it has (no title, a
// destination on a page the document lacks), a broken link ends only its own level, and a loop in
// the tree ends where it closes.
struct OutlineReader {
    fz_context* ctx;
    pdf_document* document;
    const PDFDocument& owner;
    // Object numbers of every entry read so far, shared across all levels, so a link back to any
    // earlier entry ends the level that reaches it.
    QSet<int> visited;

    // Must run guarded.
    std::optional<StoredDestination> storedDestination(pdf_obj* item) const
    {
        // A /Dest on the entry is used before any action; an action counts only when it is a GoTo.
        pdf_obj* destination = pdf_dict_get(ctx, item, PDF_NAME(Dest));
        if (!destination) {
            pdf_obj* action = pdf_dict_get(ctx, item, PDF_NAME(A));
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                return std::nullopt;
            destination = pdf_dict_get(ctx, action, PDF_NAME(D));
        }
        // A named destination is resolved first, and the result may be a dictionary that holds the
        // array under /D.
        if (pdf_is_name(ctx, destination) || pdf_is_string(ctx, destination))
            destination = pdf_lookup_dest(ctx, document, destination);
        if (pdf_is_dict(ctx, destination))
            destination = pdf_dict_get(ctx, destination, PDF_NAME(D));
        if (!pdf_is_array(ctx, destination))
            return std::nullopt;
        StoredDestination result;
        pdf_obj* page = pdf_array_get(ctx, destination, 0);
        // A page number is taken as stored, without a range check; a number the document lacks
        // simply finds no page later.
        if (pdf_is_int(ctx, page)) {
            result.pageIndex = pdf_to_int(ctx, page);
        } else if (pdf_is_dict(ctx, page)) {
            // A page object that is not in the page tree (any more) has no index.
            const int index = pdf_lookup_page_number(ctx, document, page);
            // The page number found is kept only if that index leads back to this very object.
            if (index >= 0 && pdf_to_num(ctx, pdf_lookup_page_obj(ctx, document, index)) == pdf_to_num(ctx, page))
                result.pageIndex = index;
        } else {
            return std::nullopt;
        }
        // A missing or non-numeric element reads as NaN, so a null in /XYZ counts the same as an
        // absent coordinate.
        const auto number = [&](int at) {
            pdf_obj* value = pdf_array_get(ctx, destination, at);
            return pdf_is_number(ctx, value) ? static_cast<double>(pdf_to_real(ctx, value)) : std::numeric_limits<double>::quiet_NaN();
        };
        pdf_obj* view = pdf_array_get(ctx, destination, 1);
        // The layout is [page /XYZ left top zoom]; the zoom is not kept.
        if (pdf_name_eq(ctx, view, PDF_NAME(XYZ))) {
            result.left = number(2);
            result.top = number(3);
        } else if (pdf_name_eq(ctx, view, PDF_NAME(FitH)) || pdf_name_eq(ctx, view, PDF_NAME(FitBH))) {
            result.top = number(2);
        } else if (pdf_name_eq(ctx, view, PDF_NAME(FitV)) || pdf_name_eq(ctx, view, PDF_NAME(FitBV))) {
            result.left = number(2);
        } else if (pdf_name_eq(ctx, view, PDF_NAME(FitR))) {
            // The layout is [page /FitR left bottom right top], so the top is element 5.
            result.left = number(2);
            result.top = number(5);
        }
        return result;
    }

    // The point a view of the destination starts at: a coordinate the file leaves open is the page's
    // own left or top edge; none when it names neither, or names one on a page the document lacks.
    std::optional<QPointF> pointOf(const StoredDestination& stored) const
    {
        // isfinite also treats an infinite value as absent.
        const bool hasLeft = std::isfinite(stored.left);
        const bool hasTop = std::isfinite(stored.top);
        if (hasLeft && hasTop)
            return QPointF(stored.left, stored.top);
        // The page is looked up only when one coordinate is missing, so a destination with both
        // coordinates keeps its point even on a page the document lacks.
        const PDFPage page = owner.pageAtIndex(stored.pageIndex);
        if ((!hasLeft && !hasTop) || !page)
            return std::nullopt;
        const QRectF box = page.boundsForBox(PDFDisplayBox::cropBox);
        // bottom() is the box's greatest y. For a crop box of 0 0 612 792 with only the left given
        // as 72, the point is (72, 792).
        return QPointF(hasLeft ? stored.left : box.left(), hasTop ? stored.top : box.bottom());
    }

    // Walks the sibling chain that starts at first and appends each entry, with its own children,
    // to parent.children.
    void readLevel(pdf_obj* first, PDFOutline& parent, int depth)
    {
        // Levels deeper than 64 are dropped without notice; their parent entry is still kept.
        if (depth > 64)
            return;
        pdf_obj* item = first;
        // This caps one level at 100000 siblings, even when no object number repeats.
        for (int guard = 0; item && guard < 100000; ++guard) {
            bool usable = false;
            int number = 0;
            const char* title = nullptr;
            std::optional<StoredDestination> stored;
            bool isOpen = true;
            pdf_obj* firstChild = nullptr;
            pdf_obj* next = nullptr;
            try {
                runGuarded(ctx, [&] {
                    // A direct object has number 0, so it is never recorded in visited.
                    number = pdf_to_num(ctx, item);
                    // Only dictionaries of the outline; a page tree node reached through a broken link is not one.
                    usable = pdf_is_dict(ctx, item) && !pdf_dict_get(ctx, item, PDF_NAME(Kids))
                             && !pdf_name_eq(ctx, pdf_dict_get(ctx, item, PDF_NAME(Type)), PDF_NAME(Page));
                    if (!usable)
                        return;
                    pdf_obj* titleObject = pdf_dict_get(ctx, item, PDF_NAME(Title));
                    if (pdf_is_string(ctx, titleObject))
                        title = pdf_to_text_string(ctx, titleObject);
                    // Stored closed: a negative count; no count at all reads as open.
                    isOpen = pdf_dict_get_int(ctx, item, PDF_NAME(Count)) >= 0;
                    firstChild = pdf_dict_get(ctx, item, PDF_NAME(First));
                    next = pdf_dict_get(ctx, item, PDF_NAME(Next));
                });
            } catch (const PDFError&) {
                // A failed read ends this level only; the siblings already appended stay in place.
                return;
            }
            // A non-entry or a revisited entry also ends the level, and the entries before it
            // remain.
            if (!usable || (number > 0 && visited.contains(number)))
                return;
            if (number > 0)
                visited.insert(number);
            try {
                // A destination that cannot be read leaves the entry without one instead of
                // dropping the entry.
                runGuarded(ctx, [&] { stored = storedDestination(item); });
            } catch (const PDFError&) {
                stored.reset();
            }
            PDFOutline entry;
            if (title)
                entry.label = QString::fromUtf8(title);
            entry.isOpen = isOpen;
            if (stored)
                entry.destination = PDFDestination{stored->pageIndex, pointOf(*stored)};
            // The children are read into the entry before it is moved into the parent.
            if (firstChild)
                readLevel(firstChild, entry, depth + 1);
            parent.children.push_back(std::move(entry));
            item = next;
        }
    }
};

// Adds one new indirect object per entry, links the entries through Parent, Prev and Next, and
// sets parent's First and Last. It returns the first item with an extra reference that the caller
// must drop, and adds the entries visible under parent to visibleCount.
pdf_obj* writeOutlineLevel(fz_context* ctx, pdf_document* document, const PDFDocument& owner, pdf_obj* parent,
                           const std::vector<PDFOutline>& entries, int& visibleCount)
{
    pdf_obj* first = nullptr;
    pdf_obj* previous = nullptr;
    for (const PDFOutline& entry : entries) {
        pdf_obj* item = nullptr;
        const std::optional<QByteArray> title = entry.label ? std::optional(entry.label->toUtf8()) : std::nullopt;
        runGuarded(ctx, [&] {
            pdf_obj* dict = pdf_new_dict(ctx, document, 6);
            // item holds the reference from pdf_add_object, so the local dictionary reference is
            // dropped at once.
            item = pdf_add_object(ctx, document, dict);
            pdf_drop_obj(ctx, dict);
            // An entry without a title stays without one, so that it reads back as untitled.
            if (title)
                pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), title->constData());
            pdf_dict_put(ctx, item, PDF_NAME(Parent), parent);
        });
        if (entry.destination) {
            // A page index the document lacks writes the entry without any /Dest.
            const PDFPage page = owner.pageAtIndex(entry.destination->pageIndex);
            if (page) {
                pdf_obj* pageObject = PDFLayerAccess::handle(page)->object;
                const std::optional<QPointF> point = entry.destination->point;
                runGuarded(ctx, [&] {
                    pdf_obj* destination = pdf_dict_put_array(ctx, item, PDF_NAME(Dest), 5);
                    pdf_array_push(ctx, destination, pageObject);
                    // A destination without a point shows the whole page.
                    if (!point) {
                        pdf_array_push(ctx, destination, PDF_NAME(Fit));
                        return;
                    }
                    pdf_array_push(ctx, destination, PDF_NAME(XYZ));
                    pdf_array_push_real(ctx, destination, point->x());
                    pdf_array_push_real(ctx, destination, point->y());
                    // A null zoom keeps the viewer's current zoom.
                    pdf_array_push(ctx, destination, PDF_NULL);
                });
            }
        }
        int childCount = 0;
        if (!entry.children.empty()) {
            pdf_obj* firstChild = writeOutlineLevel(ctx, document, owner, item, entry.children, childCount);
            pdf_drop_obj(ctx, firstChild);
            // A closed entry stores a negative count, which the reader takes as closed.
            runGuarded(ctx, [&] { pdf_dict_put_int(ctx, item, PDF_NAME(Count), entry.isOpen ? childCount : -childCount); });
        }
        // Example: an open entry with two childless children gives childCount 2 and adds 3; the
        // same entry closed adds 1.
        visibleCount += 1 + (entry.isOpen ? childCount : 0);
        if (previous) {
            runGuarded(ctx, [&] {
                pdf_dict_put(ctx, previous, PDF_NAME(Next), item);
                pdf_dict_put(ctx, item, PDF_NAME(Prev), previous);
            });
            // Once previous is linked, its reference is dropped, and item's reference carries over
            // as the new previous.
            pdf_drop_obj(ctx, previous);
        } else {
            // The extra reference keeps the first item alive after it is dropped as previous.
            first = pdf_keep_obj(ctx, item);
            runGuarded(ctx, [&] { pdf_dict_put(ctx, parent, PDF_NAME(First), item); });
        }
        previous = item;
    }
    if (previous) {
        runGuarded(ctx, [&] { pdf_dict_put(ctx, parent, PDF_NAME(Last), previous); });
        pdf_drop_obj(ctx, previous);
    }
    return first;
}

} // namespace

// No outline is returned when the document is locked, when reading fails, or when the catalog has
// no /Outlines; an /Outlines without /First gives an empty root.
std::optional<PDFOutline> PDFDocument::outlineRoot() const
{
    if (m_core->isLocked)
        return std::nullopt;
    fz_context* ctx = m_core->ctx();
    pdf_obj* outlines = nullptr;
    pdf_obj* first = nullptr;
    try {
        runGuarded(ctx, [&] {
            outlines = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->document), PDF_NAME(Root)), PDF_NAME(Outlines));
            first = pdf_dict_get(ctx, outlines, PDF_NAME(First));
        });
    } catch (const PDFError&) {
        return std::nullopt;
    }
    if (!outlines)
        return std::nullopt;
    PDFOutline root;
    OutlineReader reader{ctx, m_core->document, *this, {}};
    reader.readLevel(first, root, 0);
    return root;
}

void PDFDocument::setOutlineRoot(const std::optional<PDFOutline>& root)
{
    // The document is marked changed before any object is touched.
    documentChanged(*m_core);
    fz_context* ctx = m_core->ctx();
    pdf_document* document = m_core->document;
    pdf_obj* catalog = nullptr;
    runGuarded(ctx, [&] {
        catalog = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        pdf_dict_del(ctx, catalog, PDF_NAME(Outlines));
    });
    // The old outline is always removed, so an empty or absent root leaves the document with no
    // outline.
    if (!root || root->children.empty())
        return;
    pdf_obj* outlines = nullptr;
    runGuarded(ctx, [&] {
        pdf_obj* dict = pdf_new_dict(ctx, document, 4);
        outlines = pdf_add_object(ctx, document, dict);
        pdf_drop_obj(ctx, dict);
        pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
    });
    PdfObjRef outlinesRef(ctx, outlines);
    int visible = 0;
    // Only the root's children are written; the root's own label and destination are not stored.
    pdf_obj* first = writeOutlineLevel(ctx, document, *this, outlines, root->children, visible);
    pdf_drop_obj(ctx, first);
    runGuarded(ctx, [&] {
        // The total is known only after every level is written, and the catalog is linked last.
        pdf_dict_put_int(ctx, outlines, PDF_NAME(Count), visible);
        pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), outlines);
    });
}

std::vector<PDFSelection> PDFDocument::findString(const QString& query) const
{
    std::vector<PDFSelection> results;
    // An empty query matches nothing and reads no page.
    if (query.isEmpty())
        return results;
    const int count = pageCount();
    // Results come in page order, and then in the order the text layer reports them.
    for (int index = 0; index < count; ++index) {
        const PDFPage page = pageAtIndex(index);
        if (!page)
            continue;
        try {
            const auto layer = textLayerOf(*m_core, PDFLayerAccess::handle(page)->object);
            for (auto& pieces : layer->search(page, query))
                results.emplace_back(std::move(pieces));
        } catch (const PDFError&) {
            // A page whose text cannot be read has no matches.
        }
    }
    return results;
}

} // namespace trelk
