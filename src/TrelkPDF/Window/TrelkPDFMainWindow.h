#pragma once

#include <QMainWindow>
#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include <QRect>

#include <optional>

namespace trelk {

class MenuCommands;
class WorkspaceView;

// The program's one window, titled "TrelkPDF": the menu bar over the workspace view. Closing it
// quits the program once the unsaved-changes questions have been answered; Cancel keeps it open.
class TrelkPDFMainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1340, 860};
    static constexpr QSize minimumContentSize{1040, 680};
    // The setting that keeps the window's place (its geometry, without the frame) between runs.
    static constexpr const char* geometryKey = "window/geometry";

    explicit TrelkPDFMainWindow(AppWorkspaceState* workspace, QWidget* parent = nullptr);
    ~TrelkPDFMainWindow() override;

    AppWorkspaceState* workspace() const { return m_workspace; }
    WorkspaceView* workspaceView() const { return m_view; }
    MenuCommands* menuCommands() const { return m_menus; }

    // Puts the window, before it is first shown, where the last run left it (`saved`) or at its
    // default size in the middle of the screen, fitted to the screen's available area, frame
    // included: smaller where the screen is smaller, and moved back onto it. Once the window
    // manager has framed the window it is fitted again to its real frame.
    void placeOnScreen(const std::optional<QRect>& saved = std::nullopt);
    // The geometry kept by rememberGeometry(), if any.
    static std::optional<QRect> savedGeometry();
    void rememberGeometry() const;

signals:
    // The window was closed for good (the questions were answered).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fits the window, frame included, to the available area of its screen, where it does not fit.
    void fitFrameToScreen(const QMargins& frame);

    QPointer<AppWorkspaceState> m_workspace;
    WorkspaceView* m_view = nullptr;
    MenuCommands* m_menus = nullptr;
};

} // namespace trelk
