#include "PDF/PDFLayerInternal.h"

#include <QSet>
#include <QUuid>
#include <QtGlobal>

#include <unordered_set>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace trelk {

namespace {

void dropSteps(fz_context* ctx, std::vector<EditStep>& steps)
{
    for (EditStep& step : steps) {
        pdf_drop_obj(ctx, step.object);
        pdf_drop_obj(ctx, step.key);
        pdf_drop_obj(ctx, step.before);
        pdf_drop_obj(ctx, step.after);
        pdf_drop_journal(ctx, step.journal);
        for (pdf_obj* page : step.changedPages)
            pdf_drop_obj(ctx, page);
    }
    steps.clear();
}

} // namespace

PDFDocumentCore::~PDFDocumentCore()
{
    fz_context* ctx = this->ctx();
    for (auto& [identifier, steps] : edits)
        dropSteps(ctx, steps);
    for (auto& [name, removed] : removedAnnotations)
        pdf_drop_obj(ctx, removed.object);
    forgetPageList();
    pdf_drop_document(ctx, document);
    context->dropOrphansFromStore();
}

void PDFDocumentCore::forgetPageList()
{
    for (pdf_obj* page : pageList)
        pdf_drop_obj(context->get(), page);
    pageList.clear();
    pageIndexByObject.clear();
    pageListRevision.reset();
}

const std::vector<pdf_obj*>& PDFDocumentCore::pageObjects()
{
    fz_context* ctx = this->ctx();
    if (pageListRevision == revision && static_cast<int>(pageList.size()) == pdf_count_pages(ctx, document))
        return pageList;
    forgetPageList();
    std::vector<pdf_obj*> pages = pageObjectsInOrder(ctx, document);
    pageList.reserve(pages.size());
    for (pdf_obj* page : pages) {
        if (const int number = pdf_to_num(ctx, page); number > 0)
            pageIndexByObject.emplace(number, static_cast<int>(pageList.size()));
        pageList.push_back(pdf_keep_obj(ctx, page));
    }
    pageListRevision = revision;
    return pageList;
}

pdf_obj* PDFDocumentCore::pageObjectAt(int index)
{
    const std::vector<pdf_obj*>& pages = pageObjects();
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return nullptr;
    return pages[static_cast<size_t>(index)];
}

int PDFDocumentCore::indexOfPageObject(pdf_obj* page)
{
    fz_context* ctx = this->ctx();
    const int number = pdf_to_num(ctx, page);
    // A page written directly into its parent has no number to find it by.
    if (number <= 0)
        return pdf_lookup_page_number(ctx, document, page);
    pageObjects();
    const auto found = pageIndexByObject.find(number);
    return found == pageIndexByObject.end() ? -1 : found->second;
}

void PDFDocumentCore::reportWrongThread()
{
    // The engine context is not safe to share: this is a bug in the caller even when it happens to
    // work, and the sanitizer builds stop where it happens rather than at a race seen later, or never.
    qFatal("PDFDocument: a document is used on a thread that may not work on it now (not its own, or without its engine family's turn)");
}

void PDFDocumentCore::recordInsertedPage(int index, pdf_obj* page)
{
    if (!recordingEdit)
        return;
    EditStep step;
    step.kind = EditStep::Kind::insertedPage;
    step.index = index;
    step.object = pdf_keep_obj(context->get(), page);
    recordingEdit->push_back(step);
}

void PDFDocumentCore::recordRemovedPage(int index, pdf_obj* page)
{
    if (!recordingEdit)
        return;
    EditStep step;
    step.kind = EditStep::Kind::removedPage;
    step.index = index;
    step.object = pdf_keep_obj(context->get(), page);
    recordingEdit->push_back(step);
}

void PDFDocumentCore::setEntry(pdf_obj* dictionary, pdf_obj* key, pdf_obj* value)
{
    fz_context* ctx = context->get();
    if (recordingEdit) {
        EditStep step;
        step.kind = EditStep::Kind::changedEntry;
        step.object = pdf_keep_obj(ctx, dictionary);
        step.key = pdf_keep_obj(ctx, key);
        step.before = pdf_keep_obj(ctx, pdf_dict_get(ctx, dictionary, key));
        step.after = pdf_keep_obj(ctx, value);
        recordingEdit->push_back(step);
    }
    if (value)
        pdf_dict_put(ctx, dictionary, key, value);
    else
        pdf_dict_del(ctx, dictionary, key);
}

