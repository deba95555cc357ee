#pragma once

#include "Workspace/AppWorkspaceState.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace trelk {

class SheetPresenter;

// The menu bar: File, Edit, View, Pages, Tools and Help. Every item calls one operation of the
// workspace or of the active session (nothing without one), sets a sheet flag, or shows the guide.
// Only Undo and Redo follow the session's history; items whose sheet the program does not have
// are disabled and say why; the items that work on the document (all but Close Tab, Save, Save As
// and the search) are disabled while the active tab's file is still being read
// (AppWorkspaceState::hasActiveDocument()), and their shortcuts with them.
class MenuCommands : public QObject {
    Q_OBJECT

public:
    MenuCommands(AppWorkspaceState* workspace, SheetPresenter* sheets, QMenuBar* menuBar, std::function<void()> quit,
                 QObject* parent = nullptr);

    // The item with this text (as shown, without mnemonic escapes), or null.
    QAction* action(const QString& text) const;
    QList<QMenu*> menus() const { return m_menus; }
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }

public slots:
    void refresh();

private:
    QAction* add(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> action);
    QAction* addSession(QMenu* menu, const QString& text, const QKeySequence& keys,
                        std::function<void(TrelkDocumentSession&)> action);
    QAction* addSheet(QMenu* menu, const QString& text, const QKeySequence& keys, int flag);
    // Marks the item as one that works on the active document.
    QAction* needsDocument(QAction* item);
    void watchActiveSession();
    void selectNeighbourTab(int direction);

    QPointer<AppWorkspaceState> m_workspace;
    QPointer<SheetPresenter> m_sheets;
    QList<QMenu*> m_menus;
    QList<QAction*> m_actions;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    std::vector<std::pair<QPointer<QAction>, int>> m_sheetActions;
    QList<QPointer<QAction>> m_documentActions;
    QMetaObject::Connection m_sessionConnection;
};

} // namespace trelk
