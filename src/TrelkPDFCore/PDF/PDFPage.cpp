/*
 * Wraps one page object of an open document: it reads and writes the page's boxes and rotation,
 * keeps its /Annots list, gives its text, copies it into a one-page document and draws it into
 * images. Each PDFPage holds a shared handle made of the document core and the page object. Engine
 * calls run inside runGuarded, and several methods catch PDFError and return an empty result.
 * Edits end by calling pageFrameChanged or annotationsChanged on the core. removeAnnotation stores
 * the removed object in the core's removedAnnotations by unique name, and addAnnotation takes that
 * entry back to restore the old slot. Rendering runs pageRaster for size and matrix,
 * withLoadedPage, then drawToImage.
 */
#include "PDF/PDFPage.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFPageCopier.h"
#include "PDF/PDFPageText.h"
#include "PDF/PDFSelection.h"
#include "PDF/PDFTextLayer.h"

#include <cmath>
#include <unordered_set>
#include <numbers>

namespace trelk {

bool PDFPage::operator==(const PDFPage& other) const
{
    return sameObject(m_handle, other.m_handle);
}

int PDFPage::index() const
{
    // A missing handle or a locked document gives -1, the same answer as a page no longer in the
    // page tree; render and dataRepresentation use this -1 to refuse such pages.
    if (!m_handle || m_handle->core->isLocked)
        return -1;
    fz_context* ctx = m_handle->core->ctx();
    int number = -1;
    try {
        // A failed lookup is reported as -1 rather than passed on to the caller.
        runGuarded(ctx, [&] { number = m_handle->core->indexOfPageObject(m_handle->object); });
    } catch (const PDFError&) {
        return -1;
    }
    return number;
}

namespace {

// The engine's map from page space to its drawing space: its own reading of /UserUnit and of a
// /Rotate that is not a multiple of 90, which every size and angle here must agree with.
fz_matrix engineTransform(const PDFPageHandle& handle)
{
    return pageSpaceToEngine(handle.core->ctx(), handle.object);
}

} // namespace

int PDFPage::rotation() const
{
    if (!m_handle)
        return 0;
    // The transform is a scale by the user unit, a flip and a turn by -rotation: b / a is tan(rotation).
    const fz_matrix m = engineTransform(*m_handle);
    // The angle is rounded to the nearest quarter turn: atan2 of a 90 degree turn gives pi/2,
    // times 2/pi is 1, so 90. An angle near 100 degrees gives 1.11, which rounds to 1 and so also
    // gives 90.
    const int degrees = static_cast<int>(std::lround(std::atan2(m.b, m.a) * 2.0 / std::numbers::pi)) * 90;
    // Brings negative quarter turns into 0 to 359: -90 becomes (-90 + 360) % 360 = 270, and -180
    // (atan2 at -pi) becomes 180.
    return (degrees % 360 + 360) % 360;
}

double PDFPage::userUnit() const
{
    if (!m_handle)
        return 1;
    const fz_matrix m = engineTransform(*m_handle);
    // A turn keeps lengths, so the length of the first column is the scale alone: a unit of 2
    // turned 90 degrees gives a = 0 and b = ±2, and hypot gives 2. A degenerate matrix falls back
    // to 1.
    const double unit = std::hypot(m.a, m.b);
    return unit > 0 ? unit : 1;
}

void PDFPage::setRotation(int degrees)
{
    if (!m_handle)
        return;
    // Normalises any input to 0 to 359 before writing it: 450 becomes 90, and -90 becomes -90 then
    // 270.
    degrees %= 360;
    if (degrees < 0)
        degrees += 360;
    PDFDocumentCore& core = *m_handle->core;
    fz_context* ctx = core.ctx();
    runGuarded(ctx, [&] {
        // The new integer is dropped in fz_always, so the local reference is released whether
        // setEntry succeeds or throws.
        pdf_obj* value = pdf_new_int(ctx, degrees);
        fz_try(ctx) core.setEntry(m_handle->object, PDF_NAME(Rotate), value);
        fz_always(ctx) pdf_drop_obj(ctx, value);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    // This runs only after the guarded write returned, so a throw in setEntry leaves the core
    // unnotified.
    pageFrameChanged(core, m_handle->object);
}

QRectF PDFPage::boundsForBox(PDFDisplayBox box) const
{
    if (!m_handle)
        return {};
    fz_context* ctx = m_handle->core->ctx();
    fz_rect rect = fz_empty_rect;
    runGuarded(ctx, [&] {
        // The box may be inherited from a parent Pages node, so it is looked up through the tree.
        pdf_obj* mediaBox = pdf_dict_get_inheritable(ctx, m_handle->object, PDF_NAME(MediaBox));
        rect = pdf_to_rect(ctx, mediaBox);
        if (box == PDFDisplayBox::cropBox) {
            pdf_obj* cropBox = pdf_dict_get_inheritable(ctx, m_handle->object, PDF_NAME(CropBox));
            // A crop box is clipped to the media box; with no crop box the media box itself is the
            // answer.
            if (cropBox)
                rect = fz_intersect_rect(rect, pdf_to_rect(ctx, cropBox));
        }
    });
    // A missing, unreadable or empty box falls back to a fixed 612 by 792 rectangle at the origin,
    // so callers always get a usable size.
    if (fz_is_empty_rect(rect))
        return QRectF(0, 0, 612, 792);
    return fromEngineRect(rect);
}

void PDFPage::setBoundsForBox(const QRectF& bounds, PDFDisplayBox box)
{
    // Empty bounds are ignored. Normalising first accepts a rectangle given with negative width or
    // height.
    if (!m_handle || bounds.normalized().isEmpty())
        return;
    fz_context* ctx = m_handle->core->ctx();
    runGuarded(ctx, [&] {
        // The box is written into the page's own dictionary, so it overrides any inherited value
        // for this page only. A crop box is stored as given, and reads later clip it to the media
        // box.
        pdf_dict_put_rect(ctx, m_handle->object, box == PDFDisplayBox::cropBox ? PDF_NAME(CropBox) : PDF_NAME(MediaBox),
                          toEngineRect(bounds));
    });
    pageFrameChanged(*m_handle->core, m_handle->object);
}

QSizeF PDFPage::displaySize() const
{
    // This uses the box boundsForBox gives with its default argument, scaled by the user unit. A
    // 612 by 792 box with unit 1 turned 90 degrees gives 792 by 612.
    const QSizeF size = boundsForBox().size() * userUnit();
    const int turn = rotation();
    return (turn == 90 || turn == 270) ? size.transposed() : size;
}

QTransform PDFPage::displayTransform() const
{
    const QRectF crop = boundsForBox(PDFDisplayBox::cropBox);
    const double unit = userUnit();
    const int turn = rotation();
    // Qt applies the left factor first. For a 0,0,612,792 crop box, unit 1 and no turn, the page
    // origin goes to (-306,-396), flips to (-306,396), then moves to (0,792): the bottom-left
    // corner of the shown page.
    const QSizeF shown = displayedCropSize();
    // Centre of the crop box to the origin, y flipped, turned clockwise, then to the centre of the
    // shown page.
    return QTransform::fromTranslate(-crop.center().x(), -crop.center().y()) * QTransform::fromScale(unit, -unit)
        * QTransform().rotate(turn) * QTransform::fromTranslate(shown.width() / 2, shown.height() / 2);
}

QSizeF PDFPage::displayedCropSize() const
{
    // This is the same as displaySize but uses the crop box, so it differs when the crop box is
    // smaller than the default box.
    const QSizeF size = boundsForBox(PDFDisplayBox::cropBox).size() * userUnit();
    const int turn = rotation();
    return (turn == 90 || turn == 270) ? size.transposed() : size;
}

namespace {

// The /Annots entry of the annotation object numbered `number`, or -1.
int entryOf(fz_context* ctx, pdf_obj* annots, int number)
{
    // The scan returns only the first match; callers that must drop duplicates call it again until
    // it gives -1.
    for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
        if (pdf_to_num(ctx, pdf_array_get(ctx, annots, i)) == number)
            return i;
    }
    return -1;
}

} // namespace

std::vector<PDFAnnotation> PDFPage::annotations() const
{
    std::vector<PDFAnnotation> result;
    if (!m_handle)
        return result;
    fz_context* ctx = m_handle->core->ctx();
    pdf_obj* annots = nullptr;
    int count = 0;
    runGuarded(ctx, [&] {
        annots = pdf_dict_get(ctx, m_handle->object, PDF_NAME(Annots));
        // A page without an /Annots array gives a count of 0, so both loops do nothing.
        count = pdf_array_len(ctx, annots);
        // Annotations written straight into the array (legal, and common) become objects of their
        // own, so that handles can name them; and each knows its page.
        for (int i = 0; i < count; ++i) {
            pdf_obj* entry = pdf_array_get(ctx, annots, i);
            if (!pdf_is_dict(ctx, entry))
                continue;
            if (!pdf_is_indirect(ctx, entry)) {
                // pdf_add_object gives a new reference to the indirect copy, and
                // pdf_array_put_drop hands that reference to the array in place of the direct
                // entry.
                pdf_obj* object = pdf_add_object(ctx, m_handle->core->document, entry);
                pdf_array_put_drop(ctx, annots, i, object);
                entry = object;
            }
            // /P is only filled in when it is missing; an existing /P is left as it stands.
            if (!pdf_dict_get(ctx, entry, PDF_NAME(P)))
                pdf_dict_put(ctx, entry, PDF_NAME(P), m_handle->object);
        }
    });
    for (int i = 0; i < count; ++i) {
        pdf_obj* object = pdf_array_get(ctx, annots, i);
        // Non-dictionary entries, such as nulls or broken references, are skipped and get no
        // handle.
        if (pdf_is_dict(ctx, object) && pdf_is_indirect(ctx, object))
            result.push_back(PDFLayerAccess::makeAnnotation(m_handle->core, object));
    }
    return result;
}

PDFAnnotation PDFPage::annotationWithUniqueName(const QString& uniqueName) const
{
    // Returns the first match in /Annots order, or an empty annotation when none matches. Each
    // call goes through annotations(), so direct entries become indirect as a side effect.
    for (const PDFAnnotation& annotation : annotations()) {
        if (annotation.uniqueName() == uniqueName)
            return annotation;
    }
    return {};
}

bool PDFPage::addAnnotation(PDFAnnotation& annotation)
{
    auto handle = PDFLayerAccess::handle(annotation);
    if (!m_handle || !handle)
        return false;
    fz_context* ctx = m_handle->core->ctx();
    // An annotation from another document is grafted into this one. The map is dropped on both the
    // success and the error path. The caller's handle is rebound to the copy, so afterwards it
    // names the copy, and the local reference is then dropped.
    if (handle->core != m_handle->core) {
        pdf_graft_map* map = nullptr;
        runGuarded(ctx, [&] { map = pdf_new_graft_map(ctx, m_handle->core->document); });
        pdf_obj* copy = nullptr;
        try {
            copy = graftAnnotation(ctx, map, m_handle->core->document, handle->object);
        } catch (...) {
            pdf_drop_graft_map(ctx, map);
            throw;
        }
        pdf_drop_graft_map(ctx, map);
        handle->rebind(m_handle->core, copy);
        pdf_drop_obj(ctx, copy);
    } else {
        // An annotation lives on one page: one listed on another page of this document stays there.
        const PDFPage current = annotation.page();
        // Within one document, an annotation still listed on another page is refused. One removed
        // from its page, and so unlisted there, may move here.
        if (current && current != *this) {
            bool listedThere = false;
            runGuarded(ctx, [&] {
                listedThere = entryOf(ctx, pdf_dict_get(ctx, PDFLayerAccess::handle(current)->object, PDF_NAME(Annots)),
                                      pdf_to_num(ctx, handle->object)) >= 0;
            });
            if (listedThere)
                return false;
        }
    }
    // An unnamed annotation gets a fresh /NM, which lets it be found by name and kept for undo
    // once removed; removeAnnotation keeps only named ones.
    if (annotation.uniqueName().isEmpty()) {
        const QByteArray name = newUniqueName().toUtf8();
        runGuarded(ctx, [&] { pdf_dict_puts_drop(ctx, handle->object, "NM", pdf_new_text_string(ctx, name.constData())); });
    }
    // Back on a page: no longer kept for undo as a removed annotation. Back on the page it was
    // removed from, it takes its old place again, so that undo restores the order exactly.
    int position = -1;
    auto& removed = m_handle->core->removedAnnotations;
    const auto found = removed.find(annotation.uniqueName());
    // The stored entry counts only if its object number is this annotation's, so another
    // annotation that shares the name does not consume it. The old slot is reused only on the page
    // it was removed from, compared by page object number.
    if (found != removed.end() && pdf_to_num(ctx, found->second.object) == pdf_to_num(ctx, handle->object)) {
        if (found->second.pageNumber == pdf_to_num(ctx, m_handle->object))
            position = found->second.position;
        // This releases the reference removeAnnotation took with pdf_keep_obj.
        pdf_drop_obj(ctx, found->second.object);
        removed.erase(found);
    }
    runGuarded(ctx, [&] {
        pdf_obj* annots = pdf_dict_get(ctx, m_handle->object, PDF_NAME(Annots));
        if (!pdf_is_array(ctx, annots))
            annots = pdf_dict_put_array(ctx, m_handle->object, PDF_NAME(Annots), 1);
        const int number = pdf_to_num(ctx, handle->object);
        // Every existing listing is deleted first, so adding an annotation already on this page
        // moves it instead of listing it twice.
        for (int i = entryOf(ctx, annots, number); i >= 0; i = entryOf(ctx, annots, number))
            pdf_array_delete(ctx, annots, i);
        // A slot past the current end falls back to appending. For example, removed from slot 2 of
        // an array that now has 1 entry, it is pushed at the end.
        if (position >= 0 && position < pdf_array_len(ctx, annots))
            pdf_array_insert(ctx, annots, handle->object, position);
        else
            pdf_array_push(ctx, annots, handle->object);
        pdf_dict_put(ctx, handle->object, PDF_NAME(P), m_handle->object);
        // A popup belongs to its annotation: it comes back with it, and links back to it.
        pdf_obj* popup = pdf_dict_get(ctx, handle->object, PDF_NAME(Popup));
        // The popup is pushed only if it is indirect, a dictionary and not already listed.
        if (pdf_is_indirect(ctx, popup) && pdf_is_dict(ctx, popup) && entryOf(ctx, annots, pdf_to_num(ctx, popup)) < 0) {
            pdf_array_push(ctx, annots, popup);
            pdf_dict_put(ctx, popup, PDF_NAME(P), m_handle->object);
        }
        pdf_obj* parent = pdf_dict_get(ctx, handle->object, PDF_NAME(Parent));
        // When the added annotation is itself a popup whose parent is listed here, the parent's
        // /Popup is pointed back at it.
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, handle->object, PDF_NAME(Subtype)), PDF_NAME(Popup)) && pdf_is_dict(ctx, parent)
            && entryOf(ctx, annots, pdf_to_num(ctx, parent)) >= 0)
            pdf_dict_put(ctx, parent, PDF_NAME(Popup), handle->object);
    });
    annotationsChanged(*m_handle->core, m_handle->object);
    return true;
}

