/*
 * Reads and edits one annotation dictionary inside a MuPDF document through a shared handle,
 * turning Qt values into PDF entries and back. Getters open with TRELK_ANNOTATION_CONTEXT and
 * return a fallback when the handle is empty. Setters open with TRELK_ANNOTATION_EDIT, whose
 * ChangeNote reports the change to the page or the document when the setter returns or throws.
 * Setters that change the look go through editDrawing, which drops the appearance stream
 * afterwards unless it carries customAppearanceKey, the mark setCustomAppearance puts on a drawing
 * copied in from a one-page PDF. Point getters and setters work relative to the top-left corner of
 * bounds(), so points are read and written in the box as it stands at the time of the call.
 */
#include "PDF/PDFAnnotation.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFLayerInternal.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace trelk {

namespace {

// Marks an appearance stream as the program's own drawing, which nothing regenerates.
constexpr const char* customAppearanceKey = "TrelkCustomAppearance";

// Turns a PDF colour array into a QColor. The array length picks the colour space: 1 is gray, 3 is
// RGB and 4 is CMYK converted to RGB. Any other length, including a missing array (length 0),
// gives an invalid QColor and ignores the alpha. Components and alpha are clamped to 0..1, so
// [0.5] with alpha 2 becomes opaque mid-gray.
QColor colorFromArray(fz_context* ctx, pdf_obj* array, double alpha)
{
    const int n = pdf_array_len(ctx, array);
    const auto component = [&](int i) { return std::clamp(static_cast<double>(pdf_array_get_real(ctx, array, i)), 0.0, 1.0); };
    QColor color;
    if (n == 1)
        color = QColor::fromRgbF(component(0), component(0), component(0));
    else if (n == 3)
        color = QColor::fromRgbF(component(0), component(1), component(2));
    else if (n == 4)
        color = QColor::fromCmykF(component(0), component(1), component(2), component(3)).toRgb();
    else
        return {};
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// An invalid colour removes the key instead of writing an empty array. Every valid colour, CMYK
// included, is written as three RGB components. Alpha is not stored here; callers keep it in
// separate opacity entries.
void putColorArray(fz_context* ctx, pdf_obj* dict, pdf_obj* key, const QColor& color)
{
    if (!color.isValid()) {
        pdf_dict_del(ctx, dict, key);
        return;
    }
    const QColor rgb = color.toRgb();
    pdf_obj* array = pdf_dict_put_array(ctx, dict, key, 3);
    pdf_array_push_real(ctx, array, rgb.redF());
    pdf_array_push_real(ctx, array, rgb.greenF());
    pdf_array_push_real(ctx, array, rgb.blueF());
}

// The three parts of a /DA string this file understands. The defaults stand whenever the string
// has no matching operator.
struct DefaultAppearance {
    QString font = QStringLiteral("Helv");
    double size = 12;
    QColor color = Qt::black;
};

// Scans the whitespace-split tokens for operators and reads the operands before each one, as PDF
// content writes operands first. A later operator overrides an earlier one. Example: "/Helv 10 Tf
// 1 0 0 rg" gives font Helv, size 10 and red. Operators other than Tf, rg and g, such as k, leave
// the field at its default, and a token that does not parse as a number reads as 0.
DefaultAppearance parseDefaultAppearance(const QString& text)
{
    DefaultAppearance result;
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 0; i < tokens.size(); ++i) {
        if (tokens[i] == QLatin1String("Tf") && i >= 2) {
            // Drops the leading slash of the name operand, so "/Helv" is stored as "Helv".
            result.font = tokens[i - 2].mid(tokens[i - 2].startsWith(QLatin1Char('/')) ? 1 : 0);
            result.size = tokens[i - 1].toDouble();
        } else if (tokens[i] == QLatin1String("rg") && i >= 3) {
            result.color = QColor::fromRgbF(tokens[i - 3].toFloat(), tokens[i - 2].toFloat(), tokens[i - 1].toFloat());
        } else if (tokens[i] == QLatin1String("g") && i >= 1) {
            const float gray = tokens[i - 1].toFloat();
            result.color = QColor::fromRgbF(gray, gray, gray);
        }
    }
    return result;
}

// Writes back only font, size and colour, always as an rg triple, so a gray colour read from g
// comes back as three equal components and any other operators in the original string are lost.
// Example: Helv, 12, red gives "/Helv 12 Tf 1 0 0 rg".
QString formatDefaultAppearance(const DefaultAppearance& da)
{
    const QColor rgb = da.color.toRgb();
    return QStringLiteral("/%1 %2 Tf %3 %4 %5 rg")
        .arg(da.font)
        .arg(da.size, 0, 'g', 6)
        .arg(rgb.redF(), 0, 'g', 4)
        .arg(rgb.greenF(), 0, 'g', 4)
        .arg(rgb.blueF(), 0, 'g', 4);
}

bool isFreeText(fz_context* ctx, pdf_obj* annotation)
{
    return pdf_name_eq(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(Subtype)), PDF_NAME(FreeText));
}

// Unknown names and a null name all map to none, so line-ending names outside these five do not
// survive a read followed by setLineStyles.
PDFLineStyle lineStyleFromName(const char* name)
{
    const QByteArray text(name ? name : "");
    if (text == "Square")
        return PDFLineStyle::square;
    if (text == "Circle")
        return PDFLineStyle::circle;
    if (text == "Diamond")
        return PDFLineStyle::diamond;
    if (text == "OpenArrow")
        return PDFLineStyle::openArrow;
    if (text == "ClosedArrow")
        return PDFLineStyle::closedArrow;
    return PDFLineStyle::none;
}

