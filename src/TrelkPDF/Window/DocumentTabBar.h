#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace trelk {

class ScrollStrip;

// One tab of the tab bar: lock or document symbol, the title cut to 190 pixels, the unsaved mark
// and, when the tab may be closed, a close button. A click selects the tab.
class DocumentTabChip : public QWidget {
    Q_OBJECT

public:
    static constexpr int maximumTitleWidth = 190;

    DocumentTabChip(TrelkDocumentSession* tab, QWidget* parent = nullptr);

    TrelkDocumentSession* tab() const { return m_tab; }
    void setActive(bool isActive);
    bool isActive() const { return m_isActive; }
    void setCanClose(bool canClose);
    bool canClose() const { return m_canClose; }

    // The shown title (cut when longer than 190 pixels), the symbol and the unsaved mark.
    QString shownTitle() const;
    QString iconName() const { return m_iconName; }
    bool showsUnsavedMark() const;
    QToolButton* closeButton() const { return m_closeButton; }

    // Rules of the tab bar: whether a tab shows its close button.
    static bool tabCanClose(const AppWorkspaceState& workspace, const TrelkDocumentSession& tab);

signals:
    void selectRequested();
    void closeRequested();

public slots:
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<TrelkDocumentSession> m_tab;
    bool m_isActive = false;
    bool m_canClose = false;
    QString m_iconName;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_unsavedMark = nullptr;
    QToolButton* m_closeButton = nullptr;
};

// The bar above the document area: the brand badge, one chip per tab in tab order, and the plus
// menu (open, new blank tab, import images). 36 pixels high.
class DocumentTabBar : public QWidget {
    Q_OBJECT

public:
    explicit DocumentTabBar(AppWorkspaceState* workspace, QWidget* parent = nullptr);

    QList<DocumentTabChip*> chips() const;
    QToolButton* plusButton() const { return m_plusButton; }
    ScrollStrip* strip() const { return m_strip; }

public slots:
    void rebuild();
    void refreshChips();

private:
    QPointer<AppWorkspaceState> m_workspace;
    ScrollStrip* m_strip = nullptr;
    QWidget* m_chipRow = nullptr;
    QHBoxLayout* m_chipLayout = nullptr;
    QToolButton* m_plusButton = nullptr;
};

} // namespace trelk