void PDFDocumentCore::dropEdit(quint64 identifier)
{
    const auto found = edits.find(identifier);
    if (found == edits.end())
        return;
    dropSteps(ctx(), found->second);
    edits.erase(found);
}

void PDFDocumentCore::recordEngineChange(const std::function<void()>& change, const std::vector<pdf_obj*>& pages, bool annotationsOnly)
{
    if (!recordingEdit) {
        change();
        return;
    }
    fz_context* ctx = this->ctx();
    if (document->journal)
        throw PDFError("Engine changes do not nest.");
    // A journal of its own for this one change, attached only while the change runs: the changes
    // the layer records itself never meet a journal, and the engine refuses none of them.
    try {
        runGuarded(ctx, [&] {
            pdf_enable_journal(ctx, document);
            pdf_begin_operation(ctx, document, "change");
        });
    } catch (const PDFError&) {
        pdf_drop_journal(ctx, document->journal);
        document->journal = nullptr;
        throw;
    }
    std::exception_ptr failure;
    try {
        change();
    } catch (...) {
        failure = std::current_exception();
    }
    pdf_journal* journal = document->journal;
    int operations = 0;
    // Ending an operation and counting them allocate nothing and cannot fail.
    pdf_end_operation(ctx, document);
    pdf_undoredo_state(ctx, document, &operations);
    document->journal = nullptr;
    // Kept also when the change failed half way, so that the edit can be taken back whole.
    if (operations > 0) {
        EditStep step;
        step.kind = EditStep::Kind::journaledChange;
        step.journal = journal;
        step.changedAnnotationsOnly = annotationsOnly;
        for (pdf_obj* page : pages)
            step.changedPages.push_back(pdf_keep_obj(ctx, page));
        recordingEdit->push_back(std::move(step));
    } else {
        pdf_drop_journal(ctx, journal);
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

void collectPages(fz_context* ctx, pdf_obj* node, std::vector<pdf_obj*>& pages, std::unordered_set<int>& visitedNodes, int depth)
{
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    const int count = pdf_array_len(ctx, kids);
    for (int i = 0; i < count; ++i) {
        pdf_obj* kid = pdf_array_get(ctx, kids, i);
        if (pdf_is_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids))) && !pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Page))) {
            // The tree was repaired at opening; the guards only keep a later fault from looping.
            if (depth < 64 && visitedNodes.insert(pdf_to_num(ctx, kid)).second)
                collectPages(ctx, kid, pages, visitedNodes, depth + 1);
        } else {
            pages.push_back(kid);
        }
    }
}

} // namespace

namespace {
pdf_obj* lookUpPageOrNull(fz_context* ctx, pdf_document* document, int index)
{
    pdf_obj* page = nullptr;
    fz_var(page);
    fz_try(ctx) page = pdf_lookup_page_obj(ctx, document, index);
    fz_catch(ctx) page = nullptr;
    return page;
}
} // namespace

std::vector<pdf_obj*> pageObjectsInOrder(fz_context* ctx, pdf_document* document)
{
    std::vector<pdf_obj*> pages;
    runGuarded(ctx, [&] {
        pdf_obj* root = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root)), PDF_NAME(Pages));
        const int expected = pdf_count_pages(ctx, document);
        pages.reserve(static_cast<size_t>(std::clamp(expected, 0, 1 << 16)));
        std::unordered_set<int> visitedNodes;
        collectPages(ctx, root, pages, visitedNodes, 0);
        // Where the walk and the engine's count disagree, the engine's lookup is the truth.
        if (static_cast<int>(pages.size()) != expected) {
            pages.clear();
            // A page the lookup cannot reach is a null entry, not a reason to lose the others.
            for (int index = 0; index < expected; ++index)
                pages.push_back(lookUpPageOrNull(ctx, document, index));
        }
    });
    return pages;
}

