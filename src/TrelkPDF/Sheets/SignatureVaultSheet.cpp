/*
 * Implements the signature vault sheet: the left column lists the vault's items as cards with
 * Place and Delete buttons, and the right column makes a new item by drawing, typing or importing
 * an image, in a chosen kind and ink. Saving and placing end alike: armSession gives the session
 * the item and the signature tool with a status message, then the dialog accepts. The vault's
 * itemsChanged rebuilds the cards, and a session change rebuilds them only when a card's recorded
 * highlight no longer matches the session's active item. Kind, mode and ink are members that
 * refreshSegments pushes into segment styles, visible rows and the creation page.
 */
#include "Sheets/SignatureVaultSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentBuilders.h"
#include "Models/MarkupTool.h"
#include "Models/SignatureVaultStore.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkWidgets.h"
#include "Sheets/SignatureCreationViews.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Workspace/WorkspacePanels.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trelk {

namespace {

// A card's thumbnail: the item's image fitted on a white tile, loaded from the vault each time.
class SignatureThumbnail : public QWidget {
public:
    SignatureThumbnail(std::optional<QImage> image, QWidget* parent) : QWidget(parent), m_image(std::move(image))
    {
        setFixedHeight(58);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(TrelkTheme::hairlineBorder(), 1));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(tile, 6, 6);
        if (!m_image || m_image->isNull())
            return;
        const QRectF area = QRectF(rect()).adjusted(4, 5, -4, -5);
        QSizeF size = m_image->deviceIndependentSize();
        // Width follows the inset area and height is capped at 48 px, which on the 58 px tile
        // equals the area's own height; a wide image is limited by width, a tall one by height.
        size.scale(QSizeF(area.width(), std::min(48.0, area.height())), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), *m_image);
    }

private:
    std::optional<QImage> m_image;
};

// Two palettes: the kind group marks the selected segment with gold text on a soft wash, the mode
// group with white text on solid gold; unselected segments have no fill.
QString segmentStyle(bool selected, bool isKindGroup)
{
    QColor text;
    QColor fill = Qt::transparent;
    if (isKindGroup) {
        text = selected ? TrelkTheme::burnishedGold() : TrelkTheme::warmMutedInk();
        if (selected)
            fill = TrelkTheme::softGoldWash();
    } else {
        text = selected ? QColor(Qt::white) : TrelkTheme::charcoalInk();
        if (selected)
            fill = TrelkTheme::brushedGold();
    }
    return QStringLiteral("QPushButton { color: %1; background-color: %2; border: none; border-radius: 6px;"
                          " padding: 5px 10px; font-size: 9pt; font-weight: %3; }")
        .arg(TrelkWidgets::css(text), TrelkWidgets::css(fill), selected ? QStringLiteral("600") : QStringLiteral("500"));
}

QWidget* segmentGroup(QWidget* parent)
{
    auto* group = new QWidget(parent);
    group->setObjectName(QStringLiteral("segmentGroup"));
    // WA_StyledBackground makes the plain QWidget paint the background and rounded border from its
    // style sheet.
    group->setAttribute(Qt::WA_StyledBackground);
    group->setStyleSheet(QStringLiteral("#segmentGroup { background-color: %1; border: 1px solid %2; border-radius: 7px; }")
                             .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(4);
    return group;
}

// Dynamic property on each card recording whether it was built highlighted; the session handler
// and isCardActive read it back.
const char* cardActiveProperty = "trelkActiveCard";

} // namespace

QString rawValue(SignatureCreateMode mode)
{
    switch (mode) {
    case SignatureCreateMode::draw:
        return QStringLiteral("Draw");
    case SignatureCreateMode::type:
        return QStringLiteral("Type");
    case SignatureCreateMode::importPNG:
        return QStringLiteral("Import PNG");
    }
    // Reached only for a value outside the three listed cases, giving an empty string.
    return {};
}

