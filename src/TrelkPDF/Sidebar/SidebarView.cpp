/*
 * Builds the sidebar column and keeps it in step with the workspace's active session. The
 * constructor assembles a tab bar over a stack of two tabs: a thumbnails tab, whose page area
 * holds either a strip holder or the page-card list, and an outline tab, whose own stack shows the
 * outline view or an empty-state panel. setSession rewires the session's `changed` and
 * `pageViewChanged` signals to sessionChanged, which enables the document tools, points the strip
 * at the session's page view, and asks refreshOutline to rebuild. refreshOutline rebuilds only
 * while the Outline tab is selected, and only when the document or its revision differs from what
 * it was last built from.
 */
#include "Sidebar/SidebarView.h"

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarIcons.h"
#include "Sidebar/SidebarOutlineView.h"
#include "Theme/TrelkTheme.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"
#include "Workspace/AppWorkspaceState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelk {

namespace {

// Turns a colour into style-sheet text: fully opaque colours become "#rrggbb", others become
// rgba() with a fractional alpha, e.g. alpha 128 gives about 0.502.
QString css(const QColor& color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb)
                                : QStringLiteral("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QWidget* divider(QWidget* parent)
{
    // A 1-pixel-high line painted in the hairline border colour, used to separate stacked
    // sections.
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(TrelkTheme::hairlineBorder())));
    return line;
}

QWidget* filled(QWidget* widget, const QColor& color)
{
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set; the
    // object-name selector keeps the fill from spreading to children that have other names.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setObjectName(QStringLiteral("filled"));
    widget->setStyleSheet(QStringLiteral("QWidget#filled { background: %1; }").arg(css(color)));
    return widget;
}

// A flat button: text in `ink` at `pixelSize`, on a rounded fill with an optional outline.
QString flatButtonStyle(const QColor& ink, const QColor& fill, const QColor& border, int pixelSize, int weight, int radius,
                        const QString& padding)
{
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: %4px; padding: %5;"
                          " font-size: %6px; font-weight: %7; } QPushButton:disabled { color: %8; }")
        .arg(css(ink), css(fill), css(border))
        .arg(radius)
        .arg(padding)
        .arg(pixelSize)
        .arg(weight)
        .arg(css(TrelkTheme::subtleInk()));
}

} // namespace

