#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Sheets/StampPickerPopover.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include "Views/ScrollStrip.h"

#include <array>
#include <map>

class QMenu;

namespace trelk {

class BarButton;
class SheetPresenter;


// The markup bar under the toolbar: undo and redo, one chip per tool, the highlight and ink
// swatches, the font size, Stamp (with its picker), Sign and Redact. When the window is narrower
// than the row, chevron buttons at its edges (and the wheel) bring the rest into sight. Everything it shows is read from the session; its one state of
// its own is whether the stamp picker is open. Its controls are disabled while the active tab's file
// is still being read.
class MarkupRibbonView : public ScrollStrip {
    Q_OBJECT

public:
    static constexpr std::array<int, 8> fontSizes{10, 12, 14, 16, 18, 22, 28, 36};

    MarkupRibbonView(AppWorkspaceState* workspace, SheetPresenter* sheets, QWidget* parent = nullptr);

    TrelkDocumentSession* session() const { return m_session; }
    void setSession(TrelkDocumentSession* session);

    static QString fontSizeText(double fontSize);

    BarButton* undoButton() const { return m_undo; }
    BarButton* redoButton() const { return m_redo; }
    // The chip of a tool (none for stamp, signature and redact, which have buttons of their own).
    BarButton* toolChip(MarkupTool tool) const;
    BarButton* highlightSwatchButton(int index) const { return m_highlightSwatches.at(index); }
    BarButton* inkSwatchButton(int index) const { return m_inkSwatches.at(index); }
    BarButton* fontSizeButton() const { return m_fontSize; }
    QMenu* fontSizeMenu() const { return m_fontSizeMenu; }
    BarButton* stampButton() const { return m_stamp; }
    BarButton* signButton() const { return m_sign; }
    BarButton* redactButton() const { return m_redact; }
    // Whether a tool's control shows its active look.
    bool looksActive(MarkupTool tool) const;
    bool swatchLooksSelected(bool highlightRow, int index) const;

    StampPickerPopover* stampPopover() const { return m_stampPopover; }
    bool isStampPopoverShown() const;
    void setStampPopoverShown(bool shown);

public slots:
    void refresh();

private:
    BarButton* makeChip(MarkupTool tool, QWidget* parent);
    BarButton* makeSwatch(bool highlightRow, int index, QWidget* parent);
    void toggleRedactTool();

    QPointer<AppWorkspaceState> m_workspace;
    QPointer<SheetPresenter> m_sheets;
    QPointer<TrelkDocumentSession> m_session;
    QMetaObject::Connection m_sessionConnection;

    BarButton* m_undo = nullptr;
    BarButton* m_redo = nullptr;
    std::map<MarkupTool, BarButton*> m_chips;
    std::vector<BarButton*> m_highlightSwatches;
    std::vector<BarButton*> m_inkSwatches;
    BarButton* m_fontSize = nullptr;
    QMenu* m_fontSizeMenu = nullptr;
    BarButton* m_stamp = nullptr;
    BarButton* m_sign = nullptr;
    BarButton* m_redact = nullptr;
    QPointer<StampPickerPopover> m_stampPopover;
};

} // namespace trelk
