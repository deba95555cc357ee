#include "PDF/PDFPageCopier.h"

#include "PDF/PDFLayerInternal.h"

#include <QSet>

#include <deque>
#include <unordered_set>

namespace trelk {

namespace {

bool hasType(fz_context* ctx, pdf_obj* object, pdf_obj* first, pdf_obj* second)
{
    pdf_obj* type = pdf_dict_get(ctx, object, PDF_NAME(Type));
    return pdf_name_eq(ctx, type, first) || pdf_name_eq(ctx, type, second);
}

pdf_obj* catalogOf(fz_context* ctx, pdf_document* document)
{
    return pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
}

// A new array of `document` holding the items of `existing` (when it is an array), then `added`.
pdf_obj* extendedArray(fz_context* ctx, pdf_document* document, pdf_obj* existing, const std::vector<pdf_obj*>& added)
{
    pdf_obj* array = nullptr;
    runGuarded(ctx, [&] {
        const int length = pdf_array_len(ctx, existing);
        array = pdf_new_array(ctx, document, length + static_cast<int>(added.size()));
        fz_try(ctx)
        {
            for (int i = 0; i < length; ++i)
                pdf_array_push(ctx, array, pdf_array_get(ctx, existing, i));
            for (size_t i = 0; i < added.size(); ++i)
                pdf_array_push(ctx, array, added[i]);
        }
        fz_catch(ctx)
        {
            pdf_drop_obj(ctx, array);
            array = nullptr;
            fz_rethrow(ctx);
        }
    });
    return array;
}

// The items of an array (borrowed).
std::vector<pdf_obj*> itemsOf(fz_context* ctx, pdf_obj* array)
{
    std::vector<pdf_obj*> items;
    const int length = pdf_array_len(ctx, array);
    for (int i = 0; i < length; ++i)
        items.push_back(pdf_array_get(ctx, array, i));
    return items;
}

// Whether a widget belongs to a signature field (its own /FT, or one it inherits).
bool isSignatureWidget(fz_context* ctx, pdf_obj* widget)
{
    bool signature = false;
    runGuarded(ctx, [&] { signature = pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, widget, PDF_NAME(FT)), PDF_NAME(Sig)); });
    return signature;
}

// A copied signature field holds no signature: the signer signed the pages where they were, and a
// reader would report the copy of the value as a signature the signer made on the copy.
bool isLeftOutOfFieldCopy(fz_context* ctx, pdf_obj* key, bool signatureField)
{
    return signatureField && pdf_name_eq(ctx, key, PDF_NAME(V));
}

pdf_obj* newDictionary(fz_context* ctx, pdf_document* document)
{
    pdf_obj* dictionary = nullptr;
    runGuarded(ctx, [&] { dictionary = pdf_new_dict(ctx, document, 4); });
    return dictionary;
}

// Sets an entry of a dictionary that was just made, which no record needs to know of.
void put(fz_context* ctx, pdf_obj* dictionary, pdf_obj* key, pdf_obj* value)
{
    runGuarded(ctx, [&] { pdf_dict_put(ctx, dictionary, key, value); });
}

// Sets an entry of a dictionary the target held before, recorded for undo.
void putRecorded(PDFDocumentCore& core, pdf_obj* dictionary, pdf_obj* key, pdf_obj* value)
{
    runGuarded(core.ctx(), [&] { core.setEntry(dictionary, key, value); });
}

// A dictionary of the target's catalog that copies add to (the form, the optional content
// settings): one the target has is changed entry by entry as recorded steps; a missing one is made
// and then put into its holder whole, as one step.
class TargetDictionary {
public:
    TargetDictionary(PDFDocumentCore& target, pdf_obj* holder, pdf_obj* key)
        : m_target(target), m_ctx(target.ctx()), m_holder(holder), m_key(key), m_dictionary(m_ctx)
    {
        pdf_obj* existing = pdf_dict_get(m_ctx, holder, key);
        m_existed = pdf_is_dict(m_ctx, existing);
        m_dictionary.reset(m_existed ? pdf_keep_obj(m_ctx, existing) : newDictionary(m_ctx, target.document));
    }

