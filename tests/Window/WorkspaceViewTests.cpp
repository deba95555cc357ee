/*
 * Checks the window's workspace view against the workspace state it shows: tab chips and when they
 * can close, the panel shown while a file is read, alerts and how they take turns with sheets, the
 * locked, repaired and redaction banners, the status bar, the search bar, drops, the sidebar slot,
 * closing the window, and the memory a closed tab lets go of. Each test gets a fresh fixture with
 * the real window over a scripted workspace and mostly shows it first. It then either drives the
 * state directly or clicks the widgets, and reads back both. Files are written into the
 * workspace's folder and opened with openFiles, then waitForBackgroundWork, so the tab is in place
 * before anything is checked.
 */
#include "Window/WorkspaceView.h"

#include "Background/BackgroundExecutor.h"
#include "Document/TrelkDocumentSession.h"
#include "Memory/MemoryBudget.h"
#include "Support/BusyExecutorThreads.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/ImagePDFs.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/DocumentTabBar.h"
#include "Sheets/SheetPresenter.h"
#include "Sheets/SheetTestSupport.h"
#include "Window/WindowTestSupport.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>


using namespace trelk;
using namespace trelk::test;

namespace {

// The accessors read through the window on every call, because the canvas, the active session and
// the chips are replaced as tabs open, close and switch.
class WorkspaceViewTest : public ::testing::Test, public WindowFixture {
protected:
    WorkspaceView* view() const { return window->workspaceView(); }
    ActiveDocumentWorkspace* area() const { return view()->documentArea(); }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    QList<DocumentTabChip*> chips() const { return view()->tabBar()->chips(); }
    TrelkDocumentSession* active() const { return state()->activeSession(); }

    // A new tab holding `pageCount` numbered pages, opened from a file.
    TrelkDocumentSession* openNumbered(int pageCount, const QString& name = QStringLiteral("numbered.pdf"))
    {
        const QString path = writeDocument(workspace.path(name), *TestDocuments::numberedDocument(pageCount));
        state()->openFiles({path});
        // Files are read in the background; waiting first makes the new tab the active one by the
        // time active() is read.
        state()->waitForBackgroundWork();
        return active();
    }

    // A new tab holding a document that asks for the password "secret", with the password question
    // that opening it raised put away again.
    TrelkDocumentSession* openLocked()
    {
        PDFWriteOptions options;
        options.encrypt = true;
        options.userPassword = QStringLiteral("secret");
        options.ownerPassword = QStringLiteral("owner");
        const QString path = workspace.path(QStringLiteral("locked.pdf"));
        // Non-fatal checks only, since a fatal gtest assertion cannot be used in a function that
        // returns a value.
        EXPECT_NO_THROW(TestDocuments::numberedDocument(1)->write(path, options));
        state()->openFiles({path});
        state()->waitForBackgroundWork();
        EXPECT_TRUE(active()->isLocked());
        // Opening a locked file raises the password question; clearing the flag puts it away, so
        // the test starts with no sheet shown.
        state()->setShowUnlockPrompt(false);
        return active();
    }
};

} // namespace

TEST_F(WorkspaceViewTest, WindowIsTitledAndSizedAndCannotShrinkBelowItsMinimum)
{
    show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TrelkPDF"));
    EXPECT_EQ(window->size(), QSize(1340, 860));
    // Far below the minimum was asked for, yet the view keeps at least 1040 by 680.
    window->resize(600, 400);
    QApplication::processEvents();
    EXPECT_GE(view()->width(), 1040);
    EXPECT_GE(view()->height(), 680);
}

