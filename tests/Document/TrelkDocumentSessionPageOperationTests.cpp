/*
 * Runs the session's page commands (rotate, duplicate, delete, insert, merge and move) against
 * small generated PDFs and a fake page view. Each test builds a session, runs one command, then
 * checks the status text, page count, current page, selection, undo and redo stacks, dirty flag
 * and revision. Several tests save the file and read it back through qpdf or a new PDFDocument, so
 * they check what is written to disk, not only the pages in memory. Undo and redo must bring back
 * the exact saved objects of the earlier state.
 */
#include "Annotations/TrelkAnnotationFactory.h"
#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "Support/FormPDFs.h"
#include "Support/PageContextPDFs.h"
#include "Support/TestDocuments.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;

namespace {

// Collects each page's extracted text, trimmed, in page order. With numberedDocument this gives
// labels such as "Page 1", so comparing the lists checks page order.
QStringList pageLabels(const PDFDocument& document)
{
    QStringList labels;
    for (int i = 0; i < document.pageCount(); ++i)
        labels.append(document.pageAtIndex(i).string().trimmed());
    return labels;
}

// The saved form of the whole document, objects by number, as qpdf reads it (the file's
// identifier and the object streams that carry the objects aside): undo and redo must give back the
// very objects of before.
QJsonObject savedObjects(TrelkDocumentSession& session)
{
    // The save makes the file on disk match the session before qpdf reads it.
    EXPECT_TRUE(session.saveInPlace());
    QJsonObject objects = test::QpdfObjects(session.filePath()).objects();
    objects.remove(QStringLiteral("trailer"));
    // The loop walks a list of keys taken before it starts, so removing entries inside it does not
    // disturb the walk.
    for (const QString& key : objects.keys()) {
        // The type is read from a stream's dictionary. For an object that is not a stream, each
        // lookup gives an empty value, so the type is empty and the object is kept.
        const QString type = objects.value(key).toObject().value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict")).toObject().value(QStringLiteral("/Type")).toString();
        if (type == QLatin1String("/ObjStm") || type == QLatin1String("/XRef"))
            objects.remove(key);
    }
    return objects;
}

// Puts three merge sources in a temporary folder: a one-page PDF, a three-page PDF whose second
// page carries a sticky note, and a text file that is not a PDF.
class PageOperations : public ::testing::Test {
protected:
    void SetUp() override
    {
        aPath = folder.filePath(QStringLiteral("a.pdf"));
        bPath = folder.filePath(QStringLiteral("b.pdf"));
        notPDFPath = folder.filePath(QStringLiteral("notes.txt"));
        test::writeFile(aPath, TestDocuments::textPDF({{QStringLiteral("Merged A")}}));
        auto b = TestDocuments::textDocument({{QStringLiteral("B one")}, {QStringLiteral("B two")}, {QStringLiteral("B three")}});
        PDFPage bSecond = b->pageAtIndex(1);
        // The note lets a merge test check that an annotation moves with its page to the page's
        // new index.
        PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(200, 200), QStringLiteral("From b"));
        bSecond.addAnnotation(note);
        ASSERT_NO_THROW(b->write(bPath));
        test::writeFile(notPDFPath, QByteArray("just text, not a PDF"));
    }

    // Builds a numbered document of the given length, with doc.pdf in the temporary folder as its
    // path, and attaches the fixture's view. The current page is set before the selection.
    std::unique_ptr<TrelkDocumentSession> makeSession(int pages, int current, std::set<int> selected)
    {
        auto session = std::make_unique<TrelkDocumentSession>(TestDocuments::numberedDocument(pages), folder.filePath(QStringLiteral("doc.pdf")));
        session->setPageView(&view);
        session->setCurrentPageIndex(current);
        session->setSelectedPageIndices(selected);
        return session;
    }

    QTemporaryDir folder;
    QString aPath;
    QString bPath;
    QString notPDFPath;
    // One fake view serves each session a test makes. Tests read back the page it shows, its
    // layout count and its selection.
    FakePageView view;
};

} // namespace

