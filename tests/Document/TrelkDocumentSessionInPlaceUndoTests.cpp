/*
 * Tests that page commands, annotation edits, merges, form-field and metadata edits undo and redo
 * in place, returning the session's document to exactly its state at each point of its history.
 * livingDocumentPDF hand-assembles a four-page PDF with an outline, a form field, unnamed and
 * same-named annotations and partly unreadable /Info, which the InPlaceUndo fixture may
 * re-encrypt. States are captured by stateOf (through a written copy read by mutool) or
 * walkStateOf (in process), recorded on the way forward and compared after each undo and redo.
 * Further tests cover page handles, outline entries, annotation names, revisions, record size and
 * pages from another thread's document.
 */
#include "Annotations/TrelkAnnotationFactory.h"
#include "Document/FakePageView.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "PDF/PDFError.h"
#include "PDF/PDFFormWidget.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <thread>

using namespace trelk;

namespace {

// Each page's content shows "Page N" in /F1 at 24 points, so every page's extracted text and
// rendering differ from the others.
QByteArray pageContent(int number)
{
    return test::streamObject({}, QByteArray("BT /F1 24 Tf 72 700 Td (Page ") + QByteArray::number(number) + ") Tj ET");
}

// Four pages with text, an outline into pages 1, 3 and 4 (one entry through a GoTo action), a form
// field, annotations without a name and two sharing one, and document information the program
// cannot read in full (a name value and a date that does not parse).
QByteArray livingDocumentPDF()
{
    // Left open so each page appends its own /Contents and /Annots and closes the dictionary. The
    // references assume objects numbered from 1 in list order: pages are 3 to 6, the font is 7,
    // contents 8 to 11 and /Info 12.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> >> ";
    // Object 20 is listed in /AcroForm /Fields and is also the second page's widget annotation.
    // Objects 17 and 19 share the /NM (twin), while 18 has no name.
    return test::assemblePDF(
        {
            "<< /Type /Catalog /Pages 2 0 R /Outlines 13 0 R /AcroForm << /Fields [20 0 R] /DR << /Font << /Helv 7 0 R >> >> "
            "/DA (/Helv 12 Tf 0 g) >> >>",
            "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
            page + "/Contents 8 0 R /Annots [17 0 R 18 0 R] >>",
            page + "/Contents 9 0 R /Annots [19 0 R 20 0 R] >>",
            page + "/Contents 10 0 R >>",
            page + "/Contents 11 0 R >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            pageContent(1),
            pageContent(2),
            pageContent(3),
            pageContent(4),
            "<< /Title (Living) /Trapped /False /CreationDate (D:garbage) /Custom (kept) >>",
            "<< /Type /Outlines /First 14 0 R /Last 16 0 R /Count 3 >>",
            "<< /Title (First) /Parent 13 0 R /Next 15 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
            "<< /Title (Third) /Parent 13 0 R /Prev 14 0 R /Next 16 0 R /Dest [5 0 R /Fit] >>",
            "<< /Title (Fourth) /Parent 13 0 R /Prev 15 0 R /A << /S /GoTo /D [6 0 R /XYZ 0 700 0] >> >>",
            "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /NM (twin) /P 3 0 R >>",
            "<< /Type /Annot /Subtype /Text /Rect [300 300 324 324] /Contents (No name) /P 3 0 R >>",
            "<< /Type /Annot /Subtype /Square /Rect [150 150 250 250] /C [0 0 1] /NM (twin) /P 4 0 R >>",
            "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (Value) /Rect [72 500 300 530] /P 4 0 R "
            "/DA (/Helv 12 Tf 0 g) >>",
        },
        "/Info 12 0 R");
}

// Flattens the outline depth first into "label>pageIndex;" pairs, with "none" where an entry has
// no destination, so a whole outline compares as one string. For the living document this gives
// "First>0;Third>2;Fourth>3;".
QString outlineText(const std::vector<PDFOutline>& entries)
{
    QString text;
    for (const PDFOutline& entry : entries) {
        text += entry.label.value_or(QString()) + QLatin1Char('>')
            + (entry.destination ? QString::number(entry.destination->pageIndex) : QStringLiteral("none")) + QLatin1Char(';');
        text += outlineText(entry.children);
    }
    return text;
}

// Everything a reader sees of the document, and the raw /Info as mutool reads it from a saved copy.
struct DocumentState {
    // One small image per page, so a change in any page's look or in the page count makes two
    // states unequal.
    std::vector<QImage> renderings;
    QStringList texts;
    QStringList annotations;
    QString outline;
    // The /Info dictionary as mutool prints it from a written file, so entries are compared as
    // stored, including the unparsed date and the custom key.
    QString information;