bool assignUniqueAnnotationNames(fz_context* ctx, pdf_document* document, std::vector<int>* unnamed)
{
    bool changed = false;
    QSet<QString> seen;
    for (pdf_obj* page : pageObjectsInOrder(ctx, document)) {
        pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        const int count = pdf_array_len(ctx, annots);
        for (int i = 0; i < count; ++i) {
            pdf_obj* annotation = pdf_array_get(ctx, annots, i);
            if (!pdf_is_dict(ctx, annotation))
                continue;
            const QString name = textFromObject(ctx, pdf_dict_gets(ctx, annotation, "NM"));
            if (!name.isEmpty() && !seen.contains(name)) {
                seen.insert(name);
                continue;
            }
            const QString fresh = newUniqueName();
            const QByteArray utf8 = fresh.toUtf8();
            runGuarded(ctx, [&] { pdf_dict_puts_drop(ctx, annotation, "NM", pdf_new_text_string(ctx, utf8.constData())); });
            seen.insert(fresh);
            changed = true;
            if (unnamed && name.isEmpty() && pdf_to_num(ctx, annotation) > 0)
                unnamed->push_back(pdf_to_num(ctx, annotation));
        }
    }
    return changed;
}

void documentChanged(PDFDocumentCore& core)
{
    ++core.revision;
    core.savedForm.clear();
    core.sourceIsCurrent = false;
}

namespace {
// Gives the page's object number (0 for a direct page object, which gets no stamp).
int raisePageStamp(PDFDocumentCore& core, pdf_obj* pageObject)
{
    ++core.revision;
    core.savedForm.clear();
    core.sourceIsCurrent = false;
    const int number = pdf_to_num(core.ctx(), pageObject);
    if (number > 0)
        core.pageStamps[number] = ++core.lastPageStamp;
    return number;
}
} // namespace

void pageChanged(PDFDocumentCore& core, pdf_obj* pageObject)
{
    if (const int number = raisePageStamp(core, pageObject))
        core.pagesChangedSinceOpening.insert(number);
}

void annotationsChanged(PDFDocumentCore& core, pdf_obj* pageObject)
{
    if (const int number = raisePageStamp(core, pageObject))
        core.pagesWithAnnotationsChangedSinceOpening.insert(number);
}

void pageFrameChanged(PDFDocumentCore& core, pdf_obj* pageObject)
{
    if (const int number = raisePageStamp(core, pageObject))
        core.pageFramesChangedSinceOpening[number] = core.lastPageStamp;
}

void pagesChanged(PDFDocumentCore& core)
{
    ++core.revision;
    core.savedForm.clear();
    core.sourceIsCurrent = false;
    core.pageStamps.clear();
    core.everyPageChangedSinceOpening = true;
    core.pagesChangedSinceOpening.clear();
    core.pagesWithAnnotationsChangedSinceOpening.clear();
    core.pageFramesChangedSinceOpening.clear();
    core.textLayers.clear();
    core.keptTextCharacters = 0;
}

quint64 pageStamp(PDFDocumentCore& core, pdf_obj* pageObject)
{
    const int number = pdf_to_num(core.ctx(), pageObject);
    auto [entry, inserted] = core.pageStamps.try_emplace(number, 0);
    if (inserted)
        entry->second = ++core.lastPageStamp;
    return entry->second;
}

pdf_obj* pageOfAnnotation(fz_context* ctx, pdf_obj* annotationObject)
{
    pdf_obj* page = nullptr;
    try {
        runGuarded(ctx, [&] { page = pdf_dict_get(ctx, annotationObject, PDF_NAME(P)); });
    } catch (const PDFError&) {
        return nullptr;
    }
    return pdf_is_dict(ctx, page) ? page : nullptr;
}

