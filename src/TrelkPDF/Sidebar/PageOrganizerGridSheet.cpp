/*
 * Builds the page organizer dialog: a header with title, hint, Select All and Done, a
 * sideways-scrolling bar of page commands, and a PageCardGridView filling the rest. Action buttons
 * call into the document session or the workspace, and a button flagged to close accepts the
 * dialog after its command runs. The session's changed signal keeps the Extract button's count in
 * step with the selection. done() passes every close on to the workspace by clearing its organizer
 * flag.
 */
#include "Sidebar/PageOrganizerGridSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/SidebarIcons.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Views/ScrollStrip.h"
#include "Workspace/AppWorkspaceState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace trelk {

namespace {

// A one-pixel line in the theme's hairline colour, placed between the header, the action bar and
// the grid.
QWidget* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(TrelkTheme::hairlineBorder().name()));
    return line;
}

// The style sheet is scoped to the object name so the fill does not cascade onto child labels and
// buttons; WA_StyledBackground is what makes a plain QWidget paint that background at all.
QWidget* filled(QWidget* widget, const QColor& color, const QString& name)
{
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setObjectName(name);
    widget->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; }").arg(name, color.name()));
    return widget;
}

// Used for the button's first label and by sessionChanged, so both spell it the same way; for
// example 3 gives "Extract Selected (3)".
QString extractLabel(int count)
{
    return QStringLiteral("Extract Selected (%1)").arg(count);
}

} // namespace