// none is written as the name "None", which lineStyleFromName reads back as none.
const char* lineStyleName(PDFLineStyle style)
{
    switch (style) {
    case PDFLineStyle::square: return "Square";
    case PDFLineStyle::circle: return "Circle";
    case PDFLineStyle::diamond: return "Diamond";
    case PDFLineStyle::openArrow: return "OpenArrow";
    case PDFLineStyle::closedArrow: return "ClosedArrow";
    case PDFLineStyle::none: break;
    }
    return "None";
}

// Applies `transform` to every point of a flat [x y x y ...] array.
void transformPointArray(fz_context* ctx, pdf_obj* array, const QTransform& transform)
{
    // A missing entry has length 0 and is left alone. An odd last value has no partner and stays
    // unchanged, because the loop needs i + 1 < n.
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i + 1 < n; i += 2) {
        const QPointF p = transform.map(QPointF(pdf_array_get_real(ctx, array, i), pdf_array_get_real(ctx, array, i + 1)));
        // Each coordinate is replaced by a new real object. The _drop form hands the new reference
        // to the array.
        pdf_array_put_drop(ctx, array, i, pdf_new_real(ctx, p.x()));
        pdf_array_put_drop(ctx, array, i + 1, pdf_new_real(ctx, p.y()));
    }
}

} // namespace

// Builds a fresh annotation dictionary in a store of its own, not on any page, with the print flag
// set and a newly generated /NM name.
PDFAnnotation::PDFAnnotation(const QRectF& bounds, const QString& subtype)
{
    auto store = newDetachedAnnotationStore();
    fz_context* ctx = store->ctx();
    const QByteArray subtypeName = subtype.toLatin1();
    const QByteArray uniqueName = newUniqueName().toUtf8();
    pdf_obj* object = nullptr;
    runGuarded(ctx, [&] {
        // The dictionary is dropped in fz_always once pdf_add_object has given the document its
        // own copy as an indirect object, so the local reference is released on success and on
        // error alike.
        pdf_obj* dict = pdf_new_dict(ctx, store->document, 8);
        fz_try(ctx)
        {
            pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Annot));
            pdf_dict_put_name(ctx, dict, PDF_NAME(Subtype), subtypeName.constData());
            pdf_dict_put_rect(ctx, dict, PDF_NAME(Rect), toEngineRect(bounds));
            pdf_dict_put_int(ctx, dict, PDF_NAME(F), PDF_ANNOT_IS_PRINT);
            pdf_dict_puts_drop(ctx, dict, "NM", pdf_new_text_string(ctx, uniqueName.constData()));
            object = pdf_add_object(ctx, store->document, dict);
        }
        fz_always(ctx) pdf_drop_obj(ctx, dict);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    // The reference returned by pdf_add_object is dropped only after the handle has been made from
    // it.
    m_handle = std::make_shared<PDFAnnotationHandle>(store, object);
    pdf_drop_obj(ctx, object);
}

bool PDFAnnotation::operator==(const PDFAnnotation& other) const
{
    // Equality is identity of the underlying PDF object, not equality of its entries.
    return sameObject(m_handle, other.m_handle);
}

namespace {

// Raises the revision of the annotation's page when an edit ends (also when it fails halfway).
class ChangeNote {
public:
    // Holds a reference, so the handle must outlive the note; the macros below keep this by
    // constructing the note from *m_handle inside the same scope.
    explicit ChangeNote(PDFAnnotationHandle& handle) : m_handle(handle) {}
    ~ChangeNote()
    {
        // When the annotation sits on a page only that page's annotations are reported as changed;
        // otherwise the change is reported for the whole document.
        if (pdf_obj* page = pageOfAnnotation(m_handle.core->ctx(), m_handle.object))
            annotationsChanged(*m_handle.core, page);
        else
            documentChanged(*m_handle.core);
    }

private:
    PDFAnnotationHandle& m_handle;
};

} // namespace

// Returns early on an empty handle, so it fits only void setters. The ChangeNote is declared
// before anything else, so it is destroyed last, after the edit in the rest of the function has
// run or thrown.
#define TRELK_ANNOTATION_EDIT()                                                                                        \
    if (!m_handle)                                                                                                     \
        return;                                                                                                        \
    ChangeNote changeNote(*m_handle);                                                                                  \
    fz_context* ctx = m_handle->core->ctx();                                                                           \
    pdf_obj* object = m_handle->object

// Same lookup without a ChangeNote, for getters. fallback is returned as-is when the handle is
// empty.
#define TRELK_ANNOTATION_CONTEXT(fallback)                                                                             \
    if (!m_handle)                                                                                                     \
        return fallback;                                                                                               \
    fz_context* ctx = m_handle->core->ctx();                                                                           \
    pdf_obj* object = m_handle->object

QString PDFAnnotation::type() const
{
    TRELK_ANNOTATION_CONTEXT({});
    return QString::fromLatin1(pdf_to_name(ctx, pdf_dict_get(ctx, object, PDF_NAME(Subtype))));
}

PDFPage PDFAnnotation::page() const
{
    TRELK_ANNOTATION_CONTEXT({});
    // Only an indirect /P can name a real page object; a direct dictionary or a missing entry
    // gives an empty page.
    pdf_obj* pageObject = pdf_dict_get(ctx, object, PDF_NAME(P));
    if (!pdf_is_indirect(ctx, pageObject))
        return {};
    PDFPage page = PDFLayerAccess::makePage(m_handle->core, pageObject);
    // A negative index means the page object is not among the document's pages, which is treated
    // as no page.
    return page.index() >= 0 ? page : PDFPage();
}

