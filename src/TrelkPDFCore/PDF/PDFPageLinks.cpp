/*
 * Lists a page's links with their bounds in page space, each carrying either an external URI or an
 * internal destination (a page index and, when the target fixes one, a point). links() finds the
 * page's number from its object, loads the engine page and its links, and maps each rectangle
 * through the inverse of the page-to-engine transform. Internal URIs go to resolveDestination,
 * which resolves them in the same document. Any engine failure before the loop gives an empty
 * list.
 */
#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFLink.h"
#include "PDF/PDFPage.h"

#include <cmath>

namespace trelk {

namespace {

using FzLinkRef = EngineRef<fz_link, fz_drop_link>;

// Where an internal link leads, resolved in the page's own document; none when the target page
// does not exist.
std::optional<PDFDestination> resolveDestination(const PDFDocumentCore& core, const char* uri)
{
    fz_context* ctx = core.ctx();
    fz_document* document = &core.document->super;
    float x = 0, y = 0;
    int pageNumber = -1;
    pdf_obj* targetObject = nullptr;
    try {
        runGuarded(ctx, [&] {
            const fz_location location = fz_resolve_link(ctx, document, uri, &x, &y);
            pageNumber = fz_page_number_from_location(ctx, document, location);
            // The index is checked against the page count before the lookup, so a location outside
            // the document leaves no target and gives nullopt.
            if (pageNumber >= 0 && pageNumber < pdf_count_pages(ctx, core.document))
                targetObject = pdf_lookup_page_obj(ctx, core.document, pageNumber);
        });
    } catch (const PDFError&) {
        return std::nullopt;
    }
    if (!targetObject)
        return std::nullopt;
    PDFDestination destination;
    destination.pageIndex = pageNumber;
    // The engine gives NaN for a coordinate the destination leaves open (/XYZ null ...).
    if (std::isfinite(x) && std::isfinite(y)) {
        // The target page's own transform is used, not the linking page's, because the
        // destination's coordinates belong to the target page.
        const fz_matrix toPage = fz_invert_matrix(pageSpaceToEngine(ctx, targetObject));
        const fz_point point = fz_transform_point(fz_make_point(x, y), toPage);
        destination.point = QPointF(point.x, point.y);
    }
    return destination;
}

} // namespace

std::vector<PDFLink> PDFPage::links() const
{
    std::vector<PDFLink> result;
    const auto& handle = PDFLayerAccess::handle(*this);
    if (!handle || handle->core->isLocked)
        return result;
    const PDFDocumentCore& core = *handle->core;
    fz_context* ctx = core.ctx();
    int number = -1;
    try {
        runGuarded(ctx, [&] { number = pdf_lookup_page_number(ctx, core.document, handle->object); });
    } catch (const PDFError&) {
        return result;
    }
    // A page object no longer found in the page tree gives a negative number and no links.
    if (number < 0)
        return result;
    PdfPageRef page(ctx);
    FzLinkRef links(ctx);
    try {
        runGuarded(ctx, [&] {
            page.reset(pdf_load_page(ctx, core.document, number));
            links.reset(fz_load_links(ctx, &page.get()->super));
        });
    } catch (const PDFError&) {
        return result;
    }
    const fz_matrix toPage = fz_invert_matrix(pageSpaceToEngine(ctx, handle->object));
    for (fz_link* link = links.get(); link; link = link->next) {
        PDFLink entry;
        entry.bounds = mapRect(toPage, fromEngineRect(link->rect));
        // A link with a null or empty URI is still listed, with bounds only.
        if (link->uri && link->uri[0]) {
            if (fz_is_external_link(ctx, link->uri))
                entry.uri = QString::fromUtf8(link->uri);
            else
                entry.destination = resolveDestination(core, link->uri);
        }
        result.push_back(std::move(entry));
    }
    return result;
}

} // namespace trelk
