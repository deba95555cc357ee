/*
 * Builds and keeps up the active document's column: optional toolbar and ribbon, a sliding search
 * bar, redaction, locked and repaired banners each with a divider, a row for sidebar, opening
 * panel and page canvas, and a status bar. refresh reads the current session and the workspace and
 * sets each bar's visibility, text and enabled state; it runs at construction, on session change,
 * on the session's changed signal and when background commands change. setSession replaces the
 * canvas, and updateSidebar builds or removes the sidebar through the factory. Slides and fades go
 * through Motion, whose end callbacks check the widgets they touch.
 */
#include "Window/ActiveDocumentWorkspace.h"

#include "Document/TrelkDocumentSession.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Views/Motion.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/WorkspaceSignatureSource.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trelk {

using namespace TrelkWidgets;

namespace {

// A style-sheet rule that sets only the text colour, written through css.
QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(css(color));
}

// A flat, icon-only button in charcoal; size serves both for the tinted glyph and for the icon
// size.
QToolButton* plainIconButton(const QString& iconName, int size, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(tintedIcon(iconName, TrelkTheme::charcoalInk(), size));
    button->setIconSize(QSize(size, size));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    return button;
}

// An 11-pixel icon button in the inactive secondary look, used for the match arrows.
QToolButton* secondaryIconButton(const QString& iconName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(tintedIcon(iconName, TrelkTheme::charcoalInk(), 11));
    button->setIconSize(QSize(11, 11));
    button->setStyleSheet(TrelkSecondaryButtonStyle(false).styleSheet());
    return button;
}

// A row on a coloured band, padded as the bars and banners are.
QWidget* band(const QColor& color, int horizontal, int vertical, int spacing, QHBoxLayout*& layout, QWidget* parent)
{
    auto* widget = new QWidget(parent);
    setBackground(widget, color);
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->setSpacing(spacing);
    return widget;
}

// Multiplies the existing alpha: a colour at alpha 0.5 with opacity 0.35 ends at 0.175.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

// The order of the addWidget calls fixes the column from top to bottom; setBars later inserts the
// bars above all of them. Only the search bar and opening panel are hidden here; the banners are
// left to the refresh at the end, which with no session hides them.
ActiveDocumentWorkspace::ActiveDocumentWorkspace(AppWorkspaceState* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_signatures(new WorkspaceSignatureSource(workspace, this))
{
    setBackground(this, TrelkTheme::alabasterCanvas());
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_searchBar = makeSearchBar();
    m_searchBar->hide();
    m_column->addWidget(m_searchBar);
    m_searchDivider = dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this);
    m_column->addWidget(m_searchDivider);

    m_redactionBanner = makeRedactionBanner();
    m_column->addWidget(m_redactionBanner);
    m_redactionDivider = dividerLine(withOpacity(TrelkTheme::redactCrimson(), 0.35), Qt::Horizontal, this);
    m_column->addWidget(m_redactionDivider);

    m_lockedBanner = makeLockedBanner();
    m_column->addWidget(m_lockedBanner);
    m_lockedDivider = dividerLine(TrelkTheme::warmBorder(), Qt::Horizontal, this);
    m_column->addWidget(m_lockedDivider);

    m_repairedBanner = makeRepairedBanner();
    m_column->addWidget(m_repairedBanner);
    m_repairedDivider = dividerLine(TrelkTheme::warmBorder(), Qt::Horizontal, this);
    m_column->addWidget(m_repairedDivider);

    auto* row = new QWidget(this);
    m_canvasRow = new QHBoxLayout(row);
    m_canvasRow->setContentsMargins(0, 0, 0, 0);
    m_canvasRow->setSpacing(0);
    // Stretch 1 gives the canvas row all the height the bars leave.
    m_column->addWidget(row, 1);
    m_openingPanel = makeOpeningPanel();
    m_openingPanel->hide();
    // The opening panel shares the row that setSession later adds the canvas to;
    // refreshOpeningPanel shows one or the other.
    m_canvasRow->addWidget(m_openingPanel, 1);
    m_column->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));

    m_statusBar = makeStatusBar();
    m_column->addWidget(m_statusBar);

    // A sidebar toggle builds or removes the sidebar; a change in background commands updates the
    // busy text and the apply button.
    connect(workspace, &AppWorkspaceState::sidebarVisibleChanged, this, &ActiveDocumentWorkspace::updateSidebar);
    connect(workspace, &AppWorkspaceState::backgroundCommandsChanged, this, &ActiveDocumentWorkspace::refresh);
    refresh();
}

