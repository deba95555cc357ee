// Makes a damaged page tree one that every page lookup agrees with.

#include "PDF/PDFLayerInternal.h"

#include <unordered_set>
#include <vector>

namespace trelk {

namespace {

struct PageTreeWalk {
    struct Leaf {
        pdf_obj* object;      // as found in its parent's Kids (borrowed)
        pdf_obj* inherited[4]; // MediaBox, CropBox, Rotate, Resources found on the way down (borrowed)
    };

    fz_context* ctx;
    std::vector<Leaf>* leaves;
    std::unordered_set<int>* expandedNodes;
    std::unordered_set<int>* seenLeaves;
    bool sound = true;

    // Deeper trees are flattened as long as they fit: the engine's own lookups give up at 64 levels
    // and would show none of the pages.
    static constexpr int maximumDepth = 1024;

    static pdf_obj* inheritableKey(int i)
    {
        pdf_obj* keys[] = {PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate), PDF_NAME(Resources)};
        return keys[i];
    }

    static bool isIntermediate(fz_context* ctx, pdf_obj* node)
    {
        // The same test the engine's page lookup uses.
        pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
        if (type)
            return pdf_name_eq(ctx, type, PDF_NAME(Pages));
        return pdf_dict_get(ctx, node, PDF_NAME(Kids)) && !pdf_dict_get(ctx, node, PDF_NAME(MediaBox));
    }

    // Only engine calls and trivially destructible locals here: an engine error unwinds this
    // frame without destructors (the containers live outside the guard).
    int walk(pdf_obj* node, pdf_obj* const inherited[4], int depth)
    {
        const int number = pdf_to_num(ctx, node);
        if (depth > maximumDepth || number <= 0 || !expandedNodes->insert(number).second) {
            sound = false; // a cycle, a shared subtree or a direct node
            return 0;
        }
        pdf_obj* here[4];
        for (int i = 0; i < 4; ++i) {
            pdf_obj* own = pdf_dict_get(ctx, node, inheritableKey(i));
            here[i] = own ? own : inherited[i];
        }
        pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        const int length = pdf_array_len(ctx, kids);
        int count = 0;
        for (int k = 0; k < length; ++k) {
            pdf_obj* kid = pdf_array_get(ctx, kids, k);
            if (!pdf_is_dict(ctx, kid)) {
                sound = false; // missing object or not a dictionary: no page there
                continue;
            }
            if (isIntermediate(ctx, kid)) {
                if (pdf_to_num(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Parent))) != number)
                    sound = false;
                count += walk(kid, here, depth + 1);
                continue;
            }
            const int kidNumber = pdf_to_num(ctx, kid);
            if (kidNumber <= 0 || !seenLeaves->insert(kidNumber).second
                || !pdf_name_eq(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Type)), PDF_NAME(Page))
                || pdf_to_num(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Parent))) != number)
                sound = false;
            Leaf leaf{kid, {here[0], here[1], here[2], here[3]}};
            leaves->push_back(leaf);
            ++count;
        }
        pdf_obj* declared = pdf_dict_get(ctx, node, PDF_NAME(Count));
        if (!pdf_is_int(ctx, declared) || pdf_to_int(ctx, declared) != count)
            sound = false;
        return count;
    }
};

// Drops references to objects the file does not have (in a dictionary such an entry means the same
// as no entry; in an array it becomes null). Left in place, such a reference would come to name the
// next object the program adds. Entries under an empty key go too: the writer would print one so
// that the file no longer parses. Only engine calls and plain locals: an engine error unwinds this
// frame without destructors.
bool clearDanglingReferences(fz_context* ctx, pdf_obj* container, int objectCount, int depth)
{
    if (depth > 32)
        return false;
    bool changed = false;
    if (pdf_is_dict(ctx, container) && !pdf_is_indirect(ctx, container)) {
        for (int i = pdf_dict_len(ctx, container) - 1; i >= 0; --i) {
            pdf_obj* key = pdf_dict_get_key(ctx, container, i);
            pdf_obj* value = pdf_dict_get_val(ctx, container, i);
            if (!pdf_is_name(ctx, key) || pdf_to_name(ctx, key)[0] == '\0') {
                pdf_dict_del(ctx, container, key);
                changed = true;
            } else if (pdf_is_indirect(ctx, value)) {
                const int number = pdf_to_num(ctx, value);
                if (number <= 0 || number >= objectCount) {
                    pdf_dict_del(ctx, container, key);
                    changed = true;
                }
            } else if (clearDanglingReferences(ctx, value, objectCount, depth + 1)) {
                changed = true;
            }
        }
    } else if (pdf_is_array(ctx, container) && !pdf_is_indirect(ctx, container)) {
        for (int i = pdf_array_len(ctx, container) - 1; i >= 0; --i) {
            pdf_obj* value = pdf_array_get(ctx, container, i);
            if (pdf_is_indirect(ctx, value)) {
                const int number = pdf_to_num(ctx, value);
                if (number <= 0 || number >= objectCount) {
                    pdf_array_put(ctx, container, i, PDF_NULL);
                    changed = true;
                }
            } else if (clearDanglingReferences(ctx, value, objectCount, depth + 1)) {
                changed = true;
            }
        }
    }
    return changed;
}

} // namespace

