// Flattened page copies of PDFDocument: the page's content and its annotations' drawn looks, merged
// into the content of a new upright page.
//
// A flattened copy takes along only what its own drawing uses. Producers share one resource
// dictionary between pages (or inherit it from the page tree), so copying a page's resources whole
// would carry every other page's images and forms into the copy, and with them whatever another
// page had redacted. Resources are therefore copied name by name as the content streams use them,
// recursively through forms, tiling patterns, soft masks and Type 3 glyphs.

#include "PDF/PDFDocument.h"
#include "PDF/PDFMarkedContentInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trelk {

namespace {

// The page's content streams as one buffer.
fz_buffer* loadPageContents(fz_context* ctx, pdf_obj* contents)
{
    fz_buffer* joined = fz_new_buffer(ctx, 4096);
    fz_buffer* part = nullptr;
    fz_var(part);
    fz_try(ctx)
    {
        if (pdf_is_array(ctx, contents)) {
            const int count = pdf_array_len(ctx, contents);
            for (int i = 0; i < count; ++i) {
                pdf_obj* stream = pdf_array_get(ctx, contents, i);
                if (!pdf_is_stream(ctx, stream))
                    continue;
                part = pdf_load_stream(ctx, stream);
                fz_append_buffer(ctx, joined, part);
                fz_append_byte(ctx, joined, '\n');
                fz_drop_buffer(ctx, part);
                part = nullptr;
            }
        } else if (pdf_is_stream(ctx, contents)) {
            part = pdf_load_stream(ctx, contents);
            fz_append_buffer(ctx, joined, part);
        }
    }
    fz_always(ctx) fz_drop_buffer(ctx, part);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, joined);
        fz_rethrow(ctx);
    }
    return joined;
}

bool isFinite(const fz_matrix& m)
{
    return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) && std::isfinite(m.e)
        && std::isfinite(m.f);
}

void appendDraw(fz_context* ctx, fz_buffer* contents, const fz_matrix& m, const char* name)
{
    fz_append_printf(ctx, contents, "q %g %g %g %g %g %g cm /%s Do Q\n", m.a, m.b, m.c, m.d, m.e, m.f, name);
}

// ---- Which resources a content stream uses ----

enum ResourceKind { fontKind, xobjectKind, extGStateKind, colorSpaceKind, patternKind, shadingKind, propertiesKind, kindCount };

pdf_obj* categoryName(int kind)
{
    static pdf_obj* const names[kindCount] = {PDF_NAME(Font),    PDF_NAME(XObject), PDF_NAME(ExtGState), PDF_NAME(ColorSpace),
                                              PDF_NAME(Pattern), PDF_NAME(Shading), PDF_NAME(Properties)};
    return names[kind];
}

struct ResourceUse {
    std::array<std::set<std::string>, kindCount> names;
};

// A content processor that only notes the resource names the operators ask for. Hidden optional
// content is visited too: the copy keeps the layers, so it must be able to show them.
struct UsageCollector {
    pdf_processor super;
    ResourceUse* use;
    pdf_document* document;
    pdf_obj* resources; // where names of streams without resources of their own resolve
    int depth;
};

UsageCollector* collectorOf(pdf_processor* proc)
{
    return reinterpret_cast<UsageCollector*>(proc);
}

void note(pdf_processor* proc, int kind, const char* name)
{
    if (name && *name)
        collectorOf(proc)->use->names[static_cast<size_t>(kind)].insert(name);
}

constexpr int maximumNesting = 32;

void noteFont(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc*, float)
{
    note(proc, fontKind, name);
    // Glyphs of a Type 3 font without resources of its own draw with those of the content using it.
    UsageCollector* self = collectorOf(proc);
    pdf_obj* font = pdf_dict_gets(ctx, pdf_dict_get(ctx, self->resources, PDF_NAME(Font)), name);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3))
        || pdf_is_dict(ctx, pdf_dict_get(ctx, font, PDF_NAME(Resources))) || self->depth >= maximumNesting)
        return;
    pdf_obj* procs = pdf_dict_get(ctx, font, PDF_NAME(CharProcs));
    ++self->depth;
    for (int i = 0; i < pdf_dict_len(ctx, procs); ++i)
        pdf_process_contents(ctx, proc, self->document, self->resources, pdf_dict_get_val(ctx, procs, i), nullptr);
    --self->depth;
}

void noteForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* resources)
{
    note(proc, xobjectKind, name);
    // A form without resources of its own uses those of the content that draws it.
    UsageCollector* self = collectorOf(proc);
    if (pdf_is_dict(ctx, pdf_dict_get(ctx, form, PDF_NAME(Resources))) || self->depth >= maximumNesting)
        return;
    ++self->depth;
    pdf_process_contents(ctx, proc, self->document, resources, form, nullptr);
    --self->depth;
}

void noteImage(fz_context*, pdf_processor* proc, const char* name, fz_image*)
{
    note(proc, xobjectKind, name);
}

void noteExtGState(fz_context*, pdf_processor* proc, const char* name, pdf_obj*)
{
    note(proc, extGStateKind, name);
}

void noteColorSpace(fz_context*, pdf_processor* proc, const char* name, fz_colorspace*)
{
    note(proc, colorSpaceKind, name);
}

void notePattern(fz_context*, pdf_processor* proc, const char* name, pdf_pattern*, int, float*)
{
    note(proc, patternKind, name);
}

void noteShadingPattern(fz_context*, pdf_processor* proc, const char* name, fz_shade*)
{
    note(proc, patternKind, name);
}

void noteShading(fz_context*, pdf_processor* proc, const char* name, fz_shade*)
{
    note(proc, shadingKind, name);
}

void noteInlineImage(fz_context*, pdf_processor* proc, fz_image*, const char* colorSpaceName)
{
    note(proc, colorSpaceKind, colorSpaceName);
}

void noteProperties(fz_context* ctx, pdf_processor* proc, const char*, pdf_obj* raw, pdf_obj*)
{
    if (pdf_is_name(ctx, raw))
        note(proc, propertiesKind, pdf_to_name(ctx, raw));
}