    pdf_obj* get() const { return m_dictionary.get(); }
    pdf_obj* entry(pdf_obj* key) const { return pdf_dict_get(m_ctx, m_dictionary.get(), key); }

    void set(pdf_obj* key, pdf_obj* value)
    {
        if (m_existed)
            putRecorded(m_target, m_dictionary.get(), key, value);
        else
            put(m_ctx, m_dictionary.get(), key, value);
    }

    // The array entry `key` with `added` after its items.
    void extend(pdf_obj* key, const std::vector<pdf_obj*>& added)
    {
        if (added.empty())
            return;
        PdfObjRef array(m_ctx, extendedArray(m_ctx, m_target.document, entry(key), added));
        set(key, array.get());
    }

    // Puts a dictionary made here into its holder: `holder` when that is one made here too.
    void putIntoHolder(TargetDictionary* holder = nullptr)
    {
        if (m_existed)
            return;
        if (holder)
            holder->set(m_key, m_dictionary.get());
        else
            putRecorded(m_target, m_holder, m_key, m_dictionary.get());
    }

private:
    PDFDocumentCore& m_target;
    fz_context* m_ctx;
    pdf_obj* m_holder;
    pdf_obj* m_key;
    PdfObjRef m_dictionary;
    bool m_existed = false;
};

} // namespace

PageCopier::PageCopier(PDFDocumentCore& target, pdf_document* source)
    : m_target(target), m_ctx(target.ctx()), m_source(source), m_sameDocument(source == target.document)
{
}

PageCopier::~PageCopier()
{
    for (auto& entry : m_copies)
        pdf_drop_obj(m_ctx, entry.second);
    for (auto& entry : m_fieldCopies)
        pdf_drop_obj(m_ctx, entry.second);
    for (pdf_obj* field : m_topLevelFields)
        pdf_drop_obj(m_ctx, field);
}

pdf_obj* PageCopier::copy(pdf_obj* object)
{
    if (!pdf_is_indirect(m_ctx, object))
        return copyDirect(object);
    pdf_obj* resolved = pdf_resolve_indirect(m_ctx, object);
    if (!resolved || hasType(m_ctx, resolved, PDF_NAME(Page), PDF_NAME(Pages)))
        return nullptr;
    // A copy in the same document draws in the same layers, switched on and off with the original.
    if (m_sameDocument && hasType(m_ctx, resolved, PDF_NAME(OCG), PDF_NAME(OCMD)))
        return pdf_keep_obj(m_ctx, object);
    const int number = pdf_to_num(m_ctx, object);
    if (const auto found = m_copies.find(number); found != m_copies.end())
        return pdf_keep_obj(m_ctx, found->second);

    // The copy exists before its parts are copied, so that a cycle ends at it.
    pdf_obj* reference = nullptr;
    runGuarded(m_ctx, [&] { reference = pdf_new_indirect(m_ctx, m_target.document, pdf_create_object(m_ctx, m_target.document), 0); });
    m_copies.emplace(number, reference);
    const bool isStream = pdf_is_stream(m_ctx, object);
    pdf_obj* body = copyDirect(resolved);
    runGuarded(m_ctx, [&] {
        fz_buffer* raw = nullptr;
        fz_var(raw);
        fz_try(m_ctx)
        {
            pdf_update_object(m_ctx, m_target.document, pdf_to_num(m_ctx, reference), body ? body : PDF_NULL);
            if (isStream) {
                raw = pdf_load_raw_stream(m_ctx, object);
                pdf_update_stream(m_ctx, m_target.document, reference, raw, 1);
            }
        }
        fz_always(m_ctx)
        {
            fz_drop_buffer(m_ctx, raw);
            pdf_drop_obj(m_ctx, body);
        }
        fz_catch(m_ctx) fz_rethrow(m_ctx);
    });
    return pdf_keep_obj(m_ctx, reference);
}

