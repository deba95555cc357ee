/*
 * Checks the page card grid, used both as the sidebar reorder list and as the organizer grid. The
 * tests cover selection by call and by click, context menu actions with undo and redo, the page
 * drag rules, scrolling at the edges during a drag, lazy thumbnail rendering and the grid layout.
 * CardList builds a numbered document in a sidebar fixture and shows a view over its session. A
 * drag is begun with beginPageDrag, which hands back a payload, then dropped with dropOnCard and
 * ended with endPageDrag; a move happens only for this view's own live drag. Parameterised suites
 * keep their cases as named tables, and PrintTo prints only the name.
 */
#include "Sidebar/PageCardGridView.h"

#include "Sidebar/SidebarTestSupport.h"
#include "Support/TestDocuments.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// The sidebar's reorder list over a numbered document, shown at the sidebar's ideal size.
struct CardList {
    // Defaults to the sidebar metrics at 242 by 640. The fixture is declared before the view, so
    // it is built first and the view can take its workspace and session.
    explicit CardList(int pages, PageCardGridView::Metrics metrics = PageCardGridView::sidebarMetrics(), QSize size = QSize(242, 640))
        : fixture(pages)
        , view(*fixture.workspace.workspace, fixture.session, metrics)
    {
        view.resize(size);
        view.show();
        // Waiting for exposure gives real viewport geometry before any card rect, click or
        // thumbnail is checked.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    TrelkDocumentSession& session() { return *fixture.session; }
    QPoint cardCentre(int index) { return view.cardRect(index).center(); }

    SidebarFixture fixture;
    PageCardGridView view;
};

// Polls for up to 120000 ms until every card from first to last inclusive has a current thumbnail
// at the viewport's device pixel ratio. Returns false on timeout, and true at once when first is
// past last.
bool waitForThumbnails(PageCardGridView& view, int first, int last)
{
    return QTest::qWaitFor([&] {
        for (int index = first; index <= last; ++index) {
            if (!view.thumbnails().hasCurrentThumbnail(index, view.viewport()->devicePixelRatioF()))
                return false;
        }
        return true;
    }, 120000);
}

// A starting current page and selection, one selectPage call, and the selection and current page
// expected after it.
struct SelectionCase {
    const char* name;
    int current;
    std::set<int> selected;
    int clicked;
    bool additive;
    std::set<int> selectedAfter;
    int currentAfter;
};

void PrintTo(const SelectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class CardSelection : public ::testing::TestWithParam<SelectionCase> {};

} // namespace

TEST_P(CardSelection, FollowsTheSelectionRules)
{
    const SelectionCase c = GetParam();
    CardList list(6);
    list.session().setCurrentPageIndex(c.current);
    list.session().setSelectedPageIndices(c.selected);
    list.view.selectPage(c.clicked, c.additive);
    EXPECT_EQ(list.session().selectedPageIndices(), c.selectedAfter);
    EXPECT_EQ(list.session().currentPageIndex(), c.currentAfter);
}

// Traced: with current 1 and {1, 2, 4} selected, an additive click on 2 gives {1, 4} with 1 still
// current. An additive click on the only selected page 2 keeps {2}, so the selection never
// empties. A plain click on 3 gives {3} and makes 3 current.
INSTANTIATE_TEST_SUITE_P(Cards, CardSelection, ::testing::Values(
    SelectionCase{"PlainClickSelectsOnlyThatPageAndGoesThere", 0, {0, 2, 4}, 3, false, {3}, 3},
    SelectionCase{"AdditiveClickRemovesASelectedPageOfThree", 1, {1, 2, 4}, 2, true, {1, 4}, 1},
    SelectionCase{"AdditiveClickKeepsTheOnlySelectedPage", 2, {2}, 2, true, {2}, 2},
    SelectionCase{"AdditiveClickAddsAnUnselectedPage", 0, {0}, 5, true, {0, 5}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCards, MouseClicksSelectByPlainClickCtrlClickAndCheckMark)
{
    CardList list(4);
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.cardCentre(2));
    EXPECT_EQ(list.session().selectedPageIndices(), std::set<int>{2});
    EXPECT_EQ(list.session().currentPageIndex(), 2);

    // Card 0 is scrolled into view so its centre lies inside the viewport for the click.
    list.view.scrollToCard(0);
    // Ctrl-click adds page 0 to the selection but leaves page 2 current.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, Qt::ControlModifier, list.cardCentre(0));
    EXPECT_EQ(list.session().selectedPageIndices(), (std::set<int>{0, 2}));
    EXPECT_EQ(list.session().currentPageIndex(), 2);

    // The check mark toggles without a modifier and leaves the current page alone.
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.checkmarkRect(0).center().toPoint());
    EXPECT_EQ(list.session().selectedPageIndices(), std::set<int>{2});
    QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, list.view.checkmarkRect(2).center().toPoint());
    EXPECT_EQ(list.session().selectedPageIndices(), std::set<int>{2});
    EXPECT_EQ(list.session().currentPageIndex(), 2);
}

