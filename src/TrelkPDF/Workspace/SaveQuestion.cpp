#include "Workspace/SaveQuestion.h"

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
    QPushButton* proceed = nullptr;
    if (!question.proceedButton.isEmpty())
        proceed = box.addButton(question.proceedButton, QMessageBox::DestructiveRole);
    QPushButton* saveAs = question.offersSaveAs ? box.addButton(QStringLiteral("Save As\u2026"), QMessageBox::AcceptRole) : nullptr;
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(saveAs ? saveAs : proceed);
    box.setEscapeButton(cancel);
    box.exec();
    if (proceed && box.clickedButton() == proceed)
        return SaveQuestionAnswer::proceed;
    if (saveAs && box.clickedButton() == saveAs)
        return SaveQuestionAnswer::saveAs;
    return SaveQuestionAnswer::cancel;
}

} // namespace trelk
