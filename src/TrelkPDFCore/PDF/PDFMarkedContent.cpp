// What marked pages drew under their marks, by object. The engine's interpreter walks a marked page
// and every content stream it reaches; the tracer below follows where each drawing operation lands
// in page space (through the transformation, a rectangle around the clipping path, text
// positioning with the fonts' metrics, tiling pattern cells, soft masks and Type 3 glyphs) and
// notes each object whose own drawing lies under a region. Bounds are generous: what is noted may
// be more than what was drawn there, never less.

#include "PDF/PDFMarkedContent.h"
#include "PDF/PDFMarkedContentInternal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>
#include <unordered_map>
#include <utility>

namespace trelk {

namespace {

// Frames deeper than this are not followed. The streams that would open a deeper frame are
// withheld whole, and `follow` reports them as reaching a mark.
constexpr size_t maximumNesting = 32;
// Cells of one pattern fill followed one by one. A tiling repeated more finely under a mark is
// taken as drawn everywhere under it.
constexpr double maximumTileCells = 4096;

// Horizontal scaling is kept as a fraction, so 1 means 100%. A zero-initialised text state would
// squash every horizontal text movement in `moveText` to nothing.
pdf_text_state defaultTextState()
{
    pdf_text_state text{};
    text.scale = 1;
    return text;
}

// What of the graphics state tells where drawing lands.
struct GraphicsState {
    // Maps the current stream's user space to page space. Each `cm` concatenates onto it.
    fz_matrix ctm = fz_identity;
    // A rectangle (page space) around the clipping path: nothing drawn falls outside it.
    fz_rect clip = fz_infinite_rect;
    // Line width and miter limit start at the PDF defaults. They feed only `strokeBounds`.
    float lineWidth = 1;
    float miterLimit = 10;
    // A font reference held by this state. `save` keeps one more reference for the copy, and
    // `popState` or the destructor drops it.
    pdf_text_state text = defaultTextState(); // its font is kept
    // Set by `setFont` so that a Type 3 font's CharProcs and Resources can be looked up in
    // `traceGlyph`.
    pdf_obj* font = nullptr; // the font's dictionary, borrowed
    // The patterns fills and strokes paint with; null for a colour. Borrowed.
    pdf_obj* fillPattern = nullptr;
    // Set from a pattern name by `SC`/`scn`, and reset to null by any plain colour or colour-space
    // operator.
    pdf_obj* strokePattern = nullptr;
};

// A content stream being followed.
struct Frame {
    // The stream objects whose own drawing this is (a page's contents may be several). Borrowed.
    std::vector<pdf_obj*> streams;
    // Where names used by the stream (fonts, XObjects, patterns, shadings) are looked up.
    pdf_obj* resources = nullptr;
    // The stream's own default space, in which its patterns are placed.
    fz_matrix baseCtm = fz_identity;
    // The size of `m_states` just after `follow` saved the state for this frame. `restore` never
    // pops at or below it, so an unbalanced `Q` cannot undo the enclosing stream's states.
    size_t stateFloor = 0;
    // Where it is drawn cannot be told: everything it draws counts as under a mark.
    bool drawnEverywhere = false;
    // An uncoloured (d1) Type 3 glyph: its marks are the shape of a letter of a font.
    bool isShapeGlyph = false;
    // Something drawn by it, or by what it places, lies under a region.
    bool reachedMark = false;
    // Grows to the bounding box of every point added since the last painting or `n`. It is reset
    // by `endPath`.
    fz_rect path = fz_empty_rect; // the current path, page space
    // Set by `W`/`W*` and applied only when the path ends, as PDF clipping takes effect after the
    // painting operator.
    bool clipsWithPath = false;
    // The text and line matrices belong to the stream being run. A form or glyph therefore starts
    // with its own text object.
    pdf_text_object_state text{};
};

// Receives the interpreter's operator callbacks through `TracingProcessor`. It keeps one graphics
// state stack and one frame stack shared across nested streams, and records findings into the
// caller's `MarkedObjects`.
class Tracer {
public:
    // Starts with one base graphics state and one base frame that has no streams. `tracePage`
    // fills in the base frame's resources.
    Tracer(fz_context* ctx, pdf_document* document, std::vector<fz_rect> regions, MarkedObjects& found)
        : m_ctx(ctx), m_document(document), m_regions(std::move(regions)), m_found(found)
    {
        m_states.emplace_back();
        m_frames.emplace_back();
    }
    // Every state still on the stack holds a font reference of its own, so each is dropped here.
    ~Tracer()
    {
        for (GraphicsState& state : m_states)
            pdf_drop_font(m_ctx, state.text.font);
    }
    // Copying would duplicate font references without keeping them.
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // Must be called before `tracePage`, since `follow` hands `m_processor` to the interpreter.
    void setProcessor(pdf_processor* processor) { m_processor = processor; }

    // The page's contents and the looks of its annotations that show. Inside the engine's guard.
    void tracePage(pdf_document* document, pdf_page* page)
    {
        // The page's resources serve its contents and also the annotation looks that have no
        // resources of their own.
        pdf_obj* resources = pdf_page_resources(m_ctx, page);
        m_frames.back().resources = resources;
        pdf_obj* contents = pdf_page_contents(m_ctx, page);
        std::vector<pdf_obj*> streams;
        // `/Contents` may be an array of streams or a single stream. Each element is recorded, so
        // a mark withholds every part. The whole `contents` object is still what the interpreter
        // runs.
        if (pdf_is_array(m_ctx, contents)) {
            for (int i = 0; i < pdf_array_len(m_ctx, contents); ++i)
                streams.push_back(pdf_array_get(m_ctx, contents, i));
        } else if (contents) {
            streams.push_back(contents);
        }
        // Page contents are followed in page space under no clip.
        if (!streams.empty())
            follow(streams, contents, resources, fz_identity, fz_infinite_rect, false);
        // Pass 0 walks the ordinary annotations and pass 1 the widgets, since the engine lists
        // them separately.
        for (int pass = 0; pass < 2; ++pass) {
            for (pdf_annot* annot = pass == 0 ? pdf_first_annot(m_ctx, page) : pdf_first_widget(m_ctx, page); annot;
                 annot = pass == 0 ? pdf_next_annot(m_ctx, annot) : pdf_next_widget(m_ctx, annot)) {
                // An annotation is followed only when it has an appearance stream and is shown.
                pdf_obj* look = pdf_annot_ap(m_ctx, annot);
                if (!look || !isAnnotationShown(m_ctx, document, annot))
                    continue;
                // The annotation's placement is put on the base state for `drawForm` to combine
                // with the form's own matrix. It is reset afterwards so the next annotation starts
                // from page space.
                state().ctm = pdf_annot_transform(m_ctx, annot);
                drawForm(look, resources);
                state().ctm = fz_identity;
            }
        }
    }

