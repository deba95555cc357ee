/*
 * Builds the markup ribbon: a scrolling row of undo and redo, the markup tool chips, the highlight
 * and ink colour swatch rows, a font size menu, and the Stamp, Sign and Redact buttons, all acting
 * on whichever TrelkDocumentSession is set. A click writes straight to the session, and the look
 * of every control is then worked out again in refresh(). refresh() runs on the session's changed
 * signal, on the sheet presenter's sheetsChanged signal and on every setSession. The "trelkActive"
 * property and the swatch ring widths that refresh() sets are what looksActive and
 * swatchLooksSelected read back. The stamp picker is the only transient widget: it is made when
 * opened and deleted when closed or when the session changes.
 */
#include "Toolbars/MarkupRibbonView.h"

#include "Sheets/StampPickerPopover.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/BarButton.h"
#include "Sheets/SheetPresenter.h"
#include "Widgets/TrelkWidgets.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>

namespace trelk {

using namespace TrelkWidgets;

namespace {

QString keys(const char* sequence)
{
    // Turns a portable shortcut string into the platform's native spelling, so tooltips show the
    // keys the way the system writes them.
    return QKeySequence(QString::fromLatin1(sequence)).toString(QKeySequence::NativeText);
}

// A round colour swatch with a ring; the look depends on the row and on being selected.
class SwatchButton : public BarButton {
public:
    // The widget is 4 px larger than the circle, so a ring pen up to 2 px wide has room on each
    // side. For example, a 15 px highlight swatch sits in a 19×19 button. The style sheet removes
    // the tool button frame so that only paintEvent draws.
    SwatchButton(const QColor& color, int diameter, QWidget* parent) : BarButton(parent), m_color(color), m_diameter(diameter)
    {
        setFixedSize(diameter + 4, diameter + 4);
        setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    }
    void setRing(const QColor& color, double width)
    {
        // Repaints only on a real change, because refresh() sets the ring of every swatch each
        // time the session changes.
        if (m_ring == color && m_ringWidth == width)
            return;
        m_ring = color;
        m_ringWidth = width;
        update();
    }
    // swatchLooksSelected reads this back and treats exactly 2.0 as the selected ring.
    double ringWidth() const { return m_ringWidth; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Centres the circle in the button: for a 19 px button and a 15 px diameter, the origin is
        // (2.0, 2.0).
        const QRectF circle((width() - m_diameter) / 2.0, (height() - m_diameter) / 2.0, m_diameter, m_diameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(circle);
        // Strokes the ring with no brush over the edge of the filled circle, so the ring does not
        // cover the fill.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_ring, m_ringWidth));
        painter.drawEllipse(circle);
    }

private:
    QColor m_color;
    int m_diameter;
    QColor m_ring;
    double m_ringWidth = 0;
};

// The iconWeight argument is ignored. Active chips get gold icon and text on a soft gold wash with
// a gold outline; inactive chips get charcoal on paper white with a hairline outline.
BarButtonLook chipLook(const QString& iconName, double iconSize, QFont::Weight iconWeight, const QString& text, bool active,
                       int paddingX)
{
    Q_UNUSED(iconWeight);
    return {.iconName = iconName, .iconSize = iconSize,
            .iconColor = active ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk(), .text = text, .textSize = 11.5,
            .textWeight = active ? QFont::DemiBold : QFont::Medium,
            .textColor = active ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk(),
            .fill = active ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite(),
            .outline = active ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder(), .radius = 6, .paddingX = paddingX,
            .paddingY = 5};
}

} // namespace

// Lays the controls out left to right in groups split by dividers. refresh() runs before the fixed
// height is taken, so the height is measured with the looks that refresh() gives the buttons.
MarkupRibbonView::MarkupRibbonView(AppWorkspaceState* workspace, SheetPresenter* sheets, QWidget* parent)
    : ScrollStrip(parent)
    , m_workspace(workspace)
    , m_sheets(sheets)
{
    setBackground(this, TrelkTheme::alabasterCanvas());
    setStripBackground(TrelkTheme::alabasterCanvas());

    auto* content = new QWidget(this);
    setBackground(content, TrelkTheme::alabasterCanvas());
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);