    // The defaulted comparison checks all five members, so a step that alters any of them makes
    // the states differ.
    bool operator==(const DocumentState&) const = default;
};

// Each annotation of the page: kind, name, text and bounds.
QString annotationsText(const PDFPage& page)
{
    QString annotations;
    // Each annotation adds "type name contents x y width height|" in page order, so a removed,
    // renamed, moved or reordered annotation changes the string.
    for (const PDFAnnotation& annotation : page.annotations()) {
        const QRectF b = annotation.bounds();
        annotations += QStringLiteral("%1 %2 %3 %4 %5 %6 %7|")
                           .arg(annotation.type(), annotation.uniqueName(), annotation.contents())
                           .arg(b.x())
                           .arg(b.y())
                           .arg(b.width())
                           .arg(b.height());
    }
    return annotations;
}

// Rendering at a quarter scale keeps the images small while still showing rotations and drawn
// marks.
DocumentState stateOf(const PDFDocument& document, const QString& scratchPath, const QString& password)
{
    DocumentState state;
    for (const PDFPage& page : document.pages()) {
        state.renderings.push_back(page.render(0.25));
        state.texts.append(page.string());
        state.annotations.append(annotationsText(page));
    }
    if (const auto root = document.outlineRoot())
        state.outline = outlineText(root->children);
    // mutool reads a file, not the in-memory document, so each state is written to the same
    // scratch path, overwriting the previous one.
    EXPECT_NO_THROW(document.write(scratchPath));
    QStringList arguments = {QStringLiteral("show")};
    // An empty password marks a plain document, and mutool then runs without -p.
    if (!password.isEmpty())
        arguments << QStringLiteral("-p") << password;
    arguments << scratchPath << QStringLiteral("trailer/Info");
    state.information = test::runTool(QStringLiteral("mutool"), arguments);
    return state;
}

// A named edit: the name labels SCOPED_TRACE and failure messages, and run applies the edit. The
// first test requires one undo record per step; the random walk lets a step push none.
struct Step {
    const char* name;
    std::function<void(TrelkDocumentSession&)> run;
};

// Looks the page up in the session's current document on every call, so a step sees the result of
// earlier steps and of any document replacement.
PDFPage pageOf(TrelkDocumentSession& session, int index)
{
    return session.document()->pageAtIndex(index);
}

// The bool parameter says whether the living document is encrypted and is read only by the TEST_P.
// The TEST_F tests share just the folder, merge file, password and view.
class InPlaceUndo : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Writes a two-page document with a sticky note on its first page to other.pdf, so every
        // merge brings in pages that carry both text and an annotation.
        mergePath = folder.filePath(QStringLiteral("other.pdf"));
        auto other = TestDocuments::textDocument({{QStringLiteral("Other one")}, {QStringLiteral("Other two")}});
        PDFPage otherPage = other->pageAtIndex(0);
        PDFAnnotation note = TrelkAnnotationFactory::makeStickyNote(QPointF(200, 200), QStringLiteral("From the other file"));
        otherPage.addAnnotation(note);
        ASSERT_NO_THROW(other->write(mergePath));
    }

    // Returns the parsed living document, or when encrypted a copy written with both passwords,
    // read back and unlocked with the user password. Null means parsing, reopening or unlocking
    // failed, which callers assert against.
    std::shared_ptr<PDFDocument> livingDocument(bool encrypted)
    {
        auto document = PDFDocument::fromData(livingDocumentPDF());
        if (!document || !encrypted)
            return document;
        PDFWriteOptions options;
        options.encrypt = true;
        options.userPassword = password;
        options.ownerPassword = QStringLiteral("owner secret");
        auto locked = PDFDocument::fromData(document->dataRepresentation(options));
        if (!locked || !locked->unlock(password))
            return nullptr;
        return locked;
    }

    // A temporary folder per test keeps each test's scratch, merge and saved files apart.
    QTemporaryDir folder;
    QString mergePath;
    const QString password = QStringLiteral("user secret");
    // Attached only in the parameterized test through setPageView, so view calls made by the
    // session during its steps land here.
    FakePageView view;
};

} // namespace