QRectF PDFAnnotation::bounds() const
{
    TRELK_ANNOTATION_CONTEXT({});
    // Stays empty if reading /Rect fails inside the guard.
    fz_rect rect = fz_empty_rect;
    runGuarded(ctx, [&] { rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect)); });
    return fromEngineRect(rect);
}

void PDFAnnotation::setBounds(const QRectF& newBounds)
{
    TRELK_ANNOTATION_EDIT();
    // The old box is read before anything changes, because every stored point is mapped from it.
    const QRectF old = bounds();
    const QRectF target = newBounds.normalized();
    // Points that belong to the drawing follow the box: translate, and scale with a resize.
    const double sx = old.width() > 0 ? target.width() / old.width() : 1.0;
    const double sy = old.height() > 0 ? target.height() / old.height() : 1.0;
    const QTransform transform = QTransform::fromTranslate(-old.left(), -old.top()) * QTransform::fromScale(sx, sy)
        * QTransform::fromTranslate(target.left(), target.top());
    // The look is the annotation's own, whichever program made it: a move carries it along and a
    // resize fits it to the new bounds, as every reader draws it. Only a look the engine drew from
    // the entries is drawn again at a new size, so that its lines keep their width.
    const bool resized = std::abs(sx - 1.0) > 1e-9 || std::abs(sy - 1.0) > 1e-9;
    // Decided before the points change: the marker sits on the current normal appearance, which
    // the second guarded step may remove.
    bool redraw = false;
    runGuarded(ctx, [&] {
        pdf_obj* normal = pdf_dict_get(ctx, pdf_dict_get(ctx, object, PDF_NAME(AP)), PDF_NAME(N));
        redraw = resized && pdf_to_bool(ctx, pdf_dict_gets(ctx, normal, drawnFromEntriesKey));
    });
    runGuarded(ctx, [&] {
        transformPointArray(ctx, pdf_dict_get(ctx, object, PDF_NAME(L)), transform);
        transformPointArray(ctx, pdf_dict_get(ctx, object, PDF_NAME(QuadPoints)), transform);
        transformPointArray(ctx, pdf_dict_get(ctx, object, PDF_NAME(Vertices)), transform);
        // /CL and /RD are looked up by string because they are not among the names the engine
        // predefines.
        transformPointArray(ctx, pdf_dict_gets(ctx, object, "CL"), transform);
        pdf_obj* inkList = pdf_dict_get(ctx, object, PDF_NAME(InkList));
        // /InkList is an array of strokes, each a flat point array of its own.
        for (int i = 0; i < pdf_array_len(ctx, inkList); ++i)
            transformPointArray(ctx, pdf_array_get(ctx, inkList, i), transform);
        pdf_obj* differences = pdf_dict_gets(ctx, object, "RD");
        // /RD holds insets, not points, so it is only scaled: even indices are horizontal and take
        // sx, odd ones are vertical and take sy.
        if (pdf_array_len(ctx, differences) == 4) {
            for (int i = 0; i < 4; ++i)
                pdf_array_put_drop(ctx, differences, i, pdf_new_real(ctx, pdf_array_get_real(ctx, differences, i) * (i % 2 == 0 ? sx : sy)));
        }
        // The new /Rect is written after the points, since the transform was built from the old
        // one.
        pdf_dict_put_rect(ctx, object, PDF_NAME(Rect), toEngineRect(target));
        if (redraw)
            pdf_dict_del(ctx, object, PDF_NAME(AP));
    });
}

std::optional<QString> PDFAnnotation::userName() const
{
    TRELK_ANNOTATION_CONTEXT(std::nullopt);
    // A missing or non-string /T gives nullopt, unlike an empty name, which comes back as an empty
    // string.
    pdf_obj* value = pdf_dict_get(ctx, object, PDF_NAME(T));
    if (!pdf_is_string(ctx, value))
        return std::nullopt;
    return textFromObject(ctx, value);
}

void PDFAnnotation::setUserName(const QString& name)
{
    TRELK_ANNOTATION_EDIT();
    const QByteArray utf8 = name.toUtf8();
    runGuarded(ctx, [&] { pdf_dict_put_text_string(ctx, object, PDF_NAME(T), utf8.constData()); });
}

QString PDFAnnotation::uniqueName() const
{
    TRELK_ANNOTATION_CONTEXT({});
    return textFromObject(ctx, pdf_dict_gets(ctx, object, "NM"));
}

QString PDFAnnotation::contents() const
{
    TRELK_ANNOTATION_CONTEXT({});
    return textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(Contents)));
}

void PDFAnnotation::setContents(const QString& contents)
{
    TRELK_ANNOTATION_EDIT();
    const QByteArray utf8 = contents.toUtf8();
    // Read before the guard, while the appearance is still in place.
    const bool keepAppearance = hasCustomAppearance();
    runGuarded(ctx, [&] {
        pdf_dict_put_text_string(ctx, object, PDF_NAME(Contents), utf8.constData());
        // Free text shows its contents; other kinds only carry them.
        if (!keepAppearance && pdf_name_eq(ctx, pdf_dict_get(ctx, object, PDF_NAME(Subtype)), PDF_NAME(FreeText)))
            pdf_dict_del(ctx, object, PDF_NAME(AP));
    });
}