QList<MarkupColorSwatch> SignatureVaultSheet::inkChoices()
{
    const QList<MarkupColorSwatch>& swatches = MarkupColorSwatch::inkSwatches();
    // Picks three of the markup ink swatches, in the order 0, 4, 2; the sheet's starting ink, the
    // first swatch, is the first of them.
    return {swatches.at(0), swatches.at(4), swatches.at(2)};
}

SignatureVaultSheet::SignatureVaultSheet(SignatureVaultStore& vault, TrelkDocumentSession* session, WorkspacePanels& panels,
                                         QWidget* parent)
    : QDialog(parent), m_vault(vault), m_session(session), m_panels(panels), m_inkSwatch(MarkupColorSwatch::inkSwatches().front())
{
    SheetParts::prepareSheet(this, QStringLiteral("Signature & Initials Vault"), QSize(740, 470));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const SheetParts::Header header = SheetParts::header(
        {QStringLiteral("document-sign"), 16, QStringLiteral("Signature & Initials Vault"),
         QStringLiteral("Saved locally on this computer \u00B7 Select any signature, then click a page to place & resize"),
         QStringLiteral("Close")},
        this);
    // Close rejects the dialog and leaves the session untouched.
    connect(header.button, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(header.widget);
    column->addWidget(SheetParts::divider(Qt::Horizontal, this));

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildLeftColumn());
    body->addWidget(SheetParts::divider(Qt::Vertical, this));
    body->addWidget(buildRightColumn(), 1);
    column->addLayout(body, 1);

    connect(&m_vault, &SignatureVaultStore::itemsChanged, this, &SignatureVaultSheet::rebuildCards);
    if (m_session)
        connect(m_session, &TrelkDocumentSession::changed, this, [this] {
            // Rather than rebuilding on every session change, each card's recorded state is
            // compared with the current active item, and the cards are rebuilt once, at the first
            // mismatch. Example: placing item B while card A is highlighted makes card A mismatch
            // and triggers one rebuild.
            for (int index = 0; index < m_listedItems.size(); ++index) {
                // cards() holds only widgets, so its indices line up with m_listedItems; value()
                // gives null past the end.
                QWidget* card = cards().value(index);
                const bool active = m_session && m_session->activeSignatureItem()
                                    && m_session->activeSignatureItem()->id() == m_listedItems.at(index).id();
                if (card && card->property(cardActiveProperty).toBool() != active) {
                    rebuildCards();
                    return;
                }
            }
        });
    // Called only once both columns exist, since rebuildCards and refreshSegments use widgets from
    // each.
    rebuildCards();
    refreshSegments();
}

// MARK: Left column

QWidget* SignatureVaultSheet::buildLeftColumn()
{
    auto* left = new QWidget(this);
    left->setFixedWidth(248);
    TrelkWidgets::setBackground(left, TrelkTheme::alabasterSidebar());
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    m_countLabel = SheetParts::plainLabel(QString(), 12.5, QFont::DemiBold, TrelkTheme::charcoalInk(), left);
    column->addWidget(m_countLabel);

    // The empty state and the card list share the column; rebuildCards shows exactly one of them.
    m_emptyState = new QWidget(left);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(8);
    empty->addStretch(1);
    QColor trayColor = TrelkTheme::brushedGold();
    trayColor.setAlphaF(0.75f);
    auto* tray = new QLabel(m_emptyState);
    tray->setPixmap(TrelkWidgets::tintedPixmap(QStringLiteral("mail-folder-inbox"), trayColor, 28, devicePixelRatioF()));
    tray->setAlignment(Qt::AlignCenter);
    empty->addWidget(tray);
    QLabel* title = SheetParts::plainLabel(QStringLiteral("No saved signatures yet"), 12.5, QFont::Medium,
                                      TrelkTheme::charcoalInk(), m_emptyState);
    title->setAlignment(Qt::AlignCenter);
    empty->addWidget(title);
    QLabel* hint = SheetParts::plainLabel(QStringLiteral("Draw, type, or import a PNG on the right to save it here."), 11,
                                     QFont::Normal, TrelkTheme::warmMutedInk(), m_emptyState);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    empty->addWidget(hint);
    empty->addStretch(1);
    column->addWidget(m_emptyState, 1);

    m_cardList = new QScrollArea(left);
    m_cardList->setFrameShape(QFrame::NoFrame);
    m_cardList->setWidgetResizable(true);
    m_cardList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardContent = new QWidget(m_cardList);
    TrelkWidgets::setBackground(m_cardContent, TrelkTheme::alabasterSidebar());
    m_cardLayout = new QVBoxLayout(m_cardContent);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(8);
    // This stretch stays the layout's last item; rebuildCards removes everything before it and
    // inserts cards ahead of it, so the cards pack at the top.
    m_cardLayout->addStretch(1);
    m_cardList->setWidget(m_cardContent);
    column->addWidget(m_cardList, 1);
    return left;
}