TEST_P(InPlaceUndo, EveryPageCommandInterleavedWithAnnotationEditsUndoesAndRedoesExactly)
{
    const bool encrypted = GetParam();
    auto document = livingDocument(encrypted);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 4);
    TrelkDocumentSession session(document, folder.filePath(QStringLiteral("living.pdf")));
    session.setPageView(&view);
    const QString scratch = folder.filePath(QStringLiteral("scratch.pdf"));
    // mutool and qpdf need the user password to read the encrypted variant; empty means none is
    // passed.
    const QString passwordForTools = encrypted ? password : QString();

    // Eleven steps, each pushing one record, mix annotation edits with page commands. Records for
    // marks must therefore stay valid after pages rotate, duplicate, vanish, appear and move.
    const std::vector<Step> steps = {
        {"add a square", [](TrelkDocumentSession& s) {
             PDFPage page = pageOf(s, 1);
             PDFAnnotation square = TrelkAnnotationFactory::makeShape(QRectF(60, 60, 80, 50), false, Qt::darkGreen, 2);
             page.addAnnotation(square);
             s.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
         }},
        {"rotate one page", [](TrelkDocumentSession& s) {
             s.setSelectedPageIndices({1});
             s.rotateCurrentOrSelectedPages(90);
         }},
        {"rotate several pages", [](TrelkDocumentSession& s) {
             s.setSelectedPageIndices({0, 2, 3});
             s.rotateCurrentOrSelectedPages(-90);
         }},
        {"move the square", [](TrelkDocumentSession& s) {
             PDFPage page = pageOf(s, 1);
             // The square from the first step was appended, so it is the last annotation on page
             // index 1, after that page's own square and the form widget.
             PDFAnnotation square = page.annotations().back();
             const QRectF before = square.bounds();
             // The square is moved before the record is pushed; the record carries both rectangles
             // so undo can restore `before`.
             square.setBounds(before.translated(100, 200));
             s.pushUndo(TrelkUndoRecord::movedAnnotation(page, square, before, square.bounds()));
         }},
        {"duplicate a page", [](TrelkDocumentSession& s) {
             s.setCurrentPageIndex(1);
             s.duplicateCurrentPage();
         }},
        {"delete pages with outline entries", [](TrelkDocumentSession& s) {
             // After the duplicate, the pages are the first, the second, its copy, the third and
             // the fourth. Indices 0 and 3 are the pages that the First and Third outline entries
             // lead to, and three pages remain.
             s.setSelectedPageIndices({0, 3});
             s.deleteSelectedOrCurrentPage();
         }},
        {"remove a note", [](TrelkDocumentSession& s) {
             PDFPage page = pageOf(s, 0);
             // Removes the first square listed on page 0, then returns at once, so the annotation
             // list is not read again after it changes.
             for (const PDFAnnotation& annotation : page.annotations()) {
                 if (annotation.type() == PDFAnnotationSubtype::square) {
                     page.removeAnnotation(annotation);
                     s.pushUndo(TrelkUndoRecord::removedAnnotation(page, annotation));
                     return;
                 }
             }
             FAIL() << "no square on the page";
         }},
        {"insert a blank page", [](TrelkDocumentSession& s) {
             s.setCurrentPageIndex(0);
             s.insertBlankPageAfterCurrent();
         }},
        {"merge a file", [this](TrelkDocumentSession& s) {
             s.setCurrentPageIndex(2);
             s.mergeExternalPDF(mergePath);
         }},
        {"move a page", [](TrelkDocumentSession& s) { s.reorderPage(0, 4); }},
        {"mark a merged page", [](TrelkDocumentSession& s) {
             PDFPage page = pageOf(s, 2);
             PDFAnnotation square = TrelkAnnotationFactory::makeShape(QRectF(300, 400, 60, 60), true, Qt::red, 1);
             page.addAnnotation(square);
             s.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
         }},
    };

    // states[k] is the state after k steps: states[0] is the untouched document, and undoing step
    // i must give back states[i].
    std::vector<DocumentState> states{stateOf(*document, scratch, passwordForTools)};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t depth = session.undoStack().size();
        step.run(session);
        // Exactly one record per step keeps undo depth and the states index in step.
        ASSERT_EQ(session.undoStack().size(), depth + 1) << "each step is one record";
        states.push_back(stateOf(*session.document(), scratch, passwordForTools));
        // A step that changed nothing visible would let an undo that does nothing pass unnoticed,
        // so each step must show a change.
        ASSERT_FALSE(states.back() == states[states.size() - 2]) << "the step changed nothing";
    }
    // Compares the shared pointers, not contents: page commands must modify the same document
    // object rather than swap in a new one.
    EXPECT_EQ(session.document(), document) << "page commands change the document in place";

    // Counts i down from steps.size() - 1 to 0; testing i-- > 0 stops before the unsigned index
    // wraps below zero.
    for (size_t i = steps.size(); i-- > 0;) {
        SCOPED_TRACE(std::string("undo of ") + steps[i].name);
        session.undo();
        ASSERT_TRUE(stateOf(*session.document(), scratch, passwordForTools) == states[i]);
    }
    EXPECT_FALSE(session.canUndo());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(std::string("redo of ") + steps[i].name);
        session.redo();
        ASSERT_TRUE(stateOf(*session.document(), scratch, passwordForTools) == states[i + 1]);
    }
    // Back half way and forward again: records keep fitting whatever the order.
    for (int i = 0; i < 5; ++i)
        session.undo();
    // Five undos from the end of eleven steps must land on states[6], and five redos must come
    // back to the last state, so records still apply after a full undo and redo pass.
    EXPECT_TRUE(stateOf(*session.document(), scratch, passwordForTools) == states[steps.size() - 5]);
    for (int i = 0; i < 5; ++i)
        session.redo();
    EXPECT_TRUE(stateOf(*session.document(), scratch, passwordForTools) == states.back());
    EXPECT_EQ(session.document(), document);
    // The scratch file holds the last written state, so qpdf checks the file made from the final
    // document.
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(scratch, passwordForTools));
}