// Worked numbers for "delete two": five pages, current 4, selected {0, 3}. Indices 0 and 3 go,
// three pages remain, and the current index ends at 2. For "duplicate" on index 4 of six, the copy
// goes in at 5 and is shown, and the text names it with the 1-based number 5. A single rotation
// records rotatedPage; rotating several pages, like the other changes, records documentSnapshot.
TEST_F(PageOperations, EachCaseShowsItsOwnTextAndRecordsAsItShould)
{
    using Kind = TrelkUndoRecord::Kind;
    // message is nullopt when no text may appear. record is nullopt when the command must change
    // nothing.
    struct Case {
        const char* name;
        int pages;
        int current;
        std::set<int> selected;
        std::function<void(TrelkDocumentSession&)> operation;
        std::optional<QString> message;
        std::optional<Kind> record;
        int expectedCurrent;
        int expectedPages;
    };
    // Refused commands keep the page count and the current page. Out-of-range sources are named
    // 1-based, so moving index 7 reports page 8.
    const std::vector<Case> cases = {
        {"rotate one right", 3, 0, {2}, [](auto& s) { s.rotateCurrentOrSelectedPages(90); }, QStringLiteral("Rotated page right 90°"),
         Kind::rotatedPage, 0, 3},
        {"rotate one left", 3, 1, {1}, [](auto& s) { s.rotateCurrentOrSelectedPages(-90); }, QStringLiteral("Rotated page left 90°"),
         Kind::rotatedPage, 1, 3},
        {"rotate current without selection", 3, 2, {}, [](auto& s) { s.rotateCurrentOrSelectedPages(90); },
         QStringLiteral("Rotated page right 90°"), Kind::rotatedPage, 2, 3},
        {"rotate several", 3, 1, {0, 1, 2}, [](auto& s) { s.rotateCurrentOrSelectedPages(-90); }, QStringLiteral("Rotated 3 pages"),
         Kind::documentSnapshot, 1, 3},
        {"duplicate", 6, 4, {4}, [](auto& s) { s.duplicateCurrentPage(); }, QStringLiteral("Duplicated page 5"), Kind::documentSnapshot, 5, 7},
        {"delete the only page", 1, 0, {0}, [](auto& s) { s.deleteSelectedOrCurrentPage(); },
         QStringLiteral("Cannot delete the only remaining page."), std::nullopt, 0, 1},
        {"delete every page", 3, 0, {0, 1, 2}, [](auto& s) { s.deleteSelectedOrCurrentPage(); },
         QStringLiteral("Cannot delete the only remaining page."), std::nullopt, 0, 3},
        {"delete one", 3, 2, {1}, [](auto& s) { s.deleteSelectedOrCurrentPage(); }, QStringLiteral("Deleted page"), Kind::documentSnapshot, 1, 2},
        {"delete two", 5, 4, {0, 3}, [](auto& s) { s.deleteSelectedOrCurrentPage(); }, QStringLiteral("Deleted 2 pages"),
         Kind::documentSnapshot, 2, 3},
        {"insert", 3, 1, {1}, [](auto& s) { s.insertBlankPageAfterCurrent(); }, QStringLiteral("Inserted blank page"), Kind::documentSnapshot, 2, 4},
        {"merge one page", 2, 0, {0}, [&](auto& s) { s.mergeExternalPDF(aPath); }, QStringLiteral("Merged 1 page from a.pdf"),
         Kind::documentSnapshot, 1, 3},
        {"merge three pages", 2, 1, {1}, [&](auto& s) { s.mergeExternalPDF(bPath); }, QStringLiteral("Merged 3 pages from b.pdf"),
         Kind::documentSnapshot, 2, 5},
        {"merge something else", 2, 0, {0}, [&](auto& s) { s.mergeExternalPDF(notPDFPath); },
         QStringLiteral("Could not open PDF to merge. It is not a PDF file."),
         std::nullopt, 0, 2},
        {"merge a missing file", 2, 0, {0}, [&](auto& s) { s.mergeExternalPDF(folder.filePath(QStringLiteral("gone.pdf"))); },
         QStringLiteral("Could not open PDF to merge. The file does not exist."), std::nullopt, 0, 2},
        {"move", 4, 0, {0}, [](auto& s) { s.reorderPage(0, 3); }, QStringLiteral("Moved page 1 to position 4"), Kind::documentSnapshot, 3, 4},
        {"move onto itself", 4, 2, {2}, [](auto& s) { s.reorderPage(2, 2); }, std::nullopt, std::nullopt, 2, 4},
        // Nothing changed: no record, no dirty flag, and a failure rather than a success text.
        {"move from outside", 4, 0, {0}, [](auto& s) { s.reorderPage(7, 1); }, QStringLiteral("Could not move page 8."), std::nullopt, 0, 4},
        {"move to outside", 4, 0, {0}, [](auto& s) { s.reorderPage(1, 4); }, QStringLiteral("Could not move page 2."), std::nullopt, 0, 4},
        {"duplicate a page that is not there", 3, 0, {0},
         [](auto& s) {
             // Index 9 on a three-page document is taken as set; the row expects 9 as the current
             // page afterwards.
             s.setCurrentPageIndex(9);
             s.duplicateCurrentPage();
         },
         QStringLiteral("Could not duplicate page 10."), std::nullopt, 9, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeSession(c.pages, c.current, c.selected);
        // An older edit that was undone: snapshots empty the redo list, refusals keep it.
        session->pushUndo(TrelkUndoRecord::rotatedPage(0, 90));
        // The record alone does not turn the page. The page is rotated by hand so that it matches
        // the record before undo runs.
        session->document()->pageAtIndex(0).setRotation(90);
        session->undo();
        // These resets happen after the setup, so only the command under test can change the flag,
        // the text or the revision.
        session->setDirty(false);
        session->setStatusMessage(std::nullopt);
        const qint64 revision = session->documentRevision();

        c.operation(*session);
        EXPECT_EQ(session->statusMessage(), c.message);
        EXPECT_EQ(session->pageCount(), c.expectedPages);
        EXPECT_EQ(session->currentPageIndex(), c.expectedCurrent);
        // A recorded command leaves exactly one undo record, an empty redo stack, a dirty tab and
        // a higher revision. A refused command leaves both stacks, the clean flag and the revision
        // as they were.
        if (c.record) {
            ASSERT_EQ(session->undoStack().size(), 1u);
            EXPECT_EQ(session->undoStack().back().kind(), *c.record);
            EXPECT_TRUE(session->redoStack().empty());
            EXPECT_TRUE(session->isDirty());
            EXPECT_GT(session->documentRevision(), revision);
        } else {
            EXPECT_TRUE(session->undoStack().empty());
            EXPECT_EQ(session->redoStack().size(), 1u);
            EXPECT_FALSE(session->isDirty());
            EXPECT_EQ(session->documentRevision(), revision);
        }
    }
}

// After a page command the selection is the page shown alone (after a deletion too, whose selected
// pages are gone); after its undo, the page that was current before it.
TEST_F(PageOperations, TheSelectionIsThePageShownAfterACommandAndItsUndo)
{
    struct Case {
        const char* name;
        std::function<void(TrelkDocumentSession&)> command;
        std::set<int> selectedAfter;
    };
    // Each row starts from six pages with index 2 current and selected. Removing {0, 1, 2, 3}
    // leaves two pages, so the selection becomes {1}. Removing {2, 4, 5} leaves three pages, and
    // the selection stays at {2}. Moving index 4 to 0 selects {0}, where the moved page lands.
    const std::vector<Case> cases = {
        {"duplicate", [](auto& s) { s.duplicateCurrentPage(); }, {3}},
        {"insert", [](auto& s) { s.insertBlankPageAfterCurrent(); }, {3}},
        {"merge", [&](auto& s) { s.mergeExternalPDF(bPath); }, {3}},
        {"move", [](auto& s) { s.reorderPage(4, 0); }, {0}},
        {"delete", [](auto& s) { s.deleteSelectedOrCurrentPage(); }, {2}},
        {"delete two", [](auto& s) {
             s.setSelectedPageIndices({1, 2});
             s.deleteSelectedOrCurrentPage();
         }, {2}},
        {"delete the last pages", [](auto& s) {
             s.setSelectedPageIndices({2, 4, 5});
             s.deleteSelectedOrCurrentPage();
         }, {2}},
        {"delete the pages before the current one", [](auto& s) {
             s.setSelectedPageIndices({0, 1, 2, 3});
             s.deleteSelectedOrCurrentPage();
         }, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = makeSession(6, 2, {2});
        c.command(*session);
        EXPECT_EQ(session->selectedPageIndices(), c.selectedAfter);
        // Later notifications keep it.
        session->notifyDocumentChanged(false);
        EXPECT_EQ(session->selectedPageIndices(), c.selectedAfter);
        // Undo makes index 2 current, selected and shown again, whatever the command changed.
        session->undo();
        EXPECT_EQ(session->currentPageIndex(), 2);
        EXPECT_EQ(session->selectedPageIndices(), std::set<int>{2});
        EXPECT_EQ(view.shownPage, session->document()->pageAtIndex(2));
    }
}

// One selected page is rotated even though page 0 is current. The record holds its index and the
// signed step, and the view is asked to lay out once.
TEST_F(PageOperations, SingleRotationRecordsThePageAndDelta)
{
    auto session = makeSession(3, 0, {2});
    session->rotateCurrentOrSelectedPages(90);
    const auto* record = session->undoStack().back().as<TrelkUndoRecord::RotatedPage>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pageIndex, 2);
    EXPECT_EQ(record->deltaDegrees, 90);
    EXPECT_EQ(session->document()->pageAtIndex(2).rotation(), 90);
    EXPECT_EQ(view.layoutCount, 1);
}

// Rotation wraps at 360: page 0 starts at 270, and +90 takes it to 0, while -90 on page 1 gives
// 270. Turning all three pages by 90 then gives {90, 0, 90}. Undo runs last-in first-out: the
// three-page turn is reversed first, then page 1's turn, then page 0's, which ends at {270, 0, 0}.
TEST_F(PageOperations, RotationsWrapAndAreWrittenAndUndone)
{
    auto session = makeSession(3, 0, {0});
    session->document()->pageAtIndex(0).setRotation(270);
    session->rotateCurrentOrSelectedPages(90);
    session->setSelectedPageIndices({1});
    session->rotateCurrentOrSelectedPages(-90);
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_EQ(TestDocuments::pageRotations(session->filePath()), (std::vector<int>{0, 270, 0}));

    session->setSelectedPageIndices({0, 1, 2});
    session->setCurrentPageIndex(2);
    session->rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_EQ(TestDocuments::pageRotations(session->filePath()), (std::vector<int>{90, 0, 90}));

    // Moving to page 0 first shows that undo restores the page that was current when the command
    // ran, not the page current at undo time.
    session->setCurrentPageIndex(0);
    session->undo();
    EXPECT_EQ(session->currentPageIndex(), 2) << "back on the page that was current before";
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_EQ(TestDocuments::pageRotations(session->filePath()), (std::vector<int>{0, 270, 0}));
    session->undo();
    session->undo();
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_EQ(TestDocuments::pageRotations(session->filePath()), (std::vector<int>{270, 0, 0}));
}

// The highlight made on page 0 is copied to the duplicate as a separate annotation. Removing the
// copy's only highlight and saving leaves the original's highlight, whose contents read "Page 1".
TEST_F(PageOperations, DuplicatedPageKeepsItsOwnHighlight)
{
    auto session = makeSession(2, 0, {0});
    PDFPage original = session->document()->pageAtIndex(0);
    // applyTextMarkupToCurrentSelection marks the fake view's selection, which here covers page
    // 0's first text line.
    view.selection = original.selectionForRect(TestDocuments::lineBand(0));
    ASSERT_TRUE(session->applyTextMarkupToCurrentSelection(MarkupTool::highlight));
    session->duplicateCurrentPage();
    ASSERT_EQ(session->pageCount(), 3);
    EXPECT_EQ(session->currentPageIndex(), 1);
    EXPECT_EQ(view.shownPage, session->document()->pageAtIndex(1));

    ASSERT_TRUE(session->saveInPlace());
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(session->filePath()));

    // Deleting the copy's highlight, as the canvas does, leaves the original's.
    PDFPage copy = session->document()->pageAtIndex(1);
    ASSERT_EQ(copy.annotations().size(), 1u);
    const PDFAnnotation copied = copy.annotations().front();
    copy.removeAnnotation(copied);
    session->pushUndo(TrelkUndoRecord::removedAnnotation(copy, copied));
    ASSERT_TRUE(session->saveInPlace());
    auto reopened = PDFDocument::openFile(session->filePath());
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->pageAtIndex(1).annotations().empty());
    ASSERT_EQ(reopened->pageAtIndex(0).annotations().size(), 1u);
    EXPECT_EQ(reopened->pageAtIndex(0).annotations().front().contents(), QStringLiteral("Page 1"));
}

