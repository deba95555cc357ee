/*
 * Tests the navigation, zoom and search behaviour of TrelkDocumentSession, using FakePageView to
 * record what the session shows, selects, highlights and scrolls to. Each test builds a session on
 * a generated document, with either numbered pages or given text per page. It attaches the fake
 * view wherever the view's reaction matters and drives the session only through its public calls.
 * The search tests share a fixture whose four pages hold "hello" in mixed case. Several checks
 * also confirm that navigating and searching leave the document unmodified, with no dirty flag and
 * a revision of zero.
 */
#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"

#include <gtest/gtest.h>

using namespace trelk;

TEST(TrelkDocumentSessionNavigation, GoToPageIgnoresBadIndicesAndKeepsAMultiPageSelection)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(8));
    FakePageView view;
    session.setPageView(&view);
    // An eight-page document has valid indices 0 to 7, so neither -1 nor 8 moves the current page
    // or shows anything on the view.
    session.goToPage(-1);
    session.goToPage(8);
    EXPECT_EQ(session.currentPageIndex(), 0);
    EXPECT_TRUE(view.shownPage.isNull());

    // Going to a page inside a multi-page selection keeps the whole selection. Going to a page
    // outside it, such as 6, replaces the selection with that page alone.
    session.setSelectedPageIndices({2, 3, 4});
    session.goToPage(3);
    EXPECT_EQ(session.currentPageIndex(), 3);
    EXPECT_EQ(session.selectedPageIndices(), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(view.shownPage, session.document()->pageAtIndex(3));
    session.goToPage(6);
    EXPECT_EQ(session.selectedPageIndices(), std::set<int>{6});
    // Navigation changes only view state, so the document stays clean and its revision counter
    // stays at zero.
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.documentRevision(), 0);
}

TEST(TrelkDocumentSessionNavigation, ZoomStepsAndLimits)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(1));
    // Each zoomIn multiplies the factor by 1.2, so 1.0 becomes 1.2, then 1.44, then 1.728. Any
    // explicit zoom turns fit-to-width off.
    for (int i = 0; i < 3; ++i)
        session.zoomIn();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.0 * 1.2 * 1.2 * 1.2);
    EXPECT_NEAR(session.scaleFactor(), 1.728, 1e-12);
    EXPECT_FALSE(session.autoScaleFitWidth());

    // Zoom is held between 0.25 and 5.0. From 4.5, one step would give 5.4 and is capped at 5.0,
    // and a further zoomIn stays there. From 0.26, zooming out lands on the 0.25 floor.
    session.setScaleFactor(4.5);
    session.zoomIn();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 5.0);
    session.zoomIn();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 5.0);
    session.setScaleFactor(0.26);
    session.zoomOut();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 0.25);

    // Fit-to-width sets only the flag, because the fitted factor comes from a view; with no view
    // the last factor, 0.25, stays. setActualSize goes back to 1.0 and clears the flag.
    session.setFitToWidth();
    EXPECT_TRUE(session.autoScaleFitWidth());
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 0.25) << "without a view the factor stays";
    session.setActualSize();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.0);
    EXPECT_FALSE(session.autoScaleFitWidth());
}

TEST(TrelkDocumentSessionNavigation, ZoomStartsFromTheViewsOwnFactor)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(1));
    FakePageView view;
    session.setPageView(&view);
    // The session adopts the factor the view reports after fitting, 1.37. zoomIn then multiplies
    // that value, 1.37 × 1.2 = 1.644, pushes the result to the view, and turns auto-scaling off on
    // both the view and the session.
    session.setFitToWidth();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.37);
    session.zoomIn();
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.37 * 1.2);
    EXPECT_DOUBLE_EQ(view.scale, 1.37 * 1.2);
    EXPECT_FALSE(view.autoScales);
    EXPECT_FALSE(session.autoScaleFitWidth());
}

// Page 0 holds two matches ("HELLO" and "Hello"), page 1 none, and pages 2 and 3 one each, giving
// four case-insensitive matches in document order.
class SessionSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = std::make_unique<TrelkDocumentSession>(TestDocuments::textDocument({
            {QStringLiteral("HELLO from the first page"), QStringLiteral("and Hello again")},
            {QStringLiteral("Nothing to see")},
            {QStringLiteral("Third page says hello")},
            {QStringLiteral("hello at last")},
        }));
        session->setPageView(&view);
    }

    // Gives the index of the first page of the current match. at() throws std::out_of_range when
    // there is no match at the current index.
    int pageOfCurrentMatch() const
    {
        return session->searchMatches().at(static_cast<size_t>(session->currentMatchIndex())).pages().front().index();
    }

    FakePageView view;
    std::unique_ptr<TrelkDocumentSession> session;
};

TEST_F(SessionSearch, FindsEveryCaseInDocumentOrderAndWraps)
{
    // The query matches with its surrounding whitespace ignored but is stored as typed. The first
    // match is selected with animation and scrolled to, and all four matches are highlighted.
    session->performSearch(QStringLiteral("  hello\n"));
    EXPECT_EQ(session->searchQuery(), QStringLiteral("  hello\n")) << "the query is kept as typed";
    const auto& matches = session->searchMatches();
    ASSERT_EQ(matches.size(), 4u);
    const std::vector<int> pages = {0, 0, 2, 3};
    for (size_t i = 0; i < matches.size(); ++i) {
        EXPECT_EQ(matches[i].pages().front().index(), pages[i]);
        EXPECT_EQ(matches[i].string().toLower(), QStringLiteral("hello"));
    }
    EXPECT_EQ(matches[0].string(), QStringLiteral("HELLO"));
    EXPECT_EQ(session->currentMatchIndex(), 0);
    EXPECT_EQ(view.highlighted.size(), 4u);
    ASSERT_TRUE(view.selection.has_value());
    EXPECT_EQ(view.selection->string(), QStringLiteral("HELLO"));
    EXPECT_TRUE(view.lastSelectionAnimated);
    EXPECT_TRUE(view.scrolledToSelection.has_value());

    // Match navigation wraps around: previous from 0 goes to the last match, 3, and next from 3
    // returns to 0.
    session->previousSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 3);
    EXPECT_EQ(pageOfCurrentMatch(), 3);
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 0);
    for (int step = 0; step < 3; ++step)
        session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 3);
    EXPECT_EQ(view.selection->pages().front().index(), 3);
    EXPECT_FALSE(session->isDirty());
    EXPECT_EQ(session->documentRevision(), 0);
}