// The names `stream` (a content stream object, or `buffer` when given) uses from `resources`.
ResourceUse usageOf(fz_context* ctx, pdf_document* document, pdf_obj* resources, pdf_obj* stream, fz_buffer* buffer = nullptr)
{
    ResourceUse use;
    runGuarded(ctx, [&] {
        pdf_processor* proc = static_cast<pdf_processor*>(pdf_new_processor(ctx, sizeof(UsageCollector)));
        fz_try(ctx)
        {
            UsageCollector* collector = collectorOf(proc);
            collector->use = &use;
            collector->document = document;
            collector->resources = resources;
            collector->depth = 0;
            proc->op_Tf = noteFont;
            proc->op_Do_form = noteForm;
            proc->op_Do_image = noteImage;
            proc->op_gs_begin = noteExtGState;
            proc->op_CS = noteColorSpace;
            proc->op_cs = noteColorSpace;
            proc->op_SC_pattern = notePattern;
            proc->op_sc_pattern = notePattern;
            proc->op_SC_shade = noteShadingPattern;
            proc->op_sc_shade = noteShadingPattern;
            proc->op_sh = noteShading;
            proc->op_BI = noteInlineImage;
            proc->op_BDC = noteProperties;
            proc->op_DP = noteProperties;
            if (buffer)
                pdf_process_glyph(ctx, proc, document, resources, buffer);
            else
                pdf_process_contents(ctx, proc, document, resources, stream, nullptr);
            pdf_close_processor(ctx, proc);
        }
        fz_always(ctx) pdf_drop_processor(ctx, proc);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    return use;
}

// ---- Copying what is used ----

// Copies objects of source documents into `target`, each indirect object once. Content streams
// (forms, tiling patterns, Type 3 glyphs) get resources that hold only what they use; pages and the
// page tree are never followed. Objects `withheld` names are never copied; the copier tells which
// page's copies would have needed one, also through copies an earlier page made and this one shares.
class UsedResourceCopier {
public:
    UsedResourceCopier(fz_context* ctx, pdf_document* target, const MarkedObjects* withheld)
        : m_ctx(ctx), m_target(target), m_withheld(withheld && !withheld->isEmpty() ? withheld : nullptr)
    {
    }
    ~UsedResourceCopier()
    {
        for (auto& entry : m_copies)
            pdf_drop_obj(m_ctx, entry.second);
    }
    UsedResourceCopier(const UsedResourceCopier&) = delete;
    UsedResourceCopier& operator=(const UsedResourceCopier&) = delete;

    // A new resource dictionary (the caller drops it) with the entries of `resources` that `use` names.
    pdf_obj* filteredResources(pdf_document* source, pdf_obj* resources, const ResourceUse& use)
    {
        pdf_obj* result = nullptr;
        runGuarded(m_ctx, [&] { result = pdf_new_dict(m_ctx, m_target, 4); });
        try {
            for (int kind = 0; kind < kindCount; ++kind) {
                const auto& names = use.names[static_cast<size_t>(kind)];
                pdf_obj* category = nullptr;
                runGuarded(m_ctx, [&] { category = pdf_dict_get(m_ctx, resources, categoryName(kind)); });
                if (names.empty() || !pdf_is_dict(m_ctx, category))
                    continue;
                pdf_obj* copied = nullptr;
                runGuarded(m_ctx, [&] { copied = pdf_dict_put_dict(m_ctx, result, categoryName(kind), static_cast<int>(names.size())); });
                for (const std::string& name : names) {
                    pdf_obj* value = nullptr;
                    runGuarded(m_ctx, [&] { value = pdf_dict_gets(m_ctx, category, name.c_str()); });
                    if (!value)
                        continue;
                    pdf_obj* entry = copy(source, value);
                    if (!entry)
                        continue;
                    runGuarded(m_ctx, [&] {
                        fz_try(m_ctx) pdf_dict_puts(m_ctx, copied, name.c_str(), entry);
                        fz_always(m_ctx) pdf_drop_obj(m_ctx, entry);
                        fz_catch(m_ctx) fz_rethrow(m_ctx);
                    });
                }
            }
        } catch (...) {
            pdf_drop_obj(m_ctx, result);
            throw;
        }
        return result;
    }

    // A copy of `object` in the target (new reference).
    pdf_obj* copy(pdf_document* source, pdf_obj* object)
    {
        bool indirect = false;
        bool isPage = false;
        runGuarded(m_ctx, [&] {
            indirect = pdf_is_indirect(m_ctx, object);
            pdf_obj* type = pdf_dict_get(m_ctx, object, PDF_NAME(Type));
            isPage = pdf_name_eq(m_ctx, type, PDF_NAME(Page)) || pdf_name_eq(m_ctx, type, PDF_NAME(Pages));
        });
        if (isPage)
            return nullptr;
        if (!indirect)
            return copyDirect(source, object);
        if (isWithheld(source, object))
            return nullptr;

        const Key key{source, pdf_to_num(m_ctx, object)};
        if (m_withheld && m_stack.empty())
            m_pageRoots.push_back(key);
        else if (m_withheld)
            m_references[m_stack.back()].push_back(key);
        if (const auto found = m_copies.find(key); found != m_copies.end())
            return pdf_keep_obj(m_ctx, found->second);

        // The target object exists before its parts are copied, so cycles end at it.
        pdf_obj* reference = nullptr;
        bool isStream = false;
        runGuarded(m_ctx, [&] {
            isStream = pdf_is_stream(m_ctx, object);
            reference = pdf_new_indirect(m_ctx, m_target, pdf_create_object(m_ctx, m_target), 0);
        });
        m_copies.emplace(key, reference);

        pdf_obj* resolved = nullptr;
        runGuarded(m_ctx, [&] { resolved = pdf_resolve_indirect(m_ctx, object); });
        m_stack.push_back(key);
        pdf_obj* body = nullptr;
        try {
            body = isStream ? copyStreamDictionary(source, object) : copyDirect(source, resolved);
        } catch (...) {
            m_stack.pop_back();
            throw;
        }
        m_stack.pop_back();
        runGuarded(m_ctx, [&] {
            fz_buffer* raw = nullptr;
            fz_var(raw);
            fz_try(m_ctx)
            {
                pdf_update_object(m_ctx, m_target, pdf_to_num(m_ctx, reference), body ? body : PDF_NULL);
                if (isStream) {
                    raw = pdf_load_raw_stream(m_ctx, object);
                    pdf_update_stream(m_ctx, m_target, reference, raw, 1);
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

    // From here on, the copies made and shared count as the next page's.
    void beginPage()
    {
        m_pageRoots.clear();
        m_pageNeedsWithheld = false;
    }

    // Whether the page's copies needed a withheld object, themselves or through the copies they
    // share with earlier pages.
    bool pageNeedsWithheld() const
    {
        if (m_pageNeedsWithheld)
            return true;
        if (m_holdingWithheld.empty())
            return false;
        std::set<Key> seen(m_pageRoots.begin(), m_pageRoots.end());
        std::vector<Key> open(m_pageRoots.begin(), m_pageRoots.end());
        while (!open.empty()) {
            const Key key = open.back();
            open.pop_back();
            if (m_holdingWithheld.count(key))
                return true;
            const auto references = m_references.find(key);
            if (references == m_references.end())
                continue;
            for (const Key& next : references->second) {
                if (seen.insert(next).second)
                    open.push_back(next);
            }
        }
        return false;
    }

private:
    using Key = std::pair<const pdf_document*, int>;

    // A withheld object is left out; the copy being made, and the page, needed it.
    bool isWithheld(pdf_document* source, pdf_obj* object)
    {
        if (!m_withheld || !m_withheld->withholds(m_ctx, source, object))
            return false;
        m_pageNeedsWithheld = true;
        if (!m_stack.empty())
            m_holdingWithheld.insert(m_stack.back());
        return true;
    }

    // Links back to pages and the structure tree lead to everything else in the file, and an
    // application's private data (an editor's copy of the whole artwork) and metadata are not needed
    // to draw and may hold anything.
    static bool isLeftBehind(fz_context* ctx, pdf_obj* key)
    {
        return pdf_name_eq(ctx, key, PDF_NAME(P)) || !std::strcmp(pdf_to_name(ctx, key), "Pg") || pdf_name_eq(ctx, key, PDF_NAME(Parent))
            || pdf_name_eq(ctx, key, PDF_NAME(StructParent)) || pdf_name_eq(ctx, key, PDF_NAME(StructParents))
            || !std::strcmp(pdf_to_name(ctx, key), "PieceInfo") || pdf_name_eq(ctx, key, PDF_NAME(Metadata));
    }

    pdf_obj* copyDirect(pdf_document* source, pdf_obj* object)
    {
        if (isWithheld(source, object))
            return nullptr;
        bool isDict = false;
        bool isArray = false;
        int count = 0;
        runGuarded(m_ctx, [&] {
            isDict = pdf_is_dict(m_ctx, object);
            isArray = pdf_is_array(m_ctx, object);
            count = isDict ? pdf_dict_len(m_ctx, object) : isArray ? pdf_array_len(m_ctx, object) : 0;
        });
        if (!isDict && !isArray)
            return pdf_keep_obj(m_ctx, object);

        pdf_obj* result = nullptr;
        runGuarded(m_ctx, [&] {
            result = isDict ? pdf_new_dict(m_ctx, m_target, count) : pdf_new_array(m_ctx, m_target, count);
        });
        try {
            if (isArray) {
                for (int i = 0; i < count; ++i) {
                    pdf_obj* element = nullptr;
                    runGuarded(m_ctx, [&] { element = pdf_array_get(m_ctx, object, i); });
                    pdf_obj* item = copy(source, element);
                    putDropping([&] { pdf_array_push(m_ctx, result, item ? item : PDF_NULL); }, item);
                }
                return result;
            }
            bool isType3 = false;
            runGuarded(m_ctx, [&] { isType3 = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, object, PDF_NAME(Subtype)), PDF_NAME(Type3)); });
            for (int i = 0; i < count; ++i) {
                pdf_obj* key = nullptr;
                pdf_obj* value = nullptr;
                runGuarded(m_ctx, [&] {
                    key = pdf_dict_get_key(m_ctx, object, i);
                    value = pdf_dict_get_val(m_ctx, object, i);
                });
                if (isLeftBehind(m_ctx, key))
                    continue;
                pdf_obj* item = nullptr;
                if (isType3 && pdf_name_eq(m_ctx, key, PDF_NAME(Resources)))
                    item = type3Resources(source, object, value);
                else
                    item = copy(source, value);
                if (item)
                    putDropping([&] { pdf_dict_put(m_ctx, result, key, item); }, item);
            }
        } catch (...) {
            pdf_drop_obj(m_ctx, result);
            throw;
        }
        return result;
    }

    // Entries of image and form dictionaries that drawing them uses. Anything else (an editor's
    // private keys, alternate versions of an image, references to outside files) may hold
    // anything, and stays behind.
    static bool isDrawingEntry(fz_context* ctx, pdf_obj* key, bool isImage)
    {
        static pdf_obj* const common[] = {PDF_NAME(Type), PDF_NAME(Subtype), PDF_NAME(Filter), PDF_NAME(DecodeParms), PDF_NAME(OC)};
        static pdf_obj* const image[] = {PDF_NAME(Width),  PDF_NAME(Height), PDF_NAME(ColorSpace), PDF_NAME(BitsPerComponent),
                                         PDF_NAME(Intent), PDF_NAME(ImageMask), PDF_NAME(Mask),     PDF_NAME(Decode),
                                         PDF_NAME(Interpolate), PDF_NAME(SMask), PDF_NAME(SMaskInData), PDF_NAME(Matte)};
        static pdf_obj* const form[] = {PDF_NAME(FormType), PDF_NAME(BBox), PDF_NAME(Matrix), PDF_NAME(Resources), PDF_NAME(Group)};
        const auto listed = [&](const auto& names) {
            return std::any_of(std::begin(names), std::end(names), [&](pdf_obj* name) { return pdf_name_eq(ctx, key, name); });
        };
        return listed(common) || (isImage ? listed(image) : listed(form));
    }

    // The dictionary of a stream; a content stream's resources keep only what its content uses.
    pdf_obj* copyStreamDictionary(pdf_document* source, pdf_obj* stream)
    {
        bool hasContent = false;
        bool isForm = false;
        bool isImage = false;
        pdf_obj* resources = nullptr;
        runGuarded(m_ctx, [&] {
            isForm = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, stream, PDF_NAME(Subtype)), PDF_NAME(Form));
            isImage = pdf_name_eq(m_ctx, pdf_dict_get(m_ctx, stream, PDF_NAME(Subtype)), PDF_NAME(Image));
            const bool isTiling = pdf_dict_get_int(m_ctx, stream, PDF_NAME(PatternType)) == 1;
            hasContent = isForm || isTiling;
            resources = pdf_dict_get(m_ctx, stream, PDF_NAME(Resources));
        });
        pdf_obj* filtered = nullptr;
        if (hasContent && pdf_is_dict(m_ctx, resources))
            filtered = filteredResources(source, resources, usageOf(m_ctx, source, resources, stream));

        pdf_obj* result = nullptr;
        int count = 0;
        runGuarded(m_ctx, [&] {
            count = pdf_dict_len(m_ctx, stream);
            result = pdf_new_dict(m_ctx, m_target, count);
        });
        try {
            for (int i = 0; i < count; ++i) {
                pdf_obj* key = nullptr;
                pdf_obj* value = nullptr;
                runGuarded(m_ctx, [&] {
                    key = pdf_dict_get_key(m_ctx, stream, i);
                    value = pdf_dict_get_val(m_ctx, stream, i);
                });
                if (pdf_name_eq(m_ctx, key, PDF_NAME(Length)) || isLeftBehind(m_ctx, key)
                    || (hasContent && pdf_name_eq(m_ctx, key, PDF_NAME(Resources)))
                    || ((isForm || isImage) && !isDrawingEntry(m_ctx, key, isImage)))
                    continue;
                pdf_obj* item = copy(source, value);
                if (item)
                    putDropping([&] { pdf_dict_put(m_ctx, result, key, item); }, item);
            }
            if (filtered) {
                pdf_obj* owned = filtered;
                filtered = nullptr;
                putDropping([&] { pdf_dict_put(m_ctx, result, PDF_NAME(Resources), owned); }, owned);
            }
        } catch (...) {
            pdf_drop_obj(m_ctx, filtered);
            pdf_drop_obj(m_ctx, result);
            throw;
        }
        return result;
    }

    // Resources of a Type 3 font: what its glyph procedures use.
    pdf_obj* type3Resources(pdf_document* source, pdf_obj* font, pdf_obj* resources)
    {
        if (!pdf_is_dict(m_ctx, resources))
            return copy(source, resources);
        ResourceUse use;
        pdf_obj* procs = nullptr;
        int count = 0;
        runGuarded(m_ctx, [&] {
            procs = pdf_dict_get(m_ctx, font, PDF_NAME(CharProcs));
            count = pdf_dict_len(m_ctx, procs);
        });
        for (int i = 0; i < count; ++i) {
            pdf_obj* glyphProcedure = nullptr;
            runGuarded(m_ctx, [&] { glyphProcedure = pdf_dict_get_val(m_ctx, procs, i); });
            const ResourceUse glyph = usageOf(m_ctx, source, resources, glyphProcedure);
            for (int kind = 0; kind < kindCount; ++kind)
                use.names[static_cast<size_t>(kind)].insert(glyph.names[static_cast<size_t>(kind)].begin(),
                                                            glyph.names[static_cast<size_t>(kind)].end());
        }
        return filteredResources(source, resources, use);
    }

    // Runs `put` (which keeps `item`) and drops the caller's reference to `item` in any case.
    template <typename Put>
    void putDropping(Put&& put, pdf_obj* item)
    {
        runGuarded(m_ctx, [&] {
            fz_try(m_ctx) put();
            fz_always(m_ctx) pdf_drop_obj(m_ctx, item);
            fz_catch(m_ctx) fz_rethrow(m_ctx);
        });
    }

    fz_context* m_ctx;
    pdf_document* m_target;
    const MarkedObjects* m_withheld; // null when nothing is withheld
    std::map<Key, pdf_obj*> m_copies;
    // The indirect objects each copy refers to, and those whose copy left a withheld object out.
    std::map<Key, std::vector<Key>> m_references;
    std::set<Key> m_holdingWithheld;
    // The copies being made, innermost last.
    std::vector<Key> m_stack;
    // What the current page's own entries refer to.
    std::vector<Key> m_pageRoots;
    bool m_pageNeedsWithheld = false;
};

// The page's media box and the matrix that draws its user space upright at the origin, y up, in
// points: turned and scaled by the user unit as the engine shows the page.
struct UprightPlacement {
    fz_rect mediaBox;
    fz_matrix toUpright;
    float width;
    float height;
    // The page's turn, 0 to 270.
    int rotation;
};

UprightPlacement uprightPlacement(fz_context* ctx, pdf_obj* pageObject)
{
    UprightPlacement placement{};
    const fz_matrix toEngine = pageSpaceToEngine(ctx, pageObject);
    runGuarded(ctx, [&] {
        fz_rect mediaBox = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(MediaBox)));
        if (fz_is_empty_rect(mediaBox))
            mediaBox = fz_make_rect(0, 0, 612, 792);
        // The engine shows the page y down; flipped back to y up at the media box's corner.
        const fz_rect shown = fz_transform_rect(mediaBox, toEngine);
        placement.mediaBox = mediaBox;
        placement.width = shown.x1 - shown.x0;
        placement.height = shown.y1 - shown.y0;
        placement.toUpright = fz_concat(toEngine, fz_make_matrix(1, 0, 0, -1, -shown.x0, shown.y1));
        placement.rotation = normalizedQuarterTurn(pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(Rotate))));
    });
    return placement;
}

