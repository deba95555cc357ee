#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Workspace/AppWorkspaceState.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace trelk {

class BarButton;
class SheetPresenter;

// The top bar of the active document: sidebar toggle, Open, Save, the Export menu, zoom, Fit to
// Width, the page layouts, Find, the OCR menu, smart redaction, Compress, Encrypt, document
// properties and the Guide. It keeps no state: every look is read from the session and the
// workspace when either changes. Controls that would present a sheet the program does not have
// are disabled and say so in their tooltip; those that work on the document (all but the sidebar,
// Open, Save, Save As, Import, Find and the Guide) are disabled while the active tab's file is still
// being read (AppWorkspaceState::hasActiveDocument()).
class MainToolbarView : public QWidget {
    Q_OBJECT

public:
    static constexpr std::array<int, 6> zoomPresets{50, 75, 100, 125, 150, 200};

    MainToolbarView(AppWorkspaceState* workspace, SheetPresenter* sheets, std::function<void()> onOpenQuickGuide,
                    QWidget* parent = nullptr);

    TrelkDocumentSession* session() const { return m_session; }
    void setSession(TrelkDocumentSession* session);

    // The zoom label for a scale factor: the percentage rounded half away from zero.
    static QString zoomText(double scaleFactor);
    static QString ocrCurrentPageTitle(int currentPageIndex);
    static QString ocrEntireDocumentTitle(int pageCount);

    BarButton* sidebarButton() const { return m_sidebar; }
    BarButton* openButton() const { return m_open; }
    BarButton* saveButton() const { return m_save; }
    BarButton* exportButton() const { return m_export; }
    QMenu* exportMenu() const { return m_exportMenu; }
    BarButton* zoomOutButton() const { return m_zoomOut; }
    BarButton* zoomMenuButton() const { return m_zoomMenuButton; }
    QMenu* zoomMenu() const { return m_zoomMenu; }
    BarButton* zoomInButton() const { return m_zoomIn; }
    BarButton* fitWidthButton() const { return m_fitWidth; }
    BarButton* displayModeButton(PageDisplayModeOption option) const { return m_modes[static_cast<size_t>(option)]; }
    BarButton* findButton() const { return m_find; }
    BarButton* ocrButton() const { return m_ocr; }
    QMenu* ocrMenu() const { return m_ocrMenu; }
    BarButton* smartRedactButton() const { return m_smartRedact; }
    BarButton* compressButton() const { return m_compress; }
    BarButton* encryptButton() const { return m_encrypt; }
    BarButton* propertiesButton() const { return m_properties; }
    BarButton* guideButton() const { return m_guide; }

public slots:
    void refresh();

private:
    BarButton* iconButton(const QString& iconName, const QString& tooltip, std::function<void()> action);
    BarButton* labelledButton(const QString& iconName, const QString& label, const QString& tooltip, const QColor& accent,
                              std::function<void()> action);
    void setIconButtonActive(BarButton* button, bool isActive);
    void applyZoomPreset(int percent);
    void connectSheetControl(QObject* control, int flag, const QString& tooltip);

    QPointer<AppWorkspaceState> m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    QPointer<SheetPresenter> m_sheets;
    QMetaObject::Connection m_sessionConnection;
    std::function<void()> m_onOpenQuickGuide;

    BarButton* m_sidebar = nullptr;
    BarButton* m_open = nullptr;
    BarButton* m_save = nullptr;
    BarButton* m_export = nullptr;
    QMenu* m_exportMenu = nullptr;
    BarButton* m_zoomOut = nullptr;
    BarButton* m_zoomMenuButton = nullptr;
    QMenu* m_zoomMenu = nullptr;
    BarButton* m_zoomIn = nullptr;
    BarButton* m_fitWidth = nullptr;
    std::array<BarButton*, 3> m_modes{};
    BarButton* m_find = nullptr;
    BarButton* m_ocr = nullptr;
    QMenu* m_ocrMenu = nullptr;
    QAction* m_ocrCurrentPage = nullptr;
    QAction* m_ocrEntireDocument = nullptr;
    BarButton* m_smartRedact = nullptr;
    BarButton* m_compress = nullptr;
    BarButton* m_encrypt = nullptr;
    BarButton* m_properties = nullptr;
    BarButton* m_guide = nullptr;
    // Controls that present a sheet, with their flag and their own tooltip.
    struct SheetControl {
        QPointer<QObject> control;
        int flag;
        QString tooltip;
    };
    std::vector<SheetControl> m_sheetControls;
    // Controls (buttons, menu items) that work on the document, besides the sheet controls.
    QList<QPointer<QObject>> m_documentControls;
};

} // namespace trelk