namespace {

struct MenuCase {
    const char* name;
    QString item;
    int current;
    std::set<int> selected;
    int card;
    QStringList orderAfter;
    std::vector<int> rotationsAfter;
    std::set<int> selectedAfter;
};

void PrintTo(const MenuCase& c, std::ostream* out)
{
    *out << c.name;
}

class CardContextMenu : public ::testing::TestWithParam<MenuCase> {};

// Returns the first action whose text matches exactly, or nullptr, which the callers assert
// against.
QAction* actionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Page order of an untouched four-page numbered document, used to check that undo restores it.
const QStringList fourPages{"Page 1", "Page 2", "Page 3", "Page 4"};

} // namespace

TEST(PageCards, ContextMenuHasSixItemsInOrder)
{
    CardList list(2);
    QMenu menu;
    list.view.fillContextMenu(menu, 1);
    QStringList texts;
    for (QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    // Separators are listed as "-" so the grouping of the items is checked along with their order.
    EXPECT_EQ(texts, (QStringList{"Rotate Left 90°", "Rotate Right 90°", "Duplicate Page", "Insert Blank Page After", "-",
                                  "Extract to New PDF Tab", "-", "Delete Page"}));
}

TEST_P(CardContextMenu, ActsOnTheCardsPageAndUndoes)
{
    const MenuCase c = GetParam();
    CardList list(4);
    list.session().setCurrentPageIndex(c.current);
    list.session().setSelectedPageIndices(c.selected);
    QMenu menu;
    // The menu is built for c.card, which may differ from both the current page and the selection.
    list.view.fillContextMenu(menu, c.card);
    QAction* action = actionNamed(menu, c.item);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(pageOrder(list.session()), c.orderAfter);
    EXPECT_EQ(pageRotations(list.session()), c.rotationsAfter);
    EXPECT_EQ(list.session().selectedPageIndices(), c.selectedAfter);
    // The action is one undo step: a single undo restores the order and zero rotations, and a redo
    // brings back the result.
    ASSERT_TRUE(list.session().canUndo());
    list.session().undo();
    EXPECT_EQ(pageOrder(list.session()), fourPages);
    EXPECT_EQ(pageRotations(list.session()), (std::vector<int>{0, 0, 0, 0}));
    list.session().redo();
    EXPECT_EQ(pageOrder(list.session()), c.orderAfter);
    EXPECT_EQ(pageRotations(list.session()), c.rotationsAfter);
}

// Traced: Rotate Left on card 2 with {0, 1, 3} selected turns only page 3 to 270 and selects {2}.
// Duplicate on card 2 adds a second "Page 3" after it but keeps {0, 3}. Insert Blank after card 0
// puts "blank" at index 1 and selects it.
INSTANTIATE_TEST_SUITE_P(Cards, CardContextMenu, ::testing::Values(
    MenuCase{"RotateLeftReplacesTheSelection", "Rotate Left 90°", 0, {0, 1, 3}, 2, fourPages, {0, 0, 270, 0}, {2}},
    MenuCase{"RotateRightReplacesTheSelection", "Rotate Right 90°", 0, {0, 3}, 1, fourPages, {0, 90, 0, 0}, {1}},
    MenuCase{"DuplicateKeepsAMultiPageSelection", "Duplicate Page", 0, {0, 3}, 2,
             {"Page 1", "Page 2", "Page 3", "Page 3", "Page 4"}, {0, 0, 0, 0, 0}, {0, 3}},
    MenuCase{"InsertBlankAfterTheCardsPage", "Insert Blank Page After", 3, {3}, 0,
             {"Page 1", "blank", "Page 2", "Page 3", "Page 4"}, {0, 0, 0, 0, 0}, {1}},
    // Afterwards the page shown is selected alone.
    MenuCase{"DeleteRemovesOnlyTheCardsPage", "Delete Page", 0, {0, 1, 2}, 1, {"Page 1", "Page 3", "Page 4"}, {0, 0, 0}, {0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCards, ContextMenuExtractMakesATabOfTheCardsPage)
{
    CardList list(4);
    list.session().setSelectedPageIndices({0, 1, 2});
    QMenu menu;
    list.view.fillContextMenu(menu, 3);
    // The extraction finishes in the background; after the wait, the active session is a new tab
    // holding only Page 4, and the source tab selects that page alone.
    actionNamed(menu, QStringLiteral("Extract to New PDF Tab"))->trigger();
    list.fixture.workspace->waitForBackgroundWork();
    TrelkDocumentSession* extracted = list.fixture.workspace->activeSession();
    ASSERT_NE(extracted, list.fixture.session);
    EXPECT_EQ(pageOrder(*extracted), QStringList{"Page 4"});
    EXPECT_EQ(list.session().selectedPageIndices(), std::set<int>{3});
}

namespace {

// One drop scenario: the moves to make, whether the last drop should report a move, and the page
// order expected after it.
struct DropCase {
    const char* name;
    // Runs drags and drops on the list; gives whether the last drop moved a page.
    std::function<bool(PageCardGridView&)> act;
    bool moved;
    QStringList orderAfter;
};

void PrintTo(const DropCase& c, std::ostream* out)
{
    *out << c.name;
}

class CardDrops : public ::testing::TestWithParam<DropCase> {};

// A drag from the card of `from` dropped on the card of `to`, as the drag source and the drop
// target see it; the drag then ends.
bool dragAndDrop(PageCardGridView& view, int from, int to)
{
    // The view hands back a new payload; the unique_ptr owns and frees it. The drag is ended even
    // when the drop is refused.
    std::unique_ptr<QMimeData> payload(view.beginPageDrag(from));
    const bool moved = view.dropOnCard(payload.get(), to);
    view.endPageDrag();
    return moved;
}

// Returns a heap payload that the caller must own, as the cases do with unique_ptr.
QMimeData* plainText(const QString& text)
{
    auto* data = new QMimeData;
    data->setText(text);
    return data;
}

} // namespace

TEST_P(CardDrops, MoveOnlyForThisListsPageDrag)
{
    const DropCase c = GetParam();
    CardList list(5);
    EXPECT_EQ(c.act(list.view), c.moved);
    EXPECT_EQ(pageOrder(list.session()), c.orderAfter);
    // The cases that never call endPageDrag must also leave no dragged index, so a drop, taken or
    // refused, ends the drag.
    EXPECT_FALSE(list.view.pageDrag().draggedIndex.has_value());
}

// Traced: page 1 dropped on card 2 lands at index 2, giving 2, 3, 1, 4, 5. Page 4 dropped on card
// 1 lands at index 1. A drop on its own card moves nothing and returns false.
INSTANTIATE_TEST_SUITE_P(Cards, CardDrops, ::testing::Values(
    DropCase{"FirstOntoThird", [](PageCardGridView& v) { return dragAndDrop(v, 0, 2); }, true,
             {"Page 2", "Page 3", "Page 1", "Page 4", "Page 5"}},
    DropCase{"FourthOntoSecond", [](PageCardGridView& v) { return dragAndDrop(v, 3, 1); }, true,
             {"Page 1", "Page 4", "Page 2", "Page 3", "Page 5"}},
    DropCase{"OntoItself", [](PageCardGridView& v) { return dragAndDrop(v, 2, 2); }, false,
             {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
    DropCase{"CancelledDragThenTextDrop", [](PageCardGridView& v) {
                 // After a drag is cancelled, neither plain text nor that drag's own payload may
                 // move a page. A fresh drag still can.
                 std::unique_ptr<QMimeData> cancelled(v.beginPageDrag(0));
                 v.endPageDrag();
                 std::unique_ptr<QMimeData> text(plainText(QStringLiteral("0")));
                 return v.dropOnCard(text.get(), 3);
             }, false, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
    DropCase{"CancelledDragThenItsOwnPayloadDropped", [](PageCardGridView& v) {
                 std::unique_ptr<QMimeData> cancelled(v.beginPageDrag(0));
                 v.endPageDrag();
                 return v.dropOnCard(cancelled.get(), 3);
             }, false, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
    DropCase{"CancelledDragThenAnotherDrag", [](PageCardGridView& v) {
                 std::unique_ptr<QMimeData> cancelled(v.beginPageDrag(0));
                 v.endPageDrag();
                 return dragAndDrop(v, 4, 1);
             }, true, {"Page 1", "Page 5", "Page 2", "Page 3", "Page 4"}},
    DropCase{"TextDroppedDuringADrag", [](PageCardGridView& v) {
                 std::unique_ptr<QMimeData> payload(v.beginPageDrag(0));
                 std::unique_ptr<QMimeData> text(plainText(QStringLiteral("0")));
                 return v.dropOnCard(text.get(), 3);
             }, false, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
    DropCase{"FileDroppedDuringADrag", [](PageCardGridView& v) {
                 std::unique_ptr<QMimeData> payload(v.beginPageDrag(1));
                 QMimeData file;
                 file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/other.pdf"))});
                 return v.dropOnCard(&file, 3);
             }, false, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}},
    DropCase{"AnotherListsDragDropped", [](PageCardGridView& v) {
                 // A payload made with a fresh UUID stands for another list's drag. It is refused
                 // even though this list is dragging the same index 0 at that moment.
                 std::unique_ptr<QMimeData> foreign(makePageDragMimeData(0, QUuid::createUuid()));
                 std::unique_ptr<QMimeData> payload(v.beginPageDrag(0));
                 return v.dropOnCard(foreign.get(), 3);
             }, false, {"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageCards, DragPayloadIsThePageIndexAsText)
{
    CardList list(5);
    std::unique_ptr<QMimeData> payload(list.view.beginPageDrag(3));
    // The payload's text is the page index, and it also carries the page-drag format.
    EXPECT_EQ(payload->text(), QStringLiteral("3"));
    EXPECT_TRUE(payload->hasFormat(QString::fromLatin1(pageDragMimeType)));
    EXPECT_EQ(list.view.pageDrag().draggedIndex, 3);
}

TEST(PageCards, ReorderIsOneUndoableStep)
{
    CardList list(4);
    // Page 1 dropped on the last card gives 2, 3, 4, 1, and one undo brings back the original
    // order.
    ASSERT_TRUE(dragAndDrop(list.view, 0, 3));
    EXPECT_EQ(pageOrder(list.session()), (QStringList{"Page 2", "Page 3", "Page 4", "Page 1"}));
    list.session().undo();
    EXPECT_EQ(pageOrder(list.session()), fourPages);
}

TEST(PageCards, RealDropEventsReachTheDropTarget)
{
    CardList list(4);
    std::unique_ptr<QMimeData> payload(list.view.beginPageDrag(0));
    // Real drag events sent to the viewport: the enter is accepted for this list's payload, and
    // the drop on card 2 moves page 1 to index 2.
    QDragEnterEvent enter(list.cardCentre(2), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list.view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(list.cardCentre(2)), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list.view.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(pageOrder(list.session()), (QStringList{"Page 2", "Page 3", "Page 1", "Page 4"}));

    // A file dragged over the list is refused at once.
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/other.pdf"))});
    // A payload holding only file URLs is refused at drag enter.
    QDragEnterEvent fileEnter(list.cardCentre(1), Qt::CopyAction | Qt::MoveAction, &file, Qt::LeftButton, {});
    QApplication::sendEvent(list.view.viewport(), &fileEnter);
    EXPECT_FALSE(fileEnter.isAccepted());
}

// Moving page 5 to the top takes one drag: held at the list's top or bottom edge, a card scrolls
// the list that way and keeps it scrolling.
TEST(PageCards, ACardHeldAtAnEdgeScrollsTheList)
{
    CardList list(12);
    QScrollBar* bar = list.view.verticalScrollBar();
    // Twelve cards must overflow the viewport, or there would be nothing to scroll.
    ASSERT_GT(bar->maximum(), 0);
    std::unique_ptr<QMimeData> payload(list.view.beginPageDrag(4));
    QDragEnterEvent enter(list.cardCentre(4), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list.view.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    const auto dragTo = [&](const QPoint& point) {
        QDragMoveEvent move(point, Qt::MoveAction, payload.get(), Qt::LeftButton, {});
        QApplication::sendEvent(list.view.viewport(), &move);
    };
    // Four pixels above the bottom and three below the top fall inside the edge zones; the middle
    // of the viewport does not.
    const int bottom = list.view.viewport()->height() - 4;
    const int middle = list.view.viewport()->height() / 2;
    dragTo(QPoint(100, bottom));
    const int afterOneMove = bar->value();
    EXPECT_GT(afterOneMove, 0) << "the bottom edge scrolls down";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() > afterOneMove; }, 5000)) << "and keeps scrolling while held there";
    dragTo(QPoint(100, middle));
    const int stopped = bar->value();
    // The 100 ms pause shows that nothing keeps scrolling once the drag is away from the edges.
    QTest::qWait(100);
    EXPECT_EQ(bar->value(), stopped) << "away from the edges it stops";
    dragTo(QPoint(100, 3));
    EXPECT_LT(bar->value(), stopped) << "the top edge scrolls up";
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 5000));
    // Dropped on the first card, now in sight: page 5 is first.
    QDropEvent drop(QPointF(list.cardCentre(0)), Qt::MoveAction, payload.get(), Qt::LeftButton, {});
    QApplication::sendEvent(list.view.viewport(), &drop);
    EXPECT_EQ(pageOrder(list.session()).front(), QStringLiteral("Page 5"));
}

TEST(PageCards, ThumbnailsRenderOnlyNearTheCardsInSightAndOnlyAgainForTouchedPages)
{
    // Two hundred pages fill far more than a screen; at first only cards from 0 to below 10 are in
    // sight.
    CardList list(200);
    const auto [first, last] = list.view.visibleCards();
    ASSERT_EQ(first, 0);
    ASSERT_LT(last, 10);
    ASSERT_TRUE(waitForThumbnails(list.view, first, last));
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.view.thumbnails().pendingCount() == 0; }, 120000));
    const int rendered = list.view.thumbnails().renderedCount();
    // Cards in sight and a screen ahead, never the whole document.
    EXPECT_GE(rendered, last - first + 1);
    EXPECT_LE(rendered, 3 * (last - first + 1));

    // Rotating page 2 renders that page alone again; a move renders at most the moved page.
    list.session().setSelectedPageIndices({1});
    list.session().rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(waitForThumbnails(list.view, first, last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.view.thumbnails().pendingCount() == 0; }, 120000));
    // Rotating page index 1 renders exactly one more thumbnail.
    EXPECT_EQ(list.view.thumbnails().renderedCount(), rendered + 1);
    list.session().reorderPage(0, 2);
    QTest::qWait(50);
    ASSERT_TRUE(waitForThumbnails(list.view, first, last));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.view.thumbnails().pendingCount() == 0; }, 120000));
    // Moving page 0 to index 2 adds at most one more render, for two above the first count in all.
    EXPECT_LE(list.view.thumbnails().renderedCount(), rendered + 2);

    // Scrolling far away asks for the pages there.
    list.view.verticalScrollBar()->setValue(list.view.verticalScrollBar()->maximum());
    const auto [endFirst, endLast] = list.view.visibleCards();
    EXPECT_EQ(endLast, 199);
    EXPECT_TRUE(waitForThumbnails(list.view, endFirst, endLast));
}

TEST(PageCards, OrganizerGridFitsFourColumnsAtItsNarrowestWidth)
{
    CardList list(10, PageCardGridView::organizerMetrics(), QSize(780, 400));
    // The viewport loses the scroll bar's width; the grid still fits four columns of 155 or more.
    list.view.resize(780 + list.view.verticalScrollBar()->width(), 400);
    EXPECT_EQ(list.view.columnCount(), 4);
    EXPECT_GE(list.view.cardWidth(), 155);
    EXPECT_LE(list.view.cardWidth(), 185);
    // Card 4 starts the second row of four, one card height plus 16 spacing below the first.
    EXPECT_EQ(list.view.cardRect(4).top(), list.view.cardRect(0).top() + PageCardGridView::cardHeight + 16);
    EXPECT_EQ(list.view.cardAt(list.cardCentre(6)), 6);
}

TEST(PageCards, PageThatNoLongerExistsShowsNoCard)
{
    CardList list(3);
    list.session().setSelectedPageIndices({2});
    // Deleting the last of three pages leaves no card at index 2, and hit testing still finds card
    // 1.
    list.session().deleteSelectedOrCurrentPage();
    EXPECT_TRUE(list.view.cardRect(2).isEmpty());
    EXPECT_EQ(list.view.cardAt(list.view.cardRect(1).center()), 1);
}