SidebarView::SidebarView(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    // The width stays between the minimum and maximum constants; sizeHint asks for the ideal width
    // in between.
    setMinimumWidth(minimumSidebarWidth);
    setMaximumWidth(maximumSidebarWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    filled(this, TrelkTheme::alabasterSidebar());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stack order matters: thumbnails are index 0 and outline index 1, which updateTabButtons
    // relies on when it picks the page.
    layout->addWidget(makeTabBar());
    layout->addWidget(divider(this));
    m_content = new QStackedWidget(this);
    m_content->addWidget(makeThumbnailsTab());
    m_content->addWidget(makeOutlineTab());
    layout->addWidget(m_content, 1);

    // Each change of active session goes through setSession, so the sidebar follows whichever tab
    // is active.
    connect(&m_workspace, &AppWorkspaceState::activeSessionChanged, this, [this] { setSession(m_workspace.activeSession()); });
    // setSession must run after the tabs exist, because it hands the session to the reorder list
    // and the outline view.
    setSession(session);
    updateTabButtons();
    updateModeButtons();
    // With the default Thumbnails tab and strip mode, this creates the strip.
    updatePageArea();
}

SidebarView::~SidebarView() = default;

QSize SidebarView::sizeHint() const
{
    return QSize(idealSidebarWidth, QWidget::sizeHint().height());
}

QWidget* SidebarView::makeTabBar()
{
    auto* bar = filled(new QWidget(this), TrelkTheme::alabasterSidebar());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // Buttons are pushed in allCases order, while tabButton and updateTabButtons index this vector
    // by the enum's numeric value, so the two orders must agree.
    for (const SidebarTab tab : allCases<SidebarTab>()) {
        auto* button = new QPushButton(bar);
        button->setText(rawValue(tab));
        button->setIconSize(QSize(13, 13));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setCursor(Qt::PointingHandCursor);
        // The look (icon, colours, weight) is set later by updateTabButtons; this only wires the
        // click.
        connect(button, &QPushButton::clicked, this, [this, tab] { setSelectedTab(tab); });
        row->addWidget(button);
        m_tabButtons.push_back(button);
    }
    return bar;
}

QWidget* SidebarView::makeThumbnailsTab()
{
    auto* tab = new QWidget(this);
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The mode bar: the two mode pills and the Grid button.
    auto* modeBar = new QWidget(tab);
    auto* modeRow = new QHBoxLayout(modeBar);
    modeRow->setContentsMargins(8, 6, 8, 6);
    modeRow->setSpacing(6);
    auto* pills = new QWidget(modeBar);
    pills->setAttribute(Qt::WA_StyledBackground);
    pills->setObjectName(QStringLiteral("pills"));
    pills->setStyleSheet(QStringLiteral("QWidget#pills { background: %1; border: 1px solid %2; border-radius: 6px; }")
                             .arg(css(TrelkTheme::paperWhite()), css(TrelkTheme::hairlineBorder())));
    auto* pillRow = new QHBoxLayout(pills);
    pillRow->setContentsMargins(2, 2, 2, 2);
    pillRow->setSpacing(2);
    // As with the tabs, modeButton indexes these pills by the mode's numeric value.
    for (const ThumbnailSidebarMode mode : allCases<ThumbnailSidebarMode>()) {
        auto* pill = new QPushButton(pills);
        pill->setText(rawValue(mode));
        pill->setCursor(Qt::PointingHandCursor);
        connect(pill, &QPushButton::clicked, this, [this, mode] { setThumbnailMode(mode); });
        pillRow->addWidget(pill);
        m_modeButtons.push_back(pill);
    }
    modeRow->addWidget(pills);
    modeRow->addStretch(1);
    m_gridButton = new QPushButton(modeBar);
    m_gridButton->setText(QStringLiteral("Grid"));
    m_gridButton->setIcon(tintedThemeIcon(QStringLiteral("view-grid"), TrelkTheme::charcoalInk(), 12));
    m_gridButton->setIconSize(QSize(12, 12));
    m_gridButton->setToolTip(QStringLiteral("Open Full Page Organizer Grid"));
    m_gridButton->setCursor(Qt::PointingHandCursor);
    m_gridButton->setStyleSheet(flatButtonStyle(TrelkTheme::charcoalInk(), TrelkTheme::paperWhite(), TrelkTheme::hairlineBorder(), 11,
                                                500, 5, QStringLiteral("4px 7px")));
    // The Grid button is recorded as a document tool, so it is disabled while there is no
    // document.
    connect(m_gridButton, &QPushButton::clicked, this, [this] { m_workspace.setShowPageOrganizerGrid(true); });
    m_documentTools.push_back(m_gridButton);
    modeRow->addWidget(m_gridButton);
    column->addWidget(modeBar);
    column->addWidget(divider(tab));

    // The page area: the strip (made while shown) or the page cards.
    m_pageArea = new QStackedWidget(tab);
    // Page area index 0 is the strip holder and index 1 the card list; updatePageArea chooses
    // between them by mode.
    m_stripHolder = filled(new QWidget(m_pageArea), TrelkTheme::alabasterSidebar());
    auto* stripLayout = new QVBoxLayout(m_stripHolder);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    m_pageArea->addWidget(m_stripHolder);
    // Created without a session; setSession passes one in later.
    m_reorderList = new PageCardGridView(m_workspace, nullptr, PageCardGridView::sidebarMetrics(), m_pageArea);
    m_pageArea->addWidget(m_reorderList);
    column->addWidget(m_pageArea, 1);
    column->addWidget(divider(tab));
    column->addWidget(makePageTools());
    return tab;
}

QPushButton* SidebarView::makeIconTool(const QString& icon, const QString& tooltip, bool isDestructive)
{
    const QColor ink = isDestructive ? TrelkTheme::redactCrimson() : TrelkTheme::charcoalInk();
    auto* button = new QPushButton(this);
    button->setIcon(tintedThemeIcon(icon, ink, 14));
    button->setIconSize(QSize(14, 14));
    button->setToolTip(tooltip);
    button->setMinimumHeight(26);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(flatButtonStyle(ink, TrelkTheme::paperWhite(), TrelkTheme::hairlineBorder(), 12, 500, 6, QStringLiteral("0px")));
    return button;
}

QPushButton* SidebarView::makeLabeledTool(const QString& icon, const QString& label)
{
    auto* button = new QPushButton(this);
    button->setIcon(tintedThemeIcon(icon, TrelkTheme::charcoalInk(), 12));
    button->setIconSize(QSize(12, 12));
    button->setText(label);
    button->setMinimumHeight(25);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(flatButtonStyle(TrelkTheme::charcoalInk(), TrelkTheme::paperWhite(), TrelkTheme::hairlineBorder(), 11, 500, 6,
                                          QStringLiteral("0px 2px")));
    return button;
}

QWidget* SidebarView::makePageTools()
{
    auto* box = filled(new QWidget(this), TrelkTheme::ivorySurface());
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(6);

    struct IconTool {
        const char* icon;
        const char* tooltip;
        bool isDestructive;
        void (TrelkDocumentSession::*action)();
        int degrees;
    };
    // Entries with a null action are the rotate buttons, which pass their degrees to the rotate
    // command; the other entries call their member function and ignore degrees.
    const IconTool iconTools[] = {
        {"object-rotate-left", "Rotate Left 90°", false, nullptr, -90},
        {"object-rotate-right", "Rotate Right 90°", false, nullptr, 90},
        {"edit-duplicate", "Duplicate Current Page", false, &TrelkDocumentSession::duplicateCurrentPage, 0},
        {"document-new", "Insert Blank Page", false, &TrelkDocumentSession::insertBlankPageAfterCurrent, 0},
        {"edit-delete", "Delete Selected Page(s)", true, &TrelkDocumentSession::deleteSelectedOrCurrentPage, 0},
    };
    auto* first = new QHBoxLayout;
    first->setSpacing(4);
    for (const IconTool& tool : iconTools) {
        QPushButton* button = makeIconTool(QString::fromLatin1(tool.icon), QString::fromUtf8(tool.tooltip), tool.isDestructive);
        // The tool is captured by copy because the array is local and is gone once this function
        // returns.
        connect(button, &QPushButton::clicked, this, [this, tool] {
            // With no session, a click does nothing.
            if (!m_session)
                return;
            if (tool.action)
                (m_session->*tool.action)();
            else
                m_session->rotateCurrentOrSelectedPages(tool.degrees);
        });
        first->addWidget(button);
        m_pageTools.push_back(button);
        m_documentTools.push_back(button);
    }
    rows->addLayout(first);

    struct LabeledTool {
        const char* icon;
        const char* label;
        void (AppWorkspaceState::*action)();
    };
    const LabeledTool labeledTools[] = {
        {"edit-copy", "Merge", &AppWorkspaceState::presentMergePDFPanel},
        {"document-export", "Extract", &AppWorkspaceState::extractSelectedPagesToNewTab},
        {"image-x-generic", "Images", &AppWorkspaceState::presentImportImagesPanel},
    };
    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    for (const LabeledTool& tool : labeledTools) {
        QPushButton* button = makeLabeledTool(QString::fromLatin1(tool.icon), QString::fromLatin1(tool.label));
        // These call the workspace rather than the session, so they need no session check.
        connect(button, &QPushButton::clicked, this, [this, tool] { (m_workspace.*tool.action)(); });
        second->addWidget(button);
        m_pageTools.push_back(button);
        // Comparing member pointers picks out Images, which is left out of the document tools so
        // importing images stays enabled with no document open.
        if (tool.action != &AppWorkspaceState::presentImportImagesPanel)
            m_documentTools.push_back(button);
    }
    rows->addLayout(second);
    return box;
}

QWidget* SidebarView::makeOutlineTab()
{
    m_outlineStack = new QStackedWidget(this);

    m_outlineEmpty = filled(new QWidget(m_outlineStack), TrelkTheme::alabasterSidebar());
    auto* empty = new QVBoxLayout(m_outlineEmpty);
    empty->setContentsMargins(16, 0, 16, 0);
    empty->setSpacing(10);
    empty->addStretch(1);
    QColor gold = TrelkTheme::brushedGold();
    // The empty-state symbol is drawn in brushed gold at three-quarters opacity.
    gold.setAlphaF(0.75);
    auto* symbol = new QLabel(m_outlineEmpty);
    symbol->setPixmap(tintedThemeIcon(QStringLiteral("view-list-text"), gold, 28).pixmap(28, 28));
    symbol->setAlignment(Qt::AlignCenter);
    empty->addWidget(symbol);
    auto* title = new QLabel(QStringLiteral("No Table of Contents"), m_outlineEmpty);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: 600;").arg(css(TrelkTheme::charcoalInk())));
    empty->addWidget(title);
    auto* detail = new QLabel(QStringLiteral("This PDF does not contain an embedded outline."), m_outlineEmpty);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(css(TrelkTheme::warmMutedInk())));
    empty->addWidget(detail);
    empty->addStretch(1);
    m_outlineStack->addWidget(m_outlineEmpty);

    m_outlineView = new SidebarOutlineView(m_outlineStack);
    m_outlineStack->addWidget(m_outlineView);
    return m_outlineStack;
}

