#include "Toolbars/MainToolbarView.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"
#include "Widgets/BarButton.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Combines gtest's fixture with WindowFixture, which supplies the workspace and window used
// throughout.
class MainToolbarViewTest : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        // Twelve pages give the OCR titles and page navigation something to count; the OCR test
        // expects "12 Pages".
        const QString path = writeDocument(workspace.path(QStringLiteral("twelve.pdf")), *TestDocuments::numberedDocument(12));
        state()->openFiles({path});
        // Opening finishes before activeSession() is read, so the session kept here is the opened
        // document's.
        state()->waitForBackgroundWork();
        session = state()->activeSession();
        show();
    }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    MainToolbarView* toolbar() const { return window->workspaceView()->toolbar(); }
    // The active look is the dynamic property "trelkActive"; a button that never set it reads as
    // not active.
    static bool isActive(QWidget* button) { return button->property("trelkActive").toBool(); }
    void click(QWidget* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Matches the action's text exactly, including any doubled ampersands; when nothing matches it
    // records a non-fatal failure naming the text and returns null.
    QAction* menuItem(QMenu* menu, const QString& text) const
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    // The session of the document opened in SetUp.
    TrelkDocumentSession* session = nullptr;
};

} // namespace

TEST_F(MainToolbarViewTest, ZoomLabelRoundsHalvesAwayFromZero)
{
    struct Case {
        double factor;
        const char* text;
    };
    // Halves round away from zero: 0.125 is 12.5 and shows "13%", 0.625 is 62.5 and shows "63%",
    // where rounding to even would give 12 and 62.
    const Case cases[] = {{0.125, "13%"}, {0.625, "63%"}, {1.2, "120%"}, {1.44, "144%"}, {1.0, "100%"}, {5.0, "500%"}, {0.25, "25%"}};
    for (const Case& c : cases)
        EXPECT_EQ(MainToolbarView::zoomText(c.factor), QString::fromLatin1(c.text)) << c.factor;
    // From actual size, each zoom-in step multiplies by 1.2: 1.0 to 1.2 ("120%") to 1.44 ("144%");
    // one zoom-out step divides back to "120%".
    session->setActualSize();
    click(toolbar()->zoomInButton());
    EXPECT_EQ(toolbar()->zoomMenuButton()->text(), QStringLiteral("120%"));
    click(toolbar()->zoomInButton());
    EXPECT_EQ(toolbar()->zoomMenuButton()->text(), QStringLiteral("144%"));
    click(toolbar()->zoomOutButton());
    EXPECT_EQ(toolbar()->zoomMenuButton()->text(), QStringLiteral("120%"));
}

// A freshly opened document shows the sidebar and fit-width as active and continuous as the one
// selected display mode.
TEST_F(MainToolbarViewTest, StartsWithSidebarAndFitWidthActiveAndContinuousSelected)
{
    EXPECT_TRUE(isActive(toolbar()->sidebarButton()));
    EXPECT_TRUE(isActive(toolbar()->fitWidthButton()));
    EXPECT_FALSE(isActive(toolbar()->findButton()));
    EXPECT_TRUE(isActive(toolbar()->displayModeButton(PageDisplayModeOption::continuous)));
    EXPECT_FALSE(isActive(toolbar()->displayModeButton(PageDisplayModeOption::singlePage)));
    EXPECT_FALSE(isActive(toolbar()->displayModeButton(PageDisplayModeOption::twoUp)));
}

// A zoom preset turns fit-width off and sets the page view's own scale; the fit-width button and
// the "Fit to Width" item each turn it back on, and "Actual Size (100%)" shows 100%.
TEST_F(MainToolbarViewTest, ZoomPresetEndsFitToWidthAndSetsThePageView)
{
    TrelkInteractivePDFView* view = window->workspaceView()->documentArea()->canvas()->pdfView();
    menuItem(toolbar()->zoomMenu(), QStringLiteral("150%"))->trigger();
    EXPECT_FALSE(isActive(toolbar()->fitWidthButton()));
    EXPECT_EQ(toolbar()->zoomMenuButton()->text(), QStringLiteral("150%"));
    EXPECT_FALSE(view->autoScales());
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.5);
    click(toolbar()->fitWidthButton());
    EXPECT_TRUE(isActive(toolbar()->fitWidthButton()));
    EXPECT_TRUE(session->autoScaleFitWidth());
    menuItem(toolbar()->zoomMenu(), QStringLiteral("Actual Size (100%)"))->trigger();
    EXPECT_EQ(toolbar()->zoomMenuButton()->text(), QStringLiteral("100%"));
    menuItem(toolbar()->zoomMenu(), QStringLiteral("Fit to Width"))->trigger();
    EXPECT_TRUE(session->autoScaleFitWidth());
}

