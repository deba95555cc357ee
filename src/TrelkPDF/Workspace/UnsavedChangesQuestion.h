#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace trelk {

class TrelkDocumentSession;

enum class UnsavedChangesAnswer {
    save,
    dontSave,
    cancel,
};

// Asked before a tab with unsaved changes goes away (closing it, quitting). The answer comes
// back only once the user has given it.
class UnsavedChangesQuestion {
public:
    virtual ~UnsavedChangesQuestion() = default;
    virtual UnsavedChangesAnswer ask(const TrelkDocumentSession& session) = 0;
};

// The question as a modal message box with the buttons "Save", "Don't Save" and "Cancel";
// Escape and closing the box answer Cancel.
class MessageBoxUnsavedChangesQuestion : public UnsavedChangesQuestion {
public:
    explicit MessageBoxUnsavedChangesQuestion(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }
    UnsavedChangesAnswer ask(const TrelkDocumentSession& session) override;

    static QString questionText(const QString& displayName);
    static QString informativeText();

private:
    QPointer<QWidget> m_parent;
};

} // namespace trelk
