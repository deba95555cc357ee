#include "Workspace/SaveQuestion.h"

#include "Widgets/ModalQueue.h"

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
    box.setInformativeText(question.informativeText);
    QPushButton* proceed = nullptr;
    if (!question.proceedButton.isEmpty())
        proceed = box.addButton(question.proceedButton, QMessageBox::DestructiveRole);
    QPushButton* saveAs = box.addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveAs);
    box.setEscapeButton(cancel);
    // In its turn after an alert or sheet over the window.
    if (m_parent)
        ModalQueue::of(m_parent)->exec(box);
    else
        box.exec();
    if (proceed && box.clickedButton() == proceed)
        return SaveQuestionAnswer::proceed;
    if (box.clickedButton() == saveAs)
        return SaveQuestionAnswer::saveAs;
    return SaveQuestionAnswer::cancel;
}

} // namespace trelk