TEST_F(WorkspaceViewTest, AFileBeingReadShowsInItsTabAndItsPagesFollow)
{
    show();
    const QString path = writeDocument(workspace.path(QStringLiteral("report.pdf")), *TestDocuments::numberedDocument(4));
    // With the background threads held busy until release, the file cannot be read yet, so the tab
    // is seen while it is still opening.
    BusyExecutorThreads busy;
    state()->openFiles({path});
    QApplication::processEvents();
    // The tab and its chip come before the file has been read.
    ASSERT_EQ(chips().size(), 1);
    EXPECT_TRUE(area()->openingPanel()->isVisible());
    EXPECT_EQ(area()->openingTitle()->text(), QStringLiteral("Opening report.pdf…"));
    EXPECT_TRUE(area()->openingProgress()->isVisible());
    ASSERT_NE(area()->canvas(), nullptr);
    // The canvas already exists, but it stays hidden behind the opening panel.
    EXPECT_FALSE(area()->canvas()->isVisible());

    busy.release();
    state()->waitForBackgroundWork();
    QApplication::processEvents();
    EXPECT_FALSE(area()->openingPanel()->isVisible());
    EXPECT_TRUE(area()->canvas()->isVisible());
    EXPECT_EQ(area()->canvas()->pdfView()->pageCount(), 4);
    EXPECT_EQ(area()->pageText()->text(), QStringLiteral("Page 1 of 4"));
    // Keyboard focus moves to the pages once they show, so keys act on them straight away.
    EXPECT_TRUE(area()->canvas()->pdfView()->hasFocus());
}

TEST_F(WorkspaceViewTest, AFileThatCannotBeOpenedSaysWhyAndLeavesNoTab)
{
    show();
    // Named as a PDF, but its content is plain text.
    const QString path = writeFile(workspace.path(QStringLiteral("notes.pdf")), "Shopping list, not a PDF.\n");
    state()->openFiles({path});
    state()->waitForBackgroundWork();
    QApplication::processEvents();
    QMessageBox* box = view()->alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Could not open PDF file: notes.pdf"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("It is not a PDF file."));
    // The starter the file took the place of is back, showing its pages.
    ASSERT_EQ(chips().size(), 1);
    EXPECT_EQ(chips().front()->shownTitle(), QStringLiteral("Welcome to TrelkPDF.pdf"));
    EXPECT_FALSE(area()->openingPanel()->isVisible());
    ASSERT_NE(area()->canvas(), nullptr);
    EXPECT_TRUE(area()->canvas()->isVisible());
    EXPECT_EQ(area()->pageText()->text(), QStringLiteral("Page 1 of 2"));
    // OK clears the alert in the state as well as on screen.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(state()->alertMessage().has_value());
}

TEST_F(WorkspaceViewTest, StarterChipIsActiveCleanAndWithoutCloseButton)
{
    show();
    ASSERT_EQ(chips().size(), 1);
    DocumentTabChip* chip = chips().front();
    EXPECT_EQ(chip->shownTitle(), QStringLiteral("Welcome to TrelkPDF.pdf"));
    EXPECT_TRUE(chip->isActive());
    EXPECT_FALSE(chip->showsUnsavedMark());
    // A sole tab that is clean and has no file cannot be closed, so its button stays hidden; the
    // rule itself is tested in CloseButtonRules.
    EXPECT_TRUE(chip->closeButton()->isHidden());
    EXPECT_EQ(chip->iconName(), QStringLiteral("application-pdf"));
    EXPECT_EQ(view()->tabBar()->height(), 36);
    EXPECT_EQ(view()->tabBar()->plusButton()->toolTip(), QStringLiteral("New Tab, Open PDF, or Import Images"));
}

TEST_F(WorkspaceViewTest, FirstEditShowsTheUnsavedMarkAndTheCloseButton)
{
    show();
    // Marks the document as changed, as an edit would.
    active()->notifyDocumentChanged(true);
    DocumentTabChip* chip = chips().front();
    EXPECT_TRUE(chip->showsUnsavedMark());
    EXPECT_FALSE(chip->closeButton()->isHidden());
    // Saved to a file: the mark goes, the close button stays.
    ASSERT_TRUE(active()->saveAs(workspace.path(QStringLiteral("saved.pdf"))));
    EXPECT_FALSE(chip->showsUnsavedMark());
    // Once the tab has a file, it can close even when clean, so the button stays.
    EXPECT_FALSE(chip->closeButton()->isHidden());
    EXPECT_EQ(chip->shownTitle(), QStringLiteral("saved.pdf"));
}

