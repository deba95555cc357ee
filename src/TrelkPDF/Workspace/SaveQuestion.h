#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace trelk {

// A question put before a save that needs the user's word (a file changed by another program, a
// repaired or signed file, a copy that cannot keep the document's password) or after one that failed.
struct SaveQuestionText {
    QString text;
    QString informativeText;
    // The button that goes on with the save; none when the save cannot go on (it failed).
    QString proceedButton;
    // A second way to go on with the save, when there is one.
    QString alternativeButton;
    // Whether "Save As…" is offered: not when the question is what to write, wherever it goes.
    bool offersSaveAs = true;
    // Whether Return answers with the proceed button; only where proceeding gives up nothing.
    bool proceedIsDefault = false;
};

enum class SaveQuestionAnswer {
    proceed,
    alternative,
    saveAs,
    cancel,
};

// Asked while saving; the answer comes back only once the user has given it.
class SaveQuestion {
public:
    virtual ~SaveQuestion() = default;
    virtual SaveQuestionAnswer ask(const SaveQuestionText& question) = 0;
};

// The question as a modal message box with the proceed buttons (when there are any), "Save As…"
// (when offered) and "Cancel"; Escape and closing the box answer Cancel.
class MessageBoxSaveQuestion : public SaveQuestion {
public:
    explicit MessageBoxSaveQuestion(QWidget* parent = nullptr) : m_parent(parent) {}

    SaveQuestionAnswer ask(const SaveQuestionText& question) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace trelk