pdf_obj* PageCopier::copyDirect(pdf_obj* object)
{
    const bool isDict = pdf_is_dict(m_ctx, object);
    const bool isArray = pdf_is_array(m_ctx, object);
    if (!isDict && !isArray)
        return pdf_keep_obj(m_ctx, object);
    const int length = isDict ? pdf_dict_len(m_ctx, object) : pdf_array_len(m_ctx, object);
    pdf_obj* result = nullptr;
    runGuarded(m_ctx, [&] {
        result = isDict ? pdf_new_dict(m_ctx, m_target.document, length) : pdf_new_array(m_ctx, m_target.document, length);
    });
    PdfObjRef resultRef(m_ctx, result);
    for (int i = 0; i < length; ++i) {
        pdf_obj* key = isDict ? pdf_dict_get_key(m_ctx, object, i) : nullptr;
        PdfObjRef item(m_ctx, copy(isDict ? pdf_dict_get_val(m_ctx, object, i) : pdf_array_get(m_ctx, object, i)));
        runGuarded(m_ctx, [&] {
            if (!isDict)
                pdf_array_push(m_ctx, result, item ? item.get() : PDF_NULL);
            else if (item)
                pdf_dict_put(m_ctx, result, key, item.get());
        });
    }
    return pdf_keep_obj(m_ctx, result);
}

pdf_obj* PageCopier::copyPage(pdf_obj* sourcePage)
{
    pdf_obj* page = nullptr;
    runGuarded(m_ctx, [&] {
        page = pdf_add_object_drop(m_ctx, m_target.document, pdf_new_dict(m_ctx, m_target.document, 8));
        pdf_dict_put(m_ctx, page, PDF_NAME(Type), PDF_NAME(Page));
    });
    PdfObjRef pageRef(m_ctx, page);
    // Inherited attributes live on the page tree; the copy carries them itself.
    for (pdf_obj* key : {PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate), PDF_NAME(Resources)}) {
        pdf_obj* value = nullptr;
        runGuarded(m_ctx, [&] { value = pdf_dict_get_inheritable(m_ctx, sourcePage, key); });
        if (PdfObjRef copied(m_ctx, value ? copy(value) : nullptr); copied)
            put(m_ctx, page, key, copied.get());
    }
    const int length = pdf_dict_len(m_ctx, sourcePage);
    for (int i = 0; i < length; ++i) {
        pdf_obj* key = pdf_dict_get_key(m_ctx, sourcePage, i);
        // The page tree, the annotations (below), article beads and the structure tree's key are
        // the source's own.
        if (pdf_name_eq(m_ctx, key, PDF_NAME(Parent)) || pdf_name_eq(m_ctx, key, PDF_NAME(Annots)) || pdf_name_eq(m_ctx, key, PDF_NAME(B))
            || pdf_name_eq(m_ctx, key, PDF_NAME(StructParents)) || pdf_dict_get(m_ctx, page, key))
            continue;
        if (PdfObjRef copied(m_ctx, copy(pdf_dict_get_val(m_ctx, sourcePage, i))); copied)
            put(m_ctx, page, key, copied.get());
    }

    copyAnnotations(sourcePage, page);
    return pdf_keep_obj(m_ctx, page);
}

