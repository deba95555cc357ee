/*
 * Checks how the workspace keeps its tabs: the clean starter it begins with, which tabs a request
 * to open files adds, activates or replaces, which tab takes the place of one closed, how blank
 * tabs are named, and which signals changes send. Each test builds its own ScriptedWorkspace,
 * whose folder holds the files a request names and whose arrow operator reaches the workspace
 * under test. Files are written first, then openFiles is called, and waitForBackgroundWork comes
 * before any check on tabs, so the checks see the request's finished result.
 */
#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// Display name of the starter tab, which has no file path; rows compare tab names against it.
const QString starterName = QStringLiteral("Welcome to TrelkPDF.pdf");

// Every file a request may name, made in the workspace's folder.
void writeRequestFiles(const ScriptedWorkspace& w)
{
    writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}});
    writeTextPDF(w.path(QStringLiteral("b.pdf")), {{QStringLiteral("Bravo")}, {QStringLiteral("Bravo two")}});
    // An upper-case extension, to show that a PDF is recognised whatever the case of its
    // extension.
    writeTextPDF(w.path(QStringLiteral("Report.PDF")), {{QStringLiteral("Upper-case extension")}});
    // Bytes with no PDF structure under a .pdf name, for the unreadable-PDF alert.
    writeFile(w.path(QStringLiteral("broken.pdf")), QByteArray("this is not a PDF at all"));
    // Encrypted, so opening it must bring up the unlock prompt rather than fail.
    writeLockedPDF(w.path(QStringLiteral("locked.pdf")));
    writeImage(w.path(QStringLiteral("photo.png")));
    // Two extensions, to show that only the last one is dropped from the tab name: scan.heic.png
    // becomes scan.heic.pdf.
    writeImage(w.path(QStringLiteral("scan.heic.png")), QSize(300, 400));
    writeImage(w.path(QStringLiteral("shot.jpg")));
    // notes.txt and README are not images, yet a request tries them as images and reports that
    // they could not load.
    writeFile(w.path(QStringLiteral("notes.txt")), QByteArray("plain text"));
    writeFile(w.path(QStringLiteral("README")), QByteArray("no extension"));
}

// Turns bare names into full paths in the workspace's folder, keeping their order; an empty list
// gives an empty list.
QStringList paths(const ScriptedWorkspace& w, const QStringList& names)
{
    QStringList result;
    for (const QString& name : names)
        result.append(w.path(name));
    return result;
}

// One isDirty flag per tab, in tab order, so a row can compare them all at once, e.g. {true,
// false} for an edited starter followed by a clean a.pdf.
std::vector<bool> dirtyFlags(const AppWorkspaceState& workspace)
{
    std::vector<bool> flags;
    for (const TrelkDocumentSession* session : workspace.tabs())
        flags.push_back(session->isDirty());
    return flags;
}

// One row of the OpeningFiles table: the starting state (starter edited or not, earlier requests
// each run to the end), the request itself, and what the workspace must show afterwards.
struct OpenCase {
    const char* name;
    // When true, the starter is rotated by 90 degrees before any request, which makes it dirty, so
    // it is kept instead of replaced.
    bool editStarterFirst;
    // Requests run in order, each waited for, before the request under test.
    std::vector<QStringList> earlierRequests;
    QStringList request;
    QStringList expectedTabs;
    QString expectedActive;
    // Dirty flag of each tab, in the order of expectedTabs.
    std::vector<bool> expectedDirty;
    // nullopt means no alert is expected; otherwise the exact message, which names the file by its
    // base name only.
    std::optional<QString> expectedAlert;
    bool expectedUnlockPrompt;
    // Status line of the active tab right after the request.
    std::optional<QString> expectedStatus;
};

// Prints only the case name, so gtest names the row in its output instead of dumping the struct's
// bytes.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

class OpeningFiles : public ::testing::TestWithParam<OpenCase> {};

} // namespace