ActiveDocumentWorkspace::~ActiveDocumentWorkspace() = default;

void ActiveDocumentWorkspace::setBars(QWidget* toolbar, QWidget* ribbon)
{
    // index is the next insert position from the top: toolbar at 0, its divider at 1, ribbon at 2,
    // its divider at 3. A null bar is skipped with no divider, so a ribbon alone goes at 0.
    int index = 0;
    for (QWidget* bar : {toolbar, ribbon}) {
        if (!bar)
            continue;
        bar->setParent(this);
        m_column->insertWidget(index++, bar);
        m_column->insertWidget(index++, dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));
    }
    m_toolbar = toolbar;
    m_ribbon = ribbon;
}

void ActiveDocumentWorkspace::setSession(TrelkDocumentSession* session)
{
    // Setting the same session again keeps the existing canvas untouched.
    if (m_session == session)
        return;
    // The old session's changed signal must stop calling refresh before m_session moves on.
    disconnect(m_sessionConnection);
    m_session = session;
    // A new session gets a new canvas with a new page view.
    delete m_canvas;
    // Null while there is no session; every use of m_canvas checks it first.
    m_canvas = nullptr;
    if (session) {
        m_canvas = new PDFCanvasView(session, m_signatures, this);
        // The filter lets eventFilter see Escape pressed in the page view.
        m_canvas->pdfView()->installEventFilter(this);
        // The connection ends when this canvas is deleted at the next session change.
        if (m_workspace)
            connect(m_workspace, &AppWorkspaceState::changed, m_canvas, &PDFCanvasView::updateView);
        m_canvasRow->addWidget(m_canvas, 1);
        // Page Down and the arrows scroll the pages of a tab just shown, without a click first
        // (shown now, so that it can take the keyboard at once).
        m_canvas->setVisible(true);
        focusPages();
        // Kept so the next setSession can disconnect exactly this connection.
        m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &ActiveDocumentWorkspace::refresh);
    }
    // Runs with or without a session, so a null session hides the bars and banners tied to a
    // document.
    refresh();
}

void ActiveDocumentWorkspace::setSidebarFactory(SidebarFactory factory)
{
    // Deleting through the guarded pointers leaves them null, so updateSidebar builds a fresh
    // sidebar from the new factory; deleting a null pointer does nothing.
    delete m_sidebar.data();
    delete m_sidebarDivider.data();
    m_sidebarFactory = std::move(factory);
    updateSidebar();
}

void ActiveDocumentWorkspace::updateSidebar()
{
    // Shown only with a workspace, its sidebar flag set and a factory to build from.
    const bool show = m_workspace && m_workspace->isSidebarVisible() && m_sidebarFactory;
    if (!show) {
        // Its state goes at once; the column itself slides shut.
        QWidget* leaving = m_sidebar;
        // Cleared before the slide, so a sidebar shown again during it is built anew beside the
        // leaving one.
        m_sidebar = nullptr;
        delete m_sidebarDivider.data();
        // With motion off the sidebar is deleted at once.
        if (leaving && !Motion::isEnabled()) {
            delete leaving;
        } else if (leaving) {
            // The leaving sidebar takes no input while it slides.
            leaving->setEnabled(false);
            // If the sidebar is deleted before the slide ends, the guard is null and the callback
            // does nothing.
            const QPointer<QWidget> guard(leaving);
            Motion::animate(leaving, "maximumWidth", leaving->width(), 0, [guard] {
                if (guard)
                    guard->deleteLater();
            });
        }
        return;
    }
    // Already shown: nothing to build.
    if (m_sidebar)
        return;
    m_sidebar = m_sidebarFactory(*m_workspace, this);
    // A factory may return null, and then no divider is added.
    if (!m_sidebar)
        return;
    m_sidebarDivider = dividerLine(TrelkTheme::hairlineBorder(), Qt::Vertical, this);
    // Indexes 0 and 1 put the sidebar and its divider before the opening panel and canvas.
    m_canvasRow->insertWidget(0, m_sidebar);
    m_canvasRow->insertWidget(1, m_sidebarDivider);
    // The slide overwrites maximumWidth, so the sidebar's own limit is kept here and restored when
    // the slide ends. Example: a sidebar capped at 280 slides from 0 to its hinted width, then
    // gets 280 back.
    const int widest = m_sidebar->maximumWidth();
    // A sidebar that is there when the window first shows does not slide in: the pages beside it
    // would be laid out, and drawn, once for each width it passes.
    if (!window()->isVisible())
        return;
    const QPointer<QWidget> sidebar(m_sidebar);
    Motion::animate(m_sidebar, "maximumWidth", 0, m_sidebar->sizeHint().width(), [sidebar, widest] {
        if (sidebar)
            sidebar->setMaximumWidth(widest);
    });
}

