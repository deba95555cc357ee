#include "Window/TrelkPDFMainWindow.h"

#include "Theme/TrelkTheme.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/MenuCommands.h"
#include "Widgets/TrelkWidgets.h"
#include "Window/WorkspaceView.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

#include <QAction>
#include <QCloseEvent>

namespace trelk {

TrelkPDFMainWindow::TrelkPDFMainWindow(AppWorkspaceState* workspace, QWidget* parent)
    : QMainWindow(parent)
    , m_workspace(workspace)
{
    setWindowTitle(QStringLiteral("TrelkPDF"));
    TrelkWidgets::setBackground(this, TrelkTheme::alabasterCanvas());
    m_view = new WorkspaceView(workspace, this);
    setCentralWidget(m_view);
    m_view->setMinimumSize(minimumContentSize);
    resize(defaultSize);
    m_menus = new MenuCommands(workspace, m_view->sheetPresenter(), menuBar(), [this] { close(); }, this);
    // Find puts the cursor in the search field, also when the bar is already open.
    if (QAction* find = m_menus->action(tr("Find in PDF...")))
        connect(find, &QAction::triggered, m_view->documentArea(), &ActiveDocumentWorkspace::focusSearchField);
}

TrelkPDFMainWindow::~TrelkPDFMainWindow() = default;

void TrelkPDFMainWindow::closeEvent(QCloseEvent* event)
{
    // No dock to come back from: closing the window ends the program, after the questions.
    if (m_workspace && !m_workspace->prepareToQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

} // namespace trelk
