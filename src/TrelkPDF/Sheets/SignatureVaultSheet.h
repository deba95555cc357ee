#pragma once

#include "Models/MarkupColorSwatch.h"
#include "Models/SignatureItem.h"
#include "Models/SignatureKind.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace trelk {

class ImportedImagePreview;
class SignatureDrawPad;
class SignatureVaultStore;
class TrelkDocumentSession;
class TypedSignatureView;
class WorkspacePanels;

// How a new vault item is made.
enum class SignatureCreateMode {
    draw,
    type,
    importPNG,
};
// "Draw", "Type", "Import PNG".
QString rawValue(SignatureCreateMode mode);

// The signature vault: the saved signatures and initials, newest first, each placed or deleted from its
// card, and on the right the making of a new one (drawn, typed or imported) that is saved under a label.
// Placing and saving arm the session's signature tool with the item, which the page canvas puts down on
// the next click on a page. What the user asks for and cannot be done (nothing drawn, no name, an
// unreadable image, a vault folder that cannot be written) is said in the sheet, which stays open.
class SignatureVaultSheet : public QDialog {
    Q_OBJECT

public:
    // Line width of a drawn signature in the saved image; the pad draws 2.8.
    static constexpr double savedStrokeWidth = 3.2;
    // Point size of a typed signature in the saved image.
    static constexpr double typedFontSize = 68;

    SignatureVaultSheet(SignatureVaultStore& vault, TrelkDocumentSession* session, WorkspacePanels& panels,
                        QWidget* parent = nullptr);

    // Actions.
    void selectKind(SignatureKind kind);
    void selectMode(SignatureCreateMode mode);
    void selectInk(const MarkupColorSwatch& swatch);
    void chooseImportImage();
    void saveAndActivateCurrentSignature();
    void placeSavedSignature(const SignatureItem& item);
    void deleteSavedSignature(const SignatureItem& item);

    SignatureKind createKind() const { return m_createKind; }
    SignatureCreateMode createMode() const { return m_createMode; }
    MarkupColorSwatch inkSwatch() const { return m_inkSwatch; }
    std::optional<QImage> importedImage() const { return m_importedImage; }
    // The three swatches offered for ink, in order.
    static QList<MarkupColorSwatch> inkChoices();

    // For tests and screenshots.
    QLabel* countLabel() const { return m_countLabel; }
    QWidget* emptyState() const { return m_emptyState; }
    QScrollArea* cardList() const { return m_cardList; }
    // The card of each listed item, in list order.
    QList<QWidget*> cards() const;
    QPushButton* placeButton(int cardIndex) const;
    QPushButton* deleteButton(int cardIndex) const;
    bool isCardActive(int cardIndex) const;
    QList<QPushButton*> kindSegments() const { return m_kindSegments; }
    QList<QPushButton*> modeSegments() const { return m_modeSegments; }
    QList<QPushButton*> inkChips() const { return m_inkChips; }
    QWidget* inkRow() const { return m_inkRow; }
    QPushButton* clearPadButton() const { return m_clearPad; }
    SignatureDrawPad* drawPad() const { return m_drawPad; }
    TypedSignatureView* typedView() const { return m_typedView; }
    QPushButton* chooseImageButton() const { return m_chooseImage; }
    QLineEdit* labelField() const { return m_labelField; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* errorLabel() const { return m_error; }

private:
    QWidget* buildLeftColumn();
    QWidget* buildRightColumn();
    QWidget* makeCard(const SignatureItem& item);
    void rebuildCards();
    void refreshSegments();
    void armSession(const SignatureItem& item, const QString& status);

    SignatureVaultStore& m_vault;
    QPointer<TrelkDocumentSession> m_session;
    WorkspacePanels& m_panels;

    SignatureKind m_createKind = SignatureKind::signature;
    SignatureCreateMode m_createMode = SignatureCreateMode::draw;
    MarkupColorSwatch m_inkSwatch;
    std::optional<QImage> m_importedImage;

    QLabel* m_countLabel = nullptr;
    QWidget* m_emptyState = nullptr;
    QScrollArea* m_cardList = nullptr;
    QWidget* m_cardContent = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    QList<SignatureItem> m_listedItems;

    QList<QPushButton*> m_kindSegments;
    QList<QPushButton*> m_modeSegments;
    QList<QPushButton*> m_inkChips;
    QWidget* m_inkRow = nullptr;
    QPushButton* m_clearPad = nullptr;
    QStackedWidget* m_creationStack = nullptr;
    SignatureDrawPad* m_drawPad = nullptr;
    TypedSignatureView* m_typedView = nullptr;
    QWidget* m_importView = nullptr;
    ImportedImagePreview* m_importPreview = nullptr;
    QPushButton* m_chooseImage = nullptr;
    QLineEdit* m_labelField = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace trelk
