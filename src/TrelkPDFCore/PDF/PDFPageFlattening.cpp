// Flattened page copies of PDFDocument: the page's content and its annotations' drawn looks, merged
// into the content of a new upright page.

#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trelk {

namespace {

struct DrawnAnnotation {
    pdf_obj* appearance; // borrowed from the loaded page's annotation
    fz_matrix toPage;    // appearance space (after its /Matrix) to the page's user space
};

bool isShown(fz_context* ctx, pdf_annot* annot)
{
    const int flags = pdf_annot_flags(ctx, annot);
    if (flags & (PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW))
        return false;
    return pdf_annot_type(ctx, annot) != PDF_ANNOT_POPUP;
}

// The page's content streams as one buffer.
fz_buffer* loadPageContents(fz_context* ctx, pdf_obj* contents)
{
    fz_buffer* joined = fz_new_buffer(ctx, 4096);
    fz_buffer* part = nullptr;
    fz_var(part);
    fz_try(ctx)
    {
        if (pdf_is_array(ctx, contents)) {
            const int count = pdf_array_len(ctx, contents);
            for (int i = 0; i < count; ++i) {
                pdf_obj* stream = pdf_array_get(ctx, contents, i);
                if (!pdf_is_stream(ctx, stream))
                    continue;
                part = pdf_load_stream(ctx, stream);
                fz_append_buffer(ctx, joined, part);
                fz_append_byte(ctx, joined, '\n');
                fz_drop_buffer(ctx, part);
                part = nullptr;
            }
        } else if (pdf_is_stream(ctx, contents)) {
            part = pdf_load_stream(ctx, contents);
            fz_append_buffer(ctx, joined, part);
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, part);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, joined);
        fz_rethrow(ctx);
    }
    return joined;
}

bool isFinite(const fz_matrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e)
        && std::isfinite(m.f);
}

void appendDraw(fz_context* ctx, fz_buffer* contents, const fz_matrix& m, const char* name)
{
    fz_append_printf(ctx, contents, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
}

} // namespace

PDFPage PDFDocument::insertFlattenedPage(int index, const PDFPage& page)
{
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle)
        throw PDFError("There is no page to copy.");
    if (handle->core->context != m_core->context || !handle->core->isOwnedByCurrentThread())
        throw PDFError("The page belongs to a document of another thread.");
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    pdf_obj* newPage = nullptr;

    withLoadedPage(*handle->core, handle->object, [&](pdf_page* source) {
        runGuarded(ctx, [&] {
            fz_rect userBox;
            fz_matrix toEngine;
            pdf_page_transform(ctx, source, &userBox, &toEngine);
            const fz_rect shown = fz_transform_rect(userBox, toEngine);
            const float width = shown.x1 - shown.x0;
            const float height = shown.y1 - shown.y0;
            // The engine's page space is y down with the rotation applied; the new page is y up.
            const fz_matrix toUpright = fz_concat(toEngine, fz_make_matrix(1, 0, 0, -1, -shown.x0, shown.y1));

            pdf_graft_map* map = nullptr;
            fz_buffer* pageContents = nullptr;
            fz_buffer* contents = nullptr;
            pdf_obj* resources = nullptr;
            pdf_obj* pageResources = nullptr;
            pdf_obj* form = nullptr;
            pdf_obj* annotationForm = nullptr;
            fz_var(map);
            fz_var(pageContents);
            fz_var(contents);
            fz_var(resources);
            fz_var(pageResources);
            fz_var(form);
            fz_var(annotationForm);
            fz_try(ctx)
            {
                map = pdf_new_graft_map(ctx, m_core->document);
                resources = pdf_new_dict(ctx, m_core->document, 1);
                pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 8);
                contents = fz_new_buffer(ctx, 256);

                // The page's own content becomes a form drawn through the page's transform.
                pageContents = loadPageContents(ctx, pdf_page_contents(ctx, source));
                pdf_obj* sourceResources = pdf_dict_get_inheritable(ctx, handle->object, PDF_NAME(Resources));
                pageResources = sourceResources ? pdf_graft_mapped_object(ctx, map, sourceResources)
                                                : pdf_new_dict(ctx, m_core->document, 0);
                form = pdf_new_xobject(ctx, m_core->document, userBox, fz_identity, pageResources, pageContents);
                pdf_dict_puts(ctx, xobjects, "Page", form);
                appendDraw(ctx, contents, toUpright, "Page");

                // Then each visible annotation's look, bottom to top, as the page view draws them.
                int number = 0;
                for (int pass = 0; pass < 2; ++pass) {
                    pdf_annot* annot = pass == 0 ? pdf_first_annot(ctx, source) : pdf_first_widget(ctx, source);
                    for (; annot; annot = pass == 0 ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot)) {
                        pdf_obj* appearance = pdf_annot_ap(ctx, annot);
                        if (!appearance || !isShown(ctx, annot))
                            continue;
                        const fz_matrix placement = fz_concat(pdf_annot_transform(ctx, annot), toUpright);
                        // A look without area (or a /Rect it cannot be fitted to) draws nothing.
                        if (!isFinite(placement) || fz_is_empty_rect(pdf_xobject_bbox(ctx, appearance)))
                            continue;
                        char name[32];
                        fz_snprintf(name, sizeof name, "Annot%d", number++);
                        annotationForm = pdf_graft_mapped_object(ctx, map, appearance);
                        pdf_dict_puts(ctx, xobjects, name, annotationForm);
                        pdf_drop_obj(ctx, annotationForm);
                        annotationForm = nullptr;
                        appendDraw(ctx, contents, placement, name);
                    }
                }

                newPage = pdf_add_page(ctx, m_core->document, fz_make_rect(0, 0, width, height), 0, resources, contents);
                pdf_insert_page(ctx, m_core->document, index, newPage);
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, annotationForm);
                pdf_drop_obj(ctx, form);
                pdf_drop_obj(ctx, pageResources);
                pdf_drop_obj(ctx, resources);
                fz_drop_buffer(ctx, contents);
                fz_drop_buffer(ctx, pageContents);
                pdf_drop_graft_map(ctx, map);
            }
            fz_catch(ctx)
            {
                pdf_drop_obj(ctx, newPage);
                newPage = nullptr;
                fz_rethrow(ctx);
            }
        });
    });
    PdfObjRef pageRef(ctx, newPage);
    m_core->recordInsertedPage(index, newPage);
    return PDFLayerAccess::makePage(m_core, newPage);
}

} // namespace trelk
