// Form field widgets of a page: reading their values and filling them in.

#include "PDF/PDFFormWidget.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFPage.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace trelk {

namespace {

// Plain data read inside the engine's guard; the strings are the engine's, freed afterwards.
struct RawWidget {
    int type = PDF_WIDGET_TYPE_UNKNOWN;
    int flags = 0;
    int objectNumber = 0;
    fz_rect rect = fz_empty_rect;
    char* name = nullptr;
    const char* value = nullptr; // borrowed from the document; copied before it can change
    const char* appearanceState = nullptr;
    const char* defaultAppearance = nullptr;
    int topIndex = 0;
    double borderWidth = 0;
    // Borrowed like `value`: entries as (export value, display text), and the chosen values.
    std::vector<std::pair<const char*, const char*>> options;
    std::vector<const char*> values;
};

PDFFormWidget::Kind kindOf(int type)
{
    switch (type) {
    case PDF_WIDGET_TYPE_TEXT: return PDFFormWidget::Kind::text;
    case PDF_WIDGET_TYPE_CHECKBOX: return PDFFormWidget::Kind::checkBox;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return PDFFormWidget::Kind::radioButton;
    case PDF_WIDGET_TYPE_COMBOBOX: return PDFFormWidget::Kind::comboBox;
    case PDF_WIDGET_TYPE_LISTBOX: return PDFFormWidget::Kind::listBox;
    case PDF_WIDGET_TYPE_SIGNATURE: return PDFFormWidget::Kind::signature;
    default: return PDFFormWidget::Kind::other;
    }
}

// A text string or name as borrowed text; "" for anything else.
const char* textOf(fz_context* ctx, pdf_obj* object)
{
    return pdf_is_name(ctx, object) ? pdf_to_name(ctx, object) : pdf_to_text_string(ctx, object);
}

// Reads the entries, chosen values and first row of a choice field into `entry`. Inside the
// engine's guard.
void readChoice(fz_context* ctx, pdf_obj* object, RawWidget& entry)
{
    pdf_obj* options = pdf_dict_get_inheritable(ctx, object, PDF_NAME(Opt));
    const int count = pdf_array_len(ctx, options);
    for (int i = 0; i < count; ++i) {
        pdf_obj* option = pdf_array_get(ctx, options, i);
        // A pair is (export value, display text); a lone item in an array is both.
        if (pdf_is_array(ctx, option))
            entry.options.emplace_back(textOf(ctx, pdf_array_get(ctx, option, 0)),
                                       textOf(ctx, pdf_array_get(ctx, option, pdf_array_len(ctx, option) >= 2 ? 1 : 0)));
        else
            entry.options.emplace_back(textOf(ctx, option), textOf(ctx, option));
    }
    pdf_obj* value = pdf_dict_get_inheritable(ctx, object, PDF_NAME(V));
    if (pdf_is_array(ctx, value)) {
        for (int i = 0; i < pdf_array_len(ctx, value); ++i)
            entry.values.push_back(textOf(ctx, pdf_array_get(ctx, value, i)));
    } else if (value) {
        entry.values.push_back(textOf(ctx, value));
    }
    entry.topIndex = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, object, PDF_NAME(TI)));
}

// The width of the border a widget draws inside its rectangle; 0 when it has no border colour.
double borderWidthOf(fz_context* ctx, pdf_obj* object)
{
    if (!pdf_array_len(ctx, pdf_dict_getp(ctx, object, "MK/BC")))
        return 0;
    pdf_obj* style = pdf_dict_get(ctx, object, PDF_NAME(BS));
    if (pdf_dict_get(ctx, style, PDF_NAME(W)))
        return pdf_dict_get_real(ctx, style, PDF_NAME(W));
    pdf_obj* border = pdf_dict_get(ctx, object, PDF_NAME(Border));
    if (pdf_array_len(ctx, border) >= 3)
        return pdf_array_get_real(ctx, border, 2);
    return 1;
}

