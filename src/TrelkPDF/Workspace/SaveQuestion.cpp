/*
 * Builds the save question as a warning message box from a SaveQuestionText. The proceed and
 * alternative buttons appear only when their texts are set, Save As only when it is offered, and
 * Cancel always. The box waits its turn in the window's modal queue when it has a parent. The
 * button clicked, compared by pointer, gives the answer.
 */
#include "Workspace/SaveQuestion.h"

#include "Widgets/ModalQueue.h"
#include "Widgets/TrelkWidgets.h"

#include <QMessageBox>
#include <QPushButton>

namespace trelk {

SaveQuestionAnswer MessageBoxSaveQuestion::ask(const SaveQuestionText& question)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(QStringLiteral("TrelkPDF"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setText(question.text);
    TrelkWidgets::setPlainInformativeText(&box, question.informativeText);
    // An empty button text leaves that button out and its pointer null, so the checks after exec
    // can never match it.
    QPushButton* proceed = nullptr;
    if (!question.proceedButton.isEmpty())
        proceed = box.addButton(question.proceedButton, QMessageBox::DestructiveRole);
    QPushButton* alternative = nullptr;
    if (!question.alternativeButton.isEmpty())
        alternative = box.addButton(question.alternativeButton, QMessageBox::DestructiveRole);
    QPushButton* saveAs = nullptr;
    if (question.offersSaveAs)
        saveAs = box.addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole);
    // Cancel is always present; it is the fallback default when there is neither a default proceed
    // button nor Save As.
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return never gives up anything on its own: it saves elsewhere, waits, or does nothing.
    box.setDefaultButton(proceed && question.proceedIsDefault ? proceed : saveAs ? saveAs : cancel);
    box.setEscapeButton(cancel);
    // In its turn after an alert or sheet over the window.
    if (m_parent)
        ModalQueue::of(m_parent)->exec(box);
    else
        box.exec();
    if (proceed && box.clickedButton() == proceed)
        return SaveQuestionAnswer::proceed;
    if (alternative && box.clickedButton() == alternative)
        return SaveQuestionAnswer::alternative;
    if (saveAs && box.clickedButton() == saveAs)
        return SaveQuestionAnswer::saveAs;
    // Reached for Cancel, for Escape and for closing the box without a button.
    return SaveQuestionAnswer::cancel;
}

} // namespace trelk