QColor PDFAnnotation::color() const
{
    TRELK_ANNOTATION_CONTEXT({});
    // A free-text annotation keeps its fill opacity under fillOpacityKey, so that value wins for
    // free text; every other kind, or free text without that number, reads /CA. With no number at
    // all the colour is opaque.
    pdf_obj* opacity = pdf_dict_gets(ctx, object, fillOpacityKey);
    if (!pdf_is_number(ctx, opacity) || !isFreeText(ctx, object))
        opacity = pdf_dict_get(ctx, object, PDF_NAME(CA));
    return colorFromArray(ctx, pdf_dict_get(ctx, object, PDF_NAME(C)), pdf_is_number(ctx, opacity) ? pdf_to_real(ctx, opacity) : 1.0);
}

void PDFAnnotation::setColor(const QColor& color)
{
    TRELK_ANNOTATION_EDIT();
    editDrawing([&] {
        putColorArray(ctx, object, PDF_NAME(C), color);
        // The colour of free text is its box's fill: its alpha must not fade the text and border.
        const bool fillOnly = isFreeText(ctx, object);
        pdf_dict_del(ctx, object, PDF_NAME(CA));
        if (fillOnly)
            pdf_dict_dels(ctx, object, fillOpacityKey);
        if (color.isValid() && color.alphaF() < 1.0) {
            if (fillOnly)
                pdf_dict_puts_drop(ctx, object, fillOpacityKey, pdf_new_real(ctx, color.alphaF()));
            else
                pdf_dict_put_real(ctx, object, PDF_NAME(CA), color.alphaF());
        }
    });
}

QColor PDFAnnotation::interiorColor() const
{
    TRELK_ANNOTATION_CONTEXT({});
    // The interior opacity uses the same fillOpacityKey that color() reads for free text.
    pdf_obj* opacity = pdf_dict_gets(ctx, object, fillOpacityKey);
    return colorFromArray(ctx, pdf_dict_get(ctx, object, PDF_NAME(IC)), pdf_is_number(ctx, opacity) ? pdf_to_real(ctx, opacity) : 1.0);
}

void PDFAnnotation::setInteriorColor(const QColor& color)
{
    TRELK_ANNOTATION_EDIT();
    editDrawing([&] {
        putColorArray(ctx, object, PDF_NAME(IC), color);
        // An invalid colour removes both /IC and the opacity; an opaque one removes only the
        // opacity.
        if (color.isValid() && color.alphaF() < 1.0)
            pdf_dict_puts_drop(ctx, object, fillOpacityKey, pdf_new_real(ctx, color.alphaF()));
        else
            pdf_dict_dels(ctx, object, fillOpacityKey);
    });
}

std::optional<double> PDFAnnotation::borderWidth() const
{
    TRELK_ANNOTATION_CONTEXT(std::nullopt);
    // /BS /W is preferred; the third element of the older /Border array is the fallback. nullopt
    // means neither entry holds a width.
    pdf_obj* width = pdf_dict_get(ctx, pdf_dict_get(ctx, object, PDF_NAME(BS)), PDF_NAME(W));
    if (pdf_is_number(ctx, width))
        return pdf_to_real(ctx, width);
    pdf_obj* border = pdf_dict_get(ctx, object, PDF_NAME(Border));
    if (pdf_array_len(ctx, border) >= 3)
        return pdf_array_get_real(ctx, border, 2);
    return std::nullopt;
}

void PDFAnnotation::setBorderWidth(double width)
{
    TRELK_ANNOTATION_EDIT();
    editDrawing([&] {
        // pdf_dict_put_dict puts a new dictionary in place of any existing /BS, so dash settings
        // held there are lost and the style is reset to solid (S).
        pdf_obj* style = pdf_dict_put_dict(ctx, object, PDF_NAME(BS), 2);
        pdf_dict_put(ctx, style, PDF_NAME(S), PDF_NAME(S));
        pdf_dict_put_real(ctx, style, PDF_NAME(W), width);
        // /Border is removed so that no older width can disagree with the new /BS.
        pdf_dict_del(ctx, object, PDF_NAME(Border));
    });
}

QString PDFAnnotation::fontName() const
{
    TRELK_ANNOTATION_CONTEXT({});
    // A missing /DA parses to the defaults, so this gives "Helv" rather than an empty name.
    return parseDefaultAppearance(textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(DA)))).font;
}

double PDFAnnotation::fontSize() const
{
    // 0 is only the empty-handle fallback; a missing /DA gives the default size of 12.
    TRELK_ANNOTATION_CONTEXT(0);
    return parseDefaultAppearance(textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(DA)))).size;
}

QColor PDFAnnotation::fontColor() const
{
    TRELK_ANNOTATION_CONTEXT({});
    return parseDefaultAppearance(textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(DA)))).color;
}

void PDFAnnotation::setFont(const QString& name, double size)
{
    TRELK_ANNOTATION_EDIT();
    // The colour in the current /DA is kept; only font and size change. The text is rebuilt before
    // the edit so that it is Latin-1 bytes ready to store.
    DefaultAppearance da = parseDefaultAppearance(textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(DA))));
    da.font = name;
    da.size = size;
    const QByteArray text = formatDefaultAppearance(da).toLatin1();
    editDrawing([&] {
        pdf_dict_put_string(ctx, object, PDF_NAME(DA), text.constData(), static_cast<size_t>(text.size()));
    });
}