TEST_F(SessionSearch, SingleMatchIsSelectedAgainAndMissesSelectNothing)
{
    session->performSearch(QStringLiteral("third"));
    ASSERT_EQ(session->searchMatches().size(), 1u);
    // The selection is cleared first to show that, with a single match, nextSearchMatch selects
    // that match again instead of doing nothing.
    view.selection.reset();
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 0);
    ASSERT_TRUE(view.selection.has_value());
    session->previousSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 0);

    // A search with no results clears the highlights and the selection, leaves the match index at
    // 0, and sets no status message.
    session->performSearch(QStringLiteral("absent words"));
    EXPECT_TRUE(session->searchMatches().empty());
    EXPECT_TRUE(view.highlighted.empty());
    EXPECT_FALSE(view.selection.has_value()) << "no earlier match stays selected when nothing is found";
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 0);
    EXPECT_FALSE(session->statusMessage().has_value());
}

// Typed letter by letter: "t" matches on the first page, "third" on the third, "thirdx" nowhere. The
// view goes back to where the search began, with nothing selected.
TEST_F(SessionSearch, AQueryThatStopsMatchingLeavesNoPartialMatchSelected)
{
    session->goToPage(1);
    QString typed;
    for (const QChar letter : QStringLiteral("thirdx")) {
        typed += letter;
        session->performSearch(typed);
        if (typed == QStringLiteral("third")) {
            ASSERT_EQ(session->searchMatches().size(), 1u);
            ASSERT_TRUE(view.selection.has_value());
            // The page view went to the match and says so, as the canvas does.
            session->setCurrentPageIndex(2);
        }
    }
    EXPECT_TRUE(session->searchMatches().empty());
    EXPECT_FALSE(view.selection.has_value());
    // The page shown before the search began, 1, is restored once the query stops matching, even
    // though the view had reported moving to page 2.
    EXPECT_EQ(session->currentPageIndex(), 1);
    EXPECT_EQ(view.shownPage, session->document()->pageAtIndex(1));
}

TEST_F(SessionSearch, BlankQueryAndClearingRemoveTheHighlights)
{
    session->performSearch(QStringLiteral("hello"));
    session->setSearchVisible(true);
    // A whitespace-only query counts as blank: matches, highlights and selection are all cleared,
    // while the query text is kept as typed.
    session->performSearch(QStringLiteral(" \t "));
    EXPECT_EQ(session->searchQuery(), QStringLiteral(" \t "));
    EXPECT_TRUE(session->searchMatches().empty());
    EXPECT_TRUE(view.highlighted.empty());
    EXPECT_FALSE(view.selection.has_value());

    session->performSearch(QStringLiteral("hello"));
    session->nextSearchMatch();
    // After nextSearchMatch the selected match is index 1, the "Hello" on page 0. clearSearch
    // hides the search bar, empties the query and the matches, resets the index and removes the
    // highlights, but leaves that selection in place.
    session->clearSearch();
    EXPECT_FALSE(session->isSearchVisible());
    EXPECT_TRUE(session->searchQuery().isEmpty());
    EXPECT_TRUE(session->searchMatches().empty());
    EXPECT_EQ(session->currentMatchIndex(), 0);
    EXPECT_TRUE(view.highlighted.empty());
    ASSERT_TRUE(view.selection.has_value()) << "the last selected match stays selected";
    EXPECT_EQ(view.selection->string(), QStringLiteral("Hello"));
}

TEST_F(SessionSearch, MatchesOnPagesThatAreGoneAreNeverSelected)
{
    session->performSearch(QStringLiteral("hello"));
    session->setSelectedPageIndices({2});
    // Deleting index 2 leaves three pages. The matches are not recomputed, so match 2 still refers
    // to a page that is no longer in the document.
    session->deleteSelectedOrCurrentPage(); // the third page and its match go
    ASSERT_EQ(session->pageCount(), 3);
    ASSERT_EQ(session->searchMatches().size(), 4u) << "matches stay until the next search";

    // Starting from match 0, the first next goes to 1. The second skips 2, whose page is gone, and
    // reaches 3, whose page is now index 2. Going back from 3 skips 2 again and lands on 1.
    session->nextSearchMatch();
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 3) << "the match on the deleted page is passed over";
    EXPECT_EQ(view.selection->pages().front().index(), 2);
    session->previousSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 1);

    // Undo puts the very same page back, so its match can be selected again.
    session->undo();
    ASSERT_EQ(session->pageCount(), 4);
    // After undo, next from match 1 reaches match 2 again, because the restored page is the very
    // page that match refers to.
    session->nextSearchMatch();
    EXPECT_EQ(session->currentMatchIndex(), 2);
    ASSERT_TRUE(view.selection.has_value());
    EXPECT_EQ(view.selection->pages().front().index(), 2);
}
