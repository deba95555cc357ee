#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <deque>

class QWidget;

namespace trelk {

// The alerts, questions and sheets over one window, shown one at a time in the order they were
// asked for: a dialog asked for while another shows waits until that one has finished (a second
// dialog over the first would take neither the keyboard nor the user's eye). Each takes the
// keyboard when it shows. A waiting dialog that finishes or is deleted before its turn is dropped.
class ModalQueue : public QObject {
    Q_OBJECT

public:
    // The queue of `widget`'s window, made on first use.
    static ModalQueue* of(QWidget* widget);

    // Shows the dialog, modal to its window unless it says otherwise, now or in its turn.
    void present(QDialog* dialog);
    // present(), then waits in an event loop of its own until the dialog has finished; its result.
    int exec(QDialog& dialog);

    // The dialog shown, or null; whether a dialog waits for its turn.
    QDialog* current() const { return m_current; }
    bool isWaiting(const QDialog* dialog) const;

signals:
    // The last dialog finished and none waits.
    void idle();

private:
    explicit ModalQueue(QWidget* window);
    void showNext();

    QPointer<QDialog> m_current;
    std::deque<QPointer<QDialog>> m_waiting;
};

} // namespace trelk