void PDFAnnotation::setFontColor(const QColor& color)
{
    TRELK_ANNOTATION_EDIT();
    // Font and size from the current /DA are kept; only the colour changes.
    DefaultAppearance da = parseDefaultAppearance(textFromObject(ctx, pdf_dict_get(ctx, object, PDF_NAME(DA))));
    da.color = color;
    const QByteArray text = formatDefaultAppearance(da).toLatin1();
    editDrawing([&] {
        pdf_dict_put_string(ctx, object, PDF_NAME(DA), text.constData(), static_cast<size_t>(text.size()));
    });
}

QPointF PDFAnnotation::startPoint() const
{
    TRELK_ANNOTATION_CONTEXT({});
    pdf_obj* line = pdf_dict_get(ctx, object, PDF_NAME(L));
    // /L holds absolute page coordinates; the result is made relative to the top-left corner of
    // the current bounds, matching setLinePoints.
    return QPointF(pdf_array_get_real(ctx, line, 0), pdf_array_get_real(ctx, line, 1)) - bounds().topLeft();
}

QPointF PDFAnnotation::endPoint() const
{
    TRELK_ANNOTATION_CONTEXT({});
    pdf_obj* line = pdf_dict_get(ctx, object, PDF_NAME(L));
    return QPointF(pdf_array_get_real(ctx, line, 2), pdf_array_get_real(ctx, line, 3)) - bounds().topLeft();
}

void PDFAnnotation::setLinePoints(const QPointF& start, const QPointF& end)
{
    TRELK_ANNOTATION_EDIT();
    // The inverse of startPoint and endPoint: relative points are made absolute against the bounds
    // as they are now, so a later setBounds moves them with the box.
    const QPointF origin = bounds().topLeft();
    const QPointF a = origin + start;
    const QPointF b = origin + end;
    editDrawing([&] {
        pdf_obj* line = pdf_dict_put_array(ctx, object, PDF_NAME(L), 4);
        pdf_array_push_real(ctx, line, a.x());
        pdf_array_push_real(ctx, line, a.y());
        pdf_array_push_real(ctx, line, b.x());
        pdf_array_push_real(ctx, line, b.y());
    });
}

PDFLineStyle PDFAnnotation::startLineStyle() const
{
    TRELK_ANNOTATION_CONTEXT(PDFLineStyle::none);
    // /LE holds the start style at index 0 and the end style at index 1.
    return lineStyleFromName(pdf_to_name(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, object, PDF_NAME(LE)), 0)));
}

PDFLineStyle PDFAnnotation::endLineStyle() const
{
    TRELK_ANNOTATION_CONTEXT(PDFLineStyle::none);
    return lineStyleFromName(pdf_to_name(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, object, PDF_NAME(LE)), 1)));
}

void PDFAnnotation::setLineStyles(PDFLineStyle start, PDFLineStyle end)
{
    TRELK_ANNOTATION_EDIT();
    editDrawing([&] {
        // Replaces /LE with exactly two names, whatever it held before.
        pdf_obj* styles = pdf_dict_put_array(ctx, object, PDF_NAME(LE), 2);
        pdf_array_push_name(ctx, styles, lineStyleName(start));
        pdf_array_push_name(ctx, styles, lineStyleName(end));
    });
}

int PDFAnnotation::rotation() const
{
    TRELK_ANNOTATION_CONTEXT(0);
    return normalizedQuarterTurn(pdf_to_int(ctx, pdf_dict_get(ctx, object, PDF_NAME(Rotate))));
}

void PDFAnnotation::setRotation(int degrees)
{
    TRELK_ANNOTATION_EDIT();
    const int turn = normalizedQuarterTurn(degrees);
    editDrawing([&] {
        // A quarter turn of 0 removes /Rotate instead of storing 0.
        if (turn == 0)
            pdf_dict_del(ctx, object, PDF_NAME(Rotate));
        else
            pdf_dict_put_int(ctx, object, PDF_NAME(Rotate), turn);
    });
}

bool PDFAnnotation::keepsUpright() const
{
    TRELK_ANNOTATION_CONTEXT(false);
    // Only the no-rotate flag is checked, although setKeepsUpright sets and clears no-zoom with
    // it.
    return (pdf_dict_get_int(ctx, object, PDF_NAME(F)) & PDF_ANNOT_IS_NO_ROTATE) != 0;
}

void PDFAnnotation::setKeepsUpright(bool upright)
{
    TRELK_ANNOTATION_EDIT();
    runGuarded(ctx, [&] {
        const int flags = pdf_dict_get_int(ctx, object, PDF_NAME(F));
        // Sets or clears both flags together and leaves every other flag bit as it was.
        const int kept = PDF_ANNOT_IS_NO_ROTATE | PDF_ANNOT_IS_NO_ZOOM;
        pdf_dict_put_int(ctx, object, PDF_NAME(F), upright ? flags | kept : flags & ~kept);
    });
}

namespace {

// The page turn a look kept upright is drawn with, about the top-left corner of its bounds; 0 for
// any other look.
int uprightTurn(const PDFAnnotation& annotation)
{
    if (!annotation.keepsUpright())
        return 0;
    const PDFPage page = annotation.page();
    // An annotation without a page has no turn to follow.
    return page ? page.rotation() : 0;
}

// Readers draw the look unturned on the page turned by `turn`: in page space that is the bounds
// turned counter-clockwise by `turn` about their top-left corner.
QTransform turnAboutTopLeft(const QRectF& bounds, int turn)
{
    // QTransform::rotate takes degrees, so turn is used as is.
    const QPointF corner(bounds.left(), bounds.bottom());
    QTransform transform;
    transform.translate(corner.x(), corner.y());
    transform.rotate(turn);
    transform.translate(-corner.x(), -corner.y());
    return transform;
}

} // namespace