TEST_F(WorkspaceViewTest, CloseButtonRules)
{
    struct Case {
        const char* what;
        int tabCount;
        bool hasFile;
        bool dirty;
        bool canClose;
    };
    // Only a sole tab that is clean and has no file cannot close; being dirty, having a file or
    // having a second tab each makes it closable.
    const Case cases[] = {
        {"sole clean tab without file", 1, false, false, false},
        {"sole dirty tab", 1, false, true, true},
        {"sole tab with a file", 1, true, false, true},
        {"one of two clean tabs", 2, false, false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own scripted workspace, apart from the fixture's, so earlier cases
        // leave no tabs behind; the session taken before openNewBlankTab is the starter, not the
        // new tab.
        ScriptedWorkspace w;
        TrelkDocumentSession* tab = w->activeSession();
        if (c.tabCount == 2)
            w->openNewBlankTab();
        if (c.hasFile)
            tab->setFilePath(w.path(QStringLiteral("file.pdf")));
        tab->setDirty(c.dirty);
        // tabCanClose is static, so the rule is checked without any window or chip.
        EXPECT_EQ(DocumentTabChip::tabCanClose(*w.workspace, *tab), c.canClose) << c.what;
    }
    // A fresh blank tab alone has no close button; with a second tab both chips show one.
    show();
    state()->openNewBlankTab();
    ASSERT_EQ(chips().size(), 2);
    for (DocumentTabChip* chip : chips())
        EXPECT_FALSE(chip->closeButton()->isHidden());
}

TEST_F(WorkspaceViewTest, ClickingAChipActivatesItsTabAndItsCloseButtonClosesIt)
{
    show();
    state()->openNewBlankTab();
    state()->openNewBlankTab();
    ASSERT_EQ(chips().size(), 3);
    TrelkDocumentSession* first = chips()[0]->tab();
    QTest::mouseClick(chips()[0], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(active(), first);
    EXPECT_TRUE(chips()[0]->isActive());
    EXPECT_FALSE(chips()[2]->isActive());
    EXPECT_EQ(area()->session(), first);
    EXPECT_EQ(area()->canvas()->session(), first);

    // Closing the active first chip activates the one moving into its place.
    TrelkDocumentSession* second = chips()[1]->tab();
    QTest::mouseClick(chips()[0]->closeButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(chips().size(), 2);
    EXPECT_EQ(active(), second);
    // The chip list shrinks, so the second tab's chip is now at index 0 and is the active one.
    EXPECT_TRUE(chips()[0]->isActive());
}

// Page images, thumbnails, display lists and the engine's decoded pictures of a closed tab are let
// go of as soon as the tab goes, not when other documents need the room.
TEST_F(WorkspaceViewTest, ClosingATabLetsGoOfWhatWasKeptToDrawIt)
{
    show();
    const QString path = writeDocument(workspace.path(QStringLiteral("scans.pdf")),
                                       *makeImageOnlyDocument({{QStringLiteral("First scan")}, {QStringLiteral("Second scan")}}));
    MemoryBudget& budget = MemoryBudget::shared();
    // Baselines are taken before opening, so only what this tab adds is measured.
    const qint64 keptBefore = budget.usedBytes();
    const qint64 engineBefore = PDFDocument::engineMemoryOfThread();
    state()->openFiles({path});
    state()->waitForBackgroundWork();
    TrelkDocumentSession* session = active();
    ASSERT_EQ(session->document()->pageCount(), 2);
    // The first page shown at its size and the thumbnails: megabytes of images.
    QTRY_VERIFY_WITH_TIMEOUT(budget.usedBytes() - keptBefore > 2'000'000, 20'000);
    // A picture of 1700 x 2200 pixels decoded in the engine's store.
    QTRY_VERIFY_WITH_TIMEOUT(PDFDocument::engineMemoryOfThread() - engineBefore > 1700 * 2200 * 3, 20'000);
    // A weak pointer shows whether anything still holds the document after the close, without
    // holding it itself.
    std::weak_ptr<PDFDocument> document = session->document();

    EXPECT_TRUE(state()->closeTab(session));
    // Only the closed tab goes; the new blank tab has not been drawn yet.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Checked only after deferred deletions have run, since the closed tab's widgets are deleted
    // that way.
    EXPECT_TRUE(document.expired());
    // Within 100,000 bytes of the baselines, against the megabytes measured while the tab was
    // open.
    EXPECT_LT(budget.usedBytes() - keptBefore, 100'000);
    EXPECT_LT(PDFDocument::engineMemoryOfThread() - engineBefore, 100'000);
}

TEST_F(WorkspaceViewTest, LongTitlesAreCutAndRichTextIsShownAsWritten)
{
    show();
    // The tags in the name check both the cut and that the labels do not interpret markup.
    active()->setDisplayName(QStringLiteral("<b>A very long name</b> of a report that nobody could read in one glance.pdf"));
    DocumentTabChip* chip = chips().front();
    // The chip's second label is measured as the title label, in its own font.
    const QFontMetrics metrics(chip->findChildren<QLabel*>()[1]->font());
    EXPECT_LE(metrics.horizontalAdvance(chip->shownTitle()), DocumentTabChip::maximumTitleWidth);
    EXPECT_TRUE(chip->shownTitle().startsWith(QStringLiteral("<b>A very")));
    for (QLabel* label : chip->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            // Each label with text is plain text, so the tags in a name show as written.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
}

TEST_F(WorkspaceViewTest, LockedTabShowsTheLockAndTheBannerUntilUnlocked)
{
    show();
    openLocked();
    EXPECT_EQ(chips().front()->iconName(), QStringLiteral("object-locked"));
    EXPECT_FALSE(area()->lockedBanner()->isHidden());
    // The right password unlocks the document; the icon and the banner follow at once.
    ASSERT_TRUE(active()->unlock(QStringLiteral("secret")));
    EXPECT_EQ(chips().front()->iconName(), QStringLiteral("application-pdf"));
    EXPECT_TRUE(area()->lockedBanner()->isHidden());
}

TEST_F(WorkspaceViewTest, ARepairedFileShowsItsBannerUntilItIsSaved)
{
    show();
    EXPECT_TRUE(area()->repairedBanner()->isHidden());
    // A file whose cross-reference sections loop is repaired on reading and still opens all 12
    // pages.
    state()->openFiles({writeFile(workspace.path(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(12))});
    state()->waitForBackgroundWork();
    EXPECT_FALSE(area()->repairedBanner()->isHidden());
    EXPECT_TRUE(area()->repairedBanner()->toolTip().contains(QStringLiteral("ignoring xref section recursion")))
        << area()->repairedBanner()->toolTip().toStdString();
    EXPECT_EQ(area()->pageText()->text(), QStringLiteral("Page 1 of 12"));

    // The scripted save question answers proceed once, letting the save in place go ahead.
    workspace.saveQuestion->answers = {SaveQuestionAnswer::proceed};
    ASSERT_TRUE(state()->saveActiveDocumentInPlace());
    // Saving writes a sound file, so the banner goes.
    EXPECT_TRUE(area()->repairedBanner()->isHidden());
}

TEST_F(WorkspaceViewTest, StatusBarPageTextAndNavigation)
{
    struct Case {
        int pageCount;
        int current;
        const char* text;
        bool back;
        bool forward;
    };
    // Back is enabled past page 1 and forward before the last page; a single page has neither.
    const Case cases[] = {
        {12, 0, "Page 1 of 12", false, true},
        {12, 5, "Page 6 of 12", true, true},
        {12, 11, "Page 12 of 12", true, false},
        {1, 0, "Page 1 of 1", false, false},
    };
    show();
    TrelkDocumentSession* twelve = nullptr;
    for (const Case& c : cases) {
        // Each case opens its own tab, so the status bar shows the tab just opened.
        TrelkDocumentSession* session = openNumbered(c.pageCount, QStringLiteral("doc%1.pdf").arg(c.pageCount));
        if (c.pageCount == 12)
            twelve = session;
        session->goToPage(c.current);
        EXPECT_EQ(area()->pageText()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(area()->previousPageButton()->isEnabled(), c.back) << c.text;
        EXPECT_EQ(area()->nextPageButton()->isEnabled(), c.forward) << c.text;
    }
    // A document with no pages reads "Page 0 of 0".
    EXPECT_EQ(ActiveDocumentWorkspace::pageText(0, 0), QStringLiteral("Page 0 of 0"));

    // The twelve-page tab has room to step both forward and back from its first page.
    state()->setActiveTabID(twelve->id());
    TrelkDocumentSession* session = twelve;
    session->goToPage(0);
    QTest::mouseClick(area()->nextPageButton(), Qt::LeftButton);
    EXPECT_EQ(session->currentPageIndex(), 1);
    QTest::mouseClick(area()->previousPageButton(), Qt::LeftButton);
    EXPECT_EQ(session->currentPageIndex(), 0);
}

TEST_F(WorkspaceViewTest, StatusBarNamesTheToolAndShowsTheStatusMessage)
{
    show();
    EXPECT_EQ(area()->toolText()->text(), QStringLiteral("Tool: Select & Forms"));
    active()->setActiveTool(MarkupTool::ink);
    EXPECT_EQ(area()->toolText()->text(), QStringLiteral("Tool: Ink Pen"));
    EXPECT_TRUE(area()->statusMessageText()->isHidden());
    // The markup is shown as typed, not rendered.
    active()->flashStatus(QStringLiteral("<i>Saved</i> report.pdf"));
    EXPECT_FALSE(area()->statusMessageText()->isHidden());
    EXPECT_EQ(area()->statusMessageText()->text(), QStringLiteral("<i>Saved</i> report.pdf"));
    EXPECT_EQ(area()->statusMessageText()->textFormat(), Qt::PlainText);
    // No message hides the label altogether.
    active()->setStatusMessage(std::nullopt);
    EXPECT_TRUE(area()->statusMessageText()->isHidden());
}

TEST_F(WorkspaceViewTest, SearchBarSearchesAsYouTypeAndDoneHidesIt)
{
    show();
    // Each of the two pages holds the word once, so a search for it finds two matches.
    const QString path = writeTextPDF(workspace.path(QStringLiteral("text.pdf")),
                                      {{QStringLiteral("harbour one")}, {QStringLiteral("harbour two")}});
    state()->openFiles({path});
    state()->waitForBackgroundWork();
    TrelkDocumentSession* session = active();
    EXPECT_TRUE(area()->searchBar()->isHidden());
    session->setSearchVisible(true);
    EXPECT_FALSE(area()->searchBar()->isHidden());
    // The counter stays hidden until there is a query.
    EXPECT_TRUE(area()->matchCounter()->isHidden());

    QTest::keyClicks(area()->searchField(), QStringLiteral("harbour"));
    EXPECT_EQ(session->searchQuery(), QStringLiteral("harbour"));
    // Typing searches at once, and the first match is the current one.
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("1 of 2"));
    EXPECT_TRUE(area()->nextMatchButton()->isEnabled());
    // Return in the field steps to the next match.
    QTest::keyClick(area()->searchField(), Qt::Key_Return);
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("2 of 2"));
    QTest::mouseClick(area()->previousMatchButton(), Qt::LeftButton);
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("1 of 2"));

    area()->searchField()->clear();
    QTest::keyClicks(area()->searchField(), QStringLiteral("zebra"));
    // No match disables both step buttons.
    EXPECT_EQ(area()->matchCounter()->text(), QStringLiteral("0 matches"));
    EXPECT_FALSE(area()->previousMatchButton()->isEnabled());
    EXPECT_FALSE(area()->nextMatchButton()->isEnabled());

    QTest::mouseClick(area()->searchDoneButton(), Qt::LeftButton);
    EXPECT_TRUE(area()->searchBar()->isHidden());
    session->setSearchVisible(true);
    // Done also clears the query, so opening the bar again shows an empty field.
    EXPECT_TRUE(area()->searchField()->text().isEmpty());
}

TEST_F(WorkspaceViewTest, RedactionBannerCountsTheMarks)
{
    // Singular and plural wording follow the count.
    EXPECT_TRUE(ActiveDocumentWorkspace::redactionBannerText(1).startsWith(QStringLiteral("1 redaction region marked")));
    EXPECT_TRUE(ActiveDocumentWorkspace::redactionBannerText(2).startsWith(QStringLiteral("2 redaction regions marked")));
    show();
    EXPECT_TRUE(area()->redactionBanner()->isHidden());
    setRedactionMarks(*active(), 2);
    EXPECT_FALSE(area()->redactionBanner()->isHidden());
    // "&&" is how Qt writes a literal ampersand in button text, so the button shows a single "&".
    EXPECT_EQ(area()->applyRedactionsButton()->text(), QStringLiteral("Apply Redactions && Flatten"));
    setRedactionMarks(*active(), 0);
    EXPECT_TRUE(area()->redactionBanner()->isHidden());
}

TEST_F(WorkspaceViewTest, SheetFlagPresentsItsRegisteredSheetAndClosingClearsTheFlag)
{
    show();
    openLocked();
    SheetPresenter* presenter = view()->sheetPresenter();
    RecordingSheet* built = nullptr;
    // The registered factory records the session the presenter passes, to check that the sheet is
    // built for the active tab.
    presenter->registerSheet(SheetFlag::unlockPrompt, [&](AppWorkspaceState&, TrelkDocumentSession* session, QWidget* parent) {
        built = new RecordingSheet(session, parent);
        return built;
    });
    // The banner's unlock button raises the flag, and the presenter builds and shows the sheet.
    QTest::mouseClick(area()->unlockButton(), Qt::LeftButton);
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->session, active());
    EXPECT_EQ(presenter->presentedSheet(SheetFlag::unlockPrompt), built);
    EXPECT_TRUE(built->isVisible());
    EXPECT_TRUE(state()->showUnlockPrompt());
    // Dismissing the sheet clears the flag and the presenter's record of it.
    built->reject();
    EXPECT_FALSE(state()->showUnlockPrompt());
    EXPECT_EQ(presenter->presentedSheet(SheetFlag::unlockPrompt), nullptr);

    // The same command opens it again, and clearing the flag closes it.
    built = nullptr;
    // Setting the flag directly builds a new sheet through the same factory.
    state()->setShowUnlockPrompt(true);
    ASSERT_NE(built, nullptr);
    QPointer<QDialog> second = built;
    state()->setShowUnlockPrompt(false);
    // Either the sheet was deleted or it is hidden; both take it off the screen.
    EXPECT_TRUE(second.isNull() || !second->isVisible());
}

// A file handed over (a second launch) replaces the clean starter while a sheet is open on it: the
// sheet goes with its tab instead of staying with buttons that act on nothing, and opens again on
// the new tab. The recognition sheet shows the workspace's run and stays. One sheet shows at a
// time: the recognition sheet asked for meanwhile waits for its turn.
TEST_F(WorkspaceViewTest, ASheetGoesWithItsTabWhenTheStarterIsReplaced)
{
    show();
    SheetPresenter* presenter = view()->sheetPresenter();
    TrelkDocumentSession* starter = active();
    state()->setShowMetadataSheet(true);
    state()->setShowOCRResult(true);
    // QPointer turns null if the sheet is deleted, so the test can tell a deleted sheet from a
    // hidden one.
    QPointer<QDialog> metadata = presenter->presentedSheet(SheetFlag::metadata);
    QPointer<QDialog> recognition = presenter->presentedSheet(SheetFlag::ocrResult);
    ASSERT_TRUE(metadata && metadata->isVisible());
    ASSERT_TRUE(recognition);
    EXPECT_FALSE(recognition->isVisible());

    // The only tab is the clean starter, so the opened file replaces it and the tab count stays at
    // one.
    TrelkDocumentSession* opened = openNumbered(2);
    ASSERT_NE(opened, starter);
    ASSERT_EQ(state()->tabs().size(), 1);
    // Deferred deletions are delivered so a sheet deleted with its tab is gone before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(metadata.isNull() || !metadata->isVisible());
    EXPECT_EQ(presenter->presentedSheet(SheetFlag::metadata), nullptr);
    EXPECT_FALSE(state()->showMetadataSheet());
    EXPECT_EQ(presenter->presentedSheet(SheetFlag::ocrResult), recognition.data());
    EXPECT_TRUE(recognition->isVisible());
    EXPECT_TRUE(state()->showOCRResult());

    // Asked for again on the new tab: the sheet is built but stays hidden behind the recognition
    // sheet until that one is dismissed.
    state()->setShowMetadataSheet(true);
    ASSERT_NE(presenter->presentedSheet(SheetFlag::metadata), nullptr);
    EXPECT_FALSE(presenter->presentedSheet(SheetFlag::metadata)->isVisible());
    recognition->reject();
    EXPECT_TRUE(presenter->presentedSheet(SheetFlag::metadata)->isVisible());
}

TEST_F(WorkspaceViewTest, FlagWithoutARegisteredSheetPresentsNothingAndIsCleared)
{
    show();
    // Only flags with no registered sheet; setting one is undone at once and nothing is presented.
    for (const SheetFlag flag : allSheetFlags) {
        if (view()->sheetPresenter()->hasSheet(flag))
            continue;
        setSheetFlag(*state(), flag, true);
        EXPECT_FALSE(sheetFlag(*state(), flag)) << sheetFlagName(flag).toStdString();
        EXPECT_EQ(view()->sheetPresenter()->presentedSheet(flag), nullptr);
    }
}

TEST_F(WorkspaceViewTest, AlertShowsTheMessageAsPlainTextAndOKClearsIt)
{
    show();
    // The tags in the message check that the box shows them as written.
    state()->setAlertMessage(QStringLiteral("Could not open PDF file: <b>x</b>.pdf"));
    QMessageBox* box = view()->alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("TrelkPDF"));
    EXPECT_EQ(box->text(), QStringLiteral("Could not open PDF file: <b>x</b>.pdf"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    state()->setAlert(QStringLiteral("Failed to save a.pdf."), QStringLiteral("The folder \u201C<i>docs</i>\u201D is not writable."));
    // A second alert reuses the open box and replaces its texts instead of opening another.
    EXPECT_EQ(view()->alertBox(), box);
    EXPECT_EQ(box->text(), QStringLiteral("Failed to save a.pdf."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("The folder \u201C<i>docs</i>\u201D is not writable."));
    // Qt's own object name for the message box's informative label, so its format can be checked
    // too.
    auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(state()->alertMessage().has_value());
    EXPECT_EQ(view()->alertBox(), nullptr);
    // An empty text still shows the alert.
    state()->setAlertMessage(QString());
    ASSERT_NE(view()->alertBox(), nullptr);
    EXPECT_TRUE(view()->alertBox()->text().isEmpty());
}

// Started with a file that does not open and a locked one: the alert shows first, alone; the
// password question waits for it and shows when it has been answered.
TEST_F(WorkspaceViewTest, ThePasswordQuestionWaitsForTheAlert)
{
    show();
    // A PDF header with nothing after it fails to open.
    const QString broken = writeFile(workspace.path(QStringLiteral("broken.pdf")), "%PDF-1.7\nnothing else");
    const QString locked = workspace.path(QStringLiteral("locked.pdf"));
    lockedDocument(locked, QStringLiteral("pw"), 2);
    state()->openFiles({broken, locked});
    state()->waitForBackgroundWork();
    QApplication::processEvents();

    QMessageBox* alert = view()->alertBox();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    // The question is already built but stays hidden while the alert is the modal widget.
    QDialog* question = view()->sheetPresenter()->presentedSheet(SheetFlag::unlockPrompt);
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), alert);

    // Answering the alert lets the waiting question show, and it becomes the modal widget.
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_TRUE(question->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), question);
    question->reject();
    EXPECT_FALSE(state()->showUnlockPrompt());
}

TEST_F(WorkspaceViewTest, DropsTakeLocalFilesOnly)
{
    struct Case {
        const char* what;
        QList<QUrl> urls;
        QStringList files;
    };
    const QString local = workspace.path(QStringLiteral("a.pdf"));
    // Remote URLs are dropped and local ones kept; a drag carrying no URLs gives no files.
    const Case cases[] = {
        {"one local file", {QUrl::fromLocalFile(local)}, {local}},
        {"remote only", {QUrl(QStringLiteral("https://example.com/a.pdf"))}, {}},
        {"remote and local", {QUrl(QStringLiteral("https://example.com/b.pdf")), QUrl::fromLocalFile(local)}, {local}},
        {"no URL", {}, {}},
    };
    for (const Case& c : cases) {
        QMimeData data;
        // With no URLs, the data carries only text, as a drag of plain text would.
        if (!c.urls.isEmpty())
            data.setUrls(c.urls);
        else
            data.setText(QStringLiteral("plain text"));
        EXPECT_EQ(WorkspaceView::droppedLocalFiles(&data), c.files) << c.what;
    }
}

TEST_F(WorkspaceViewTest, DroppedImagesOpenOneTabEachAndTheOverlayFollowsTheDrag)
{
    show();
    const QString first = writeImage(workspace.path(QStringLiteral("one.png")));
    const QString second = writeImage(workspace.path(QStringLiteral("two.png")));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second), QUrl(QStringLiteral("https://example.com/c.png"))});

    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(view()->dropOverlay()->isHidden());
    // While the drag is over the view, the overlay covers the whole view.
    EXPECT_EQ(view()->dropOverlay()->geometry(), view()->rect());

    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_TRUE(view()->dropOverlay()->isHidden());
    QApplication::processEvents();
    // Each local image opens as its own tab, named after the image with .pdf, while the remote URL
    // adds nothing.
    EXPECT_EQ(workspace.tabNames(), (QStringList{QStringLiteral("one.pdf"), QStringLiteral("two.pdf")}));

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    // A drag carrying only text is refused and raises no overlay.
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(view(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(view()->dropOverlay()->isHidden());
}

TEST_F(WorkspaceViewTest, SidebarSlotBuildsTheSidebarWhileVisible)
{
    show();
    int built = 0;
    // Setting a factory while the sidebar is visible builds one at once.
    area()->setSidebarFactory([&](AppWorkspaceState&, QWidget* parent) {
        ++built;
        return new QLabel(QStringLiteral("sidebar"), parent);
    });
    ASSERT_NE(area()->sidebar(), nullptr);
    EXPECT_EQ(built, 1);
    QPointer<QWidget> sidebar = area()->sidebar();
    QApplication::processEvents();
    // The sidebar is laid out to the left of the canvas.
    EXPECT_LT(sidebar->geometry().left(), area()->canvas()->geometry().left());
    // Switching tabs keeps it; hiding drops it; showing builds a new one.
    state()->openNewBlankTab();
    EXPECT_EQ(area()->sidebar(), sidebar.data());
    state()->setSidebarVisible(false);
    // Hiding deletes the built sidebar, so the QPointer turns null.
    EXPECT_TRUE(sidebar.isNull());
    state()->setSidebarVisible(true);
    EXPECT_EQ(built, 2);
    EXPECT_NE(area()->sidebar(), nullptr);
}

TEST_F(WorkspaceViewTest, ClosingTheWindowAsksAboutUnsavedTabsAndCancelKeepsIt)
{
    show();
    active()->notifyDocumentChanged(true);
    // The scripted question answers cancel: close returns false and the window stays open.
    workspace.question->answers = {UnsavedChangesAnswer::cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The question names the unsaved starter by its shown title.
    EXPECT_EQ(workspace.question->askedAbout, QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    workspace.question->answers = {UnsavedChangesAnswer::dontSave};
    EXPECT_TRUE(window->close());
}

TEST_F(WorkspaceViewTest, ANewActiveSessionGetsANewCanvas)
{
    show();
    // QPointer shows whether the old canvas is deleted when another session becomes active.
    QPointer<PDFCanvasView> first = area()->canvas();
    ASSERT_FALSE(first.isNull());
    state()->openNewBlankTab();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(area()->canvas(), nullptr);
    EXPECT_EQ(area()->canvas()->session(), active());
}

TEST_F(WorkspaceViewTest, BackgroundWorkShowsABusyIndicatorUntilItEnds)
{
    show();
    EXPECT_TRUE(area()->busyIndicator()->isHidden());
    const QString path = writeDocument(workspace.path(QStringLiteral("eight.pdf")), *TestDocuments::numberedDocument(8));
    state()->openFiles({path});
    state()->waitForBackgroundWork();
    // Extraction runs in the background, so the indicator is checked while it runs, before waiting
    // for it to end.
    state()->extractSelectedPagesToNewTab();
    ASSERT_TRUE(state()->isExtractingPages());
    EXPECT_FALSE(area()->busyIndicator()->isHidden());
    EXPECT_EQ(area()->busyText()->text(), QStringLiteral("Extracting pages…"));
    state()->waitForBackgroundWork();
    QApplication::processEvents();
    EXPECT_FALSE(state()->isExtractingPages());
    EXPECT_TRUE(area()->busyIndicator()->isHidden());
}