void PageCopier::copyAnnotations(pdf_obj* sourcePage, pdf_obj* page)
{
    pdf_obj* sourceAnnots = pdf_dict_get(m_ctx, sourcePage, PDF_NAME(Annots));
    const int count = pdf_array_len(m_ctx, sourceAnnots);
    const auto isPopup = [&](pdf_obj* annotation) {
        return pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, annotation, PDF_NAME(Subtype)), PDF_NAME(Popup));
    };
    // The page's list as copied: each entry's source and copy (kept). A popup is copied with its
    // annotation, so its copy is filled in after the others are made.
    struct Entry {
        pdf_obj* source = nullptr;
        pdf_obj* copy = nullptr;
    };
    std::vector<Entry> entries;
    std::unordered_map<int, size_t> entryOfSource;
    const auto dropCopies = [&] {
        for (const Entry& entry : entries)
            pdf_drop_obj(m_ctx, entry.copy);
    };
    try {
        for (int i = 0; i < count; ++i) {
            pdf_obj* source = pdf_array_get(m_ctx, sourceAnnots, i);
            // Null (a deleted object), numbers and other junk are no annotations.
            if (!pdf_is_dict(m_ctx, source))
                continue;
            const int number = pdf_to_num(m_ctx, source);
            if (number > 0 && !entryOfSource.emplace(number, entries.size()).second)
                continue;
            pdf_obj* copy = nullptr;
            if (!isPopup(source)) {
                try {
                    copy = copyAnnotation(source, page);
                } catch (const PDFError&) {
                    entryOfSource.erase(number);
                    continue; // an annotation that cannot be read is left out, not the page
                }
            }
            entries.push_back({source, copy});
        }
        const auto copyOf = [&](pdf_obj* source) -> Entry* {
            const auto found = entryOfSource.find(pdf_to_num(m_ctx, source));
            return pdf_is_indirect(m_ctx, source) && found != entryOfSource.end() ? &entries[found->second] : nullptr;
        };
        // Links between the annotations of the page point at the copies: a reply answers the copy
        // of what it answers, and a note's popup is copied with it. A link to anything else goes.
        for (size_t index = 0; index < entries.size(); ++index) {
            pdf_obj* source = entries[index].source;
            pdf_obj* annotation = entries[index].copy;
            if (!annotation)
                continue;
            const Entry* answered = copyOf(pdf_dict_get(m_ctx, source, PDF_NAME(IRT)));
            if (answered && answered->copy && answered->copy != annotation)
                runGuarded(m_ctx, [&] { pdf_dict_put(m_ctx, annotation, PDF_NAME(IRT), answered->copy); });
            pdf_obj* popup = pdf_dict_get(m_ctx, source, PDF_NAME(Popup));
            Entry* listedPopup = copyOf(popup);
            if (!pdf_is_dict(m_ctx, popup) || !isPopup(popup) || (listedPopup && listedPopup->copy))
                continue;
            pdf_obj* popupCopy = nullptr;
            try {
                popupCopy = copyAnnotation(popup, page);
            } catch (const PDFError&) {
                continue; // the note keeps its text without a popup
            }
            PdfObjRef popupRef(m_ctx, popupCopy);
            runGuarded(m_ctx, [&] {
                pdf_dict_put(m_ctx, popupCopy, PDF_NAME(Parent), annotation);
                pdf_dict_put(m_ctx, annotation, PDF_NAME(Popup), popupCopy);
            });
            // Listed where the page listed it; a popup the page did not list stays unlisted.
            if (listedPopup)
                listedPopup->copy = pdf_keep_obj(m_ctx, popupCopy);
        }
        runGuarded(m_ctx, [&] {
            for (const Entry& entry : entries) {
                if (!entry.copy)
                    continue; // a popup without its annotation
                pdf_obj* annots = pdf_dict_get(m_ctx, page, PDF_NAME(Annots));
                if (!annots)
                    annots = pdf_dict_put_array(m_ctx, page, PDF_NAME(Annots), count);
                pdf_array_push(m_ctx, annots, entry.copy);
            }
        });
    } catch (...) {
        dropCopies();
        throw;
    }
    dropCopies();
}

