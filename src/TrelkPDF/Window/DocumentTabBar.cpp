/*
 * Shows the strip of document tabs above the document area: a brand badge, one chip per workspace
 * tab in the workspace's tab order, and a plus menu. The bar follows the workspace through its
 * signals. tabsChanged runs rebuild, which deletes chips whose session is gone or no longer
 * listed, reuses the others, creates chips for new tabs and reorders them all. Changes of the
 * active tab, and each session's changed signal, run refreshChips, which marks the active chip,
 * decides each close button and scrolls the active chip into view. Each chip also re-reads its own
 * session on changed to redraw its symbol, title and unsaved mark. Chips only emit select and
 * close requests, and the bar turns these into workspace calls.
 */
#include "Window/DocumentTabBar.h"

#include "Theme/TrelkTheme.h"
#include "Views/ScrollStrip.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace trelk {

using namespace TrelkWidgets;

namespace {

// Turns a portable key string such as "Ctrl+O" into the platform's native wording; it is used only
// inside menu labels, not to bind keys.
QString shortcutText(const char* keys)
{
    return QKeySequence(QString::fromLatin1(keys)).toString(QKeySequence::NativeText);
}

// The 6 × 6 gold dot of a tab with unsaved changes.
class UnsavedMark : public QWidget {
public:
    explicit UnsavedMark(QWidget* parent) : QWidget(parent) { setFixedSize(6, 6); }

protected:
    // Fills the whole 6 × 6 rect with a gold ellipse and no outline, which makes a circle;
    // antialiasing smooths its edge at this small size.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(TrelkTheme::brushedGold());
        painter.drawEllipse(rect());
    }
};

// The gold rounded square with a document glyph, and the program's name.
class BrandBadge : public QWidget {
public:
    explicit BrandBadge(QWidget* parent) : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 8, 0);
        layout->setSpacing(6);
        auto* square = new QLabel(this);
        square->setFixedSize(14, 14);
        square->setAlignment(Qt::AlignCenter);
        // The square gets its gold fill and 4 px corners from a style sheet, and its white glyph
        // as a pixmap sized for the screen's device pixel ratio.
        square->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 4px;").arg(css(TrelkTheme::brushedGold())));
        square->setPixmap(tintedPixmap(QStringLiteral("application-pdf"), Qt::white, 9, devicePixelRatioF()));
        layout->addWidget(square);
        auto* name = plainLabel(QStringLiteral("TrelkPDF"), this);
        name->setFont(uiFont(12, QFont::Bold));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(css(TrelkTheme::charcoalInk())));
        layout->addWidget(name);
    }
};

} // namespace

// Lays out, left to right, the symbol, the title, the unsaved mark and the close button; the close
// button only forwards its click as closeRequested, so the chip never closes anything itself.
DocumentTabChip::DocumentTabChip(TrelkDocumentSession* tab, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
{
    // Makes Qt send paint events when the mouse enters or leaves the chip.
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(6);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(12, 12);
    layout->addWidget(m_icon);
    m_title = plainLabel(QString(), this);
    layout->addWidget(m_title);
    m_unsavedMark = new UnsavedMark(this);
    layout->addWidget(m_unsavedMark);
    m_closeButton = new QToolButton(this);
    m_closeButton->setAutoRaise(true);
    m_closeButton->setFixedSize(16, 16);
    m_closeButton->setIconSize(QSize(9, 9));
    m_closeButton->setIcon(tintedIcon(QStringLiteral("window-close"), TrelkTheme::subtleInk(), 9));
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_closeButton->setAccessibleName(tr("Close Tab"));
    connect(m_closeButton, &QToolButton::clicked, this, &DocumentTabChip::closeRequested);
    layout->addWidget(m_closeButton);
    if (tab)
        connect(tab, &TrelkDocumentSession::changed, this, &DocumentTabChip::refresh);
    // Fills in the initial symbol, title and mark. With a null tab, refresh returns at once and
    // the chip stays blank.
    refresh();
}

void DocumentTabChip::setActive(bool isActive)
{
    // Skips the work when nothing changes, because refresh re-renders the pixmap and resets the
    // font and style sheet on each call.
    if (m_isActive == isActive)
        return;
    m_isActive = isActive;
    refresh();
}

void DocumentTabChip::setCanClose(bool canClose)
{
    m_canClose = canClose;
    m_closeButton->setVisible(canClose);
}

QString DocumentTabChip::shownTitle() const
{
    return m_title->text();
}

bool DocumentTabChip::showsUnsavedMark() const
{
    // Uses isHidden rather than isVisible, so the answer reflects the mark's own state even while
    // the chip or its parents are not yet shown.
    return !m_unsavedMark->isHidden();
}

bool DocumentTabChip::tabCanClose(const AppWorkspaceState& workspace, const TrelkDocumentSession& tab)
{
    // A tab may close when it is not the only tab, or when it has a file or unsaved changes. For
    // example, a single untitled, unchanged tab gives false, so the last empty tab keeps no close
    // button; a single tab with a file path gives true.
    return workspace.tabs().size() > 1 || !tab.filePath().isEmpty() || tab.isDirty();
}

void DocumentTabChip::refresh()
{
    if (!m_tab)
        return;
    m_iconName = m_tab->isLocked() ? QStringLiteral("object-locked") : QStringLiteral("application-pdf");
    const QColor& tint = m_isActive ? TrelkTheme::brushedGold() : TrelkTheme::warmMutedInk();
    // The active chip tints its symbol gold and the others muted; the lock symbol replaces the
    // document symbol while the session is locked.
    m_icon->setPixmap(tintedPixmap(m_iconName, tint, 11, devicePixelRatioF()));
    m_title->setFont(uiFont(11.5, m_isActive ? QFont::DemiBold : QFont::Medium));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(css(m_isActive ? TrelkTheme::charcoalInk() : TrelkTheme::warmMutedInk())));
    // Measured after setFont, so the cut uses the width of the weight just chosen (demi-bold when
    // active, medium otherwise).
    const QFontMetrics metrics(m_title->font());
    setPlainText(m_title, metrics.elidedText(m_tab->displayName(), Qt::ElideRight, maximumTitleWidth));
    m_title->setMaximumWidth(maximumTitleWidth);
    m_unsavedMark->setVisible(m_tab->isDirty());
    // Repaints the background as well, since paintEvent draws the fill and outline from
    // m_isActive.
    update();
}

void DocumentTabChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_isActive ? 1.2 : 0.8;
    // Insets the box by half the pen width so the whole outline stays inside the widget; an active
    // chip's 1.2 pen gives an inset of 0.6 on each side.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor fill = m_isActive ? TrelkTheme::paperWhite() : TrelkTheme::alabasterCanvas();
    if (!m_isActive)
        fill.setAlphaF(0.65f);
    QColor outline = m_isActive ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder();
    if (m_isActive)
        outline.setAlphaF(0.8f);
    painter.setBrush(fill);
    painter.setPen(QPen(outline, stroke));
    painter.drawRoundedRect(box, 7, 7);
}

void DocumentTabChip::mousePressEvent(QMouseEvent* event)
{
    // A left click anywhere on the chip except the close button, which takes its own clicks, asks
    // for selection and is accepted so the parent does not also handle it; other buttons get the
    // default handling.
    if (event->button() == Qt::LeftButton) {
        emit selectRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

DocumentTabBar::DocumentTabBar(AppWorkspaceState* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    // Fixes the bar at 36 pixels and lays out the badge, the scrolling chip strip (which takes all
    // spare width) and the plus button.
    setFixedHeight(36);
    setBackground(this, TrelkTheme::alabasterSidebar());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(new BrandBadge(this));

    // Tabs beyond the right edge stay reachable: edge buttons and the wheel move the strip, and
    // the active tab is always scrolled into sight.
    m_strip = new ScrollStrip(this);
    m_strip->setStripBackground(TrelkTheme::alabasterSidebar());
    m_chipRow = new QWidget(m_strip);
    m_chipRow->setAutoFillBackground(false);
    m_chipLayout = new QHBoxLayout(m_chipRow);
    m_chipLayout->setContentsMargins(0, 5, 0, 5);
    m_chipLayout->setSpacing(4);
    // The trailing stretch packs the chips to the left; rebuild inserts chips at indexes below the
    // chip count, so the stretch always stays last.
    m_chipLayout->addStretch(1);
    m_strip->setWidget(m_chipRow);
    layout->addWidget(m_strip, 1);
    layout->addSpacing(4);

    m_plusButton = new QToolButton(this);
    // InstantPopup opens the menu on a plain click; the style sheet hides the menu arrow.
    m_plusButton->setPopupMode(QToolButton::InstantPopup);
    m_plusButton->setFixedSize(26, 24);
    m_plusButton->setIconSize(QSize(12, 12));
    m_plusButton->setIcon(tintedIcon(QStringLiteral("list-add"), TrelkTheme::charcoalInk(), 12));
    m_plusButton->setToolTip(tr("New Tab, Open PDF, or Import Images"));
    m_plusButton->setStyleSheet(QStringLiteral("QToolButton { background-color: %1; border: 1px solid %2; border-radius: 6px; }"
                                               "QToolButton::menu-indicator { image: none; width: 0; }")
                                    .arg(css(TrelkTheme::paperWhite()), css(TrelkTheme::hairlineBorder())));
    auto* menu = new QMenu(m_plusButton);
    // These actions call the workspace directly. The key named in each label is only text, since
    // these actions bind no shortcut.
    menu->addAction(tr("Open PDF or Image... (%1)").arg(shortcutText("Ctrl+O")), workspace,
                    &AppWorkspaceState::presentOpenPDFPanel);
    menu->addAction(tr("New Blank PDF Tab (%1)").arg(shortcutText("Ctrl+T")), workspace,
                    &AppWorkspaceState::openNewBlankTab);
    menu->addAction(tr("Import Images (PNG/JPG/HEIC) to PDF..."), workspace,
                    &AppWorkspaceState::presentImportImagesPanel);
    m_plusButton->setMenu(menu);
    layout->addWidget(m_plusButton);
    layout->addSpacing(10);

    // Only a change in the tab list rebuilds; changes of the active tab only refresh the existing
    // chips.
    connect(workspace, &AppWorkspaceState::tabsChanged, this, &DocumentTabBar::rebuild);
    connect(workspace, &AppWorkspaceState::activeSessionChanged, this, &DocumentTabBar::refreshChips);
    connect(workspace, &AppWorkspaceState::activeTabIDChanged, this, &DocumentTabBar::refreshChips);
    // Creates chips for the tabs that already exist.
    rebuild();
}

QList<DocumentTabChip*> DocumentTabBar::chips() const
{
    QList<DocumentTabChip*> result;
    // Walks the layout in order and keeps only chip widgets; the stretch item has no widget, so
    // the cast gives null and it is skipped.
    for (int i = 0; i < m_chipLayout->count(); ++i) {
        if (auto* chip = qobject_cast<DocumentTabChip*>(m_chipLayout->itemAt(i)->widget()))
            result.append(chip);
    }
    return result;
}

void DocumentTabBar::rebuild()
{
    if (!m_workspace)
        return;
    const QList<TrelkDocumentSession*> tabs = m_workspace->tabs();
    // Chips keep their identity while tabs come and go around them.
    QList<DocumentTabChip*> existing = chips();
    // First pass: removes chips whose session was destroyed (the chip's QPointer turns null) or is
    // no longer among the workspace's tabs; each is taken out of the layout before it is deleted.
    for (DocumentTabChip* chip : existing) {
        if (!chip->tab() || !tabs.contains(chip->tab())) {
            m_chipLayout->removeWidget(chip);
            delete chip;
        }
    }
    // Re-read so that the list holds no deleted chips.
    existing = chips();
    for (int index = 0; index < tabs.size(); ++index) {
        TrelkDocumentSession* tab = tabs[index];
        DocumentTabChip* chip = nullptr;
        for (DocumentTabChip* candidate : existing) {
            if (candidate->tab() == tab)
                chip = candidate;
        }
        if (!chip) {
            chip = new DocumentTabChip(tab, m_chipRow);
            connect(chip, &DocumentTabChip::selectRequested, this, [this, tab] {
                if (m_workspace)
                    m_workspace->setActiveTabID(tab->id());
            });
            // Queued: closing deletes this chip, which must not happen inside its own click.
            connect(chip, &DocumentTabChip::closeRequested, this, [this, tab = QPointer<TrelkDocumentSession>(tab)] {
                QMetaObject::invokeMethod(this, [this, tab] {
                    if (m_workspace && tab)
                        m_workspace->closeTab(tab);
                }, Qt::QueuedConnection);
            });
            // Each new tab's changed signal also refreshes all chips, because the close rule
            // depends on the tab's file path and unsaved state.
            connect(tab, &TrelkDocumentSession::changed, this, &DocumentTabBar::refreshChips);
        }
        m_chipLayout->removeWidget(chip);
        // Removing and re-inserting at the tab's index moves each chip into tab order. For
        // example, tabs [A, B] with layout [B, A, stretch]: index 0 moves A to give [A, B,
        // stretch], and index 1 leaves B in place.
        m_chipLayout->insertWidget(index, chip);
        // Shown now rather than by the layout later, so that it has its place when scrolled to.
        chip->setVisible(true);
    }
    refreshChips();
}

void DocumentTabBar::refreshChips()
{
    if (!m_workspace)
        return;
    TrelkDocumentSession* active = m_workspace->activeSession();
    DocumentTabChip* activeChip = nullptr;
    for (DocumentTabChip* chip : chips()) {
        if (!chip->tab())
            continue;
        // The active tab is matched by session id, not by pointer; setActive redraws a chip only
        // when its state changes.
        chip->setActive(active && chip->tab()->id() == active->id());
        chip->setCanClose(DocumentTabChip::tabCanClose(*m_workspace, *chip->tab()));
        if (chip->isActive())
            activeChip = chip;
    }
    // Scrolls after the loop, once the active chip is known; with no active session nothing
    // scrolls.
    if (activeChip)
        m_strip->scrollToShow(activeChip);
}

} // namespace trelk