// For a look that readers keep upright on a turned page (NoRotate): the page's turn, undone in page
// space about the top-left corner of its /Rect, so that it stands upright in the copy as readers show
// it. Identity for any other look. pdf_annot_transform leaves this to the page's renderer.
fz_matrix keptUpright(fz_context* ctx, pdf_annot* annot, const UprightPlacement& placement)
{
    pdf_obj* object = pdf_annot_obj(ctx, annot);
    if (placement.rotation == 0 || (pdf_dict_get_int(ctx, object, PDF_NAME(F)) & PDF_ANNOT_IS_NO_ROTATE) == 0)
        return fz_identity;
    const fz_rect rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect));
    return fz_concat(fz_concat(fz_translate(-rect.x0, -rect.y1), fz_rotate(static_cast<float>(placement.rotation))),
                     fz_translate(rect.x0, rect.y1));
}

// The part of the media box that the page shows: its crop box, or the whole media box.
fz_rect shownArea(fz_context* ctx, pdf_obj* pageObject, const UprightPlacement& placement)
{
    fz_rect area = placement.mediaBox;
    runGuarded(ctx, [&] {
        pdf_obj* cropBox = pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(CropBox));
        if (pdf_is_array(ctx, cropBox)) {
            const fz_rect cropped = fz_intersect_rect(area, pdf_to_rect(ctx, cropBox));
            if (!fz_is_empty_rect(cropped))
                area = cropped;
        }
    });
    return area;
}

