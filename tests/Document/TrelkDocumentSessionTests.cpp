/*
 * Checks the session's own state apart from page commands: title, defaults, change notification,
 * the page-view reference, clamping on notification, the timed status line, saving and locked
 * documents. Tests read the session through its accessors, its Qt properties and the changed
 * signal. Status timing runs on a manual clock, so the test decides when timers fall due. The
 * locked cases encrypt a generated file with the qpdf tool and unlock it with the user password.
 */
#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFRedactionEngine.h"
#include "Support/ManualStatusClock.h"
#include "Support/TestDocuments.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// Adds a square annotation whose user name marks it as a pending redaction, the kind
// pendingRedactionCount counts.
void addRedactionMark(PDFPage page, double y)
{
    PDFAnnotation mark(QRectF(72, y, 100, 20), PDFAnnotationSubtype::square);
    mark.setUserName(QStringLiteral("TrelkPDF:Redaction"));
    page.addAnnotation(mark);
}

} // namespace

// The rows show the title rules: a given name wins, even when it is an empty string; otherwise the
// path's file name is used; otherwise Untitled.pdf. The path is kept as given.
TEST(TrelkDocumentSession, TitleFollowsNameThenFileThenUntitled)
{
    struct Case {
        QString path;
        std::optional<QString> name;
        QString title;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, QStringLiteral("Untitled.pdf")},
        {QStringLiteral("/data/reports/q3.pdf"), std::nullopt, QStringLiteral("q3.pdf")},
        {QStringLiteral("/data/reports/q3.pdf"), QStringLiteral("Quarter"), QStringLiteral("Quarter")},
        {QStringLiteral("/data/reports/q3.pdf"), QString(), QString()},
        {{}, QStringLiteral("Welcome to TrelkPDF.pdf"), QStringLiteral("Welcome to TrelkPDF.pdf")},
    };
    for (const Case& c : cases) {
        TrelkDocumentSession session(TestDocuments::numberedDocument(1), c.path, c.name);
        EXPECT_EQ(session.displayName(), c.title);
        EXPECT_EQ(session.filePath(), c.path);
    }
}

// An empty PDFDocument has zero pages, yet the session still starts on index 0 with {0} selected.
// Each session gets its own non-null id.
TEST(TrelkDocumentSession, StartsWithTheDefaultsAndWithoutNotifying)
{
    TrelkDocumentSession session(std::make_shared<PDFDocument>());
    EXPECT_FALSE(session.id().isNull());
    EXPECT_NE(session.id(), TrelkDocumentSession(std::make_shared<PDFDocument>()).id());
    EXPECT_EQ(session.documentRevision(), 0);
    EXPECT_FALSE(session.isDirty());
    EXPECT_FALSE(session.isLocked());
    EXPECT_EQ(session.pageCount(), 0);
    EXPECT_EQ(session.currentPageIndex(), 0);
    EXPECT_EQ(session.selectedPageIndices(), std::set<int>{0});
    EXPECT_DOUBLE_EQ(session.scaleFactor(), 1.0);
    EXPECT_TRUE(session.autoScaleFitWidth());
    EXPECT_EQ(session.displayMode(), PageDisplayModeOption::continuous);
    EXPECT_EQ(session.activeTool(), MarkupTool::select);
    EXPECT_EQ(session.highlightSwatch(), MarkupColorSwatch::highlightSwatches().front());
    EXPECT_EQ(session.inkSwatch(), MarkupColorSwatch::inkSwatches().front());
    EXPECT_DOUBLE_EQ(session.fontSize(), 14);
    EXPECT_DOUBLE_EQ(session.strokeWidth(), 2.5);
    EXPECT_EQ(session.stampConfig(), (StampConfiguration{StampPreset::approved, QStringLiteral("REVIEWED"), true}));
    EXPECT_FALSE(session.activeSignatureItem().has_value());
    EXPECT_FALSE(session.isSearchVisible());
    EXPECT_TRUE(session.searchQuery().isEmpty());
    EXPECT_TRUE(session.searchMatches().empty());
    EXPECT_EQ(session.pendingRedactionCount(), 0);
    EXPECT_FALSE(session.statusMessage().has_value());
    EXPECT_FALSE(session.canUndo());
    EXPECT_FALSE(session.canRedo());
    EXPECT_EQ(session.pageView(), nullptr);
}