bool PDFPage::removeAnnotation(const PDFAnnotation& annotation)
{
    auto handle = PDFLayerAccess::handle(annotation);
    // Annotations of another document are never removed from this page.
    if (!m_handle || !handle || handle->core != m_handle->core)
        return false;
    fz_context* ctx = m_handle->core->ctx();
    bool removed = false;
    int position = -1;
    runGuarded(ctx, [&] {
        pdf_obj* annots = pdf_dict_get(ctx, m_handle->object, PDF_NAME(Annots));
        const int number = pdf_to_num(ctx, handle->object);
        position = entryOf(ctx, annots, number);
        if (position < 0)
            return; // not on this page: the page it is on keeps it
        // This deletes every listing of the number, starting from the first, so duplicates go too.
        for (int i = position; i >= 0; i = entryOf(ctx, annots, number))
            pdf_array_delete(ctx, annots, i);
        pdf_dict_del(ctx, handle->object, PDF_NAME(P));
        removed = true;
        // Its popup goes with it; a popup removed alone leaves its annotation without one.
        pdf_obj* popup = pdf_dict_get(ctx, handle->object, PDF_NAME(Popup));
        const int popupNumber = pdf_to_num(ctx, popup);
        // popupNumber > 0 passes only indirect popups; a missing or direct popup is left alone.
        if (popupNumber > 0 && entryOf(ctx, annots, popupNumber) >= 0) {
            for (int i = entryOf(ctx, annots, popupNumber); i >= 0; i = entryOf(ctx, annots, popupNumber))
                pdf_array_delete(ctx, annots, i);
            pdf_dict_del(ctx, popup, PDF_NAME(P));
        }
        pdf_obj* parent = pdf_dict_get(ctx, handle->object, PDF_NAME(Parent));
        // A popup removed by itself clears its parent's /Popup, but only if that entry still names
        // this popup.
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, handle->object, PDF_NAME(Subtype)), PDF_NAME(Popup))
            && pdf_to_num(ctx, pdf_dict_get(ctx, parent, PDF_NAME(Popup))) == number)
            pdf_dict_del(ctx, parent, PDF_NAME(Popup));
    });
    if (!removed)
        return false;
    annotationsChanged(*m_handle->core, m_handle->object);
    // Kept, so that undo can put back this very object where it was.
    const QString name = annotation.uniqueName();
    // An unnamed annotation is removed but not kept, so undo cannot find it by name.
    if (name.isEmpty())
        return true;
    auto& removedAnnotations = m_handle->core->removedAnnotations;
    // Keeps one record per name. A name already kept has its older object reference dropped and
    // replaced. The record holds the page's object number, not its index, and the slot of the
    // first listing.
    auto [it, isNew] = removedAnnotations.emplace(name, PDFDocumentCore::RemovedAnnotation{});
    if (!isNew)
        pdf_drop_obj(ctx, it->second.object);
    it->second = {pdf_keep_obj(ctx, handle->object), pdf_to_num(ctx, m_handle->object), position};
    return true;
}