QAbstractButton* SidebarView::tabButton(SidebarTab tab) const
{
    // No bounds check: the value must be one of the cases built in makeTabBar.
    return m_tabButtons[static_cast<size_t>(tab)];
}

QAbstractButton* SidebarView::modeButton(ThumbnailSidebarMode mode) const
{
    return m_modeButtons[static_cast<size_t>(mode)];
}

void SidebarView::setSession(TrelkDocumentSession* session)
{
    // Returns early only when the session is unchanged and already wired up (or both are null); a
    // non-null session that has no connection yet still gets connected.
    if (session == m_session && (m_sessionConnection || !session))
        return;
    // Disconnecting an empty connection is harmless, so both can be cleared unconditionally.
    disconnect(m_sessionConnection);
    disconnect(m_pageViewConnection);
    m_session = session;
    if (session) {
        m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &SidebarView::sessionChanged);
        // The sidebar hears of a tab switch before the canvas makes the tab's new page view: the
        // strip follows that view once it is there.
        m_pageViewConnection = connect(session, &TrelkDocumentSession::pageViewChanged, this, &SidebarView::sessionChanged);
    }
    m_reorderList->setSession(session);
    m_outlineView->setSession(session);
    // Forced so the outline is rebuilt for the new session even if the document pointer and
    // revision happen to match.
    refreshOutline(true);
    sessionChanged();
}