// changed fires on every setter call, equal values included, so two setActiveTool calls and one
// setCurrentPageIndex give three signals. Writing dirty through setProperty gives the fourth.
TEST(TrelkDocumentSession, EveryAssignmentTellsObserversAndPropertiesAreReachable)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(2));
    QSignalSpy spy(&session, &TrelkDocumentSession::changed);
    session.setActiveTool(MarkupTool::ink);
    session.setActiveTool(MarkupTool::ink); // an equal value tells them too
    session.setCurrentPageIndex(1);
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(session.property("currentPageIndex").toInt(), 1);
    EXPECT_TRUE(session.setProperty("dirty", true));
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(session.property("pageCount").toInt(), 2);
    // Setting the page view notifies nobody.
    FakePageView view;
    session.setPageView(&view);
    EXPECT_EQ(spy.count(), 4);
}

// After the view is destroyed, pageView reads null. A QObject that is not a page view is not kept
// at all.
TEST(TrelkDocumentSession, PageViewIsHeldWeakly)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(3));
    {
        FakePageView view;
        session.setPageView(&view);
        EXPECT_EQ(session.pageView(), &view);
    }
    EXPECT_EQ(session.pageView(), nullptr);
    session.goToPage(2); // works without a view
    EXPECT_EQ(session.currentPageIndex(), 2);
    QObject notAView;
    session.setPageView(&notAView);
    EXPECT_EQ(session.pageView(), nullptr);
}

// The document loses pages 3 to 9 without the session being told, which leaves three pages. The
// notification clamps the current page into 0..2, so 7 becomes 2 and -4 becomes 0. It drops
// selected indices outside that range and falls back to the current page when none remain, so {5,
// 8} gives {2}.
TEST(TrelkDocumentSession, NotificationClampsCurrentPageAndDropsSelectionOutOfRange)
{
    struct Case {
        int current;
        std::set<int> selected;
        int expectedCurrent;
        std::set<int> expectedSelected;
    };
    const std::vector<Case> cases = {
        {7, {2, 7, 9}, 2, {2}},
        {7, {5, 8}, 2, {2}},
        {7, {1, 8}, 2, {1}},
        {-4, {-1, 1}, 0, {1}},
        {-4, {-1}, 0, {0}},
    };
    for (const Case& c : cases) {
        auto document = TestDocuments::numberedDocument(10);
        TrelkDocumentSession session(document);
        // Removing from the end keeps the lower indices valid while the loop runs.
        for (int i = 9; i >= 3; --i)
            document->removePageAtIndex(i);
        session.setCurrentPageIndex(c.current);
        session.setSelectedPageIndices(c.selected);
        session.notifyDocumentChanged(false);
        EXPECT_EQ(session.currentPageIndex(), c.expectedCurrent);
        EXPECT_EQ(session.selectedPageIndices(), c.expectedSelected);
        EXPECT_EQ(session.documentRevision(), 1);
        EXPECT_FALSE(session.isDirty());
    }
}

// With no pages there is nothing to clamp to, so the current page and the selection stay as set.
// Each notification raises the revision by one, and passing false does not clear a dirty flag set
// earlier.
TEST(TrelkDocumentSession, NotificationOnEmptyDocumentKeepsPagesRaisesRevisionAndNeverCleans)
{
    TrelkDocumentSession session(std::make_shared<PDFDocument>());
    session.setCurrentPageIndex(4);
    session.setSelectedPageIndices({4, 6});
    session.notifyDocumentChanged(true);
    EXPECT_EQ(session.currentPageIndex(), 4);
    EXPECT_EQ(session.selectedPageIndices(), (std::set<int>{4, 6}));
    EXPECT_EQ(session.documentRevision(), 1);
    EXPECT_TRUE(session.isDirty());
    session.notifyDocumentChanged(false);
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(session.documentRevision(), 2);
}