// The size in "/Helv 12 Tf 0 g"; 0 (fit the text) when there is none.
double fontSizeFromDefaultAppearance(const QString& text)
{
    const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 2; i < tokens.size(); ++i) {
        if (tokens[i] == QLatin1String("Tf"))
            return tokens[i - 1].toDouble();
    }
    return 0;
}

// The field dictionary that holds the value of a widget's field (the widget itself when it is
// the field). Inside the engine's guard.
pdf_obj* fieldOfWidget(fz_context* ctx, pdf_obj* widget)
{
    pdf_obj* field = widget;
    while (field && !pdf_dict_get(ctx, field, PDF_NAME(T)) && pdf_dict_get(ctx, field, PDF_NAME(Parent)))
        field = pdf_dict_get(ctx, field, PDF_NAME(Parent));
    return field;
}

// Adds the pages that the widgets under `node` (a field or a widget) are on. Inside the engine's
// guard; the pages are borrowed.
void addPagesOfWidgets(fz_context* ctx, pdf_obj* node, std::vector<pdf_obj*>& pages, int depth)
{
    pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
    if (!pdf_is_array(ctx, kids)) {
        if (pdf_obj* page = pdf_dict_get(ctx, node, PDF_NAME(P)))
            pages.push_back(page);
        return;
    }
    for (int i = 0; i < pdf_array_len(ctx, kids) && depth < 32; ++i)
        addPagesOfWidgets(ctx, pdf_array_get(ctx, kids, i), pages, depth + 1);
}

// Runs `change` on the widget named by `target` on the loaded page, then draws the page's widgets
// again. False when the page no longer has that widget or `change` refuses. Recorded with the edit
// being recorded, if any.
bool changeWidget(const std::shared_ptr<PDFPageHandle>& handle, const PDFFormWidget& target,
                  const std::function<bool(fz_context*, pdf_annot*)>& change)
{
    if (!handle || handle->core->isLocked)
        return false;
    PDFDocumentCore& core = *handle->core;
    fz_context* ctx = core.ctx();
    bool changed = false;
    // A field may show on several pages; every widget of it is drawn from its value.
    std::vector<pdf_obj*> pages{handle->object};
    withLoadedPage(core, handle->object, [&](pdf_page* page) {
        pdf_annot* found = nullptr;
        runGuarded(ctx, [&] {
            for (pdf_annot* widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget)) {
                if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == target.objectNumber) {
                    found = widget;
                    break;
                }
            }
            if (found)
                addPagesOfWidgets(ctx, fieldOfWidget(ctx, pdf_annot_obj(ctx, found)), pages, 0);
        });
        if (!found)
            return;
        core.recordEngineChange(
            [&] {
                changed = change(ctx, found);
                if (changed)
                    runGuarded(ctx, [&] { pdf_update_page(ctx, page); });
            },
            pages);
    });
    // Every page showing the field changed, not only the one edited.
    if (changed) {
        for (pdf_obj* shown : pages)
            annotationsChanged(core, shown);
    }
    return changed;
}

// What the look of a choice field is drawn from, read inside the engine's guard (borrowed).
struct ChoiceLookSource {
    const char* defaultAppearance = nullptr;
    float background[4] = {};
    int backgroundComponents = 0;
    float borderColour[4] = {};
    int borderComponents = 0;
    fz_rect box = fz_empty_rect;
    fz_matrix matrix = fz_identity;
    pdf_obj* font = nullptr;
    bool fontIsUsable = false;
};

// The entries' size when the field sizes its text to fit.
constexpr double defaultListFontSize = 12;
// Rows are this much taller than their text.
constexpr double listLineSpacing = 1.15;
// Space between the border and the text.
constexpr double textPadding = 1;

double listFontSize(const PDFFormWidget& widget)
{
    return widget.fontSize > 0 ? widget.fontSize : defaultListFontSize;
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 3);
}

// The colour operator for a /MK colour array ("g", "rg" or "k", stroking in upper case).
QByteArray colourOperator(const float* components, int count, bool stroking)
{
    QByteArray result;
    for (int i = 0; i < count; ++i)
        result += number(components[i]) + ' ';
    const char* name = count == 1 ? "g" : count == 3 ? "rg" : "k";
    return result + (stroking ? QByteArray(name).toUpper() : QByteArray(name));
}

