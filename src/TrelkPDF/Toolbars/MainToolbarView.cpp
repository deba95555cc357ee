/*
 * Builds the main toolbar row and keeps it in step with the workspace, the active session and the
 * sheet presenter. The constructor creates each control and wires it to a workspace call, a
 * session call, or, through connectSheetControl, a sheet flag; every callback checks that its
 * target is non-null before using it. Sheet controls are recorded with their base tooltip, and
 * other controls that need an open document are gathered in m_documentControls. refresh then
 * reapplies looks, zoom text, OCR titles and enabled states; it runs at construction, on sidebar
 * visibility changes, on sheet changes and on each `changed` signal of the session passed to
 * setSession.
 */
#include "Toolbars/MainToolbarView.h"

#include "Theme/TrelkTheme.h"
#include "Widgets/BarButton.h"
#include "Sheets/SheetPresenter.h"
#include "Widgets/TrelkWidgets.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>

#include <cmath>

namespace trelk {

using namespace TrelkWidgets;

namespace {

QString keys(const char* sequence)
{
    // Rewrites a portable shortcut such as "Ctrl+O" in the platform's own notation for tooltips
    // and menu text.
    return QKeySequence(QString::fromLatin1(sequence)).toString(QKeySequence::NativeText);
}

// A rounded white group holding a few controls.
QWidget* group(int paddingX, int paddingY, QHBoxLayout*& layout, QWidget* parent)
{
    // The group's layout is handed back through the reference parameter so the caller can add
    // controls to it.
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("toolbarGroup"));
    widget->setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the rounded border on the group itself rather than on the
    // buttons inside it.
    widget->setStyleSheet(QStringLiteral("#toolbarGroup { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                              .arg(css(TrelkTheme::paperWhite()), css(TrelkTheme::hairlineBorder())));
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(paddingX, paddingY, paddingX, paddingY);
    layout->setSpacing(2);
    return widget;
}

} // namespace

MainToolbarView::MainToolbarView(AppWorkspaceState* workspace, SheetPresenter* sheets, std::function<void()> onOpenQuickGuide,
                                 QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_sheets(sheets)
    , m_onOpenQuickGuide(std::move(onOpenQuickGuide))
{
    setBackground(this, TrelkTheme::ivorySurface());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);

    // Toggles the workspace flag; refresh, triggered by sidebarVisibleChanged, then shows the
    // button as active or not.
    m_sidebar = iconButton(QStringLiteral("sidebar-expand-left"), tr("Toggle Sidebar (Thumbnails & Outline)"), [this] {
        if (m_workspace)
            m_workspace->setSidebarVisible(!m_workspace->isSidebarVisible());
    });
    row->addWidget(m_sidebar);
    row->addWidget(BarButton::divider(20, this));

    m_open = labelledButton(QStringLiteral("document-open"), tr("Open"), tr("Open PDF or Image (%1)").arg(keys("Ctrl+O")),
                            TrelkTheme::charcoalInk(), [this] {
                                if (m_workspace)
                                    m_workspace->presentOpenPDFPanel();
                            });
    row->addWidget(m_open);
    m_save = labelledButton(QStringLiteral("document-save"), tr("Save"), tr("Save PDF (%1)").arg(keys("Ctrl+S")),
                            TrelkTheme::charcoalInk(), [this] {
                                if (m_workspace)
                                    m_workspace->saveActiveDocumentInPlace();
                            });
    row->addWidget(m_save);

    m_export = new BarButton(this);
    m_export->setLook({.iconName = QStringLiteral("document-export"), .iconSize = 12, .iconColor = TrelkTheme::charcoalInk(),
                       .text = tr("Export") + QStringLiteral(" ▾"), .textSize = 12, .textWeight = QFont::Medium,
                       .textColor = TrelkTheme::charcoalInk(), .fill = TrelkTheme::paperWhite(),
                       .outline = TrelkTheme::hairlineBorder()});
    m_export->setPopupMode(QToolButton::InstantPopup);
    m_exportMenu = new QMenu(m_export);
    // Lets the tooltips that refresh puts on the sheet actions show inside the menu.
    m_exportMenu->setToolTipsVisible(true);
    m_exportMenu->addAction(tr("Save As... (%1)").arg(keys("Ctrl+Shift+S")), this, [this] {
        if (m_workspace)
            m_workspace->presentSaveAsPanel();
    });
    // Recorded as a document control, so refresh disables it when there is no document.
    m_documentControls.append(m_exportMenu->addAction(mnemonicFree(tr("Save Flattened Copy (Burn Annotations & Forms)...")), this, [this] {
        if (m_workspace)
            m_workspace->presentSaveFlattenedCopyPanel();
    }));
    m_exportMenu->addSeparator();
    // An empty base tooltip means that, when the sheet is missing, refresh shows only the
    // unavailable reason.
    connectSheetControl(m_exportMenu->addAction(tr("Password-Protect / Encrypt PDF (AES-256)...")), int(SheetFlag::encrypt), {});
    connectSheetControl(m_exportMenu->addAction(tr("Compress / Optimize PDF...")), int(SheetFlag::compress), {});
    m_exportMenu->addSeparator();
    connectSheetControl(m_exportMenu->addAction(tr("Export Current / Selected Pages as PNG or JPG...")),
                        int(SheetFlag::exportImages), {});
    // Added to neither the document controls nor the sheet controls, so it stays enabled with no
    // document open.
    m_exportMenu->addAction(tr("Import Images (PNG/JPG/HEIC) to Create PDF..."), this, [this] {
        if (m_workspace)
            m_workspace->presentImportImagesPanel();
    });
    m_export->setMenu(m_exportMenu);
    row->addWidget(m_export);
    row->addWidget(BarButton::divider(20, this));

    QHBoxLayout* zoomLayout = nullptr;
    QWidget* zoomGroup = group(4, 0, zoomLayout, this);
    const BarButtonLook zoomStep{.iconSize = 11, .iconColor = TrelkTheme::charcoalInk(), .fill = Qt::transparent,
                                 .outline = Qt::transparent, .outlineWidth = 0, .radius = 5, .fixedSize = QSize(24, 24)};
    m_zoomOut = new BarButton(zoomGroup);
    // Both zoom buttons start from the shared step look and differ only in their icon.
    BarButtonLook look = zoomStep;
    look.iconName = QStringLiteral("list-remove");
    m_zoomOut->setLook(look);
    m_zoomOut->setToolTip(tr("Zoom Out (%1)").arg(keys("Ctrl+-")));
    connect(m_zoomOut, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->zoomOut();
    });
    zoomLayout->addWidget(m_zoomOut);
    m_zoomMenuButton = new BarButton(zoomGroup);
    m_zoomMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_zoomMenuButton->setMinimumWidth(46);
    m_zoomMenu = new QMenu(m_zoomMenuButton);
    m_zoomMenu->addAction(tr("Fit to Width"), this, [this] {
        if (m_session)
            m_session->setFitToWidth();
    });
    m_zoomMenu->addAction(tr("Actual Size (100%)"), this, [this] {
        if (m_session)
            m_session->setActualSize();
    });
    m_zoomMenu->addSeparator();
    // Each preset sets an exact percentage through applyZoomPreset instead of stepping.
    for (const int preset : zoomPresets)
        m_zoomMenu->addAction(tr("%1%").arg(preset), this, [this, preset] { applyZoomPreset(preset); });
    m_zoomMenuButton->setMenu(m_zoomMenu);
    zoomLayout->addWidget(m_zoomMenuButton);
    m_zoomIn = new BarButton(zoomGroup);
    look.iconName = QStringLiteral("list-add");
    m_zoomIn->setLook(look);
    m_zoomIn->setToolTip(tr("Zoom In (%1)").arg(keys("Ctrl++")));
    connect(m_zoomIn, &QToolButton::clicked, this, [this] {
        if (m_session)
            m_session->zoomIn();
    });
    zoomLayout->addWidget(m_zoomIn);
    row->addWidget(zoomGroup);

