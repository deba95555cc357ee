#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace trelk {

class SignatureSource;

class PDFCanvasView;

// The document area of the active tab, top to bottom: the toolbar and the ribbon, the search bar
// (while the session's search shows), the redaction banner (while marks are pending), the locked
// banner (while the document is locked), the repaired-file banner (while the document is a repaired
// reading of a damaged file), the sidebar beside the page canvas, and the status bar.
// It keeps no document state: every part re-reads the session and the workspace when they change.
class ActiveDocumentWorkspace : public QWidget {
    Q_OBJECT

public:
    // Builds the sidebar beside the canvas. The sidebar follows the workspace's active session on
    // its own; the area builds it when the sidebar becomes visible and deletes it when hidden, so
    // hiding it drops its state while switching tabs keeps it.
    using SidebarFactory = std::function<QWidget*(AppWorkspaceState& workspace, QWidget* parent)>;
    // The toolbar and the ribbon, built once per area and told the active session; null: none.
    using BarFactory = std::function<QWidget*(AppWorkspaceState& workspace, QWidget* parent)>;

    explicit ActiveDocumentWorkspace(AppWorkspaceState* workspace, QWidget* parent = nullptr);
    ~ActiveDocumentWorkspace() override;

    TrelkDocumentSession* session() const { return m_session; }
    // Shows another session: a new page canvas, the bars re-read.
    void setSession(TrelkDocumentSession* session);

    // The sidebar slot (see SidebarFactory); an empty factory leaves the canvas alone in its row.
    void setSidebarFactory(SidebarFactory factory);
    QWidget* sidebar() const { return m_sidebar; }
    // Places the toolbar and the ribbon at the top of the area (each with its divider).
    void setBars(QWidget* toolbar, QWidget* ribbon);

    PDFCanvasView* canvas() const { return m_canvas; }
    QWidget* searchBar() const { return m_searchBar; }
    QLineEdit* searchField() const { return m_searchField; }
    QLabel* matchCounter() const { return m_matchCounter; }
    QToolButton* previousMatchButton() const { return m_previousMatch; }
    QToolButton* nextMatchButton() const { return m_nextMatch; }
    QPushButton* searchDoneButton() const { return m_searchDone; }
    QWidget* redactionBanner() const { return m_redactionBanner; }
    QLabel* redactionBannerText() const { return m_redactionText; }
    QPushButton* clearMarksButton() const { return m_clearMarks; }
    QPushButton* applyRedactionsButton() const { return m_applyRedactions; }
    QWidget* lockedBanner() const { return m_lockedBanner; }
    // In place of the pages while the tab's file is being read: the file's name and how far reading
    // has come.
    QWidget* openingPanel() const { return m_openingPanel; }
    QLabel* openingTitle() const { return m_openingTitle; }
    QProgressBar* openingProgress() const { return m_openingProgress; }
    QPushButton* unlockButton() const { return m_unlockButton; }
    // Its tooltip lists what the engine reported while reading the file.
    QWidget* repairedBanner() const { return m_repairedBanner; }
    QWidget* statusBar() const { return m_statusBar; }
    QLabel* pageText() const { return m_pageText; }
    QToolButton* previousPageButton() const { return m_previousPage; }
    QToolButton* nextPageButton() const { return m_nextPage; }
    QLabel* toolText() const { return m_toolText; }
    QLabel* statusMessageText() const { return m_statusMessage; }
    // Shown while the workspace works in the background (flattened copy, burn-in, extraction, merge).
    QWidget* busyIndicator() const { return m_busy; }
    QLabel* busyText() const { return m_busyText; }

    // The texts of the bars, as shown.
    static QString pageText(int currentPageIndex, int pageCount);
    static QString redactionBannerText(int pendingCount);
    static QString repairedBannerText();

public slots:
    void refresh();
    // Puts the cursor in the search field with its text selected (while the bar shows).
    void focusSearchField();
    // Gives the keyboard to the page view.
    void focusPages();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeSearchBar();
    QWidget* makeRedactionBanner();
    QWidget* makeLockedBanner();
    QWidget* makeOpeningPanel();
    void refreshOpeningPanel();
    QWidget* makeRepairedBanner();
    QWidget* makeStatusBar();
    void updateSidebar();
    // Shows or hides a bar and its divider, sliding.
    void slideBar(QWidget* bar, QWidget* divider, bool shown);
    void showStatusMessage(const std::optional<QString>& message);

    QPointer<AppWorkspaceState> m_workspace;
    // What the canvas's signature tool places: the workspace's vault.
    SignatureSource* m_signatures = nullptr;
    QPointer<TrelkDocumentSession> m_session;
    QMetaObject::Connection m_sessionConnection;
    SidebarFactory m_sidebarFactory;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_toolbar = nullptr;
    QWidget* m_ribbon = nullptr;
    QWidget* m_searchBar = nullptr;
    QWidget* m_searchDivider = nullptr;
    QLineEdit* m_searchField = nullptr;
    QLabel* m_matchCounter = nullptr;
    QToolButton* m_previousMatch = nullptr;
    QToolButton* m_nextMatch = nullptr;
    QPushButton* m_searchDone = nullptr;
    QWidget* m_redactionBanner = nullptr;
    QWidget* m_redactionDivider = nullptr;
    QLabel* m_redactionText = nullptr;
    QPushButton* m_clearMarks = nullptr;
    QPushButton* m_applyRedactions = nullptr;
    QWidget* m_lockedBanner = nullptr;
    QWidget* m_openingPanel = nullptr;
    QLabel* m_openingTitle = nullptr;
    QProgressBar* m_openingProgress = nullptr;
    QWidget* m_lockedDivider = nullptr;
    QPushButton* m_unlockButton = nullptr;
    QWidget* m_repairedBanner = nullptr;
    QWidget* m_repairedDivider = nullptr;
    QHBoxLayout* m_canvasRow = nullptr;
    QPointer<QWidget> m_sidebar;
    QPointer<QWidget> m_sidebarDivider;
    PDFCanvasView* m_canvas = nullptr;
    QWidget* m_statusBar = nullptr;
    QToolButton* m_previousPage = nullptr;
    QToolButton* m_nextPage = nullptr;
    QLabel* m_pageText = nullptr;
    QLabel* m_toolText = nullptr;
    QLabel* m_statusSeparator = nullptr;
    QLabel* m_statusMessage = nullptr;
    QGraphicsOpacityEffect* m_statusOpacity = nullptr;
    bool m_statusShown = false;
    bool m_searchShown = false;
    QWidget* m_busy = nullptr;
    QLabel* m_busyText = nullptr;
};

// The sidebar the program shows beside the canvas (Window/SidebarRegistration.cpp); empty while
// there is none.
ActiveDocumentWorkspace::SidebarFactory programSidebarFactory();

} // namespace trelk
