/*
 * Shows the dialogs over one window one at a time, in the order they were presented. of() finds or
 * makes the one queue that is a direct child of the window, so it goes away with the window.
 * present appends to m_waiting; showNext moves the first living entry into m_current. Each
 * dialog's finished and destroyed signals advance the queue or drop the dialog from it.
 */
#include "Widgets/ModalQueue.h"

#include <QEventLoop>
#include <QWidget>

#include <algorithm>

namespace trelk {

ModalQueue::ModalQueue(QWidget* window)
    : QObject(window)
{
}

ModalQueue* ModalQueue::of(QWidget* widget)
{
    QWidget* window = widget->window();
    // Direct children only: the queue of a nested top-level window, such as a dialog, is not taken
    // for this one.
    if (auto* queue = window->findChild<ModalQueue*>(QString(), Qt::FindDirectChildrenOnly))
        return queue;
    return new ModalQueue(window);
}

bool ModalQueue::isWaiting(const QDialog* dialog) const
{
    return std::any_of(m_waiting.begin(), m_waiting.end(), [&](const QPointer<QDialog>& waiting) { return waiting == dialog; });
}

void ModalQueue::present(QDialog* dialog)
{
    // Presenting twice is ignored, so the signal handlers below are never connected twice for a
    // dialog.
    if (!dialog || dialog == m_current || isWaiting(dialog))
        return;
    if (dialog->windowModality() == Qt::NonModal)
        dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_current == dialog) {
            m_current = nullptr;
            showNext();
        } else {
            std::erase(m_waiting, QPointer<QDialog>(dialog));
        }
    });
    // Deleted without finishing: its turn passes. (A widget says so before its guards are cleared.)
    connect(dialog, &QObject::destroyed, this, [this, dialog] {
        std::erase_if(m_waiting, [dialog](const QPointer<QDialog>& waiting) { return waiting.isNull() || waiting == dialog; });
        if (m_current == dialog || !m_current) {
            m_current = nullptr;
            showNext();
        }
    });
    m_waiting.push_back(dialog);
    if (!m_current)
        showNext();
}

int ModalQueue::exec(QDialog& dialog)
{
    QEventLoop loop;
    connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    present(&dialog);
    // The loop runs only while the dialog shows or waits; otherwise no finished signal would come
    // to end it.
    if (dialog.isVisible() || isWaiting(&dialog))
        loop.exec(QEventLoop::DialogExec);
    return dialog.result();
}

void ModalQueue::showNext()
{
    // Skips the entries whose dialogs were deleted and whose guards are now null.
    while (!m_current && !m_waiting.empty()) {
        m_current = m_waiting.front();
        m_waiting.pop_front();
    }
    if (!m_current) {
        emit idle();
        return;
    }
    QDialog* dialog = m_current;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace trelk