namespace {

// Reads the page's text layer through `read`; a page whose text cannot be read gives the empty
// result, as a reader shows no text for it.
template <typename Result, typename Read>
Result readTextLayer(const PDFPageHandle* handle, Read&& read)
{
    if (!handle)
        return {};
    std::shared_ptr<const PDFTextLayer> layer;
    try {
        // textLayerOf may throw PDFError, which is turned into the default-constructed Result.
        layer = textLayerOf(*handle->core, handle->object);
    } catch (const PDFError&) {
        return {};
    }
    return read(*layer);
}

} // namespace

QString PDFPage::string() const
{
    return readTextLayer<QString>(m_handle.get(), [](const PDFTextLayer& layer) { return layer.plainText(); });
}

PDFPageText PDFPage::text() const
{
    PDFPageText text;
    // The page is set even without a handle. With no layer, string() gives an empty string and
    // find gives no matches.
    text.m_page = *this;
    if (!m_handle)
        return text;
    try {
        text.m_layer = textLayerOf(*m_handle->core, m_handle->object);
    } catch (const PDFError&) {
        // No text, as for string().
    }
    return text;
}

QString PDFPageText::string() const
{
    return m_layer ? m_layer->plainText() : QString();
}

std::vector<PDFSelection> PDFPageText::find(const QString& query) const
{
    std::vector<PDFSelection> found;
    if (!m_layer)
        return found;
    QString flat = query;
    // Newlines in the query become spaces before searching, so "a\nb" is searched as "a b".
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    for (auto& pieces : m_layer->search(m_page, flat))
        found.emplace_back(std::move(pieces));
    return found;
}