    m_fitWidth = iconButton(QStringLiteral("zoom-fit-width"), tr("Fit to Width"), [this] {
        if (m_session)
            m_session->setFitToWidth();
    });
    row->addWidget(m_fitWidth);

    QHBoxLayout* modeLayout = nullptr;
    QWidget* modeGroup = group(2, 2, modeLayout, this);
    for (const PageDisplayModeOption option : allCases<PageDisplayModeOption>()) {
        auto* button = new BarButton(modeGroup);
        button->setToolTip(rawValue(option));
        connect(button, &QToolButton::clicked, this, [this, option] {
            if (m_session)
                m_session->setDisplayMode(option);
        });
        m_modes[static_cast<size_t>(option)] = button;
        modeLayout->addWidget(button);
    }
    row->addWidget(modeGroup);
    row->addStretch(1);

    // Toggles the session's search bar; hiding it also clears the search.
    m_find = iconButton(QStringLiteral("edit-find"), tr("Find in Document (%1)").arg(keys("Ctrl+F")), [this] {
        if (!m_session)
            return;
        m_session->setSearchVisible(!m_session->isSearchVisible());
        if (!m_session->isSearchVisible())
            m_session->clearSearch();
    });
    row->addWidget(m_find);

    m_ocr = new BarButton(this);
    m_ocr->setLook({.iconName = QStringLiteral("document-scan"), .iconSize = 12, .iconColor = TrelkTheme::brushedGold(),
                    .text = tr("OCR"), .textSize = 12, .textWeight = QFont::DemiBold, .textColor = TrelkTheme::charcoalInk(),
                    .fill = TrelkTheme::paperWhite(), .outline = TrelkTheme::hairlineBorder()});
    m_ocr->setToolTip(tr("Tesseract OCR Text Extraction"));
    m_ocr->setPopupMode(QToolButton::InstantPopup);
    m_ocrMenu = new QMenu(m_ocr);
    // Both OCR actions start with empty text; refresh fills in the page number and page count.
    m_ocrCurrentPage = m_ocrMenu->addAction(QString(), this, [this] {
        if (m_workspace)
            m_workspace->runVisionOCR(false);
    });
    m_ocrEntireDocument = m_ocrMenu->addAction(QString(), this, [this] {
        if (m_workspace)
            m_workspace->runVisionOCR(true);
    });
    m_ocr->setMenu(m_ocrMenu);
    row->addWidget(m_ocr);
    // Appends to the list, which already holds the flattened-copy action, so all of these follow
    // the document's presence in refresh.
    m_documentControls = m_documentControls + QList<QPointer<QObject>>{m_zoomOut, m_zoomMenuButton, m_zoomIn, m_fitWidth, m_modes[0],
                                                                       m_modes[1], m_modes[2], m_ocr};