// Names the two instances Plain and Encrypted instead of numbering them.
INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, InPlaceUndo, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

// Page handles taken before any edit must come back as the same pages, not equal copies, after
// undo and redo, and index() must follow moves.
TEST_F(InPlaceUndo, PageHandlesKeepNamingTheirPagesThroughUndoAndRedo)
{
    TrelkDocumentSession session(livingDocument(false));
    const PDFPage second = pageOf(session, 1);
    const PDFPage first = pageOf(session, 0);

    session.setSelectedPageIndices({1});
    session.rotateCurrentOrSelectedPages(90);
    session.undo();
    EXPECT_EQ(second.index(), 1);
    EXPECT_EQ(second, pageOf(session, 1));
    EXPECT_EQ(second.rotation(), 0);

    session.setSelectedPageIndices({0, 1});
    session.deleteSelectedOrCurrentPage();
    // A deleted page's handle reports index -1 while the page is out of the document.
    EXPECT_EQ(first.index(), -1);
    session.undo();
    EXPECT_EQ(first, pageOf(session, 0)) << "the deleted page itself comes back";
    EXPECT_EQ(second, pageOf(session, 1));

    // Of four pages, moving index 0 to index 3 makes the first page the last.
    session.reorderPage(0, 3);
    EXPECT_EQ(first.index(), 3);
    session.undo();
    EXPECT_EQ(first.index(), 0);
    session.redo();
    EXPECT_EQ(first.index(), 3);
}

// Moving a page keeps the outline entries that lead to it; only deleting it drops them, until undo.
TEST_F(InPlaceUndo, MovingAPageKeepsItsOutlineEntries)
{
    TrelkDocumentSession session(livingDocument(false));
    ASSERT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>0;Third>2;Fourth>3;"));
    session.reorderPage(0, 3);
    // Moving the first page to the end shifts the others down one: Third's page goes from 2 to 1
    // and Fourth's from 3 to 2, while First follows its page to 3.
    EXPECT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>3;Third>1;Fourth>2;"));
    session.reorderPage(3, 1);
    // Order is now p1 p2 p3 p0; moving index 3 to 1 gives p1 p0 p2 p3, so First leads to 1, Third
    // to 2 and Fourth to 3.
    EXPECT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>1;Third>2;Fourth>3;"));
    session.undo();
    session.undo();
    EXPECT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>0;Third>2;Fourth>3;"));

    session.setSelectedPageIndices({0, 3});
    session.deleteSelectedOrCurrentPage();
    // Deleting the pages of First and Fourth keeps those entries but without destinations, and
    // Third's page shifts from 2 to 1.
    EXPECT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>none;Third>1;Fourth>none;"));
    session.undo();
    EXPECT_EQ(outlineText(session.document()->outlineRoot()->children), QStringLiteral("First>0;Third>2;Fourth>3;"));
}

TEST_F(InPlaceUndo, EveryAnnotationHasItsOwnNameFromTheStart)
{
    auto document = livingDocument(false);
    QStringList names;
    for (const PDFPage& page : document->pages()) {
        for (const PDFAnnotation& annotation : page.annotations()) {
            EXPECT_FALSE(annotation.uniqueName().isEmpty()) << annotation.type().toStdString();
            names.append(annotation.uniqueName());
        }
    }
    // Four annotations in all: the two squares, the text note and the widget.
    ASSERT_EQ(names.size(), 4);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 4) << "the two squares that shared a name no longer do";
    EXPECT_EQ(document->pageAtIndex(0).annotations().front().uniqueName(), QStringLiteral("twin")) << "the first keeps its name";

    // Undo of the second square's move moves that square, not its former twin.
    TrelkDocumentSession session(document);
    PDFPage page = pageOf(session, 1);
    // Page 1's first annotation is the square that shared the name twin; its record's before
    // rectangle is that square's original rect.
    PDFAnnotation square = page.annotations().front();
    square.setBounds(QRectF(10, 10, 20, 20));
    session.pushUndo(TrelkUndoRecord::movedAnnotation(page, square, QRectF(150, 150, 100, 100), QRectF(10, 10, 20, 20)));
    session.undo();
    EXPECT_EQ(square.bounds(), QRectF(150, 150, 100, 100));
    // The first page's square keeps its rect, so undo did not touch the square that shared the
    // other's former name.
    EXPECT_EQ(pageOf(session, 0).annotations().front().bounds(), QRectF(100, 100, 100, 100));
}