// Moving index 0 to 3 changes page order in the saved file, and the view shows the moved page at
// its new index. Undo restores the original labels.
TEST_F(PageOperations, MovingThePageReordersTheFile)
{
    auto session = makeSession(4, 0, {0});
    session->reorderPage(0, 3);
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_EQ(TestDocuments::extractedText(session->filePath()), QStringLiteral("Page 2 Page 3 Page 4 Page 1"));
    EXPECT_EQ(view.shownPage, session->document()->pageAtIndex(3));
    session->undo();
    EXPECT_EQ(pageLabels(*session->document()), (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2"), QStringLiteral("Page 3"),
                                                              QStringLiteral("Page 4")}));
}

// b.pdf's three pages go in after index 0, ahead of the old second page. b's second page, now
// index 2, keeps its sticky note in the saved file. b.pdf's bytes must not change.
TEST_F(PageOperations, MergeBringsThePagesWithTheirAnnotations)
{
    auto session = makeSession(2, 0, {0});
    const QByteArray sourceBytes = test::readFile(bPath);
    session->mergeExternalPDF(bPath);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Merged 3 pages from b.pdf"));
    EXPECT_EQ(pageLabels(*session->document()), (QStringList{QStringLiteral("Page 1"), QStringLiteral("B one"), QStringLiteral("B two"),
                                                              QStringLiteral("B three"), QStringLiteral("Page 2")}));
    ASSERT_TRUE(session->saveInPlace());
    auto reopened = PDFDocument::openFile(session->filePath());
    ASSERT_EQ(reopened->pageAtIndex(2).annotations().size(), 1u);
    EXPECT_EQ(reopened->pageAtIndex(2).annotations().front().contents(), QStringLiteral("From b"));
    EXPECT_EQ(test::readFile(bPath), sourceBytes) << "the merged file is only read";
}