    auto* history = new QHBoxLayout;
    history->setSpacing(2);
    // Undo and Redo share this look and differ only in icon name, so the copy below is changed
    // once for each button.
    const BarButtonLook actionLook{.iconSize = 12, .iconColor = TrelkTheme::charcoalInk(), .fill = TrelkTheme::paperWhite(),
                                   .outline = TrelkTheme::hairlineBorder(), .radius = 5, .fixedSize = QSize(26, 24)};
    m_undo = new BarButton(content);
    BarButtonLook look = actionLook;
    look.iconName = QStringLiteral("edit-undo");
    m_undo->setLook(look);
    m_undo->setToolTip(tr("Undo (%1)").arg(keys("Ctrl+Z")));
    connect(m_undo, &QToolButton::clicked, this, [this] {
        // Without a session, a click does nothing.
        if (m_session)
            m_session->undo();
    });
    history->addWidget(m_undo);
    m_redo = new BarButton(content);
    look.iconName = QStringLiteral("edit-redo");
    m_redo->setLook(look);
    m_redo->setToolTip(tr("Redo (%1)").arg(keys("Ctrl+Shift+Z")));
    connect(m_redo, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->redo();
    });
    history->addWidget(m_redo);
    row->addLayout(history);
    row->addWidget(BarButton::divider(18, content));

    row->addWidget(makeChip(MarkupTool::select, content));
    row->addWidget(BarButton::divider(18, content));
    for (const MarkupTool tool : {MarkupTool::highlight, MarkupTool::underline, MarkupTool::strikethrough})
        row->addWidget(makeChip(tool, content));
    auto* highlightRow = new QHBoxLayout;
    highlightRow->setContentsMargins(4, 0, 4, 0);
    highlightRow->setSpacing(4);
    // Makes one swatch per entry in the highlight list. The loop index is the position that
    // makeSwatch and swatchLooksSelected use to find the colour again.
    for (int index = 0; index < MarkupColorSwatch::highlightSwatches().size(); ++index)
        highlightRow->addWidget(makeSwatch(true, index, content));
    row->addLayout(highlightRow);
    row->addWidget(BarButton::divider(18, content));

    for (const MarkupTool tool : {MarkupTool::freeText, MarkupTool::callout, MarkupTool::stickyNote})
        row->addWidget(makeChip(tool, content));
    m_fontSize = new BarButton(content);
    m_fontSize->setPopupMode(QToolButton::InstantPopup);
    m_fontSize->setToolTip(tr("Text / Callout Font Size"));
    m_fontSizeMenu = new QMenu(m_fontSize);
    for (const int size : fontSizes) {
        // Each action captures its own size by value and passes it to the session as a double.
        m_fontSizeMenu->addAction(tr("%1 pt").arg(size), this, [this, size] {
            if (m_session)
                m_session->setFontSize(double(size));
        });
    }
    m_fontSize->setMenu(m_fontSizeMenu);
    row->addWidget(m_fontSize);
    row->addWidget(BarButton::divider(18, content));

    for (const MarkupTool tool : {MarkupTool::arrow, MarkupTool::rectangle, MarkupTool::circle, MarkupTool::line, MarkupTool::ink})
        row->addWidget(makeChip(tool, content));
    auto* inkRow = new QHBoxLayout;
    inkRow->setContentsMargins(4, 0, 4, 0);
    inkRow->setSpacing(4);
    for (int index = 0; index < MarkupColorSwatch::inkSwatches().size(); ++index)
        inkRow->addWidget(makeSwatch(false, index, content));
    row->addLayout(inkRow);
    row->addWidget(BarButton::divider(18, content));

    m_stamp = new BarButton(content);
    m_stamp->setToolTip(tr("Business Stamps: APPROVED, CONFIDENTIAL, DRAFT, SIGNED, VOID & Custom Date"));
    connect(m_stamp, &QToolButton::clicked, this, [this] { setStampPopoverShown(!isStampPopoverShown()); });
    row->addWidget(m_stamp);
    m_sign = new BarButton(content);
    // The base tooltip is kept in a property rather than set directly, because refresh() rebuilds
    // the shown tooltip from it and adds a reason when the vault sheet is missing.
    m_sign->setProperty("trelkTooltip", tr("Signature & Initials Vault (Draw, Type, or Import PNG)"));
    connect(m_sign, &QToolButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->setShowSignatureVault(true);
    });
    row->addWidget(m_sign);
    row->addWidget(BarButton::divider(18, content));
    m_redact = new BarButton(content);
    m_redact->setToolTip(tr("Mark Sensitive Regions for Permanent Redaction"));
    connect(m_redact, &QToolButton::clicked, this, &MarkupRibbonView::toggleRedactTool);
    row->addWidget(m_redact);
    row->addStretch(1);

    setWidget(content);
    // Keeps the Sign button's enabled state in step with which sheets the presenter can show.
    if (sheets)
        connect(sheets, &SheetPresenter::sheetsChanged, this, &MarkupRibbonView::refresh);
    refresh();
    setFixedHeight(content->sizeHint().height());
}

