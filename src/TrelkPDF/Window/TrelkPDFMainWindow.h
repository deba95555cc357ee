#pragma once

#include <QMainWindow>
#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>

namespace trelk {

class WorkspaceView;

// The program's one window, titled "TrelkPDF": the menu bar over the workspace view. Closing it
// quits the program once the unsaved-changes questions have been answered; Cancel keeps it open.
class TrelkPDFMainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1340, 860};
    static constexpr QSize minimumContentSize{1040, 680};

    explicit TrelkPDFMainWindow(AppWorkspaceState* workspace, QWidget* parent = nullptr);
    ~TrelkPDFMainWindow() override;

    AppWorkspaceState* workspace() const { return m_workspace; }
    WorkspaceView* workspaceView() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<AppWorkspaceState> m_workspace;
    WorkspaceView* m_view = nullptr;
};

} // namespace trelk