// Marks added straight to the pages are not counted until the notification recounts them.
TEST(TrelkDocumentSession, NotificationRecountsRedactionMarks)
{
    auto document = TestDocuments::numberedDocument(2);
    TrelkDocumentSession session(document);
    addRedactionMark(document->pageAtIndex(0), 100);
    addRedactionMark(document->pageAtIndex(1), 100);
    EXPECT_EQ(session.pendingRedactionCount(), 0);
    session.notifyDocumentChanged(true);
    EXPECT_EQ(session.pendingRedactionCount(), 2);
}

// Each flash schedules a clear one duration later, and that clear empties the line only while it
// still shows the same text. So "First" at 0 followed by "Second" at 1500 still shows Second at
// the duration mark, and Second clears at 1500 plus the duration.
TEST(TrelkDocumentSession, StatusLineClearsEachMessageAfterItsOwnTime)
{
    constexpr int duration = TrelkDocumentSession::statusMessageDurationMilliseconds;
    // Milliseconds from the first message; a null text is an empty line.
    struct Shown {
        qint64 at;
        const char* text;
    };
    struct Seen {
        qint64 at;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Shown> shown;
        std::vector<Seen> seen;
    };
    const std::vector<Case> cases = {
        {"one message", {{0, "Saved a.pdf"}}, {{duration - 1, "Saved a.pdf"}, {duration, nullptr}}},
        {"the same text again is cleared by the first timer, not later",
         {{0, "Saved a.pdf"}, {1500, "Saved a.pdf"}},
         {{duration - 1, "Saved a.pdf"}, {duration, nullptr}, {1500 + duration, nullptr}}},
        {"a different text outlives the older timer",
         {{0, "First"}, {1500, "Second"}},
         {{duration, "Second"}, {1500 + duration - 1, "Second"}, {1500 + duration, nullptr}}},
        {"a text shown again after it cleared gets its full time",
         {{0, "Saved"}, {duration + 100, "Saved"}},
         {{duration, nullptr}, {2 * duration + 99, "Saved"}, {2 * duration + 100, nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualStatusClock clock;
        TrelkDocumentSession session(TestDocuments::numberedDocument(1));
        session.setStatusClock(clock);
        std::size_t nextShown = 0;
        for (const Seen& seen : c.seen) {
            // Each message due at or before the check time is flashed with the clock moved to its
            // own time. A message and a check in the same millisecond therefore see the message.
            while (nextShown < c.shown.size() && c.shown[nextShown].at <= seen.at) {
                clock.advance(int(c.shown[nextShown].at - clock.now()));
                session.flashStatus(QString::fromUtf8(c.shown[nextShown].text));
                ++nextShown;
            }
            clock.advance(int(seen.at - clock.now()));
            const std::optional<QString> expected =
                seen.text ? std::optional<QString>(QString::fromUtf8(seen.text)) : std::nullopt;
            EXPECT_EQ(session.statusMessage(), expected) << "at " << seen.at << " ms";
        }
    }
}

// Allocated with new so it can be destroyed while its clear timer is still pending on the clock.
TEST(TrelkDocumentSession, ClosedTabLeavesNoStatusTimerBehind)
{
    test::ManualStatusClock clock;
    auto* session = new TrelkDocumentSession(TestDocuments::numberedDocument(1));
    session->setStatusClock(clock);
    session->flashStatus(QStringLiteral("Bye"));
    ASSERT_EQ(clock.pendingCalls(), 1);
    delete session;
    // A timer still pending would clear the line of a session that is gone.
    ASSERT_EQ(clock.pendingCalls(), 0);
    clock.advance(TrelkDocumentSession::statusMessageDurationMilliseconds);
}

TEST(TrelkDocumentSession, SaveWithoutLocationGivesFalseAndShowsNothing)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(1));
    session.setDirty(true);
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_TRUE(session.isDirty());
    EXPECT_FALSE(session.statusMessage().has_value());
}

// The file is opened and rotated while its folder is writable, and only then is the folder made
// unwritable. Both saves must fail and leave the original bytes, no copy, no temporary file, and
// an unchanged path, name, dirty flag and revision.
TEST(TrelkDocumentSession, FailedSavesLeaveTheFileByteIdenticalAndTheTabDirty)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("locked-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/report.pdf");
    const QByteArray original = TestDocuments::textPDF({{QStringLiteral("Original")}});
    test::writeFile(path, original);

    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session.isDirty());
    const qint64 revision = session.documentRevision();

    TestDocuments::UnwritableFolder unwritable(folder);
    // Where the folder cannot be made unwritable, the test is skipped rather than failed.
    if (!unwritable.isUnwritable())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_FALSE(session.saveAs(folder + QStringLiteral("/copy.pdf")));
    EXPECT_EQ(test::readFile(path), original);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/copy.pdf")));
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(session.filePath(), path);
    EXPECT_EQ(session.displayName(), QStringLiteral("report.pdf"));
    EXPECT_EQ(session.documentRevision(), revision);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")}) << "no temporary file left";
}