    m_smartRedact = labelledButton(QStringLiteral("tools-wizard"), tr("Auto-Redact"),
                                   tr("1-Click Smart Auto-Redact (Emails, Phones, SSNs, Dollar Amounts)"),
                                   TrelkTheme::redactCrimson(), {});
    // The tooltip is copied into the record so refresh always builds from this base text rather
    // than appending the unavailable reason again to a tooltip that already has it.
    connectSheetControl(m_smartRedact, int(SheetFlag::smartRedact), m_smartRedact->toolTip());
    row->addWidget(m_smartRedact);
    m_compress = iconButton(QStringLiteral("archive-insert"), tr("Compress / Optimize PDF"), {});
    connectSheetControl(m_compress, int(SheetFlag::compress), m_compress->toolTip());
    row->addWidget(m_compress);
    m_encrypt = iconButton(QStringLiteral("document-encrypt"), tr("Password-Protect / Encrypt PDF (AES-256)"), {});
    connectSheetControl(m_encrypt, int(SheetFlag::encrypt), m_encrypt->toolTip());
    row->addWidget(m_encrypt);
    m_properties = iconButton(QStringLiteral("dialog-information"), tr("Document Properties & Metadata Inspector"), {});
    connectSheetControl(m_properties, int(SheetFlag::metadata), m_properties->toolTip());
    row->addWidget(m_properties);
    row->addWidget(BarButton::divider(20, this));

    m_guide = new BarButton(this);
    QColor guideOutline = TrelkTheme::brushedGold();
    // The guide's outline is brushed gold at 45% opacity.
    guideOutline.setAlphaF(0.45f);
    m_guide->setLook({.iconName = QStringLiteral("help-contents"), .iconSize = 13.5, .iconColor = TrelkTheme::brushedGold(),
                      .text = tr("Guide"), .textSize = 12, .textWeight = QFont::DemiBold,
                      .textColor = TrelkTheme::charcoalInk(), .fill = TrelkTheme::paleGoldPill(), .outline = guideOutline,
                      .radius = 7});
    m_guide->setToolTip(tr("TrelkPDF Quick-Start & Features Guide"));
    connect(m_guide, &QToolButton::clicked, this, [this] {
        if (m_onOpenQuickGuide)
            m_onOpenQuickGuide();
    });
    row->addWidget(m_guide);