bool isAnnotationShown(fz_context* ctx, pdf_document* document, pdf_annot* annotation)
{
    if (pdf_annot_flags(ctx, annotation) & (PDF_ANNOT_IS_INVISIBLE | PDF_ANNOT_IS_HIDDEN | PDF_ANNOT_IS_NO_VIEW))
        return false;
    if (pdf_annot_type(ctx, annotation) == PDF_ANNOT_POPUP)
        return false;
    if (pdf_is_ocg_hidden(ctx, document, nullptr, "View", pdf_dict_get(ctx, pdf_annot_obj(ctx, annotation), PDF_NAME(OC))))
        return false;
    pdf_obj* look = pdf_annot_ap(ctx, annotation);
    return !look || !pdf_is_ocg_hidden(ctx, document, nullptr, "View", pdf_dict_get(ctx, look, PDF_NAME(OC)));
}

fz_matrix pageSpaceToEngine(fz_context* ctx, pdf_obj* pageObject)
{
    fz_rect mediaBox;
    fz_matrix matrix;
    runGuarded(ctx, [&] { pdf_page_obj_transform(ctx, pageObject, &mediaBox, &matrix); });
    return matrix;
}

QTransform toQTransform(const fz_matrix& m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.e, m.f);
}

fz_rect toEngineRect(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    return fz_make_rect(static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.right()),
                        static_cast<float>(r.bottom()));
}

QRectF fromEngineRect(const fz_rect& rect)
{
    return QRectF(QPointF(rect.x0, rect.y0), QPointF(rect.x1, rect.y1)).normalized();
}

QRectF mapRect(const fz_matrix& matrix, const QRectF& rect)
{
    return fromEngineRect(fz_transform_rect(toEngineRect(rect), matrix));
}

void removeGeneratedAppearance(fz_context* ctx, pdf_obj* annotationObject)
{
    runGuarded(ctx, [&] { pdf_dict_del(ctx, annotationObject, PDF_NAME(AP)); });
}

