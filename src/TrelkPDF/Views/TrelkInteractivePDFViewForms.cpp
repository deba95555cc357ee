// Filling in the form fields of a page with the select tool: a click on a check box or radio
// button turns it on or off, a click on a text field opens an editor over the field. The values go
// into the document (and are saved with it); the session is marked dirty.

#include "Views/TrelkInteractivePDFView.h"

#include "Views/PDFCanvasView.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFError.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

namespace trelk {

bool TrelkInteractivePDFView::handleFormWidgetClick(const PDFPage& page, const QPointF& pagePoint)
{
    const std::optional<PDFFormWidget> widget = page.formWidgetAt(pagePoint);
    if (!widget || widget->isReadOnly)
        return false;
    switch (widget->kind) {
    case PDFFormWidget::Kind::checkBox:
    case PDFFormWidget::Kind::radioButton: {
        PDFPage target = page;
        bool toggled = false;
        try {
            toggled = target.toggleFormWidget(*widget);
        } catch (const PDFError&) {
            toggled = false;
        }
        if (toggled && m_session) {
            m_session->notifyDocumentChanged(true);
            setNeedsDisplay();
        }
        return true;
    }
    case PDFFormWidget::Kind::text:
        openFormFieldEditor(page, *widget);
        return true;
    case PDFFormWidget::Kind::other:
        break;
    }
    return false;
}

void TrelkInteractivePDFView::openFormFieldEditor(const PDFPage& page, const PDFFormWidget& widget)
{
    closeFormFieldEditor(true);
    const QRectF area = convertRectFromPage(widget.bounds, page);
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
    editor->setGeometry(area.toAlignedRect());
    editor->installEventFilter(this);
    m_formEditor = editor;
    m_formPage = page;
    m_formWidget = widget;
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
}

void TrelkInteractivePDFView::closeFormFieldEditor(bool commit)
{
    if (!m_formEditor)
        return;
    QWidget* editor = m_formEditor;
    m_formEditor = nullptr;
    editor->removeEventFilter(this);
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        text = line->text();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        text = plain->toPlainText();
    editor->hide();
    editor->deleteLater();
    PDFPage page = m_formPage;
    m_formPage = PDFPage();
    if (!commit || text == m_formWidget.value || !m_session || !document() || document() != m_session->document()
        || document()->indexForPage(page) < 0)
        return;
    bool accepted = false;
    try {
        accepted = page.setFormFieldText(m_formWidget, text);
    } catch (const PDFError&) {
        accepted = false;
    }
    if (accepted) {
        m_session->notifyDocumentChanged(true);
        setNeedsDisplay();
    }
}

bool TrelkInteractivePDFView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_formEditor) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (key->key() == Qt::Key_Escape) {
                closeFormFieldEditor(false);
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            // Return ends a one-line field; a multi-line field takes Ctrl+Return.
            if (isReturn && (qobject_cast<QLineEdit*>(m_formEditor) || (key->modifiers() & Qt::ControlModifier))) {
                closeFormFieldEditor(true);
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            closeFormFieldEditor(true);
        }
    }
    return PDFView::eventFilter(watched, event);
}

} // namespace trelk