pdf_obj* PageCopier::copyAnnotation(pdf_obj* sourceAnnotation, pdf_obj* page)
{
    const bool isLink = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, sourceAnnotation, PDF_NAME(Subtype)), PDF_NAME(Link));
    const bool isWidget = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, sourceAnnotation, PDF_NAME(Subtype)), PDF_NAME(Widget));
    const bool signatureField = isWidget && isSignatureWidget(m_ctx, sourceAnnotation);
    pdf_obj* dictionary = newDictionary(m_ctx, m_target.document);
    PdfObjRef dictionaryRef(m_ctx, dictionary);
    const int length = pdf_dict_len(m_ctx, sourceAnnotation);
    for (int i = 0; i < length; ++i) {
        pdf_obj* key = pdf_dict_get_key(m_ctx, sourceAnnotation, i);
        pdf_obj* value = pdf_dict_get_val(m_ctx, sourceAnnotation, i);
        // Links back into the source's page tree, fields (attached below) and structure tree; a
        // link's destination is a page of the source.
        if (pdf_name_eq(m_ctx, key, PDF_NAME(P)) || pdf_name_eq(m_ctx, key, PDF_NAME(Popup)) || pdf_name_eq(m_ctx, key, PDF_NAME(IRT))
            || pdf_name_eq(m_ctx, key, PDF_NAME(Parent)) || pdf_name_eq(m_ctx, key, PDF_NAME(StructParent)))
            continue;
        if (isLink
            && (pdf_name_eq(m_ctx, key, PDF_NAME(Dest))
                || (pdf_name_eq(m_ctx, key, PDF_NAME(A)) && pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, value, PDF_NAME(S)), PDF_NAME(GoTo)))))
            continue;
        if (isLeftOutOfFieldCopy(m_ctx, key, signatureField))
            continue;
        if (PdfObjRef copied(m_ctx, copy(value)); copied)
            put(m_ctx, dictionary, key, copied.get());
    }
    pdf_obj* annotation = nullptr;
    runGuarded(m_ctx, [&] {
        annotation = pdf_add_object(m_ctx, m_target.document, dictionary);
        pdf_dict_put(m_ctx, annotation, PDF_NAME(P), page);
    });
    PdfObjRef annotationRef(m_ctx, annotation);
    if (isWidget)
        attachToFields(sourceAnnotation, annotation, signatureField);
    return pdf_keep_obj(m_ctx, annotation);
}

void PageCopier::attachToFields(pdf_obj* sourceWidget, pdf_obj* widget, bool signatureField)
{
    // The fields above the widget, nearest first; a loop or an endless chain ends the list.
    std::vector<pdf_obj*> chain;
    std::unordered_set<int> seen;
    for (pdf_obj* field = pdf_dict_get(m_ctx, sourceWidget, PDF_NAME(Parent)); pdf_is_dict(m_ctx, field) && chain.size() < 32;
         field = pdf_dict_get(m_ctx, field, PDF_NAME(Parent))) {
        const int number = pdf_to_num(m_ctx, field);
        if (number <= 0 || !seen.insert(number).second)
            break;
        chain.push_back(field);
    }
    if (chain.empty()) {
        // A widget with a name is a field of its own; one without is no field at all.
        if (pdf_dict_get(m_ctx, sourceWidget, PDF_NAME(T)))
            m_topLevelFields.push_back(pdf_keep_obj(m_ctx, widget));
        return;
    }
    // From the top down: each copy's kids are the copies below it on this page and on other copied pages.
    pdf_obj* above = nullptr;
    for (auto field = chain.rbegin(); field != chain.rend(); ++field) {
        const int number = pdf_to_num(m_ctx, *field);
        if (const auto found = m_fieldCopies.find(number); found != m_fieldCopies.end()) {
            above = found->second;
            continue;
        }
        pdf_obj* dictionary = newDictionary(m_ctx, m_target.document);
        PdfObjRef dictionaryRef(m_ctx, dictionary);
        const int length = pdf_dict_len(m_ctx, *field);
        for (int i = 0; i < length; ++i) {
            pdf_obj* key = pdf_dict_get_key(m_ctx, *field, i);
            if (pdf_name_eq(m_ctx, key, PDF_NAME(Kids)) || pdf_name_eq(m_ctx, key, PDF_NAME(Parent)) || pdf_name_eq(m_ctx, key, PDF_NAME(P))
                || isLeftOutOfFieldCopy(m_ctx, key, signatureField))
                continue;
            if (PdfObjRef copied(m_ctx, copy(pdf_dict_get_val(m_ctx, *field, i))); copied)
                put(m_ctx, dictionary, key, copied.get());
        }
        pdf_obj* copiedField = nullptr;
        runGuarded(m_ctx, [&] { copiedField = pdf_add_object(m_ctx, m_target.document, dictionary); });
        m_fieldCopies.emplace(number, copiedField);
        if (above)
            addKid(above, copiedField);
        else
            m_topLevelFields.push_back(pdf_keep_obj(m_ctx, copiedField));
        above = copiedField;
    }
    addKid(above, widget);
}