// `text` as a string literal in the font's WinAnsi encoding; nullopt when a character has no code
// there (the engine's own look is kept then).
std::optional<QByteArray> stringLiteral(const QString& text)
{
    QByteArray result("(");
    for (const QChar character : text) {
        const ushort code = character.unicode();
        if (code >= 0x80 && code < 0xa0)
            return std::nullopt;
        if (code > 0xff)
            return std::nullopt;
        if (code == '(' || code == ')' || code == '\\')
            result += '\\';
        if (code < 0x20)
            result += ' ';
        else
            result += static_cast<char>(code);
    }
    return result + ')';
}

// The operators of a default appearance ("/Helv 0 Tf 0 g") with its font and size replaced.
QByteArray textState(const QString& defaultAppearance, double fontSize)
{
    const QStringList tokens = defaultAppearance.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QByteArray result;
    for (int i = 0; i < tokens.size(); ++i) {
        if (i + 2 < tokens.size() && tokens[i].startsWith(QLatin1Char('/')) && tokens[i + 2] == QLatin1String("Tf")) {
            i += 2;
            continue;
        }
        result += tokens[i].toLatin1() + ' ';
    }
    return result + "/F0 " + number(fontSize) + " Tf";
}

// The content of the widget's look: its background and border, then the value of a combo box or
// the rows of a list box with the chosen ones marked. Nullopt when a text cannot be written.
std::optional<QByteArray> choiceLookContent(const PDFFormWidget& widget, const ChoiceLookSource& source)
{
    const double width = source.box.x1 - source.box.x0;
    const double height = source.box.y1 - source.box.y0;
    const double border = widget.borderWidth;
    const double inset = border + textPadding;
    QByteArray content("/Tx BMC\nq\n");
    if (source.backgroundComponents > 0)
        content += colourOperator(source.background, source.backgroundComponents, false) + " 0 0 " + number(width) + ' '
            + number(height) + " re f\n";
    if (source.borderComponents > 0 && border > 0)
        content += colourOperator(source.borderColour, source.borderComponents, true) + ' ' + number(border) + " w "
            + number(border / 2) + ' ' + number(border / 2) + ' ' + number(width - border) + ' ' + number(height - border)
            + " re S\n";
    content += number(border) + ' ' + number(border) + ' ' + number(width - 2 * border) + ' ' + number(height - 2 * border)
        + " re W n\n";
    const QString defaultAppearance = QString::fromUtf8(source.defaultAppearance ? source.defaultAppearance : "");
    if (widget.kind == PDFFormWidget::Kind::comboBox) {
        const double fontSize = widget.fontSize > 0 ? widget.fontSize : std::clamp((height - 2 * inset) * 0.8, 1.0, 12.0);
        const std::optional<QByteArray> text = stringLiteral(widget.displayedValue());
        if (!text)
            return std::nullopt;
        // Centred on the box like a one-line text field.
        const double baseline = (height - fontSize) / 2 + fontSize * 0.2;
        content += "BT " + textState(defaultAppearance, fontSize) + ' ' + number(inset + 1) + ' ' + number(baseline) + " Td "
            + *text + " Tj ET\n";
    } else {
        const double fontSize = listFontSize(widget);
        const double rowHeight = widget.listRowHeight();
        QByteArray rows;
        QByteArray marks;
        for (int index = widget.topIndex; index < static_cast<int>(widget.options.size()); ++index) {
            const double rowTop = height - inset - (index - widget.topIndex) * rowHeight;
            if (rowTop <= 0)
                break;
            const PDFFormChoiceOption& option = widget.options[static_cast<size_t>(index)];
            if (widget.selectedValues.contains(option.exportValue))
                marks += number(border) + ' ' + number(rowTop - rowHeight) + ' ' + number(width - 2 * border) + ' '
                    + number(rowHeight) + " re f\n";
            const std::optional<QByteArray> text = stringLiteral(option.displayText);
            if (!text)
                return std::nullopt;
            rows += "1 0 0 1 " + number(inset + 1) + ' ' + number(rowTop - rowHeight + (rowHeight - fontSize) / 2 + fontSize * 0.2)
                + " Tm " + *text + " Tj\n";
        }
        // The chosen rows in the highlight colour forms usually have.
        if (!marks.isEmpty())
            content += "0.600 0.757 0.855 rg\n" + marks;
        content += "BT " + textState(defaultAppearance, fontSize) + '\n' + rows + "ET\n";
    }
    return content + "Q\nEMC\n";
}

