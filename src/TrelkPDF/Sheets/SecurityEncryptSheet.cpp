/*
 * Builds the encrypt sheet's form: three masked password rows, two permission boxes, an error line
 * and a locked notice. On save it checks the passwords, asks the workspace's file panel where to
 * write, and has the export engine build and write the encrypted bytes, then closes. refresh()
 * runs on each change signal from the session and turns saving off while the document is locked or
 * gone. The fields are wiped both in done() and in the destructor.
 */
#include "Sheets/SecurityEncryptSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFExportEngine.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelk {

namespace {

// The writer keeps at most this many bytes of a password; a longer one would be cut short silently
// and the copy would not open with what the user typed.
constexpr qsizetype maximumPasswordBytes = 127;

QLineEdit* passwordRow(QVBoxLayout* form, const QString& title, const QString& placeholder, const QString& objectName)
{
    QLineEdit* field = SheetParts::fieldRow(form, title, placeholder, objectName);
    // Masks the typed text; the row's caption and field are otherwise those of any form row.
    field->setEchoMode(QLineEdit::Password);
    return field;
}

QCheckBox* permissionBox(const QString& title, const QString& objectName)
{
    auto* box = new QCheckBox(title);
    box->setObjectName(objectName);
    // Each permission starts granted, so the user has to untick the ones to withhold.
    box->setChecked(true);
    box->setFont(SheetParts::font(13));
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; spacing: 6px; }").arg(TrelkWidgets::css(TrelkTheme::charcoalInk())));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Highlight, TrelkTheme::brushedGold());
    palette.setColor(QPalette::Base, TrelkTheme::paperWhite());
    box->setPalette(palette);
    return box;
}

} // namespace

SecurityEncryptSheet::SecurityEncryptSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent), m_workspace(workspace), m_session(session)
{
    QVBoxLayout* form = SheetParts::frame(this,
                                          {QStringLiteral("document-encrypt"), 18, QStringLiteral("Password-Protect & Encrypt PDF"),
                                           QStringLiteral("Encrypts with AES-256 User & Owner password protection"),
                                           QStringLiteral("Cancel")},
                                          QSize(470, 390));
    // Tighter than the design's 12 points: three rows and the permissions fill the fixed height.
    form->setSpacing(8);

    m_userPassword = passwordRow(form, QStringLiteral("Open Password (User Password)"), QStringLiteral("Required to open PDF"),
                              QStringLiteral("userPasswordField"));
    m_confirmUserPassword = passwordRow(form, QStringLiteral("Confirm Open Password"), QStringLiteral("Re-enter open password"),
                                     QStringLiteral("confirmPasswordField"));
    m_ownerPassword = passwordRow(form, QStringLiteral("Owner Password (Optional)"),
                               QStringLiteral("Controls permissions (defaults to Open Password)"), QStringLiteral("ownerPasswordField"));

    auto* permissions = new QVBoxLayout;
    permissions->setSpacing(4);
    permissions->setContentsMargins(0, 4, 0, 0);
    permissions->addWidget(SheetParts::caption(QStringLiteral("Recipient Permissions")));
    m_allowPrinting = permissionBox(QStringLiteral("Allow Printing"), QStringLiteral("allowPrintingBox"));
    m_allowCopying = permissionBox(QStringLiteral("Allow Copying Text && Graphics"), QStringLiteral("allowCopyingBox"));
    permissions->addWidget(m_allowPrinting);
    permissions->addWidget(m_allowCopying);
    form->addLayout(permissions);

    m_errorLine = SheetParts::plainLabel(QString(), 12, QFont::Medium, TrelkTheme::redactCrimson());
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    form->addWidget(m_errorLine);
    m_lockedNotice = SheetParts::label(QStringLiteral("This document is locked. Unlock it before saving an encrypted copy."), 12,
                                       QFont::Medium, TrelkTheme::redactCrimson());
    m_lockedNotice->setObjectName(QStringLiteral("lockedNotice"));
    form->addWidget(m_lockedNotice);

    form->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_saveButton = new QPushButton(QStringLiteral("Save Encrypted PDF..."));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &SecurityEncryptSheet::saveEncrypted);
    buttons->addWidget(m_saveButton);
    form->addLayout(buttons);

    SheetParts::useInterfaceFontOnButtons(this);
    // Hides the empty error line from the start so that it takes no room until a message arrives.
    showError(std::nullopt);
    if (m_session)
        connect(m_session, &TrelkDocumentSession::changed, this, &SecurityEncryptSheet::refresh);
    // Sets the starting state by hand, since the connection above only reacts to later changes.
    refresh();
}