PDFSelection PDFPage::selectionForRect(const QRectF& rect) const
{
    return readTextLayer<PDFSelection>(m_handle.get(),
                                       [&](const PDFTextLayer& layer) { return PDFSelection(layer.linesInRect(*this, rect)); });
}

PDFSelection PDFPage::selectionFromPoint(const QPointF& from, const QPointF& to) const
{
    return readTextLayer<PDFSelection>(m_handle.get(), [&](const PDFTextLayer& layer) {
        return PDFSelection(layer.linesBetween(*this, from, to));
    });
}

QByteArray PDFPage::dataRepresentation() const
{
    if (!m_handle)
        return {};
    const auto& source = *m_handle->core;
    fz_context* ctx = source.ctx();
    PDFDocument single;
    const auto& target = PDFLayerAccess::core(single);
    pdf_obj* copied = nullptr;
    try {
        // Renders may be needed to create missing appearances before the copy.
        if (index() >= 0)
            withLoadedPage(source, m_handle->object, [](pdf_page*) {});
        PageCopier copier(*target, source.document);
        copied = copier.copyPage(m_handle->object);
        // copiedRef owns the copied reference, so it is released both after the insert and on a
        // throw.
        PdfObjRef copiedRef(ctx, copied);
        runGuarded(ctx, [&] { pdf_insert_page(ctx, target->document, 0, copied); });
        // finish runs after the page is inserted and before the one-page document is serialised;
        // any PDFError on the way gives empty bytes.
        copier.finish();
        return single.dataRepresentation();
    } catch (const PDFError&) {
        return {};
    }
}