    // ---- The operators ----

    void save()
    {
        // The copy becomes the new top. Later changes until the matching `restore` affect only it.
        m_states.push_back(state());
        pdf_keep_font(m_ctx, state().text.font);
    }

    // Paired with `save` by `Q`. A `Q` without a matching `q` in the current frame is ignored.
    void restore()
    {
        if (m_states.size() > frame().stateFloor)
            popState();
    }

    // New matrix = m × current CTM: the operand applies first, as `cm` requires.
    void concatenate(const fz_matrix& m) { state().ctm = fz_concat(m, state().ctm); }
    void setLineWidth(float width) { state().lineWidth = width; }
    void setMiterLimit(float limit) { state().miterLimit = limit; }

    // Path extents are kept as a page-space rectangle of the points only. For curves these are the
    // control points, whose box holds the curve.
    void addPoint(float x, float y)
    {
        frame().path = fz_include_point_in_rect(frame().path, fz_transform_point_xy(x, y, state().ctm));
    }

    // Only flagged here; `endPath` applies it.
    void clipWithPath() { frame().clipsWithPath = true; }

    // The stream itself is marked if the filled or stroked area reaches a region. Each pattern in
    // use is then followed over its own area, and the path is ended, which also applies a pending
    // clip.
    void paintPath(bool fills, bool strokes)
    {
        const fz_rect shape = frame().path;
        // A stroke spreads beyond the path, so the reach test uses the widened bounds whenever the
        // path is stroked.
        const fz_rect stroked = strokes ? strokeBounds(shape) : shape;
        if (reaches(stroked))
            markFrame();
        if (fills)
            paintPattern(state().fillPattern, shape);
        if (strokes)
            paintPattern(state().strokePattern, stroked);
        endPath();
    }

    // Called after every painting operator and by `n`.
    void endPath()
    {
        Frame& current = frame();
        // Clipping narrows to the path's bounding box, never widening the clip. Drawing that
        // follows is therefore tested against a rectangle at least as large as the true clip.
        if (current.clipsWithPath)
            state().clip = fz_intersect_rect(state().clip, current.path);
        current.clipsWithPath = false;
        current.path = fz_empty_rect;
    }

    // `BT` resets both text matrices to identity, as PDF requires at the start of each text
    // object.
    void beginText()
    {
        frame().text.tm = fz_identity;
        frame().text.tlm = fz_identity;
    }

    // `textState` is per graphics state, so it is saved and restored with `q`/`Q`. `textObject` is
    // per frame and is not affected by `q`/`Q`.
    pdf_text_state& textState() { return state().text; }
    pdf_text_object_state& textObject() { return frame().text; }

    // The new font is kept before being stored and the old reference dropped, so the state always
    // owns exactly one reference.
    void setFont(const char* name, pdf_font_desc* font, float size)
    {
        GraphicsState& current = state();
        pdf_drop_font(m_ctx, current.text.font);
        current.text.font = pdf_keep_font(m_ctx, font);
        current.text.size = size;
        // Set through an ExtGState's /Font entry, or named in the resources.
        if (!std::strcmp(name, "ExtGState") && m_extGState)
            current.font = pdf_array_get(m_ctx, pdf_dict_get(m_ctx, m_extGState, PDF_NAME(Font)), 0);
        else
            current.font = pdf_dict_gets(m_ctx, pdf_dict_get(m_ctx, frame().resources, PDF_NAME(Font)), name);
    }

    // Held only while the ExtGState is being applied; `op_gs_end` clears it.
    void setExtGState(pdf_obj* extGState) { m_extGState = extGState; }

    // Walks the string character by character, as the engine positions them. It unions each
    // glyph's page-space box into `shown` and follows Type 3 glyph procedures. The stream is
    // marked once if any glyph reaches a region, and then the fill or stroke patterns are followed
    // over the whole run.
    void showString(const unsigned char* bytes, size_t length)
    {
        pdf_font_desc* font = state().text.font;
        if (!font)
            return;
        // Only Type 3 fonts carry glyph procedures; their glyphs are content streams that can be
        // followed.
        const bool isType3 = fz_font_t3_procs(m_ctx, font->font) != nullptr;
        fz_rect shown = fz_empty_rect;
        bool reached = false;
        const unsigned char* end = bytes + length;
        for (const unsigned char* at = bytes; at < end;) {
            unsigned int code = 0;
            // At least one byte is consumed per step, so a code the CMap cannot decode cannot
            // stall the loop.
            const int used = std::max(1, pdf_decode_cmap(font->encoding, const_cast<unsigned char*>(at), const_cast<unsigned char*>(end), &code));
            at += used;
            const int cid = pdf_lookup_cmap(font->encoding, code);
            // Codes the encoding maps to no CID draw nothing and do not advance the text position.
            if (cid >= 0) {
                fz_matrix trm;
                // Computes the text rendering matrix for this glyph and gives the glyph index used
                // to find a Type 3 procedure.
                const int glyph = pdf_tos_make_trm(m_ctx, &frame().text, &state().text, font, cid, &trm);
                // The glyph's outline and its em box: an empty outline (the invisible text of a
                // recognised scan) still stands where its letter is.
                fz_rect box = fz_union_rect(frame().text.char_bbox, fz_transform_rect(emBox(font, cid), trm));
                box = fz_transform_rect(box, state().ctm);
                shown = fz_union_rect(shown, box);
                if (reaches(box))
                    reached = true;
                if (isType3 && traceGlyph(font, glyph, trm))
                    reached = true;
                // Advances the text matrix by the glyph's width and character spacing.
                pdf_tos_move_after_char(m_ctx, &frame().text);
            }
            // Word spacing applies only to a single-byte code 32, as PDF specifies.
            if (code == 32 && used == 1)
                moveText(state().text.word_space);
        }
        if (reached)
            markFrame();
        // Text render modes 0, 2, 4 and 6 fill, while 1, 2, 5 and 6 stroke. Modes 3 and 7 paint
        // nothing, but their glyph boxes still count in `reaches` above.
        const int mode = state().text.render;
        if (mode == 0 || mode == 2 || mode == 4 || mode == 6)
            paintPattern(state().fillPattern, shown);
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6)
            paintPattern(state().strokePattern, strokeBounds(shown));
    }

