#pragma once

#include "PDF/PDFPage.h"

#include <QRectF>

#include <memory>
#include <vector>

namespace trelk {

struct MarkedObjects;

// What pages drew under regions marked on them, found by following their drawing (contents,
// forms, tiling patterns, soft masks, Type 3 glyphs, the looks of annotations that show) and
// noting, for every object that holds drawing, whether what it drew there lies under a region.
// Other pages may draw the same objects: redaction must take the marked part out of each of them,
// or keep them out of every page that is not made a picture.
//
// An object counts when something of its own lands under a region: an image by its pixels there;
// a content stream (page contents, a form, a tiling pattern, a coloured Type 3 glyph, a soft mask's
// group) by its own paths, text and inline images there; a shading by being painted there. A form
// or pattern that only places other objects there holds nothing of its own. Glyphs of ordinary
// fonts and uncoloured Type 3 glyphs are shapes of a font, like letters, and never count. Hidden
// layers count as drawn, since another page may show them.
class PDFMarkedContent {
public:
    PDFMarkedContent();
    ~PDFMarkedContent();
    PDFMarkedContent(PDFMarkedContent&&) noexcept;
    PDFMarkedContent& operator=(PDFMarkedContent&&) noexcept;

    // Follows the drawing of `page` with `regions` (page space) marked on it; only what the page
    // shows of them (inside its crop box) counts. Every page traced belongs to one document.
    // Throws PDFError for a page of another document.
    void trace(const PDFPage& page, const std::vector<QRectF>& regions);

    // Blacks out, in the image objects themselves, the pixels that lay under a region wherever the
    // images were drawn, so that every page drawing them loses those pixels. A soft mask becomes
    // opaque there and a stencil mask paints there; an image that cannot be decoded whole (broken,
    // or of more than PDFPage::defaultMaximumPixels) becomes one black pixel. Images drawn where their
    // placement cannot be told (a tiling pattern repeated too finely to follow) are not changed:
    // they stay among the objects that hold marked content. Throws PDFError.
    void blackOutImagePixels();

private:
    friend class PDFDocument;
    std::unique_ptr<MarkedObjects> m_objects;
};

} // namespace trelk
