/*
 * Shows a popup frame for choosing a stamp: five preset chips in a two-column grid, then a
 * custom-text field, an include-date checkbox and a button. Each control reads the session's
 * StampConfiguration, changes one field and writes it back. refresh reads that configuration back
 * into the controls whenever the session reports a change, so the chip highlight, text and
 * checkbox follow the session rather than local state. Choosing a preset or the custom stamp also
 * switches the session to the stamp tool, shows a placement hint and calls the onSelectStamp
 * callback. showBelow positions the frame under an anchor widget, and every hide emits closed.
 */
#include "Sheets/StampPickerPopover.h"

#include "Widgets/ScreenFit.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelk {

using namespace TrelkWidgets;

namespace {

// The grid fills in this order, row by row, two chips per row, so the fifth chip sits alone in the
// third row's first column.
constexpr StampPreset chipPresets[] = {StampPreset::approved, StampPreset::confidential, StampPreset::draft,
                                       StampPreset::signedStamp, StampPreset::voidStamp};

} // namespace

StampPickerPopover::StampPickerPopover(TrelkDocumentSession* session, std::function<void()> onSelectStamp, QWidget* parent)
    // It draws its own border: no frame of the window system's around it, which would move it.
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_session(session)
    , m_onSelectStamp(std::move(onSelectStamp))
{
    // Closing only hides the frame, so the same popover can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The style sheet selects by this object name, so its border and background apply to the frame
    // and not to the child widgets.
    setObjectName(QStringLiteral("stampPicker"));
    setStyleSheet(QStringLiteral("#stampPicker { background-color: %1; border: 1px solid %2; }")
                      .arg(css(TrelkTheme::alabasterCanvas()), css(TrelkTheme::hairlineBorder())));
    setFixedWidth(290);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* seal = new QLabel(this);
    seal->setPixmap(tintedPixmap(QStringLiteral("approved"), TrelkTheme::brushedGold(), 16, devicePixelRatioF()));
    header->addWidget(seal);
    auto* title = plainLabel(tr("Business Stamps"), this);
    title->setFont(uiFont(14, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(TrelkTheme::charcoalInk())));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(8);
    int index = 0;
    // index / 2 gives the row and index % 2 the column: indexes 0 to 4 land at (0,0), (0,1),
    // (1,0), (1,1), (2,0).
    for (const StampPreset preset : chipPresets) {
        auto* chip = new QPushButton(rawValue(preset), this);
        QFont font = uiFont(11, QFont::Black);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        chip->setFont(font);
        chip->setFocusPolicy(Qt::NoFocus);
        // Each lambda captures its own preset by value.
        connect(chip, &QPushButton::clicked, this, [this, preset] { selectPreset(preset); });
        // refresh, presetChip and chipLooksSelected find chips through this map.
        m_chips[preset] = chip;
        grid->addWidget(chip, index / 2, index % 2);
        ++index;
    }
    // Equal stretch makes the two chip columns share the width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));

    auto* custom = new QVBoxLayout;
    custom->setSpacing(8);
    auto* customTitle = plainLabel(tr("Custom Text Stamp"), this);
    customTitle->setFont(uiFont(12, QFont::DemiBold));
    customTitle->setStyleSheet(QStringLiteral("color: %1;").arg(css(TrelkTheme::charcoalInk())));
    custom->addWidget(customTitle);
    m_customText = new QLineEdit(this);
    m_customText->setPlaceholderText(tr("e.g. REVIEWED BY TOVIK"));
    m_customText->setFont(uiFont(12.5));
    m_customText->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 1px solid %3;"
                                               " border-radius: 6px; padding: 6px; }")
                                    .arg(css(TrelkTheme::charcoalInk()), css(TrelkTheme::paperWhite()),
                                         css(TrelkTheme::hairlineBorder())));
    // textEdited fires only for user edits, not for refresh's setText, so refreshing never writes
    // the same text back into the session.
    connect(m_customText, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!m_session)
            return;
        // Reading the whole configuration first keeps the preset and the date choice unchanged.
        StampConfiguration configuration = m_session->stampConfig();
        configuration.customText = text;
        m_session->setStampConfig(configuration);
    });
    custom->addWidget(m_customText);
    m_includeDate = new QCheckBox(includeDateLabel(), this);
    m_includeDate->setFont(uiFont(12));
    m_includeDate->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(css(TrelkTheme::charcoalInk())));
    connect(m_includeDate, &QCheckBox::toggled, this, [this](bool checked) {
        // toggled also fires on refresh's setChecked; this equality check keeps that from writing
        // an unchanged value back.
        if (!m_session || m_session->stampConfig().includeDate == checked)
            return;
        StampConfiguration configuration = m_session->stampConfig();
        configuration.includeDate = checked;
        m_session->setStampConfig(configuration);
    });
    custom->addWidget(m_includeDate);
    m_useCustom = new QPushButton(tr("Use Custom Stamp"), this);
    m_useCustom->setIcon(tintedIcon(QStringLiteral("list-add"), Qt::white, 12));
    TrelkPrimaryButtonStyle().apply(m_useCustom);
    connect(m_useCustom, &QPushButton::clicked, this, &StampPickerPopover::useCustomStamp);
    custom->addWidget(m_useCustom);
    column->addLayout(custom);

    if (session)
        connect(session, &TrelkDocumentSession::changed, this, &StampPickerPopover::refresh);
    refresh();
}

