/*
 * Builds a modal dialog that asks for the password of an encrypted document and hands it to the
 * session's unlock call. Return in the field and the Unlock button both go through attemptUnlock,
 * which accepts the dialog on success and otherwise shows the failure line and sets the flag that
 * failedAttempt reports. The typed text is cleared both when the dialog finishes and when it is
 * destroyed.
 */
#include "Sheets/UnlockPDFSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelk {

UnlockPDFSheet::UnlockPDFSheet(AppWorkspaceState&, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setWindowTitle(QStringLiteral("Password Required"));
    setModal(true);
    SheetParts::useInterfaceFont(this);
    setFixedWidth(360);
    TrelkWidgets::setBackground(this, TrelkTheme::alabasterCanvas());

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    // With a fixed size constraint the dialog resizes itself to its contents, so it grows when the
    // hidden failure line later becomes visible.
    stack->setSizeConstraint(QLayout::SetFixedSize);

    auto* icon = new QLabel;
    icon->setPixmap(SheetParts::tintedIcon(QStringLiteral("object-locked"), TrelkTheme::brushedGold(), 40));
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addWidget(SheetParts::label(QStringLiteral("Password Required"), 16, QFont::Bold, TrelkTheme::charcoalInk()), 0,
                     Qt::AlignHCenter);
    // The session may already be gone (it is held through a QPointer), in which case the sentence
    // shows an empty name.
    const QString name = m_session ? m_session->displayName() : QString();
    QLabel* explanation = SheetParts::plainLabel(QStringLiteral("'%1' is encrypted. Enter its password to unlock.").arg(name), 12.5,
                                                 QFont::Normal, TrelkTheme::warmMutedInk());
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setAlignment(Qt::AlignHCenter);
    explanation->setWordWrap(true);
    explanation->setFixedWidth(320);
    stack->addWidget(explanation, 0, Qt::AlignHCenter);

    m_password = SheetParts::textField(QStringLiteral("Document Password"), 13);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setFixedWidth(320);
    connect(m_password, &QLineEdit::returnPressed, this, &UnlockPDFSheet::attemptUnlock);
    stack->addWidget(m_password);

    m_failureLine = SheetParts::label(QStringLiteral("Incorrect password. Please try again."), 12, QFont::Normal,
                                      TrelkTheme::redactCrimson());
    m_failureLine->setObjectName(QStringLiteral("failureLine"));
    m_failureLine->setVisible(false);
    stack->addWidget(m_failureLine, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // Neither button is auto-default, so the dialog has no default button; Return in the password
    // field then reaches attemptUnlock only through returnPressed.
    cancelButton->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(cancelButton);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    auto* unlockButton = new QPushButton(QStringLiteral("Unlock PDF"));
    unlockButton->setObjectName(QStringLiteral("unlockButton"));
    unlockButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(unlockButton);
    connect(unlockButton, &QPushButton::clicked, this, &UnlockPDFSheet::attemptUnlock);
    buttons->addWidget(unlockButton);
    SheetParts::useInterfaceFontOnButtons(this);
    stack->addLayout(buttons);
}

UnlockPDFSheet::~UnlockPDFSheet()
{
    // The field is still alive here, since child widgets are deleted only after this body runs.
    m_password->clear();
}

// Every way of closing, whether accept, reject or Escape, passes through done, so the typed
// password is cleared before the dialog hides.
void UnlockPDFSheet::done(int result)
{
    m_password->clear();
    QDialog::done(result);
}

void UnlockPDFSheet::attemptUnlock()
{
    if (!m_session)
        return;
    // Without a session there is nothing to unlock, and the dialog stays open without showing the
    // failure line.
    if (m_session->unlock(m_password->text())) {
        accept();
        return;
    }
    // The flag stays set even if a later attempt succeeds.
    m_failedAttempt = true;
    m_failureLine->setVisible(true);
}

} // namespace trelk