// Two annotations recorded as one addedAnnotations entry survive the save in order. The save
// clears the dirty flag but keeps the undo stack and the revision. A new session over the file
// counts the redaction mark as one pending redaction as soon as it is built.
TEST(TrelkDocumentSession, SaveInPlaceWritesAValidFileKeepingAnnotations)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("notes.pdf"));
    test::writeFile(path, TestDocuments::textPDF({{QStringLiteral("One")}, {QStringLiteral("Two")}}));
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    PDFPage page = session.document()->pageAtIndex(1);
    PDFAnnotation first(QRectF(100, 100, 80, 30), PDFAnnotationSubtype::square);
    first.setUserName(QStringLiteral("TrelkPDF:Redaction"));
    page.addAnnotation(first);
    PDFAnnotation second(QRectF(100, 200, 24, 24), PDFAnnotationSubtype::text);
    second.setUserName(QStringLiteral("Reviewer"));
    second.setContents(QStringLiteral("Check this"));
    page.addAnnotation(second);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, first}, {page, second}}));
    const qint64 revision = session.documentRevision();

    ASSERT_TRUE(session.saveInPlace());
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.statusMessage(), QStringLiteral("Saved notes.pdf"));
    EXPECT_EQ(session.displayName(), QStringLiteral("notes.pdf"));
    EXPECT_EQ(session.documentRevision(), revision);
    EXPECT_EQ(session.undoStack().size(), 1u);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));

    TrelkDocumentSession reopened(PDFDocument::openFile(path), path);
    const auto annotations = reopened.document()->pageAtIndex(1).annotations();
    ASSERT_EQ(annotations.size(), 2u);
    EXPECT_EQ(annotations[0].userName(), QStringLiteral("TrelkPDF:Redaction"));
    EXPECT_EQ(annotations[1].userName(), QStringLiteral("Reviewer"));
    EXPECT_EQ(annotations[1].contents(), QStringLiteral("Check this"));
    EXPECT_EQ(reopened.pendingRedactionCount(), 1);
}

// A session with no path takes one from saveAs and uses that file name as its title. The revision
// stays the same across the save.
TEST(TrelkDocumentSession, SaveAsMovesTheTabToTheNewFile)
{
    QTemporaryDir folder;
    TrelkDocumentSession session(TestDocuments::numberedDocument(2));
    session.setDirty(true);
    const qint64 revision = session.documentRevision();
    const QString path = folder.filePath(QStringLiteral("renamed.pdf"));
    ASSERT_TRUE(session.saveAs(path));
    EXPECT_EQ(session.filePath(), path);
    EXPECT_EQ(session.displayName(), QStringLiteral("renamed.pdf"));
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.statusMessage(), QStringLiteral("Saved as renamed.pdf"));
    EXPECT_EQ(session.documentRevision(), revision);
    EXPECT_EQ(TestDocuments::extractedText(path), QStringLiteral("Page 1 Page 2"));
}

// Writes a three-page numbered document with a redaction mark on its last page. It then encrypts
// the file with qpdf, using user password u, owner password o and 256-bit keys. originalBytes
// keeps the encrypted file for byte comparisons.
class LockedDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        plainPath = folder.filePath(QStringLiteral("plain.pdf"));
        path = folder.filePath(QStringLiteral("secret.pdf"));
        auto document = TestDocuments::numberedDocument(3);
        addRedactionMark(document->pageAtIndex(2), 300);
        ASSERT_NO_THROW(document->write(plainPath));
        int exitCode = -1;
        test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("256"),
                                              QStringLiteral("--"), plainPath, path},
                      &exitCode);
        // exitCode starts at -1, so the fixture stops here unless qpdf's run reports exit status
        // 0.
        ASSERT_EQ(exitCode, 0);
        originalBytes = test::readFile(path);
    }

    QTemporaryDir folder;
    QString plainPath;
    QString path;
    QByteArray originalBytes;
};

