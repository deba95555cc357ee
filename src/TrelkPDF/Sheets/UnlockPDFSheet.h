#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelk {

class AppWorkspaceState;
class TrelkDocumentSession;

// "Password Required": asks for the password of a document that opened locked and unlocks its
// session in place. A wrong password keeps the sheet open with "Incorrect password. Please try
// again."; the password is never shown, stored or written anywhere and is cleared on closing.
class UnlockPDFSheet : public QDialog {
    Q_OBJECT
public:
    UnlockPDFSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~UnlockPDFSheet() override;

    bool failedAttempt() const { return m_failedAttempt; }

    void done(int result) override;

private:
    void attemptUnlock();

    QPointer<TrelkDocumentSession> m_session;
    bool m_failedAttempt = false;

    QLineEdit* m_password = nullptr;
    QLabel* m_failureLine = nullptr;
};

} // namespace trelk
