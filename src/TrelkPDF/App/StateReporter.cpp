/*
 * Gathers what the program shows into one JSON object and writes it to the file named at
 * construction. write builds the top level from the workspace's tabs, the main window and its
 * screen, the delegate's launch and guide state, the visible buttons, text recognition and the
 * memory budget; with an active tab, activeTabState adds its pages, the page view, a selected mark
 * and the thumbnail strip. Workspace changes, the end of launching, the guide being shown and a
 * 150 ms timer all call write. QSaveFile replaces the file whole, so a reader never sees half a
 * report.
 */
#include "App/StateReporter.h"

#include "Annotations/TrelkSignatureAnnotation.h"
#include "App/TrelkPDFAppDelegate.h"
#include "Memory/MemoryBudget.h"
#include "Sheets/QuickGuideWindow.h"
#include "Sidebar/SidebarView.h"
#include "Views/PDFCanvasView.h"
#include "Views/PDFThumbnailView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/TrelkPDFMainWindow.h"
#include "Window/WorkspaceView.h"
#include "Workspace/AppWorkspaceState.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>

namespace trelk {

namespace {

// At 150 ms the file is rewritten six or seven times a second, even when no signal comes.
constexpr int reportIntervalMilliseconds = 150;

// The set iterates in ascending order, so {5, 0, 3} is written as [0, 3, 5].
QJsonArray pageList(const std::set<int>& pages)
{
    QJsonArray list;
    for (int page : pages)
        list.append(page);
    return list;
}

QJsonObject rectObject(const QRectF& rect)
{
    return {{QStringLiteral("x"), rect.x()}, {QStringLiteral("y"), rect.y()}, {QStringLiteral("width"), rect.width()},
            {QStringLiteral("height"), rect.height()}};
}

// Every visible button of the program's windows by its text (else its tooltip or its accessible
// name), with the centre of the button on the screen and the window it is in.
QJsonObject buttonsOnScreen()
{
    QJsonObject buttons;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisible())
                continue;
            // The first non-empty of text, tooltip and accessible name is used; a button with all
            // three empty is left out.
            QString name = button->text();
            for (const QString& other : {button->toolTip(), button->accessibleName()}) {
                if (name.isEmpty())
                    name = other;
            }
            // Every ampersand is removed, so the mnemonic of "&Save" is reported as "Save".
            name.remove(QLatin1Char('&'));
            // When two buttons end up with the same name, the first one found keeps it and the
            // later one is skipped.
            if (name.isEmpty() || buttons.contains(name))
                continue;
            // A sheet's buttons are children of the main window too: the window is the button's own.
            const QPoint centre = button->mapToGlobal(button->rect().center());
            // The window id is written as a decimal string, in the same form as the top-level
            // windowId and activeWindowId, so a test can match them.
            buttons.insert(name, QJsonObject{{QStringLiteral("x"), centre.x()}, {QStringLiteral("y"), centre.y()},
                                             {QStringLiteral("window"), QString::number(button->window()->winId())}});
        }
    }
    return buttons;
}

QString loadingName(TrelkDocumentSession::Loading loading)
{
    // Any state other than reading is reported as "loaded".
    return loading == TrelkDocumentSession::Loading::reading ? QStringLiteral("reading") : QStringLiteral("loaded");
}

QJsonObject activeTabState(TrelkDocumentSession& session, ActiveDocumentWorkspace& area)
{
    // One rotation per page, in the document's page order.
    QJsonArray rotations;
    for (const PDFPage& page : session.document()->pages())
        rotations.append(page.rotation());
    QJsonObject state{
        {QStringLiteral("pageCount"), session.pageCount()},
        {QStringLiteral("locked"), session.isLocked()},
        {QStringLiteral("dirty"), session.isDirty()},
        {QStringLiteral("currentPage"), session.currentPageIndex()},
        {QStringLiteral("selectedPages"), pageList(session.selectedPageIndices())},
        {QStringLiteral("displayMode"), rawValue(session.displayMode())},
        {QStringLiteral("pageRotations"), rotations},
        {QStringLiteral("statusPageText"), area.pageText()->text()},
        {QStringLiteral("loading"), loadingName(session.loading())},
        {QStringLiteral("openingPanelVisible"), area.openingPanel()->isVisible()},
        {QStringLiteral("openingPanelText"), area.openingTitle()->text()},
    };
    if (PDFCanvasView* canvas = area.canvas()) {
        TrelkInteractivePDFView* view = canvas->pdfView();
        // Counts pages for which the view's image cache holds an image under the view's current
        // document serial.
        int drawn = 0;
        for (int index = 0; index < view->pageCount(); ++index)
            drawn += view->imageCache().anyImageOfPage(view->documentSerial(), index, 0).has_value() ? 1 : 0;
        // The viewport's top-left is mapped to screen coordinates and its size kept, giving where
        // the pages appear on the screen.
        const QRect viewport(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
        state.insert(QStringLiteral("pageView"), QJsonObject{{QStringLiteral("pages"), view->pageCount()},
                                                             {QStringLiteral("currentPage"), view->currentPageIndex()},
                                                             {QStringLiteral("drawnPages"), drawn},
                                                             {QStringLiteral("screenRect"), rectObject(viewport)}});
        const PDFAnnotation selected = view->selectedAnnotation();
        // A selected mark without a page yields a null page, and then no selectedMark is reported.
        const PDFPage page = selected ? selected.page() : PDFPage();
        if (selected && page) {
            const QRectF bounds = selected.bounds();
            const QRectF shown = selected.shownBounds();
            // The resize handle sits on the mark's bottom right corner as shown: page space is y up.
            const QPointF handle = view->viewport()->mapToGlobal(view->convertPointFromPage(QPointF(shown.right(), shown.top()), page));
            // bounds stay in page coordinates; screenRect maps the shown bounds into the viewport
            // and then to the screen, keeping the converted size.
            QJsonObject mark{{QStringLiteral("bounds"), rectObject(bounds)},
                             {QStringLiteral("screenRect"), rectObject(QRectF(view->viewport()->mapToGlobal(
                                                                                  view->convertRectFromPage(shown, page).topLeft()),
                                                                              view->convertRectFromPage(shown, page).size()))},
                             {QStringLiteral("handleX"), handle.x()},
                             {QStringLiteral("handleY"), handle.y()}};
            // imageAspect is added only for a signature mark that has one.
            if (const auto signature = TrelkSignatureAnnotation::fromAnnotation(selected); signature && signature->imageAspect())
                mark.insert(QStringLiteral("imageAspect"), *signature->imageAspect());
            state.insert(QStringLiteral("selectedMark"), mark);
        }
    }
    // The strip section appears only when the sidebar is a SidebarView that has a thumbnail strip.
    if (auto* sidebar = qobject_cast<SidebarView*>(area.sidebar()); sidebar && sidebar->thumbnailStrip()) {
        PDFThumbnailView* strip = sidebar->thumbnailStrip();
        int cells = 0;
        int thumbnails = 0;
        // For ten pages of which six have a laid-out cell and four a thumbnail, cells is 6 and
        // thumbnails is 4.
        for (int index = 0; index < session.pageCount(); ++index) {
            cells += strip->cellRect(index).isNull() ? 0 : 1;
            thumbnails += strip->hasThumbnail(index) ? 1 : 0;
        }
        state.insert(QStringLiteral("strip"), QJsonObject{{QStringLiteral("cells"), cells},
                                                          {QStringLiteral("thumbnails"), thumbnails},
                                                          {QStringLiteral("markedPages"), pageList(strip->selectedPages())}});
    }
    return state;
}

} // namespace

