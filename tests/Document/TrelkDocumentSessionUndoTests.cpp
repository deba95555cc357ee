/*
 * Tests the document session's undo and redo histories. Text markup taken from a page view's
 * selection becomes one record, and records for annotation additions, moves and removals, page
 * rotations, page edits, document replacements and metadata edits can be undone and redone. The
 * dirty flag follows whether the document matches the last save. The fixture builds a session over
 * a three-page text document whose path lies in a temporary folder, and attaches a fake page view
 * that the session reads a selection from and asks to redraw. Tests mostly change pages directly
 * and then push the matching record through pushUndo, so the record describes a change that has
 * already happened.
 */
#include "Annotations/TrelkAnnotationFactory.h"
#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// The same three texts sit on every page; highlight i is compared against entry i, so the order
// here is the order annotations are expected in.
const QStringList lines = {QStringLiteral("Alpha line one"), QStringLiteral("Bravo line two"), QStringLiteral("Charlie line three")};

// Reads the page of the live document in its annotation order and keeps only the annotations of
// the given subtype; an empty subtype keeps every annotation on the page.
std::vector<PDFAnnotation> annotationsOf(const TrelkDocumentSession& session, int pageIndex, const QString& subtype = {})
{
    std::vector<PDFAnnotation> result;
    for (const PDFAnnotation& annotation : session.document()->pageAtIndex(pageIndex).annotations()) {
        if (subtype.isEmpty() || annotation.type() == subtype)
            result.push_back(annotation);
    }
    return result;
}

// Reopens the file from disk so that checks see what saving wrote, not the in-memory document; a
// file that fails to open gives an empty list, so the size assertions that follow fail instead of
// dereferencing null.
std::vector<PDFAnnotation> annotationsInFile(const QString& path, int pageIndex)
{
    auto document = PDFDocument::openFile(path);
    return document ? document->pageAtIndex(pageIndex).annotations() : std::vector<PDFAnnotation>{};
}

// A session on a three-page document with three lines on each page and a page view that can
// hand over a text selection.
class SessionWithView : public ::testing::Test {
protected:
    // Tests that loop over cases call this again; assigning the unique_ptr destroys the previous
    // session, while the folder and the view stay the same and the new file path lands in the same
    // folder.
    void SetUp() override
    {
        session = std::make_unique<TrelkDocumentSession>(TestDocuments::textDocument({lines, lines, lines}), folder.filePath(QStringLiteral("doc.pdf")));
        session->setPageView(&view);
    }

    // Puts the selection for the band of lines first to last into the fake view, where
    // applyTextMarkupToCurrentSelection reads it; (0, 0, 2) covers all three lines and yields
    // three highlights.
    void selectLines(int pageIndex, int first, int last)
    {
        view.selection = session->document()->pageAtIndex(pageIndex).selectionForRect(TestDocuments::linesBand(first, last));
    }

    // The square goes onto the page before the addedAnnotations record is pushed, so undo removes
    // an annotation that is really there. Tests later move or compare the returned handle, and
    // they observe undo through it.
    PDFAnnotation addSquare(int pageIndex, const QRectF& bounds)
    {
        PDFPage page = session->document()->pageAtIndex(pageIndex);
        PDFAnnotation square = TrelkAnnotationFactory::makeShape(bounds, false, Qt::blue, 2);
        page.addAnnotation(square);
        session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
        return square;
    }

    // Shorthand for the lambdas in the dirty-state test, which capture this and have no session
    // argument of their own.
    std::vector<PDFAnnotation> annotationsOf0() const { return annotationsOf(*session, 0); }

    // Members are destroyed in reverse order, so the session goes before the view it points at and
    // before the folder that holds its file.
    QTemporaryDir folder;
    FakePageView view;
    std::unique_ptr<TrelkDocumentSession> session;
};

} // namespace