void PageCopier::addKid(pdf_obj* field, pdf_obj* kid)
{
    runGuarded(m_ctx, [&] {
        pdf_dict_put(m_ctx, kid, PDF_NAME(Parent), field);
        pdf_obj* kids = pdf_dict_get(m_ctx, field, PDF_NAME(Kids));
        if (!pdf_is_array(m_ctx, kids))
            kids = pdf_dict_put_array(m_ctx, field, PDF_NAME(Kids), 1);
        pdf_array_push(m_ctx, kids, kid);
    });
}

void PageCopier::finish()
{
    addFields();
    if (!m_sameDocument)
        addLayers();
}

void PageCopier::addFields()
{
    if (m_topLevelFields.empty())
        return;
    pdf_obj* sourceForm = pdf_dict_get(m_ctx, catalogOf(m_ctx, m_source), PDF_NAME(AcroForm));
    TargetDictionary form(m_target, catalogOf(m_ctx, m_target.document), PDF_NAME(AcroForm));

    // A copy named like a field already there would share its value: it gets its own name, as
    // qpdf gives it (the first free one of "name+1", "name+2", ...).
    pdf_obj* fields = form.entry(PDF_NAME(Fields));
    QSet<QString> names;
    for (pdf_obj* field : itemsOf(m_ctx, fields))
        names.insert(textFromObject(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(T))));
    for (pdf_obj* field : m_topLevelFields) {
        const QString name = textFromObject(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(T)));
        if (name.isEmpty())
            continue;
        QString unique = name;
        for (int suffix = 1; names.contains(unique); ++suffix)
            unique = name + QLatin1Char('+') + QString::number(suffix);
        if (unique != name) {
            const QByteArray utf8 = unique.toUtf8();
            runGuarded(m_ctx, [&] { pdf_dict_put_drop(m_ctx, field, PDF_NAME(T), pdf_new_text_string(m_ctx, utf8.constData())); });
        }
        names.insert(unique);
    }
    form.extend(PDF_NAME(Fields), m_topLevelFields);

    // The text look of fields that do not set their own: the form's, or, where the target's form
    // says otherwise, the copies' own.
    for (pdf_obj* key : {PDF_NAME(DA), PDF_NAME(Q)}) {
        pdf_obj* sourceValue = pdf_dict_get(m_ctx, sourceForm, key);
        pdf_obj* targetValue = form.entry(key);
        if (!sourceValue || m_sameDocument)
            continue;
        if (!targetValue) {
            form.set(key, sourceValue);
            continue;
        }
        if (pdf_objcmp(m_ctx, sourceValue, targetValue) == 0)
            continue;
        for (pdf_obj* field : m_topLevelFields) {
            if (!pdf_dict_get(m_ctx, field, key))
                put(m_ctx, field, key, sourceValue);
        }
    }

    // The fonts and other resources the fields draw their text with.
    pdf_obj* sourceResources = pdf_dict_get(m_ctx, sourceForm, PDF_NAME(DR));
    if (pdf_is_dict(m_ctx, sourceResources) && !m_sameDocument) {
        pdf_obj* targetResources = form.entry(PDF_NAME(DR));
        PdfObjRef resources(m_ctx, nullptr);
        runGuarded(m_ctx, [&] {
            *resources.out() = pdf_is_dict(m_ctx, targetResources) ? pdf_copy_dict(m_ctx, targetResources)
                                                                   : pdf_new_dict(m_ctx, m_target.document, 4);
        });
        bool added = false;
        const int categories = pdf_dict_len(m_ctx, sourceResources);
        for (int i = 0; i < categories; ++i) {
            pdf_obj* key = pdf_dict_get_key(m_ctx, sourceResources, i);
            pdf_obj* sourceCategory = pdf_dict_get_val(m_ctx, sourceResources, i);
            pdf_obj* targetCategory = pdf_dict_get(m_ctx, resources.get(), key);
            if (!pdf_is_dict(m_ctx, sourceCategory)) {
                if (PdfObjRef copied(m_ctx, targetCategory ? nullptr : copy(sourceCategory)); copied) {
                    put(m_ctx, resources.get(), key, copied.get());
                    added = true;
                }
                continue;
            }
            if (targetCategory && !pdf_is_dict(m_ctx, targetCategory))
                continue;
            PdfObjRef category(m_ctx, nullptr);
            runGuarded(m_ctx, [&] {
                *category.out() = targetCategory ? pdf_copy_dict(m_ctx, targetCategory) : pdf_new_dict(m_ctx, m_target.document, 4);
            });
            // A name the target uses already keeps its own resource.
            const int entries = pdf_dict_len(m_ctx, sourceCategory);
            for (int k = 0; k < entries; ++k) {
                pdf_obj* name = pdf_dict_get_key(m_ctx, sourceCategory, k);
                if (pdf_dict_get(m_ctx, category.get(), name))
                    continue;
                if (PdfObjRef copied(m_ctx, copy(pdf_dict_get_val(m_ctx, sourceCategory, k))); copied) {
                    put(m_ctx, category.get(), name, copied.get());
                    added = true;
                }
            }
            put(m_ctx, resources.get(), key, category.get());
        }
        if (added)
            form.set(PDF_NAME(DR), resources.get());
    }

    PdfObjRef needAppearances(m_ctx, nullptr);
    runGuarded(m_ctx, [&] { *needAppearances.out() = pdf_new_name(m_ctx, "NeedAppearances"); });
    if (pdf_to_bool(m_ctx, pdf_dict_get(m_ctx, sourceForm, needAppearances.get()))
        && !pdf_to_bool(m_ctx, form.entry(needAppearances.get())))
        form.set(needAppearances.get(), PDF_TRUE);
    form.putIntoHolder();
}

