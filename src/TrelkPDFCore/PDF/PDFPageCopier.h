#pragma once

// Internal to the PDF layer: copies of pages with what gives them their meaning beside their own
// objects.

#include "PDF/MuPDFContext.h"

#include <unordered_map>
#include <vector>

namespace trelk {

struct PDFDocumentCore;

// Copies pages of one document into another, or into the same one, with the form fields their
// widgets belong to and the layers (optional content groups) their content and annotations draw
// in, each with its state. What the copied pages share (fonts, images) is copied once; within one
// document the copies draw in the very same layers. A copied layer whose dictionary is the same as
// that of one the target has gets a copy number (see keepCopiedLayersApart).
//
// copyPage gives page objects that are not in the page tree yet. finish() then adds the copies'
// fields and layers to the target's catalog: top-level fields whose name the target already uses
// are renamed as `qpdf --pages` does ("name+1"), so that each copy stays a field of its own. Every
// change to what the target held before goes through PDFDocumentCore::setEntry, so that a recorded
// page edit takes it back with the pages.
//
// A copied signature field is unsigned: its value, the signature, stays with the original.
//
// Junk in a page's annotation list (null, numbers, references to missing objects) is left out;
// an annotation that cannot be read is left out too, never the page. Replies (/IRT) and popups
// (/Popup) on the page point at the copies of what they point at.
class PageCopier {
public:
    PageCopier(PDFDocumentCore& target, pdf_document* source);
    ~PageCopier();
    PageCopier(const PageCopier&) = delete;
    PageCopier& operator=(const PageCopier&) = delete;

    // A copy of `sourcePage` in the target: a new reference the caller drops. Throws PDFError.
    pdf_obj* copyPage(pdf_obj* sourcePage);
    // Adds the fields and layers of the pages copied so far to the target. Throws PDFError.
    void finish();

private:
    // Copies of objects of the source (new references); null for nothing to copy (a missing
    // object, a page: links back into the page tree are never followed).
    pdf_obj* copy(pdf_obj* object);
    pdf_obj* copyDirect(pdf_obj* object);
    // Copies the annotations of `sourcePage` onto `page`, with the links between them.
    void copyAnnotations(pdf_obj* sourcePage, pdf_obj* page);
    pdf_obj* copyAnnotation(pdf_obj* sourceAnnotation, pdf_obj* page);
    // Gives a copied widget the copies of the fields above it; those of a signature field without
    // its value.
    void attachToFields(pdf_obj* sourceWidget, pdf_obj* widget, bool signatureField);
    void addKid(pdf_obj* field, pdf_obj* kid);
    void addFields();
    void addLayers();
    // A new array holding what `order` (an /Order array of the source) lists of the copied layers,
    // and whether it holds any layer.
    pdf_obj* copiedLayerOrder(pdf_obj* order, int depth, bool& holdsLayer);
    pdf_obj* copyOfLayer(pdf_obj* layer) const;

    PDFDocumentCore& m_target;
    fz_context* m_ctx;
    pdf_document* m_source;
    bool m_sameDocument;
    // Copies by the source's object number (kept).
    std::unordered_map<int, pdf_obj*> m_copies;
    std::unordered_map<int, pdf_obj*> m_fieldCopies;
    // Copied fields without a copied parent, in the order met (borrowed from m_fieldCopies or the
    // annotations' own references, kept here).
    std::vector<pdf_obj*> m_topLevelFields;
};

} // namespace trelk