// One markup call over three lines must produce one addedAnnotations record for three annotations.
// Undo and redo then move all three at once, and the saved file keeps their subtype, contents and
// translucency.
TEST_F(SessionWithView, HighlightOfThreeLinesIsOneUndoStepAndSurvivesSaving)
{
    selectLines(0, 0, 2);
    ASSERT_TRUE(session->applyTextMarkupToCurrentSelection(MarkupTool::highlight));
    EXPECT_FALSE(view.selection.has_value()) << "the selection is cleared";
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Applied Highlight"));
    ASSERT_EQ(session->undoStack().size(), 1u);
    EXPECT_EQ(session->undoStack().back().kind(), TrelkUndoRecord::Kind::addedAnnotations);
    EXPECT_TRUE(session->isDirty());

    const auto highlights = annotationsOf(*session, 0, PDFAnnotationSubtype::highlight);
    ASSERT_EQ(highlights.size(), 3u);
    // With no swatch chosen, the highlight colour is expected to come from the first highlight
    // swatch; only its red channel is compared.
    const MarkupColorSwatch gold = MarkupColorSwatch::highlightSwatches().front();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(highlights[static_cast<size_t>(i)].contents(), lines[i]);
        EXPECT_NEAR(highlights[static_cast<size_t>(i)].color().alphaF(), 0.55, 0.005);
        EXPECT_NEAR(highlights[static_cast<size_t>(i)].color().redF(), gold.red, 0.005);
    }

    session->undo();
    EXPECT_TRUE(annotationsOf(*session, 0).empty());
    EXPECT_EQ(session->redoStack().size(), 1u);
    // Undo must ask the view to redraw; the fake view counts those requests.
    EXPECT_GT(view.needsDisplayCount, 0);
    session->redo();
    const auto restored = annotationsOf(*session, 0, PDFAnnotationSubtype::highlight);
    ASSERT_EQ(restored.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(restored[static_cast<size_t>(i)].contents(), lines[i]) << "redo adds them back in order";

    // The file is written into the fixture's temporary folder and then reopened from disk, so the
    // checks read what saving wrote.
    ASSERT_TRUE(session->saveInPlace());
    const auto saved = annotationsInFile(session->filePath(), 0);
    ASSERT_EQ(saved.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(saved[static_cast<size_t>(i)].type(), PDFAnnotationSubtype::highlight);
        EXPECT_EQ(saved[static_cast<size_t>(i)].contents(), lines[i]);
        EXPECT_NEAR(saved[static_cast<size_t>(i)].color().alphaF(), 0.55, 0.005);
    }
}

// Underline takes its colour from the chosen ink swatch, here the one at index 1, at full opacity,
// unlike the 0.55 alpha of a highlight.
TEST_F(SessionWithView, UnderlineTakesTheInkColour)
{
    session->setInkSwatch(MarkupColorSwatch::inkSwatches().at(1));
    selectLines(1, 1, 1);
    ASSERT_TRUE(session->applyTextMarkupToCurrentSelection(MarkupTool::underline));
    const auto underlines = annotationsOf(*session, 1, PDFAnnotationSubtype::underline);
    ASSERT_EQ(underlines.size(), 1u);
    const MarkupColorSwatch crimson = MarkupColorSwatch::inkSwatches().at(1);
    EXPECT_NEAR(underlines.front().color().redF(), crimson.red, 0.005);
    EXPECT_NEAR(underlines.front().color().alphaF(), 1.0, 0.005);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Applied Underline"));
}