pdf_obj* PageCopier::copyOfLayer(pdf_obj* layer) const
{
    const auto found = m_copies.find(pdf_to_num(m_ctx, layer));
    return found == m_copies.end() ? nullptr : found->second;
}

pdf_obj* PageCopier::copiedLayerOrder(pdf_obj* order, int depth, bool& holdsLayer)
{
    holdsLayer = false;
    pdf_obj* result = nullptr;
    runGuarded(m_ctx, [&] { result = pdf_new_array(m_ctx, m_target.document, 4); });
    PdfObjRef resultRef(m_ctx, result);
    // Nested groups may be indirect arrays that hold themselves.
    for (pdf_obj* item : depth < 16 ? itemsOf(m_ctx, order) : std::vector<pdf_obj*>()) {
        if (pdf_is_array(m_ctx, item)) {
            bool groupHoldsLayer = false;
            PdfObjRef group(m_ctx, copiedLayerOrder(item, depth + 1, groupHoldsLayer));
            if (groupHoldsLayer) {
                runGuarded(m_ctx, [&] { pdf_array_push(m_ctx, result, group.get()); });
                holdsLayer = true;
            }
        } else if (pdf_obj* layer = pdf_is_dict(m_ctx, item) ? copyOfLayer(item) : nullptr) {
            runGuarded(m_ctx, [&] { pdf_array_push(m_ctx, result, layer); });
            holdsLayer = true;
        } else if (pdf_is_string(m_ctx, item)) {
            // A group's label.
            runGuarded(m_ctx, [&] { pdf_array_push_drop(m_ctx, result, pdf_new_string(m_ctx, pdf_to_str_buf(m_ctx, item), pdf_to_str_len(m_ctx, item))); });
        }
    }
    return pdf_keep_obj(m_ctx, result);
}