// All three pages of the merged file are copied, counted in the status text and placed after the
// session's only page.
TEST_F(PageOperations, MergeCopiesAndCountsEveryPageWhateverItsAnnotationListHolds)
{
    const QString junkPath = test::writeFile(folder.filePath(QStringLiteral("junk.pdf")), test::junkAnnotationsPDF());
    auto session = makeSession(1, 0, {0});
    session->mergeExternalPDF(junkPath);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Merged 3 pages from junk.pdf"));
    EXPECT_EQ(pageLabels(*session->document()).join(QLatin1Char(' ')), QStringLiteral("Page 1 Page 1 Page 2 Page 3"));
}

// Deleting index 1 removes crossReferencedMarker from the QDF bytes and drops the field values
// from three to two. Undo must save objects equal to the untouched file, and redo must save
// objects equal to the deleted state.
TEST_F(PageOperations, DeletingAPageTakesAwayWhatPointsAtItAndUndoPutsItBack)
{
    auto session = std::make_unique<TrelkDocumentSession>(PDFDocument::fromData(test::crossReferencedPDF()),
                                                          folder.filePath(QStringLiteral("linked.pdf")));
    session->setPageView(&view);
    const QJsonObject original = savedObjects(*session);
    session->setCurrentPageIndex(1);
    session->setSelectedPageIndices({1});
    session->deleteSelectedOrCurrentPage();
    ASSERT_EQ(session->pageCount(), 2);
    // The newline inside the first label comes from that page's own text, not from the join.
    EXPECT_EQ(pageLabels(*session->document()).join(QLatin1Char(' ')), QStringLiteral("Page 1\nSection start Page 3"));
    const QJsonObject deleted = savedObjects(*session);
    EXPECT_FALSE(test::qdfBytes(session->filePath()).contains(test::crossReferencedMarker));
    EXPECT_EQ(test::qpdfFieldValues(session->filePath()).size(), 2u);

    session->undo();
    ASSERT_EQ(session->pageCount(), 3);
    // savedObjects saves again before it reads, so each comparison checks the file as written
    // after that undo or redo.
    EXPECT_EQ(savedObjects(*session), original);
    EXPECT_TRUE(test::qdfBytes(session->filePath()).contains(test::crossReferencedMarker));
    EXPECT_EQ(test::qpdfFieldValues(session->filePath()).size(), 3u);

    session->redo();
    EXPECT_EQ(savedObjects(*session), deleted);
    EXPECT_FALSE(test::qdfBytes(session->filePath()).contains(test::crossReferencedMarker));
}