bool ActiveDocumentWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the page view closes the search bar too; the view still takes the key for its own
    // Escape (the selection and the tool).
    if (event->type() == QEvent::KeyPress && m_canvas && watched == m_canvas->pdfView() && m_session
        && m_session->isSearchVisible()) {
        // Only a key press in the page view, with a canvas and a session whose search bar is open,
        // gets here.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Escape with no modifier closes the search.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            m_session->clearSearch();
    }
    // The key is never consumed: the base filter returns false, so the view handles its own Escape
    // as well.
    return QWidget::eventFilter(watched, event);
}

void ActiveDocumentWorkspace::focusPages()
{
    // Does nothing without a canvas.
    if (m_canvas)
        m_canvas->pdfView()->setFocus(Qt::OtherFocusReason);
}

void ActiveDocumentWorkspace::focusSearchField()
{
    // The field takes focus only while the session's search bar is open.
    if (!m_session || !m_session->isSearchVisible())
        return;
    m_searchField->setFocus(Qt::ShortcutFocusReason);
    // Selecting all lets the next keystroke replace the previous query.
    m_searchField->selectAll();
}

QString ActiveDocumentWorkspace::pageText(int currentPageIndex, int pageCount)
{
    // Converts the zero-based index to the number shown. Example: index 2 of 10 gives "Page 3 of
    // 10"; 0 pages gives "Page 0 of 0" whatever the index.
    const int shown = pageCount > 0 ? currentPageIndex + 1 : 0;
    return tr("Page %1 of %2").arg(shown).arg(pageCount);
}

QString ActiveDocumentWorkspace::redactionBannerText(int pendingCount)
{
    // The suffix makes 1 read "1 redaction region" and 3 read "3 redaction regions".
    return tr("%1 redaction region%2 marked — click Apply Redactions & Flatten to permanently destroy underlying text "
              "and burn solid black pixels.")
        .arg(pendingCount)
        .arg(pendingCount == 1 ? QString() : QStringLiteral("s"));
}

QString ActiveDocumentWorkspace::repairedBannerText()
{
    return tr("This file was damaged and has been repaired. Saving asks before it replaces the original.");
}