QWidget* SignatureVaultSheet::makeCard(const SignatureItem& item)
{
    // A card is highlighted when the session's active signature item has this item's id; without a
    // session none is.
    const bool active = m_session && m_session->activeSignatureItem() && m_session->activeSignatureItem()->id() == item.id();
    auto* card = new QFrame(m_cardContent);
    card->setObjectName(QStringLiteral("signatureCard"));
    card->setProperty(cardActiveProperty, active);
    card->setStyleSheet(QStringLiteral("#signatureCard { background-color: %1; border: %2px solid %3; border-radius: 8px; }")
                            .arg(TrelkWidgets::css(active ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite()),
                                 active ? QStringLiteral("1.5") : QStringLiteral("1"),
                                 TrelkWidgets::css(active ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder())));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    // The thumbnail takes the item's image from the vault when the card is built.
    column->addWidget(new SignatureThumbnail(m_vault.image(item), card));

    // The name has the card's whole width (two lines at most) rather than the room beside the
    // buttons, where "My Drawn Signature" lost its end.
    QLabel* name = SheetParts::plainLabel(QString(), 11.5, QFont::DemiBold, TrelkTheme::charcoalInk(), card);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setText(item.name());
    name->setToolTip(item.name());
    name->setObjectName(QStringLiteral("signatureName"));
    column->addWidget(name);
    auto* row = new QHBoxLayout;
    row->addWidget(SheetParts::plainLabel(rawValue(item.kind()), 10, QFont::Normal, TrelkTheme::warmMutedInk(), card), 1);

    auto* place = new QPushButton(QStringLiteral("Place"), card);
    place->setObjectName(QStringLiteral("placeButton"));
    place->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(place);
    // The item is captured by value, so the button acts on the item as it was listed.
    connect(place, &QPushButton::clicked, this, [this, item] { placeSavedSignature(item); });
    row->addWidget(place);

    auto* remove = new QPushButton(card);
    remove->setObjectName(QStringLiteral("deleteButton"));
    remove->setAutoDefault(false);
    remove->setIcon(TrelkWidgets::tintedIcon(QStringLiteral("edit-delete"), TrelkTheme::redactCrimson(), 12));
    remove->setToolTip(QStringLiteral("Delete from Vault"));
    remove->setFlat(true);
    remove->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 5px; background: transparent; }"));
    connect(remove, &QPushButton::clicked, this, [this, item] { deleteSavedSignature(item); });
    row->addWidget(remove);
    column->addLayout(row);
    return card;
}

void SignatureVaultSheet::rebuildCards()
{
    // Deletes each card widget and its layout entry, stopping when only the trailing stretch
    // remains.
    while (m_cardLayout->count() > 1) {
        QLayoutItem* entry = m_cardLayout->takeAt(0);
        delete entry->widget();
        delete entry;
    }
    // m_listedItems keeps the order of the cards, which the session handler and the index-based
    // accessors rely on.
    m_listedItems = m_vault.items();
    int position = 0;
    for (const SignatureItem& item : std::as_const(m_listedItems))
        m_cardLayout->insertWidget(position++, makeCard(item));
    // Example: three items give "Saved in Vault (3)"; with none the count reads 0 and the empty
    // state replaces the list.
    m_countLabel->setText(QStringLiteral("Saved in Vault (%1)").arg(m_listedItems.size()));
    m_emptyState->setVisible(m_listedItems.isEmpty());
    m_cardList->setVisible(!m_listedItems.isEmpty());
}

