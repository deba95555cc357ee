#pragma once

#include "Models/DocumentMetadata.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelk {

class AppWorkspaceState;
class TrelkDocumentSession;

// "Document Properties & Metadata": the page count, size, PDF version and encryption of the active
// document, its Title, Author, Subject and Keywords to edit, and the privacy sanitizer that clears
// the identifying entries (and the XMP metadata). Each change goes to the open document as one undo
// step; the file changes when the document is saved.
class MetadataInspectorSheet : public QDialog {
    Q_OBJECT
public:
    MetadataInspectorSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);

    const DocumentMetadata& metadata() const { return m_metadata; }

private:
    void loadMetadata();
    void runPrivacySanitizer();
    void saveProperties();
    void showMetadata();

    QPointer<TrelkDocumentSession> m_session;
    DocumentMetadata m_metadata;
    // As read from the document: only the fields that differ from it are written.
    DocumentMetadata m_shownMetadata;
    bool m_strippedNotice = false;

    QLabel* m_pagesValue = nullptr;
    QLabel* m_sizeValue = nullptr;
    QLabel* m_versionValue = nullptr;
    QLabel* m_encryptionValue = nullptr;
    QLineEdit* m_titleField = nullptr;
    QLineEdit* m_authorField = nullptr;
    QLineEdit* m_subjectField = nullptr;
    QLineEdit* m_keywordsField = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_lockedNotice = nullptr;
    QLabel* m_unreadableXMPNotice = nullptr;
    QPushButton* m_stripButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace trelk
