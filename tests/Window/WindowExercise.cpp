/*
 * Drives one file through a shown window as a user would and returns what it saw, for the caller
 * to compare. exerciseInWindow opens the file and stops early with the alert if the file's session
 * is not the active one, or with only the page count if the file is locked. Otherwise it runs
 * display modes and zoom, keyboard scrolling, a text drag, search, link clicks, both sidebar
 * modes, the outline, the organizer, markup tools, page edits with undo and redo, and the metadata
 * and export sheets. It then saves a copy and a flattened copy into outputFolder. The helpers
 * settle queued events between steps so each action is handled before the next.
 */
#include "Window/WindowExercise.h"

#include "Sheets/ExportImagesSheet.h"
#include "Sheets/SheetTestSupport.h"
#include "Sidebar/PageCardGridView.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Sidebar/SidebarOutlineView.h"
#include "Sidebar/SidebarView.h"
#include "Views/PDFCanvasView.h"
#include "Views/PDFThumbnailView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WorkspaceView.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace trelk::test {

namespace {

// Two passes, so events posted while the first pass is handled also run before the next step.
void settle()
{
    QApplication::processEvents();
    QApplication::processEvents();
}

// Picks up to limit page indices spread evenly from the first page to the last, inclusive. For
// example, 10 pages with limit 4 give count 4 and i*9/3, that is 0, 3, 6 and 9. A count of 1 gives
// only page 0, and no pages gives an empty list.
std::vector<int> pagesToVisit(int pageCount, int limit)
{
    std::vector<int> pages;
    if (pageCount <= 0)
        return pages;
    const int count = std::min(pageCount, limit);
    for (int i = 0; i < count; ++i)
        pages.push_back(count == 1 ? 0 : static_cast<int>(static_cast<qint64>(i) * (pageCount - 1) / (count - 1)));
    return pages;
}

// A point of the viewport inside the shown part of a page, at fractions of that part.
std::optional<QPoint> pointOnPage(PDFView* view, int index, double fx, double fy)
{
    // Only the part of the page inside the viewport counts, so the point is always somewhere the
    // mouse can reach.
    const QRectF shown = view->pageRectInView(index).intersected(QRectF(view->viewport()->rect()));
    // Less than 4 pixels shown either way gives no point, and callers then skip that gesture.
    if (shown.width() < 4 || shown.height() < 4)
        return std::nullopt;
    return QPoint(static_cast<int>(shown.left() + shown.width() * fx), static_cast<int>(shown.top() + shown.height() * fy));
}

// Needs at least one point: it presses at the first point, moves through every point, and releases
// at the last.
void drag(QWidget* viewport, const std::vector<QPoint>& points)
{
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, points.front());
    for (const QPoint& point : points)
        QTest::mouseMove(viewport, point);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, points.back());
    settle();
}

void closePresentedSheet(WindowFixture& fixture, SheetFlag flag)
{
    // Rejects the sheet only if one is presented for the flag; events are settled either way.
    if (QDialog* sheet = fixture.window->workspaceView()->sheetPresenter()->presentedSheet(flag))
        sheet->reject();
    settle();
}

} // namespace