PageOrganizerGridSheet::PageOrganizerGridSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent)
    , m_workspace(workspace)
    , m_session(session)
{
    setWindowTitle(QStringLiteral("Page Organizer"));
    setMinimumSize(minimumSheetWidth, minimumSheetHeight);
    // Opens 140 by 160 pixels larger than the minimum; the width may grow further once the action
    // bar has been measured.
    resize(minimumSheetWidth + 140, minimumSheetHeight + 160);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title and hint, Select All, Done.
    auto* header = filled(new QWidget(this), TrelkTheme::ivorySurface(), QStringLiteral("header"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Page Organizer"), header);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700;").arg(TrelkTheme::charcoalInk().name()));
    auto* hint = new QLabel(
        QStringLiteral("Drag pages to reorder · Click checkmarks to select multiple pages for rotate, extract, or export"), header);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(TrelkTheme::warmMutedInk().name()));
    texts->addWidget(title);
    texts->addWidget(hint);
    headerRow->addLayout(texts);
    headerRow->addStretch(1);
    m_selectAll = new QPushButton(QStringLiteral("Select All"), header);
    TrelkSecondaryButtonStyle(false).apply(m_selectAll);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    TrelkPrimaryButtonStyle().apply(m_done);
    m_done->setDefault(true);
    headerRow->addWidget(m_selectAll);
    headerRow->addWidget(m_done);
    column->addWidget(header);
    column->addWidget(divider(this));

    // Action bar: the sheet opens wide enough for all eight buttons; made narrower, the bar gets
    // edge buttons that bring the rest into sight.
    m_actionStrip = new ScrollStrip(this);
    m_actionStrip->setStripBackground(TrelkTheme::alabasterCanvas());
    ScrollStrip* barScroll = m_actionStrip;
    auto* bar = filled(new QWidget(barScroll), TrelkTheme::alabasterCanvas(), QStringLiteral("actionBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 10, 16, 10);
    barRow->setSpacing(8);
    struct Action {
        QString text;
        const char* icon;
        std::function<void()> run;
        bool closes;
    };
    // Wraps a no-argument session command so a click does nothing once the session is gone;
    // m_session is a QPointer, so it reads null after the session object is destroyed.
    const auto onSession = [this](void (TrelkDocumentSession::*operation)()) {
        return [this, operation] {
            if (m_session)
                (m_session->*operation)();
        };
    };
    // The same guard as onSession, for the rotation command that takes an angle; negative degrees
    // turn left.
    const auto rotate = [this](int degrees) {
        return [this, degrees] {
            if (m_session)
                m_session->rotateCurrentOrSelectedPages(degrees);
        };
    };
    // This order becomes the order of m_actions, and sessionChanged reaches the Extract button by
    // index 5, so inserting or moving an entry means updating that index too. The last field marks
    // the commands after which the sheet closes.
    const std::vector<Action> actions{
        {QStringLiteral("Rotate Left"), "object-rotate-left", rotate(-90), false},
        {QStringLiteral("Rotate Right"), "object-rotate-right", rotate(90), false},
        {QStringLiteral("Duplicate"), "edit-duplicate", onSession(&TrelkDocumentSession::duplicateCurrentPage), false},
        {QStringLiteral("Insert Blank"), "document-new", onSession(&TrelkDocumentSession::insertBlankPageAfterCurrent), false},
        {QStringLiteral("Merge PDF..."), "edit-copy", [this] { m_workspace.presentMergePDFPanel(); }, false},
        {extractLabel(0), "document-export", [this] { m_workspace.extractSelectedPagesToNewTab(); }, true},
        {QStringLiteral("Import Images..."), "image-x-generic", [this] { m_workspace.presentImportImagesPanel(); }, true},
        {QStringLiteral("Delete"), "edit-delete", onSession(&TrelkDocumentSession::deleteSelectedOrCurrentPage), false},
    };
    for (const Action& action : actions) {
        auto* button = new QPushButton(action.text, bar);
        // Delete is recognised by its label, so renaming it loses the crimson ink and icon.
        const bool isDelete = action.text == QLatin1String("Delete");
        TrelkSecondaryButtonStyle(false).apply(button);
        const QColor ink = isDelete ? TrelkTheme::redactCrimson() : TrelkTheme::charcoalInk();
        button->setIcon(tintedThemeIcon(QString::fromLatin1(action.icon), ink, 14));
        button->setIconSize(QSize(14, 14));
        // Appended after the secondary style so this colour rule comes last and sets the text
        // colour.
        if (isDelete)
            button->setStyleSheet(button->styleSheet() + QStringLiteral(" QPushButton { color: %1; }").arg(ink.name()));
        // The command and its close flag are copied into the lambda because the actions vector is
        // local and is gone once the constructor returns.
        connect(button, &QPushButton::clicked, this, [this, run = action.run, closes = action.closes] {
            run();
            // accept() goes through done(), which also clears the workspace's organizer flag.
            if (closes)
                accept();
        });
        barRow->addWidget(button);
        m_actions.push_back(button);
    }
    barRow->addStretch(1);
    barScroll->setWidget(bar);
    // The strip is held at the bar's natural height, so narrowing the sheet scrolls the bar
    // sideways instead of wrapping or squeezing it.
    barScroll->setFixedHeight(bar->sizeHint().height());
    // Only widens the sheet, never narrows it, so that every action button fits when the sheet
    // first opens.
    resize(std::max(width(), bar->sizeHint().width()), height());
    column->addWidget(barScroll);
    column->addWidget(divider(this));

    m_grid = new PageCardGridView(workspace, session, PageCardGridView::organizerMetrics(), this);
    m_grid->setBackgroundColor(TrelkTheme::viewerDesk());
    // Stretch factor 1 gives the grid all the height left over by the header and the bar.
    column->addWidget(m_grid, 1);

    connect(m_selectAll, &QPushButton::clicked, this, [this] {
        if (!m_session)
            return;
        std::set<int> all;
        // Indices arrive in ascending order, so inserting with the end() hint adds each one in
        // constant time.
        for (int index = 0; index < m_session->pageCount(); ++index)
            all.insert(all.end(), index);
        m_session->setSelectedPageIndices(all);
    });
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    if (session)
        connect(session, &TrelkDocumentSession::changed, this, &PageOrganizerGridSheet::sessionChanged);
    // Called once by hand so the Extract label shows the selection that already exists when the
    // sheet opens, or 0 with no session.
    sessionChanged();
}

PageOrganizerGridSheet::~PageOrganizerGridSheet() = default;

void PageOrganizerGridSheet::sessionChanged()
{
    // With no session, or after it has been destroyed, the count reads 0.
    const int count = m_session ? static_cast<int>(m_session->selectedPageIndices().size()) : 0;
    m_actions[5]->setText(extractLabel(count));
}

void PageOrganizerGridSheet::done(int result)
{
    // The base class closes the dialog first. The workspace flag is then cleared whatever the
    // result code, so Done, reject and the closing commands all end up here.
    QDialog::done(result);
    m_workspace.setShowPageOrganizerGrid(false);
}

} // namespace trelk
