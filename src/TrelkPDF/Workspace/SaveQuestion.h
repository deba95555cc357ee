#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace trelk {

// A question put before a save that needs the user's word (a file changed by another program, a
// repaired or signed file) or after one that failed.
struct SaveQuestionText {
    QString text;
    QString informativeText;
    // The button that goes on with the save; none when the save cannot go on (it failed).
    QString proceedButton;
    // Whether "Save As…" is offered besides.
    bool offersSaveAs = true;
};

enum class SaveQuestionAnswer {
    proceed,
    saveAs,
    cancel,
};

// Asked while saving; the answer comes back only once the user has given it.
class SaveQuestion {
public:
    virtual ~SaveQuestion() = default;
    virtual SaveQuestionAnswer ask(const SaveQuestionText& question) = 0;
};

// The question as a modal message box with the proceed button (when there is one), "Save As…" (when
// offered) and "Cancel"; Escape and closing the box answer Cancel.
class MessageBoxSaveQuestion : public SaveQuestion {
public:
    explicit MessageBoxSaveQuestion(QWidget* parent = nullptr) : m_parent(parent) {}

    SaveQuestionAnswer ask(const SaveQuestionText& question) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace trelk