QList<QWidget*> SignatureVaultSheet::cards() const
{
    QList<QWidget*> result;
    for (int index = 0; index < m_cardLayout->count(); ++index) {
        if (QWidget* widget = m_cardLayout->itemAt(index)->widget())
            result.append(widget);
    }
    return result;
}

QPushButton* SignatureVaultSheet::placeButton(int cardIndex) const
{
    QWidget* card = cards().value(cardIndex);
    // Found by object name, so these lookups depend on the names makeCard gives the buttons.
    return card ? card->findChild<QPushButton*>(QStringLiteral("placeButton")) : nullptr;
}

QPushButton* SignatureVaultSheet::deleteButton(int cardIndex) const
{
    QWidget* card = cards().value(cardIndex);
    return card ? card->findChild<QPushButton*>(QStringLiteral("deleteButton")) : nullptr;
}

bool SignatureVaultSheet::isCardActive(int cardIndex) const
{
    QWidget* card = cards().value(cardIndex);
    return card && card->property(cardActiveProperty).toBool();
}

// MARK: Right column

QWidget* SignatureVaultSheet::buildRightColumn()
{
    auto* right = new QWidget(this);
    TrelkWidgets::setBackground(right, TrelkTheme::alabasterCanvas());
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    // Segments.
    auto* segments = new QHBoxLayout;
    QWidget* kinds = segmentGroup(right);
    // Segments are created in allCases order, which refreshSegments uses to pair each button with
    // its kind.
    for (SignatureKind kind : allCases<SignatureKind>()) {
        auto* segment = new QPushButton(rawValue(kind), kinds);
        segment->setAutoDefault(false);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, kind] { selectKind(kind); });
        kinds->layout()->addWidget(segment);
        m_kindSegments.append(segment);
    }
    segments->addWidget(kinds);
    segments->addStretch(1);
    QWidget* modes = segmentGroup(right);
    for (SignatureCreateMode mode : {SignatureCreateMode::draw, SignatureCreateMode::type, SignatureCreateMode::importPNG}) {
        auto* segment = new QPushButton(rawValue(mode), modes);
        segment->setAutoDefault(false);
        segment->setCursor(Qt::PointingHandCursor);
        connect(segment, &QPushButton::clicked, this, [this, mode] { selectMode(mode); });
        modes->layout()->addWidget(segment);
        m_modeSegments.append(segment);
    }
    segments->addWidget(modes);
    column->addLayout(segments);

    // Ink row.
    m_inkRow = new QWidget(right);
    auto* inkRow = new QHBoxLayout(m_inkRow);
    inkRow->setContentsMargins(0, 0, 0, 0);
    inkRow->setSpacing(8);
    inkRow->addWidget(SheetParts::plainLabel(QStringLiteral("Ink:"), 12, QFont::Medium, TrelkTheme::warmMutedInk(), m_inkRow));
    for (const MarkupColorSwatch& swatch : inkChoices()) {
        QPixmap dot(24, 24);
        dot.fill(Qt::transparent);
        {
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(swatch.color());
            painter.drawEllipse(QRectF(0, 0, 24, 24));
        }
        // The 24 px dot at device pixel ratio 2 is 12 logical pixels, matching the icon size
        // below, so it stays sharp on high-density screens.
        dot.setDevicePixelRatio(2);
        auto* chip = new QPushButton(QIcon(dot), swatch.name, m_inkRow);
        chip->setIconSize(QSize(12, 12));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFont(TrelkWidgets::uiFont(11));
        // The swatch is captured by value; selectInk stores that copy as the current ink.
        connect(chip, &QPushButton::clicked, this, [this, swatch] { selectInk(swatch); });
        inkRow->addWidget(chip);
        m_inkChips.append(chip);
    }
    inkRow->addStretch(1);
    m_clearPad = new QPushButton(QStringLiteral("Clear Pad"), m_inkRow);
    m_clearPad->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(m_clearPad);
    inkRow->addWidget(m_clearPad);
    column->addWidget(m_inkRow);

    // Creation views.
    m_creationStack = new QStackedWidget(right);
    auto* drawView = new QWidget(m_creationStack);
    auto* drawColumn = new QVBoxLayout(drawView);
    drawColumn->setContentsMargins(0, 0, 0, 0);
    drawColumn->setSpacing(6);
    drawColumn->addWidget(SheetParts::plainLabel(QStringLiteral("Sign below with your trackpad or mouse:"), 12, QFont::Normal,
                                            TrelkTheme::warmMutedInk(), drawView));
    m_drawPad = new SignatureDrawPad(drawView);
    drawColumn->addWidget(m_drawPad);
    drawColumn->addStretch(1);
    // Clear Pad talks to the pad directly; the button is shown only in draw mode.
    connect(m_clearPad, &QPushButton::clicked, m_drawPad, &SignatureDrawPad::clear);
    m_creationStack->addWidget(drawView);

    m_typedView = new TypedSignatureView(m_creationStack);
    m_creationStack->addWidget(m_typedView);

    m_importView = new QWidget(m_creationStack);
    auto* importColumn = new QVBoxLayout(m_importView);
    importColumn->setContentsMargins(0, 0, 0, 0);
    importColumn->setSpacing(12);
    m_importPreview = new ImportedImagePreview(m_importView);
    importColumn->addWidget(m_importPreview);
    m_chooseImage = new QPushButton(QStringLiteral("Choose Transparent PNG File..."), m_importView);
    m_chooseImage->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(m_chooseImage);
    connect(m_chooseImage, &QPushButton::clicked, this, &SignatureVaultSheet::chooseImportImage);
    importColumn->addWidget(m_chooseImage, 0, Qt::AlignHCenter);
    importColumn->addStretch(1);
    m_creationStack->addWidget(m_importView);
    column->addWidget(m_creationStack, 1);

    // Label row.
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(10);
    m_labelField = new QLineEdit(right);
    m_labelField->setPlaceholderText(QStringLiteral("Label (optional, e.g. Executive Signature)"));
    m_labelField->setFont(TrelkWidgets::uiFont(12.5));
    // Wide enough for its whole placeholder (the sheet widens for it where the face is wide).
    m_labelField->setMinimumWidth(m_labelField->fontMetrics().horizontalAdvance(m_labelField->placeholderText()) + 24);
    m_labelField->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                               " border-radius: 6px; padding: 7px; }")
                                    .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::charcoalInk()),
                                         TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    labelRow->addWidget(m_labelField, 1);
    // "&&": a single ampersand would mark a keyboard mnemonic.
    m_saveButton = new QPushButton(QStringLiteral("Save to Vault && Place"), right);
    m_saveButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &SignatureVaultSheet::saveAndActivateCurrentSignature);
    labelRow->addWidget(m_saveButton);
    column->addLayout(labelRow);

    m_error = SheetParts::errorLine(right);
    column->addWidget(m_error);
    return right;
}