// Registers the chip in m_chips under its tool, which is the map refresh() and toolChip() walk. A
// click makes the tool active, and the three text markup tools are also applied at once to the
// current selection.
BarButton* MarkupRibbonView::makeChip(MarkupTool tool, QWidget* parent)
{
    auto* chip = new BarButton(parent);
    chip->setToolTip(rawValue(tool));
    connect(chip, &QToolButton::clicked, this, [this, tool] {
        if (!m_session)
            return;
        m_session->setActiveTool(tool);
        if (isTextMarkup(tool))
            m_session->applyTextMarkupToCurrentSelection(tool);
    });
    m_chips[tool] = chip;
    return chip;
}

// The highlight row uses 15 px circles and the ink row 14 px. The swatch is captured by value.
// Choosing a highlight colour re-applies the highlight to the selection only when highlight is
// already the active tool.
BarButton* MarkupRibbonView::makeSwatch(bool highlightRow, int index, QWidget* parent)
{
    const MarkupColorSwatch swatch =
        highlightRow ? MarkupColorSwatch::highlightSwatches().at(index) : MarkupColorSwatch::inkSwatches().at(index);
    auto* button = new SwatchButton(swatch.color(), highlightRow ? 15 : 14, parent);
    button->setToolTip(highlightRow ? tr("Highlight Color: %1").arg(swatch.name) : tr("Ink & Shape Color: %1").arg(swatch.name));
    connect(button, &QToolButton::clicked, this, [this, highlightRow, swatch] {
        if (!m_session)
            return;
        if (highlightRow) {
            m_session->setHighlightSwatch(swatch);
            if (m_session->activeTool() == MarkupTool::highlight)
                m_session->applyTextMarkupToCurrentSelection(MarkupTool::highlight);
        } else {
            m_session->setInkSwatch(swatch);
        }
    });
    (highlightRow ? m_highlightSwatches : m_inkSwatches).push_back(button);
    return button;
}

// Toggles: redact goes back to select, and any other tool goes to redact. The status hint is
// flashed only when redaction is switched on.
void MarkupRibbonView::toggleRedactTool()
{
    if (!m_session)
        return;
    m_session->setActiveTool(m_session->activeTool() == MarkupTool::redact ? MarkupTool::select : MarkupTool::redact);
    if (m_session->activeTool() == MarkupTool::redact)
        m_session->flashStatus(tr("Drag across sensitive text or images to mark for permanent redaction"));
}

// A repeated call with the same session returns early, so an open stamp picker stays open. The old
// changed connection is dropped first; otherwise changes in the old session would keep triggering
// refresh().
void MarkupRibbonView::setSession(TrelkDocumentSession* session)
{
    if (m_session == session)
        return;
    disconnect(m_sessionConnection);
    // The picker belongs to the ribbon of one session; a new session starts with it closed.
    setStampPopoverShown(false);
    m_session = session;
    if (session)
        m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &MarkupRibbonView::refresh);
    refresh();
}

QString MarkupRibbonView::fontSizeText(double fontSize)
{
    // The cast truncates toward zero, so 12.7 gives "12pt".
    return tr("%1pt").arg(static_cast<long long>(fontSize));
}

BarButton* MarkupRibbonView::toolChip(MarkupTool tool) const
{
    const auto found = m_chips.find(tool);
    // Returns null for tools that have no chip, such as stamp, signature and redact.
    return found == m_chips.end() ? nullptr : found->second;
}

bool MarkupRibbonView::looksActive(MarkupTool tool) const
{
    BarButton* control = toolChip(tool);
    // Stamp, signature and redact have their own buttons rather than chips, so their state is read
    // from those buttons.
    if (tool == MarkupTool::stamp)
        control = m_stamp;
    else if (tool == MarkupTool::signature)
        control = m_sign;
    else if (tool == MarkupTool::redact)
        control = m_redact;
    return control && control->property("trelkActive").toBool();
}

bool MarkupRibbonView::swatchLooksSelected(bool highlightRow, int index) const
{
    auto* swatch = static_cast<SwatchButton*>((highlightRow ? m_highlightSwatches : m_inkSwatches).at(index));
    // refresh() sets widths of exactly 2.0 or 0.8, so the exact comparison tells the two apart.
    return swatch->ringWidth() == 2.0;
}

bool MarkupRibbonView::isStampPopoverShown() const
{
    return m_stampPopover && m_stampPopover->isVisible();
}

void MarkupRibbonView::setStampPopoverShown(bool shown)
{
    // Closing has no effect when no picker exists.
    if (!shown) {
        if (m_stampPopover) {
            m_stampPopover->close();
            m_stampPopover->deleteLater();
            m_stampPopover = nullptr;
        }
        return;
    }
    // Without a session there is nothing to configure. An already visible picker is not opened a
    // second time.
    if (!m_session || isStampPopoverShown())
        return;
    // Built afresh each time it opens, from the session's current configuration.
    auto* popover = new StampPickerPopover(m_session, [this] { setStampPopoverShown(false); }, this);
    m_stampPopover = popover;
    // Only the picker still held in m_stampPopover clears the field. A picker that closes after
    // being replaced leaves the newer one alone.
    connect(popover, &StampPickerPopover::closed, this, [this, popover] {
        if (m_stampPopover == popover) {
            m_stampPopover = nullptr;
            popover->deleteLater();
        }
    });
    popover->showBelow(m_stamp);
}