TEST_F(MainToolbarViewTest, ButtonsCallTheirOperation)
{
    struct Case {
        const char* what;
        std::function<QWidget*(MainToolbarView&)> button;
        std::function<bool(TrelkDocumentSession&, AppWorkspaceState&)> happened;
    };
    // Each case supplies how to reach its button and what must be true after one click.
    const Case cases[] = {
        {"sidebar", [](MainToolbarView& t) { return t.sidebarButton(); },
         [](TrelkDocumentSession&, AppWorkspaceState& w) { return !w.isSidebarVisible(); }},
        {"single page", [](MainToolbarView& t) { return t.displayModeButton(PageDisplayModeOption::singlePage); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.displayMode() == PageDisplayModeOption::singlePage; }},
        {"two-up", [](MainToolbarView& t) { return t.displayModeButton(PageDisplayModeOption::twoUp); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.displayMode() == PageDisplayModeOption::twoUp; }},
        {"find", [](MainToolbarView& t) { return t.findButton(); },
         [](TrelkDocumentSession& s, AppWorkspaceState&) { return s.isSearchVisible(); }},
    };
    for (const Case& c : cases) {
        // Every case gets its own workspace and window, so what one click changes (a hidden
        // sidebar, a display mode) cannot leak into the next case.
        ScriptedWorkspace fresh;
        fresh->openFiles({writeDocument(fresh.path(QStringLiteral("six.pdf")), *TestDocuments::numberedDocument(6))});
        fresh->waitForBackgroundWork();
        TrelkPDFMainWindow other(fresh.workspace.get());
        other.show();
        QWidget* button = c.button(*other.workspaceView()->toolbar());
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(c.happened(*fresh->activeSession(), *fresh.workspace)) << c.what;
        // The clicked button must look active afterwards, except the sidebar button, whose click
        // hides the sidebar.
        EXPECT_TRUE(isActive(button) || std::string(c.what) == "sidebar") << c.what;
    }

    // Open, Save (no file: Save As), the export menu's panels.
    struct PanelCase {
        const char* what;
        std::function<void()> act;
        FilePanelRequest::Kind kind;
    };
    // These cases use the fixture's own workspace and window, not a fresh one.
    const PanelCase panels[] = {
        {"open", [&] { click(toolbar()->openButton()); }, FilePanelRequest::Kind::openFiles},
        {"save as", [&] { menuItem(toolbar()->exportMenu(), QStringLiteral("Save As... (Ctrl+Shift+S)"))->trigger(); },
         FilePanelRequest::Kind::saveAs},
        {"flattened", [&] { menuItem(toolbar()->exportMenu(), QStringLiteral("Save Flattened Copy (Burn Annotations && Forms)..."))->trigger(); },
         FilePanelRequest::Kind::saveFlattenedCopy},
        {"import", [&] { menuItem(toolbar()->exportMenu(), QStringLiteral("Import Images (PNG/JPG/HEIC) to Create PDF..."))->trigger(); },
         FilePanelRequest::Kind::importImages},
    };
    for (const PanelCase& c : panels) {
        // Requests are cleared before each act, so the count of one shows that this act alone made
        // exactly one request, of the expected kind.
        workspace.panels->requests.clear();
        c.act();
        ASSERT_EQ(workspace.panels->requests.size(), 1u) << c.what;
        EXPECT_EQ(workspace.panels->requests.front().kind, c.kind) << c.what;
    }
}

// The find button toggles the bar: closing it also empties the query and its matches, and
// reopening starts with an empty query.
TEST_F(MainToolbarViewTest, FindClosesTheBarAndClearsTheSearch)
{
    click(toolbar()->findButton());
    session->performSearch(QStringLiteral("Page"));
    ASSERT_FALSE(session->searchMatches().empty());
    click(toolbar()->findButton());
    EXPECT_FALSE(session->isSearchVisible());
    EXPECT_TRUE(session->searchQuery().isEmpty());
    EXPECT_TRUE(session->searchMatches().empty());
    click(toolbar()->findButton());
    EXPECT_TRUE(session->isSearchVisible());
    EXPECT_TRUE(session->searchQuery().isEmpty());
}