TEST(AppWorkspaceState, StartsWithTheCleanStarterAloneAndItsFlagsOff)
{
    ScriptedWorkspace w;
    ASSERT_EQ(w->tabs().size(), 1);
    TrelkDocumentSession* starter = w->tabs().front();
    EXPECT_EQ(starter->displayName(), starterName);
    EXPECT_TRUE(starter->filePath().isEmpty());
    EXPECT_FALSE(starter->isDirty());
    EXPECT_EQ(starter->pageCount(), 2);
    EXPECT_EQ(w->activeSession(), starter);
    EXPECT_EQ(w->activeTabID(), starter->id());
    EXPECT_TRUE(w->isSidebarVisible());
    // Each flag is read by name through QObject::property, and the name is streamed into the
    // failure so the flag left on is shown.
    for (const char* flag : {"showSignatureVault", "showOCRResult", "showSmartRedactSheet", "showCompressSheet", "showEncryptSheet",
                             "showMetadataSheet", "showExportImagesSheet", "showPageOrganizerGrid", "showUnlockPrompt", "runningOCR",
                             "savingFlattenedCopy", "applyingRedactions", "extractingPages", "mergingPDF"})
        EXPECT_FALSE(w->property(flag).toBool()) << flag;
    EXPECT_EQ(w->ocrResultTitle(), QStringLiteral("Tesseract OCR Results"));
    EXPECT_TRUE(w->ocrResultText().isEmpty());
    EXPECT_TRUE(w->ocrProgressText().isEmpty());
    EXPECT_FALSE(w->alertMessage().has_value());
    ASSERT_NE(w->signatureVault(), nullptr);
    EXPECT_TRUE(w->signatureVault()->items().isEmpty());
    // No open or save panel was asked for while the workspace was built.
    EXPECT_TRUE(w.panels->requests.empty());
}

// shared() hands back the same pointer on each call, and its first tab is the starter.
TEST(AppWorkspaceState, SharedIsOneInstanceWithTheStarter)
{
    AppWorkspaceState* shared = AppWorkspaceState::shared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(AppWorkspaceState::shared(), shared);
    ASSERT_FALSE(shared->tabs().isEmpty());
    EXPECT_EQ(shared->tabs().front()->displayName(), starterName);
}