PDFPage PDFPage::copy() const
{
    const QByteArray bytes = dataRepresentation();
    std::shared_ptr<PDFDocument> document;
    try {
        // Empty bytes mean the copy failed, so no parse is tried.
        document = bytes.isEmpty() ? nullptr : PDFDocument::fromData(bytes);
    } catch (const PDFError&) {
        return {};
    }
    if (!document || document->pageCount() < 1)
        return {};
    PDFPage page = document->pageAtIndex(0);
    // The copy's /Rotate is set to this page's quarter-turn rotation, so a rotation that is not a
    // multiple of 90 comes out rounded.
    page.setRotation(rotation());
    return page;
}

namespace {

// The engine draws a page in its own space (y down, rotation applied); this maps that space to
// the pixels of the upright raster at `scale`.
fz_matrix engineToImage(fz_context* ctx, pdf_obj* pageObject, const QRectF& cropBox, double scale)
{
    const fz_matrix toEngine = pageSpaceToEngine(ctx, pageObject);
    const fz_matrix scaling = fz_scale(static_cast<float>(scale), static_cast<float>(scale));
    // The crop box is taken to engine space, scaled and rounded to whole pixels.
    const fz_irect pixels = fz_round_rect(fz_transform_rect(toEngineRect(cropBox), fz_concat(toEngine, scaling)));
    // Shifting by the rounded corner puts the crop box's top-left at pixel (0,0). At scale 2, a
    // crop box at (10,20)-(622,812) in engine space becomes (20,40)-(1244,1624), and the shift is
    // (-20,-40).
    return fz_concat(scaling, fz_translate(static_cast<float>(-pixels.x0), static_cast<float>(-pixels.y0)));
}

// Holds the same box rule as boundsForBox with the crop box, but works from a bare context and
// page object.
QRectF cropBoxOf(fz_context* ctx, pdf_obj* pageObject)
{
    fz_rect rect = fz_empty_rect;
    runGuarded(ctx, [&] {
        rect = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(MediaBox)));
        pdf_obj* cropBox = pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(CropBox));
        if (cropBox)
            rect = fz_intersect_rect(rect, pdf_to_rect(ctx, cropBox));
    });
    if (fz_is_empty_rect(rect))
        return QRectF(0, 0, 612, 792);
    return fromEngineRect(rect);
}

} // namespace

