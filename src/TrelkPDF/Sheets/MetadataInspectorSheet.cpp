/*
 * Builds the properties sheet (four read-only figure cards, four editable fields, the sanitizer
 * card, notices and a save button) and fills it from the session's document. As the user types,
 * the fields write into m_metadata, while m_shownMetadata keeps the values last read so that
 * saving can hand both to the session. loadMetadata reads the document and then calls
 * showMetadata, which also turns the editing controls on or off by the lock state. Stripping
 * reloads everything, and a successful save closes the sheet. Failures are reported through the
 * session's status flash and leave the sheet open.
 */
#include "Sheets/MetadataInspectorSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFError.h"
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

namespace {

// A read-only figure: the label in small capitals over its value, on a white card.
QWidget* statChip(const QString& title, QLabel** value)
{
    // Returns the card for the caller to place and hands back its value label through value. The
    // label belongs to the card and starts empty; showMetadata sets its text later.
    auto* chip = new QWidget;
    chip->setObjectName(QStringLiteral("statChip"));
    // A plain QWidget paints no background or border from its style sheet without this attribute.
    chip->setAttribute(Qt::WA_StyledBackground);
    // The rule is scoped to the #statChip object name so that the labels inside the card do not
    // draw the border too.
    chip->setStyleSheet(QStringLiteral("#statChip { background: %1; border: 1px solid %2; border-radius: 7px; }")
                            .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(chip);
    stack->setContentsMargins(9, 9, 9, 9);
    stack->setSpacing(2);
    // The title is shown in upper case, so "Pages" appears as "PAGES".
    QLabel* heading = SheetParts::label(title.toUpper(), 9.5, QFont::Bold, TrelkTheme::warmMutedInk());
    heading->setObjectName(QStringLiteral("statLabel"));
    stack->addWidget(heading);
    *value = SheetParts::plainLabel(QString(), 12.5, QFont::DemiBold, TrelkTheme::charcoalInk());
    (*value)->setObjectName(QStringLiteral("statValue"));
    stack->addWidget(*value);
    return chip;
}

} // namespace

// The workspace argument is unused here; only the session is kept, and a QPointer becomes null if
// the session is destroyed while the sheet is open.
MetadataInspectorSheet::MetadataInspectorSheet(AppWorkspaceState&, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent), m_session(session)
{
    QVBoxLayout* stack = SheetParts::frame(this,
                                           {QStringLiteral("dialog-information"), 18, QStringLiteral("Document Properties & Metadata"),
                                            m_session ? m_session->displayName() : QString(), QStringLiteral("Close")},
                                           QSize(540, 470));
    // The design's initial picture, until the document is read.
    m_metadata.pdfVersion = QStringLiteral("1.7");
    // Tighter than the design's 12 points: four fields and the privacy card fill the fixed height.
    stack->setSpacing(6);

    // The four cards share one row, and their Expanding policy splits the width evenly between
    // them.
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    chips->addWidget(statChip(QStringLiteral("Pages"), &m_pagesValue));
    chips->addWidget(statChip(QStringLiteral("Size"), &m_sizeValue));
    chips->addWidget(statChip(QStringLiteral("PDF Version"), &m_versionValue));
    chips->addWidget(statChip(QStringLiteral("Encryption"), &m_encryptionValue));
    stack->addLayout(chips);

    // Each field's title is its placeholder too.
    const auto metadataField = [stack](const QString& title, const QString& objectName) {
        // The row is placed in stack. The returned line edit is kept so that showMetadata can set
        // its text and lock state.
        return SheetParts::fieldRow(stack, title, title, objectName);
    };
    m_titleField = metadataField(QStringLiteral("Title"), QStringLiteral("titleField"));
    m_authorField = metadataField(QStringLiteral("Author"), QStringLiteral("authorField"));
    m_subjectField = metadataField(QStringLiteral("Subject"), QStringLiteral("subjectField"));
    m_keywordsField = metadataField(QStringLiteral("Keywords (comma-separated)"), QStringLiteral("keywordsField"));
    // textEdited fires only for user edits and not for setText, so showMetadata refilling the
    // fields does not write back. Each edit changes only the working copy, and m_shownMetadata
    // stays as last read.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) { m_metadata.title = text; });
    connect(m_authorField, &QLineEdit::textEdited, this, [this](const QString& text) { m_metadata.author = text; });
    connect(m_subjectField, &QLineEdit::textEdited, this, [this](const QString& text) { m_metadata.subject = text; });
    connect(m_keywordsField, &QLineEdit::textEdited, this, [this](const QString& text) { m_metadata.keywords = text; });

    // Readers that go by the XMP packet may show other values than the fields: saving replaces it.
    m_unreadableXMPNotice = SheetParts::label(
        QStringLiteral("This file's XMP metadata could not be read. Save Properties replaces it with these fields."), 11.5,
        QFont::Medium, TrelkTheme::redactCrimson());
    // Shown or hidden by showMetadata, and only for an unlocked document whose XMP could not be
    // read.
    m_unreadableXMPNotice->setObjectName(QStringLiteral("unreadableXMPNotice"));
    m_unreadableXMPNotice->setWordWrap(true);
    stack->addWidget(m_unreadableXMPNotice);

    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("privacyCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#privacyCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(TrelkWidgets::css(TrelkTheme::redactWash(), 0.65), TrelkWidgets::css(TrelkTheme::redactCrimson(), 0.35)));
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 8, 12, 8);
    cardRow->setSpacing(12);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    cardTexts->addWidget(SheetParts::label(QStringLiteral("Privacy Sanitizer"), 12.5, QFont::Bold, TrelkTheme::charcoalInk()));
    QLabel* explanation = SheetParts::label(
        QStringLiteral("Clears Author, Creator, Producer, Subject, and Keywords before sharing externally."), 11, QFont::Normal,
        TrelkTheme::warmMutedInk());
    explanation->setWordWrap(true);
    cardTexts->addWidget(explanation);
    cardRow->addLayout(cardTexts, 1);
    m_stripButton = new QPushButton(QStringLiteral("Strip Private Metadata"));
    m_stripButton->setObjectName(QStringLiteral("stripButton"));
    // With autoDefault off, Return in a field does not press this destructive button.
    m_stripButton->setAutoDefault(false);
    m_stripButton->setIcon(QIcon(SheetParts::tintedIcon(QStringLiteral("security-low"), Qt::white, 14)));
    TrelkDestructiveButtonStyle().apply(m_stripButton);
    connect(m_stripButton, &QPushButton::clicked, this, &MetadataInspectorSheet::runPrivacySanitizer);
    cardRow->addWidget(m_stripButton, 0, Qt::AlignVCenter);
    stack->addWidget(card);

    // Hidden until a strip succeeds in this sheet, because m_strippedNotice starts false.
    m_notice = SheetParts::label(QStringLiteral("Private identifying metadata cleared. Save the PDF to persist changes."), 11.5,
                                 QFont::Medium, TrelkTheme::approvedSage());
    m_notice->setObjectName(QStringLiteral("strippedNotice"));
    stack->addWidget(m_notice);

    m_lockedNotice = SheetParts::label(QStringLiteral("This document is locked. Unlock it before editing its properties."), 11.5,
                                       QFont::Medium, TrelkTheme::redactCrimson());
    m_lockedNotice->setObjectName(QStringLiteral("lockedNotice"));
    stack->addWidget(m_lockedNotice);

    // The stretch pushes the Save row to the bottom of the fixed-height sheet.
    stack->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_saveButton = new QPushButton(QStringLiteral("Save Properties"));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &MetadataInspectorSheet::saveProperties);
    buttons->addWidget(m_saveButton);
    stack->addLayout(buttons);

