#include "PDF/PDFRevisionChanges.h"

#include <QByteArray>

#include <map>
#include <unordered_map>
#include <unordered_set>

namespace trelk {

std::vector<char> reachableObjects(fz_context* ctx, pdf_document* document)
{
    std::vector<char> reached;
    std::vector<pdf_obj*> pending;
    runGuarded(ctx, [&] {
        reached.assign(static_cast<size_t>(std::max(0, pdf_xref_len(ctx, document))), 0);
        pending.push_back(pdf_trailer(ctx, document));
        while (!pending.empty()) {
            pdf_obj* object = pending.back();
            pending.pop_back();
            if (pdf_is_indirect(ctx, object)) {
                const int number = pdf_to_num(ctx, object);
                if (number <= 0)
                    continue;
                if (static_cast<size_t>(number) >= reached.size())
                    reached.resize(static_cast<size_t>(number) + 1, 0);
                if (reached[static_cast<size_t>(number)])
                    continue;
                reached[static_cast<size_t>(number)] = 1;
                // An object that cannot be read is null: nothing beyond it.
                object = pdf_resolve_indirect(ctx, object);
            }
            if (pdf_is_dict(ctx, object)) {
                const int length = pdf_dict_len(ctx, object);
                for (int i = 0; i < length; ++i)
                    pending.push_back(pdf_dict_get_val(ctx, object, i));
            } else if (pdf_is_array(ctx, object)) {
                const int length = pdf_array_len(ctx, object);
                for (int i = 0; i < length; ++i)
                    pending.push_back(pdf_array_get(ctx, object, i));
            }
        }
    });
    return reached;
}

namespace {

// The entry of `number` in the cross-reference section `section` itself (not in one below it), or
// null when that section has no room for it.
pdf_xref_entry* entryInSection(pdf_document* document, int section, int number)
{
    for (pdf_xref_subsec* sub = document->xref_sections[section].subsec; sub; sub = sub->next) {
        if (number >= sub->start && number < sub->start + sub->len)
            return &sub->table[number - sub->start];
    }
    return nullptr;
}

} // namespace

UnreachableChangesHidden::UnreachableChangesHidden(fz_context* ctx, pdf_document* document) : m_ctx(ctx), m_document(document)
{
    // The sections made in memory since the document was read hold what an update writes.
    const int sections = document->num_incremental_sections;
    if (sections == 0)
        return;
    const std::vector<char> reached = reachableObjects(ctx, document);
    for (int section = 0; section < sections; ++section) {
        for (pdf_xref_subsec* sub = document->xref_sections[section].subsec; sub; sub = sub->next) {
            for (int i = 0; i < sub->len; ++i) {
                const int number = sub->start + i;
                pdf_xref_entry& entry = sub->table[i];
                const bool isReached = static_cast<size_t>(number) < reached.size() && reached[static_cast<size_t>(number)];
                if (number == 0 || entry.type == 0 || isReached)
                    continue;
                m_hidden.push_back({section, number, entry.type});
                // An entry without a type is no part of the section: the writer skips it, and the
                // engine reads the object from the revision below, as the update's reader will.
                entry.type = 0;
            }
        }
    }
}

UnreachableChangesHidden::~UnreachableChangesHidden()
{
    // The writer may have added objects (its cross-reference stream), which can move the tables:
    // each entry is looked up again. Newest section last, so that the engine's index of where an
    // object lives ends at the newest section that holds it.
    for (auto hidden = m_hidden.rbegin(); hidden != m_hidden.rend(); ++hidden) {
        if (pdf_xref_entry* entry = entryInSection(m_document, hidden->section, hidden->number))
            entry->type = hidden->type;
        if (hidden->number < m_document->max_xref_len)
            m_document->xref_index[hidden->number] = hidden->section;
    }
}

namespace {

// Shows the document as it was in an earlier revision while it exists: the engine then reads every
// object as that revision has it. Nothing may change the document meanwhile.
class RevisionShown {
public:
    RevisionShown(pdf_document* document, int base) : m_document(document), m_previous(document->xref_base)
    {
        document->xref_base = base;
    }
    ~RevisionShown() { m_document->xref_base = m_previous; }
    RevisionShown(const RevisionShown&) = delete;
    RevisionShown& operator=(const RevisionShown&) = delete;

private:
    pdf_document* m_document;
    int m_previous;
};

// An object as the file would have it, references as references; "null" for none.
QByteArray printed(fz_context* ctx, pdf_obj* object)
{
    char* text = nullptr;
    size_t length = 0;
    runGuarded(ctx, [&] { text = pdf_sprint_obj(ctx, nullptr, 0, &length, object, 1, 0); });
    QByteArray result(text, static_cast<qsizetype>(length));
    fz_free(ctx, text);
    return result;
}

// A value that holds nothing to lose: none, an empty string or array, a check box's Off.
bool isEmptyValue(fz_context* ctx, pdf_obj* value)
{
    return !value || pdf_is_null(ctx, value) || (pdf_is_string(ctx, value) && pdf_to_str_len(ctx, value) == 0)
        || (pdf_is_array(ctx, value) && pdf_array_len(ctx, value) == 0) || pdf_name_eq(ctx, value, PDF_NAME(Off));
}

// Entries of a dictionary as the file has them, "null" for a missing one.
using Parts = std::vector<QByteArray>;

Parts partsOf(fz_context* ctx, pdf_obj* dictionary, std::initializer_list<const char*> keys)
{
    Parts parts;
    for (const char* key : keys)
        parts.push_back(printed(ctx, pdf_dict_gets(ctx, dictionary, key)));
    return parts;
}

// Whether an entry that `before` had is gone or different in `after` (an entry added is no loss).
bool lostPart(const Parts& before, const Parts& after)
{
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i] != "null" && (i >= after.size() || after[i] != before[i]))
            return true;
    }
    return false;
}