void SidebarView::setSelectedTab(SidebarTab tab)
{
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    updateTabButtons();
    updatePageArea();
    // Switching to Outline builds the outline now if something changed while another tab was
    // shown.
    refreshOutline(false);
}

void SidebarView::setThumbnailMode(ThumbnailSidebarMode mode)
{
    if (mode == m_thumbnailMode)
        return;
    m_thumbnailMode = mode;
    updateModeButtons();
    updatePageArea();
}

void SidebarView::updateTabButtons()
{
    for (const SidebarTab tab : allCases<SidebarTab>()) {
        QPushButton* button = m_tabButtons[static_cast<size_t>(tab)];
        const bool selected = tab == m_selectedTab;
        const QColor ink = selected ? TrelkTheme::burnishedGold() : TrelkTheme::warmMutedInk();
        button->setIcon(tintedThemeIcon(iconName(tab), ink, 13));
        button->setStyleSheet(flatButtonStyle(ink, selected ? TrelkTheme::paperWhite() : QColor(Qt::transparent),
                                              selected ? TrelkTheme::warmBorder() : QColor(Qt::transparent), 12, selected ? 600 : 500, 6,
                                              QStringLiteral("6px 0px")));
    }
    m_content->setCurrentIndex(m_selectedTab == SidebarTab::thumbnails ? 0 : 1);
}