// Draws the look of a choice widget from its current value, over the engine's own look, which
// shows export values instead of the entries' texts and leaves the chosen rows of a list unmarked.
void drawChoiceLook(fz_context* ctx, pdf_document* document, pdf_annot* annot, const PDFFormWidget& widget)
{
    ChoiceLookSource source;
    runGuarded(ctx, [&] {
        pdf_obj* object = pdf_annot_obj(ctx, annot);
        pdf_obj* acroForm = pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/AcroForm");
        pdf_obj* da = pdf_dict_get_inheritable(ctx, object, PDF_NAME(DA));
        source.defaultAppearance = pdf_to_text_string(ctx, da ? da : pdf_dict_get(ctx, acroForm, PDF_NAME(DA)));
        pdf_obj* background = pdf_dict_getp(ctx, object, "MK/BG");
        pdf_obj* border = pdf_dict_getp(ctx, object, "MK/BC");
        source.backgroundComponents = pdf_array_len(ctx, background);
        source.borderComponents = pdf_array_len(ctx, border);
        if (source.backgroundComponents != 1 && source.backgroundComponents != 3 && source.backgroundComponents != 4)
            source.backgroundComponents = 0;
        if (source.borderComponents != 1 && source.borderComponents != 3 && source.borderComponents != 4)
            source.borderComponents = 0;
        for (int i = 0; i < source.backgroundComponents; ++i)
            source.background[i] = pdf_array_get_real(ctx, background, i);
        for (int i = 0; i < source.borderComponents; ++i)
            source.borderColour[i] = pdf_array_get_real(ctx, border, i);
        // The engine's look has the box and the turn (/MK /R) worked out already.
        pdf_obj* normal = pdf_dict_getp(ctx, object, "AP/N");
        if (pdf_is_stream(ctx, normal)) {
            source.box = pdf_dict_get_rect(ctx, normal, PDF_NAME(BBox));
            source.matrix = pdf_dict_get_matrix(ctx, normal, PDF_NAME(Matrix));
        } else {
            const fz_rect rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect));
            source.box = fz_make_rect(0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0);
        }
        // The field's own font when its codes are WinAnsi's, which is how the text is written.
        pdf_obj* fonts = pdf_dict_get(ctx, pdf_dict_get(ctx, normal, PDF_NAME(Resources)), PDF_NAME(Font));
        if (!fonts)
            fonts = pdf_dict_getp(ctx, acroForm, "DR/Font");
        const char* daText = source.defaultAppearance;
        if (daText && daText[0] == '/') {
            char name[64] = {0};
            int length = 0;
            for (const char* c = daText + 1; *c && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && length < 63; ++c)
                name[length++] = *c;
            source.font = pdf_dict_gets(ctx, fonts, name);
        }
        source.fontIsUsable = source.font && pdf_name_eq(ctx, pdf_dict_get(ctx, source.font, PDF_NAME(Encoding)), PDF_NAME(WinAnsiEncoding));
    });
    if (fz_is_empty_rect(source.box))
        return;
    const std::optional<QByteArray> content = choiceLookContent(widget, source);
    if (!content)
        return;
    FzBufferRef buffer(ctx);
    PdfObjRef resources(ctx);
    runGuarded(ctx, [&] {
        buffer.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content->constData()),
                                                    static_cast<size_t>(content->size())));
        resources.reset(pdf_new_dict(ctx, document, 1));
        pdf_obj* fonts = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(Font), 1);
        if (source.fontIsUsable) {
            pdf_dict_puts(ctx, fonts, "F0", source.font);
        } else {
            pdf_obj* helvetica = pdf_dict_puts_dict(ctx, fonts, "F0", 4);
            pdf_dict_put(ctx, helvetica, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(ctx, helvetica, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(ctx, helvetica, PDF_NAME(BaseFont), "Helvetica");
            pdf_dict_put(ctx, helvetica, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
        }
        pdf_set_annot_appearance(ctx, annot, "N", nullptr, source.matrix, source.box, resources.get(), buffer.get());
    });
}

} // namespace