void SignatureVaultSheet::refreshSegments()
{
    const auto kinds = allCases<SignatureKind>();
    for (qsizetype index = 0; index < m_kindSegments.size(); ++index)
        m_kindSegments.at(index)->setStyleSheet(segmentStyle(kinds[size_t(index)] == m_createKind, true));
    const SignatureCreateMode modes[] = {SignatureCreateMode::draw, SignatureCreateMode::type, SignatureCreateMode::importPNG};
    for (qsizetype index = 0; index < m_modeSegments.size(); ++index)
        m_modeSegments.at(index)->setStyleSheet(segmentStyle(modes[index] == m_createMode, false));

    const QList<MarkupColorSwatch> inks = inkChoices();
    for (qsizetype index = 0; index < m_inkChips.size(); ++index) {
        // Swatches are compared by value, so the highlighted chip is the one equal to m_inkSwatch.
        const bool chosen = inks.at(index) == m_inkSwatch;
        m_inkChips.at(index)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background-color: %2; border: 1px solid %3; border-radius: 6px;"
                           " padding: 4px 8px; }")
                .arg(TrelkWidgets::css(TrelkTheme::charcoalInk()),
                     TrelkWidgets::css(chosen ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite()),
                     TrelkWidgets::css(chosen ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder())));
    }
    // Import mode hides the ink row, since the imported image is saved with its own colours; Clear
    // Pad shows only in draw mode.
    m_inkRow->setVisible(m_createMode != SignatureCreateMode::importPNG);
    m_clearPad->setVisible(m_createMode == SignatureCreateMode::draw);
    m_creationStack->setCurrentIndex(int(m_createMode));
    // Both creation views get the ink on every refresh, so switching modes keeps them in the same
    // colour.
    m_drawPad->setInkColor(m_inkSwatch.color());
    m_typedView->setInkColor(m_inkSwatch.color());
}