    // `TJ` arrays mix strings with numbers that adjust the position between them.
    void showText(pdf_obj* array)
    {
        const int count = pdf_array_len(m_ctx, array);
        for (int i = 0; i < count; ++i) {
            pdf_obj* item = pdf_array_get(m_ctx, array, i);
            if (pdf_is_string(m_ctx, item))
                showString(reinterpret_cast<const unsigned char*>(pdf_to_str_buf(m_ctx, item)), pdf_to_str_len(m_ctx, item));
            else
                moveText(-pdf_to_real(m_ctx, item) * state().text.size * 0.001f);
        }
    }

    // Set by `d0` (coloured) or `d1` (shape only) at the top of a glyph procedure. It affects only
    // the glyph's own frame.
    void setGlyphColoured(bool coloured) { frame().isShapeGlyph = !coloured; }

    void setFillPattern(pdf_obj* pattern) { state().fillPattern = pattern; }
    void setStrokePattern(pdf_obj* pattern) { state().strokePattern = pattern; }
    // Looks the name up in the current frame's `/Pattern` resources. An unknown name gives null,
    // which acts like a plain colour.
    pdf_obj* namedPattern(const char* name) const
    {
        return pdf_dict_gets(m_ctx, pdf_dict_get(m_ctx, frame().resources, PDF_NAME(Pattern)), name);
    }

    // An inline image fills the unit square under the CTM. It is part of the stream, so only the
    // stream is marked.
    void paintInlineImage()
    {
        if (reaches(fz_transform_rect(fz_unit_rect, state().ctm)))
            markFrame();
    }

    // `sh` paints the whole current clip, narrowed by the shading's `/BBox` if it has one. When
    // that area reaches a region, only the shading object is withheld; the stream is not marked.
    void paintShading(const char* name)
    {
        pdf_obj* shading = pdf_dict_gets(m_ctx, pdf_dict_get(m_ctx, frame().resources, PDF_NAME(Shading)), name);
        fz_rect area = state().clip;
        pdf_obj* box = pdf_dict_get(m_ctx, shading, PDF_NAME(BBox));
        if (pdf_is_array(m_ctx, box))
            area = fz_intersect_rect(area, fz_transform_rect(pdf_to_rect(m_ctx, box), state().ctm));
        if (shading && reaches(area))
            withhold(shading);
    }

    // Only indirect image streams are handled here. Images that reach a region have their covered
    // areas recorded for blacking out, unless their placement cannot be undone.
    void drawImage(const char* name)
    {
        pdf_obj* image = pdf_dict_gets(m_ctx, pdf_dict_get(m_ctx, frame().resources, PDF_NAME(XObject)), name);
        if (!pdf_is_indirect(m_ctx, image) || !pdf_is_stream(m_ctx, image))
            return;
        // An image occupies the unit square under the CTM.
        const fz_rect bounds = fz_transform_rect(fz_unit_rect, state().ctm);
        if (!reaches(bounds))
            return;
        fz_matrix toImage;
        // `fz_try_invert_matrix` gives nonzero when the CTM cannot be inverted. In that case, or
        // when the frame is drawn everywhere, image-space areas cannot be found, so the whole
        // image is withheld.
        if (frame().drawnEverywhere || fz_try_invert_matrix(&toImage, state().ctm)) {
            withhold(image);
            return;
        }
        const fz_rect drawn = fz_intersect_rect(bounds, state().clip);
        // Each region that overlaps the drawn, clipped image adds one area, mapped back into the
        // image's unit square. An image drawn several times collects areas from each placement.
        for (const fz_rect& region : m_regions) {
            const fz_rect under = fz_intersect_rect(drawn, region);
            if (fz_is_empty_rect(under))
                continue;
            const fz_rect area = fz_intersect_rect(fz_transform_rect(under, toImage), fz_unit_rect);
            if (fz_is_empty_rect(area))
                continue;
            MarkedObjects::CoveredImage& covered = m_found.coveredImages[pdf_to_num(m_ctx, image)];
            covered.image = image;
            covered.areas.push_back(area);
        }
    }

    // A form drawn with the current transformation; names in a form without resources of its own
    // resolve in `inherited`. Also the group of a soft mask, drawn where the mask is set.
    void drawForm(pdf_obj* form, pdf_obj* inherited)
    {
        // Only stream objects can be forms. Anything else draws nothing.
        if (!pdf_is_stream(m_ctx, form))
            return;
        // Form space = `/Matrix` × current CTM. The form's `/BBox`, carried to page space, further
        // narrows the clip.
        const fz_matrix formCtm = fz_concat(pdf_xobject_matrix(m_ctx, form), state().ctm);
        fz_rect clip = state().clip;
        const fz_rect box = pdf_xobject_bbox(m_ctx, form);
        if (!fz_is_empty_rect(box))
            clip = fz_intersect_rect(clip, fz_transform_rect(box, formCtm));
        // A form wholly outside every region, after clipping, is not followed at all.
        if (!reaches(clip))
            return;
        pdf_obj* own = pdf_dict_get(m_ctx, form, PDF_NAME(Resources));
        // A form that reached a mark sets only the drawing frame's flag. The form is withheld
        // through its own frame, and the enclosing stream is not withheld for it.
        if (follow({form}, form, pdf_is_dict(m_ctx, own) ? own : inherited, formCtm, clip, false))
            frame().reachedMark = true;
    }

private:
    GraphicsState& state() { return m_states.back(); }
    Frame& frame() { return m_frames.back(); }
    const Frame& frame() const { return m_frames.back(); }