int PDFFormWidget::optionIndexOf(const QString& text) const
{
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].exportValue == text)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < options.size(); ++i) {
        if (options[i].displayText == text)
            return static_cast<int>(i);
    }
    return -1;
}

QString PDFFormWidget::displayedValue() const
{
    const int index = optionIndexOf(value);
    return index >= 0 ? options[static_cast<size_t>(index)].displayText : value;
}

double PDFFormWidget::listRowHeight() const
{
    return listFontSize(*this) * listLineSpacing;
}

std::optional<int> PDFFormWidget::listOptionIndexAt(const QPointF& pagePoint) const
{
    if (kind != Kind::listBox || !bounds.contains(pagePoint))
        return std::nullopt;
    // Page space has y up: rows go down from the top edge, bounds.bottom().
    const double below = bounds.bottom() - borderWidth - textPadding - pagePoint.y();
    if (below < 0)
        return std::nullopt;
    const int index = topIndex + static_cast<int>(std::floor(below / listRowHeight()));
    if (index >= static_cast<int>(options.size()))
        return std::nullopt;
    return index;
}

int PDFFormWidget::visibleListRows() const
{
    const double inside = bounds.height() - 2 * (borderWidth + textPadding);
    return std::max(1, static_cast<int>(std::floor(inside / listRowHeight())));
}

int PDFFormWidget::maximumTopIndex() const
{
    return std::max(0, static_cast<int>(options.size()) - visibleListRows());
}