// MARK: Actions

void SignatureVaultSheet::selectKind(SignatureKind kind)
{
    m_createKind = kind;
    // The sample name follows the kind until the user writes a name of their own.
    const QString typed = m_typedView->typedText();
    // Swaps only the exact sample texts: with "TQ" in the field, choosing signature puts back
    // "Tovik Quillem"; any other text stays.
    if (kind == SignatureKind::signature && typed == TypedSignatureView::sampleInitials())
        m_typedView->setTypedText(TypedSignatureView::sampleFullName());
    else if (kind == SignatureKind::initials && typed == TypedSignatureView::sampleFullName())
        m_typedView->setTypedText(TypedSignatureView::sampleInitials());
    refreshSegments();
}

void SignatureVaultSheet::selectMode(SignatureCreateMode mode)
{
    m_createMode = mode;
    // A mode change clears an error that belonged to the previous mode.
    SheetParts::showError(m_error, QString());
    refreshSegments();
}

void SignatureVaultSheet::selectInk(const MarkupColorSwatch& swatch)
{
    m_inkSwatch = swatch;
    refreshSegments();
}

void SignatureVaultSheet::chooseImportImage()
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::importSignatureImage;
    request.title = QStringLiteral("Import Signature or Initials Image");
    request.allowsMultipleSelection = false;
    request.nameFilters = {QStringLiteral("Images (*.png *.tif *.tiff *.jpg *.jpeg *.heic *.heif *.bmp *.gif *.webp)"),
                           QStringLiteral("All Files (*)")};
    const QStringList chosen = m_panels.chooseFilesToOpen(request);
    // With nothing chosen the sheet stays as it was.
    if (chosen.isEmpty())
        return;
    // Multiple selection is off, so only the first path is used.
    const QString path = chosen.front();
    const QImage image = PDFDocumentEngine::readImageFile(path);
    // An unreadable file keeps any image imported earlier and only reports the file's name in the
    // error line.
    if (image.isNull()) {
        SheetParts::showError(m_error, QStringLiteral("\u201C%1\u201D is not an image that can be read. Choose a PNG, JPEG, "
                                                      "TIFF or HEIC file.")
                                           .arg(QFileInfo(path).fileName()));
        return;
    }
    SheetParts::showError(m_error, QString());
    m_importedImage = image;
    m_importPreview->setImage(image);
    // The label is filled from the file name only while it is empty: "seal.v2.png" gives
    // "seal.v2"; a label the user typed is kept.
    if (m_labelField->text().isEmpty())
        m_labelField->setText(QFileInfo(path).completeBaseName());
}

