// Form field widgets of a page: reading their values and filling them in.

#include "PDF/PDFFormWidget.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFPage.h"

#include <QRegularExpression>
#include <QStringList>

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
};

PDFFormWidget::Kind kindOf(int type)
{
    switch (type) {
    case PDF_WIDGET_TYPE_TEXT: return PDFFormWidget::Kind::text;
    case PDF_WIDGET_TYPE_CHECKBOX: return PDFFormWidget::Kind::checkBox;
    case PDF_WIDGET_TYPE_RADIOBUTTON: return PDFFormWidget::Kind::radioButton;
    default: return PDFFormWidget::Kind::other;
    }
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

// Runs `change` on the widget named by `target` on the loaded page, then draws the page's widgets
// again. False when the page no longer has that widget or `change` refuses.
bool changeWidget(const std::shared_ptr<PDFPageHandle>& handle, const PDFFormWidget& target,
                  const std::function<bool(fz_context*, pdf_annot*)>& change)
{
    if (!handle || handle->core->isLocked)
        return false;
    PDFDocumentCore& core = *handle->core;
    fz_context* ctx = core.ctx();
    bool changed = false;
    withLoadedPage(core, handle->object, [&](pdf_page* page) {
        pdf_annot* found = nullptr;
        runGuarded(ctx, [&] {
            for (pdf_annot* widget = pdf_first_widget(ctx, page); widget; widget = pdf_next_widget(ctx, widget)) {
                if (pdf_to_num(ctx, pdf_annot_obj(ctx, widget)) == target.objectNumber) {
                    found = widget;
                    break;
                }
            }
        });
        if (!found)
            return;
        changed = change(ctx, found);
        if (changed)
            runGuarded(ctx, [&] { pdf_update_page(ctx, page); });
    });
    if (changed)
        pageChanged(core, handle->object);
    return changed;
}

} // namespace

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
                        raw.push_back(entry); // reserved: no allocation inside the guard
                        raw.back().name = pdf_field_name(ctx, object);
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
                widget.isMultiline = entry.flags & PDF_TX_FIELD_IS_MULTILINE;
                widget.fontSize = fontSizeFromDefaultAppearance(QString::fromUtf8(entry.defaultAppearance ? entry.defaultAppearance : ""));
                if (widget.kind == PDFFormWidget::Kind::checkBox || widget.kind == PDFFormWidget::Kind::radioButton) {
                    const QByteArray state(entry.appearanceState ? entry.appearanceState : "");
                    widget.isChecked = !state.isEmpty() && state != "Off";
                    widget.value = widget.isChecked ? QString::fromUtf8(state) : QStringLiteral("Off");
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

} // namespace trelk