// Gives an upright copy of `sourcePage` its crop, bleed, trim and art boxes, placed as the copy
// draws the page, so that what the source kept out of sight stays out of sight.
void copyPageBoxes(fz_context* ctx, pdf_obj* sourcePage, pdf_obj* copy, const UprightPlacement& placement)
{
    runGuarded(ctx, [&] {
        pdf_obj* const boxes[] = {PDF_NAME(CropBox), PDF_NAME(BleedBox), PDF_NAME(TrimBox), PDF_NAME(ArtBox)};
        for (pdf_obj* box : boxes) {
            // Only the crop box is inherited from the page tree.
            pdf_obj* value = box == PDF_NAME(CropBox) ? pdf_dict_get_inheritable(ctx, sourcePage, box) : pdf_dict_get(ctx, sourcePage, box);
            if (!pdf_is_array(ctx, value))
                continue;
            const fz_rect inside = fz_intersect_rect(pdf_to_rect(ctx, value), placement.mediaBox);
            if (!fz_is_empty_rect(inside))
                pdf_dict_put_rect(ctx, copy, box, fz_transform_rect(inside, placement.toUpright));
        }
    });
}

// Gives the target the source's optional content settings, so that layers hidden there stay hidden.
void copyLayerSettings(fz_context* ctx, UsedResourceCopier& copier, pdf_document* source, pdf_document* target)
{
    pdf_obj* properties = nullptr;
    pdf_obj* targetRoot = nullptr;
    runGuarded(ctx, [&] {
        properties = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, source), PDF_NAME(Root)), PDF_NAME(OCProperties));
        targetRoot = pdf_dict_get(ctx, pdf_trailer(ctx, target), PDF_NAME(Root));
        if (pdf_dict_get(ctx, targetRoot, PDF_NAME(OCProperties)))
            properties = nullptr;
    });
    if (!properties || !targetRoot)
        return;
    pdf_obj* copied = copier.copy(source, properties);
    runGuarded(ctx, [&] {
        fz_try(ctx)
        {
            if (copied) {
                // Layers that were twins in the source stay apart in the copy for every reader.
                keepCopiedLayersApart(ctx, pdf_dict_get(ctx, copied, PDF_NAME(OCGs)), 0);
                pdf_dict_put(ctx, targetRoot, PDF_NAME(OCProperties), copied);
            }
        }
        fz_always(ctx) pdf_drop_obj(ctx, copied);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    readLayerStates(ctx, target);
}

} // namespace