void SignatureVaultSheet::saveAndActivateCurrentSignature()
{
    const QString kindWord = rawValue(m_createKind);
    std::optional<QImage> image;
    QString defaultName;
    // Each mode checks its own input and returns with an error before anything is saved;
    // defaultName is the name used when the label is blank.
    switch (m_createMode) {
    case SignatureCreateMode::draw:
        // Strokes are rendered at the pad size they were drawn at with savedStrokeWidth; an empty
        // result is reported as nothing drawn.
        image = SignatureVaultStore::renderDrawnSignature(m_drawPad->strokes(), m_drawPad->canvasSize(), m_inkSwatch.color(),
                                                          savedStrokeWidth);
        if (!image) {
            SheetParts::showError(m_error, QStringLiteral("Draw your %1 on the pad first.").arg(kindWord.toLower()));
            return;
        }
        defaultName = QStringLiteral("Drawn ") + kindWord;
        break;
    case SignatureCreateMode::type:
        // Whitespace-only text is rejected, but the untrimmed text is what gets rendered and
        // becomes the default name.
        if (m_typedView->typedText().trimmed().isEmpty()) {
            SheetParts::showError(m_error, QStringLiteral("Type a name or initials first."));
            return;
        }
        image = SignatureVaultStore::renderTypedSignature(m_typedView->typedText(), m_typedView->selectedFontName(),
                                                          m_inkSwatch.color(), typedFontSize);
        defaultName = m_typedView->typedText();
        break;
    case SignatureCreateMode::importPNG:
        if (!m_importedImage) {
            SheetParts::showError(m_error, QStringLiteral("Choose an image file first."));
            return;
        }
        image = m_importedImage;
        defaultName = QStringLiteral("Imported ") + kindWord;
        break;
    }
    // Catches an empty or null image from any mode before it reaches the vault.
    if (!image || image->isNull()) {
        SheetParts::showError(m_error, QStringLiteral("The %1 could not be drawn.").arg(kindWord.toLower()));
        return;
    }

    const QString label = m_labelField->text();
    // A blank or whitespace-only label falls back to the default, e.g. "Drawn Initials"; a real
    // label is kept as typed, spaces included.
    const QString name = label.trimmed().isEmpty() ? defaultName : label;
    // No item back means the save failed, so the sheet stays open with the error and nothing is
    // armed.
    const std::optional<SignatureItem> item = m_vault.addSignature(name, m_createKind, *image);
    if (!item) {
        SheetParts::showError(m_error, QStringLiteral("Could not save to the vault folder \u201C%1\u201D. Check that it can be "
                                                      "written and that the disk is not full.")
                                           .arg(QDir::toNativeSeparators(m_vault.storageDirectory())));
        return;
    }
    // Arms with the item the vault returned rather than the entered values, then closes the sheet.
    armSession(*item, QStringLiteral("Saved '%1' to Vault \u2014 click any page to place & resize").arg(item->name()));
    accept();
}

void SignatureVaultSheet::placeSavedSignature(const SignatureItem& item)
{
    armSession(item, QStringLiteral("Click anywhere on a page to place %1").arg(item.name()));
    accept();
}

void SignatureVaultSheet::deleteSavedSignature(const SignatureItem& item)
{
    // Success is judged by whether the id is still among the vault's items after the delete; when
    // it is gone the error line is cleared.
    m_vault.deleteItem(item.id());
    const bool stillThere = std::any_of(m_vault.items().begin(), m_vault.items().end(),
                                        [&item](const SignatureItem& listed) { return listed.id() == item.id(); });
    SheetParts::showError(m_error, stillThere ? QStringLiteral("Could not delete \u201C%1\u201D: the vault folder \u201C%2\u201D "
                                                               "cannot be written.")
                                                    .arg(item.name(), QDir::toNativeSeparators(m_vault.storageDirectory()))
                                              : QString());
}

void SignatureVaultSheet::armSession(const SignatureItem& item, const QString& status)
{
    // Without a session nothing is armed, though the callers still accept and close the sheet.
    if (!m_session)
        return;
    // Sets the item, switches to the signature tool and flashes the caller's status, so the next
    // page click places this item.
    m_session->setActiveSignatureItem(item);
    m_session->setActiveTool(MarkupTool::signature);
    m_session->flashStatus(status);
}

} // namespace trelk