// write reads the window and the delegate through the kept pointers, so both must outlive the
// reporter; connections made with this as receiver end when the reporter is destroyed.
StateReporter::StateReporter(const QString& path, TrelkPDFMainWindow* window, TrelkPDFAppDelegate* delegate)
    : m_path(path)
    , m_window(window)
    , m_delegate(delegate)
{
    connect(window->workspace(), &AppWorkspaceState::changed, this, &StateReporter::write);
    connect(delegate, &TrelkPDFAppDelegate::launchFinished, this, &StateReporter::write);
    connect(delegate, &TrelkPDFAppDelegate::quickGuideShown, this, &StateReporter::write);
    connect(&m_timer, &QTimer::timeout, this, &StateReporter::write);
    // The timer starts at once, so a first report comes within 150 ms even when no signal fires.
    m_timer.start(reportIntervalMilliseconds);
}

void StateReporter::write()
{
    // tabs, dirtyTabs and pageCounts are parallel arrays in tab order: index i of each describes
    // the same tab.
    AppWorkspaceState* workspace = m_window->workspace();
    QJsonArray tabs;
    QJsonArray dirtyTabs;
    QJsonArray pageCounts;
    for (TrelkDocumentSession* session : workspace->tabs()) {
        tabs.append(session->displayName());
        dirtyTabs.append(session->isDirty());
        pageCounts.append(session->pageCount());
    }
    TrelkDocumentSession* active = workspace->activeSession();
    const QWidget* guide = QuickGuideWindowController::shared().window();
    const QWidget* activeWindow = QApplication::activeWindow();
    // With no alert, alert is an empty string; with no active session, active is empty.
    QJsonObject state{
        {QStringLiteral("tabs"), tabs},
        {QStringLiteral("dirtyTabs"), dirtyTabs},
        {QStringLiteral("pageCounts"), pageCounts},
        {QStringLiteral("alert"), workspace->alertMessage().value_or(QString())},
        {QStringLiteral("alertInformativeText"), workspace->alertInformativeText()},
        {QStringLiteral("active"), active ? active->displayName() : QString()},
        {QStringLiteral("windowTitle"), m_window->windowTitle()},
        {QStringLiteral("windowVisible"), m_window->isVisible()},
        {QStringLiteral("windowWidth"), m_window->width()},
        {QStringLiteral("windowHeight"), m_window->height()},
        {QStringLiteral("windowId"), QString::number(m_window->winId())},
        {QStringLiteral("windowFrame"), rectObject(m_window->frameGeometry())},
        {QStringLiteral("screenAvailable"), rectObject(m_window->screen() ? m_window->screen()->availableGeometry() : QRect())},
        {QStringLiteral("activeWindowId"), activeWindow ? QString::number(activeWindow->winId()) : QString()},
        {QStringLiteral("launchFinished"), m_delegate->isRunning()},
        {QStringLiteral("guideScheduled"), m_delegate->isQuickGuideScheduled()},
        {QStringLiteral("guideVisible"), guide && guide->isVisible()},
        {QStringLiteral("guideTitle"), guide ? guide->windowTitle() : QString()},
        {QStringLiteral("buttons"), buttonsOnScreen()},
        {QStringLiteral("recognitionRunning"), workspace->isRunningOCR()},
        {QStringLiteral("recognitionProgress"), workspace->ocrProgressText()},
        {QStringLiteral("memoryBudgetMB"), MemoryBudget::shared().limit() / MemoryBudget::megabyte},
    };
    // Without an active session the report has no activeTab key at all.
    if (active)
        state.insert(QStringLiteral("activeTab"), activeTabState(*active, *m_window->workspaceView()->documentArea()));
    QSaveFile file(m_path);
    // When the file cannot be opened this report is dropped; the next timer tick tries again.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(state).toJson());
        // commit puts the new content in place only now, replacing the previous report in one
        // step.
        file.commit();
    }
}

} // namespace trelk