// Runs one OpenCase row against a fresh workspace; each earlier request is waited for before the
// next, so every request starts from the settled result of the one before.
TEST_P(OpeningFiles, FollowTheStarterAndNamingRules)
{
    const OpenCase c = GetParam();
    ScriptedWorkspace w;
    writeRequestFiles(w);
    if (c.editStarterFirst)
        w->activeSession()->rotateCurrentOrSelectedPages(90);
    for (const QStringList& earlier : c.earlierRequests) {
        w->openFiles(paths(w, earlier));
        w->waitForBackgroundWork();
    }
    w->openFiles(paths(w, c.request));
    w->waitForBackgroundWork();

    EXPECT_EQ(w.tabNames(), c.expectedTabs);
    ASSERT_NE(w->activeSession(), nullptr);
    EXPECT_EQ(w->activeSession()->displayName(), c.expectedActive);
    EXPECT_EQ(dirtyFlags(*w.workspace), c.expectedDirty);
    EXPECT_EQ(w->alertMessage(), c.expectedAlert);
    EXPECT_EQ(w->showUnlockPrompt(), c.expectedUnlockPrompt);
    // The status line is checked only where a row gives one; rows with nullopt leave it unchecked.
    if (c.expectedStatus) {
        EXPECT_EQ(w->activeSession()->statusMessage(), c.expectedStatus);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, OpeningFiles,
    ::testing::Values(
        OpenCase{"EmptyRequestChangesNothing", false, {}, {}, {starterName}, starterName, {false}, std::nullopt, false, std::nullopt},
        OpenCase{"TwoPDFsFirstReplacesStarter", false, {}, {"a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}, "b.pdf", {false, false},
                 std::nullopt, false, std::nullopt},
        OpenCase{"EditedStarterStays", true, {}, {"a.pdf"}, {starterName, "a.pdf"}, "a.pdf", {true, false}, std::nullopt, false,
                 std::nullopt},
        OpenCase{"OneImageReplacesStarterAsDirtyTab", false, {}, {"photo.png"}, {"photo.pdf"}, "photo.pdf", {true}, std::nullopt,
                 false, QStringLiteral("Created 1-page PDF from images")},
        OpenCase{"OneImageNameLosesOnlyItsLastExtension", false, {}, {"scan.heic.png"}, {"scan.heic.pdf"}, "scan.heic.pdf", {true},
                 std::nullopt, false, std::nullopt},
        OpenCase{"ThreeImagesMakeOneTab", false, {}, {"photo.png", "shot.jpg", "scan.heic.png"}, {"Imported Images (3).pdf"},
                 "Imported Images (3).pdf", {true}, std::nullopt, false, QStringLiteral("Created 3-page PDF from images")},
        OpenCase{"ImagesOpenAfterThePDFsOfTheRequest", false, {}, {"photo.png", "a.pdf"}, {"a.pdf", "photo.pdf"}, "photo.pdf",
                 {false, true}, std::nullopt, false, std::nullopt},
        OpenCase{"OpenPDFIsActivatedNotOpenedTwice", false, {{"a.pdf", "b.pdf"}}, {"a.pdf"}, {"a.pdf", "b.pdf"}, "a.pdf",
                 {false, false}, std::nullopt, false, std::nullopt},
        OpenCase{"ImagesBesideAnOpenPDFGetATabAfterIt", false, {{"a.pdf", "b.pdf"}}, {"a.pdf", "photo.png"},
                 {"a.pdf", "b.pdf", "photo.pdf"}, "photo.pdf", {false, false, true}, std::nullopt, false, std::nullopt},
        OpenCase{"UnreadablePDFLeavesTheImagesInPlaceOfTheStarter", false, {}, {"broken.pdf", "photo.png", "shot.jpg"},
                 {"Imported Images (2).pdf"}, "Imported Images (2).pdf", {true}, QStringLiteral("Could not open PDF file: broken.pdf"),
                 false, std::nullopt},
        OpenCase{"UpperCaseExtensionIsAPDF", false, {}, {"Report.PDF"}, {"Report.PDF"}, "Report.PDF", {false}, std::nullopt, false,
                 std::nullopt},
        OpenCase{"TextFileIsTriedAsAnImage", false, {}, {"notes.txt"}, {starterName}, starterName, {false},
                 QStringLiteral("Could not load image at notes.txt."), false, std::nullopt},
        OpenCase{"FileWithoutExtensionIsTriedAsAnImage", false, {}, {"README"}, {starterName}, starterName, {false},
                 QStringLiteral("Could not load image at README."), false, std::nullopt},
        OpenCase{"ImageFailureKeepsThePDFsOfTheRequest", false, {}, {"a.pdf", "notes.txt"}, {"a.pdf"}, "a.pdf", {false},
                 QStringLiteral("Could not load image at notes.txt."), false, std::nullopt},
        OpenCase{"LockedPDFOpensAndAsksForThePassword", false, {}, {"locked.pdf"}, {"locked.pdf"}, "locked.pdf", {false},
                 std::nullopt, true, std::nullopt},
        OpenCase{"MissingPDFLeavesNoTab", false, {}, {"missing.pdf", "a.pdf"}, {"a.pdf"}, "a.pdf", {false},
                 QStringLiteral("Could not open PDF file: missing.pdf"), false, std::nullopt}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// A second tab, even a blank one, keeps the starter from being replaced, so a.pdf is added after
// both.
TEST(AppWorkspaceState, StarterWithSecondTabIsNotReplaced)
{
    ScriptedWorkspace w;
    writeRequestFiles(w);
    w->openNewBlankTab();
    w->openFiles({w.path(QStringLiteral("a.pdf"))});
    w->waitForBackgroundWork();
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("Untitled 2.pdf"), QStringLiteral("a.pdf")}));
}

// The blank tab that takes the place of the last tab closed stands in for it as the starter does:
// the next file takes its place while it is untouched. A blank tab the user asked for stays.
TEST(AppWorkspaceState, TheBlankTabLeftByClosingTheLastTabIsReplacedLikeTheStarter)
{
    // A case runs `before` on a fresh workspace, then sends the request, and expects these tab
    // names with the last one active.
    struct Case {
        const char* name;
        std::function<void(ScriptedWorkspace&)> before;
        QStringList request;
        QStringList expectedTabs;
    };
    // Closes the first tab until only one tab named Untitled 1.pdf is left; closing the only tab
    // leaves a fresh blank tab, so the loop ends even when it starts from the starter alone.
    const auto closeAll = [](ScriptedWorkspace& w) {
        while (w->tabs().size() > 1 || w->tabs().front()->displayName() != QStringLiteral("Untitled 1.pdf"))
            ASSERT_TRUE(w->closeTab(w->tabs().front()));
    };
    // Example: in "a blank tab asked for stays", the starter is closed after Untitled 2.pdf was
    // opened, so that blank tab was asked for rather than left by a close, and a.pdf goes beside
    // it.
    const Case cases[] = {
        {"a PDF after the starter was closed", [&](ScriptedWorkspace& w) { closeAll(w); }, {"a.pdf"}, {"a.pdf"}},
        {"two PDFs after every file was closed",
         [&](ScriptedWorkspace& w) {
             w->openFiles({w.path(QStringLiteral("a.pdf"))});
             w->waitForBackgroundWork();
             closeAll(w);
         },
         {"b.pdf", "a.pdf"}, {"b.pdf", "a.pdf"}},
        {"images", [&](ScriptedWorkspace& w) { closeAll(w); }, {"photo.png"}, {"photo.pdf"}},
        {"edited, it stays",
         [&](ScriptedWorkspace& w) {
             closeAll(w);
             // Rotating marks the blank tab dirty, which is what keeps it.
             w->activeSession()->rotateCurrentOrSelectedPages(90);
         },
         {"a.pdf"}, {"Untitled 1.pdf", "a.pdf"}},
        {"a blank tab asked for stays",
         [&](ScriptedWorkspace& w) {
             w->openNewBlankTab();
             ASSERT_TRUE(w->closeTab(w->tabs().front()));
         },
         {"a.pdf"}, {"Untitled 2.pdf", "a.pdf"}},
        {"beside another tab, it stays",
         [&](ScriptedWorkspace& w) {
             closeAll(w);
             w->openNewBlankTab();
         },
         {"a.pdf"}, {"Untitled 1.pdf", "Untitled 2.pdf", "a.pdf"}},
    };
    for (const Case& c : cases) {
        // Names the case in any failure, since all cases share one test.
        SCOPED_TRACE(c.name);
        ScriptedWorkspace w;
        writeRequestFiles(w);
        c.before(w);
        w->openFiles(paths(w, c.request));
        w->waitForBackgroundWork();
        EXPECT_EQ(w.tabNames(), c.expectedTabs);
        EXPECT_EQ(w->activeSession()->displayName(), c.expectedTabs.back());
    }
}

// Three spellings of a.pdf's path (a symbolic link in a subfolder, a path through sub/.. and one
// through /./) must each reach the tab already open for it.
TEST(AppWorkspaceState, AnOpenFileReachedByAnotherPathActivatesItsTab)
{
    ScriptedWorkspace w;
    const QString real = writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}});
    ASSERT_TRUE(QDir(w.folder.path()).mkpath(QStringLiteral("sub")));
    // A symbolic link to the real file; the folder sub has to exist first, hence the mkpath before
    // it.
    ASSERT_TRUE(QFile::link(real, w.path(QStringLiteral("sub/link.pdf"))));
    writeTextPDF(w.path(QStringLiteral("b.pdf")), {{QStringLiteral("Bravo")}});
    w->openFiles({real, w.path(QStringLiteral("b.pdf"))});
    w->waitForBackgroundWork();
    TrelkDocumentSession* first = w->tabs().front();

    for (const QString& other : {w.path(QStringLiteral("sub/link.pdf")), w.path(QStringLiteral("sub/../a.pdf")),
                                 w.folder.path() + QStringLiteral("/./a.pdf")}) {
        // b.pdf is made active before each open, so a switch to a.pdf's tab shows as a change.
        w->setActiveTabID(w->tabs().back()->id());
        w->openFiles({other});
        w->waitForBackgroundWork();
        EXPECT_EQ(w->tabs().size(), 2) << other.toStdString();
        EXPECT_EQ(w->activeSession(), first) << other.toStdString();
    }
}