// What a revision of a document holds that a reader sees, by object number.
struct RevisionContent {
    std::unordered_set<int> pages;
    // A page's contents and private data (/Contents, /Metadata, /PieceInfo), as references.
    std::unordered_map<int, Parts> pageParts;
    std::unordered_set<int> annotations;
    // The text of annotations that have one (/Contents, /RC).
    std::unordered_map<int, QByteArray> annotationTexts;
    // Entries of the document information that hold something.
    std::map<QByteArray, QByteArray> information;
    Parts catalogParts; // /Metadata and /PieceInfo
    // Values of form fields that hold something.
    std::unordered_map<int, QByteArray> fieldValues;
    // Streams of page contents and metadata.
    std::vector<int> streams;
};

// The nodes of a page tree or field tree: `top` (a node, or an array of them) and what follows
// from it by `childKey`; a loop or a tree of absurd size ends the walk. Borrowed.
void collectTree(fz_context* ctx, pdf_obj* top, pdf_obj* childKey, std::vector<pdf_obj*>& nodes)
{
    constexpr size_t maximumNodes = 2000000;
    std::vector<pdf_obj*> pending;
    std::unordered_set<int> visited;
    runGuarded(ctx, [&] {
        if (!pdf_is_array(ctx, top))
            pending.push_back(top);
        for (int i = pdf_array_len(ctx, top) - 1; i >= 0; --i)
            pending.push_back(pdf_array_get(ctx, top, i));
        while (!pending.empty() && nodes.size() < maximumNodes) {
            pdf_obj* node = pending.back();
            pending.pop_back();
            const int number = pdf_to_num(ctx, node);
            if (!pdf_is_dict(ctx, node) || (number > 0 && !visited.insert(number).second))
                continue;
            nodes.push_back(node);
            pdf_obj* children = pdf_dict_get(ctx, node, childKey);
            for (int i = pdf_array_len(ctx, children) - 1; i >= 0; --i)
                pending.push_back(pdf_array_get(ctx, children, i));
        }
    });
}

void addStreams(fz_context* ctx, pdf_obj* value, std::vector<int>& streams)
{
    if (pdf_is_indirect(ctx, value))
        streams.push_back(pdf_to_num(ctx, value));
    for (int i = 0; i < pdf_array_len(ctx, value); ++i) {
        if (pdf_obj* item = pdf_array_get(ctx, value, i); pdf_is_indirect(ctx, item))
            streams.push_back(pdf_to_num(ctx, item));
    }
}