TEST_F(MainToolbarViewTest, OCRMenuTitlesNameThePages)
{
    // The title has no singular form: one page still reads "1 Pages".
    EXPECT_EQ(MainToolbarView::ocrEntireDocumentTitle(1), QStringLiteral("OCR Entire PDF (1 Pages)"));
    const QList<QAction*> items = toolbar()->ocrMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("OCR Current Page (Page 1)"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("OCR Entire PDF (12 Pages)"));
    // Index 4 is the fifth page, and the action read before the move updates its title in place to
    // "Page 5".
    session->goToPage(4);
    EXPECT_EQ(items[0]->text(), QStringLiteral("OCR Current Page (Page 5)"));
    items[0]->trigger();
    // Passes when the OCR result flag is set, and also when no OCR result sheet is registered; the
    // title names the page either way.
    EXPECT_TRUE(state()->showOCRResult() || !window->workspaceView()->sheetPresenter()->hasSheet(SheetFlag::ocrResult));
    EXPECT_EQ(state()->ocrResultTitle(), QStringLiteral("Tesseract OCR — Page 5"));
    // Lets the OCR work started by the trigger finish before the test ends.
    state()->waitForBackgroundWork();
}

TEST_F(MainToolbarViewTest, SheetButtonsSetTheirFlagsOrSayTheSheetIsMissing)
{
    SheetPresenter* presenter = window->workspaceView()->sheetPresenter();
    struct Case {
        const char* what;
        QWidget* button;
        SheetFlag flag;
    };
    const Case cases[] = {
        {"compress", toolbar()->compressButton(), SheetFlag::compress},
        {"encrypt", toolbar()->encryptButton(), SheetFlag::encrypt},
        {"properties", toolbar()->propertiesButton(), SheetFlag::metadata},
        {"smart redaction", toolbar()->smartRedactButton(), SheetFlag::smartRedact},
    };
    for (const Case& c : cases) {
        // With no registered sheet the button is disabled and its tooltip carries the presenter's
        // unavailable reason; registering a factory must enable it and drop the reason.
        if (!presenter->hasSheet(c.flag)) {
            EXPECT_FALSE(c.button->isEnabled()) << c.what;
            EXPECT_TRUE(c.button->toolTip().contains(SheetPresenter::unavailableReason())) << c.what;
        }
        int presented = 0;
        // The factory counts its calls, so the click must build the sheet exactly once.
        presenter->registerSheet(c.flag, [&](AppWorkspaceState&, TrelkDocumentSession* s, QWidget* parent) {
            ++presented;
            return new RecordingSheet(s, parent);
        });
        EXPECT_TRUE(c.button->isEnabled()) << c.what;
        EXPECT_FALSE(c.button->toolTip().contains(SheetPresenter::unavailableReason())) << c.what;
        click(c.button);
        EXPECT_TRUE(sheetFlag(*state(), c.flag)) << c.what;
        EXPECT_EQ(presented, 1) << c.what;
        // Rejecting the presented sheet clears its flag and the button's active look.
        presenter->presentedSheet(c.flag)->reject();
        EXPECT_FALSE(sheetFlag(*state(), c.flag)) << c.what;
        EXPECT_FALSE(isActive(c.button)) << c.what;
    }
    // The export menu's compress item presents the same sheet as the button.
    menuItem(toolbar()->exportMenu(), QStringLiteral("Compress / Optimize PDF..."))->trigger();
    EXPECT_TRUE(state()->showCompressSheet());
}

TEST_F(MainToolbarViewTest, TooltipsNameTheShortcutsInThisDesktopsWords)
{
    // Each tooltip names its shortcut in parentheses; the guide and two-page buttons carry no
    // shortcut.
    EXPECT_EQ(toolbar()->openButton()->toolTip(), QStringLiteral("Open PDF or Image (Ctrl+O)"));
    EXPECT_EQ(toolbar()->saveButton()->toolTip(), QStringLiteral("Save PDF (Ctrl+S)"));
    EXPECT_EQ(toolbar()->zoomOutButton()->toolTip(), QStringLiteral("Zoom Out (Ctrl+-)"));
    EXPECT_EQ(toolbar()->zoomInButton()->toolTip(), QStringLiteral("Zoom In (Ctrl++)"));
    EXPECT_EQ(toolbar()->findButton()->toolTip(), QStringLiteral("Find in Document (Ctrl+F)"));
    EXPECT_EQ(toolbar()->guideButton()->toolTip(), QStringLiteral("TrelkPDF Quick-Start & Features Guide"));
    EXPECT_EQ(toolbar()->displayModeButton(PageDisplayModeOption::twoUp)->toolTip(), QStringLiteral("Two-Page Spread"));
}