QWidget* ActiveDocumentWorkspace::makeSearchBar()
{
    QHBoxLayout* layout = nullptr;
    // A pale gold band with 14 pixels of side margin, 7 above and below, and 8 between items.
    QWidget* bar = band(TrelkTheme::paleGoldPill(), 14, 7, 8, layout, this);
    auto* glass = new QLabel(bar);
    glass->setPixmap(tintedPixmap(QStringLiteral("edit-find"), TrelkTheme::brushedGold(), 14, devicePixelRatioF()));
    layout->addWidget(glass);

    m_searchField = new QLineEdit(bar);
    m_searchField->setPlaceholderText(tr("Find in PDF..."));
    m_searchField->setFont(uiFont(13));
    m_searchField->setMaximumWidth(320);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background-color: %2; border: 1px solid %3;"
                                                " border-radius: 6px; padding: 4px 7px; }")
                                     .arg(css(TrelkTheme::charcoalInk()), css(TrelkTheme::paperWhite()),
                                          css(TrelkTheme::warmBorder())));
    // textEdited fires only for the user's typing, not for setText, so refresh copying the query
    // back into the field does not search again.
    connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_session)
            m_session->performSearch(text);
    });
    // Return steps to the next match of the current query.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
        if (m_session)
            m_session->nextSearchMatch();
    });
    // Escape anywhere in the bar closes it, like Done, and gives the keys back to the pages (in the
    // page view, see eventFilter).
    auto* close = new QAction(bar);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // The shortcut is live only while focus is in the bar or its children, so Escape elsewhere is
    // left to other handlers; in the page view eventFilter takes it.
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QAction::triggered, this, [this] {
        if (m_session)
            m_session->clearSearch();
        focusPages();
    });
    bar->addAction(close);
    layout->addWidget(m_searchField, 1);

    m_matchCounter = plainLabel(QString(), bar);
    // Monospaced digits keep every digit the same width as the counts change.
    m_matchCounter->setFont(monospacedFont(11.5, QFont::DemiBold));
    layout->addWidget(m_matchCounter);

    m_previousMatch = secondaryIconButton(QStringLiteral("go-up"), bar);
    m_previousMatch->setToolTip(tr("Previous Match"));
    // refresh enables both arrows only while there are matches.
    connect(m_previousMatch, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->previousSearchMatch();
    });
    layout->addWidget(m_previousMatch);
    m_nextMatch = secondaryIconButton(QStringLiteral("go-down"), bar);
    m_nextMatch->setToolTip(tr("Next Match"));
    connect(m_nextMatch, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->nextSearchMatch();
    });
    layout->addWidget(m_nextMatch);
    layout->addStretch(1);

    m_searchDone = new QPushButton(tr("Done"), bar);
    TrelkSecondaryButtonStyle(false).apply(m_searchDone);
    // Done clears the search as Escape does and hands the keyboard back to the pages.
    connect(m_searchDone, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->clearSearch();
        focusPages();
    });
    layout->addWidget(m_searchDone);
    return bar;
}

QWidget* ActiveDocumentWorkspace::makeRedactionBanner()
{
    QHBoxLayout* layout = nullptr;
    QWidget* banner = band(TrelkTheme::redactWash(), 14, 8, 10, layout, this);
    auto* shield = new QLabel(banner);
    shield->setPixmap(tintedPixmap(QStringLiteral("security-low"), TrelkTheme::redactCrimson(), 15, devicePixelRatioF()));
    layout->addWidget(shield);
    m_redactionText = plainLabel(QString(), banner);
    m_redactionText->setFont(uiFont(12, QFont::Medium));
    m_redactionText->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    m_redactionText->setWordWrap(true);
    layout->addWidget(m_redactionText, 1);

    m_clearMarks = new QPushButton(tr("Clear Marks"), banner);
    TrelkSecondaryButtonStyle(false).apply(m_clearMarks);
    // The banner's buttons act on the workspace; refresh hides the banner once no marks are
    // pending.
    connect(m_clearMarks, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->clearAllPendingRedactions();
    });
    layout->addWidget(m_clearMarks);
    // Without mnemonicFree the & would be taken as a mnemonic marker and not shown.
    m_applyRedactions = new QPushButton(mnemonicFree(tr("Apply Redactions & Flatten")), banner);
    m_applyRedactions->setIcon(tintedIcon(QStringLiteral("edit-delete"), Qt::white, 12));
    TrelkDestructiveButtonStyle().apply(m_applyRedactions);
    // refresh disables this button while the workspace is applying redactions.
    connect(m_applyRedactions, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->applyPendingRedactionsAndFlatten();
    });
    layout->addWidget(m_applyRedactions);
    return banner;
}

QWidget* ActiveDocumentWorkspace::makeLockedBanner()
{
    QHBoxLayout* layout = nullptr;
    QWidget* banner = band(TrelkTheme::softGoldWash(), 14, 8, 10, layout, this);
    auto* lock = new QLabel(banner);
    lock->setPixmap(tintedPixmap(QStringLiteral("object-locked"), TrelkTheme::burnishedGold(), 14, devicePixelRatioF()));
    layout->addWidget(lock);
    auto* text = plainLabel(tr("This PDF is password-protected."), banner);
    text->setFont(uiFont(12.5, QFont::DemiBold));
    text->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    layout->addWidget(text);
    layout->addStretch(1);
    m_unlockButton = new QPushButton(tr("Unlock Document..."), banner);
    TrelkPrimaryButtonStyle().apply(m_unlockButton);
    // The button only asks the workspace to show the unlock prompt; nothing here builds it.
    connect(m_unlockButton, &QPushButton::clicked, this, [this] {
        if (m_workspace)
            m_workspace->setShowUnlockPrompt(true);
    });
    layout->addWidget(m_unlockButton);
    return banner;
}