PDFPage PDFDocument::insertFlattenedPage(int index, const PDFPage& page)
{
    const std::vector<PDFPage> copies = insertFlattenedPages(index, {page});
    return copies.front();
}

namespace {

// The handle of a page that `target` can copy: one of a document of the same thread.
const std::shared_ptr<PDFPageHandle>& copiablePage(const PDFDocumentCore& target, const PDFPage& page)
{
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle)
        throw PDFError("There is no page to copy.");
    if (handle->core->context != target.context || !handle->core->isOwnedByCurrentThread())
        throw PDFError("The page belongs to a document of another thread.");
    return handle;
}

} // namespace

PDFPage PDFDocument::insertRasterPage(int index, const PDFPage& page, const QByteArray& encodedImage)
{
    fz_context* ctx = m_core->ctx();
    const auto& handle = copiablePage(*m_core, page);
    const UprightPlacement placement = uprightPlacement(ctx, handle->object);
    fz_rect shown = fz_empty_rect;
    runGuarded(ctx, [&] { shown = fz_transform_rect(shownArea(ctx, handle->object, placement), placement.toUpright); });
    PDFPage inserted = insertImagePage(index, encodedImage, QSizeF(placement.width, placement.height),
                                       QTransform(shown.x1 - shown.x0, 0, 0, shown.y1 - shown.y0, shown.x0, shown.y0));
    pdf_obj* copy = PDFLayerAccess::handle(inserted)->object;
    copyPageBoxes(ctx, handle->object, copy, placement);
    pageChanged(*m_core, copy);
    return inserted;
}

