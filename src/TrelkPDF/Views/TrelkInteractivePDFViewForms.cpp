// Filling in the form fields of a page with the select tool: a click on a check box or radio
// button turns it on or off, a click on a text field opens an editor over the field, a click on a
// combo box opens its list, and a click on a list box row chooses that entry (Ctrl adds or removes
// it where the field takes several). The values go into the document (and are saved with it), each
// change one undo step of the session. Signature fields are not signed here.

#include "Views/TrelkInteractivePDFView.h"

#include "Views/PDFCanvasView.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFError.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace trelk {

namespace {

// A combo box that says when its list closes, chosen from or not.
class FormChoiceComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> onPopupHidden;

    void hidePopup() override
    {
        QComboBox::hidePopup();
        if (onPopupHidden)
            onPopupHidden();
    }
};

// The values a combo box editor holds: the chosen entry's export value, or the typed text.
QStringList choiceOf(const QComboBox& combo, const PDFFormWidget& widget)
{
    const int index = combo.currentIndex();
    if (combo.isEditable()) {
        const QString text = combo.currentText();
        if (index >= 0 && combo.itemText(index) == text)
            return {combo.itemData(index).toString()};
        // A typed text that is an entry's text chooses that entry.
        const int entry = combo.findText(text, Qt::MatchExactly);
        if (entry >= 0)
            return {combo.itemData(entry).toString()};
        return text.isEmpty() ? widget.selectedValues : QStringList{text};
    }
    return index >= 0 ? QStringList{combo.itemData(index).toString()} : widget.selectedValues;
}

} // namespace

bool TrelkInteractivePDFView::handleFormWidgetClick(const PDFPage& page, const QPointF& pagePoint,
                                                    Qt::KeyboardModifiers modifiers)
{
    const std::optional<PDFFormWidget> widget = page.formWidgetAt(pagePoint);
    if (!widget)
        return false;
    // No certificate signing here: the field stays as it is, signed or not.
    if (widget->kind == PDFFormWidget::Kind::signature) {
        if (m_session)
            m_session->flashStatus(QStringLiteral("Signature fields can't be signed here"));
        return true;
    }
    if (widget->isReadOnly)
        return false;
    switch (widget->kind) {
    case PDFFormWidget::Kind::checkBox:
    case PDFFormWidget::Kind::radioButton: {
        if (applyFormEdit(page, [&](PDFPage& target) { return target.toggleFormWidget(*widget); }))
            setNeedsDisplay();
        return true;
    }
    case PDFFormWidget::Kind::text:
        openFormFieldEditor(page, *widget);
        return true;
    case PDFFormWidget::Kind::comboBox:
        openFormChoiceEditor(page, *widget);
        return true;
    case PDFFormWidget::Kind::listBox:
        chooseListBoxEntry(page, *widget, pagePoint, modifiers);
        return true;
    case PDFFormWidget::Kind::signature:
    case PDFFormWidget::Kind::other:
        break;
    }
    return false;
}

QRect TrelkInteractivePDFView::formEditorRect(const PDFPage& page, const PDFFormWidget& widget) const
{
    // Bounds are the field's own, unturned size: on a turned page the editor keeps them upright.
    QRectF area(QPointF(), widget.bounds.size() * scaleFactor());
    area.moveCenter(convertRectFromPage(widget.bounds, page).center());
    return area.toAlignedRect();
}

void TrelkInteractivePDFView::openFormFieldEditor(const PDFPage& page, const PDFFormWidget& widget)
{
    closeFormFieldEditor(true);
    const QRect area = formEditorRect(page, widget);
    // The field's own text size at the current zoom; fields that fit their text get a size that fits.
    const double fontSize = widget.fontSize > 0 ? widget.fontSize * scaleFactor()
                                                : std::clamp(area.height() * (widget.isMultiline ? 0.3 : 0.6), 8.0, 24.0);
    QWidget* editor = nullptr;
    if (widget.isMultiline) {
        auto* text = new QPlainTextEdit(viewport());
        text->setPlainText(widget.value);
        text->moveCursor(QTextCursor::End);
        editor = text;
    } else {
        auto* line = new QLineEdit(viewport());
        line->setText(widget.value);
        line->setFrame(false);
        editor = line;
    }
    QFont font = editor->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    editor->setFont(font);
    editor->setStyleSheet(QStringLiteral("background-color: #eef3ff; color: #000000; border: 1px solid #5a7bd8;"));
    editor->setGeometry(area);
    editor->installEventFilter(this);
    m_formEditor = editor;
    m_formPage = page;
    m_formWidget = widget;
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
}