TEST(AppWorkspaceState, ARoundaboutPathIsStoredClean)
{
    ScriptedWorkspace w;
    writeTextPDF(w.path(QStringLiteral("a.pdf")), {{QStringLiteral("Alpha")}});
    // sub must exist so that sub/../a.pdf resolves on disk.
    ASSERT_TRUE(QDir(w.folder.path()).mkpath(QStringLiteral("sub")));
    // A path through sub/.. is stored as the plain path to a.pdf, and the tab is named from that
    // path.
    w->openFiles({w.path(QStringLiteral("sub/../a.pdf"))});
    w->waitForBackgroundWork();
    EXPECT_EQ(w->activeSession()->filePath(), w.path(QStringLiteral("a.pdf")));
    EXPECT_EQ(w->activeSession()->displayName(), QStringLiteral("a.pdf"));
}

// The second argument of importImagesAsNewPDF is true here, yet because the starter was edited,
// the image still gets its own tab beside it.
TEST(AppWorkspaceState, ImagesAskedToReplaceAnEditedStarterAreAddedBesideIt)
{
    ScriptedWorkspace w;
    const QString image = writeImage(w.path(QStringLiteral("photo.png")));
    w->activeSession()->rotateCurrentOrSelectedPages(90);
    w->importImagesAsNewPDF({image}, true);
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("photo.pdf")}));
    EXPECT_TRUE(w->tabs().front()->isDirty());
}

