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

    static constexpr int maximumDepth = 64;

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

} // namespace

void loadEveryObject(fz_context* ctx, pdf_document* document)
{
    // The engine rebuilds a damaged cross-reference table the first time it meets a broken object,
    // and that rebuild drops every change made in memory. Meeting them all now, before anything is
    // changed, keeps later edits (and the page tree repair below) from being undone behind our back.
    runGuarded(ctx, [&] {
        int number = 1;
        fz_var(number);
        for (; number < pdf_xref_len(ctx, document); ++number) {
            fz_try(ctx)
            {
                pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, document, number);
                if (entry->type == 'n' || entry->type == 'o')
                    pdf_drop_obj(ctx, pdf_load_object(ctx, document, number));
            }
            fz_catch(ctx)
            {
                // An object that cannot be read stays missing; the rest of the file still counts.
            }
        }
    });
}

void repairPageTree(fz_context* ctx, pdf_document* document)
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
            fz_throw(ctx, FZ_ERROR_GENERIC, "The document has no catalog.");
        pages = pdf_dict_get(ctx, root, PDF_NAME(Pages));
        if (pdf_is_dict(ctx, pages) && pdf_is_indirect(ctx, pages)) {
            pdf_obj* none[4] = {nullptr, nullptr, nullptr, nullptr};
            walk.walk(pages, none, 0);
        } else {
            walk.sound = false;
        }
    });
    if (walk.sound)
        return;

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
}

} // namespace trelk