QRectF PDFAnnotation::shownBounds() const
{
    // Example with turn 90 and bounds (0,0 10x20): the turn is taken about (0,20), the corners map
    // to (20,20), (20,30), (0,20) and (0,30), and the shown area is (0,20 20x10).
    const QRectF rect = bounds();
    const int turn = uprightTurn(*this);
    return turn == 0 ? rect : turnAboutTopLeft(rect, turn).mapRect(rect);
}

// The inverse of shownBounds. The shown area (0,20 20x10) with turn 90 gives the corner (0,20) and
// the transposed size 10x20, which gives back the bounds (0,0 10x20).
QRectF PDFAnnotation::boundsForShown(const QRectF& shown) const
{
    const int turn = uprightTurn(*this);
    if (turn == 0)
        return shown;
    // The corner of the shown area that is the top-left corner of the bounds, as the page is seen.
    const QRectF area = shown.normalized();
    QPointF corner;
    switch (turn) {
    case 90: corner = QPointF(area.left(), area.top()); break;
    case 180: corner = QPointF(area.right(), area.top()); break;
    default: corner = QPointF(area.right(), area.bottom()); break;
    }
    // A quarter turn swaps width and height; a half turn keeps them.
    const QSizeF size = turn == 180 ? area.size() : area.size().transposed();
    return QRectF(QPointF(corner.x(), corner.y() - size.height()), size);
}

QString PDFAnnotation::iconName() const
{
    TRELK_ANNOTATION_CONTEXT({});
    return QString::fromLatin1(pdf_to_name(ctx, pdf_dict_get(ctx, object, PDF_NAME(Name))));
}

void PDFAnnotation::setIconName(const QString& name)
{
    TRELK_ANNOTATION_EDIT();
    // The icon is stored as a PDF name, so the string is taken as Latin-1.
    const QByteArray latin1 = name.toLatin1();
    editDrawing([&] {
        pdf_dict_put_name(ctx, object, PDF_NAME(Name), latin1.constData());
    });
}

std::vector<std::vector<QPointF>> PDFAnnotation::inkPaths() const
{
    std::vector<std::vector<QPointF>> paths;
    // paths is still empty here, so an empty handle gives no paths.
    TRELK_ANNOTATION_CONTEXT(paths);
    const QPointF origin = bounds().topLeft();
    pdf_obj* inkList = pdf_dict_get(ctx, object, PDF_NAME(InkList));
    for (int i = 0; i < pdf_array_len(ctx, inkList); ++i) {
        pdf_obj* stroke = pdf_array_get(ctx, inkList, i);
        std::vector<QPointF> path;
        // Each stroke keeps its points in order; an odd last coordinate is skipped.
        for (int k = 0; k + 1 < pdf_array_len(ctx, stroke); k += 2)
            path.push_back(QPointF(pdf_array_get_real(ctx, stroke, k), pdf_array_get_real(ctx, stroke, k + 1)) - origin);
        paths.push_back(std::move(path));
    }
    return paths;
}

void PDFAnnotation::addInkPath(const std::vector<QPointF>& path)
{
    TRELK_ANNOTATION_EDIT();
    const QPointF origin = bounds().topLeft();
    editDrawing([&] {
        pdf_obj* inkList = pdf_dict_get(ctx, object, PDF_NAME(InkList));
        // A missing or non-array /InkList is replaced by a new array. The stroke is appended, so
        // earlier strokes stay.
        if (!pdf_is_array(ctx, inkList))
            inkList = pdf_dict_put_array(ctx, object, PDF_NAME(InkList), 1);
        // An empty path still adds an empty stroke array.
        pdf_obj* stroke = pdf_array_push_array(ctx, inkList, static_cast<int>(path.size() * 2));
        for (const QPointF& point : path) {
            pdf_array_push_real(ctx, stroke, origin.x() + point.x());
            pdf_array_push_real(ctx, stroke, origin.y() + point.y());
        }
    });
}

std::vector<QPointF> PDFAnnotation::quadrilateralPoints() const
{
    std::vector<QPointF> points;
    TRELK_ANNOTATION_CONTEXT(points);
    const QPointF origin = bounds().topLeft();
    pdf_obj* quads = pdf_dict_get(ctx, object, PDF_NAME(QuadPoints));
    // The points come back as one flat list in stored order, not grouped into quadrilaterals of
    // four.
    for (int k = 0; k + 1 < pdf_array_len(ctx, quads); k += 2)
        points.push_back(QPointF(pdf_array_get_real(ctx, quads, k), pdf_array_get_real(ctx, quads, k + 1)) - origin);
    return points;
}

void PDFAnnotation::setQuadrilateralPoints(const std::vector<QPointF>& points)
{
    TRELK_ANNOTATION_EDIT();
    const QPointF origin = bounds().topLeft();
    editDrawing([&] {
        // Replaces /QuadPoints as a whole; the caller supplies the corners of every quadrilateral
        // in order.
        pdf_obj* quads = pdf_dict_put_array(ctx, object, PDF_NAME(QuadPoints), static_cast<int>(points.size() * 2));
        for (const QPointF& point : points) {
            pdf_array_push_real(ctx, quads, origin.x() + point.x());
            pdf_array_push_real(ctx, quads, origin.y() + point.y());
        }
    });
}