TEST_F(InPlaceUndo, ARecordThatFindsNothingSaysSoAndLeavesTheHistory)
{
    TrelkDocumentSession session(livingDocument(false));
    PDFPage page = pageOf(session, 2);
    PDFAnnotation square = TrelkAnnotationFactory::makeShape(QRectF(60, 60, 80, 50), false, Qt::blue, 2);
    page.addAnnotation(square);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
    // A move whose before and after are equal is still a record; it sits on top, so undo tries it
    // first.
    session.pushUndo(TrelkUndoRecord::movedAnnotation(page, square, QRectF(60, 60, 80, 50), QRectF(60, 60, 80, 50)));
    // Something outside the history takes the square away (and nothing keeps it for undo).
    page.removeAnnotation(square);
    const qint64 revision = session.documentRevision();

    session.undo();
    EXPECT_EQ(session.statusMessage(), QStringLiteral("The last change could not be undone."));
    // The move record that found nothing is dropped from the history, and the add record below it
    // stays.
    EXPECT_EQ(session.undoStack().size(), 1u);
    EXPECT_TRUE(session.redoStack().empty()) << "a record that did nothing is not offered for redo";
    // Even an undo that did nothing raises the revision by exactly one.
    EXPECT_EQ(session.documentRevision(), revision + 1);
}

// Undo of a page command leaves /Info alone, and a metadata edit changes only what it edits.
TEST_F(InPlaceUndo, DocumentInformationIsWrittenOnlyByAMetadataEdit)
{
    auto document = livingDocument(false);
    TrelkDocumentSession session(document, folder.filePath(QStringLiteral("info.pdf")));
    // Duplicating then undoing runs a page command both ways before the save, so the saved /Info
    // shows whether undo rewrote it.
    session.duplicateCurrentPage();
    session.undo();
    ASSERT_TRUE(session.saveInPlace());
    const QString afterUndo = test::runTool(QStringLiteral("mutool"), {QStringLiteral("show"), session.filePath(), QStringLiteral("trailer/Info")});
    EXPECT_TRUE(afterUndo.contains(QStringLiteral("/Trapped /False"))) << afterUndo.toStdString();
    EXPECT_TRUE(afterUndo.contains(QStringLiteral("(D:garbage)"))) << afterUndo.toStdString();

    PDFDocumentAttributes attributes = document->documentAttributes();
    EXPECT_FALSE(attributes.creationDate.has_value()) << "a date that does not parse is no date, not 1970";
    attributes.title = QStringLiteral("Renamed");
    // Only the title changes; the checks after saving expect /Trapped, the unparsed date and
    // /Custom to be written back as they were.
    document->setDocumentAttributes(attributes);
    ASSERT_TRUE(session.saveInPlace());
    const QString afterEdit = test::runTool(QStringLiteral("mutool"), {QStringLiteral("show"), session.filePath(), QStringLiteral("trailer/Info")});
    EXPECT_TRUE(afterEdit.contains(QStringLiteral("(Renamed)"))) << afterEdit.toStdString();
    EXPECT_TRUE(afterEdit.contains(QStringLiteral("/Trapped /False"))) << afterEdit.toStdString();
    EXPECT_TRUE(afterEdit.contains(QStringLiteral("(D:garbage)"))) << afterEdit.toStdString();
    EXPECT_TRUE(afterEdit.contains(QStringLiteral("/Custom (kept)"))) << afterEdit.toStdString();
}

TEST_F(InPlaceUndo, PagesOfAnotherThreadsDocumentAreRefused)
{
    std::shared_ptr<PDFDocument> foreign;
    PDFPage foreignPage;
    // The foreign document and its page are made on another thread, joined at once. Inserting or
    // merging them must throw PDFError and leave this document at one page.
    std::thread([&] {
        foreign = TestDocuments::numberedDocument(2);
        foreignPage = foreign->pageAtIndex(0);
    }).join();
    ASSERT_TRUE(foreign);
    auto document = TestDocuments::numberedDocument(1);
    EXPECT_THROW(document->insertPage(foreignPage, 0), PDFError);
    EXPECT_THROW(PDFDocumentEngine::mergeDocument(*foreign, *document), PDFError);
    EXPECT_EQ(document->pageCount(), 1);
}