SecurityEncryptSheet::~SecurityEncryptSheet()
{
    clearPasswords();
}

void SecurityEncryptSheet::done(int result)
{
    // Each way of closing the sheet (save, Cancel, Escape) passes through done(), so the passwords
    // are wiped before the sheet hides, not only when it is destroyed.
    clearPasswords();
    QDialog::done(result);
}

void SecurityEncryptSheet::clearPasswords()
{
    for (QLineEdit* field : {m_userPassword, m_confirmUserPassword, m_ownerPassword})
        field->clear();
}

void SecurityEncryptSheet::showError(const std::optional<QString>& message)
{
    // Visibility follows whether a message exists, so an empty string passed as a message still
    // shows a blank line.
    m_errorLine->setVisible(message.has_value());
    m_errorLine->setText(message.value_or(QString()));
}

void SecurityEncryptSheet::refresh()
{
    // A session that has gone counts as locked, so the button stays off rather than acting on
    // nothing.
    const bool locked = !m_session || m_session->isLocked();
    m_lockedNotice->setVisible(locked);
    m_saveButton->setEnabled(!locked);
}

void SecurityEncryptSheet::saveEncrypted()
{
    // Clears any message from the last attempt, so only the outcome of this attempt is shown.
    showError(std::nullopt);
    // Repeats refresh()'s test because the session pointer empties when the session is destroyed,
    // whatever the button's state.
    if (!m_session || m_session->isLocked())
        return;
    const QString userPassword = m_userPassword->text();
    const QString ownerPassword = m_ownerPassword->text();
    // An empty owner password passes; only the open password is required.
    if (userPassword.isEmpty()) {
        showError(QStringLiteral("Please enter an Open Password."));
        return;
    }
    if (userPassword != m_confirmUserPassword->text()) {
        showError(QStringLiteral("Passwords do not match."));
        return;
    }
    // Counts UTF-8 bytes, not characters: 64 copies of "é" are only 64 characters but 128 bytes,
    // so they are refused.
    if (userPassword.toUtf8().size() > maximumPasswordBytes || ownerPassword.toUtf8().size() > maximumPasswordBytes) {
        showError(QStringLiteral("Passwords can be at most 127 bytes long."));
        return;
    }

    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveEncryptedCopy;
    request.title = QStringLiteral("Save Encrypted PDF");
    request.nameFilters = {SheetParts::pdfNameFilter()};
    // A document shown as "Report.pdf" is offered as "Report (Encrypted).pdf".
    request.proposedName = SheetParts::deletingPathExtension(m_session->displayName()) + QStringLiteral(" (Encrypted).pdf");
    request.directory = SheetParts::saveFolder(*m_session);
    const QString path = m_workspace.panels().chooseFileToSave(request);
    // The file panel is modal and the session can be destroyed while it is open, so the pointer is
    // checked again after it returns.
    if (path.isEmpty() || !m_session)
        return;

    try {
        // The encrypted file is built in memory and only then written, so a failure while
        // encrypting leaves nothing on disk.
        const QByteArray bytes = PDFExportEngine::encryptedPDFData(*m_session->document(), userPassword, ownerPassword,
                                                                   m_allowPrinting->isChecked(), m_allowCopying->isChecked());
        PDFExportEngine::writeFileAtomically(path, bytes);
    } catch (const std::exception& error) {
        // Errors from either step stay on the sheet, and the fields are kept so the user can try
        // again.
        showError(SheetParts::errorDescription(error));
        return;
    }
    // The status line shows only the file's name, not its folder.
    m_session->flashStatus(QStringLiteral("Saved AES-256 encrypted PDF: ") + QFileInfo(path).fileName());
    accept();
}

} // namespace trelk