    // Drops the state's font reference before the state goes.
    void popState()
    {
        pdf_drop_font(m_ctx, state().text.font);
        m_states.pop_back();
    }

    // Whether something drawn inside `bounds` (page space) may lie under a region.
    bool reaches(const fz_rect& bounds) const
    {
        // In a frame drawn everywhere, every test says yes, so each drawing operation marks the
        // stream.
        if (frame().drawnEverywhere)
            return true;
        // Drawing is first cut to the current clip. A region must then overlap what remains.
        const fz_rect drawn = fz_intersect_rect(bounds, m_states.back().clip);
        if (fz_is_empty_rect(drawn))
            return false;
        for (const fz_rect& region : m_regions) {
            if (!fz_is_empty_rect(fz_intersect_rect(drawn, region)))
                return true;
        }
        return false;
    }

    // The stream being followed drew something of its own under a region.
    void markFrame()
    {
        Frame& current = frame();
        current.reachedMark = true;
        // A `d1` glyph's procedure is the letter's shape, so it is not withheld itself. Its flag
        // still reaches `showString` through `traceGlyph`, which marks the stream showing the
        // text.
        if (current.isShapeGlyph)
            return;
        for (pdf_obj* stream : current.streams)
            withhold(stream);
    }

    // Indirect objects are recorded by object number and direct objects by pointer. Null is
    // ignored.
    void withhold(pdf_obj* object)
    {
        if (pdf_is_indirect(m_ctx, object))
            m_found.withheld.insert(pdf_to_num(m_ctx, object));
        else if (object)
            m_found.withheldDirect.insert(object);
    }

    // A stroke's reach beyond its path: half the line width, lengthened by mitred corners, at
    // least a point.
    fz_rect strokeBounds(const fz_rect& shape) const
    {
        // An empty path stays empty, so painting nothing reaches nothing.
        if (fz_is_empty_rect(shape))
            return shape;
        const GraphicsState& current = m_states.back();
        // Widening is 0.5 × line width (at least 1) × miter limit (at least 1.5) × the CTM's
        // largest scale, and never less than 1. For example, width 2 and miter limit 10 at scale 1
        // widen by 10.
        const float reach = 0.5f * std::max(current.lineWidth, 1.0f) * std::max(current.miterLimit, 1.5f)
                          * fz_matrix_max_expansion(current.ctm);
        return fz_expand_rect(shape, std::max(reach, 1.0f));
    }

    fz_rect emBox(pdf_font_desc* font, int cid) const
    {
        // Vertical fonts use the font's whole bounding box.
        if (font->wmode)
            return fz_font_bbox(m_ctx, font->font);
        // Horizontal metrics are in thousandths of text space. A negative advance is ordered by
        // `min`/`max` so the box is still well formed.
        const float advance = pdf_lookup_hmtx(m_ctx, font, cid).w * 0.001f;
        return fz_make_rect(std::min(0.0f, advance), fz_font_descender(m_ctx, font->font), std::max(0.0f, advance),
                            fz_font_ascender(m_ctx, font->font));
    }

    // Moves along the writing direction. Vertical fonts move along y; horizontal moves are scaled
    // by `Tz`.
    void moveText(float adjustment)
    {
        pdf_text_object_state& text = frame().text;
        if (state().text.font && state().text.font->wmode)
            text.tm = fz_pre_translate(text.tm, 0, adjustment);
        else
            text.tm = fz_pre_translate(text.tm, adjustment * state().text.scale, 0);
    }

    // Follows the procedure of glyph `glyph` of the current Type 3 font, drawn at `trm`.
    bool traceGlyph(pdf_font_desc* font, int glyph, const fz_matrix& trm)
    {
        // The font dictionary recorded by `setFont`, whose `/CharProcs` and `/Resources` the glyph
        // uses.
        pdf_obj* fontObject = state().font;
        pdf_obj* procedure = glyphProcedure(fontObject, glyph);
        if (!pdf_is_stream(m_ctx, procedure))
            return false;
        pdf_obj* own = pdf_dict_get(m_ctx, fontObject, PDF_NAME(Resources));
        // Glyph space → text space through the font's matrix, then the text rendering matrix, then
        // the CTM.
        const fz_matrix ctm = fz_concat(fz_concat(font->font->t3matrix, trm), state().ctm);
        // A glyph procedure without resources of its own uses the frame's resources. The glyph
        // inherits the current clip.
        return follow({procedure}, procedure, pdf_is_dict(m_ctx, own) ? own : frame().resources, ctm, state().clip, false);
    }

