#pragma once

// Internal to the PDF layer: what PDFMarkedContent found, for the pixel changes and for the copies
// of other pages.

#include "PDF/PDFLayerInternal.h"

#include <map>
#include <memory>
#include <unordered_set>
#include <vector>

namespace trelk {

struct MarkedObjects {
    // The document traced (kept alive: the objects below are borrowed from it).
    std::shared_ptr<PDFDocumentCore> core;
    // Objects that hold something drawn under a mark and cannot be cleaned of it: indirect ones by
    // object number, direct ones (a shading written inside a resource dictionary) by identity.
    std::unordered_set<int> withheld;
    std::unordered_set<const pdf_obj*> withheldDirect;
    // Images drawn under a mark where their placement is known: the parts of each one's unit square
    // (PDF image space) that lay under a region, by object number.
    struct CoveredImage {
        pdf_obj* image = nullptr; // borrowed
        std::vector<fz_rect> areas;
    };
    std::map<int, CoveredImage> coveredImages;

    bool isEmpty() const { return withheld.empty() && withheldDirect.empty(); }

    // Whether `object` (of `document`) is one of the withheld objects. Never throws.
    bool withholds(fz_context* ctx, const pdf_document* document, pdf_obj* object) const
    {
        if (!core || document != core->document || isEmpty())
            return false;
        if (pdf_is_indirect(ctx, object))
            return withheld.count(pdf_to_num(ctx, object)) > 0;
        return withheldDirect.count(object) > 0;
    }
};

// Blacks out the pixels of `image` (and of its soft mask and stencil mask) under `areas` of its
// unit square; see PDFMarkedContent::blackOutImagePixels. Throws PDFError.
void blackOutImageAreas(PDFDocumentCore& core, pdf_obj* image, const std::vector<fz_rect>& areas);

} // namespace trelk