// Every refusal must return false and leave the view's selection as it was. After all cases there
// are still no annotations and no record, the revision is 0 and there is no status message.
TEST_F(SessionWithView, MarkupRefusalsChangeNothing)
{
    const PDFPage page = session->document()->pageAtIndex(0);
    // The only line in this selection is 0.5 points tall, which the session is expected to reject
    // as too short to mark.
    const PDFSelection thinOnly({PDFSelectionLine{page, QRectF(72, 700, 60, 0.5), QStringLiteral("thin")}});
    struct Case {
        const char* name;
        MarkupTool tool;
        std::optional<PDFSelection> selection;
    };
    const std::vector<Case> cases = {
        {"select tool", MarkupTool::select, page.selectionForRect(TestDocuments::lineBand(0))},
        {"ink tool", MarkupTool::ink, page.selectionForRect(TestDocuments::lineBand(0))},
        {"no selection", MarkupTool::highlight, std::nullopt},
        {"selection without text", MarkupTool::highlight, PDFSelection()},
        {"no line tall enough", MarkupTool::highlight, thinOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.selection = c.selection;
        EXPECT_FALSE(session->applyTextMarkupToCurrentSelection(c.tool));
        EXPECT_EQ(view.selection.has_value(), c.selection.has_value()) << "the selection stays";
    }
    EXPECT_TRUE(annotationsOf(*session, 0).empty());
    EXPECT_TRUE(session->undoStack().empty());
    EXPECT_EQ(session->documentRevision(), 0);
    EXPECT_FALSE(session->statusMessage().has_value());

    // A session with no page view has no selection to read, so markup fails there too.
    TrelkDocumentSession withoutView(TestDocuments::textDocument({lines}));
    EXPECT_FALSE(withoutView.applyTextMarkupToCurrentSelection(MarkupTool::highlight));
}

// The selection's page belongs to another document: the session must refuse, and it must not add
// annotations to that other document either.
TEST_F(SessionWithView, SelectionFromAnotherDocumentMarksNothing)
{
    auto other = TestDocuments::textDocument({lines});
    view.selection = other->pageAtIndex(0).selectionForRect(TestDocuments::lineBand(0));
    EXPECT_FALSE(session->applyTextMarkupToCurrentSelection(MarkupTool::highlight));
    EXPECT_TRUE(other->pageAtIndex(0).annotations().empty());
    EXPECT_TRUE(session->undoStack().empty());
}

// Two squares are undone in turn, and one redo brings back the first. A new edit then clears the
// redo stack, so the next redo does nothing and the second square stays gone.
TEST_F(SessionWithView, HistoriesBehaveAsStacks)
{
    const PDFAnnotation first = addSquare(0, QRectF(100, 100, 50, 50));
    const PDFAnnotation second = addSquare(0, QRectF(200, 100, 50, 50));
    session->undo();
    session->undo();
    EXPECT_TRUE(annotationsOf(*session, 0).empty());
    session->redo();
    ASSERT_EQ(session->undoStack().size(), 1u);
    ASSERT_EQ(session->redoStack().size(), 1u);
    EXPECT_EQ(annotationsOf(*session, 0).size(), 1u);
    EXPECT_EQ(annotationsOf(*session, 0).front().uniqueName(), first.uniqueName());
    addSquare(1, QRectF(100, 100, 20, 20));
    EXPECT_TRUE(session->redoStack().empty()) << "a new edit discards what could be redone";
    session->redo();
    EXPECT_EQ(annotationsOf(*session, 0).size(), 1u);
    EXPECT_TRUE(session->document()->pageAtIndex(0).annotationWithUniqueName(second.uniqueName()).isNull());
}

// Three moves are recorded, each holding its previous and next bounds. Three undos bring the
// square back to positions[0], and the redos then step through positions 1, 2 and 3 in the order
// the records were made.
TEST_F(SessionWithView, RedoAppliesRecordsAgainInTheOrderTheyWereMade)
{
    PDFPage page = session->document()->pageAtIndex(2);
    PDFAnnotation square = addSquare(2, QRectF(100, 100, 40, 40));
    const std::vector<QRectF> positions = {QRectF(100, 100, 40, 40), QRectF(150, 100, 40, 40), QRectF(150, 200, 40, 40),
                                           QRectF(150, 200, 80, 60)};
    for (size_t i = 1; i < positions.size(); ++i) {
        square.setBounds(positions[i]);
        // The record is pushed after setBounds, with positions[i - 1] as the bounds to return to
        // on undo.
        session->pushUndo(TrelkUndoRecord::movedAnnotation(page, square, positions[i - 1], positions[i]));
    }
    for (int step = 0; step < 3; ++step)
        session->undo();
    EXPECT_EQ(square.bounds(), positions[0]);
    for (size_t i = 1; i < positions.size(); ++i) {
        session->redo();
        EXPECT_EQ(square.bounds(), positions[i]);
    }
    // Undo of a move goes back to exactly the recorded bounds, wherever the annotation is now.
    square.setBounds(QRectF(10, 10, 5, 5));
    // The square sits at (10, 10, 5, 5), a position no record knows, yet undoing the last move
    // (positions[2] to positions[3]) sets positions[2]; the record restores absolute bounds, not
    // an offset.
    session->undo();
    EXPECT_EQ(square.bounds(), positions[2]);
}

// With page 1 selected, rotating records that page index and a delta of 90; undo turns the page
// back to 0 and redo to 90 again.
TEST_F(SessionWithView, RotationRecordTurnsBackAndForth)
{
    session->setSelectedPageIndices({1});
    session->rotateCurrentOrSelectedPages(90);
    const auto* record = session->undoStack().back().as<TrelkUndoRecord::RotatedPage>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pageIndex, 1);
    EXPECT_EQ(record->deltaDegrees, 90);
    session->undo();
    EXPECT_EQ(session->document()->pageAtIndex(1).rotation(), 0);
    session->redo();
    EXPECT_EQ(session->document()->pageAtIndex(1).rotation(), 90);
}