void TrelkInteractivePDFView::openFormChoiceEditor(const PDFPage& page, const PDFFormWidget& widget)
{
    closeFormFieldEditor(true);
    auto* combo = new FormChoiceComboBox(viewport());
    combo->setEditable(widget.isEditable);
    combo->setInsertPolicy(QComboBox::NoInsert);
    for (const PDFFormChoiceOption& option : widget.options)
        combo->addItem(option.displayText, option.exportValue);
    const int current = widget.optionIndexOf(widget.value);
    combo->setCurrentIndex(current);
    if (widget.isEditable && current < 0)
        combo->setEditText(widget.value);
    const QRect area = formEditorRect(page, widget);
    const double fontSize = widget.fontSize > 0 ? widget.fontSize * scaleFactor() : std::clamp(area.height() * 0.6, 8.0, 24.0);
    QFont font = combo->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    combo->setFont(font);
    // At least as tall as its text, so the field stays readable when zoomed far out.
    combo->setGeometry(area.adjusted(0, 0, 0, std::max(0, combo->sizeHint().height() - area.height())));
    combo->installEventFilter(this);
    if (QLineEdit* line = combo->lineEdit())
        line->installEventFilter(this);
    m_formEditor = combo;
    m_formPage = page;
    m_formWidget = widget;

    // Choosing from the list puts the entry in at once.
    connect(combo, &QComboBox::activated, this, [this, combo](int) {
        if (m_formEditor != combo)
            return;
        closeFormFieldEditor(true);
        setFocus(Qt::OtherFocusReason);
    });
    // A list closed without a choice leaves a fixed list as it was; an editable one stays open for typing.
    if (!widget.isEditable) {
        QPointer<QComboBox> watched(combo);
        combo->onPopupHidden = [this, watched] {
            QTimer::singleShot(0, this, [this, watched] {
                if (watched && m_formEditor == watched.data()) {
                    closeFormFieldEditor(false);
                    setFocus(Qt::OtherFocusReason);
                }
            });
        };
    }
    combo->show();
    combo->setFocus(Qt::MouseFocusReason);
    combo->showPopup();
}

void TrelkInteractivePDFView::chooseListBoxEntry(const PDFPage& page, const PDFFormWidget& widget, const QPointF& pagePoint,
                                                 Qt::KeyboardModifiers modifiers)
{
    closeFormFieldEditor(true);
    const std::optional<int> index = widget.listOptionIndexAt(pagePoint);
    if (!index)
        return;
    const QString value = widget.options[static_cast<size_t>(*index)].exportValue;
    QStringList values{value};
    if (widget.allowsMultipleSelection && (modifiers & Qt::ControlModifier)) {
        values = widget.selectedValues;
        if (values.contains(value))
            values.removeAll(value);
        else
            values.append(value);
        // Chosen entries are kept in the list's order.
        std::sort(values.begin(), values.end(), [&](const QString& a, const QString& b) {
            return widget.optionIndexOf(a) < widget.optionIndexOf(b);
        });
    }
    applyFormChoice(page, widget, values);
}

bool TrelkInteractivePDFView::applyFormChoice(PDFPage page, const PDFFormWidget& widget, const QStringList& values)
{
    if (values == widget.selectedValues)
        return false;
    const bool accepted = applyFormEdit(page, [&](PDFPage& target) { return target.setFormFieldChoice(widget, values); });
    if (accepted)
        setNeedsDisplay();
    return accepted;
}

bool TrelkInteractivePDFView::applyFormEdit(const PDFPage& page, const std::function<bool(PDFPage&)>& change)
{
    if (!m_session || !document() || document() != m_session->document())
        return false;
    try {
        return m_session->editFormField(page, change);
    } catch (const PDFError&) {
        return false;
    }
}