RevisionContent readRevision(fz_context* ctx, pdf_document* document)
{
    RevisionContent content;
    std::vector<pdf_obj*> treeNodes;
    std::vector<pdf_obj*> fieldNodes;
    pdf_obj* catalog = nullptr;
    pdf_obj* information = nullptr;
    runGuarded(ctx, [&] {
        catalog = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        information = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Info));
        addStreams(ctx, pdf_dict_get(ctx, catalog, PDF_NAME(Metadata)), content.streams);
    });
    collectTree(ctx, pdf_dict_get(ctx, catalog, PDF_NAME(Pages)), PDF_NAME(Kids), treeNodes);
    collectTree(ctx, pdf_dict_getp(ctx, catalog, "AcroForm/Fields"), PDF_NAME(Kids), fieldNodes);
    content.catalogParts = partsOf(ctx, catalog, {"Metadata", "PieceInfo"});
    for (pdf_obj* node : treeNodes) {
        const int number = pdf_to_num(ctx, node);
        // A node with kids is part of the tree, not a page.
        if (number <= 0 || pdf_is_array(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids))))
            continue;
        content.pages.insert(number);
        pdf_obj* contents = pdf_dict_get(ctx, node, PDF_NAME(Contents));
        content.pageParts[number] = partsOf(ctx, node, {"Contents", "Metadata", "PieceInfo"});
        runGuarded(ctx, [&] {
            addStreams(ctx, contents, content.streams);
            addStreams(ctx, pdf_dict_get(ctx, node, PDF_NAME(Metadata)), content.streams);
        });
        pdf_obj* annots = pdf_dict_get(ctx, node, PDF_NAME(Annots));
        for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
            pdf_obj* annotation = pdf_array_get(ctx, annots, i);
            const int annotationNumber = pdf_to_num(ctx, annotation);
            if (annotationNumber <= 0 || !pdf_is_dict(ctx, annotation))
                continue;
            content.annotations.insert(annotationNumber);
            pdf_obj* text = pdf_dict_get(ctx, annotation, PDF_NAME(Contents));
            pdf_obj* richText = pdf_dict_get(ctx, annotation, PDF_NAME(RC));
            if (!isEmptyValue(ctx, text) || !isEmptyValue(ctx, richText))
                content.annotationTexts[annotationNumber] = printed(ctx, text) + ' ' + printed(ctx, richText);
        }
    }
    for (int i = 0; i < pdf_dict_len(ctx, information); ++i) {
        pdf_obj* value = pdf_resolve_indirect(ctx, pdf_dict_get_val(ctx, information, i));
        if (!isEmptyValue(ctx, value))
            content.information[pdf_to_name(ctx, pdf_dict_get_key(ctx, information, i))] = printed(ctx, value);
    }
    for (pdf_obj* field : fieldNodes) {
        pdf_obj* value = pdf_dict_get(ctx, field, PDF_NAME(V));
        if (const int number = pdf_to_num(ctx, field); number > 0 && !isEmptyValue(ctx, value))
            content.fieldValues[number] = printed(ctx, value);
    }
    return content;
}

template <typename Map>
typename Map::mapped_type valueIn(const Map& map, const typename Map::key_type& key)
{
    const auto found = map.find(key);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

} // namespace

bool removedContentSinceOpening(fz_context* ctx, pdf_document* document)
{
    // Nothing has changed since the document was read.
    if (document->num_incremental_sections == 0)
        return false;
    RevisionContent opened;
    {
        const RevisionShown shown(document, document->num_incremental_sections);
        opened = readRevision(ctx, document);
    }
    const RevisionContent now = readRevision(ctx, document);
    for (int page : opened.pages) {
        if (!now.pages.count(page) || lostPart(valueIn(opened.pageParts, page), valueIn(now.pageParts, page)))
            return true;
    }
    for (int annotation : opened.annotations) {
        if (!now.annotations.count(annotation))
            return true;
    }
    for (const auto& [annotation, text] : opened.annotationTexts) {
        if (valueIn(now.annotationTexts, annotation) != text)
            return true;
    }
    for (const auto& [key, value] : opened.information) {
        if (valueIn(now.information, key) != value)
            return true;
    }
    for (const auto& [field, value] : opened.fieldValues) {
        if (valueIn(now.fieldValues, field) != value)
            return true;
    }
    if (lostPart(opened.catalogParts, now.catalogParts))
        return true;
    // The same streams, but their bytes changed since.
    bool changedStream = false;
    runGuarded(ctx, [&] {
        for (int stream : opened.streams)
            changedStream = changedStream || pdf_xref_is_incremental(ctx, document, stream);
    });
    return changedStream;
}

} // namespace trelk