// The session is dirty exactly when its document differs from the saved one, whatever the kind of
// the records that lead there and back.
TEST_F(SessionWithView, UndoAndRedoBackToTheSavedStateMakeTheTabClean)
{
    // Each case makes one change through a different kind of record, so the dirty rule is checked
    // for every kind.
    struct Edit {
        const char* name;
        std::function<void()> make;
    };
    const Edit edits[] = {
        {"added annotation", [this] { addSquare(0, QRectF(100, 100, 50, 50)); }},
        {"moved annotation",
         [this] {
             PDFAnnotation square = annotationsOf0().front();
             PDFPage page = session->document()->pageAtIndex(0);
             const QRectF old = square.bounds();
             square.setBounds(old.translated(20, 0));
             session->pushUndo(TrelkUndoRecord::movedAnnotation(page, square, old, square.bounds()));
         }},
        {"rotated page", [this] { session->rotateCurrentOrSelectedPages(90); }},
        {"page edit", [this] { session->duplicateCurrentPage(); }},
        {"replaced document",
         [this] {
             // Recorded first, then replaced: the replacement is the record's change.
             auto replacement = TestDocuments::numberedDocument(2);
             // Unlike the other cases, the record is pushed before the replacement happens; it
             // holds both the current document and the replacement.
             session->pushUndo(TrelkUndoRecord::documentReplacement(session->document(), replacement, 0, 0));
             session->replaceDocumentPreservingView(replacement, 0);
         }},
        {"metadata edit",
         [this] {
             const DocumentMetadata shown = DocumentMetadata::extract(*session->document(), 0);
             DocumentMetadata edited = shown;
             edited.title = QStringLiteral("Edited");
             // applyMetadata receives both the shown and the edited values, and only the title
             // differs between them.
             session->applyMetadata(shown, edited);
         }},
    };
    // Each case starts from a fresh session with a square and a save, so one record lies below the
    // saved state. Undo from the edit is clean, a second undo goes below the save and is dirty,
    // and the redos retrace this. After that, a new edit made once back at the saved state removes
    // the way forward to the case's edit.
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        // Calling SetUp again replaces the session, so the history of one case does not carry into
        // the next.
        SetUp();
        addSquare(0, QRectF(300, 300, 40, 40));
        ASSERT_TRUE(session->saveInPlace());
        ASSERT_FALSE(session->isDirty());
        edit.make();
        EXPECT_TRUE(session->isDirty());
        session->undo();
        EXPECT_FALSE(session->isDirty()) << "back at the saved state";
        session->undo();
        EXPECT_TRUE(session->isDirty()) << "before the saved state";
        session->redo();
        EXPECT_FALSE(session->isDirty());
        session->redo();
        EXPECT_TRUE(session->isDirty());
        // A new edit after an undo: the saved state can no longer be reached by redo.
        session->undo();
        // This edit is made at the saved state, so undoing it returns there and is clean; redoing
        // it moves away from the save again.
        addSquare(1, QRectF(100, 100, 30, 30));
        session->undo();
        EXPECT_FALSE(session->isDirty());
        session->redo();
        EXPECT_TRUE(session->isDirty());
    }
}