namespace {

bool nearlyEqual(const fz_rect& a, const fz_rect& b)
{
    const auto near = [](float x, float y) { return std::abs(x - y) < 0.01f; };
    return near(a.x0, b.x0) && near(a.y0, b.y0) && near(a.x1, b.x1) && near(a.y1, b.y1);
}

// The engine's look of a square, circle or free text paints its fill with the one opacity of the
// annotation. Gives the content stream with the fill painted at `fillOpacity` alone, or an empty
// array when the stream is not the engine's plain fill-then-stroke look.
QByteArray withFillOpacity(const QByteArray& content, bool isFreeText)
{
    // The engine's own opacity state, when there is one, comes first and must stay in force.
    const QByteArray opacityPrefix("/H gs\n");
    const qsizetype start = content.startsWith(opacityPrefix) ? opacityPrefix.size() : 0;
    QByteArray result = content;
    if (!isFreeText) {
        // One path, filled and stroked by one operator: the fill-only alpha touches the fill alone.
        result.insert(start, "/TrelkFill gs\n");
        return result;
    }
    // Free text fills its box first ("0 0 w h re f"), then draws border and text, which keep their opacity.
    const qsizetype fill = content.indexOf(" re\nf\n", start);
    if (fill < 0 || content.lastIndexOf("BT", fill) >= start)
        return {};
    result.insert(fill + 6, "Q\n");
    result.insert(start, "q /TrelkFill gs\n");
    return result;
}

// After the engine has drawn an annotation's look: marks it as drawn from the entries, puts back the
// /Rect the program set (the engine fits it to what it drew) and gives a translucent fill its own
// opacity.
void settleGeneratedAppearance(fz_context* ctx, pdf_obj* annotation, const fz_rect& programRect)
{
    pdf_obj* form = nullptr;
    double fillOpacity = 1.0;
    double opacity = 1.0;
    bool freeText = false;
    bool hasFill = false;
    runGuarded(ctx, [&] {
        form = pdf_dict_get(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(AP)), PDF_NAME(N));
        if (!pdf_is_stream(ctx, form)) {
            form = nullptr;
            return;
        }
        pdf_dict_puts(ctx, form, drawnFromEntriesKey, PDF_TRUE);
        const fz_rect drawnRect = pdf_dict_get_rect(ctx, annotation, PDF_NAME(Rect));
        if (!nearlyEqual(drawnRect, programRect)) {
            pdf_dict_put_rect(ctx, annotation, PDF_NAME(Rect), programRect);
            // A look drawn in page space (its box is the engine's rectangle) keeps its size and place
            // inside the program's rectangle; a look drawn in its own space (note icons) is fitted to it.
            const fz_matrix matrix = pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix));
            const bool identity = matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1 && matrix.e == 0 && matrix.f == 0;
            if (identity && nearlyEqual(pdf_dict_get_rect(ctx, form, PDF_NAME(BBox)), drawnRect))
                pdf_dict_put_rect(ctx, form, PDF_NAME(BBox), programRect);
        }
        pdf_obj* subtype = pdf_dict_get(ctx, annotation, PDF_NAME(Subtype));
        freeText = pdf_name_eq(ctx, subtype, PDF_NAME(FreeText));
        const bool shape = pdf_name_eq(ctx, subtype, PDF_NAME(Square)) || pdf_name_eq(ctx, subtype, PDF_NAME(Circle));
        hasFill = (freeText && pdf_array_len(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(C))) > 0)
            || (shape && pdf_array_len(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(IC))) > 0);
        pdf_obj* fillValue = pdf_dict_gets(ctx, annotation, fillOpacityKey);
        if (pdf_is_number(ctx, fillValue))
            fillOpacity = std::clamp(static_cast<double>(pdf_to_real(ctx, fillValue)), 0.0, 1.0);
        pdf_obj* opacityValue = pdf_dict_get(ctx, annotation, PDF_NAME(CA));
        if (pdf_is_number(ctx, opacityValue))
            opacity = std::clamp(static_cast<double>(pdf_to_real(ctx, opacityValue)), 0.0, 1.0);
    });
    if (!form || !hasFill || fillOpacity >= 1.0)
        return;

    FzBufferRef loaded(ctx);
    runGuarded(ctx, [&] { loaded.reset(pdf_load_stream(ctx, form)); });
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, loaded.get(), &data);
    const QByteArray content = withFillOpacity(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)), freeText);
    if (content.isEmpty())
        return;
    runGuarded(ctx, [&] {
        pdf_document* document = pdf_get_bound_document(ctx, form);
        pdf_obj* resources = pdf_dict_get(ctx, form, PDF_NAME(Resources));
        if (!pdf_is_dict(ctx, resources))
            resources = pdf_dict_put_dict(ctx, form, PDF_NAME(Resources), 1);
        pdf_obj* states = pdf_dict_get(ctx, resources, PDF_NAME(ExtGState));
        if (!pdf_is_dict(ctx, states))
            states = pdf_dict_put_dict(ctx, resources, PDF_NAME(ExtGState), 1);
        pdf_obj* state = pdf_dict_puts_dict(ctx, states, "TrelkFill", 2);
        pdf_dict_put(ctx, state, PDF_NAME(Type), PDF_NAME(ExtGState));
        // Non-stroking alpha only: the outline keeps the annotation's own opacity.
        pdf_dict_put_real(ctx, state, PDF_NAME(ca), fillOpacity * opacity);
        fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.constData()),
                                                          static_cast<size_t>(content.size()));
        fz_try(ctx) pdf_update_stream(ctx, document, form, buffer, 0);
        fz_always(ctx) fz_drop_buffer(ctx, buffer);
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

} // namespace

void withLoadedPage(const PDFDocumentCore& core, pdf_obj* pageObject, const std::function<void(pdf_page*)>& use)
{
    fz_context* ctx = core.ctx();
    int number = -1;
    runGuarded(ctx, [&] { number = pdf_lookup_page_number(ctx, core.document, pageObject); });
    if (number < 0)
        throw PDFError("The page is not part of its document.");
    withLoadedPageAt(core, number, use);
}