std::optional<PageRaster> pageRaster(fz_context* ctx, pdf_obj* pageObject, const QRectF& pageRect, double scale,
                                     qint64 maximumPixels)
{
    // Written as !(scale > 0) so that NaN is rejected too.
    if (!(scale > 0))
        return std::nullopt;
    const QRectF cropBox = cropBoxOf(ctx, pageObject);
    const fz_matrix full = engineToImage(ctx, pageObject, cropBox, scale);
    const QTransform pageToImage = toQTransform(fz_concat(pageSpaceToEngine(ctx, pageObject), full));
    PageRaster raster;
    // A null pageRect means the whole crop box, with its size rounded to the nearest pixel; at
    // scale 1 a 612 by 792 page gives 612 by 792.
    if (pageRect.isNull()) {
        const QRectF pixels = pageToImage.mapRect(cropBox);
        raster.size = QSize(static_cast<int>(std::lround(pixels.width())), static_cast<int>(std::lround(pixels.height())));
        raster.matrix = full;
    } else {
        const QRectF region = pageToImage.mapRect(pageRect.normalized());
        // A region is rounded up so no part of it is cut off, and the matrix is shifted so the
        // region's top-left lands at pixel (0,0).
        raster.size = QSize(static_cast<int>(std::ceil(region.width())), static_cast<int>(std::ceil(region.height())));
        raster.matrix = fz_concat(full, fz_translate(static_cast<float>(-region.left()), static_cast<float>(-region.top())));
    }
    // The area is multiplied in 64 bits so large sizes cannot overflow an int. An empty or
    // oversized raster gives nullopt.
    if (raster.size.isEmpty() || static_cast<qint64>(raster.size.width()) * raster.size.height() > maximumPixels)
        return std::nullopt;
    return raster;
}