QWidget* ActiveDocumentWorkspace::makeOpeningPanel()
{
    auto* panel = new QWidget(this);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(10);
    layout->addStretch(1);
    m_openingTitle = plainLabel(QString(), panel);
    m_openingTitle->setFont(uiFont(15, QFont::DemiBold));
    m_openingTitle->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    m_openingTitle->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_openingTitle);
    m_openingProgress = new QProgressBar(panel);
    // A range of 0 to 1000 turns the session's loading fraction into a bar value: 0.42 becomes
    // 420.
    m_openingProgress->setRange(0, 1000);
    m_openingProgress->setFixedSize(240, 8);
    m_openingProgress->setTextVisible(false);
    layout->addWidget(m_openingProgress, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    return panel;
}

void ActiveDocumentWorkspace::refreshOpeningPanel()
{
    using Loading = TrelkDocumentSession::Loading;
    // No session counts as loaded, so the panel hides and nothing below reads m_session.
    const Loading loading = m_session ? m_session->loading() : Loading::loaded;
    m_openingPanel->setVisible(loading != Loading::loaded);
    if (m_canvas) {
        // Read before the change, so focus moves only on the step from hidden to shown.
        const bool wasHidden = m_canvas->isHidden();
        m_canvas->setVisible(loading == Loading::loaded);
        // The pages of a file that has just been read take the keyboard, as those of a tab just shown.
        if (loading == Loading::loaded && wasHidden)
            focusPages();
    }
    if (loading == Loading::loaded)
        return;
    // Reached only while a session is loading, so m_session is not null here.
    setPlainText(m_openingTitle, tr("Opening %1…").arg(m_session->displayName()));
    m_openingProgress->setValue(int(m_session->loadingProgress() * 1000));
}

QWidget* ActiveDocumentWorkspace::makeRepairedBanner()
{
    QHBoxLayout* layout = nullptr;
    QWidget* banner = band(TrelkTheme::softGoldWash(), 14, 8, 10, layout, this);
    auto* sign = new QLabel(banner);
    sign->setPixmap(tintedPixmap(QStringLiteral("dialog-warning"), TrelkTheme::burnishedGold(), 14, devicePixelRatioF()));
    layout->addWidget(sign);
    // The text is fixed; refresh adds the opening messages as the banner's tooltip.
    auto* text = plainLabel(repairedBannerText(), banner);
    text->setFont(uiFont(12.5, QFont::DemiBold));
    text->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    text->setWordWrap(true);
    layout->addWidget(text, 1);
    return banner;
}

