// What points at pages from elsewhere in the document, taken away when the pages are deleted: a
// reference left behind keeps a page, with all it shows, in every saved file.
//
// Arrays are never changed in place: a filtered copy replaces the array through a recorded entry,
// so that undo puts back the very array of before. Damaged files may loop anywhere (outlines,
// name and number trees, the structure tree, fields): every walk visits each object once.

#include "PDF/PDFLayerInternal.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace trelk {

namespace {

constexpr int maximumDepth = 64;

class PageReferenceRemoval {
public:
    PageReferenceRemoval(PDFDocumentCore& core, const std::vector<pdf_obj*>& pages) : m_core(core), m_ctx(core.ctx()), m_pages(pages)
    {
        for (pdf_obj* page : pages) {
            if (const int number = pdf_to_num(m_ctx, page); number > 0)
                m_pageNumbers.insert(number);
        }
        runGuarded(m_ctx, [&] {
            *m_pageKey.out() = pdf_new_name(m_ctx, "Pg");
            *m_parentTreeKey.out() = pdf_new_name(m_ctx, "ParentTree");
            *m_calculationOrderKey.out() = pdf_new_name(m_ctx, "CO");
            *m_openActionKey.out() = pdf_new_name(m_ctx, "OpenAction");
        });
        m_root = pdf_dict_get(m_ctx, pdf_trailer(m_ctx, core.document), PDF_NAME(Root));
    }

    void run()
    {
        if (m_pageNumbers.empty())
            return;
        for (pdf_obj* page : m_pages) {
            pdf_obj* annots = pdf_dict_get(m_ctx, page, PDF_NAME(Annots));
            for (int i = 0; i < pdf_array_len(m_ctx, annots); ++i)
                goesWithThePages(pdf_array_get(m_ctx, annots, i));
            if (pdf_obj* key = pdf_dict_get(m_ctx, page, PDF_NAME(StructParents)); pdf_is_int(m_ctx, key))
                m_parentTreeKeys.insert(pdf_to_int(m_ctx, key));
        }

        // Names first: links and outline entries may lead to the pages through them.
        removeNamedDestinations();
        std::unordered_set<int> visited;
        detachOutlineEntries(pdf_dict_get(m_ctx, pdf_dict_get(m_ctx, m_root, PDF_NAME(Outlines)), PDF_NAME(First)), 0, visited);
        removeOpenAction();
        // Links before the structure tree and the fields, which let go of the links removed.
        removeLinksOnOtherPages();
        pruneStructureTree();
        pruneFields();
    }

private:
    // An annotation that leaves the document with the pages (their own, or a link to them elsewhere).
    void goesWithThePages(pdf_obj* annotation)
    {
        if (const int number = pdf_to_num(m_ctx, annotation); number > 0)
            m_annotations.insert(number);
        if (pdf_obj* key = pdf_dict_get(m_ctx, annotation, PDF_NAME(StructParent)); pdf_is_int(m_ctx, key))
            m_parentTreeKeys.insert(pdf_to_int(m_ctx, key));
    }

    static std::string nameOf(fz_context* ctx, pdf_obj* name)
    {
        if (pdf_is_name(ctx, name))
            return pdf_to_name(ctx, name);
        return std::string(pdf_to_str_buf(ctx, name), pdf_to_str_len(ctx, name));
    }

    bool isRemovedPage(pdf_obj* page) const { return m_pageNumbers.count(pdf_to_num(m_ctx, page)) > 0; }

    // An explicit destination, a dictionary holding one under /D, or the name of a destination
    // that led to one of the pages.
    bool leadsToPage(pdf_obj* destination) const
    {
        if (pdf_is_name(m_ctx, destination) || pdf_is_string(m_ctx, destination))
            return m_removedNames.count(nameOf(m_ctx, destination)) > 0;
        if (pdf_is_dict(m_ctx, destination))
            destination = pdf_dict_get(m_ctx, destination, PDF_NAME(D));
        return pdf_is_array(m_ctx, destination) && isRemovedPage(pdf_array_get(m_ctx, destination, 0));
    }