QString StampPickerPopover::includeDateLabel()
{
    // This sample configuration exists only to get dateLine's text for the label; with no date
    // line the parentheses are left empty.
    StampConfiguration sample;
    sample.preset = StampPreset::approved;
    sample.customText = QStringLiteral("REVIEWED");
    sample.includeDate = true;
    return tr("Include Auto-Date (%1)").arg(sample.dateLine().value_or(QString()));
}

QPushButton* StampPickerPopover::presetChip(StampPreset preset) const
{
    const auto found = m_chips.find(preset);
    // Returns null for a preset without a chip, such as custom.
    return found == m_chips.end() ? nullptr : found->second;
}

bool StampPickerPopover::chipLooksSelected(StampPreset preset) const
{
    QPushButton* chip = presetChip(preset);
    // Reads the flag refresh stores on the chip; a preset without a chip reads as not selected.
    return chip && chip->property("trelkSelected").toBool();
}

void StampPickerPopover::refresh()
{
    if (!m_session)
        return;
    const StampConfiguration configuration = m_session->stampConfig();
    // Only the chip matching the session's preset gets the wash background and the thicker border;
    // the border uses the preset's colour at 75% opacity.
    for (const auto& [preset, chip] : m_chips) {
        const bool selected = configuration.preset == preset;
        QColor border = defaultColor(preset);
        border.setAlphaF(0.75f);
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; border: %3px solid %4;"
                                           " border-radius: 6px; padding: 8px 0px; }")
                                .arg(css(defaultColor(preset)),
                                     css(selected ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite()),
                                     selected ? QStringLiteral("2") : QStringLiteral("1.2"), css(border)));
        chip->setProperty("trelkSelected", selected);
    }
    // Widgets are written only when they differ, so the field being typed in is not reset under
    // the cursor.
    if (m_customText->text() != configuration.customText)
        m_customText->setText(configuration.customText);
    if (m_includeDate->isChecked() != configuration.includeDate)
        m_includeDate->setChecked(configuration.includeDate);
}

void StampPickerPopover::selectPreset(StampPreset preset)
{
    if (!m_session)
        return;
    StampConfiguration configuration = m_session->stampConfig();
    configuration.preset = preset;
    m_session->setStampConfig(configuration);
    // The configuration is set before the tool is switched, so the stamp tool starts with the
    // chosen preset.
    m_session->setActiveTool(MarkupTool::stamp);
    m_session->flashStatus(tr("Click anywhere on a page to place %1 stamp").arg(rawValue(preset)));
    if (m_onSelectStamp)
        m_onSelectStamp();
}

void StampPickerPopover::useCustomStamp()
{
    if (!m_session)
        return;
    StampConfiguration configuration = m_session->stampConfig();
    // The custom text itself is not set here; it was written to the session on each edit.
    configuration.preset = StampPreset::custom;
    m_session->setStampConfig(configuration);
    m_session->setActiveTool(MarkupTool::stamp);
    m_session->flashStatus(tr("Click anywhere on a page to place custom stamp"));
    if (m_onSelectStamp)
        m_onSelectStamp();
}

void StampPickerPopover::showBelow(QWidget* anchor)
{
    // Its size as shown (the style sheet applies when it is polished) decides where it fits.
    ensurePolished();
    adjustSize();
    // In the window and on the screen, also when the button sits near the window's right edge.
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    // ScreenFit picks the spot from the anchor's global rectangle, the polished size and the
    // bounds it allows around the anchor.
    move(ScreenFit::popupPosition(button, size(), ScreenFit::popupBounds(anchor), 4));
    show();
}

void StampPickerPopover::hideEvent(QHideEvent* event)
{
    // closed is emitted on every hide, including when the popup is dismissed by a click outside
    // it.
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace trelk