    // Keeps the sidebar button's active look in step with the sidebar, whoever toggles it.
    connect(workspace, &AppWorkspaceState::sidebarVisibleChanged, this, &MainToolbarView::refresh);
    if (sheets)
        connect(sheets, &SheetPresenter::sheetsChanged, this, &MainToolbarView::refresh);
    refresh();
}

void MainToolbarView::connectSheetControl(QObject* control, int flag, const QString& tooltip)
{
    // The flag arrives as an int and is cast back; it is stored as an int in m_sheetControls as
    // well.
    const auto sheet = static_cast<SheetFlag>(flag);
    const auto set = [this, sheet] {
        if (m_workspace)
            setSheetFlag(*m_workspace, sheet, true);
    };
    // Buttons connect through clicked and menu actions through triggered; a control that is
    // neither is still recorded for refresh but starts nothing.
    if (auto* button = qobject_cast<QToolButton*>(control))
        connect(button, &QToolButton::clicked, this, set);
    else if (auto* action = qobject_cast<QAction*>(control))
        connect(action, &QAction::triggered, this, set);
    m_sheetControls.push_back({control, flag, tooltip});
}

void MainToolbarView::setSession(TrelkDocumentSession* session)
{
    // Returns early for the same session so its connection is not dropped and made again.
    if (m_session == session)
        return;
    disconnect(m_sessionConnection);
    m_session = session;
    if (session)
        m_sessionConnection = connect(session, &TrelkDocumentSession::changed, this, &MainToolbarView::refresh);
    refresh();
}

QString MainToolbarView::zoomText(double scaleFactor)
{
    // Rounds to the nearest whole percent, e.g. 1.234 gives "123%" and 0.5 gives "50%".
    return tr("%1%").arg(std::lround(scaleFactor * 100.0));
}

QString MainToolbarView::ocrCurrentPageTitle(int currentPageIndex)
{
    // The index is zero-based and the title one-based, e.g. index 0 reads "Page 1".
    return tr("OCR Current Page (Page %1)").arg(currentPageIndex + 1);
}

QString MainToolbarView::ocrEntireDocumentTitle(int pageCount)
{
    return tr("OCR Entire PDF (%1 Pages)").arg(pageCount);
}

BarButton* MainToolbarView::iconButton(const QString& iconName, const QString& tooltip, std::function<void()> action)
{
    auto* button = new BarButton(this);
    // The icon name is kept on the button so setIconButtonActive can rebuild the look later
    // without being given it again.
    button->setProperty("trelkIcon", iconName);
    button->setToolTip(tooltip);
    setIconButtonActive(button, false);
    if (action)
        connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

void MainToolbarView::setIconButtonActive(BarButton* button, bool isActive)
{
    // Active buttons take a gold icon, wash and outline; inactive ones take charcoal on white with
    // a hairline border. The size is fixed at 28×26 either way.
    button->setLook({.iconName = button->property("trelkIcon").toString(), .iconSize = 12.5,
                     .iconColor = isActive ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk(),
                     .fill = isActive ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite(),
                     .outline = isActive ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder(), .radius = 6,
                     .fixedSize = QSize(28, 26)});
    button->setProperty("trelkActive", isActive);
}

BarButton* MainToolbarView::labelledButton(const QString& iconName, const QString& label, const QString& tooltip,
                                           const QColor& accent, std::function<void()> action)
{
    auto* button = new BarButton(this);
    button->setLook({.iconName = iconName, .iconSize = 11.5, .iconColor = accent, .text = mnemonicFree(label), .textSize = 12,
                     .textWeight = QFont::Medium, .textColor = TrelkTheme::charcoalInk(), .fill = TrelkTheme::paperWhite(),
                     .outline = TrelkTheme::hairlineBorder()});
    button->setToolTip(tooltip);
    if (action)
        connect(button, &QToolButton::clicked, this, std::move(action));
    return button;
}

void MainToolbarView::applyZoomPreset(int percent)
{
    if (!m_session)
        return;
    // E.g. 150 becomes a factor of 1.5.
    const double factor = percent / 100.0;
    // Fit-width is switched off and the factor set on both the session and its page view, if there
    // is one, so the two agree.
    m_session->setAutoScaleFitWidth(false);
    m_session->setScaleFactor(factor);
    if (DocumentPageView* view = m_session->pageView()) {
        view->setAutoScales(false);
        view->setScaleFactor(factor);
    }
}

void MainToolbarView::refresh()
{
    // The session is read once into a plain pointer for the rest of the pass; with none, defaults
    // apply (100%, page 1, zero pages, no mode selected).
    TrelkDocumentSession* session = m_session;
    setIconButtonActive(m_sidebar, m_workspace && m_workspace->isSidebarVisible());
    setIconButtonActive(m_fitWidth, session && session->autoScaleFitWidth());
    setIconButtonActive(m_find, session && session->isSearchVisible());
    m_zoomMenuButton->setLook({.text = zoomText(session ? session->scaleFactor() : 1.0), .textSize = 11.5,
                               .textWeight = QFont::DemiBold, .textColor = TrelkTheme::charcoalInk(), .fill = Qt::transparent,
                               .outline = Qt::transparent, .outlineWidth = 0, .radius = 5, .paddingX = 4, .paddingY = 4});
    // A monospaced font gives every digit of the zoom percentage the same width.
    m_zoomMenuButton->setFont(monospacedFont(11.5, QFont::DemiBold));
    for (const PageDisplayModeOption option : allCases<PageDisplayModeOption>()) {
        const bool selected = session && session->displayMode() == option;
        BarButton* button = m_modes[static_cast<size_t>(option)];
        button->setLook({.iconName = iconName(option), .iconSize = 11.5,
                         .iconColor = selected ? TrelkTheme::burnishedGold() : TrelkTheme::warmMutedInk(),
                         .fill = selected ? TrelkTheme::softGoldWash() : QColor(Qt::transparent), .outline = Qt::transparent,
                         .outlineWidth = 0, .radius = 5, .fixedSize = QSize(26, 24)});
        button->setProperty("trelkActive", selected);
    }
    m_ocrCurrentPage->setText(ocrCurrentPageTitle(session ? session->currentPageIndex() : 0));
    m_ocrEntireDocument->setText(ocrEntireDocumentTitle(session ? session->pageCount() : 0));
    const bool hasDocument = m_workspace && m_workspace->hasActiveDocument();

    for (const SheetControl& entry : m_sheetControls) {
        // Skips entries whose control pointer is null.
        if (!entry.control)
            continue;
        const bool available = m_sheets && m_sheets->hasSheet(static_cast<SheetFlag>(entry.flag));
        // A missing sheet gets the unavailable reason, after the base tooltip and a dash when
        // there is one, e.g. "Compress / Optimize PDF — " followed by the reason.
        const QString tooltip = available ? entry.tooltip
                                          : (entry.tooltip.isEmpty() ? SheetPresenter::unavailableReason()
                                                                     : entry.tooltip + QStringLiteral(" — ")
                                                                           + SheetPresenter::unavailableReason());
        // A sheet that is present is enabled when a document is open, or at any time if
        // sheetWorksOnDocument says it does not act on a document.
        const bool enabled = available && (hasDocument || !sheetWorksOnDocument(static_cast<SheetFlag>(entry.flag)));
        if (auto* button = qobject_cast<QToolButton*>(entry.control)) {
            button->setEnabled(enabled);
            button->setToolTip(tooltip);
        } else if (auto* action = qobject_cast<QAction*>(entry.control)) {
            action->setEnabled(enabled);
            action->setToolTip(tooltip);
        }
    }
    // qobject_cast yields null for a destroyed control, so entries whose object is gone are
    // skipped.
    for (const QPointer<QObject>& control : m_documentControls) {
        if (auto* widget = qobject_cast<QWidget*>(control))
            widget->setEnabled(hasDocument);
        else if (auto* action = qobject_cast<QAction*>(control))
            action->setEnabled(hasDocument);
    }
}

} // namespace trelk