    bool actionLeadsToPage(pdf_obj* action) const
    {
        return pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))
            && leadsToPage(pdf_dict_get(m_ctx, action, PDF_NAME(D)));
    }

    bool firstVisit(std::unordered_set<int>& visited, pdf_obj* object)
    {
        const int number = pdf_to_num(m_ctx, object);
        return number <= 0 || visited.insert(number).second;
    }

    // Sets (or with null removes) an entry, recorded for undo.
    void set(pdf_obj* dictionary, pdf_obj* key, pdf_obj* value)
    {
        runGuarded(m_ctx, [&] { m_core.setEntry(dictionary, key, value); });
    }

    // Replaces an array entry by the items `keep` accepts; false when it keeps them all.
    bool filter(pdf_obj* dictionary, pdf_obj* key, const std::function<bool(int, pdf_obj*)>& keep)
    {
        pdf_obj* array = pdf_dict_get(m_ctx, dictionary, key);
        const int length = pdf_array_len(m_ctx, array);
        std::vector<pdf_obj*> kept;
        for (int i = 0; i < length; ++i) {
            pdf_obj* item = pdf_array_get(m_ctx, array, i);
            if (keep(i, item))
                kept.push_back(item);
        }
        if (static_cast<int>(kept.size()) == length)
            return false;
        PdfObjRef filtered(m_ctx, nullptr);
        runGuarded(m_ctx, [&] {
            *filtered.out() = pdf_new_array(m_ctx, m_core.document, static_cast<int>(kept.size()));
            for (size_t i = 0; i < kept.size(); ++i)
                pdf_array_push(m_ctx, filtered.get(), kept[i]);
        });
        set(dictionary, key, filtered.get());
        return true;
    }

    void removeNamedDestinations()
    {
        // The PDF 1.1 dictionary of names...
        pdf_obj* dests = pdf_dict_get(m_ctx, m_root, PDF_NAME(Dests));
        std::vector<pdf_obj*> keys;
        for (int i = 0; i < pdf_dict_len(m_ctx, dests); ++i) {
            if (leadsToPage(pdf_dict_get_val(m_ctx, dests, i)))
                keys.push_back(pdf_dict_get_key(m_ctx, dests, i));
        }
        for (pdf_obj* key : keys) {
            m_removedNames.insert(nameOf(m_ctx, key));
            set(dests, key, nullptr);
        }
        // ... and the name tree.
        std::unordered_set<int> visited;
        removeNamesFromTree(pdf_dict_get(m_ctx, pdf_dict_get(m_ctx, m_root, PDF_NAME(Names)), PDF_NAME(Dests)), 0, visited);
    }

    void removeNamesFromTree(pdf_obj* node, int depth, std::unordered_set<int>& visited)
    {
        if (!pdf_is_dict(m_ctx, node) || depth > maximumDepth || !firstVisit(visited, node))
            return;
        // /Names holds name, destination, name, destination...; /Limits stays: a range that is now
        // wider than the names left still leads every lookup to the right leaf.
        pdf_obj* names = pdf_dict_get(m_ctx, node, PDF_NAME(Names));
        std::unordered_set<int> removedPairs;
        for (int i = 0; i + 1 < pdf_array_len(m_ctx, names); i += 2) {
            if (leadsToPage(pdf_array_get(m_ctx, names, i + 1))) {
                removedPairs.insert(i / 2);
                m_removedNames.insert(nameOf(m_ctx, pdf_array_get(m_ctx, names, i)));
            }
        }
        if (!removedPairs.empty())
            filter(node, PDF_NAME(Names), [&](int i, pdf_obj*) { return removedPairs.count(i / 2) == 0; });
        pdf_obj* kids = pdf_dict_get(m_ctx, node, PDF_NAME(Kids));
        for (int i = 0; i < pdf_array_len(m_ctx, kids); ++i)
            removeNamesFromTree(pdf_array_get(m_ctx, kids, i), depth + 1, visited);
    }

    // Outline entries stay, without a destination: an entry that points at a missing page would
    // break reading the whole outline.
    void detachOutlineEntries(pdf_obj* first, int depth, std::unordered_set<int>& visited)
    {
        for (pdf_obj* item = first; pdf_is_dict(m_ctx, item) && depth < maximumDepth; item = pdf_dict_get(m_ctx, item, PDF_NAME(Next))) {
            if (!firstVisit(visited, item))
                return;
            if (leadsToPage(pdf_dict_get(m_ctx, item, PDF_NAME(Dest))))
                set(item, PDF_NAME(Dest), nullptr);
            if (actionLeadsToPage(pdf_dict_get(m_ctx, item, PDF_NAME(A))))
                set(item, PDF_NAME(A), nullptr);
            detachOutlineEntries(pdf_dict_get(m_ctx, item, PDF_NAME(First)), depth + 1, visited);
        }
    }

    void removeOpenAction()
    {
        pdf_obj* action = pdf_dict_get(m_ctx, m_root, m_openActionKey.get());
        if ((pdf_is_array(m_ctx, action) && leadsToPage(action)) || actionLeadsToPage(action))
            set(m_root, m_openActionKey.get(), nullptr);
    }

    void removeLinksOnOtherPages()
    {
        const std::vector<pdf_obj*> pages = pageObjectsInOrder(m_ctx, m_core.document);
        for (pdf_obj* page : pages) {
            if (!page || isRemovedPage(page))
                continue;
            bool changed = false;
            pdf_obj* annots = pdf_dict_get(m_ctx, page, PDF_NAME(Annots));
            for (int i = 0; i < pdf_array_len(m_ctx, annots); ++i) {
                pdf_obj* annotation = pdf_array_get(m_ctx, annots, i);
                if (pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, annotation, PDF_NAME(Subtype)), PDF_NAME(Link)))
                    continue; // below
                // Buttons and other annotations lose only their way to the pages.
                if (actionLeadsToPage(pdf_dict_get(m_ctx, annotation, PDF_NAME(A)))) {
                    set(annotation, PDF_NAME(A), nullptr);
                    changed = true;
                }
                pdf_obj* additional = pdf_dict_get(m_ctx, annotation, PDF_NAME(AA));
                std::vector<pdf_obj*> triggers;
                for (int k = 0; k < pdf_dict_len(m_ctx, additional); ++k) {
                    if (actionLeadsToPage(pdf_dict_get_val(m_ctx, additional, k)))
                        triggers.push_back(pdf_dict_get_key(m_ctx, additional, k));
                }
                for (pdf_obj* trigger : triggers)
                    set(additional, trigger, nullptr);
                changed = changed || !triggers.empty();
            }
            // A link whose whole point was one of the pages goes.
            changed = filter(page, PDF_NAME(Annots), [&](int, pdf_obj* annotation) {
                          if (!pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, annotation, PDF_NAME(Subtype)), PDF_NAME(Link))
                              || !(leadsToPage(pdf_dict_get(m_ctx, annotation, PDF_NAME(Dest)))
                                   || actionLeadsToPage(pdf_dict_get(m_ctx, annotation, PDF_NAME(A)))))
                              return true;
                          goesWithThePages(annotation);
                          return false;
                      })
                || changed;
            if (changed)
                annotationsChanged(m_core, page);
        }
    }

    void pruneStructureTree()
    {
        pdf_obj* tree = pdf_dict_gets(m_ctx, m_root, "StructTreeRoot");
        if (!pdf_is_dict(m_ctx, tree))
            return;
        std::unordered_set<int> visited;
        pruneStructureElement(tree, nullptr, 0, visited);
        visited.clear();
        removeParentTreeEntries(pdf_dict_get(m_ctx, tree, m_parentTreeKey.get()), 0, visited);
    }

    // Takes what is on the pages out of the element and its descendants. True when the element had
    // content and has none left, or had none and belonged to one of the pages: its parent lets go of it.
    bool pruneStructureElement(pdf_obj* element, pdf_obj* inheritedPage, int depth, std::unordered_set<int>& visited)
    {
        if (depth > maximumDepth || !firstVisit(visited, element))
            return false;
        pdf_obj* ownPage = pdf_dict_get(m_ctx, element, m_pageKey.get());
        pdf_obj* elementPage = ownPage ? ownPage : inheritedPage;
        const bool onPage = isRemovedPage(elementPage);
        pdf_obj* kids = pdf_dict_get(m_ctx, element, PDF_NAME(K));
        int left = 0;
        if (pdf_is_array(m_ctx, kids)) {
            const int length = pdf_array_len(m_ctx, kids);
            std::vector<bool> dropped;
            for (int i = 0; i < length; ++i)
                dropped.push_back(isOnPage(pdf_array_get(m_ctx, kids, i), elementPage, onPage, depth, visited));
            left = static_cast<int>(std::count(dropped.begin(), dropped.end(), false));
            if (left == 0)
                set(element, PDF_NAME(K), nullptr);
            else
                filter(element, PDF_NAME(K), [&](int i, pdf_obj*) { return !dropped[static_cast<size_t>(i)]; });
        } else if (kids) {
            left = isOnPage(kids, elementPage, onPage, depth, visited) ? 0 : 1;
            if (left == 0)
                set(element, PDF_NAME(K), nullptr);
        }
        // What the element keeps is on other pages.
        if (isRemovedPage(ownPage))
            set(element, m_pageKey.get(), nullptr);
        return kids ? left == 0 : onPage;
    }

    // Whether a kid of a structure element is content on the pages: a marked-content sequence (its
    // number alone, or a reference dictionary), an object (an annotation going with the pages, or
    // another object on them), or an element left with nothing.
    bool isOnPage(pdf_obj* kid, pdf_obj* elementPage, bool elementOnPage, int depth, std::unordered_set<int>& visited)
    {
        if (pdf_is_int(m_ctx, kid))
            return elementOnPage;
        if (!pdf_is_dict(m_ctx, kid))
            return false;
        const std::string type = nameOf(m_ctx, pdf_dict_get(m_ctx, kid, PDF_NAME(Type)));
        const bool isMarkedContent = type == "MCR";
        const bool isObject = type == "OBJR";
        if (!isMarkedContent && !isObject)
            return pruneStructureElement(kid, elementPage, depth + 1, visited);
        if (isObject && m_annotations.count(pdf_to_num(m_ctx, pdf_dict_gets(m_ctx, kid, "Obj"))) > 0)
            return true;
        pdf_obj* page = pdf_dict_get(m_ctx, kid, m_pageKey.get());
        return isRemovedPage(page ? page : elementPage);
    }

    // The parent tree maps the keys of the pages and of their annotations to their elements.
    void removeParentTreeEntries(pdf_obj* node, int depth, std::unordered_set<int>& visited)
    {
        if (!pdf_is_dict(m_ctx, node) || depth > maximumDepth || !firstVisit(visited, node))
            return;
        pdf_obj* numbers = pdf_dict_get(m_ctx, node, PDF_NAME(Nums));
        filter(node, PDF_NAME(Nums), [&](int i, pdf_obj*) {
            pdf_obj* key = pdf_array_get(m_ctx, numbers, i - i % 2);
            return !pdf_is_int(m_ctx, key) || m_parentTreeKeys.count(pdf_to_int(m_ctx, key)) == 0;
        });
        pdf_obj* kids = pdf_dict_get(m_ctx, node, PDF_NAME(Kids));
        for (int i = 0; i < pdf_array_len(m_ctx, kids); ++i)
            removeParentTreeEntries(pdf_array_get(m_ctx, kids, i), depth + 1, visited);
    }

    void pruneFields()
    {
        pdf_obj* form = pdf_dict_get(m_ctx, m_root, PDF_NAME(AcroForm));
        if (!pdf_is_dict(m_ctx, form))
            return;
        std::unordered_set<int> visited;
        std::unordered_set<int> removedFields;
        pruneFieldList(form, PDF_NAME(Fields), 0, visited, removedFields);
        // The calculation order names fields that may be gone.
        filter(form, m_calculationOrderKey.get(),
               [&](int, pdf_obj* field) { return removedFields.count(pdf_to_num(m_ctx, field)) == 0; });
    }

    // Lets go of the pages' widgets in a list of fields (the form's /Fields, a field's /Kids), and of
    // fields left without any. True when the list had entries and has none left.
    bool pruneFieldList(pdf_obj* holder, pdf_obj* key, int depth, std::unordered_set<int>& visited, std::unordered_set<int>& removedFields)
    {
        pdf_obj* list = pdf_dict_get(m_ctx, holder, key);
        const int length = pdf_array_len(m_ctx, list);
        std::vector<bool> dropped;
        for (int i = 0; i < length; ++i) {
            pdf_obj* field = pdf_array_get(m_ctx, list, i);
            const int number = pdf_to_num(m_ctx, field);
            bool drop = m_annotations.count(number) > 0;
            if (!drop && pdf_is_dict(m_ctx, field) && depth < maximumDepth && firstVisit(visited, field)
                && pdf_is_array(m_ctx, pdf_dict_get(m_ctx, field, PDF_NAME(Kids))))
                drop = pruneFieldList(field, PDF_NAME(Kids), depth + 1, visited, removedFields);
            if (drop)
                removedFields.insert(number);
            dropped.push_back(drop);
        }
        filter(holder, key, [&](int i, pdf_obj*) { return !dropped[static_cast<size_t>(i)]; });
        return length > 0 && std::count(dropped.begin(), dropped.end(), false) == 0;
    }

    PDFDocumentCore& m_core;
    fz_context* m_ctx;
    const std::vector<pdf_obj*>& m_pages;
    std::unordered_set<int> m_pageNumbers;
    pdf_obj* m_root = nullptr;
    // Names that are not among the engine's own.
    PdfObjRef m_pageKey{m_ctx};
    PdfObjRef m_parentTreeKey{m_ctx};
    PdfObjRef m_calculationOrderKey{m_ctx};
    PdfObjRef m_openActionKey{m_ctx};
    // Object numbers of the annotations that go with the pages, and their structure tree keys.
    std::unordered_set<int> m_annotations;
    std::unordered_set<int> m_parentTreeKeys;
    // Named destinations that led to one of the pages.
    std::set<std::string> m_removedNames;
};

} // namespace

void detachReferencesToPages(PDFDocumentCore& core, const std::vector<pdf_obj*>& pages)
{
    PageReferenceRemoval(core, pages).run();
}

} // namespace trelk
