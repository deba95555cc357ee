#pragma once

#include "Document/TrelkDocumentSession.h"
#include <QDialog>
#include <QPointer>

#include <vector>

class QPushButton;

namespace trelk {

class AppWorkspaceState;
class PageCardGridView;
class ScrollStrip;

// The page organizer: every page of the active document as a card in a wide grid, to select,
// reorder by dragging and edit with the page commands. Presented as a modal sheet; "Done",
// "Extract Selected" and "Import Images..." close it, and closing clears the workspace's
// showPageOrganizerGrid.
class PageOrganizerGridSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int minimumSheetWidth = 780;
    static constexpr int minimumSheetHeight = 540;

    PageOrganizerGridSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~PageOrganizerGridSheet() override;

    PageCardGridView* grid() const { return m_grid; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* doneButton() const { return m_done; }
    // The action bar in order: Rotate Left, Rotate Right, Duplicate, Insert Blank, Merge PDF...,
    // Extract Selected (n), Import Images..., Delete.
    const std::vector<QPushButton*>& actionButtons() const { return m_actions; }
    ScrollStrip* actionStrip() const { return m_actionStrip; }

    void done(int result) override;

private:
    void sessionChanged();

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    PageCardGridView* m_grid = nullptr;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_done = nullptr;
    std::vector<QPushButton*> m_actions;
    ScrollStrip* m_actionStrip = nullptr;
};

} // namespace trelk