void SidebarView::updateModeButtons()
{
    for (const ThumbnailSidebarMode mode : allCases<ThumbnailSidebarMode>()) {
        const bool current = mode == m_thumbnailMode;
        m_modeButtons[static_cast<size_t>(mode)]->setStyleSheet(
            flatButtonStyle(current ? TrelkTheme::burnishedGold() : TrelkTheme::warmMutedInk(),
                            current ? TrelkTheme::softGoldWash() : QColor(Qt::transparent), QColor(Qt::transparent), 11,
                            current ? 600 : 400, 5, QStringLiteral("3px 8px")));
    }
}

void SidebarView::updatePageArea()
{
    // The strip is wanted only on the Thumbnails tab in strip mode; on the Outline tab it is
    // destroyed even in strip mode.
    const bool showsStrip = m_selectedTab == SidebarTab::thumbnails && m_thumbnailMode == ThumbnailSidebarMode::nativeStrip;
    // The strip lives only while it is shown; showing it again makes a new one.
    if (showsStrip && !m_strip) {
        m_strip = new PDFThumbnailView(m_stripHolder);
        m_strip->setBackgroundColor(TrelkTheme::nsAlabasterSidebar());
        m_strip->setThumbnailSize(QSize(144, 186));
        m_stripHolder->layout()->addWidget(m_strip);
        // Hooks the new strip to the current page view and selection straight away.
        sessionChanged();
    } else if (!showsStrip && m_strip) {
        // m_strip is a QPointer, so it becomes null here and a later show creates a fresh strip.
        delete m_strip;
    }
    // The page index follows the mode alone, regardless of the selected tab.
    m_pageArea->setCurrentIndex(m_thumbnailMode == ThumbnailSidebarMode::nativeStrip ? 0 : 1);
}

void SidebarView::sessionChanged()
{
    const bool hasDocument = m_session && m_session->hasDocument();
    for (QWidget* tool : m_documentTools)
        tool->setEnabled(hasDocument);
    if (m_strip) {
        // Any page view that is not a PDFView leaves the strip with no view.
        auto* pageView = m_session ? dynamic_cast<PDFView*>(m_session->pageView()) : nullptr;
        if (m_strip->pdfView() != pageView)
            m_strip->setPDFView(pageView);
        // The strip marks the pages the page commands act on: the selected ones, else the current.
        if (m_session)
            m_strip->setSelectedPages(m_session->selectedPageIndices().empty() ? std::set<int>{m_session->currentPageIndex()}
                                                                                : m_session->selectedPageIndices());
        // Colour and redraw are reapplied on every session change, not only when the view changes.
        m_strip->setBackgroundColor(TrelkTheme::nsAlabasterSidebar());
        m_strip->setNeedsDisplay();
    }
    refreshOutline(false);
}

void SidebarView::refreshOutline(bool force)
{
    // While another tab is showing, nothing is built; a forced call resets the revision to -1 so
    // the next check on the Outline tab does not treat the old outline as current.
    if (m_selectedTab != SidebarTab::outline) {
        // Built again when the tab is shown.
        if (force)
            m_outlineRevision = -1;
        return;
    }
    const std::shared_ptr<PDFDocument> document = m_session ? m_session->document() : nullptr;
    const qint64 revision = m_session ? m_session->documentRevision() : -1;
    // Skips the rebuild when the same document at the same revision is already shown; e.g. an edit
    // that bumps the revision from 4 to 5 causes a rebuild.
    if (!force && document.get() == m_outlineDocument && revision == m_outlineRevision)
        return;
    // The document pointer is kept only for identity comparison and is never dereferenced.
    m_outlineDocument = document.get();
    m_outlineRevision = revision;
    std::vector<OutlineNode> nodes = document ? buildOutlineNodes(document->outlineRoot(), *document) : std::vector<OutlineNode>{};
    // With no document, or an outline with no entries, the empty-state panel shows; the cast gives
    // both branches of the conditional one type.
    m_outlineStack->setCurrentWidget(nodes.empty() ? m_outlineEmpty : static_cast<QWidget*>(m_outlineView));
    m_outlineView->setNodes(std::move(nodes));
}

} // namespace trelk