    // The procedure of each of a Type 3 font's 256 codes, found as the engine finds them.
    pdf_obj* glyphProcedure(pdf_obj* font, int code)
    {
        // A null font or a code outside 0–255 has no procedure.
        if (!font || code < 0 || code > 255)
            return nullptr;
        // The table is built once per font dictionary, keyed by the resolved object, and reused
        // for every later glyph.
        auto found = m_glyphProcedures.find(pdf_resolve_indirect(m_ctx, font));
        if (found == m_glyphProcedures.end()) {
            const char* names[256] = {};
            pdf_obj* encoding = pdf_dict_get(m_ctx, font, PDF_NAME(Encoding));
            // A named `/Encoding` fills the names first. A `/BaseEncoding` inside an encoding
            // dictionary then fills them, and `/Differences` overrides entries last.
            if (pdf_is_name(m_ctx, encoding))
                pdf_load_encoding(names, pdf_to_name(m_ctx, encoding));
            pdf_obj* base = pdf_dict_get(m_ctx, encoding, PDF_NAME(BaseEncoding));
            if (pdf_is_name(m_ctx, base))
                pdf_load_encoding(names, pdf_to_name(m_ctx, base));
            pdf_obj* differences = pdf_dict_get(m_ctx, encoding, PDF_NAME(Differences));
            // In `/Differences` an integer sets the next code, and each name fills one code and
            // moves on. For example, [32 /space /exclam] names codes 32 and 33.
            for (int i = 0, next = 0; i < pdf_array_len(m_ctx, differences); ++i) {
                pdf_obj* item = pdf_array_get(m_ctx, differences, i);
                if (pdf_is_int(m_ctx, item))
                    next = pdf_to_int(m_ctx, item);
                else if (pdf_is_name(m_ctx, item) && next >= 0 && next < 256)
                    names[next++] = pdf_to_name(m_ctx, item);
            }
            std::array<pdf_obj*, 256> procedures{};
            pdf_obj* charProcs = pdf_dict_get(m_ctx, font, PDF_NAME(CharProcs));
            // Codes without a name, or whose name is not in `/CharProcs`, get null.
            for (int i = 0; i < 256; ++i)
                procedures[static_cast<size_t>(i)] = names[i] ? pdf_dict_gets(m_ctx, charProcs, names[i]) : nullptr;
            found = m_glyphProcedures.emplace(pdf_resolve_indirect(m_ctx, font), procedures).first;
        }
        return found->second[static_cast<size_t>(code)];
    }

    // The pattern `pattern` painted over `shape` (page space).
    void paintPattern(pdf_obj* pattern, const fz_rect& shape)
    {
        // Nothing is done without a pattern, or when the painted area reaches no region.
        if (!pattern || !reaches(shape))
            return;
        // A shading pattern (type 2) has no content stream. Its shading object is withheld
        // instead.
        if (pdf_dict_get_int(m_ctx, pattern, PDF_NAME(PatternType)) == 2) {
            withhold(pdf_dict_get(m_ctx, pattern, PDF_NAME(Shading)));
            return;
        }
        if (!pdf_is_stream(m_ctx, pattern))
            return;
        const fz_rect area = fz_intersect_rect(shape, state().clip);
        pdf_obj* own = pdf_dict_get(m_ctx, pattern, PDF_NAME(Resources));
        pdf_obj* resources = pdf_is_dict(m_ctx, own) ? own : frame().resources;
        // Patterns are placed in the default space of the stream that uses them (`baseCtm`), not
        // under the current CTM.
        const fz_matrix toPage = fz_concat(pdf_dict_get_matrix(m_ctx, pattern, PDF_NAME(Matrix)), frame().baseCtm);
        const fz_rect cell = pdf_dict_get_rect(m_ctx, pattern, PDF_NAME(BBox));
        // Steps are taken as absolute values. The sign of a step would change only the order in
        // which cells are visited.
        const float xStep = std::fabs(pdf_dict_get_real(m_ctx, pattern, PDF_NAME(XStep)));
        const float yStep = std::fabs(pdf_dict_get_real(m_ctx, pattern, PDF_NAME(YStep)));

        // The cells of the tiling that fall under a region, each followed where it lies.
        std::set<std::pair<long, long>> cells;
        fz_matrix toPattern;
        // Cells can be followed one by one only when the pattern matrix can be inverted, the cell
        // has area, and both steps are positive and finite. Otherwise the pattern is followed once
        // as drawn everywhere.
        bool followable = !frame().drawnEverywhere && !fz_try_invert_matrix(&toPattern, toPage) && !fz_is_empty_rect(cell)
                       && std::isfinite(xStep) && std::isfinite(yStep) && xStep > 0 && yStep > 0;
        for (const fz_rect& region : m_regions) {
            const fz_rect target = fz_intersect_rect(area, region);
            if (!followable || fz_is_empty_rect(target))
                continue;
            // The region-and-clip area is carried into pattern space. This gives its bounding box,
            // so the candidate cells may be more than the ones touched.
            const fz_rect inPattern = fz_transform_rect(target, toPattern);
            const double i0 = std::floor((inPattern.x0 - cell.x1) / xStep);
            const double i1 = std::ceil((inPattern.x1 - cell.x0) / xStep);
            const double j0 = std::floor((inPattern.y0 - cell.y1) / yStep);
            const double j1 = std::ceil((inPattern.y1 - cell.y0) / yStep);
            // A range too large, or not finite, stops the cell-by-cell walk for every region.
            if (!std::isfinite(i0 + i1 + j0 + j1) || (i1 - i0 + 1) * (j1 - j0 + 1) > maximumTileCells) {
                followable = false;
                break;
            }
            for (double i = i0; i <= i1; ++i) {
                for (double j = j0; j <= j1; ++j) {
                    const fz_matrix at = fz_concat(fz_translate(static_cast<float>(i * xStep), static_cast<float>(j * yStep)), toPage);
                    // Each candidate cell is placed in page space and kept only if its box meets
                    // the target. The set drops cells found through several regions.
                    if (!fz_is_empty_rect(fz_intersect_rect(fz_transform_rect(cell, at), target)))
                        cells.emplace(static_cast<long>(i), static_cast<long>(j));
                }
            }
        }
        if (!followable) {
            // Drawn everywhere: the pattern stream is withheld if it draws anything at all, and it
            // is limited only by the painted area.
            follow({pattern}, pattern, resources, toPage, area, true);
            return;
        }
        for (const auto& [i, j] : cells) {
            // Each kept cell is followed once, translated into place and clipped to its own box
            // within the painted area.
            const fz_matrix at = fz_concat(fz_translate(static_cast<float>(i * xStep), static_cast<float>(j * yStep)), toPage);
            follow({pattern}, pattern, resources, at, fz_intersect_rect(fz_transform_rect(cell, at), area), false);
        }
    }