fz_display_list* newPageDisplayList(fz_context* ctx, pdf_page* page, PagePart part, fz_cookie* cookie)
{
    // The list covers the page bounds and is recorded with the identity matrix, so it stays in
    // engine page space. The annotations part draws both annotations and widgets.
    fz_display_list* list = fz_new_display_list(ctx, fz_bound_page(ctx, &page->super));
    fz_device* device = nullptr;
    // fz_var keeps the device pointer valid after the jump into fz_catch, so fz_always can drop
    // whatever was created.
    fz_var(device);
    fz_try(ctx)
    {
        device = fz_new_list_device(ctx, list);
        if (part != PagePart::annotations)
            fz_run_page_contents(ctx, &page->super, device, fz_identity, cookie);
        if (part != PagePart::contents) {
            fz_run_page_annots(ctx, &page->super, device, fz_identity, cookie);
            fz_run_page_widgets(ctx, &page->super, device, fz_identity, cookie);
        }
        fz_close_device(ctx, device);
    }
    fz_always(ctx) fz_drop_device(ctx, device);
    fz_catch(ctx)
    {
        // On error the list is dropped and the error rethrown; on success the caller owns the
        // returned list.
        fz_drop_display_list(ctx, list);
        fz_rethrow(ctx);
    }
    return list;
}

namespace {

// A device that only collects the pictures drawn through it.
struct ImageCollectingDevice {
    // super must stay the first member: the engine passes fz_device*, which collectImage casts
    // back to the whole struct.
    fz_device super;
    // Points at a set owned by displayListImageBytes, which outlives the device.
    std::unordered_set<fz_image*>* images;
};

void collectImage(fz_device* device, fz_image* image)
{
    reinterpret_cast<ImageCollectingDevice*>(device)->images->insert(image);
}

} // namespace

