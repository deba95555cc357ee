/*
 * Asks about unsaved changes in a warning message box that names the tab's document, with the
 * buttons Save, Don't Save and Cancel. When a parent is set, the box waits its turn in that
 * window's modal queue. The button clicked, compared by pointer, gives the answer.
 */
#include "Workspace/UnsavedChangesQuestion.h"

#include "Document/TrelkDocumentSession.h"
#include "Widgets/ModalQueue.h"

#include <QMessageBox>
#include <QPushButton>

namespace trelk {

QString MessageBoxUnsavedChangesQuestion::questionText(const QString& displayName)
{
    // Example: the display name report.pdf gives "Do you want to save the changes you made to
    // “report.pdf”?".
    return QStringLiteral("Do you want to save the changes you made to \u201C%1\u201D?").arg(displayName);
}

QString MessageBoxUnsavedChangesQuestion::informativeText()
{
    return QStringLiteral("Your changes will be lost if you don't save them.");
}

UnsavedChangesAnswer MessageBoxUnsavedChangesQuestion::ask(const TrelkDocumentSession& session)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(QStringLiteral("TrelkPDF"));
    box.setIcon(QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(questionText(session.displayName()));
    box.setInformativeText(informativeText());
    // Alt+S and Alt+D answer from the keyboard; Escape cancels.
    QPushButton* save = box.addButton(QStringLiteral("&Save"), QMessageBox::AcceptRole);
    QPushButton* dontSave = box.addButton(QStringLiteral("&Don't Save"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Save is the default, so Return saves.
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    // In its turn after an alert or sheet over the window.
    if (m_parent)
        ModalQueue::of(m_parent)->exec(box);
    else
        box.exec();
    if (box.clickedButton() == save)
        return UnsavedChangesAnswer::save;
    if (box.clickedButton() == dontSave)
        return UnsavedChangesAnswer::dontSave;
    // Reached for Cancel, for Escape and for closing the box without a button.
    return UnsavedChangesAnswer::cancel;
}

} // namespace trelk