// Views and caches keyed on revisions see undo and redo like any other change.
TEST_F(InPlaceUndo, UndoAndRedoRaiseTheRevisions)
{
    auto document = livingDocument(false);
    TrelkDocumentSession session(document);
    session.setSelectedPageIndices({0, 1});
    session.rotateCurrentOrSelectedPages(90);
    // Revisions taken after the rotation of pages 0 and 1, so the undo's effect on the whole
    // document and on an untouched page can be told apart.
    const quint64 revision = document->revision();
    const quint64 firstPage = document->pageRevision(0);
    const quint64 thirdPage = document->pageRevision(2);
    session.undo();
    EXPECT_GT(document->revision(), revision);
    EXPECT_NE(document->pageRevision(0), firstPage);
    EXPECT_EQ(document->pageRevision(2), thirdPage) << "a page the edit did not touch keeps its revision";
    const quint64 afterUndo = document->revision();
    session.redo();
    EXPECT_GT(document->revision(), afterUndo);

    session.setSelectedPageIndices({1});
    session.deleteSelectedOrCurrentPage();
    const quint64 afterDelete = document->revision();
    session.undo();
    EXPECT_GT(document->revision(), afterDelete);
}

// A page command's record holds its steps, not a copy of the document: a few hundred bytes whatever
// the document weighs.
TEST_F(InPlaceUndo, APageCommandsRecordHoldsOnlyItsSteps)
{
    TrelkDocumentSession session(livingDocument(false));
    // Size of the whole written document, the yardstick for the record-size bounds below.
    const qint64 documentBytes = session.document()->dataRepresentation().size();
    const struct {
        const char* name;
        std::function<void(TrelkDocumentSession&)> run;
    } commands[] = {
        {"rotate two pages", [](TrelkDocumentSession& s) { s.setSelectedPageIndices({0, 2}); s.rotateCurrentOrSelectedPages(90); }},
        {"delete two pages", [](TrelkDocumentSession& s) { s.setSelectedPageIndices({1, 3}); s.deleteSelectedOrCurrentPage(); }},
        {"move a page", [](TrelkDocumentSession& s) { s.reorderPage(0, 3); }},
        {"duplicate a page", [](TrelkDocumentSession& s) { s.setCurrentPageIndex(1); s.duplicateCurrentPage(); }},
    };
    // Each command is undone before the next, so the undo stack holds one record at a time and
    // back() is that command's record.
    for (const auto& command : commands) {
        command.run(session);
        ASSERT_EQ(session.undoStack().size(), 1u) << command.name;
        const auto* record = session.undoStack().back().as<TrelkUndoRecord::DocumentSnapshot>();
        ASSERT_NE(record, nullptr) << command.name;
        ASSERT_NE(record->pageEdit, 0u) << command.name;
        // Neither whole-document pointer is set: a page command's record keeps only its page edit
        // id.
        EXPECT_TRUE(!record->beforeDocument && !record->afterDocument) << command.name;
        // editBytes reports what the document keeps for this edit id, which must be above zero,
        // under 1 KB and under a quarter of the document's size.
        const qint64 held = session.document()->editBytes(record->pageEdit);
        EXPECT_GT(held, 0) << command.name;
        EXPECT_LT(held, 1024) << command.name;
        EXPECT_LT(held, documentBytes / 4) << command.name;
        session.undo();
        ASSERT_TRUE(session.undoStack().empty()) << command.name;
    }
    // Id 0 and an id never issued both report zero bytes.
    EXPECT_EQ(session.document()->editBytes(0), 0);
    EXPECT_EQ(session.document()->editBytes(999999), 0);
}

namespace {

// XMP packet set on each walk's document, so WalkState's xmp member has a packet to compare
// through metadata edits and stripping.
const QByteArray walkPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    " <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
    "  <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Living</rdf:li></rdf:Alt></dc:title>\n"
    "  <dc:creator><rdf:Seq><rdf:li>Walker</rdf:li></rdf:Seq></dc:creator>\n"
    " </rdf:Description>\n"
    "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";

// What a reader sees of the document, read in process: each page's look, text, rotation, marks and
// field values, the outline, the information and the XMP packet.
struct WalkState {
    std::vector<QImage> looks;
    QStringList pages;
    QString outline;
    QString information;
    std::optional<QByteArray> xmp;

    bool operator==(const WalkState&) const = default;
};

// Reads everything in process instead of writing a file and running a tool as stateOf does. Each
// page's text, rotation, annotations and field values are folded into one string.
WalkState walkStateOf(const PDFDocument& document)
{
    WalkState state;
    for (const PDFPage& page : document.pages()) {
        state.looks.push_back(page.render(0.1));
        QString text = page.string() + QStringLiteral("|%1|").arg(page.rotation()) + annotationsText(page);
        for (const PDFFormWidget& widget : page.formWidgets())
            text += widget.fieldName + QLatin1Char('=') + widget.value + QLatin1Char(';');
        state.pages.append(text);
    }
    if (const auto root = document.outlineRoot())
        state.outline = outlineText(root->children);
    const PDFDocumentAttributes a = document.documentAttributes();
    // Absent values print as "-" and present ones in brackets, so an empty title "[]" differs from
    // no title.
    const auto shown = [](const std::optional<QString>& value) { return value ? QLatin1Char('[') + *value + QLatin1Char(']') : QStringLiteral("-"); };
    state.information = QStringList{shown(a.title), shown(a.author), shown(a.subject), shown(a.creator), shown(a.producer),
                                    a.keywords ? a.keywords->join(QLatin1Char(',')) : QStringLiteral("-"),
                                    a.creationDate ? a.creationDate->toString(Qt::ISODate) : QStringLiteral("-")}
                            .join(QLatin1Char('|'));
    // Other /Info entries are appended as key=value in the map's iteration order.
    for (auto it = a.otherEntries.cbegin(); it != a.otherEntries.cend(); ++it)
        state.information += QLatin1Char('|') + it.key() + QLatin1Char('=') + it.value();
    state.xmp = document.xmpMetadata();
    return state;
}

} // namespace

