// What the user can reach in the window: tabs beyond the right edge, ribbon commands beyond the
// window's width, the keyboard at launch, and the pages staying put while bars come and go.

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"
#include "Widgets/BarButton.h"
#include "Sheets/StampPickerPopover.h"
#include "Toolbars/MainToolbarView.h"
#include "Toolbars/MarkupRibbonView.h"
#include "Views/Motion.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/DocumentTabBar.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

class WindowReachTest : public ::testing::Test, public WindowFixture {
protected:
    WorkspaceView* view() const { return window->workspaceView(); }
    ActiveDocumentWorkspace* area() const { return view()->documentArea(); }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    TrelkDocumentSession* active() const { return state()->activeSession(); }
    TrelkInteractivePDFView* pages() const { return area()->canvas()->pdfView(); }

    void openNumbered(int pageCount, const QString& name)
    {
        const QString path = writeDocument(workspace.path(name), *TestDocuments::numberedDocument(pageCount));
        state()->openFiles({path});
        state()->waitForBackgroundWork();
        QApplication::processEvents();
    }
    void openTabs(int count)
    {
        for (int index = 1; index <= count; ++index)
            openNumbered(2, QStringLiteral("A rather long report name %1.pdf").arg(index));
    }

    // The scroll area that holds the tab chips.
    QScrollArea* tabStrip() const
    {
        QWidget* chip = view()->tabBar()->chips().front();
        for (QWidget* parent = chip->parentWidget(); parent; parent = parent->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(parent))
                return area;
        }
        return nullptr;
    }
    DocumentTabChip* activeChip() const
    {
        for (DocumentTabChip* chip : view()->tabBar()->chips()) {
            if (chip->isActive())
                return chip;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(WindowReachTest, TheActiveTabIsAlwaysInSight)
{
    show();
    openTabs(12);
    QScrollArea* strip = tabStrip();
    ASSERT_NE(strip, nullptr);
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 0) << "twelve tabs are wider than the window";
    // Each newly opened file (the ninth and later ones lie beyond the right edge) was shown.
    ASSERT_NE(activeChip(), nullptr);
    EXPECT_TRUE(wholeInViewport(strip, activeChip()));

    // Back to the first tab, then pages extracted into a new tab at the far end.
    state()->setActiveTabID(state()->tabs().front()->id());
    QApplication::processEvents();
    EXPECT_TRUE(wholeInViewport(strip, activeChip()));
    active()->setSelectedPageIndices({0});
    state()->extractSelectedPagesToNewTab();
    state()->waitForBackgroundWork();
    QApplication::processEvents();
    ASSERT_EQ(activeChip(), view()->tabBar()->chips().back());
    EXPECT_TRUE(wholeInViewport(strip, activeChip()));
}

TEST_F(WindowReachTest, TheWheelAndTheEdgeButtonsMoveTheTabStrip)
{
    show();
    openTabs(12);
    QScrollArea* strip = tabStrip();
    ASSERT_NE(strip, nullptr);
    QScrollBar* bar = strip->horizontalScrollBar();
    ASSERT_EQ(bar->value(), bar->maximum()) << "the last tab opened is active";

    // A vertical wheel over a chip moves the strip sideways (the chip passes the wheel on to the
    // strip, where it is delivered here).
    QWidget* chip = view()->tabBar()->chips().back();
    const QPointF inside = chip->mapTo(strip->viewport(), QPointF(chip->width() / 2.0, chip->height() / 2.0));
    QWheelEvent wheel(inside, strip->viewport()->mapToGlobal(inside), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(strip->viewport(), &wheel);
    EXPECT_LT(bar->value(), bar->maximum());

    // The first chip is out of sight at the right end; the left edge button brings it back.
    bar->setValue(bar->maximum());
    DocumentTabChip* first = view()->tabBar()->chips().front();
    ASSERT_FALSE(wholeInViewport(strip, first));
    EXPECT_TRUE(revealByMouse(strip, first));
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() / 2, first->height() / 2));
    EXPECT_EQ(active(), state()->tabs().front());
}