// Changes the history does not hold keep the document dirty until it is saved, wherever undo and
// redo go; a record that no longer fits the document does the same.
TEST_F(SessionWithView, ChangesOutsideTheHistoryKeepTheTabDirtyUntilSaved)
{
    // The square is recorded after the save, and then a change that no record holds is reported.
    // From then on neither undo nor redo reaches a clean state until the next save.
    ASSERT_TRUE(session->saveInPlace());
    addSquare(0, QRectF(100, 100, 50, 50));
    // A later event: the change is not the square's.
    QCoreApplication::processEvents();
    // Passing true reports a content change and makes the session dirty; the false at the end of
    // this test leaves it clean.
    session->notifyDocumentChanged(true);
    session->undo();
    EXPECT_TRUE(session->isDirty());
    session->redo();
    EXPECT_TRUE(session->isDirty());
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_FALSE(session->isDirty());
    // After the second save, undoing the square moves away from the saved content and is dirty;
    // the redo returns to the saved state.
    session->undo();
    EXPECT_TRUE(session->isDirty());
    session->redo();

    // A replacement that no record describes.
    session->replaceDocumentPreservingView(TestDocuments::numberedDocument(1), 0);
    session->undo();
    EXPECT_TRUE(session->isDirty());
    session->redo();
    EXPECT_TRUE(session->isDirty());

    // Unlocking reads the document; it changes nothing.
    session->setDirty(false);
    session->notifyDocumentChanged(false);
    EXPECT_FALSE(session->isDirty());
}

// Edit identifiers are unique across documents: an edit of another document is never found here.
TEST_F(SessionWithView, ARecordOfAnotherDocumentsEditIsDroppedFromBothHistories)
{
    // recordEdit gives the other document's edit a nonzero identifier. Pushed here as a pageEdit,
    // that record cannot be matched. Undo then drops it from both stacks, keeps the same
    // three-page document, marks the session dirty, advances the revision by one and reports a
    // status message.
    auto other = TestDocuments::numberedDocument(3);
    const quint64 edit = other->recordEdit([&] { other->removePageAtIndex(0); });
    ASSERT_NE(edit, 0u);
    session->pushUndo(TrelkUndoRecord::pageEdit(edit, 0, 0));
    const auto document = session->document();
    const qint64 revision = session->documentRevision();
    // Clearing the flag first shows that the failed undo itself makes the session dirty.
    session->setDirty(false);
    session->undo();
    EXPECT_TRUE(session->undoStack().empty());
    EXPECT_TRUE(session->redoStack().empty());
    EXPECT_EQ(session->document(), document);
    EXPECT_TRUE(session->isDirty());
    EXPECT_EQ(session->documentRevision(), revision + 1);
    EXPECT_EQ(session->pageCount(), 3);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("The last change could not be undone. The document holds no record of the change."));
}

// Page commands change the document on screen in place: undoing one keeps the document, and the
// older highlight record still finds its annotation by page and name.
TEST_F(SessionWithView, HighlightUndoneAfterAPageCommandLeavesTheDocumentOnScreen)
{
    // A highlight followed by a rotation of pages 0 and 1. Undoing the rotation keeps the same
    // document object, so the highlight record still finds its annotation. The save after both
    // undos writes a page without annotations.
    selectLines(0, 0, 0);
    ASSERT_TRUE(session->applyTextMarkupToCurrentSelection(MarkupTool::highlight));
    session->setSelectedPageIndices({0, 1});
    session->rotateCurrentOrSelectedPages(90);
    ASSERT_EQ(session->undoStack().size(), 2u);
    const auto document = session->document();

    session->undo(); // the rotation, in place
    EXPECT_EQ(session->document(), document);
    EXPECT_EQ(session->document()->pageAtIndex(0).rotation(), 0);
    ASSERT_EQ(annotationsOf(*session, 0).size(), 1u);

    session->undo(); // the highlight
    EXPECT_TRUE(annotationsOf(*session, 0).empty());
    ASSERT_TRUE(session->saveInPlace());
    EXPECT_TRUE(annotationsInFile(session->filePath(), 0).empty());

    // And back again.
    session->redo();
    ASSERT_EQ(annotationsOf(*session, 0).size(), 1u);
    EXPECT_EQ(annotationsOf(*session, 0).front().contents(), lines[0]);
    session->redo();
    EXPECT_EQ(session->document()->pageAtIndex(1).rotation(), 90);
    ASSERT_EQ(annotationsOf(*session, 0).size(), 1u);
}