std::vector<QPointF> PDFAnnotation::calloutLinePoints() const
{
    std::vector<QPointF> points;
    TRELK_ANNOTATION_CONTEXT(points);
    const QPointF origin = bounds().topLeft();
    pdf_obj* line = pdf_dict_gets(ctx, object, "CL");
    for (int k = 0; k + 1 < pdf_array_len(ctx, line); k += 2)
        points.push_back(QPointF(pdf_array_get_real(ctx, line, k), pdf_array_get_real(ctx, line, k + 1)) - origin);
    return points;
}

void PDFAnnotation::setCalloutLinePoints(const std::vector<QPointF>& points)
{
    TRELK_ANNOTATION_EDIT();
    const QPointF origin = bounds().topLeft();
    editDrawing([&] {
        // /CL and /IT are removed or set together, so the FreeTextCallout intent is present only
        // while a callout line exists.
        if (points.empty()) {
            pdf_dict_dels(ctx, object, "CL");
            pdf_dict_dels(ctx, object, "IT");
        } else {
            pdf_obj* line = pdf_new_array(ctx, pdf_get_bound_document(ctx, object), static_cast<int>(points.size() * 2));
            // The array is put into the dictionary before it is filled; puts_drop hands over the
            // only local reference, and the pushes below fill the array the dictionary now holds.
            pdf_dict_puts_drop(ctx, object, "CL", line);
            for (const QPointF& point : points) {
                pdf_array_push_real(ctx, line, origin.x() + point.x());
                pdf_array_push_real(ctx, line, origin.y() + point.y());
            }
            pdf_dict_puts_drop(ctx, object, "IT", pdf_new_name(ctx, "FreeTextCallout"));
        }
    });
}

QRectF PDFAnnotation::innerRect() const
{
    TRELK_ANNOTATION_CONTEXT({});
    const QRectF outer = bounds();
    const QRectF whole(QPointF(0, 0), outer.size());
    pdf_obj* differences = pdf_dict_gets(ctx, object, "RD");
    // Without exactly four insets the inner area is the whole box, in coordinates relative to its
    // top-left corner.
    if (pdf_array_len(ctx, differences) != 4)
        return whole;
    // /RD holds the insets from the left, top, right and bottom edges.
    const double left = pdf_array_get_real(ctx, differences, 0);
    const double top = pdf_array_get_real(ctx, differences, 1);
    const double right = pdf_array_get_real(ctx, differences, 2);
    const double bottom = pdf_array_get_real(ctx, differences, 3);
    // Example: a 100x50 box with /RD [5 10 15 20] gives the inner area from (5,20) to (85,40).
    // Insets that cross over make an invalid rectangle, which falls back to the whole box.
    const QRectF inner(QPointF(left, bottom), QPointF(outer.width() - right, outer.height() - top));
    return inner.isValid() ? inner : whole;
}

void PDFAnnotation::setInnerRect(const QRectF& rect)
{
    TRELK_ANNOTATION_EDIT();
    const QRectF whole(QPointF(0, 0), bounds().size());
    // The rectangle is clipped to the box first; an area left empty removes /RD.
    const QRectF inner = rect.normalized().intersected(whole);
    editDrawing([&] {
        if (inner.isEmpty()) {
            pdf_dict_dels(ctx, object, "RD");
        } else {
            pdf_obj* differences = pdf_new_array(ctx, pdf_get_bound_document(ctx, object), 4);
            pdf_dict_puts_drop(ctx, object, "RD", differences);
            // The reverse of innerRect: the inner area (5,20)-(85,40) in a 100x50 box writes [5 10
            // 15 20].
            pdf_array_push_real(ctx, differences, inner.left());
            pdf_array_push_real(ctx, differences, whole.height() - inner.bottom());
            pdf_array_push_real(ctx, differences, whole.width() - inner.right());
            pdf_array_push_real(ctx, differences, inner.top());
        }
    });
}

// Reads any program-chosen key as a rectangle, but only when it holds an array of exactly four
// values.
std::optional<QRectF> PDFAnnotation::programRect(const QString& key) const
{
    TRELK_ANNOTATION_CONTEXT(std::nullopt);
    const QByteArray name = key.toLatin1();
    pdf_obj* value = pdf_dict_gets(ctx, object, name.constData());
    if (pdf_array_len(ctx, value) != 4)
        return std::nullopt;
    return fromEngineRect(pdf_to_rect(ctx, value));
}

void PDFAnnotation::setProgramRect(const QString& key, const std::optional<QRectF>& rect)
{
    TRELK_ANNOTATION_EDIT();
    const QByteArray name = key.toLatin1();
    // Program entries change neither the look nor the appearance stream, so this guarded write
    // does not go through editDrawing.
    runGuarded(ctx, [&] {
        if (rect)
            pdf_dict_puts_drop(ctx, object, name.constData(), pdf_new_rect(ctx, pdf_get_bound_document(ctx, object), toEngineRect(*rect)));
        else
            pdf_dict_dels(ctx, object, name.constData());
    });
}

std::optional<double> PDFAnnotation::programNumber(const QString& key) const
{
    TRELK_ANNOTATION_CONTEXT(std::nullopt);
    const QByteArray name = key.toLatin1();
    pdf_obj* value = pdf_dict_gets(ctx, object, name.constData());
    // Integers count as numbers too and are returned as doubles.
    if (!pdf_is_number(ctx, value))
        return std::nullopt;
    return pdf_to_real(ctx, value);
}

void PDFAnnotation::setProgramNumber(const QString& key, const std::optional<double>& number)
{
    TRELK_ANNOTATION_EDIT();
    const QByteArray name = key.toLatin1();
    runGuarded(ctx, [&] {
        if (number)
            pdf_dict_puts_drop(ctx, object, name.constData(), pdf_new_real(ctx, static_cast<float>(*number)));
        else
            pdf_dict_dels(ctx, object, name.constData());
    });
}

