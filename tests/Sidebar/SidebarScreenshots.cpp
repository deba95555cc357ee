// Pictures of the sidebar (both tabs, both modes) and of the page organizer for the documentation:
//   TRELK_SCREENSHOT_DIR=docs/screenshots TRELK_SCREENSHOT_PDF=some.pdf build/tests/trelkpdf_tests --gtest_filter='SidebarScreenshots.*'
// Skipped unless both are set.

#include "Sidebar/PageCardGridView.h"
#include "Sidebar/PageOrganizerGridSheet.h"
#include "Sidebar/SidebarView.h"

#include "Support/ScriptedWorkspace.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"

#include <QDir>
#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Polls for up to 20 seconds until every card in the visible range has a thumbnail rendered for
// the viewport's current device pixel ratio. It returns false if time runs out.
bool waitForCards(PageCardGridView& view)
{
    return QTest::qWaitFor([&] {
        const auto [first, last] = view.visibleCards();
        for (int index = first; index <= last; ++index) {
            if (!view.thumbnails().hasCurrentThumbnail(index, view.viewport()->devicePixelRatioF()))
                return false;
        }
        // A first index below zero does not count as ready, so the wait goes on until the view
        // reports a visible range.
        return first >= 0;
    }, 20000);
}

} // namespace

TEST(SidebarScreenshots, WritePictures)
{
    const QString folder = qEnvironmentVariable("TRELK_SCREENSHOT_DIR");
    const QString pdf = qEnvironmentVariable("TRELK_SCREENSHOT_PDF");
    if (folder.isEmpty() || pdf.isEmpty())
        GTEST_SKIP() << "TRELK_SCREENSHOT_DIR and TRELK_SCREENSHOT_PDF are not set";
    QDir().mkpath(folder);
    ScriptedWorkspace w;
    w->openFiles({pdf});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    // More than three pages are needed because the strip's first three thumbnails are waited for
    // below.
    ASSERT_GT(session->pageCount(), 3);

    // The sidebar beside a page view, as the document area shows it.
    QWidget area;
    // No margins and no spacing, with the sidebar first and the page view taking the stretch, as
    // in the document area.
    auto* row = new QHBoxLayout(&area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* pageView = new PDFView;
    pageView->setDocument(session->document());
    // The session gets the page view before the sidebar is built on that session.
    session->setPageView(pageView);
    auto* sidebar = new SidebarView(*w.workspace, session);
    row->addWidget(sidebar);
    row->addWidget(pageView, 1);
    area.resize(900, 760);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    session->setSelectedPageIndices({0, 2});
    session->goToPage(2);
    // The selection is set again after goToPage, so the picture shows pages 0 and 2 selected
    // whatever the page change did to it.
    session->setSelectedPageIndices({0, 2});

    ASSERT_TRUE(QTest::qWaitFor([&] {
        PDFThumbnailView* strip = sidebar->thumbnailStrip();
        return strip && strip->hasThumbnail(0) && strip->hasThumbnail(1) && strip->hasThumbnail(2);
    }, 20000));
    // Gives pending repaints 100 milliseconds after the thumbnails exist, before the grab.
    QTest::qWait(100);
    EXPECT_TRUE(sidebar->grab().save(QDir(folder).filePath(QStringLiteral("sidebar-thumbnails-view.png"))));

    sidebar->setThumbnailMode(ThumbnailSidebarMode::dragReorder);
    // Reorder mode shows the card list. Scrolling it to the first card fixes which cards are
    // visible before their thumbnails are waited for.
    sidebar->reorderList()->scrollToCard(0);
    ASSERT_TRUE(waitForCards(*sidebar->reorderList()));
    QTest::qWait(100);
    EXPECT_TRUE(sidebar->grab().save(QDir(folder).filePath(QStringLiteral("sidebar-thumbnails-reorder.png"))));

    sidebar->setSelectedTab(SidebarTab::outline);
    QTest::qWait(100);
    EXPECT_TRUE(sidebar->grab().save(QDir(folder).filePath(QStringLiteral("sidebar-outline.png"))));

    // The organizer works on the same session, so it shows the same document and selection.
    PageOrganizerGridSheet organizer(*w.workspace, session);
    organizer.resize(920, 700);
    organizer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&organizer));
    ASSERT_TRUE(waitForCards(*organizer.grid()));
    QTest::qWait(100);
    EXPECT_TRUE(organizer.grab().save(QDir(folder).filePath(QStringLiteral("page-organizer.png"))));
}