void PageCopier::addLayers()
{
    pdf_obj* sourceProperties = pdf_dict_get(m_ctx, catalogOf(m_ctx, m_source), PDF_NAME(OCProperties));
    pdf_obj* sourceDefaults = pdf_dict_get(m_ctx, sourceProperties, PDF_NAME(D));
    pdf_obj* sourceOn = pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(ON));
    pdf_obj* sourceOff = pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(OFF));
    const bool sourceBaseOff = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(BaseState)), PDF_NAME(OFF));
    // The source's layers that copied content draws in, in the source's order, with their states.
    std::vector<pdf_obj*> layers;
    std::vector<pdf_obj*> layersOn;
    std::vector<pdf_obj*> layersOff;
    std::unordered_set<int> listed;
    for (pdf_obj* layer : itemsOf(m_ctx, pdf_dict_get(m_ctx, sourceProperties, PDF_NAME(OCGs)))) {
        pdf_obj* copied = copyOfLayer(layer);
        if (!copied || !listed.insert(pdf_to_num(m_ctx, layer)).second)
            continue;
        layers.push_back(copied);
        const bool on = sourceBaseOff ? pdf_array_contains(m_ctx, sourceOn, layer) : !pdf_array_contains(m_ctx, sourceOff, layer);
        (on ? layersOn : layersOff).push_back(copied);
    }
    if (layers.empty())
        return;

    // Where the source's settings list them: the layer panel's order, radio-button groups, locks.
    bool orderHoldsLayer = false;
    PdfObjRef order(m_ctx, copiedLayerOrder(pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(Order)), 0, orderHoldsLayer));
    if (!orderHoldsLayer)
        order.reset(extendedArray(m_ctx, m_target.document, nullptr, layers));
    std::deque<PdfObjRef> groupRefs; // owns the groups; never moves them
    std::vector<pdf_obj*> groups;
    for (pdf_obj* group : itemsOf(m_ctx, pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(RBGroups)))) {
        std::vector<pdf_obj*> members;
        for (pdf_obj* layer : itemsOf(m_ctx, group)) {
            if (pdf_obj* copied = copyOfLayer(layer))
                members.push_back(copied);
        }
        if (members.empty())
            continue;
        groupRefs.emplace_back(m_ctx, extendedArray(m_ctx, m_target.document, nullptr, members));
        groups.push_back(groupRefs.back().get());
    }
    std::vector<pdf_obj*> locked;
    for (pdf_obj* layer : itemsOf(m_ctx, pdf_dict_get(m_ctx, sourceDefaults, PDF_NAME(Locked)))) {
        if (pdf_obj* copied = copyOfLayer(layer))
            locked.push_back(copied);
    }

    TargetDictionary properties(m_target, catalogOf(m_ctx, m_target.document), PDF_NAME(OCProperties));
    TargetDictionary defaults(m_target, properties.get(), PDF_NAME(D));
    pdf_obj* targetLayers = properties.entry(PDF_NAME(OCGs));
    // Without an /Order of its own the target's layers would drop out of sight once one is
    // written for the copies: they are listed first.
    if (!pdf_is_array(m_ctx, defaults.entry(PDF_NAME(Order))))
        defaults.extend(PDF_NAME(Order), itemsOf(m_ctx, targetLayers));
    const int targetLayerCount = pdf_array_len(m_ctx, targetLayers);
    properties.extend(PDF_NAME(OCGs), layers);
    // Copies of layers the target has too (a file merged into itself, or into another made from the
    // same original) are twins of them.
    runGuarded(m_ctx, [&] { keepCopiedLayersApart(m_ctx, properties.entry(PDF_NAME(OCGs)), targetLayerCount); });
    // Against a base state of off, the copies that were on are listed as on; otherwise those that were off as off.
    if (pdf_name_eq(m_ctx, defaults.entry(PDF_NAME(BaseState)), PDF_NAME(OFF)))
        defaults.extend(PDF_NAME(ON), layersOn);
    else
        defaults.extend(PDF_NAME(OFF), layersOff);
    defaults.extend(PDF_NAME(Order), itemsOf(m_ctx, order.get()));
    defaults.extend(PDF_NAME(RBGroups), groups);
    defaults.extend(PDF_NAME(Locked), locked);
    defaults.putIntoHolder(&properties);
    properties.putIntoHolder();
    readLayerStates(m_ctx, m_target.document);
}

} // namespace trelk