ObjectCheck loadEveryObject(fz_context* ctx, pdf_document* document)
{
    ObjectCheck check;
    // The engine rebuilds a damaged cross-reference table the first time it meets a broken object,
    // and that rebuild drops every change made in memory. Meeting them all now, before anything is
    // changed, keeps later edits (and the page tree repair below) from being undone behind our back.
    runGuarded(ctx, [&] {
        int number = 1;
        pdf_obj* object = nullptr;
        pdf_obj* reference = nullptr;
        fz_stream* stream = nullptr;
        fz_buffer* raw = nullptr;
        fz_var(number);
        fz_var(object);
        fz_var(reference);
        fz_var(stream);
        fz_var(raw);
        for (; number < pdf_xref_len(ctx, document); ++number) {
            fz_try(ctx)
            {
                pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, document, number);
                if (entry->type == 'n' || entry->type == 'o') {
                    object = pdf_load_object(ctx, document, number);
                    // Saving copies a stream by its /Length; a negative or missing one makes the
                    // whole save fail. Store the data the reader found with its true length.
                    pdf_obj* length = pdf_dict_get(ctx, object, PDF_NAME(Length));
                    if (pdf_obj_num_is_stream(ctx, document, number) && (!pdf_is_int(ctx, length) || pdf_to_int64(ctx, length) < 0)) {
                        stream = pdf_open_raw_stream_number(ctx, document, number);
                        raw = fz_read_all(ctx, stream, 0);
                        reference = pdf_new_indirect(ctx, document, number, 0);
                        pdf_update_stream(ctx, document, reference, raw, 1);
                        check.streamLengths = true;
                    }
                }
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, reference);
                fz_drop_buffer(ctx, raw);
                fz_drop_stream(ctx, stream);
                pdf_drop_obj(ctx, object);
                reference = nullptr;
                raw = nullptr;
                stream = nullptr;
                object = nullptr;
            }
            fz_catch(ctx)
            {
                // An object that cannot be read becomes a null object, which is what every reader
                // makes of it anyway. Left as it is, it would make every save fail: the writer reads
                // each object it writes, and every object stream whole.
                fz_try(ctx)
                {
                    pdf_update_object(ctx, document, number, PDF_NULL);
                    check.unreadableObjects = true;
                }
                fz_catch(ctx)
                {
                }
            }
        }
    });
    // A second pass, now that the number of objects is final.
    runGuarded(ctx, [&] {
        const int objectCount = pdf_xref_len(ctx, document);
        pdf_obj* object = nullptr;
        int number = 1;
        fz_var(object);
        fz_var(number);
        if (clearDanglingReferences(ctx, pdf_trailer(ctx, document), objectCount, 0))
            check.danglingReferences = true;
        for (; number < objectCount; ++number) {
            fz_try(ctx)
            {
                pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, document, number);
                if (entry->type == 'n' || entry->type == 'o') {
                    object = pdf_load_object(ctx, document, number);
                    if (clearDanglingReferences(ctx, object, objectCount, 0))
                        check.danglingReferences = true;
                }
            }
            fz_always(ctx)
            {
                pdf_drop_obj(ctx, object);
                object = nullptr;
            }
            fz_catch(ctx)
            {
            }
        }
    });
    return check;
}

