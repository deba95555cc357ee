#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Sidebar/SidebarModes.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QStackedWidget;
class QVBoxLayout;

namespace trelk {

class AppWorkspaceState;
class PageCardGridView;
class SidebarOutlineView;

// The column at the left of the document area: the Thumbnails tab (the thumbnail strip that follows
// the page view, or the page cards to select and reorder, with the page tools and the Grid button
// of the page organizer) and the Outline tab. It follows the workspace's active session; its tab
// and mode are its own and survive a change of tab.
class SidebarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumSidebarWidth = 218;
    static constexpr int idealSidebarWidth = 242;
    static constexpr int maximumSidebarWidth = 300;

    SidebarView(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~SidebarView() override;

    void setSession(TrelkDocumentSession* session);
    TrelkDocumentSession* session() const { return m_session; }

    SidebarTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(SidebarTab tab);
    ThumbnailSidebarMode thumbnailMode() const { return m_thumbnailMode; }
    void setThumbnailMode(ThumbnailSidebarMode mode);

    QAbstractButton* tabButton(SidebarTab tab) const;
    QAbstractButton* modeButton(ThumbnailSidebarMode mode) const;
    QAbstractButton* gridButton() const { return m_gridButton; }
    // The page tools in order: the five icon buttons, then Merge, Extract and Images.
    const std::vector<QPushButton*>& pageToolButtons() const { return m_pageTools; }
    // The strip exists only while it is shown.
    PDFThumbnailView* thumbnailStrip() const { return m_strip; }
    PageCardGridView* reorderList() const { return m_reorderList; }
    SidebarOutlineView* outlineView() const { return m_outlineView; }
    QWidget* outlineEmptyState() const { return m_outlineEmpty; }

    QSize sizeHint() const override;

private:
    QWidget* makeTabBar();
    QWidget* makeThumbnailsTab();
    QWidget* makeOutlineTab();
    QWidget* makePageTools();
    QPushButton* makeIconTool(const QString& icon, const QString& tooltip, bool isDestructive);
    QPushButton* makeLabeledTool(const QString& icon, const QString& label);
    void sessionChanged();
    void updateTabButtons();
    void updateModeButtons();
    void updatePageArea();
    void refreshOutline(bool force);

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    QMetaObject::Connection m_sessionConnection;
    QMetaObject::Connection m_pageViewConnection;
    SidebarTab m_selectedTab = SidebarTab::thumbnails;
    ThumbnailSidebarMode m_thumbnailMode = ThumbnailSidebarMode::nativeStrip;

    std::vector<QPushButton*> m_tabButtons;
    std::vector<QPushButton*> m_modeButtons;
    QPushButton* m_gridButton = nullptr;
    std::vector<QPushButton*> m_pageTools;
    // The Grid button and the page tools that work on the document (all but Images): disabled while
    // the active tab's file is still being read.
    std::vector<QWidget*> m_documentTools;
    QStackedWidget* m_content = nullptr;
    QStackedWidget* m_pageArea = nullptr;
    QWidget* m_stripHolder = nullptr;
    QPointer<PDFThumbnailView> m_strip;
    PageCardGridView* m_reorderList = nullptr;
    QStackedWidget* m_outlineStack = nullptr;
    QWidget* m_outlineEmpty = nullptr;
    SidebarOutlineView* m_outlineView = nullptr;
    // What the outline was built from: the document and its revision.
    const void* m_outlineDocument = nullptr;
    qint64 m_outlineRevision = -1;
};

} // namespace trelk
