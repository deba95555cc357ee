#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QMimeData;
class QPushButton;
class QStackedWidget;

namespace trelk {

class ActiveDocumentWorkspace;
class DocumentTabBar;
class SheetPresenter;

// The content of the main window, top to bottom: the tab bar, a divider, and the document area of
// the active tab (or, with no tab, the empty state). The whole of it takes file drops, with a
// dashed overlay while a file drag hovers, and it shows the workspace alert.
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceView(AppWorkspaceState* workspace, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    AppWorkspaceState* workspace() const { return m_workspace; }
    DocumentTabBar* tabBar() const { return m_tabBar; }
    ActiveDocumentWorkspace* documentArea() const { return m_documentArea; }
    QWidget* emptyState() const { return m_emptyState; }
    QWidget* dropOverlay() const { return m_dropOverlay; }
    QMessageBox* alertBox() const { return m_alertBox; }
    SheetPresenter* sheetPresenter() const { return m_sheetPresenter; }

    // The local files a drop carries, in order; remote URLs and anything else are left out.
    static QStringList droppedLocalFiles(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeEmptyState();
    void showActiveSession();
    void showAlert();
    void setDropTargeted(bool targeted);

    QPointer<AppWorkspaceState> m_workspace;
    DocumentTabBar* m_tabBar = nullptr;
    QStackedWidget* m_stack = nullptr;
    ActiveDocumentWorkspace* m_documentArea = nullptr;
    QWidget* m_emptyState = nullptr;
    QWidget* m_dropOverlay = nullptr;
    QPointer<QMessageBox> m_alertBox;
    SheetPresenter* m_sheetPresenter = nullptr;
};

} // namespace trelk
