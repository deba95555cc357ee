/*
 * Builds the File, Edit, View, Pages, Tools and Help menus and runs each command against the
 * workspace, its active session or a sheet flag. The helpers add, addSession and addSheet wrap
 * each command so that it checks the workspace, and where needed the active session, only when it
 * fires, and they record actions in lists that refresh uses. refresh enables undo and redo from
 * the active session, document actions from whether a document is open, and sheet actions from the
 * sheet presenter. It runs whenever a menu is about to show, when the sheets change, and when the
 * active session changes or reports a change; watchActiveSession keeps that last connection on the
 * current session only.
 */
#include "Window/MenuCommands.h"

#include "Sheets/QuickGuideWindow.h"
#include "Sheets/SheetPresenter.h"
#include "Widgets/TrelkWidgets.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace trelk {

using namespace TrelkWidgets;

MenuCommands::MenuCommands(AppWorkspaceState* workspace, SheetPresenter* sheets, QMenuBar* menuBar, std::function<void()> quit,
                           QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_sheets(sheets)
{
    // Wraps a workspace member function into a command that checks the workspace when it fires,
    // since the workspace is held through a QPointer and may already be gone.
    const auto workspaceCall = [this](void (AppWorkspaceState::*operation)()) {
        return [this, operation] {
            if (m_workspace)
                (m_workspace.data()->*operation)();
        };
    };
    // A separate wrapper for bool-returning operations, whose member pointers have another type;
    // the result is dropped.
    const auto workspaceCallIgnoringResult = [this](bool (AppWorkspaceState::*operation)()) {
        return [this, operation] {
            if (m_workspace)
                (m_workspace.data()->*operation)();
        };
    };

    QMenu* file = menuBar->addMenu(tr("&File"));
    add(file, tr("New Blank PDF Tab"), QKeySequence(QStringLiteral("Ctrl+T")), workspaceCall(&AppWorkspaceState::openNewBlankTab));
    add(file, tr("Open PDF or Image..."), QKeySequence(QStringLiteral("Ctrl+O")),
        workspaceCall(&AppWorkspaceState::presentOpenPDFPanel));
    add(file, tr("Import Images (PNG/JPG/HEIC) to PDF..."), QKeySequence(QStringLiteral("Ctrl+Shift+I")),
        workspaceCall(&AppWorkspaceState::presentImportImagesPanel));
    file->addSeparator();
    addSession(file, tr("Close Tab"), QKeySequence(QStringLiteral("Ctrl+W")), [this](TrelkDocumentSession& session) {
        // Needs no null check: addSession calls this only when the workspace and an active session
        // exist.
        m_workspace->closeTab(&session);
    });
    file->addSeparator();
    add(file, tr("Save"), QKeySequence(QStringLiteral("Ctrl+S")),
        workspaceCallIgnoringResult(&AppWorkspaceState::saveActiveDocumentInPlace));
    add(file, tr("Save As..."), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
        workspaceCallIgnoringResult(&AppWorkspaceState::presentSaveAsPanel));
    // needsDocument returns the same action, so it can wrap the call to add; these entries are
    // disabled while no document is open.
    needsDocument(add(file, tr("Save Flattened Copy..."), QKeySequence(QStringLiteral("Ctrl+Shift+E")),
                      workspaceCall(&AppWorkspaceState::presentSaveFlattenedCopyPanel)));
    file->addSeparator();
    // Sheet entries store their flag as an int and set that flag on the workspace when triggered.
    addSheet(file, tr("Password-Protect / Encrypt PDF (AES-256)..."), {}, int(SheetFlag::encrypt));
    addSheet(file, tr("Compress / Optimize PDF..."), {}, int(SheetFlag::compress));
    addSheet(file, tr("Export Pages as HiDPI PNG / JPG..."), {}, int(SheetFlag::exportImages));
    file->addSeparator();
    addSheet(file, tr("Document Properties & Metadata..."), QKeySequence(QStringLiteral("Ctrl+I")), int(SheetFlag::metadata));
    file->addSeparator();
    // No dock or application menu to quit from on this desktop.
    QAction* quitAction = add(file, tr("Quit TrelkPDF"), QKeySequence(QKeySequence::Quit), std::move(quit));
    // Gives the action the quit role, so platforms with an application menu can move it there.
    quitAction->setMenuRole(QAction::QuitRole);

    QMenu* edit = menuBar->addMenu(tr("&Edit"));
    // Kept in members because refresh enables them from the session's canUndo and canRedo; they
    // are not in the document list.
    m_undo = addSession(edit, tr("Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), [](TrelkDocumentSession& s) { s.undo(); });
    m_redo = addSession(edit, tr("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [](TrelkDocumentSession& s) { s.redo(); });
    edit->addSeparator();
    addSession(edit, tr("Find in PDF..."), QKeySequence(QStringLiteral("Ctrl+F")),
               [](TrelkDocumentSession& s) { s.setSearchVisible(true); });
    // Find Next and Previous are not gated by needsDocument; they act whenever an active session
    // exists.
    addSession(edit, tr("Find Next"), QKeySequence(QStringLiteral("Ctrl+G")), [](TrelkDocumentSession& s) { s.nextSearchMatch(); });
    addSession(edit, tr("Find Previous"), QKeySequence(QStringLiteral("Ctrl+Shift+G")),
               [](TrelkDocumentSession& s) { s.previousSearchMatch(); });

    QMenu* view = menuBar->addMenu(tr("&View"));
    // Toggles the workspace's sidebar flag; it works with or without a document.
    add(view, tr("Toggle Sidebar"), QKeySequence(QStringLiteral("Ctrl+Alt+S")), [this] {
        if (m_workspace)
            m_workspace->setSidebarVisible(!m_workspace->isSidebarVisible());
    });
    view->addSeparator();
    // The desktop's usual keys for the neighbouring tab, wrapping around at either end.
    QAction* nextTab = add(view, tr("Next Tab"), QKeySequence(QStringLiteral("Ctrl+Tab")), [this] { selectNeighbourTab(1); });
    // setShortcuts replaces the single key given to add; the first key in the list is the one the
    // menu shows.
    nextTab->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Tab")), QKeySequence(QStringLiteral("Ctrl+PgDown"))});
    QAction* previousTab = add(view, tr("Previous Tab"), QKeySequence(QStringLiteral("Ctrl+Shift+Tab")),
                               [this] { selectNeighbourTab(-1); });
    // Shift+Tab arrives as Backtab.
    previousTab->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Tab")), QKeySequence(QStringLiteral("Ctrl+Shift+Backtab")),
                               QKeySequence(QStringLiteral("Ctrl+PgUp"))});
    view->addSeparator();
    QAction* zoomIn =
        needsDocument(addSession(view, tr("Zoom In"), QKeySequence(QStringLiteral("Ctrl+=")), [](TrelkDocumentSession& s) { s.zoomIn(); }));
    // Keyboards that type "+" without Shift reach it through Ctrl++ as well.
    zoomIn->setShortcuts({QKeySequence(QStringLiteral("Ctrl+=")), QKeySequence(QStringLiteral("Ctrl++"))});
    needsDocument(addSession(view, tr("Zoom Out"), QKeySequence(QStringLiteral("Ctrl+-")), [](TrelkDocumentSession& s) { s.zoomOut(); }));
    needsDocument(addSession(view, tr("Actual Size (100%)"), QKeySequence(QStringLiteral("Ctrl+0")),
                             [](TrelkDocumentSession& s) { s.setActualSize(); }));
    needsDocument(addSession(view, tr("Fit to Width"), QKeySequence(QStringLiteral("Ctrl+9")),
                             [](TrelkDocumentSession& s) { s.setFitToWidth(); }));
    view->addSeparator();
    // Plain commands that set the session's display mode; they are not checkable and show no
    // current mode.
    needsDocument(addSession(view, tr("Continuous Scroll"), {},
                             [](TrelkDocumentSession& s) { s.setDisplayMode(PageDisplayModeOption::continuous); }));
    needsDocument(addSession(view, tr("Single Page"), {},
                             [](TrelkDocumentSession& s) { s.setDisplayMode(PageDisplayModeOption::singlePage); }));
    needsDocument(addSession(view, tr("Two-Page Spread"), {},
                             [](TrelkDocumentSession& s) { s.setDisplayMode(PageDisplayModeOption::twoUp); }));

    QMenu* pages = menuBar->addMenu(tr("&Pages"));
    addSheet(pages, tr("Open Page Organizer Grid..."), {}, int(SheetFlag::pageOrganizer));
    pages->addSeparator();
    // The angle's sign picks the direction: −90 turns left and 90 turns right.
    needsDocument(addSession(pages, QStringLiteral("Rotate Left 90°"), QKeySequence(QStringLiteral("Ctrl+Alt+L")),
                             [](TrelkDocumentSession& s) { s.rotateCurrentOrSelectedPages(-90); }));
    needsDocument(addSession(pages, QStringLiteral("Rotate Right 90°"), QKeySequence(QStringLiteral("Ctrl+Alt+R")),
                             [](TrelkDocumentSession& s) { s.rotateCurrentOrSelectedPages(90); }));
    needsDocument(addSession(pages, tr("Duplicate Current Page"), {}, [](TrelkDocumentSession& s) { s.duplicateCurrentPage(); }));
    needsDocument(addSession(pages, tr("Insert Blank Page"), {}, [](TrelkDocumentSession& s) { s.insertBlankPageAfterCurrent(); }));
    needsDocument(add(pages, tr("Merge / Insert Another PDF..."), {}, workspaceCall(&AppWorkspaceState::presentMergePDFPanel)));
    needsDocument(
        add(pages, tr("Extract Selected Pages to New Tab"), {}, workspaceCall(&AppWorkspaceState::extractSelectedPagesToNewTab)));
    pages->addSeparator();
    needsDocument(addSession(pages, tr("Delete Selected Page(s)"), {}, [](TrelkDocumentSession& s) { s.deleteSelectedOrCurrentPage(); }));

    QMenu* tools = menuBar->addMenu(tr("&Tools"));
    // The argument chooses the scope: false reads the current page, and true reads the whole
    // document.
    needsDocument(add(tools, tr("OCR Current Page (Tesseract)"), {}, [this] {
        if (m_workspace)
            m_workspace->runVisionOCR(false);
    }));
    needsDocument(add(tools, tr("OCR Entire PDF (Tesseract)"), {}, [this] {
        if (m_workspace)
            m_workspace->runVisionOCR(true);
    }));
    tools->addSeparator();
    addSheet(tools, tr("1-Click Smart Auto-Redact..."), {}, int(SheetFlag::smartRedact));
    needsDocument(
        add(tools, tr("Apply Pending Redactions & Flatten"), {}, workspaceCall(&AppWorkspaceState::applyPendingRedactionsAndFlatten)));
    tools->addSeparator();
    addSheet(tools, tr("Signature & Initials Vault..."), {}, int(SheetFlag::signatureVault));

    QMenu* help = menuBar->addMenu(tr("&Help"));
    QAction* guide = add(help, tr("TrelkPDF Quick-Start & Features Guide"), QKeySequence(QStringLiteral("Ctrl+?")),
                         [] { QuickGuideWindowController::shared().show(); });
    // "?" is Shift+/ on most keyboards.
    guide->setShortcuts({QKeySequence(QStringLiteral("Ctrl+?")), QKeySequence(QStringLiteral("Ctrl+Shift+/"))});

    m_menus = {file, edit, view, pages, tools, help};
    for (QMenu* menu : m_menus) {
        menu->setToolTipsVisible(true);
        // Refreshing just before a menu opens keeps its enabled states current even for changes no
        // signal reports.
        connect(menu, &QMenu::aboutToShow, this, &MenuCommands::refresh);
    }
    connect(workspace, &AppWorkspaceState::activeSessionChanged, this, &MenuCommands::watchActiveSession);
    if (sheets)
        connect(sheets, &SheetPresenter::sheetsChanged, this, &MenuCommands::refresh);
    // Sets the initial states and starts watching the first active session; m_undo and m_redo
    // already exist, which refresh requires.
    watchActiveSession();
}

QAction* MenuCommands::add(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> action)
{
    // The text goes through mnemonicFree, the same call action() uses when it looks up entries, so
    // lookups by the original text still match.
    QAction* item = menu->addAction(mnemonicFree(text));
    item->setShortcut(keys);
    // Application-wide, so the keys work in any window of the application, not only the one with
    // the menu bar.
    item->setShortcutContext(Qt::ApplicationShortcut);
    connect(item, &QAction::triggered, this, std::move(action));
    m_actions.append(item);
    return item;
}

QAction* MenuCommands::addSession(QMenu* menu, const QString& text, const QKeySequence& keys,
                                  std::function<void(TrelkDocumentSession&)> action)
{
    // The active session is looked up when the command fires, not when the menu is built; with no
    // active session the command does nothing.
    return add(menu, text, keys, [this, action = std::move(action)] {
        if (!m_workspace)
            return;
        if (TrelkDocumentSession* session = m_workspace->activeSession())
            action(*session);
    });
}

QAction* MenuCommands::addSheet(QMenu* menu, const QString& text, const QKeySequence& keys, int flag)
{
    QAction* item = add(menu, text, keys, [this, flag] {
        if (m_workspace)
            setSheetFlag(*m_workspace, static_cast<SheetFlag>(flag), true);
    });
    // Stored with its flag so that refresh can ask the presenter about that sheet.
    m_sheetActions.emplace_back(item, flag);
    return item;
}

QAction* MenuCommands::needsDocument(QAction* item)
{
    m_documentActions.append(item);
    return item;
}

QAction* MenuCommands::action(const QString& text) const
{
    // Returns the first action whose shown text matches, or null when none does.
    for (QAction* item : m_actions) {
        if (item->text() == mnemonicFree(text))
            return item;
    }
    return nullptr;
}

void MenuCommands::selectNeighbourTab(int direction)
{
    if (!m_workspace)
        return;
    const QList<TrelkDocumentSession*> tabs = m_workspace->tabs();
    if (tabs.size() < 2)
        return;
    const int count = int(tabs.size());
    // A missing active session gives indexOf −1, which is raised to 0.
    const int current = std::max(0, int(tabs.indexOf(m_workspace->activeSession())));
    // Adding count before the second modulo keeps the index non-negative, since C++ % keeps the
    // sign. For example, with 3 tabs, current 0 and direction −1: ((0 − 1) % 3 + 3) % 3 = (−1 + 3)
    // % 3 = 2, the last tab.
    m_workspace->setActiveTabID(tabs[((current + direction) % count + count) % count]->id());
}

void MenuCommands::watchActiveSession()
{
    // Drops the connection to the previous session, so only the active session triggers refresh.
    disconnect(m_sessionConnection);
    if (m_workspace) {
        if (TrelkDocumentSession* session = m_workspace->activeSession())
            m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &MenuCommands::refresh);
    }
    refresh();
}

void MenuCommands::refresh()
{
    TrelkDocumentSession* session = m_workspace ? m_workspace->activeSession() : nullptr;
    m_undo->setEnabled(session && session->canUndo());
    m_redo->setEnabled(session && session->canRedo());
    const bool hasDocument = m_workspace && m_workspace->hasActiveDocument();
    for (const QPointer<QAction>& item : m_documentActions) {
        if (item)
            item->setEnabled(hasDocument);
    }
    // A sheet entry is enabled when the presenter has that sheet and either a document is open or
    // the sheet does not work on a document. For example, a document sheet with no document open
    // stays disabled. The tooltip gives the reason only while the sheet is unavailable and is
    // cleared otherwise.
    for (const auto& [item, flag] : m_sheetActions) {
        if (!item)
            continue;
        const bool available = m_sheets && m_sheets->hasSheet(static_cast<SheetFlag>(flag));
        item->setEnabled(available && (hasDocument || !sheetWorksOnDocument(static_cast<SheetFlag>(flag))));
        item->setToolTip(available ? QString() : SheetPresenter::unavailableReason());
    }
}

} // namespace trelk