std::vector<PDFPage> PDFDocument::insertFlattenedPages(int index, const std::vector<PDFPage>& pages)
{
    return insertFlattenedPages(index, pages, PDFMarkedContent());
}

std::vector<PDFPage> PDFDocument::insertFlattenedPages(int index, const std::vector<PDFPage>& pages, const PDFMarkedContent& marked)
{
    fz_context* ctx = m_core->ctx();
    for (const PDFPage& page : pages)
        copiablePage(*m_core, page);
    index = std::clamp(index, 0, pageCount());
    const MarkedObjects& withheld = *marked.m_objects;
    UsedResourceCopier copier(ctx, m_core->document, &withheld);
    std::set<pdf_document*> layersCopied;
    std::vector<PDFPage> inserted;
    inserted.reserve(pages.size());

    for (const PDFPage& page : pages) {
        const auto& handle = PDFLayerAccess::handle(page);
        pdf_document* source = handle->core->document;
        if (layersCopied.insert(source).second)
            copyLayerSettings(ctx, copier, source, m_core->document);
        const UprightPlacement placement = uprightPlacement(ctx, handle->object);
        copier.beginPage();

        // What the page's own content uses, and the look of each visible annotation, bottom to top.
        pdf_obj* sourceResources = nullptr;
        runGuarded(ctx, [&] { sourceResources = pdf_dict_get_inheritable(ctx, handle->object, PDF_NAME(Resources)); });
        FzBufferRef pageContents(ctx);
        bool contentsWithheld = false;
        std::vector<std::pair<pdf_obj*, fz_matrix>> looks;
        withLoadedPage(*handle->core, handle->object, [&](pdf_page* loaded) {
            runGuarded(ctx, [&] {
                pdf_obj* contents = pdf_page_contents(ctx, loaded);
                // Content streams the page shares with a marked page (a page drawn twice, cropped
                // differently).
                contentsWithheld = withheld.withholds(ctx, source, contents);
                for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
                    contentsWithheld = contentsWithheld || withheld.withholds(ctx, source, pdf_array_get(ctx, contents, i));
                *pageContents.out() = loadPageContents(ctx, contents);
            });
            for (int pass = 0; pass < 2; ++pass) {
                pdf_annot* annot = nullptr;
                runGuarded(ctx, [&] { annot = pass == 0 ? pdf_first_annot(ctx, loaded) : pdf_first_widget(ctx, loaded); });
                while (annot) {
                    pdf_obj* appearance = nullptr;
                    fz_matrix placementMatrix = fz_identity;
                    bool drawn = false;
                    runGuarded(ctx, [&] {
                        appearance = pdf_annot_ap(ctx, annot);
                        if (appearance && isAnnotationShown(ctx, source, annot)) {
                            placementMatrix = fz_concat(fz_concat(pdf_annot_transform(ctx, annot), keptUpright(ctx, annot, placement)),
                                                        placement.toUpright);
                            // A look without area (or a /Rect it cannot be fitted to) draws nothing.
                            drawn = isFinite(placementMatrix) && !fz_is_empty_rect(pdf_xobject_bbox(ctx, appearance));
                        }
                    });
                    if (drawn)
                        looks.emplace_back(pdf_keep_obj(ctx, appearance), placementMatrix);
                    runGuarded(ctx, [&] { annot = pass == 0 ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot); });
                }
            }
        });

        pdf_obj* newPage = nullptr;
        try {
            const ResourceUse use = usageOf(ctx, source, sourceResources, nullptr, pageContents.get());
            PdfObjRef pageResources(ctx, sourceResources ? copier.filteredResources(source, sourceResources, use) : nullptr);
            for (auto& look : looks) {
                // Each look's source is swapped for its copy once made.
                pdf_obj* copied = copier.copy(source, look.first);
                pdf_drop_obj(ctx, look.first);
                look.first = copied;
            }
            if (contentsWithheld || copier.pageNeedsWithheld()) {
                // Left out: what was copied for it alone is dropped when the document is written.
                for (const auto& look : looks)
                    pdf_drop_obj(ctx, look.first);
                inserted.emplace_back();
                continue;
            }

            runGuarded(ctx, [&] {
                fz_buffer* contents = nullptr;
                pdf_obj* resources = nullptr;
                pdf_obj* form = nullptr;
                pdf_obj* emptyResources = nullptr;
                fz_var(contents);
                fz_var(resources);
                fz_var(form);
                fz_var(emptyResources);
                fz_try(ctx)
                {
                    resources = pdf_new_dict(ctx, m_core->document, 1);
                    pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 8);
                    contents = fz_new_buffer(ctx, 256);

                    // The page's own content becomes a form drawn through the page's transform.
                    if (!pageResources)
                        emptyResources = pdf_new_dict(ctx, m_core->document, 0);
                    form = pdf_new_xobject(ctx, m_core->document, placement.mediaBox, fz_identity,
                                           pageResources ? pageResources.get() : emptyResources, pageContents.get());
                    pdf_dict_puts(ctx, xobjects, "Page", form);
                    appendDraw(ctx, contents, placement.toUpright, "Page");

                    for (size_t i = 0; i < looks.size(); ++i) {
                        if (!looks[i].first)
                            continue;
                        char name[32];
                        fz_snprintf(name, sizeof name, "Annot%d", static_cast<int>(i));
                        pdf_dict_puts(ctx, xobjects, name, looks[i].first);
                        appendDraw(ctx, contents, looks[i].second, name);
                    }

                    newPage = pdf_add_page(ctx, m_core->document, fz_make_rect(0, 0, placement.width, placement.height), 0,
                                           resources, contents);
                    pdf_insert_page(ctx, m_core->document, index, newPage);
                }
                fz_always(ctx)
                {
                    pdf_drop_obj(ctx, form);
                    pdf_drop_obj(ctx, emptyResources);
                    pdf_drop_obj(ctx, resources);
                    fz_drop_buffer(ctx, contents);
                }
                fz_catch(ctx)
                {
                    pdf_drop_obj(ctx, newPage);
                    newPage = nullptr;
                    fz_rethrow(ctx);
                }
            });
        } catch (...) {
            for (const auto& look : looks)
                pdf_drop_obj(ctx, look.first);
            throw;
        }
        for (const auto& look : looks)
            pdf_drop_obj(ctx, look.first);
        PdfObjRef pageRef(ctx, newPage);
        copyPageBoxes(ctx, handle->object, newPage, placement);
        m_core->recordInsertedPage(index, newPage);
        pageChanged(*m_core, newPage);
        inserted.push_back(PDFLayerAccess::makePage(m_core, newPage));
        ++index;
    }
    return inserted;
}

} // namespace trelk