// While locked, the session reports no pages and no redactions. A wrong password changes nothing,
// not even the status line. The right password raises the revision to 1 without making the tab
// dirty and reveals the three pages and the one mark. A later save keeps the file encrypted with
// the same password.
TEST_F(LockedDocument, OpensLockedAndUnlocksOnlyWithTheRightPassword)
{
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    EXPECT_TRUE(session.isLocked());
    EXPECT_EQ(session.pageCount(), 0);
    EXPECT_EQ(session.pendingRedactionCount(), 0);

    EXPECT_FALSE(session.unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(session.isLocked());
    EXPECT_EQ(session.documentRevision(), 0);
    EXPECT_FALSE(session.statusMessage().has_value());

    EXPECT_TRUE(session.unlock(QStringLiteral("u")));
    EXPECT_FALSE(session.isLocked());
    EXPECT_EQ(session.documentRevision(), 1);
    EXPECT_FALSE(session.isDirty());
    EXPECT_EQ(session.pageCount(), 3);
    EXPECT_EQ(session.pendingRedactionCount(), 1);
    EXPECT_FALSE(session.statusMessage().has_value());

    // Saved again, it stays encrypted with its own passwords.
    session.rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path, QStringLiteral("u")));
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->isLocked());
    ASSERT_TRUE(reopened->unlock(QStringLiteral("u")));
    EXPECT_EQ(reopened->pageAtIndex(0).rotation(), 90);
}

// The page view laid the document out while no page could be read: unlocking hands it the document
// again, on the current page; a wrong password leaves the view alone.
TEST_F(LockedDocument, UnlockingShowsTheDocumentInThePageView)
{
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    FakePageView view;
    view.setDocument(session.document());
    session.setPageView(&view);
    EXPECT_FALSE(session.unlock(QStringLiteral("wrong")));
    EXPECT_EQ(view.setDocumentCount, 1);
    ASSERT_TRUE(session.unlock(QStringLiteral("u")));
    EXPECT_EQ(view.setDocumentCount, 2);
    EXPECT_EQ(view.document, session.document());
    EXPECT_EQ(view.shownPage, session.document()->pageAtIndex(0));
}

// Each save and edit command is tried while the document is locked. None writes, records or raises
// the revision, and the status line ends on lockedDocumentMessage. After unlocking, page 0 keeps
// rotation 0, so the refused rotation left nothing behind.
TEST_F(LockedDocument, IsNeitherEditedNorSavedWhileLocked)
{
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    FakePageView view;
    session.setPageView(&view);
    session.setDirty(true); // even a dirty locked tab must not write its empty document

    EXPECT_FALSE(session.saveInPlace());
    EXPECT_FALSE(session.saveAs(folder.filePath(QStringLiteral("copy.pdf"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("copy.pdf"))));
    EXPECT_EQ(test::readFile(path), originalBytes);

    session.rotateCurrentOrSelectedPages(90);
    session.duplicateCurrentPage();
    session.deleteSelectedOrCurrentPage();
    session.insertBlankPageAfterCurrent();
    session.mergeExternalPDF(plainPath);
    session.reorderPage(0, 1);
    // A selection is placed in the view so the markup call has text to mark and is still refused.
    view.selection = PDFSelection({PDFSelectionLine{PDFPage(), QRectF(0, 0, 50, 12), QStringLiteral("text")}});
    EXPECT_FALSE(session.applyTextMarkupToCurrentSelection(MarkupTool::highlight));

    EXPECT_TRUE(session.undoStack().empty());
    EXPECT_EQ(session.documentRevision(), 0);
    EXPECT_EQ(session.statusMessage(), TrelkDocumentSession::lockedDocumentMessage());
    ASSERT_TRUE(session.unlock(QStringLiteral("u")));
    EXPECT_EQ(session.pageCount(), 3);
    EXPECT_EQ(session.document()->pageAtIndex(0).rotation(), 0);
}