WindowExerciseResult exerciseInWindow(WindowFixture& fixture, const QString& path, const QString& outputFolder, int pageLimit)
{
    WindowExerciseResult result;
    AppWorkspaceState& workspace = *fixture.workspace.workspace;
    // Cleared so that any alert read below comes from this open and not from an earlier one.
    workspace.setAlertMessage(std::nullopt);
    workspace.openFiles({path});
    workspace.waitForBackgroundWork();
    settle();
    TrelkDocumentSession* session = workspace.activeSession();
    // The open counts as failed when no session is active or the active one is for another file,
    // compared by absolute path. The alert and its informative text are then returned for the
    // caller to check.
    if (!session || session->filePath() != QFileInfo(path).absoluteFilePath()) {
        result.alert = workspace.alertMessage().value_or(QString());
        result.alertInformativeText = workspace.alertInformativeText();
        return result;
    }
    result.opened = true;
    // A locked file gets its unlock prompt dismissed, and only its page count is recorded; nothing
    // else is exercised.
    if (session->isLocked()) {
        closePresentedSheet(fixture, SheetFlag::unlockPrompt);
        result.pageCount = session->pageCount();
        return result;
    }
    ActiveDocumentWorkspace* area = fixture.window->workspaceView()->documentArea();
    TrelkInteractivePDFView* view = area->canvas()->pdfView();
    result.pageCount = session->pageCount();
    // The page limit keeps visits on long documents to a bounded, evenly spread set.
    const std::vector<int> pages = pagesToVisit(session->pageCount(), pageLimit);

    // Display modes, zoom extremes, each page.
    for (PageDisplayModeOption mode : {PageDisplayModeOption::singlePage, PageDisplayModeOption::twoUp,
                                       PageDisplayModeOption::continuous}) {
        session->setDisplayMode(mode);
        settle();
        session->setFitToWidth();
        settle();
        // Zooms far in from fit-to-width and then twice as far out, so the view is taken well
        // beyond its start in both directions.
        for (int step = 0; step < 40; ++step)
            session->zoomIn();
        settle();
        for (int step = 0; step < 80; ++step)
            session->zoomOut();
        settle();
        session->setActualSize();
        for (int index : pages) {
            session->goToPage(index);
            settle();
        }
    }
    // Leaves the view at fit-to-width on the first page for the steps that follow.
    session->setFitToWidth();
    session->goToPage(0);
    settle();

    // Keyboard scrolling to the end and back.
    view->setFocus();
    for (Qt::Key key : {Qt::Key_End, Qt::Key_PageDown, Qt::Key_Down, Qt::Key_Right, Qt::Key_Home, Qt::Key_PageUp,
                        Qt::Key_Space, Qt::Key_Left, Qt::Key_Up})
        QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    settle();

    // A text drag across the first page, then copy.
    session->goToPage(0);
    settle();
    // The drag runs only if both corners are on screen, passing through their midpoint. The copy
    // then takes whatever text the drag selected.
    if (auto from = pointOnPage(view, 0, 0.05, 0.05), to = pointOnPage(view, 0, 0.95, 0.6); from && to) {
        drag(view->viewport(), {*from, (*from + *to) / 2, *to});
        view->copy();
    }

    // Search with highlights, then stepping through the matches.
    session->performSearch(QStringLiteral("e"));
    // Waits up to four minutes; a timeout records a failure but the exercise goes on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !session->isSearchInProgress(); }, 240000));
    session->nextSearchMatch();
    session->previousSearchMatch();
    settle();
    // Clears the search so its highlights do not stay over the link clicks.
    session->clearSearch();

    // The links of the first page, clicked.
    if (session->pageCount() > 0) {
        const PDFPage first = session->document()->pageAtIndex(0);
        for (const PDFLink& link : first.links()) {
            // Each link starts from page 0 again, because the previous click may have moved to
            // another page.
            session->goToPage(0);
            settle();
            const QRectF rect = view->convertRectFromPage(link.bounds, first);
            const QPoint centre = rect.center().toPoint();
            // Links whose centre falls outside the viewport are skipped rather than scrolled to.
            if (view->viewport()->rect().contains(centre)) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
                settle();
            }
        }
    }

    // The sidebar: the strip, the page cards, the outline, the organizer.
    if (auto* sidebar = qobject_cast<SidebarView*>(area->sidebar())) {
        sidebar->setSelectedTab(SidebarTab::thumbnails);
        for (ThumbnailSidebarMode mode : {ThumbnailSidebarMode::nativeStrip, ThumbnailSidebarMode::dragReorder}) {
            sidebar->setThumbnailMode(mode);
            settle();
            // The native strip and the drag-reorder list scroll differently, so each mode's own
            // scroll area is used; a null one is skipped.
            QAbstractScrollArea* list = mode == ThumbnailSidebarMode::nativeStrip
                                            ? static_cast<QAbstractScrollArea*>(sidebar->thumbnailStrip())
                                            : static_cast<QAbstractScrollArea*>(sidebar->reorderList());
            if (list) {
                QScrollBar* bar = list->verticalScrollBar();
                // Steps by twenty pages of scroll, at least 1 so the loop ends even when the page
                // step is 0. The final set then makes sure the end is reached.
                for (int value = bar->minimum(); value <= bar->maximum(); value += std::max(1, bar->pageStep() * 20)) {
                    bar->setValue(value);
                    settle();
                }
                bar->setValue(bar->maximum());
                settle();
            }
        }
        sidebar->setSelectedTab(SidebarTab::outline);
        settle();
        if (SidebarOutlineView* outline = sidebar->outlineView()) {
            // The row count is read again on each pass, so rows added by expanding are expanded
            // too, up to the first 50.
            for (int row = 0; row < std::min<int>(static_cast<int>(outline->rows().size()), 50); ++row)
                outline->setExpanded(*outline->rows()[row].node, true);
            settle();
            if (!outline->rows().empty()) {
                // Jumps to the first and the last outline entry.
                outline->navigate(*outline->rows().front().node);
                outline->navigate(*outline->rows().back().node);
            }
            outline->verticalScrollBar()->setValue(outline->verticalScrollBar()->maximum());
            settle();
        }
        sidebar->setSelectedTab(SidebarTab::thumbnails);
        QTest::mouseClick(sidebar->gridButton(), Qt::LeftButton);
        settle();
        // The cast gives null if the grid button did not present an organizer, and the block is
        // then skipped; Done closes the organizer.
        if (auto* organizer = qobject_cast<PageOrganizerGridSheet*>(
                fixture.window->workspaceView()->sheetPresenter()->presentedSheet(SheetFlag::pageOrganizer))) {
            QScrollBar* bar = organizer->grid()->verticalScrollBar();
            bar->setValue(bar->maximum());
            settle();
            QTest::mouseClick(organizer->doneButton(), Qt::LeftButton);
        }
        settle();
    }

    // The canvas tools on the first pages: click, a shape dragged, ink.
    session->setDisplayMode(PageDisplayModeOption::singlePage);
    // Up to three pages spread from first to last, for example 0, 2 and 5 of 6 pages, or only page
    // 0 of one page.
    for (int index : pagesToVisit(session->pageCount(), 3)) {
        session->goToPage(index);
        settle();
        for (MarkupTool tool : {MarkupTool::rectangle, MarkupTool::ink, MarkupTool::arrow, MarkupTool::circle,
                                MarkupTool::select}) {
            session->setActiveTool(tool);
            auto from = pointOnPage(view, index, 0.3, 0.3);
            auto middle = pointOnPage(view, index, 0.45, 0.6);
            auto to = pointOnPage(view, index, 0.6, 0.4);
            // A tool is skipped on a page whose shown part is too small to hold the three points.
            if (!from || !middle || !to)
                continue;
            drag(view->viewport(), {*from, *middle, *to});
            // A click after the drag exercises each tool's click as well as its drag.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, *middle);
            settle();
        }
    }
    // Ends on the select tool so later clicks do not add markup.
    session->setActiveTool(MarkupTool::select);

    // Page commands, then undo and redo.
    if (session->pageCount() > 0) {
        session->goToPage(0);
        // Six edits leave history to walk: a rotation undone by hand, another rotation, a
        // duplicate, a move of page 0 to the end, and deletion of that last page. Four undos and
        // one redo then walk that history both ways before saving.
        session->rotateCurrentOrSelectedPages(90);
        session->rotateCurrentOrSelectedPages(-90);
        session->rotateCurrentOrSelectedPages(90);
        session->duplicateCurrentPage();
        session->reorderPage(0, session->pageCount() - 1);
        session->goToPage(session->pageCount() - 1);
        session->deleteSelectedOrCurrentPage();
        settle();
        for (int step = 0; step < 4; ++step)
            session->undo();
        session->redo();
        settle();
    }

    // The metadata sheet and an image export of the current page.
    setSheetFlag(workspace, SheetFlag::metadata, true);
    settle();
    closePresentedSheet(fixture, SheetFlag::metadata);
    setSheetFlag(workspace, SheetFlag::exportImages, true);
    settle();
    if (QDialog* sheet = fixture.window->workspaceView()->sheetPresenter()->presentedSheet(SheetFlag::exportImages)) {
        // The answers are queued before Export is clicked, since the sheet may ask for a file name
        // or a folder.
        fixture.workspace.panels->saveAnswers = {QDir(outputFolder).filePath(QStringLiteral("page.png"))};
        fixture.workspace.panels->folderAnswers = {outputFolder};
        click(*sheet, QStringLiteral("exportButton"));
        // Waits for the export to finish only when the sheet is an ExportImagesSheet.
        if (auto* exporter = qobject_cast<ExportImagesSheet*>(sheet))
            exporter->waitForBackgroundWork();
        settle();
    }
    closePresentedSheet(fixture, SheetFlag::exportImages);

    // Saved and flattened.
    const QString saved = QDir(outputFolder).filePath(QStringLiteral("saved.pdf"));
    fixture.workspace.panels->saveAnswers = {saved};
    // The saved path is recorded only when Save As reports success.
    if (workspace.presentSaveAsPanel())
        result.savedPath = saved;
    const QString flattened = QDir(outputFolder).filePath(QStringLiteral("flattened.pdf"));
    fixture.workspace.panels->saveAnswers = {flattened};
    // The flattened copy may be written in the background, so the check waits for that work and
    // then records the path only if the file exists.
    workspace.presentSaveFlattenedCopyPanel();
    workspace.waitForBackgroundWork();
    settle();
    if (QFile::exists(flattened))
        result.flattenedPath = flattened;
    // Counts are read after every edit, undo and save, so the session, the view and the strip are
    // compared in their final state.
    result.pageCount = session->pageCount();
    result.viewPageCount = view->pageCount();
    if (auto* sidebar = qobject_cast<SidebarView*>(area->sidebar())) {
        sidebar->setSelectedTab(SidebarTab::thumbnails);
        sidebar->setThumbnailMode(ThumbnailSidebarMode::nativeStrip);
        settle();
        // The strip count is set only when a strip with a view exists; otherwise it keeps its
        // default.
        if (PDFThumbnailView* strip = sidebar->thumbnailStrip(); strip && strip->pdfView())
            result.stripPageCount = strip->pdfView()->pageCount();
    }
    result.pageText = area->pageText()->text();
    // The label is expected to match the text ActiveDocumentWorkspace formats for the session's
    // current page and page count.
    result.expectedPageText = ActiveDocumentWorkspace::pageText(session->currentPageIndex(), session->pageCount());
    return result;
}

} // namespace trelk::test