// Random walks of edits of every kind (marks, page commands, merges, form fields, metadata edits
// and stripping, a replacement of the whole document) mixed with undos and redos: after each undo
// and redo the document is exactly as it was at that point of its history, and every record fits.
TEST_F(InPlaceUndo, RandomWalksThroughTheHistoryComeBackExactly)
{
    // A hundred walks of forty steps each.
    constexpr int walks = 100;
    constexpr int stepsPerWalk = 40;
    const QString scratch = folder.filePath(QStringLiteral("walk.pdf"));
    for (int walk = 0; walk < walks; ++walk) {
        SCOPED_TRACE(testing::Message() << "walk " << walk);
        // Seeding each walk with its number plus one makes every walk different yet repeatable, so
        // a failing walk can be rerun alone.
        std::mt19937 random(static_cast<unsigned>(walk) + 1);
        // below(n) gives 0 to n - 1, or 0 when n is zero or negative, so a pick from an empty
        // range never takes a remainder by zero.
        const auto below = [&](int bound) { return bound > 0 ? static_cast<int>(random() % static_cast<unsigned>(bound)) : 0; };
        auto document = livingDocument(false);
        ASSERT_TRUE(document);
        document->setXMPMetadata(walkPacket);
        TrelkDocumentSession session(document);

        const std::vector<Step> edits = {
            {"add a square", [&](TrelkDocumentSession& s) {
                 PDFPage page = pageOf(s, below(s.pageCount()));
                 PDFAnnotation square = TrelkAnnotationFactory::makeShape(QRectF(40 + below(300), 40 + below(500), 50, 40), false, Qt::blue, 2);
                 page.addAnnotation(square);
                 s.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
             }},
            {"remove or move a square", [&](TrelkDocumentSession& s) {
                 // Acts on the first square of a random page; a page without squares pushes
                 // nothing, and the walk skips that edit.
                 PDFPage page = pageOf(s, below(s.pageCount()));
                 for (const PDFAnnotation& annotation : page.annotations()) {
                     if (annotation.type() != PDFAnnotationSubtype::square)
                         continue;
                     if (below(2) == 0) {
                         page.removeAnnotation(annotation);
                         s.pushUndo(TrelkUndoRecord::removedAnnotation(page, annotation));
                     } else {
                         PDFAnnotation moved = annotation;
                         const QRectF before = moved.bounds();
                         // Each offset is below(60) - 30, from -30 to 29, applied before the
                         // record is pushed.
                         moved.setBounds(before.translated(below(60) - 30, below(60) - 30));
                         s.pushUndo(TrelkUndoRecord::movedAnnotation(page, moved, before, moved.bounds()));
                     }
                     return;
                 }
             }},
            {"rotate", [&](TrelkDocumentSession& s) {
                 // A set, so picking the same page twice selects it once.
                 std::set<int> pages{below(s.pageCount())};
                 if (below(2) == 0)
                     pages.insert(below(s.pageCount()));
                 s.setSelectedPageIndices(pages);
                 s.rotateCurrentOrSelectedPages(below(2) == 0 ? 90 : -90);
             }},
            {"duplicate", [&](TrelkDocumentSession& s) {
                 s.setCurrentPageIndex(below(s.pageCount()));
                 s.duplicateCurrentPage();
             }},
            {"delete", [&](TrelkDocumentSession& s) {
                 s.setSelectedPageIndices({below(s.pageCount())});
                 s.deleteSelectedOrCurrentPage();
             }},
            {"insert", [&](TrelkDocumentSession& s) {
                 s.setCurrentPageIndex(below(s.pageCount()));
                 s.insertBlankPageAfterCurrent();
             }},
            {"merge", [&](TrelkDocumentSession& s) {
                 s.setCurrentPageIndex(below(s.pageCount()));
                 s.mergeExternalPDF(mergePath);
             }},
            {"move", [&](TrelkDocumentSession& s) { s.reorderPage(below(s.pageCount()), below(s.pageCount())); }},
            {"fill in the field", [&](TrelkDocumentSession& s) {
                 // Fills the first form widget found and returns; once the field's page is
                 // deleted, nothing is pushed.
                 for (PDFPage page : s.document()->pages()) {
                     for (const PDFFormWidget& widget : page.formWidgets()) {
                         const QString text = QStringLiteral("Typed %1").arg(below(1000));
                         // Goes through editFormField with a callback that sets the text on the
                         // target page; the text carries a random number from 0 to 999.
                         s.editFormField(page, [&](PDFPage& target) { return target.setFormFieldText(widget, text); });
                         return;
                     }
                 }
             }},
            {"edit the metadata", [&](TrelkDocumentSession& s) {
                 const DocumentMetadata shown = DocumentMetadata::extract(*s.document(), 0);
                 // Title and keywords are always set and the author half the time, to empty or a
                 // new name. applyMetadata receives both the shown and the edited metadata.
                 DocumentMetadata edited = shown;
                 edited.title = QStringLiteral("Title %1").arg(below(1000));
                 if (below(2) == 0)
                     edited.author = below(2) == 0 ? QString() : QStringLiteral("Author %1").arg(below(1000));
                 edited.keywords = QStringLiteral("k%1, k%2").arg(below(10)).arg(below(10));
                 s.applyMetadata(shown, edited);
             }},
            {"strip the metadata", [&](TrelkDocumentSession& s) { s.stripPrivateMetadata(); }},
            {"replace the document", [&](TrelkDocumentSession& s) {
                 // Builds a new document from the current bytes with page 0 turned, records the
                 // replacement and swaps it in. Unlike the other edits, this changes which
                 // document object the session holds.
                 auto replacement = PDFDocument::fromData(s.document()->dataRepresentation());
                 ASSERT_TRUE(replacement);
                 // (r + 180) % 360 keeps the rotation within 0 to 359: 270 becomes 90.
                 replacement->pageAtIndex(0).setRotation((replacement->pageAtIndex(0).rotation() + 180) % 360);
                 s.pushUndo(TrelkUndoRecord::documentReplacement(s.document(), replacement, 0, 0));
                 s.replaceDocumentPreservingView(replacement, 0);
             }},
        };

        // states[k] is the state with k records on the undo stack, so after any undo or redo the
        // stack size indexes the expected state.
        std::vector<WalkState> states{walkStateOf(*session.document())};
        // Fails on either failure message, then compares the document with the state for the
        // current undo depth; ASSERT_LT keeps that index in range.
        const auto expectState = [&](const char* what, int step) {
            EXPECT_NE(session.statusMessage(), QStringLiteral("The last change could not be undone.")) << what << " at step " << step;
            EXPECT_NE(session.statusMessage(), QStringLiteral("The change could not be redone.")) << what << " at step " << step;
            ASSERT_LT(session.undoStack().size(), states.size());
            ASSERT_TRUE(walkStateOf(*session.document()) == states[session.undoStack().size()]) << what << " at step " << step;
        };
        for (int step = 0; step < stepsPerWalk; ++step) {
            // A choice of 0 to 2 undoes when possible; otherwise a choice under 5 redoes when
            // possible, and every other case edits. For example, a choice of 1 with nothing to
            // undo but a redo available redoes.
            const int choice = below(10);
            if (choice < 3 && session.canUndo()) {
                session.undo();
                expectState("undo", step);
            } else if (choice < 5 && session.canRedo()) {
                session.redo();
                expectState("redo", step);
            } else {
                const Step& edit = edits[static_cast<size_t>(below(static_cast<int>(edits.size())))];
                const size_t position = session.undoStack().size();
                edit.run(session);
                if (session.undoStack().size() == position)
                    continue; // nothing to do on this document
                ASSERT_EQ(session.undoStack().size(), position + 1) << edit.name << " at step " << step;
                // A new edit drops the redo history, so states past the current depth are cut
                // first. At depth 3 with states 0 to 5, states keeps 0 to 3 and the new state
                // becomes states[4].
                states.resize(position + 1);
                states.push_back(walkStateOf(*session.document()));
            }
            // A fatal ASSERT inside an edit or expectState leaves only that function, so the walk
            // checks HasFatalFailure and stops.
            if (HasFatalFailure())
                return;
        }
        while (session.canUndo()) {
            session.undo();
            expectState("undo to the start", stepsPerWalk);
            if (HasFatalFailure())
                return;
        }
        // Undoing everything must give back the original document object, even after replacements
        // in between.
        EXPECT_EQ(session.document(), document);
        while (session.canRedo()) {
            session.redo();
            expectState("redo to the end", stepsPerWalk);
            if (HasFatalFailure())
                return;
        }
        // What the walk ends with is a sound file.
        if (walk % 10 == 0) {
            ASSERT_NO_THROW(session.document()->write(scratch));
            EXPECT_TRUE(TestDocuments::qpdfCheckPasses(scratch));
        }
    }
}