QWidget* ActiveDocumentWorkspace::makeStatusBar()
{
    QHBoxLayout* layout = nullptr;
    QWidget* bar = band(TrelkTheme::ivorySurface(), 14, 6, 12, layout, this);

    auto* navigation = new QHBoxLayout;
    navigation->setSpacing(4);
    m_previousPage = plainIconButton(QStringLiteral("go-previous"), 10, bar);
    m_previousPage->setAccessibleName(tr("Previous Page"));
    connect(m_previousPage, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->goToPage(m_session->currentPageIndex() - 1);
    });
    navigation->addWidget(m_previousPage);
    m_pageText = plainLabel(QString(), bar);
    m_pageText->setFont(monospacedFont(11.5, QFont::DemiBold));
    m_pageText->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    navigation->addWidget(m_pageText);
    m_nextPage = plainIconButton(QStringLiteral("go-next"), 10, bar);
    m_nextPage->setAccessibleName(tr("Next Page"));
    connect(m_nextPage, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->goToPage(m_session->currentPageIndex() + 1);
    });
    navigation->addWidget(m_nextPage);
    layout->addLayout(navigation);

    auto* dot = plainLabel(QStringLiteral("·"), bar);
    dot->setStyleSheet(colorStyle(TrelkTheme::subtleInk()));
    layout->addWidget(dot);
    m_toolText = plainLabel(QString(), bar);
    m_toolText->setFont(uiFont(11.5, QFont::Medium));
    m_toolText->setStyleSheet(colorStyle(TrelkTheme::warmMutedInk()));
    layout->addWidget(m_toolText);
    m_statusSeparator = plainLabel(QStringLiteral("·"), bar);
    m_statusSeparator->setStyleSheet(colorStyle(TrelkTheme::subtleInk()));
    layout->addWidget(m_statusSeparator);
    m_statusMessage = plainLabel(QString(), bar);
    m_statusMessage->setFont(uiFont(11.5, QFont::DemiBold));
    m_statusMessage->setStyleSheet(colorStyle(TrelkTheme::burnishedGold()));
    // The effect belongs to the label and carries its fade in and out in showStatusMessage.
    m_statusOpacity = new QGraphicsOpacityEffect(m_statusMessage);
    m_statusOpacity->setOpacity(1.0);
    m_statusMessage->setGraphicsEffect(m_statusOpacity);
    // Separator and message stay hidden until showStatusMessage has a message.
    m_statusSeparator->hide();
    m_statusMessage->hide();
    layout->addWidget(m_statusMessage);
    layout->addStretch(1);
    m_busy = new QWidget(bar);
    auto* busyRow = new QHBoxLayout(m_busy);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(6);
    m_busyText = plainLabel(QString(), m_busy);
    m_busyText->setFont(uiFont(11.5, QFont::Medium));
    m_busyText->setStyleSheet(colorStyle(TrelkTheme::warmMutedInk()));
    busyRow->addWidget(m_busyText);
    auto* progress = new QProgressBar(m_busy);
    // The work reports no fraction: the bar only shows that it goes on.
    progress->setRange(0, 0);
    progress->setFixedSize(90, 8);
    progress->setTextVisible(false);
    busyRow->addWidget(progress);
    // Shown by refresh only while one of the workspace's background commands runs.
    m_busy->hide();
    layout->addWidget(m_busy);
    auto* credit = plainLabel(QStringLiteral("Quorvane · Velmira PDF Engine"), bar);
    credit->setFont(uiFont(10.5, QFont::Medium));
    credit->setStyleSheet(colorStyle(TrelkTheme::subtleInk()));
    layout->addWidget(credit);
    return bar;
}

void ActiveDocumentWorkspace::refresh()
{
    TrelkDocumentSession* session = m_session;
    const bool searchVisible = session && session->isSearchVisible();
    // True only on the refresh where the bar goes from closed to open, so focus moves into the
    // field once, not on every refresh while it is open.
    const bool searchAppears = searchVisible && !m_searchShown;
    m_searchShown = searchVisible;
    slideBar(m_searchBar, m_searchDivider, searchVisible);
    if (session) {
        // Copying the query only when it differs keeps the cursor and selection while the user
        // types.
        if (m_searchField->text() != session->searchQuery())
            m_searchField->setText(session->searchQuery());
        const int matches = int(session->searchMatches().size());
        // A query typed while the file is still being read has not been looked for yet.
        m_matchCounter->setVisible(!session->searchQuery().isEmpty() && session->hasDocument());
        if (matches > 0) {
            // currentMatchIndex is zero-based: index 4 of 7 matches shows "5 of 7".
            setPlainText(m_matchCounter, tr("%1 of %2").arg(session->currentMatchIndex() + 1).arg(matches));
            m_matchCounter->setStyleSheet(colorStyle(TrelkTheme::warmMutedInk()));
        } else {
            // No matches turns the counter crimson.
            setPlainText(m_matchCounter, tr("0 matches"));
            m_matchCounter->setStyleSheet(colorStyle(TrelkTheme::redactCrimson()));
        }
        m_previousMatch->setEnabled(matches > 0);
        m_nextMatch->setEnabled(matches > 0);
    }
    // The bar just opened (toolbar, menu or Ctrl+F): typing goes into the field.
    if (searchAppears)
        focusSearchField();

    const int pending = session ? session->pendingRedactionCount() : 0;
    m_redactionBanner->setVisible(pending >= 1);
    m_redactionDivider->setVisible(pending >= 1);
    // The text is kept current even while the banner is hidden.
    setPlainText(m_redactionText, redactionBannerText(pending));
    // A redaction apply already running disables the button until the workspace reports it
    // finished.
    if (m_workspace)
        m_applyRedactions->setEnabled(!m_workspace->isApplyingRedactions());

    refreshOpeningPanel();
    const bool locked = session && session->isLocked();
    m_lockedBanner->setVisible(locked);
    m_lockedDivider->setVisible(locked);

    const bool repaired = session && session->isFileDamaged();
    m_repairedBanner->setVisible(repaired);
    m_repairedDivider->setVisible(repaired);
    // Joins the document's opening messages one per line as the tooltip; a file not repaired gives
    // an empty tooltip, and the tooltip is reset only when it changed.
    const QString report = repaired ? session->document()->openingMessages().join(QLatin1Char('\n')) : QString();
    if (m_repairedBanner->toolTip() != report)
        m_repairedBanner->setToolTip(report);

    const int pageCount = session ? session->pageCount() : 0;
    const int current = session ? session->currentPageIndex() : 0;
    setPlainText(m_pageText, pageText(current, pageCount));
    // Previous is enabled from the second page on, next up to the page before the last; with 0
    // pages, 0 < -1 is false and both are disabled.
    m_previousPage->setEnabled(session && current >= 1);
    m_nextPage->setEnabled(session && current < pageCount - 1);
    // With no session the label reads "Tool: " with nothing after it.
    setPlainText(m_toolText, tr("Tool: %1").arg(session ? rawValue(session->activeTool()) : QString()));
    QString busy;
    if (m_workspace) {
        // The first running command in this order names the busy text; only one is shown even when
        // several run.
        if (m_workspace->isApplyingRedactions())
            busy = tr("Applying redactions…");
        else if (m_workspace->isSavingFlattenedCopy())
            busy = tr("Saving flattened copy…");
        else if (m_workspace->isExtractingPages())
            busy = tr("Extracting pages…");
        else if (m_workspace->isMergingPDF())
            busy = tr("Merging PDF…");
    }
    setPlainText(m_busyText, busy);
    m_busy->setVisible(!busy.isEmpty());
    // nullopt, with no session or no message, fades any shown message out.
    showStatusMessage(session ? session->statusMessage() : std::nullopt);
}