// A copy may add form fields or optional content groups. The counts after it include both copies:
// a form merged into a form gives 4 fields, and two layered files give 4 layers. Undo and redo
// must reproduce each state's saved objects exactly.
TEST_F(PageOperations, CopiesThatAddFieldsAndLayersUndoAndRedoExactly)
{
    struct Case {
        const char* name;
        QByteArray document;
        QByteArray merged; // none: duplicate the page
        int fieldsAfter;
        int layersAfter; // listed in the optional content settings
    };
    const std::vector<Case> cases = {
        {"merge a form into a form", test::formPDF("Alice"), test::formPDF("Bob"), 4, 0},
        {"duplicate a page with fields", test::formPDF("Alice"), {}, 4, 0},
        {"merge a layered file into a document without layers", TestDocuments::textPDF({{"Plain"}}), test::layeredPDF("B"), 0, 2},
        {"merge a layered file into a layered one", test::layeredPDF("A"), test::layeredPDF("B"), 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = std::make_unique<TrelkDocumentSession>(PDFDocument::fromData(c.document), folder.filePath(QStringLiteral("target.pdf")));
        session->setPageView(&view);
        const QJsonObject original = savedObjects(*session);
        if (c.merged.isEmpty())
            session->duplicateCurrentPage();
        else
            session->mergeExternalPDF(test::writeFile(folder.filePath(QStringLiteral("merged.pdf")), c.merged));
        ASSERT_EQ(session->pageCount(), 2);
        const QJsonObject copied = savedObjects(*session);
        EXPECT_EQ(static_cast<int>(test::qpdfFieldValues(session->filePath()).size()), c.fieldsAfter);
        const test::QpdfObjects objects(session->filePath());
        // The catalog's /OCProperties and its /OCGs are resolved in case they are indirect. The
        // form rows expect a count of 0.
        const QJsonObject properties = objects.resolve(objects.catalog().value(QStringLiteral("/OCProperties"))).toObject();
        EXPECT_EQ(objects.resolve(properties.value(QStringLiteral("/OCGs"))).toArray().size(), c.layersAfter);

        session->undo();
        EXPECT_EQ(savedObjects(*session), original);
        session->redo();
        EXPECT_EQ(savedObjects(*session), copied);
    }
}

// This session has no file path. The blank page inserted after index 0 must match the 595 by 842
// box of the numbered pages and carry no text.
TEST_F(PageOperations, InsertedBlankPageMatchesTheCurrentPageSize)
{
    auto session = std::make_unique<TrelkDocumentSession>(TestDocuments::numberedDocument(2, QSizeF(595, 842)));
    session->insertBlankPageAfterCurrent();
    EXPECT_EQ(session->document()->pageAtIndex(1).boundsForBox().size(), QSizeF(595, 842));
    EXPECT_TRUE(session->document()->pageAtIndex(1).string().trimmed().isEmpty());
}

// Five pages, current 3, selected {0, 3}: deleting leaves Page 2, Page 3 and Page 5. Undo restores
// all five in order with index 3 current, and redo removes the same two pages.
TEST_F(PageOperations, UndoAfterAPageCommandRestoresTheWholeDocument)
{
    auto session = makeSession(5, 3, {0, 3});
    session->deleteSelectedOrCurrentPage();
    ASSERT_EQ(session->pageCount(), 3);
    session->undo();
    EXPECT_EQ(session->pageCount(), 5);
    EXPECT_EQ(session->currentPageIndex(), 3);
    EXPECT_EQ(pageLabels(*session->document()).join(QLatin1Char(' ')), QStringLiteral("Page 1 Page 2 Page 3 Page 4 Page 5"));
    session->redo();
    EXPECT_EQ(pageLabels(*session->document()).join(QLatin1Char(' ')), QStringLiteral("Page 2 Page 3 Page 5"));
}