// A note is added and then removed, each with its own record, and a duplicated page puts a
// snapshot record on top. Undoing the removal must copy the note into the document that undoing
// the snapshot leaves on screen, found on page 1 by its unique name, with contents and user name
// kept.
TEST_F(SessionWithView, RemovedAnnotationIsRestoredIntoTheDocumentOnScreen)
{
    PDFPage page = session->document()->pageAtIndex(1);
    PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(300, 300), QStringLiteral("Keep me"));
    note.setUserName(QStringLiteral("Reviewer"));
    page.addAnnotation(note);
    session->pushUndo(TrelkUndoRecord::addedAnnotations({{page, note}}));
    const QString name = note.uniqueName();
    page.removeAnnotation(note);
    session->pushUndo(TrelkUndoRecord::removedAnnotation(page, note));
    session->duplicateCurrentPage(); // a snapshot on top
    // Duplicating one page of three gives four; undoing the duplicate must return to three.
    ASSERT_EQ(session->pageCount(), 4);

    session->undo(); // duplicate: the document is replaced
    ASSERT_EQ(session->pageCount(), 3);
    session->undo(); // removal: the note comes back, copied into the current document
    const PDFAnnotation restored = session->document()->pageAtIndex(1).annotationWithUniqueName(name);
    ASSERT_FALSE(restored.isNull());
    EXPECT_EQ(restored.contents(), QStringLiteral("Keep me"));
    EXPECT_EQ(restored.userName(), QStringLiteral("Reviewer"));

    session->redo(); // removal again
    EXPECT_TRUE(session->document()->pageAtIndex(1).annotationWithUniqueName(name).isNull());
    session->undo();
    EXPECT_FALSE(session->document()->pageAtIndex(1).annotationWithUniqueName(name).isNull());
    session->undo(); // the addition
    EXPECT_TRUE(annotationsOf(*session, 1).empty());
}

// The move record holds the page of the document before a blank page is inserted. Undoing the
// insertion and then the move must still set the old bounds on the annotation of that name on page
// 2 of the document now on screen, and redo must set the new ones.
TEST_F(SessionWithView, MoveUndoneAfterASnapshotMovesTheAnnotationOnScreen)
{
    PDFAnnotation square = addSquare(2, QRectF(100, 100, 40, 40));
    const QString name = square.uniqueName();
    square.setBounds(QRectF(300, 300, 40, 40));
    session->pushUndo(TrelkUndoRecord::movedAnnotation(session->document()->pageAtIndex(2), square, QRectF(100, 100, 40, 40),
                                                       QRectF(300, 300, 40, 40)));
    session->insertBlankPageAfterCurrent();
    session->undo();
    session->undo();
    const PDFAnnotation onScreen = session->document()->pageAtIndex(2).annotationWithUniqueName(name);
    ASSERT_FALSE(onScreen.isNull());
    EXPECT_EQ(onScreen.bounds(), QRectF(100, 100, 40, 40));
    session->redo();
    EXPECT_EQ(session->document()->pageAtIndex(2).annotationWithUniqueName(name).bounds(), QRectF(300, 300, 40, 40));
}