// Two copies of one image count as two: the tab is named Imported Images (2).pdf and holds two
// pages.
TEST(AppWorkspaceState, ImportedImageCountNamesTheTabNotThePagesMade)
{
    ScriptedWorkspace w;
    const QString image = writeImage(w.path(QStringLiteral("photo.png")));
    w->importImagesAsNewPDF({image, image}, false);
    EXPECT_EQ(w.tabNames(), (QStringList{starterName, QStringLiteral("Imported Images (2).pdf")}));
    EXPECT_EQ(w->activeSession()->pageCount(), 2);
}

// One row of ClosingTabs: how many tabs there are, which index is active, which index is closed,
// and the tab names and active tab expected afterwards.
struct CloseCase {
    const char* name;
    int tabCount;
    int activeIndex;
    int closeIndex;
    QStringList expectedTabs;
    QString expectedActive;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosingTabs : public ::testing::TestWithParam<CloseCase> {};

TEST_P(ClosingTabs, ChooseTheTabThatTakesThePlace)
{
    const CloseCase c = GetParam();
    ScriptedWorkspace w;
    // The starter plus blank tabs: "Untitled 2.pdf", "Untitled 3.pdf", ... all clean, so no question.
    for (int i = 1; i < c.tabCount; ++i)
        w->openNewBlankTab();
    w->setActiveTabID(w->tabs()[c.activeIndex]->id());

    // closeTab returns true because every tab is clean; the last check confirms that no question
    // was asked.
    EXPECT_TRUE(w->closeTab(w->tabs()[c.closeIndex]));

    EXPECT_EQ(w.tabNames(), c.expectedTabs);
    EXPECT_EQ(w->activeSession()->displayName(), c.expectedActive);
    // activeTabID must follow the chosen tab, not only activeSession.
    EXPECT_EQ(w->activeTabID(), w->activeSession()->id());
    EXPECT_TRUE(w.question->askedAbout.isEmpty());
}

// Example: ActiveMiddleGivesWayToTheNext has the starter, Untitled 2 and Untitled 3, with index 1
// both active and closed; Untitled 3 moves into index 1 and becomes active.
INSTANTIATE_TEST_SUITE_P(
    AppWorkspaceState, ClosingTabs,
    ::testing::Values(CloseCase{"ActiveMiddleGivesWayToTheNext", 3, 1, 1, {starterName, "Untitled 3.pdf"}, "Untitled 3.pdf"},
                      CloseCase{"ActiveLastGivesWayToTheNewLast", 3, 2, 2, {starterName, "Untitled 2.pdf"}, "Untitled 2.pdf"},
                      CloseCase{"InactiveTabKeepsTheActiveOne", 3, 2, 0, {"Untitled 2.pdf", "Untitled 3.pdf"}, "Untitled 3.pdf"},
                      CloseCase{"OnlyTabLeavesAFreshBlankTab", 1, 0, 0, {"Untitled 1.pdf"}, "Untitled 1.pdf"}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// Blank tabs are named from the tab count when they are made: the first after the starter is
// Untitled 2.pdf. Closing the starter and opening another brings the count to two again, giving a
// second Untitled 2.pdf that differs only by id.
TEST(AppWorkspaceState, BlankTabsAreNamedByTheirCountAndMayRepeat)
{
    ScriptedWorkspace w;
    w->openNewBlankTab();
    EXPECT_EQ(w->activeSession()->displayName(), QStringLiteral("Untitled 2.pdf"));
    EXPECT_FALSE(w->activeSession()->isDirty());
    EXPECT_EQ(w->activeSession()->pageCount(), 1);
    // One page of 612 by 792 points, the US Letter size.
    EXPECT_EQ(w->activeSession()->document()->pageAtIndex(0).boundsForBox().size(), QSizeF(612, 792));
    w->closeTab(w->tabs().front());
    w->openNewBlankTab();
    EXPECT_EQ(w.tabNames(), (QStringList{QStringLiteral("Untitled 2.pdf"), QStringLiteral("Untitled 2.pdf")}));
    EXPECT_NE(w->tabs()[0]->id(), w->tabs()[1]->id());
}

// An id that no tab has and the null id both fall back to the first tab.
TEST(AppWorkspaceState, ActiveSessionFallsBackToTheFirstTab)
{
    ScriptedWorkspace w;
    w->openNewBlankTab();
    w->setActiveTabID(QUuid::createUuid());
    EXPECT_EQ(w->activeSession(), w->tabs().front());
    w->setActiveTabID(QUuid());
    EXPECT_EQ(w->activeSession(), w->tabs().front());
}

// Each setter sends its own signal and the general changed signal, but only when the value
// actually changes.
TEST(AppWorkspaceState, PropertiesSignalTheirOwnChangeAndTheWholeObject)
{
    ScriptedWorkspace w;
    QSignalSpy flag(w.workspace.get(), &AppWorkspaceState::showCompressSheetChanged);
    QSignalSpy any(w.workspace.get(), &AppWorkspaceState::changed);
    QSignalSpy alert(w.workspace.get(), &AppWorkspaceState::alertMessageChanged);
    QSignalSpy active(w.workspace.get(), &AppWorkspaceState::activeSessionChanged);
    QSignalSpy tabs(w.workspace.get(), &AppWorkspaceState::tabsChanged);

    // Set by name through setProperty, which returns true because the property exists and can be
    // written.
    EXPECT_TRUE(w->setProperty("showCompressSheet", true));
    EXPECT_TRUE(w->showCompressSheet());
    w->setShowCompressSheet(true); // no change, no signal
    EXPECT_EQ(flag.count(), 1);
    EXPECT_EQ(any.count(), 1);

    // Each distinct alert, nullopt included, sends a signal: three changes give three signals.
    w->setAlertMessage(QStringLiteral("First"));
    w->setAlertMessage(QStringLiteral("Second"));
    EXPECT_EQ(w->alertMessage(), QStringLiteral("Second"));
    w->setAlertMessage(std::nullopt);
    EXPECT_EQ(alert.count(), 3);

    TrelkDocumentSession* starter = w->activeSession();
    // A new blank tab sends tabsChanged once and activeSessionChanged once, because it also
    // becomes active.
    w->openNewBlankTab();
    EXPECT_EQ(tabs.count(), 1);
    EXPECT_EQ(active.count(), 1);
    EXPECT_EQ(w->property("activeSession").value<TrelkDocumentSession*>(), w->activeSession());
    w->setActiveTabID(starter->id());
    EXPECT_EQ(active.count(), 2);
    EXPECT_EQ(w->activeSession(), starter);
}