std::vector<PDFFormWidget> PDFPage::formWidgets() const
{
    if (!m_handle || m_handle->core->isLocked)
        return {};
    const PDFDocumentCore& core = *m_handle->core;
    fz_context* ctx = core.ctx();
    std::vector<PDFFormWidget> result;
    std::vector<RawWidget> raw;
    try {
        withLoadedPage(core, m_handle->object, [&](pdf_page* page) {
            int count = 0;
            runGuarded(ctx, [&] {
                for (pdf_annot* widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget))
                    ++count;
            });
            raw.reserve(static_cast<size_t>(count));
            try {
                runGuarded(ctx, [&] {
                    for (pdf_annot* widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget)) {
                        pdf_obj* object = pdf_annot_obj(ctx, widget);
                        RawWidget entry;
                        entry.type = pdf_widget_type(ctx, widget);
                        entry.flags = pdf_field_flags(ctx, object);
                        entry.objectNumber = pdf_to_num(ctx, object);
                        entry.rect = pdf_dict_get_rect(ctx, object, PDF_NAME(Rect));
                        entry.value = pdf_field_value(ctx, object);
                        entry.appearanceState = pdf_to_name(ctx, pdf_dict_get(ctx, object, PDF_NAME(AS)));
                        pdf_obj* da = pdf_dict_get_inheritable(ctx, object, PDF_NAME(DA));
                        if (!da)
                            da = pdf_dict_getp(ctx, pdf_trailer(ctx, core.document), "Root/AcroForm/DA");
                        entry.defaultAppearance = pdf_to_text_string(ctx, da);
                        entry.borderWidth = borderWidthOf(ctx, object);
                        raw.push_back(entry); // reserved: no allocation inside the guard
                        raw.back().name = pdf_field_name(ctx, object);
                        if (entry.type == PDF_WIDGET_TYPE_COMBOBOX || entry.type == PDF_WIDGET_TYPE_LISTBOX)
                            readChoice(ctx, object, raw.back());
                    }
                });
            } catch (const PDFError&) {
                for (RawWidget& entry : raw)
                    fz_free(ctx, entry.name);
                throw;
            }
            for (RawWidget& entry : raw) {
                PDFFormWidget widget;
                widget.kind = kindOf(entry.type);
                widget.fieldName = QString::fromUtf8(entry.name ? entry.name : "");
                fz_free(ctx, entry.name);
                entry.name = nullptr;
                widget.bounds = fromEngineRect(entry.rect);
                widget.objectNumber = entry.objectNumber;
                widget.isReadOnly = entry.flags & PDF_FIELD_IS_READ_ONLY;
                widget.isMultiline = entry.type == PDF_WIDGET_TYPE_TEXT && (entry.flags & PDF_TX_FIELD_IS_MULTILINE);
                widget.borderWidth = entry.borderWidth;
                widget.fontSize = fontSizeFromDefaultAppearance(QString::fromUtf8(entry.defaultAppearance ? entry.defaultAppearance : ""));
                if (widget.kind == PDFFormWidget::Kind::checkBox || widget.kind == PDFFormWidget::Kind::radioButton) {
                    const QByteArray state(entry.appearanceState ? entry.appearanceState : "");
                    widget.isChecked = !state.isEmpty() && state != "Off";
                    widget.value = widget.isChecked ? QString::fromUtf8(state) : QStringLiteral("Off");
                } else if (widget.kind == PDFFormWidget::Kind::comboBox || widget.kind == PDFFormWidget::Kind::listBox) {
                    for (const auto& [exportValue, displayText] : entry.options)
                        widget.options.push_back({QString::fromUtf8(exportValue), QString::fromUtf8(displayText)});
                    for (const char* value : entry.values)
                        widget.selectedValues.append(QString::fromUtf8(value));
                    // A combo box without a typed choice shows nothing; an empty text chooses nothing.
                    widget.selectedValues.removeAll(QString());
                    widget.value = widget.selectedValues.value(0);
                    widget.isEditable = widget.kind == PDFFormWidget::Kind::comboBox && (entry.flags & PDF_CH_FIELD_IS_EDIT);
                    widget.allowsMultipleSelection = widget.kind == PDFFormWidget::Kind::listBox && (entry.flags & PDF_CH_FIELD_IS_MULTI_SELECT);
                    widget.topIndex = std::clamp(entry.topIndex, 0, std::max(0, static_cast<int>(widget.options.size()) - 1));
                } else {
                    widget.value = QString::fromUtf8(entry.value ? entry.value : "");
                }
                result.push_back(widget);
            }
        });
    } catch (const PDFError&) {
        return {};
    }
    return result;
}

std::optional<PDFFormWidget> PDFPage::formWidgetAt(const QPointF& point) const
{
    const std::vector<PDFFormWidget> widgets = formWidgets();
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        if (it->bounds.contains(point))
            return *it;
    }
    return std::nullopt;
}

bool PDFPage::setFormFieldText(const PDFFormWidget& widget, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return changeWidget(m_handle, widget, [&](fz_context* ctx, pdf_annot* annot) {
        bool accepted = false;
        runGuarded(ctx, [&] {
            if (pdf_widget_type(ctx, annot) != PDF_WIDGET_TYPE_TEXT || pdf_widget_is_readonly(ctx, annot))
                return;
            accepted = pdf_set_text_field_value(ctx, annot, utf8.constData()) != 0;
        });
        return accepted;
    });
}

bool PDFPage::toggleFormWidget(const PDFFormWidget& widget)
{
    return changeWidget(m_handle, widget, [&](fz_context* ctx, pdf_annot* annot) {
        bool toggled = false;
        runGuarded(ctx, [&] {
            const enum pdf_widget_type type = pdf_widget_type(ctx, annot);
            if ((type != PDF_WIDGET_TYPE_CHECKBOX && type != PDF_WIDGET_TYPE_RADIOBUTTON) || pdf_widget_is_readonly(ctx, annot))
                return;
            toggled = pdf_toggle_widget(ctx, annot) != 0;
        });
        return toggled;
    });
}