// A replacement swaps the very documents back and forth; what was edited on either side is a
// record of its own, undone before the swap and redone after it.
TEST_F(SessionWithView, ReplacementStepsSwapTheDocumentsAndKeepTheEditsOnEitherSide)
{
    // Three records: a title edit of the original, the replacement, and a title and author edit of
    // the replacement. Undo walks back through them, and the replacement step brings back the very
    // original object with its earlier edit. Three redos restore the replacement with its edits,
    // while the original keeps the title given before the replacement.
    const auto original = session->document();
    const std::optional<QString> originalTitle = original->documentAttributes().title;
    DocumentMetadata before = DocumentMetadata::extract(*original, 0);
    DocumentMetadata titled = before;
    titled.title = QStringLiteral("Before the replacement");
    ASSERT_TRUE(session->applyMetadata(before, titled));
    auto replacement = TestDocuments::numberedDocument(2);
    session->pushUndo(TrelkUndoRecord::documentReplacement(original, replacement, 0, 0));
    session->replaceDocumentPreservingView(replacement, 0);
    const DocumentMetadata shown = DocumentMetadata::extract(*replacement, 0);
    DocumentMetadata edited = shown;
    edited.title = QStringLiteral("Edited title");
    edited.author = QStringLiteral("Someone");
    ASSERT_TRUE(session->applyMetadata(shown, edited));
    ASSERT_EQ(session->undoStack().size(), 3u);

    session->undo(); // the edit of the replacement
    EXPECT_EQ(session->document(), replacement);
    EXPECT_FALSE(session->document()->documentAttributes().author.has_value());
    // The revision is read between the two undos; the replacement undo is expected to advance it
    // by two.
    const qint64 revision = session->documentRevision();
    session->undo(); // the replacement
    EXPECT_EQ(session->document(), original) << "the very document that was replaced comes back";
    EXPECT_EQ(session->document()->documentAttributes().title, QStringLiteral("Before the replacement"));
    EXPECT_EQ(session->documentRevision(), revision + 2);
    session->undo(); // the edit before it
    EXPECT_EQ(session->document()->documentAttributes().title, originalTitle);
    EXPECT_FALSE(session->statusMessage().has_value());

    for (int step = 0; step < 3; ++step)
        session->redo();
    EXPECT_EQ(session->document(), replacement);
    EXPECT_EQ(session->document()->documentAttributes().title, QStringLiteral("Edited title"));
    EXPECT_EQ(session->document()->documentAttributes().author, QStringLiteral("Someone"));
    EXPECT_EQ(original->documentAttributes().title, QStringLiteral("Before the replacement"));
}

// The target page is clamped to the new page count: 9 with three pages gives 2 and -4 gives 0.
// Without a target, the current page is kept and clamped, so current 2 with two pages gives 1. In
// each case the view gets the new document and is shown that page.
TEST_F(SessionWithView, ReplacingTheDocumentKeepsTheViewsPlace)
{
    struct Case {
        int pages;
        int current;
        std::optional<int> target;
        int expectedCurrent;
    };
    const std::vector<Case> cases = {
        {3, 0, 9, 2},
        {3, 2, -4, 0},
        {3, 1, std::nullopt, 1},
        {2, 2, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        session->setCurrentPageIndex(c.current);
        auto replacement = TestDocuments::numberedDocument(c.pages);
        session->replaceDocumentPreservingView(replacement, c.target);
        EXPECT_EQ(session->document(), replacement);
        EXPECT_EQ(view.document, replacement);
        EXPECT_EQ(session->currentPageIndex(), c.expectedCurrent);
        EXPECT_EQ(view.shownPage, replacement->pageAtIndex(c.expectedCurrent));
        EXPECT_TRUE(session->isDirty());
    }
    // A document without pages: the view shows it, the notification keeps the current page.
    session->setCurrentPageIndex(1);
    // A document with no pages leaves no valid index to clamp to, and the current page stays at 1.
    auto empty = std::make_shared<PDFDocument>();
    session->replaceDocumentPreservingView(empty, 0);
    EXPECT_EQ(view.document, empty);
    EXPECT_EQ(session->currentPageIndex(), 1);
}

// Without a view the target is not applied: with five pages, current page 3 stays 3 even though 0
// was asked for, and replacing with two pages only clamps it to 1.
TEST(TrelkDocumentSessionUndo, ReplacingWithoutAViewOnlyClampsTheCurrentPage)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(5));
    session.setCurrentPageIndex(3);
    session.replaceDocumentPreservingView(TestDocuments::numberedDocument(5), 0);
    EXPECT_EQ(session.currentPageIndex(), 3);
    session.replaceDocumentPreservingView(TestDocuments::numberedDocument(2), 0);
    EXPECT_EQ(session.currentPageIndex(), 1);
}

// Undo and redo on empty stacks must leave the revision at 0 and the session clean.
TEST(TrelkDocumentSessionUndo, EmptyHistoriesDoNothing)
{
    TrelkDocumentSession session(TestDocuments::numberedDocument(1));
    session.undo();
    session.redo();
    EXPECT_EQ(session.documentRevision(), 0);
    EXPECT_FALSE(session.isDirty());
}