bool repairPageTree(fz_context* ctx, pdf_document* document)
{
    std::vector<PageTreeWalk::Leaf> leaves;
    std::unordered_set<int> expandedNodes;
    std::unordered_set<int> seenLeaves;
    PageTreeWalk walk{ctx, &leaves, &expandedNodes, &seenLeaves};
    pdf_obj* root = nullptr;
    pdf_obj* pages = nullptr;
    runGuarded(ctx, [&] {
        root = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        if (!pdf_is_dict(ctx, root))
            fz_throw(ctx, FZ_ERROR_GENERIC, "no document catalog");
        pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (pdf_is_dict(ctx, pages) && pdf_is_indirect(ctx, pages)) {
            pdf_obj* none[4] = {nullptr, nullptr, nullptr, nullptr};
            walk.walk(pages, none, 0);
        } else {
            walk.sound = false;
        }
    });
    if (walk.sound)
        return false;

    // One flat tree: every page once, as an indirect dictionary that carries what it inherited.
    runGuarded(ctx, [&] {
        pdf_obj* tree = nullptr;
        pdf_obj* kids = nullptr;
        pdf_obj* copy = nullptr;
        fz_var(tree);
        fz_var(kids);
        fz_var(copy);
        fz_try(ctx)
        {
            pdf_obj* fresh = pdf_new_dict(ctx, document, 4);
            tree = pdf_add_object_drop(ctx, document, fresh);
            pdf_dict_put(ctx, tree, PDF_NAME(Type), PDF_NAME(Pages));
            kids = pdf_dict_put_array(ctx, tree, PDF_NAME(Kids), static_cast<int>(leaves.size()));
            std::unordered_set<int>* placed = &seenLeaves;
            placed->clear();
            for (size_t i = 0; i < leaves.size(); ++i) {
                const PageTreeWalk::Leaf& leaf = leaves[i];
                pdf_obj* page = leaf.object;
                const int number = pdf_to_num(ctx, page);
                if (number <= 0 || !placed->insert(number).second) {
                    // A page listed twice (or written inline) becomes a page of its own.
                    copy = pdf_add_object_drop(ctx, document, pdf_copy_dict(ctx, page));
                    page = copy;
                }
                for (int k = 0; k < 4; ++k) {
                    pdf_obj* key = PageTreeWalk::inheritableKey(k);
                    if (!pdf_dict_get(ctx, page, key) && leaf.inherited[k])
                        pdf_dict_put(ctx, page, key, leaf.inherited[k]);
                }
                pdf_dict_put(ctx, page, PDF_NAME(Type), PDF_NAME(Page));
                pdf_dict_put(ctx, page, PDF_NAME(Parent), tree);
                pdf_array_push(ctx, kids, page);
                pdf_drop_obj(ctx, copy);
                copy = nullptr;
            }
            pdf_dict_put_int(ctx, tree, PDF_NAME(Count), pdf_array_len(ctx, kids));
            pdf_dict_put(ctx, root, PDF_NAME(Pages), tree);
        }
        fz_always(ctx)
        {
            pdf_drop_obj(ctx, copy);
            pdf_drop_obj(ctx, tree);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    return true;
}

namespace {

pdf_document* reopenSavedForm(fz_context* ctx, pdf_document* document, const QByteArray& password)
{
    pdf_document* reopened = nullptr;
    runGuarded(ctx, [&] {
        fz_buffer* buffer = nullptr;
        fz_output* output = nullptr;
        fz_stream* stream = nullptr;
        fz_var(buffer);
        fz_var(output);
        fz_var(stream);
        fz_try(ctx)
        {
            pdf_write_options options = pdf_default_write_options;
            options.do_garbage = 1;
            options.do_encrypt = PDF_ENCRYPT_KEEP;
            buffer = fz_new_buffer(ctx, 64 * 1024);
            output = fz_new_output_with_buffer(ctx, buffer);
            writeDocument(ctx, document, output, options);
            fz_close_output(ctx, output);
            stream = fz_open_buffer(ctx, buffer);
            reopened = pdf_open_document_with_stream(ctx, stream);
            if (pdf_needs_password(ctx, reopened) && !pdf_authenticate_password(ctx, reopened, password.constData()))
                fz_throw(ctx, FZ_ERROR_GENERIC, "The repaired document cannot be unlocked.");
        }
        fz_always(ctx)
        {
            fz_drop_stream(ctx, stream);
            fz_drop_output(ctx, output);
            fz_drop_buffer(ctx, buffer);
        }
        fz_catch(ctx)
        {
            pdf_drop_document(ctx, reopened);
            reopened = nullptr;
            fz_rethrow(ctx);
        }
    });
    return reopened;
}

} // namespace

SettledDocument settleDocument(fz_context* ctx, pdf_document* document, const QByteArray& password, bool keepInPlace)
{
    const ObjectCheck objects = loadEveryObject(ctx, document);
    const bool rebuiltTree = repairPageTree(ctx, document);
    const bool engineRepaired = pdf_was_repaired(ctx, document) != 0;
    SettledDocument settled;
    settled.document = document;
    settled.rebuiltPageTree = rebuiltTree;
    settled.rebuiltFromBytes = engineRepaired;
    settled.repaired = engineRepaired || rebuiltTree || objects.repairedDamage();
    if (!engineRepaired && (keepInPlace || (!rebuiltTree && !objects.changedAnything())))
        return settled;
    // A repaired document keeps engine state that later edits can trip over (a rebuilt
    // cross-reference table, objects it could not read); its saved form has none of that.
    pdf_document* reopened = nullptr;
    try {
        reopened = reopenSavedForm(ctx, document, password);
        loadEveryObject(ctx, reopened);
        repairPageTree(ctx, reopened);
    } catch (const PDFError&) {
        pdf_drop_document(ctx, reopened);
        return settled;
    }
    settled.document = reopened;
    return settled;
}

} // namespace trelk