    // Runs `contents` (the content of `streams`) with `resources`, drawn with `ctm` inside `clip`.
    // Gives whether anything it drew lies under a region. A stream that cannot be read whole is
    // withheld whole: what it draws cannot be told.
    bool follow(const std::vector<pdf_obj*>& streams, pdf_obj* contents, pdf_obj* resources, const fz_matrix& ctm,
                const fz_rect& clip, bool everywhere)
    {
        // Everything inside a frame drawn everywhere is drawn everywhere too.
        everywhere = everywhere || frame().drawnEverywhere;
        // A stream already on the frame stack is not entered again, which ends cycles such as a
        // form that draws itself. Streams are compared by object number.
        for (const Frame& outer : m_frames) {
            for (pdf_obj* stream : streams) {
                // A stream that draws itself is not drawn again, by the engine either.
                const auto same = [&](pdf_obj* drawing) { return pdf_to_num(m_ctx, drawing) == pdf_to_num(m_ctx, stream); };
                if (std::any_of(outer.streams.begin(), outer.streams.end(), same))
                    return false;
            }
        }
        if (m_frames.size() >= maximumNesting) {
            for (pdf_obj* stream : streams)
                withhold(stream);
            return true;
        }
        // With every test answering yes, a stream followed everywhere once has already recorded
        // all it can. A later everywhere visit returns at once.
        if (everywhere) {
            // Drawn everywhere, a stream gives the same answers each time.
            bool seen = true;
            for (pdf_obj* stream : streams)
                seen = seen && m_followedEverywhere.count(pdf_to_num(m_ctx, stream)) > 0;
            if (seen)
                return true;
            for (pdf_obj* stream : streams)
                m_followedEverywhere.insert(pdf_to_num(m_ctx, stream));
        }

        // The entry state carries the stream's CTM and clip. The frame's floor is taken after this
        // save, so the stream's own `Q` cannot pop it.
        save();
        state().ctm = ctm;
        state().clip = clip;
        Frame entered;
        entered.streams = streams;
        entered.resources = resources;
        entered.baseCtm = ctm;
        entered.stateFloor = m_states.size();
        entered.drawnEverywhere = everywhere;
        m_frames.push_back(std::move(entered));
        bool failed = false;
        // The interpreter runs the content and calls the operators set up in `setUpOperators`,
        // which act on the frame pushed above.
        fz_try(m_ctx) pdf_process_contents(m_ctx, m_processor, m_document, resources, contents, nullptr);
        fz_catch(m_ctx) failed = true;
        // A stream the interpreter cannot finish is withheld whole, and the failure counts as
        // reaching a mark.
        if (failed) {
            for (pdf_obj* stream : streams)
                withhold(stream);
        }
        const bool reached = failed || frame().reachedMark;
        const size_t floor = frame().stateFloor;
        m_frames.pop_back();
        // Pops every state the stream left plus the one saved on entry. For example, 1 state
        // before entry becomes 2 with floor 2, and popping while the size is at least 2 leaves 1.
        while (m_states.size() >= floor)
            popState();
        return reached;
    }

