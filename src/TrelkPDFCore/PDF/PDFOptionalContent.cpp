// Layers (optional content groups), told apart by object.

#include "PDF/PDFLayerInternal.h"

#include <algorithm>

namespace trelk {

namespace {

// Whether the layer at `index` of `layers` has the same dictionary as one listed before it that is
// another object.
bool hasTwinBefore(fz_context* ctx, pdf_obj* layers, int index)
{
    pdf_obj* layer = pdf_array_get(ctx, layers, index);
    for (int earlier = 0; earlier < index; ++earlier) {
        pdf_obj* other = pdf_array_get(ctx, layers, earlier);
        if (pdf_objcmp(ctx, other, layer) != 0 && pdf_objcmp_resolve(ctx, other, layer) == 0)
            return true;
    }
    return false;
}

void setLayerStatesByObject(fz_context* ctx, pdf_document* document)
{
    // The engine frees its reading but keeps pointing at it.
    pdf_drop_ocg(ctx, document);
    document->ocg = nullptr;
    const int count = pdf_count_layers(ctx, document);
    pdf_obj* properties = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)), PDF_NAME(OCProperties));
    pdf_obj* layers = pdf_dict_get(ctx, properties, PDF_NAME(OCGs));
    pdf_obj* defaults = pdf_dict_get(ctx, properties, PDF_NAME(D));
    // The engine's layers are those of /OCGs, in order, unless it found the settings broken.
    if (count != pdf_array_len(ctx, layers))
        return;
    pdf_obj* on = pdf_dict_get(ctx, defaults, PDF_NAME(ON));
    pdf_obj* off = pdf_dict_get(ctx, defaults, PDF_NAME(OFF));
    const bool baseOff = pdf_name_eq(ctx, pdf_dict_get(ctx, defaults, PDF_NAME(BaseState)), PDF_NAME(OFF));
    for (int i = 0; i < count; ++i) {
        // Compared unresolved: two references are equal when they name the same object.
        pdf_obj* layer = pdf_array_get(ctx, layers, i);
        bool shown = !baseOff;
        if (pdf_array_contains(ctx, on, layer))
            shown = true;
        if (pdf_array_contains(ctx, off, layer))
            shown = false;
        pdf_enable_layer(ctx, document, i, shown);
    }
}

} // namespace

void readLayerStates(fz_context* ctx, pdf_document* document)
{
    try {
        runGuarded(ctx, [&] { setLayerStatesByObject(ctx, document); });
    } catch (const PDFError&) {
        // Settings that cannot be read: the engine's own reading of them stays.
    }
}

void keepCopiedLayersApart(fz_context* ctx, pdf_obj* layers, int first)
{
    const int count = pdf_array_len(ctx, layers);
    pdf_obj* copyKey = pdf_new_name(ctx, "TrelkPDFLayerCopy");
    fz_try(ctx)
    {
        for (int i = std::max(first, 0); i < count; ++i) {
            pdf_obj* layer = pdf_array_get(ctx, layers, i);
            for (int copy = 1; pdf_is_dict(ctx, layer) && hasTwinBefore(ctx, layers, i); ++copy)
                pdf_dict_put_int(ctx, layer, copyKey, copy);
        }
    }
    fz_always(ctx) pdf_drop_obj(ctx, copyKey);
    fz_catch(ctx) fz_rethrow(ctx);
}

} // namespace trelk
