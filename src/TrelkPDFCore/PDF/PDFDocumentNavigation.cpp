// Outline and text search of PDFDocument.

#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFTextLayer.h"

namespace trelk {

namespace {

struct OutlineReader {
    fz_context* ctx;
    fz_document* document;
    const PDFDocument& owner;

    // Reads the entries at the iterator's level; an entry the engine cannot read is skipped.
    void readLevel(fz_outline_iterator* iterator, PDFOutline& parent, int depth)
    {
        if (depth > 64)
            return;
        for (int guard = 0; guard < 100000; ++guard) {
            fz_outline_item* item = nullptr;
            try {
                runGuarded(ctx, [&] { item = fz_outline_iterator_item(ctx, iterator); });
            } catch (const PDFError&) {
                item = nullptr;
            }
            if (item) {
                PDFOutline entry;
                entry.label = QString::fromUtf8(item->title ? item->title : "");
                entry.isOpen = item->is_open != 0;
                if (item->uri) {
                    float x = 0, y = 0;
                    int pageNumber = -1;
                    try {
                        runGuarded(ctx, [&] {
                            const fz_location location = fz_resolve_link(ctx, document, item->uri, &x, &y);
                            pageNumber = fz_page_number_from_location(ctx, document, location);
                        });
                    } catch (const PDFError&) {
                        pageNumber = -1;
                    }
                    const PDFPage page = owner.pageAtIndex(pageNumber);
                    if (page) {
                        PDFDestination destination;
                        destination.pageIndex = pageNumber;
                        const fz_matrix toPage = fz_invert_matrix(pageSpaceToEngine(ctx, PDFLayerAccess::handle(page)->object));
                        const fz_point point = fz_transform_point(fz_make_point(x, y), toPage);
                        destination.point = QPointF(point.x, point.y);
                        entry.destination = destination;
                    }
                }
                int down = -1;
                try {
                    runGuarded(ctx, [&] { down = fz_outline_iterator_down(ctx, iterator); });
                } catch (const PDFError&) {
                    down = -1;
                }
                if (down == 0) {
                    readLevel(iterator, entry, depth + 1);
                    runGuarded(ctx, [&] { fz_outline_iterator_up(ctx, iterator); });
                } else if (down > 0) {
                    runGuarded(ctx, [&] { fz_outline_iterator_up(ctx, iterator); });
                }
                parent.children.push_back(std::move(entry));
            }
            int next = -1;
            try {
                runGuarded(ctx, [&] { next = fz_outline_iterator_next(ctx, iterator); });
            } catch (const PDFError&) {
                next = -1;
            }
            if (next != 0)
                return;
        }
    }
};

pdf_obj* writeOutlineLevel(fz_context* ctx, pdf_document* document, const PDFDocument& owner, pdf_obj* parent,
                           const std::vector<PDFOutline>& entries, int& visibleCount)
{
    pdf_obj* first = nullptr;
    pdf_obj* previous = nullptr;
    for (const PDFOutline& entry : entries) {
        pdf_obj* item = nullptr;
        const QByteArray title = entry.label.toUtf8();
        runGuarded(ctx, [&] {
            pdf_obj* dict = pdf_new_dict(ctx, document, 6);
            item = pdf_add_object(ctx, document, dict);
            pdf_drop_obj(ctx, dict);
            pdf_dict_put_text_string(ctx, item, PDF_NAME(Title), title.constData());
            pdf_dict_put(ctx, item, PDF_NAME(Parent), parent);
        });
        if (entry.destination) {
            const PDFPage page = owner.pageAtIndex(entry.destination->pageIndex);
            if (page) {
                pdf_obj* pageObject = PDFLayerAccess::handle(page)->object;
                const QPointF point = entry.destination->point.value_or(QPointF(0, page.boundsForBox().bottom()));
                runGuarded(ctx, [&] {
                    pdf_obj* destination = pdf_dict_put_array(ctx, item, PDF_NAME(Dest), 5);
                    pdf_array_push(ctx, destination, pageObject);
                    pdf_array_push(ctx, destination, PDF_NAME(XYZ));
                    pdf_array_push_real(ctx, destination, point.x());
                    pdf_array_push_real(ctx, destination, point.y());
                    pdf_array_push(ctx, destination, PDF_NULL);
                });
            }
        }
        int childCount = 0;
        if (!entry.children.empty()) {
            pdf_obj* firstChild = writeOutlineLevel(ctx, document, owner, item, entry.children, childCount);
            pdf_drop_obj(ctx, firstChild);
            runGuarded(ctx, [&] { pdf_dict_put_int(ctx, item, PDF_NAME(Count), entry.isOpen ? childCount : -childCount); });
        }
        visibleCount += 1 + (entry.isOpen ? childCount : 0);
        if (previous) {
            runGuarded(ctx, [&] {
                pdf_dict_put(ctx, previous, PDF_NAME(Next), item);
                pdf_dict_put(ctx, item, PDF_NAME(Prev), previous);
            });
            pdf_drop_obj(ctx, previous);
        } else {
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

std::optional<PDFOutline> PDFDocument::outlineRoot() const
{
    if (m_core->isLocked)
        return std::nullopt;
    fz_context* ctx = m_core->ctx();
    fz_document* document = &m_core->document->super;
    bool hasOutline = false;
    runGuarded(ctx, [&] {
        hasOutline = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->document), PDF_NAME(Root)), PDF_NAME(Outlines)) != nullptr;
    });
    if (!hasOutline)
        return std::nullopt;
    fz_outline_iterator* iterator = nullptr;
    try {
        runGuarded(ctx, [&] { iterator = fz_new_outline_iterator(ctx, document); });
    } catch (const PDFError&) {
        return std::nullopt;
    }
    if (!iterator)
        return std::nullopt;
    PDFOutline root;
    OutlineReader reader{ctx, document, *this};
    try {
        reader.readLevel(iterator, root, 0);
    } catch (const PDFError&) {
        // Keep what was read before the damaged part.
    }
    fz_drop_outline_iterator(ctx, iterator);
    return root;
}

void PDFDocument::setOutlineRoot(const std::optional<PDFOutline>& root)
{
    documentChanged(*m_core);
    fz_context* ctx = m_core->ctx();
    pdf_document* document = m_core->document;
    pdf_obj* catalog = nullptr;
    runGuarded(ctx, [&] {
        catalog = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        pdf_dict_del(ctx, catalog, PDF_NAME(Outlines));
    });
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
    pdf_obj* first = writeOutlineLevel(ctx, document, *this, outlines, root->children, visible);
    pdf_drop_obj(ctx, first);
    runGuarded(ctx, [&] {
        pdf_dict_put_int(ctx, outlines, PDF_NAME(Count), visible);
        pdf_dict_put(ctx, catalog, PDF_NAME(Outlines), outlines);
    });
}

std::vector<PDFSelection> PDFDocument::findString(const QString& query) const
{
    std::vector<PDFSelection> results;
    if (query.isEmpty())
        return results;
    const int count = pageCount();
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