void withLoadedPageAt(const PDFDocumentCore& core, int index, const std::function<void(pdf_page*)>& use)
{
    fz_context* ctx = core.ctx();
    PdfPageRef page(ctx);
    runGuarded(ctx, [&] { page.reset(pdf_load_page(ctx, core.document, index)); });
    // Annotations without a drawn look (new or changed through this layer) get one now.
    struct Regenerated {
        pdf_annot* annot;
        fz_rect programRect;
    };
    std::vector<Regenerated> regenerated;
    for (pdf_annot* annot = pdf_first_annot(ctx, page.get()); annot; annot = pdf_next_annot(ctx, annot)) {
        pdf_obj* object = pdf_annot_obj(ctx, annot);
        enum pdf_annot_type type = PDF_ANNOT_UNKNOWN;
        bool hasAppearance = true;
        fz_rect rect = fz_empty_rect;
        runGuarded(ctx, [&] {
            type = pdf_annot_type(ctx, annot);
            hasAppearance = pdf_dict_get(ctx, object, PDF_NAME(AP)) != nullptr;
            rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect));
        });
        if (type == PDF_ANNOT_POPUP || type == PDF_ANNOT_LINK || type == PDF_ANNOT_WIDGET || hasAppearance)
            continue;
        regenerated.push_back({annot, rect});
    }
    if (!regenerated.empty()) {
        runGuarded(ctx, [&] {
            for (const Regenerated& entry : regenerated)
                pdf_dirty_annot(ctx, entry.annot);
            pdf_update_page(ctx, page.get());
        });
        for (const Regenerated& entry : regenerated)
            settleGeneratedAppearance(ctx, pdf_annot_obj(ctx, entry.annot), entry.programRect);
        // Settling edits the document, which makes the engine drop the looks it draws for display
        // only (form fields without one of their own). Draw those again, leaving settled looks be.
        runGuarded(ctx, [&] {
            for (const Regenerated& entry : regenerated)
                pdf_clean_obj(ctx, pdf_annot_obj(ctx, entry.annot));
            pdf_update_page(ctx, page.get());
        });
    }
    use(page.get());
}

pdf_obj* graftAnnotation(fz_context* ctx, pdf_graft_map* map, pdf_document* target, pdf_obj* sourceAnnotation)
{
    pdf_obj* result = nullptr;
    runGuarded(ctx, [&] {
        pdf_obj* copy = pdf_copy_dict(ctx, pdf_resolve_indirect(ctx, sourceAnnotation));
        pdf_obj* grafted = nullptr;
        fz_var(grafted);
        fz_try(ctx)
        {
            // These point back into the source's page tree; following them would copy it whole.
            pdf_dict_del(ctx, copy, PDF_NAME(P));
            pdf_dict_del(ctx, copy, PDF_NAME(Popup));
            pdf_dict_del(ctx, copy, PDF_NAME(IRT));
            pdf_dict_del(ctx, copy, PDF_NAME(Parent));
            pdf_obj* subtype = pdf_dict_get(ctx, copy, PDF_NAME(Subtype));
            if (pdf_name_eq(ctx, subtype, PDF_NAME(Link))) {
                pdf_dict_del(ctx, copy, PDF_NAME(Dest));
                pdf_obj* action = pdf_dict_get(ctx, copy, PDF_NAME(A));
                if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo)))
                    pdf_dict_del(ctx, copy, PDF_NAME(A));
            }
            grafted = pdf_graft_mapped_object(ctx, map, copy);
            result = pdf_add_object(ctx, target, grafted);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, grafted);
            pdf_drop_obj(ctx, copy);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    return result;
}

pdf_obj* addPageAt(fz_context* ctx, pdf_document* document, int index, const QSizeF& pageSize, pdf_obj* resources,
                   fz_buffer* contents)
{
    const fz_rect mediaBox = fz_make_rect(0, 0, static_cast<float>(pageSize.width()), static_cast<float>(pageSize.height()));
    pdf_obj* page = pdf_add_page(ctx, document, mediaBox, 0, resources, contents);
    fz_try(ctx) pdf_insert_page(ctx, document, index, page);
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, page);
        fz_rethrow(ctx);
    }
    return page;
}

std::shared_ptr<PDFDocumentCore> newDetachedAnnotationStore()
{
    auto context = MuPDFContext::forCurrentThread();
    pdf_document* document = nullptr;
    runGuarded(context->get(), [&] { document = pdf_create_document(context->get()); });
    return std::make_shared<PDFDocumentCore>(context, document);
}

QString newUniqueName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace trelk
