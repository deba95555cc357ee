#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace trelk {

class DocumentCommands;
class TrelkDocumentSession;

enum class RunningCommandAnswer {
    // The commands ended while the question waited: closing goes on with what they made.
    finished,
    // The user stops them: closing goes on without what they would have made.
    stop,
    // The user keeps the tab (or the program) open; the commands go on.
    cancel,
};

// Put when a tab closes, or the program quits, while commands are still changing what it holds
// (DocumentCommands::isBusyBeforeClosing): it waits for them, showing their progress, and lets the
// user stop them or keep the tab. The answer comes back once the commands have ended or the user
// has answered.
class RunningCommandQuestion {
public:
    virtual ~RunningCommandQuestion() = default;
    // `closing`: the tab that closes; null when the program quits.
    virtual RunningCommandAnswer waitFor(DocumentCommands& commands, TrelkDocumentSession* closing) = 0;
};

// The question as a modal dialog: what is still under way, its progress line over a busy bar, and
// the buttons "Stop and Close" ("Stop and Quit" when the program quits) and "Cancel"; Escape and
// closing the dialog answer Cancel. It closes itself when the commands end.
class DialogRunningCommandQuestion : public RunningCommandQuestion {
public:
    explicit DialogRunningCommandQuestion(QWidget* parent = nullptr) : m_parent(parent) {}

    RunningCommandAnswer waitFor(DocumentCommands& commands, TrelkDocumentSession* closing) override;

    static QString informativeText(bool quitting);

private:
    QPointer<QWidget> m_parent;
};

} // namespace trelk