void MarkupRibbonView::refresh()
{
    TrelkDocumentSession* session = m_session;
    // With no session, the select chip is shown as active.
    const MarkupTool current = session ? session->activeTool() : MarkupTool::select;
    // Every control of the row marks up or changes the document: none works before it is there.
    if (QWidget* row = widget())
        row->setEnabled(m_workspace && m_workspace->hasActiveDocument());
    m_undo->setEnabled(session && session->canUndo());
    m_redo->setEnabled(session && session->canRedo());

    for (const auto& [tool, chip] : m_chips) {
        const bool active = tool == current;
        // Every chip's look is rebuilt on each refresh, and trelkActive is set to match for
        // looksActive.
        chip->setLook(chipLook(iconName(tool), 11.5, QFont::Medium, shortLabel(tool), active, 7));
        chip->setProperty("trelkActive", active);
    }
    const bool stampActive = current == MarkupTool::stamp;
    m_stamp->setLook(chipLook(QStringLiteral("approved"), 11.5, QFont::DemiBold, tr("Stamp"), stampActive, 8));
    m_stamp->setProperty("trelkActive", stampActive);
    const bool signActive = current == MarkupTool::signature;
    m_sign->setLook(chipLook(QStringLiteral("document-sign"), 12, QFont::DemiBold, tr("Sign"), signActive, 8));
    m_sign->setProperty("trelkActive", signActive);
    // Sign is enabled only when the presenter has the signature vault sheet. Otherwise its tooltip
    // gets " — " and the presenter's unavailable reason appended.
    const bool vault = m_sheets && m_sheets->hasSheet(SheetFlag::signatureVault);
    m_sign->setEnabled(vault);
    const QString signTooltip = m_sign->property("trelkTooltip").toString();
    m_sign->setToolTip(vault ? signTooltip : signTooltip + QStringLiteral(" — ") + SheetPresenter::unavailableReason());

    const bool redactActive = current == MarkupTool::redact;
    QColor redactOutline = TrelkTheme::redactCrimson();
    // The redact outline is the crimson at 65% opacity. When redaction is active the button flips
    // to white on solid crimson.
    redactOutline.setAlphaF(0.65f);
    m_redact->setLook({.iconName = QStringLiteral("view-hidden"), .iconSize = 11.5,
                       .iconColor = redactActive ? QColor(Qt::white) : TrelkTheme::redactCrimson(), .text = tr("Redact"),
                       .textSize = 11.5, .textWeight = QFont::DemiBold,
                       .textColor = redactActive ? QColor(Qt::white) : TrelkTheme::redactCrimson(),
                       .fill = redactActive ? TrelkTheme::redactCrimson() : TrelkTheme::redactWash(), .outline = redactOutline,
                       .radius = 6, .paddingX = 9, .paddingY = 5});
    m_redact->setProperty("trelkActive", redactActive);

    for (int index = 0; index < int(m_highlightSwatches.size()); ++index) {
        // A swatch is selected when the session's swatch equals the list entry at the same index.
        // It then gets a 2.0 ring, charcoal in the highlight row and gold in the ink row; others
        // get a 0.8 ring.
        const bool selected = session && session->highlightSwatch() == MarkupColorSwatch::highlightSwatches().at(index);
        static_cast<SwatchButton*>(m_highlightSwatches[index])
            ->setRing(selected ? TrelkTheme::charcoalInk() : TrelkTheme::warmBorder(), selected ? 2.0 : 0.8);
    }
    for (int index = 0; index < int(m_inkSwatches.size()); ++index) {
        const bool selected = session && session->inkSwatch() == MarkupColorSwatch::inkSwatches().at(index);
        static_cast<SwatchButton*>(m_inkSwatches[index])
            ->setRing(selected ? TrelkTheme::brushedGold() : QColor(Qt::white), selected ? 2.0 : 0.8);
    }

    // Without a session the label falls back to 14, shown as "14pt".
    m_fontSize->setLook({.text = fontSizeText(session ? session->fontSize() : 14), .textSize = 11,
                         .textWeight = QFont::DemiBold, .textColor = TrelkTheme::charcoalInk(), .fill = TrelkTheme::paperWhite(),
                         .outline = TrelkTheme::hairlineBorder(), .radius = 5, .paddingX = 6, .paddingY = 4});
    m_fontSize->setFont(monospacedFont(11, QFont::DemiBold));
}

} // namespace trelk