void PDFAnnotation::setCustomAppearance(const QByteArray& onePagePDF, int turnDegrees)
{
    TRELK_ANNOTATION_EDIT();
    // The drawing is a separate document, kept alive until this function returns, while objects
    // are copied out of it.
    auto drawing = PDFDocument::fromData(onePagePDF);
    if (drawing->pageCount() < 1)
        throw PDFError("The appearance drawing could not be read.");
    const auto& drawingCore = PDFLayerAccess::core(*drawing);
    // Objects can only be grafted between documents that share one MuPDF context.
    if (drawingCore->context != m_handle->core->context)
        throw PDFError("The appearance drawing belongs to another thread.");
    pdf_obj* drawingPage = PDFLayerAccess::handle(drawing->pageAtIndex(0))->object;
    pdf_document* target = m_handle->core->document;
    runGuarded(ctx, [&] {
        pdf_graft_map* map = pdf_new_graft_map(ctx, target);
        fz_buffer* contents = nullptr;
        pdf_obj* form = nullptr;
        pdf_obj* formDict = nullptr;
        // fz_var keeps these locals valid when an error unwinds out of fz_try, so fz_always drops
        // whatever was made before the error.
        fz_var(contents);
        fz_var(form);
        fz_var(formDict);
        fz_try(ctx)
        {
            // The page's content streams become one form, drawn into the annotation's box.
            contents = fz_new_buffer(ctx, 1024);
            // /Contents may be a single stream or an array of streams. Array parts are joined with
            // a newline so that an operator at the end of one part cannot run into the next.
            pdf_obj* pageContents = pdf_dict_get(ctx, drawingPage, PDF_NAME(Contents));
            if (pdf_is_array(ctx, pageContents)) {
                for (int i = 0; i < pdf_array_len(ctx, pageContents); ++i) {
                    fz_buffer* part = pdf_load_stream(ctx, pdf_array_get(ctx, pageContents, i));
                    fz_append_buffer(ctx, contents, part);
                    fz_append_byte(ctx, contents, '\n');
                    fz_drop_buffer(ctx, part);
                }
            } else if (pageContents) {
                fz_buffer* part = pdf_load_stream(ctx, pageContents);
                fz_append_buffer(ctx, contents, part);
                fz_drop_buffer(ctx, part);
            }
            formDict = pdf_new_dict(ctx, target, 6);
            pdf_dict_put(ctx, formDict, PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, formDict, PDF_NAME(Subtype), PDF_NAME(Form));
            // The form's box is the drawing page's MediaBox, inherited from a parent node if the
            // page does not have one itself.
            pdf_dict_put_rect(ctx, formDict, PDF_NAME(BBox), pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, drawingPage, PDF_NAME(MediaBox))));
            // Readers fit the turned box to the bounds, so the look stands upright on the turned page.
            if (normalizedQuarterTurn(turnDegrees) != 0)
                pdf_dict_put_matrix(ctx, formDict, PDF_NAME(Matrix), fz_rotate(static_cast<float>(normalizedQuarterTurn(turnDegrees))));
            // The graft map copies the resources and every object they refer to into the target
            // document once, reusing copies already made in this call.
            pdf_obj* resources = pdf_dict_get_inheritable(ctx, drawingPage, PDF_NAME(Resources));
            if (resources)
                pdf_dict_put_drop(ctx, formDict, PDF_NAME(Resources), pdf_graft_mapped_object(ctx, map, resources));
            // The mark that hasCustomAppearance and editDrawing look for, so later edits of the
            // entries keep this drawing.
            pdf_dict_puts(ctx, formDict, customAppearanceKey, PDF_TRUE);
            form = pdf_add_stream(ctx, target, contents, formDict, 0);
            // A new /AP dictionary takes the place of the old one, so it holds only the normal
            // appearance, /N.
            pdf_obj* appearance = pdf_dict_put_dict(ctx, object, PDF_NAME(AP), 1);
            pdf_dict_put(ctx, appearance, PDF_NAME(N), form);
        }
        fz_always(ctx)
        {
            // pdf_add_stream returned a reference of its own, and /AP holds the form now, so the
            // local references are released.
            pdf_drop_obj(ctx, form);
            pdf_drop_obj(ctx, formDict);
            fz_drop_buffer(ctx, contents);
            pdf_drop_graft_map(ctx, map);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
}

void PDFAnnotation::editDrawing(const std::function<void()>& edit)
{
    TRELK_ANNOTATION_EDIT();
    // Read before edit() runs, so the decision does not depend on what the edit changes.
    const bool keepAppearance = hasCustomAppearance();
    runGuarded(ctx, [&] {
        edit();
        // The engine draws the look anew from the changed values; the program's own look stays.
        if (!keepAppearance)
            pdf_dict_del(ctx, object, PDF_NAME(AP));
    });
}

bool PDFAnnotation::hasCustomAppearance() const
{
    TRELK_ANNOTATION_CONTEXT(false);
    // With no /AP or no /N the lookups return null and the mark reads as false.
    pdf_obj* normal = pdf_dict_get(ctx, pdf_dict_get(ctx, object, PDF_NAME(AP)), PDF_NAME(N));
    return pdf_to_bool(ctx, pdf_dict_gets(ctx, normal, customAppearanceKey)) != 0;
}

#undef TRELK_ANNOTATION_CONTEXT
#undef TRELK_ANNOTATION_EDIT

} // namespace trelk