void TrelkInteractivePDFView::wheelEvent(QWheelEvent* event)
{
    // Over a list box that can scroll that way, the wheel scrolls its rows rather than the page.
    const int delta = event->angleDelta().y();
    PDFPage page;
    const std::optional<PDFFormWidget> list = delta != 0 && !(event->modifiers() & Qt::ControlModifier) && m_session
            && m_session->activeTool() == MarkupTool::select
        ? scrollableListBoxAt(event->position(), delta < 0 ? 1 : -1, page)
        : std::nullopt;
    if (!list) {
        m_listWheelRemainder = 0;
        PDFView::wheelEvent(event);
        return;
    }
    event->accept();
    // Small turns (touchpads) add up to whole rows; turning down shows later entries.
    const int total = m_listWheelRemainder + delta;
    const int rows = -total / 120;
    m_listWheelRemainder = total + rows * 120;
    if (rows == 0)
        return;
    closeFormFieldEditor(true);
    bool scrolled = false;
    try {
        scrolled = page.scrollFormListBox(*list, list->topIndex + rows);
    } catch (const PDFError&) {
        scrolled = false;
    }
    // Which entry a list shows first is kept with the file, but is no change of what it holds.
    if (scrolled) {
        m_session->notifyDocumentChanged(false);
        setNeedsDisplay();
    }
}

std::optional<PDFFormWidget> TrelkInteractivePDFView::scrollableListBoxAt(const QPointF& viewPoint, int direction,
                                                                          PDFPage& page) const
{
    page = pageForPoint(viewPoint, false);
    if (!page)
        return std::nullopt;
    const std::optional<PDFFormWidget> widget = page.formWidgetAt(convertPointToPage(viewPoint, page));
    if (!widget || widget->kind != PDFFormWidget::Kind::listBox || widget->isReadOnly)
        return std::nullopt;
    const bool canScroll = direction > 0 ? widget->topIndex < widget->maximumTopIndex() : widget->topIndex > 0;
    return canScroll ? widget : std::nullopt;
}

bool TrelkInteractivePDFView::isPartOfFormEditor(const QObject* object) const
{
    if (!m_formEditor || !object)
        return false;
    if (object == m_formEditor)
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(m_formEditor.data());
    return combo && combo->lineEdit() && object == combo->lineEdit();
}

void TrelkInteractivePDFView::closeFormFieldEditor(bool commit)
{
    if (!m_formEditor)
        return;
    QWidget* editor = m_formEditor;
    m_formEditor = nullptr;
    editor->removeEventFilter(this);
    QString text;
    std::optional<QStringList> choice;
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        text = line->text();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        text = plain->toPlainText();
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        if (combo->lineEdit())
            combo->lineEdit()->removeEventFilter(this);
        choice = choiceOf(*combo, m_formWidget);
    }
    editor->hide();
    editor->deleteLater();
    PDFPage page = m_formPage;
    m_formPage = PDFPage();
    if (!commit)
        return;
    if (choice) {
        applyFormChoice(page, m_formWidget, *choice);
        return;
    }
    if (text == m_formWidget.value)
        return;
    const PDFFormWidget widget = m_formWidget;
    if (applyFormEdit(page, [&](PDFPage& target) { return target.setFormFieldText(widget, text); }))
        setNeedsDisplay();
}

bool TrelkInteractivePDFView::eventFilter(QObject* watched, QEvent* event)
{
    if (isPartOfFormEditor(watched)) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (key->key() == Qt::Key_Escape) {
                closeFormFieldEditor(false);
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Return ends a one-line field or a typed choice; a multi-line field takes Ctrl+Return.
            const bool isMultiline = qobject_cast<QPlainTextEdit*>(m_formEditor) != nullptr;
            if (isReturn && (!isMultiline || (key->modifiers() & Qt::ControlModifier))) {
                closeFormFieldEditor(true);
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A combo box's own list takes the focus while it is open.
            const auto* combo = qobject_cast<const QComboBox*>(m_formEditor.data());
            QWidget* focus = QApplication::focusWidget();
            const bool intoList = combo
                && (combo->view()->isVisible() || (focus && combo->view()->window()->isAncestorOf(focus)));
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason && !intoList)
                closeFormFieldEditor(true);
        }
    }
    return PDFView::eventFilter(watched, event);
}

} // namespace trelk