    // The context and document are borrowed for the tracer's life.
    fz_context* m_ctx;
    pdf_document* m_document;
    pdf_processor* m_processor = nullptr;
    // Regions in page space, already cut to the crop box by `trace`.
    std::vector<fz_rect> m_regions;
    // Receives every finding: withheld objects and covered image areas. It is owned by the caller
    // and outlives the tracer.
    MarkedObjects& m_found;
    // Deques: a reference to an element stays valid while others are added and removed.
    std::deque<GraphicsState> m_states;
    std::deque<Frame> m_frames;
    pdf_obj* m_extGState = nullptr;
    // Per Type 3 font dictionary, the procedure of each of the 256 codes.
    std::unordered_map<pdf_obj*, std::array<pdf_obj*, 256>> m_glyphProcedures;
    // Object numbers of streams already followed while drawn everywhere.
    std::set<int> m_followedEverywhere;
};

// ---- The processor: the engine's interpreter calls these ----

struct TracingProcessor {
    // The engine's processor comes first. A `pdf_processor*` given to the callbacks is then also
    // the address of the whole `TracingProcessor`.
    pdf_processor super;
    Tracer* tracer;
};

// Recovers the tracer from the processor pointer each callback receives.
Tracer& tracerOf(pdf_processor* proc)
{
    return *reinterpret_cast<TracingProcessor*>(proc)->tracer;
}

// Installs the callbacks the tracer needs on a processor allocated with room for
// `TracingProcessor`.
void setUpOperators(pdf_processor* proc)
{
    proc->op_q = [](fz_context*, pdf_processor* p) { tracerOf(p).save(); };
    proc->op_Q = [](fz_context*, pdf_processor* p) { tracerOf(p).restore(); };
    proc->op_cm = [](fz_context*, pdf_processor* p, float a, float b, float c, float d, float e, float f) {
        tracerOf(p).concatenate(fz_make_matrix(a, b, c, d, e, f));
    };
    proc->op_w = [](fz_context*, pdf_processor* p, float width) { tracerOf(p).setLineWidth(width); };
    proc->op_M = [](fz_context*, pdf_processor* p, float limit) { tracerOf(p).setMiterLimit(limit); };
    proc->op_gs_begin = [](fz_context*, pdf_processor* p, const char*, pdf_obj* extGState) { tracerOf(p).setExtGState(extGState); };
    proc->op_gs_end = [](fz_context*, pdf_processor* p) { tracerOf(p).setExtGState(nullptr); };
    proc->op_gs_SMask = [](fz_context*, pdf_processor* p, pdf_obj* group, pdf_obj* resources, float*, int) {
        tracerOf(p).drawForm(group, resources);
    };

    proc->op_m = [](fz_context*, pdf_processor* p, float x, float y) { tracerOf(p).addPoint(x, y); };
    // `l` adds one point, exactly like `m`.
    proc->op_l = proc->op_m;
    proc->op_c = [](fz_context*, pdf_processor* p, float x1, float y1, float x2, float y2, float x3, float y3) {
        tracerOf(p).addPoint(x1, y1);
        tracerOf(p).addPoint(x2, y2);
        tracerOf(p).addPoint(x3, y3);
    };
    proc->op_v = [](fz_context*, pdf_processor* p, float x2, float y2, float x3, float y3) {
        tracerOf(p).addPoint(x2, y2);
        tracerOf(p).addPoint(x3, y3);
    };
    // `v` and `y` each take two points with the same signature. Both add those points; the current
    // point is already in the path box.
    proc->op_y = proc->op_v;
    // A rectangle adds its four corners.
    proc->op_re = [](fz_context*, pdf_processor* p, float x, float y, float w, float h) {
        tracerOf(p).addPoint(x, y);
        tracerOf(p).addPoint(x + w, y);
        tracerOf(p).addPoint(x, y + h);
        tracerOf(p).addPoint(x + w, y + h);
    };
    const auto fill = [](fz_context*, pdf_processor* p) { tracerOf(p).paintPath(true, false); };
    const auto stroke = [](fz_context*, pdf_processor* p) { tracerOf(p).paintPath(false, true); };
    const auto both = [](fz_context*, pdf_processor* p) { tracerOf(p).paintPath(true, true); };
    // Every fill, stroke and fill-and-stroke operator, closed or not, ends in `paintPath`. `n`
    // only ends the path, applying any pending clip.
    proc->op_f = proc->op_F = proc->op_fstar = fill;
    proc->op_S = proc->op_s = stroke;
    proc->op_B = proc->op_Bstar = proc->op_b = proc->op_bstar = both;
    proc->op_n = [](fz_context*, pdf_processor* p) { tracerOf(p).endPath(); };
    proc->op_W = proc->op_Wstar = [](fz_context*, pdf_processor* p) { tracerOf(p).clipWithPath(); };

    proc->op_BT = [](fz_context*, pdf_processor* p) { tracerOf(p).beginText(); };
    proc->op_Tc = [](fz_context*, pdf_processor* p, float value) { tracerOf(p).textState().char_space = value; };
    proc->op_Tw = [](fz_context*, pdf_processor* p, float value) { tracerOf(p).textState().word_space = value; };
    // `Tz` is a percentage, stored as a fraction: 100 becomes 1.
    proc->op_Tz = [](fz_context*, pdf_processor* p, float value) { tracerOf(p).textState().scale = value / 100; };
    proc->op_TL = [](fz_context*, pdf_processor* p, float value) { tracerOf(p).textState().leading = value; };
    proc->op_Tr = [](fz_context*, pdf_processor* p, int value) { tracerOf(p).textState().render = value; };
    proc->op_Ts = [](fz_context*, pdf_processor* p, float value) { tracerOf(p).textState().rise = value; };
    proc->op_Tf = [](fz_context*, pdf_processor* p, const char* name, pdf_font_desc* font, float size) {
        tracerOf(p).setFont(name, font, size);
    };
    proc->op_Td = [](fz_context*, pdf_processor* p, float x, float y) { pdf_tos_translate(&tracerOf(p).textObject(), x, y); };
    proc->op_TD = [](fz_context*, pdf_processor* p, float x, float y) {
        // `TD` also sets the leading to the negated y offset, as PDF defines.
        tracerOf(p).textState().leading = -y;
        pdf_tos_translate(&tracerOf(p).textObject(), x, y);
    };
    proc->op_Tm = [](fz_context*, pdf_processor* p, float a, float b, float c, float d, float e, float f) {
        pdf_tos_set_matrix(&tracerOf(p).textObject(), a, b, c, d, e, f);
    };
    // `T*` moves to the next line by the current leading.
    proc->op_Tstar = [](fz_context*, pdf_processor* p) { pdf_tos_newline(&tracerOf(p).textObject(), tracerOf(p).textState().leading); };
    proc->op_Tj = [](fz_context*, pdf_processor* p, char* text, size_t length) {
        tracerOf(p).showString(reinterpret_cast<unsigned char*>(text), length);
    };
    proc->op_TJ = [](fz_context*, pdf_processor* p, pdf_obj* array) { tracerOf(p).showText(array); };
    // `'` moves to the next line, then shows the string.
    proc->op_squote = [](fz_context*, pdf_processor* p, char* text, size_t length) {
        pdf_tos_newline(&tracerOf(p).textObject(), tracerOf(p).textState().leading);
        tracerOf(p).showString(reinterpret_cast<unsigned char*>(text), length);
    };
    // `"` sets word and character spacing before the newline and the string, so they apply to that
    // string.
    proc->op_dquote = [](fz_context*, pdf_processor* p, float wordSpace, float charSpace, char* text, size_t length) {
        tracerOf(p).textState().word_space = wordSpace;
        tracerOf(p).textState().char_space = charSpace;
        pdf_tos_newline(&tracerOf(p).textObject(), tracerOf(p).textState().leading);
        tracerOf(p).showString(reinterpret_cast<unsigned char*>(text), length);
    };
    // These operators appear only in Type 3 glyph procedures.
    proc->op_d0 = [](fz_context*, pdf_processor* p, float, float) { tracerOf(p).setGlyphColoured(true); };
    proc->op_d1 = [](fz_context*, pdf_processor* p, float, float, float, float, float, float) { tracerOf(p).setGlyphColoured(false); };

    // A colour space or a colour ends painting with a pattern; a pattern starts it.
    proc->op_CS = [](fz_context*, pdf_processor* p, const char*, fz_colorspace*) { tracerOf(p).setStrokePattern(nullptr); };
    // Selecting a colour space leaves pattern mode until a pattern is chosen again.
    proc->op_cs = [](fz_context*, pdf_processor* p, const char*, fz_colorspace*) { tracerOf(p).setFillPattern(nullptr); };
    proc->op_SC_pattern = [](fz_context*, pdf_processor* p, const char* name, pdf_pattern*, int, float*) {
        tracerOf(p).setStrokePattern(tracerOf(p).namedPattern(name));
    };
    proc->op_sc_pattern = [](fz_context*, pdf_processor* p, const char* name, pdf_pattern*, int, float*) {
        tracerOf(p).setFillPattern(tracerOf(p).namedPattern(name));
    };
    proc->op_SC_shade = [](fz_context*, pdf_processor* p, const char* name, fz_shade*) {
        tracerOf(p).setStrokePattern(tracerOf(p).namedPattern(name));
    };
    // A shading used as a colour is still looked up as a named pattern. `paintPattern` treats its
    // type 2 by withholding the shading.
    proc->op_sc_shade = [](fz_context*, pdf_processor* p, const char* name, fz_shade*) {
        tracerOf(p).setFillPattern(tracerOf(p).namedPattern(name));
    };
    proc->op_SC_color = [](fz_context*, pdf_processor* p, int, float*) { tracerOf(p).setStrokePattern(nullptr); };
    proc->op_sc_color = [](fz_context*, pdf_processor* p, int, float*) { tracerOf(p).setFillPattern(nullptr); };
    proc->op_G = [](fz_context*, pdf_processor* p, float) { tracerOf(p).setStrokePattern(nullptr); };
    proc->op_g = [](fz_context*, pdf_processor* p, float) { tracerOf(p).setFillPattern(nullptr); };
    proc->op_RG = [](fz_context*, pdf_processor* p, float, float, float) { tracerOf(p).setStrokePattern(nullptr); };
    proc->op_rg = [](fz_context*, pdf_processor* p, float, float, float) { tracerOf(p).setFillPattern(nullptr); };
    proc->op_K = [](fz_context*, pdf_processor* p, float, float, float, float) { tracerOf(p).setStrokePattern(nullptr); };
    proc->op_k = [](fz_context*, pdf_processor* p, float, float, float, float) { tracerOf(p).setFillPattern(nullptr); };

    // Inline images, `sh` and image XObjects each go to their own painter. Forms go to `drawForm`
    // with the resources the engine passes.
    proc->op_BI = [](fz_context*, pdf_processor* p, fz_image*, const char*) { tracerOf(p).paintInlineImage(); };
    proc->op_sh = [](fz_context*, pdf_processor* p, const char* name, fz_shade*) { tracerOf(p).paintShading(name); };
    proc->op_Do_image = [](fz_context*, pdf_processor* p, const char* name, fz_image*) { tracerOf(p).drawImage(name); };
    proc->op_Do_form = [](fz_context*, pdf_processor* p, const char*, pdf_obj* form, pdf_obj* resources) {
        tracerOf(p).drawForm(form, resources);
    };
}

} // namespace