bool PDFPage::setFormFieldChoice(const PDFFormWidget& widget, const QStringList& values)
{
    if (widget.kind != PDFFormWidget::Kind::comboBox && widget.kind != PDFFormWidget::Kind::listBox)
        return false;
    if (values.size() > 1 && !widget.allowsMultipleSelection)
        return false;
    if (values.isEmpty() && widget.kind == PDFFormWidget::Kind::comboBox)
        return false;
    // The entries' positions go with the values (/I), for readers that mark the chosen rows by them.
    std::vector<int> indices;
    for (const QString& value : values) {
        const int index = widget.optionIndexOf(value);
        if (index < 0 && !(widget.isEditable && values.size() == 1))
            return false;
        if (index >= 0)
            indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
    std::vector<QByteArray> utf8;
    for (const QString& value : values) {
        const int index = widget.optionIndexOf(value);
        utf8.push_back((index >= 0 ? widget.options[static_cast<size_t>(index)].exportValue : value).toUtf8());
    }
    const bool changed = changeWidget(m_handle, widget, [&](fz_context* ctx, pdf_annot* annot) {
        bool accepted = false;
        runGuarded(ctx, [&] {
            const enum pdf_widget_type type = pdf_widget_type(ctx, annot);
            if ((type != PDF_WIDGET_TYPE_COMBOBOX && type != PDF_WIDGET_TYPE_LISTBOX) || pdf_widget_is_readonly(ctx, annot))
                return;
            pdf_obj* field = fieldOfWidget(ctx, pdf_annot_obj(ctx, annot));
            if (utf8.size() == 1) {
                // The engine's own setter runs the field's checks and sets every widget of the field.
                accepted = pdf_set_choice_field_value(ctx, annot, utf8.front().constData()) != 0;
            } else {
                if (utf8.empty()) {
                    pdf_dict_del(ctx, field, PDF_NAME(V));
                } else {
                    pdf_obj* array = pdf_dict_put_array(ctx, field, PDF_NAME(V), static_cast<int>(utf8.size()));
                    for (const QByteArray& value : utf8)
                        pdf_array_push_text_string(ctx, array, value.constData());
                }
                pdf_dirty_annot(ctx, annot);
                accepted = true;
            }
            if (!accepted)
                return;
            if (indices.empty() || type == PDF_WIDGET_TYPE_COMBOBOX) {
                pdf_dict_del(ctx, field, PDF_NAME(I));
            } else {
                pdf_obj* array = pdf_dict_put_array(ctx, field, PDF_NAME(I), static_cast<int>(indices.size()));
                for (const int index : indices)
                    pdf_array_push_int(ctx, array, index);
            }
        });
        return accepted;
    });
    if (!changed)
        return false;
    // The engine has drawn its look for every widget of the field on this page; draw ours over it.
    for (const PDFFormWidget& sibling : formWidgets()) {
        if (sibling.fieldName != widget.fieldName || sibling.kind != widget.kind)
            continue;
        changeWidget(m_handle, sibling, [&](fz_context* ctx, pdf_annot* annot) {
            drawChoiceLook(ctx, m_handle->core->document, annot, sibling);
            return true;
        });
    }
    return true;
}

bool PDFPage::scrollFormListBox(const PDFFormWidget& widget, int topIndex)
{
    if (widget.kind != PDFFormWidget::Kind::listBox || widget.isReadOnly)
        return false;
    const int top = std::clamp(topIndex, 0, widget.maximumTopIndex());
    if (top == widget.topIndex)
        return false;
    PDFFormWidget scrolled = widget;
    scrolled.topIndex = top;
    return changeWidget(m_handle, widget, [&](fz_context* ctx, pdf_annot* annot) {
        bool accepted = false;
        runGuarded(ctx, [&] {
            if (pdf_widget_type(ctx, annot) != PDF_WIDGET_TYPE_LISTBOX || pdf_widget_is_readonly(ctx, annot))
                return;
            pdf_dict_put_int(ctx, fieldOfWidget(ctx, pdf_annot_obj(ctx, annot)), PDF_NAME(TI), top);
            accepted = true;
        });
        if (accepted)
            drawChoiceLook(ctx, m_handle->core->document, annot, scrolled);
        return accepted;
    });
}

} // namespace trelk