void ActiveDocumentWorkspace::slideBar(QWidget* bar, QWidget* divider, bool shown)
{
    // The bar slides open or shut; what it offers works from the first moment.
    const bool wasShown = !bar->isHidden();
    // The divider follows the new state at once; only the bar slides.
    divider->setVisible(shown);
    // Returns when a bar to show is already fully open (cap removed) or a bar to hide is already
    // hidden; a bar caught mid-slide gets a new slide from where it is.
    if (shown ? wasShown && bar->maximumHeight() == QWIDGETSIZE_MAX : !wasShown)
        return;
    if (shown) {
        // The target height is read from the size hint before the cap drops to 0.
        const int height = bar->sizeHint().height();
        // A bar not yet shown starts at 0; one still shown but capped continues from its current
        // cap.
        if (!wasShown)
            bar->setMaximumHeight(0);
        bar->show();
        // Removing the cap at the end lets the bar grow with its content again.
        Motion::animate(bar, "maximumHeight", bar->maximumHeight(), height,
                        [bar] { bar->setMaximumHeight(QWIDGETSIZE_MAX); });
    } else {
        // Starts from the smaller of the shown height and the cap, so a bar partly open closes
        // from what is on screen.
        Motion::animate(bar, "maximumHeight", std::min(bar->height(), bar->maximumHeight()), 0, [bar] {
            bar->hide();
            // The cap is removed once hidden, leaving no zero cap on the hidden bar.
            bar->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    }
}

void ActiveDocumentWorkspace::showStatusMessage(const std::optional<QString>& message)
{
    // The message fades in when it comes and out when it goes; the one shown stays readable
    // while it fades.
    if (message) {
        // A fade-in runs only when no message was shown; a new text replacing a shown one changes
        // without fading.
        const bool appears = !m_statusShown;
        m_statusShown = true;
        setPlainText(m_statusMessage, *message);
        m_statusSeparator->show();
        m_statusMessage->show();
        if (appears)
            Motion::animate(m_statusOpacity, "opacity", 0.0, 1.0);
        return;
    }
    // No message shown and none to show: nothing to do.
    if (!m_statusShown)
        return;
    // Cleared before the fade, so a message arriving during it counts as appearing and fades in
    // from 0.
    m_statusShown = false;
    // Fades from the current opacity, so a fade-in cut short goes out from where it stopped; the
    // label is emptied only after the fade ends.
    Motion::animate(m_statusOpacity, "opacity", m_statusOpacity->opacity(), 0.0, [this] {
        m_statusSeparator->hide();
        m_statusMessage->hide();
        setPlainText(m_statusMessage, QString());
    });
}

} // namespace trelk
