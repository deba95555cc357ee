#include "Window/TrelkPDFMainWindow.h"

#include "Theme/TrelkTheme.h"
#include "Window/TrelkWidgets.h"
#include "Window/WorkspaceView.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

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
}

} // namespace trelk