TEST_F(WindowReachTest, DesktopKeysStepThroughTheTabs)
{
    show();
    openTabs(3);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    for (const Case& keys : cases) {
        SCOPED_TRACE(QKeySequence(keys.key | keys.modifiers).toString().toStdString());
        const QList<TrelkDocumentSession*> tabs = state()->tabs();
        state()->setActiveTabID(tabs[1]->id());
        QApplication::processEvents();
        QTest::keyClick(pages(), keys.key, keys.modifiers);
        EXPECT_EQ(active(), tabs[1 + keys.step]);
    }
    // Past either end it wraps around.
    const QList<TrelkDocumentSession*> tabs = state()->tabs();
    state()->setActiveTabID(tabs.back()->id());
    QTest::keyClick(pages(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(active(), tabs.front());
}

TEST_F(WindowReachTest, EveryRibbonCommandIsReachableByMouseAtEachWidth)
{
    for (const int width : {1040, 1340, 1600}) {
        SCOPED_TRACE(width);
        window->resize(width, 860);
        show();
        MarkupRibbonView* ribbon = view()->ribbon();
        ribbon->horizontalScrollBar()->setValue(0);
        QApplication::processEvents();
        const QList<QToolButton*> commands = ribbon->widget()->findChildren<QToolButton*>();
        ASSERT_GE(commands.size(), 20);
        for (QToolButton* command : commands) {
            SCOPED_TRACE(command->toolTip().toStdString());
            ASSERT_TRUE(revealByMouse(ribbon, command));
        }
        // Redact, the last command, answers a click once in sight.
        active()->setActiveTool(MarkupTool::select);
        QTest::mouseClick(ribbon->redactButton(), Qt::LeftButton);
        EXPECT_EQ(active()->activeTool(), MarkupTool::redact);
        // The toolbar above fits whole.
        for (QToolButton* control : view()->toolbar()->findChildren<QToolButton*>()) {
            if (control->isVisible()) {
                EXPECT_TRUE(view()->toolbar()->rect().contains(QRect(control->mapTo(view()->toolbar(), QPoint()), control->size())))
                    << control->toolTip().toStdString();
            }
        }
    }
}

// At the smallest width, with the window reaching past the screen's left edge, the stamp picker
// opens under its button inside the window and on the screen, also where the button sits at the
// window's right edge.
TEST_F(WindowReachTest, TheStampPickerStaysInTheWindowAndOnTheScreen)
{
    const QRect screen = window->screen()->availableGeometry();
    window->resize(1040, 700);
    show();
    window->move(screen.right() + 1 - 1040 - 60 + screen.left() - 200, screen.top());
    QApplication::processEvents();
    MarkupRibbonView* ribbon = view()->ribbon();
    ASSERT_TRUE(revealByMouse(ribbon, ribbon->stampButton()));
    const QRect windowArea(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect allowed = windowArea.intersected(screen);
    ASSERT_FALSE(allowed.isEmpty());
    QTest::mouseClick(ribbon->stampButton(), Qt::LeftButton);
    StampPickerPopover* picker = ribbon->stampPopover();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->isVisible());
    const QRect shown(picker->pos(), picker->size());
    EXPECT_TRUE(allowed.contains(shown)) << "picker " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height()
                                         << " in " << allowed.x() << "," << allowed.y() << " " << allowed.width() << "x" << allowed.height();
    // Still under its button.
    const QRect button(ribbon->stampButton()->mapToGlobal(QPoint(0, 0)), ribbon->stampButton()->size());
    EXPECT_GT(shown.top(), button.bottom());
    ribbon->setStampPopoverShown(false);
}

TEST_F(WindowReachTest, PageKeysScrollThePagesAtLaunchAndAfterOpeningAFile)
{
    show();
    window->activateWindow();
    QApplication::processEvents();
    const auto pageDownScrolls = [&] {
        QScrollBar* bar = pages()->verticalScrollBar();
        const int before = bar->value();
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            return false;
        QTest::keyClick(focused, Qt::Key_PageDown);
        QTest::keyClick(focused, Qt::Key_Down);
        return bar->value() > before;
    };
    EXPECT_TRUE(pageDownScrolls()) << "at launch";
    openNumbered(6, QStringLiteral("six.pdf"));
    EXPECT_TRUE(pageDownScrolls()) << "after opening a file";
}

TEST_F(WindowReachTest, FindPutsTheCursorInTheSearchFieldAndEscapeClosesTheBar)
{
    show();
    window->activateWindow();
    QTest::keyClick(pages(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(active()->isSearchVisible());
    EXPECT_TRUE(area()->searchField()->hasFocus());
    QTest::keyClicks(area()->searchField(), QStringLiteral("Trelk"));
    // Find again, with the bar open: the text is selected, so typing replaces it.
    pages()->setFocus();
    QTest::keyClick(pages(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(area()->searchField()->hasFocus());
    EXPECT_EQ(area()->searchField()->selectedText(), QStringLiteral("Trelk"));

    QTest::keyClick(area()->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(active()->isSearchVisible());
    EXPECT_TRUE(area()->searchBar()->isHidden());
    EXPECT_TRUE(pages()->hasFocus());
}

// Escape closes the search bar wherever the keyboard is in the bar or the page view, and the page
// view then has it; in the page view Escape also does what it always does there.
TEST_F(WindowReachTest, EscapeClosesTheSearchBarFromTheBarOrThePages)
{
    openNumbered(3, QStringLiteral("three.pdf"));
    show();
    window->activateWindow();
    struct Case {
        const char* where;
        std::function<QWidget*()> widget;
    };
    const Case cases[] = {
        {"the search field", [&]() -> QWidget* { return area()->searchField(); }},
        {"the Done button", [&]() -> QWidget* { return area()->searchDoneButton(); }},
        {"the next-match button", [&]() -> QWidget* { return area()->nextMatchButton(); }},
        {"the page view after a click on a page", [&]() -> QWidget* {
             QTest::mouseClick(pages()->viewport(), Qt::LeftButton, {}, pages()->pageRectInView(0).center().toPoint());
             return pages();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        active()->setActiveTool(MarkupTool::rectangle);
        active()->setSearchVisible(true);
        QApplication::processEvents();
        QTest::keyClicks(area()->searchField(), QStringLiteral("Page"));
        ASSERT_FALSE(area()->searchBar()->isHidden());
        QWidget* focused = c.widget();
        focused->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(focused->hasFocus());
        QTest::keyClick(focused, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(active()->isSearchVisible());
        EXPECT_TRUE(active()->searchQuery().isEmpty());
        EXPECT_TRUE(area()->searchBar()->isHidden());
        EXPECT_TRUE(pages()->hasFocus());
        if (focused == pages()) {
            EXPECT_EQ(active()->activeTool(), MarkupTool::select);
        }
    }
}

TEST_F(WindowReachTest, ThePagesStayPutWhenABarOrBannerComesOrGoes)
{
    openNumbered(8, QStringLiteral("eight.pdf"));
    show();
    pages()->verticalScrollBar()->setValue(pages()->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    // Where the second page's top edge is in the window.
    const auto pageTop = [&] {
        return pages()->viewport()->mapTo(window.get(), pages()->pageRectInView(1).topLeft().toPoint()).y();
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        {"search bar shows", [&] { active()->setSearchVisible(true); }},
        {"redaction banner shows", [&] { setRedactionMarks(*active(), 1); }},
        {"search bar goes", [&] { active()->clearSearch(); }},
        {"redaction banner goes", [&] { setRedactionMarks(*active(), 0); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const int before = pageTop();
        step.run();
        QApplication::processEvents();
        EXPECT_NEAR(pageTop(), before, 1);
    }
}

// With the window's transitions on, every command still acts at once: the bar slides in while its
// field already takes the typing, and the status message is there while it fades in.
TEST_F(WindowReachTest, TransitionsNeverDelayACommand)
{
    show();
    Motion::setEnabled(true);
    active()->setSearchVisible(true);
    EXPECT_FALSE(area()->searchBar()->isHidden());
    EXPECT_TRUE(area()->searchField()->hasFocus());
    QTest::keyClicks(area()->searchField(), QStringLiteral("Trelk"));
    EXPECT_EQ(active()->searchQuery(), QStringLiteral("Trelk"));
    active()->flashStatus(QStringLiteral("Saved"));
    EXPECT_FALSE(area()->statusMessageText()->isHidden());
    EXPECT_EQ(area()->statusMessageText()->text(), QStringLiteral("Saved"));
    active()->clearSearch();
    EXPECT_FALSE(active()->isSearchVisible());
    // The bar is gone once its slide has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return area()->searchBar()->isHidden(); }, 5000));
    Motion::setEnabled(false);
}