// The marked objects live behind a pointer so this class can be moved without exposing the
// engine's types.
PDFMarkedContent::PDFMarkedContent() : m_objects(std::make_unique<MarkedObjects>()) {}
PDFMarkedContent::~PDFMarkedContent() = default;
PDFMarkedContent::PDFMarkedContent(PDFMarkedContent&&) noexcept = default;
PDFMarkedContent& PDFMarkedContent::operator=(PDFMarkedContent&&) noexcept = default;

// Findings accumulate across calls in `m_objects`, which is bound to the first page's document. A
// page from another document throws.
void PDFMarkedContent::trace(const PDFPage& page, const std::vector<QRectF>& regions)
{
    // A page without an engine handle traces nothing.
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle)
        return;
    if (m_objects->core && m_objects->core != handle->core)
        throw PDFError("The page belongs to another document.");
    m_objects->core = handle->core;
    PDFDocumentCore& core = *handle->core;
    fz_context* ctx = core.ctx();

    // Only what the page shows of a region: its crop box.
    const QRectF shown = page.boundsForBox(PDFDisplayBox::cropBox);
    std::vector<fz_rect> visible;
    for (const QRectF& region : regions) {
        // Regions are normalised first, so a rectangle given with negative width or height still
        // counts.
        const QRectF part = region.normalized().intersected(shown);
        if (!part.isEmpty())
            visible.push_back(toEngineRect(part));
    }
    // With no region visible on the page, the page is not loaded or run.
    if (visible.empty())
        return;

    Tracer tracer(ctx, core.document, std::move(visible), *m_objects);
    withLoadedPage(core, handle->object, [&](pdf_page* loaded) {
        runGuarded(ctx, [&] {
            // The processor is allocated at the size of `TracingProcessor`, so the tracer pointer
            // fits after the engine's part.
            pdf_processor* proc = static_cast<pdf_processor*>(pdf_new_processor(ctx, sizeof(TracingProcessor)));
            fz_try(ctx)
            {
                reinterpret_cast<TracingProcessor*>(proc)->tracer = &tracer;
                tracer.setProcessor(proc);
                setUpOperators(proc);
                tracer.tracePage(core.document, loaded);
                // The processor is closed inside the try. `fz_always` drops it on success and
                // failure alike, and `fz_rethrow` passes an engine error on to `runGuarded`.
                pdf_close_processor(ctx, proc);
            }
            fz_always(ctx) pdf_drop_processor(ctx, proc);
            fz_catch(ctx) fz_rethrow(ctx);
        });
    });
}

// Applies the image areas recorded by `trace` and then forgets them, so a second call does nothing
// until more tracing.
void PDFMarkedContent::blackOutImagePixels()
{
    if (m_objects->coveredImages.empty())
        return;
    PDFDocumentCore& core = *m_objects->core;
    for (const auto& [number, covered] : m_objects->coveredImages) {
        // An image also drawn where its placement is unknown stays out of every copy instead.
        if (!m_objects->withheld.count(number))
            blackOutImageAreas(core, covered.image, covered.areas);
    }
    // Cleared so the same areas are not blacked out twice.
    m_objects->coveredImages.clear();
    // Any page may draw the images.
    pagesChanged(core);
}

} // namespace trelk