qint64 displayListImageBytes(fz_context* ctx, fz_display_list* list)
{
    std::unordered_set<fz_image*> images;
    runGuarded(ctx, [&] {
        auto* device = fz_new_derived_device(ctx, ImageCollectingDevice);
        device->images = &images;
        // Captureless lambdas convert to the engine's function pointers. Only the three image
        // callbacks are set, so other drawing operations are left unset.
        device->super.fill_image = [](fz_context*, fz_device* dev, fz_image* image, fz_matrix, float, fz_color_params) {
            collectImage(dev, image);
        };
        device->super.fill_image_mask = [](fz_context*, fz_device* dev, fz_image* image, fz_matrix, fz_colorspace*, const float*, float,
                                           fz_color_params) { collectImage(dev, image); };
        device->super.clip_image_mask = [](fz_context*, fz_device* dev, fz_image* image, fz_matrix, fz_rect) { collectImage(dev, image); };
        fz_try(ctx)
        {
            fz_run_display_list(ctx, list, &device->super, fz_identity, fz_infinite_rect, nullptr);
            fz_close_device(ctx, &device->super);
        }
        fz_always(ctx) fz_drop_device(ctx, &device->super);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    // The list holds every picture it draws, so they are all still there to be measured.
    qint64 bytes = 0;
    // The set holds each image once, so a picture drawn many times is counted once.
    for (fz_image* image : images)
        bytes += static_cast<qint64>(fz_image_size(ctx, image));
    return bytes;
}

QImage drawToImage(fz_context* ctx, const QSize& size, const std::function<void(fz_device*)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A size Qt cannot allocate, or an empty size, gives a null image and nothing is drawn.
    if (image.isNull())
        return {};
    // White first, because the draw device paints over what the image already holds.
    image.fill(Qt::white);
    drawOntoImage(ctx, image, draw);
    return image;
}

void drawOntoImage(fz_context* ctx, QImage& image, const std::function<void(fz_device*)>& draw)
{
    runGuarded(ctx, [&] {
        fz_pixmap* pixmap = nullptr;
        fz_device* device = nullptr;
        fz_var(pixmap);
        fz_var(device);
        fz_try(ctx)
        {
            // The engine draws straight into the image's memory (BGRA is ARGB32 in memory order).
            pixmap = fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), image.width(), image.height(), nullptr, 1,
                                             static_cast<int>(image.bytesPerLine()), image.bits());
            device = fz_new_draw_device(ctx, fz_identity, pixmap);
            draw(device);
            fz_close_device(ctx, device);
        }
        fz_always(ctx)
        {
            fz_drop_device(ctx, device);
            fz_drop_pixmap(ctx, pixmap);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

QTransform PDFPage::pageToImageTransform(double scale) const
{
    if (!m_handle)
        return {};
    fz_context* ctx = m_handle->core->ctx();
    const fz_matrix toEngine = pageSpaceToEngine(ctx, m_handle->object);
    // This is the same mapping pageRaster uses for a whole page, so page points land on the pixels
    // render(scale) draws.
    return toQTransform(fz_concat(toEngine, engineToImage(ctx, m_handle->object, cropBoxOf(ctx, m_handle->object), scale)));
}

namespace {

QImage renderPage(const PDFPageHandle& handle, const QRectF& pageRect, double scale, bool withAnnotations, qint64 maximumPixels)
{
    fz_context* ctx = handle.core->ctx();
    try {
        const std::optional<PageRaster> raster = pageRaster(ctx, handle.object, pageRect, scale, maximumPixels);
        if (!raster)
            return {};
        QImage image;
        // With annotations, fz_run_page draws contents, annotations and widgets; without them,
        // only the contents are drawn. A PDFError anywhere gives an empty image.
        withLoadedPage(*handle.core, handle.object, [&](pdf_page* page) {
            image = drawToImage(ctx, raster->size, [&](fz_device* device) {
                if (withAnnotations)
                    fz_run_page(ctx, &page->super, device, raster->matrix, nullptr);
                else
                    fz_run_page_contents(ctx, &page->super, device, raster->matrix, nullptr);
            });
        });
        return image;
    } catch (const PDFError&) {
        return {};
    }
}

} // namespace

QImage PDFPage::render(double scale, bool withAnnotations, qint64 maximumPixels) const
{
    // A page no longer in the document, or a non-positive scale, gives an empty image.
    if (!m_handle || scale <= 0 || index() < 0)
        return {};
    return renderPage(*m_handle, QRectF(), scale, withAnnotations, maximumPixels);
}

QImage PDFPage::renderRegion(const QRectF& pageRect, double scale, bool withAnnotations) const
{
    if (!m_handle || scale <= 0 || index() < 0 || pageRect.isNull())
        return {};
    // Regions are always capped by defaultMaximumPixels.
    return renderPage(*m_handle, pageRect, scale, withAnnotations, defaultMaximumPixels);
}

QImage PDFPage::thumbnail(const QSize& size) const
{
    const QSizeF shown = displaySize();
    if (!m_handle || size.isEmpty() || shown.isEmpty())
        return {};
    // The smaller ratio fits the shown page inside size and keeps its proportions: 612 by 792 into
    // 200 by 200 gives min(0.327, 0.253), so about 155 by 200.
    const double scale = std::min(size.width() / shown.width(), size.height() / shown.height());
    return render(scale);
}

} // namespace trelk
