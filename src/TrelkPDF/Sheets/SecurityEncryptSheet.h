#pragma once

#include <QDialog>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace trelk {

class AppWorkspaceState;
class TrelkDocumentSession;

// "Password-Protect & Encrypt PDF": saves an AES-256 encrypted copy of the active document with an
// open password, an optional owner password and the printing and copying permissions. The open
// document is not changed. Passwords stay in the masked fields while the sheet is open and go
// only to the engine; they are cleared when the sheet closes and never shown or written anywhere.
class SecurityEncryptSheet : public QDialog {
    Q_OBJECT
public:
    SecurityEncryptSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~SecurityEncryptSheet() override;

    void done(int result) override;

private:
    void saveEncrypted();
    void showError(const std::optional<QString>& message);
    void refresh();
    void clearPasswords();

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;

    QLineEdit* m_userPassword = nullptr;
    QLineEdit* m_confirmUserPassword = nullptr;
    QLineEdit* m_ownerPassword = nullptr;
    QCheckBox* m_allowPrinting = nullptr;
    QCheckBox* m_allowCopying = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_lockedNotice = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace trelk