    // loadMetadata comes last because showMetadata dereferences every label, field and button
    // created above.
    SheetParts::useInterfaceFontOnButtons(this);
    loadMetadata();
}

void MetadataInspectorSheet::loadMetadata()
{
    // Without a session, m_metadata keeps its defaults (the "1.7" version and the rest as
    // constructed), and showMetadata shows them with every editing control disabled.
    if (m_session) {
        const PDFDocument& document = *m_session->document();
        // The size of the document as it would be written now, unsaved edits included; none for a
        // document that cannot be written (locked, or its file's bytes lost).
        qint64 size = 0;
        try {
            // Only PDFError is caught here, which leaves the size at 0; any other exception leaves
            // the constructor or the sanitizer.
            size = document.dataRepresentation().size();
        } catch (const PDFError&) {
        }
        // This replaces the working copy, so any edits typed but not saved are dropped. The copy
        // that follows sets the new baseline for saving.
        m_metadata = DocumentMetadata::extract(document, size);
        m_shownMetadata = m_metadata;
    }
    showMetadata();
}

void MetadataInspectorSheet::showMetadata()
{
    m_pagesValue->setText(QString::number(m_metadata.pageCount));
    m_sizeValue->setText(m_metadata.formattedFileSize());
    m_versionValue->setText(m_metadata.pdfVersion);
    m_encryptionValue->setText(m_metadata.isEncrypted ? QStringLiteral("Encrypted") : QStringLiteral("None"));
    m_titleField->setText(m_metadata.title);
    m_authorField->setText(m_metadata.author);
    m_subjectField->setText(m_metadata.subject);
    m_keywordsField->setText(m_metadata.keywords);
    // The notice stays visible across later reloads once a strip has succeeded.
    m_notice->setVisible(m_strippedNotice);

    // A locked document shows nothing of its information and takes no changes until it is unlocked.
    const bool locked = !m_session || m_session->isLocked();
    m_lockedNotice->setVisible(locked);
    // When locked, only the locked notice shows, never the XMP warning.
    m_unreadableXMPNotice->setVisible(!locked && m_metadata.hasUnreadableXMP);
    for (QWidget* control : std::initializer_list<QWidget*>{m_titleField, m_authorField, m_subjectField, m_keywordsField,
                                                            m_stripButton, m_saveButton})
        control->setEnabled(!locked);
}

void MetadataInspectorSheet::runPrivacySanitizer()
{
    // The lock is checked again here because the buttons' enabled state changes only when
    // showMetadata runs.
    if (!m_session || m_session->isLocked())
        return;
    try {
        m_session->stripPrivateMetadata();
    } catch (const std::exception& error) {
        m_session->flashStatus(QStringLiteral("Could not strip metadata: ") + SheetParts::errorDescription(error));
        return;
    }
    // The flag is set before loadMetadata so that its showMetadata call reveals the notice. The
    // reload shows the stripped values and makes them the baseline for a later save.
    m_strippedNotice = true;
    loadMetadata();
    m_session->flashStatus(QStringLiteral("Stripped private metadata"));
}

void MetadataInspectorSheet::saveProperties()
{
    if (!m_session || m_session->isLocked())
        return;
    try {
        // Both the read and the edited copies are passed; per the header, only fields that differ
        // from the read copy are written.
        m_session->applyMetadata(m_shownMetadata, m_metadata);
    } catch (const std::exception& error) {
        m_session->flashStatus(QStringLiteral("Could not update PDF metadata: ") + SheetParts::errorDescription(error));
        return;
    }
    m_session->flashStatus(QStringLiteral("Updated PDF metadata"));
    // The sheet closes only on success; after a failure the fields keep the user's edits.
    accept();
}

} // namespace trelk
