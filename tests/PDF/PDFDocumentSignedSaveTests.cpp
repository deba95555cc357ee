// A signed file saved as an update of its own bytes keeps its signatures valid, and the update
// holds only what the document still reaches; a full rewrite, which moves the signed bytes, holds
// no signatures. The document knows whether the signed revision holds something it no longer does,
// and copies of a signed page never carry the signature.

#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFExportEngine.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "PDF/PDFFormWidget.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/OutputSearch.h"
#include "Support/SignedPDFs.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Always works on page 0 and adds a blue square, one annotation more each call.
void addSquare(PDFDocument& document, const QRectF& bounds)
{
    PDFPage page = document.pageAtIndex(0);
    PDFAnnotation square(bounds, PDFAnnotationSubtype::square);
    square.setColor(Qt::blue);
    page.addAnnotation(square);
}

int annotationCount(const QString& path)
{
    // Reads the saved file anew, so the count is what was written; -1 when openFile gives no
    // document tells that apart from a page with no annotations.
    auto document = PDFDocument::openFile(path);
    return document ? static_cast<int>(document->pageAtIndex(0).annotations().size()) : -1;
}

bool qpdfFindsNoError(const QString& path)
{
    // Starts at -1, so only an exit status of 0 given back through the pointer counts as no error.
    int exitCode = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    return exitCode == 0;
}

PDFAnnotation annotationNamed(const PDFDocument& document, const QString& uniqueName)
{
    // Returns the first match, searching pages in order; with no match the default annotation is
    // returned, which callers test with isNull().
    for (const PDFPage& page : document.pages()) {
        for (const PDFAnnotation& annotation : page.annotations()) {
            if (annotation.uniqueName() == uniqueName)
                return annotation;
        }
    }
    return {};
}

void removeAnnotationNamed(PDFDocument& document, const QString& uniqueName)
{
    const PDFAnnotation annotation = annotationNamed(document, uniqueName);
    // An ASSERT in a void helper only leaves the helper; the calling test records the failure but
    // goes on running.
    ASSERT_FALSE(annotation.isNull()) << uniqueName.toStdString();
    PDFPage page = annotation.page();
    // Removed through the annotation's own page, so the helper works whichever page holds the
    // name.
    ASSERT_TRUE(page.removeAnnotation(annotation));
}

void setField(PDFDocument& document, const QString& name, const QString& text)
{
    PDFPage page = document.pageAtIndex(0);
    // Searches only the form widgets on page 0 and fills the first whose field name matches.
    for (const PDFFormWidget& widget : page.formWidgets()) {
        if (widget.fieldName == name) {
            ASSERT_TRUE(page.setFormFieldText(widget, text));
            return;
        }
    }
    // Reached when page 0 has no field of that name; like the ASSERT above, it ends only this
    // helper.
    FAIL() << "no field " << name.toStdString();
}

PDFAnnotation addNote(PDFDocument& document, int pageIndex, const QString& text)
{
    PDFPage page = document.pageAtIndex(pageIndex);
    PDFAnnotation note(QRectF(400, 500, 24, 24), PDFAnnotationSubtype::text);
    note.setContents(text);
    page.addAnnotation(note);
    // Handed back so that a case can remove the very note it added.
    return note;
}

// How many signatures pdfsig finds, and how many of them are valid.
struct SignatureCount {
    int fields = 0;
    int valid = 0;
    int unsignedFields = 0;
};

SignatureCount countSignatures(const QString& path)
{
    const QString report = pdfsigReport(path);
    // Plain substring counts: if pdfsig words its report differently, each count falls to zero.
    return {static_cast<int>(report.count(QStringLiteral("Signature Field Name:"))),
            static_cast<int>(report.count(QStringLiteral("Signature Validation: Signature is Valid."))),
            static_cast<int>(report.count(QStringLiteral("The signature form field is not signed.")))};
}

// A change to the signed file with content, and whether the signed revision then holds something
// the document no longer does.
struct RemovalCase {
    const char* name;
    std::function<void(PDFDocument&)> change;
    // True when the signed revision holds something the document no longer does: a deleted page, a
    // removed or changed note, a cleared redaction mark, changed or stripped metadata, a changed
    // filled-in field.
    bool removes;
};

void PrintTo(const RemovalCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChangingASignedDocument : public ::testing::TestWithParam<RemovalCase> {};

} // namespace

TEST_P(ChangingASignedDocument, KnowsWhetherTheSignedRevisionKeepsWhatWasRemoved)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), signedPDFWithContent());
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    // Checked before the change, so a fixture that cannot be updated fails here and not in the
    // save below.
    ASSERT_TRUE(document->canSaveIncrementally());
    GetParam().change(*document);
    EXPECT_EQ(document->removedContentSinceOpening(), GetParam().removes);

    // Appended, the change keeps the signature whatever it removed.
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    // Whatever the case removed, the appended update must leave every signature valid and the file
    // sound for qpdf.
    document->saveToFile(saved, PDFSaveMethod::incrementalUpdate);
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(saved)) << pdfsigReport(saved).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(saved));
}

// The names note-1, mark-1, Empty and Name must exist in signedPDFWithContent(); a note added and
// removed again in the same session counts as no removal, since the signed revision never held it.
INSTANTIATE_TEST_SUITE_P(
    PDFDocumentSignedSave, ChangingASignedDocument,
    ::testing::Values(
        RemovalCase{"NothingChanged", [](PDFDocument&) {}, false},
        RemovalCase{"NoteAdded", [](PDFDocument& d) { addNote(d, 1, QStringLiteral("Added")); }, false},
        RemovalCase{"NoteAddedAndRemovedAgain",
                    [](PDFDocument& d) {
                        PDFAnnotation note = addNote(d, 1, QStringLiteral("Added"));
                        d.pageAtIndex(1).removeAnnotation(note);
                    },
                    false},
        RemovalCase{"EmptyFieldFilledIn", [](PDFDocument& d) { setField(d, QStringLiteral("Empty"), QStringLiteral("Now filled")); }, false},
        RemovalCase{"PageRotated", [](PDFDocument& d) { d.pageAtIndex(1).setRotation(90); }, false},
        RemovalCase{"PageDuplicated", [](PDFDocument& d) { PDFDocumentEngine::duplicatePage(d, 1); }, false},
        RemovalCase{"KeywordsAdded",
                    [](PDFDocument& d) {
                        PDFDocumentAttributes attributes = d.documentAttributes();
                        attributes.keywords = QStringList{QStringLiteral("signed")};
                        d.setDocumentAttributes(attributes);
                    },
                    false},
        RemovalCase{"PageDeleted", [](PDFDocument& d) { d.removePageAtIndex(1); }, true},
        RemovalCase{"NoteRemoved", [](PDFDocument& d) { removeAnnotationNamed(d, QStringLiteral("note-1")); }, true},
        RemovalCase{"NoteTextChanged",
                    [](PDFDocument& d) { annotationNamed(d, QStringLiteral("note-1")).setContents(QStringLiteral("Other text")); }, true},
        RemovalCase{"RedactionMarkCleared", [](PDFDocument& d) { removeAnnotationNamed(d, QStringLiteral("mark-1")); }, true},
        RemovalCase{"PrivateMetadataStripped", [](PDFDocument& d) { PDFExportEngine::stripPrivateMetadata(d); }, true},
        RemovalCase{"TitleChanged",
                    [](PDFDocument& d) {
                        PDFDocumentAttributes attributes = d.documentAttributes();
                        attributes.title = QStringLiteral("Another title");
                        d.setDocumentAttributes(attributes);
                    },
                    true},
        RemovalCase{"XMPRemoved", [](PDFDocument& d) { d.removeXMPMetadata(); }, true},
        RemovalCase{"FilledFieldChanged", [](PDFDocument& d) { setField(d, QStringLiteral("Name"), QStringLiteral("Bob")); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// What the engine's writer would put in the update of its own accord: every object changed since
// the document was read, whether the document still holds it or not.
struct LeftOverCase {
    const char* name;
    std::function<void(PDFDocument&)> change;
    const char* leftOverText;
};

void PrintTo(const LeftOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdatingASignedFile : public ::testing::TestWithParam<LeftOverCase> {};

TEST_P(UpdatingASignedFile, WritesOnlyWhatTheDocumentHolds)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDFWithContent();
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), original);
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    // Something that stays, so that there is an update to write.
    addNote(*document, 0, QStringLiteral("Kept note"));
    GetParam().change(*document);

    // Written over the very file it was opened from.
    document->saveToFile(path, PDFSaveMethod::incrementalUpdate);
    const QByteArray saved = readFile(path);
    // The update is taken as everything after the original bytes, which only means something when
    // those bytes are still the prefix; hence ASSERT and not EXPECT.
    ASSERT_TRUE(saved.startsWith(original));
    const QByteArray update = saved.mid(original.size());
    EXPECT_TRUE(update.contains("Kept note"));
    EXPECT_FALSE(update.contains(GetParam().leftOverText)) << update.toStdString();
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(path));
    auto reopened = PDFDocument::openFile(path);
    ASSERT_NE(reopened, nullptr);
    // Two pages: the fixture's own, and no page left over from the case that adds and removes one.
    EXPECT_EQ(reopened->pageCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    PDFDocumentSignedSave, UpdatingASignedFile,
    ::testing::Values(
        LeftOverCase{"NoteAddedAndRemoved",
                     [](PDFDocument& d) {
                         PDFAnnotation note = addNote(d, 1, QStringLiteral("Undone note"));
                         d.pageAtIndex(1).removeAnnotation(note);
                     },
                     "Undone note"},
        LeftOverCase{"NoteEditedThenRemoved",
                     [](PDFDocument& d) {
                         annotationNamed(d, QStringLiteral("note-1")).setContents(QStringLiteral("Edited before removal"));
                         removeAnnotationNamed(d, QStringLiteral("note-1"));
                     },
                     "Edited before removal"},
        LeftOverCase{"RedactionMarkAddedAndRemoved",
                     [](PDFDocument& d) {
                         PDFPage page = d.pageAtIndex(0);
                         PDFAnnotation mark(QRectF(72, 690, 200, 40), PDFAnnotationSubtype::redact);
                         mark.setContents(QStringLiteral("Mark made in error"));
                         page.addAnnotation(mark);
                         page.removeAnnotation(mark);
                     },
                     "Mark made in error"},
        LeftOverCase{"PageAddedAndRemoved",
                     [](PDFDocument& d) {
                         // Index 2 is the end of the two-page fixture, so the note goes on a page
                         // no remaining page refers to once the page is removed.
                         d.insertBlankPage(2, QSizeF(612, 792));
                         addNote(d, 2, QStringLiteral("Note on a page removed"));
                         d.removePageAtIndex(2);
                     },
                     "Note on a page removed"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// Where the pages of a signed file are copied to.
struct SignedCopyCase {
    const char* name;
    // Copies the signed page of `signedFile` and gives the document to save.
    std::function<std::shared_ptr<PDFDocument>(const QString& signedFile)> copy;
    // The valid signatures the saved file then holds: the original's, where it is part of it.
    int validSignatures;
};

void PrintTo(const SignedCopyCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopyingASignedPage : public ::testing::TestWithParam<SignedCopyCase> {};

} // namespace

TEST_P(CopyingASignedPage, GivesAnUnsignedField)
{
    QTemporaryDir folder;
    const QString signedFile = writeFile(folder.filePath(QStringLiteral("signed.pdf")), signedPDF());
    const std::shared_ptr<PDFDocument> document = GetParam().copy(signedFile);
    ASSERT_NE(document, nullptr);
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    // An update when the document can be saved as one, otherwise a full rewrite.
    document->saveToFile(saved, document->canSaveIncrementally() ? PDFSaveMethod::incrementalUpdate : PDFSaveMethod::fullRewrite);

    const SignatureCount signatures = countSignatures(saved);
    EXPECT_EQ(signatures.valid, GetParam().validSignatures) << pdfsigReport(saved).toStdString();
    // The signed fields must be exactly the valid ones, and the copied page must bring at least
    // one unsigned field.
    EXPECT_EQ(signatures.fields - signatures.unsignedFields, GetParam().validSignatures) << pdfsigReport(saved).toStdString();
    EXPECT_GE(signatures.unsignedFields, 1) << pdfsigReport(saved).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(saved));
    EXPECT_TRUE(extractedText(saved).contains(QStringLiteral("Signed page")));
}

INSTANTIATE_TEST_SUITE_P(
    PDFDocumentSignedSave, CopyingASignedPage,
    ::testing::Values(SignedCopyCase{"Duplicated",
                                     [](const QString& signedFile) {
                                         auto document = PDFDocument::openFile(signedFile);
                                         // Page 0 keeps its signature and its duplicate gets an
                                         // unsigned field: one valid signature, one unsigned
                                         // field.
                                         PDFDocumentEngine::duplicatePage(*document, 0);
                                         return document;
                                     },
                                     1},
                      SignedCopyCase{"MergedIntoAnotherDocument",
                                     [](const QString& signedFile) {
                                         auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Cover")}}));
                                         auto source = PDFDocument::openFile(signedFile);
                                         // The signed page goes in after the cover page; the cover
                                         // document was never signed.
                                         document->insertPages(*source, 1);
                                         return document;
                                     },
                                     0},
                      SignedCopyCase{"Extracted",
                                     [](const QString& signedFile) {
                                         auto source = PDFDocument::openFile(signedFile);
                                         return PDFDocumentEngine::extractPages(*source, {0});
                                     },
                                     0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PDFDocumentSignedSave, ARewrittenFileHoldsNoSignature)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), signedPDFWithContent());
    auto document = PDFDocument::openFile(path);
    // Removing page 1 drops its text, so "Second page secret" must be missing from the rewritten
    // objects.
    document->removePageAtIndex(1);
    const QString rewritten = folder.filePath(QStringLiteral("rewritten.pdf"));
    document->saveToFile(rewritten, PDFSaveMethod::fullRewrite);

    // The field stays, unsigned: no reader reports a signature, valid or broken.
    const SignatureCount signatures = countSignatures(rewritten);
    // One field, the same one and unsigned, and no /ByteRange anywhere, so no reader finds a
    // signature to check.
    EXPECT_EQ(signatures.fields, 1) << pdfsigReport(rewritten).toStdString();
    EXPECT_EQ(signatures.unsignedFields, 1) << pdfsigReport(rewritten).toStdString();
    const QString raw = rawObjects(rewritten);
    EXPECT_FALSE(raw.contains(QStringLiteral("/ByteRange")));
    EXPECT_FALSE(raw.contains(QStringLiteral("Second page secret")));
    EXPECT_TRUE(qpdfFindsNoError(rewritten));
    // The document itself still holds its signature, for undo and for saving as an update.
    EXPECT_TRUE(document->hasSignedSignatures());
}

// Guards the other tests: the fixture's signature is valid, and a plain text file shows no
// signature.
TEST(PDFDocumentSignedSave, TheFixtureIsSignedAndOtherFilesAreNot)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("signed.pdf")), signedPDF());
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    auto document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->hasSignedSignatures());
    EXPECT_TRUE(document->canSaveIncrementally());
    EXPECT_FALSE(PDFDocument::fromData(makeTextPDF({{QStringLiteral("Plain")}}))->hasSignedSignatures());
}

TEST(PDFDocumentSignedSave, AnUpdateLeavesTheSignedBytesAsTheyWere)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDF();
    const QString path = writeFile(folder.filePath(QStringLiteral("signed.pdf")), original);
    auto document = PDFDocument::openFile(path);
    addSquare(*document, QRectF(300, 300, 80, 60));

    document->saveToFile(path, PDFSaveMethod::incrementalUpdate);
    QByteArray saved = readFile(path);
    EXPECT_TRUE(saved.startsWith(original));
    EXPECT_GT(saved.size(), original.size());
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(path));
    // Three after one square, so page 0 of the fixture already holds two annotations; the next
    // check expects four.
    EXPECT_EQ(annotationCount(path), 3);

    // Saved again after another change: the signed bytes and one update holding both changes.
    addSquare(*document, QRectF(300, 400, 80, 60));
    document->saveToFile(path, PDFSaveMethod::incrementalUpdate);
    saved = readFile(path);
    EXPECT_TRUE(saved.startsWith(original));
    // Exactly one more %%EOF than the original after two saves: the second update replaces the
    // first rather than adding another after it.
    EXPECT_EQ(saved.count("%%EOF"), original.count("%%EOF") + 1);
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(qpdfFindsNoError(path));
    EXPECT_EQ(annotationCount(path), 4);

    // A rewrite of the whole file, as every save was before, leaves the signature invalid.
    const QString rewritten = folder.filePath(QStringLiteral("rewritten.pdf"));
    // Written to another path, so the signed file at `path` is left as it was.
    document->saveToFile(rewritten, PDFSaveMethod::fullRewrite);
    EXPECT_FALSE(pdfsigFindsEverySignatureValid(rewritten)) << pdfsigReport(rewritten).toStdString();
}

TEST(PDFDocumentSignedSave, OnlyADocumentReadFromItsOwnUnrepairedBytesCanBeSavedAsAnUpdate)
{
    // The loop file is only opened through repair, and a repaired document cannot be saved as an
    // update.
    auto repaired = PDFDocument::fromData(crossReferenceLoopPDF(3));
    ASSERT_NE(repaired, nullptr);
    EXPECT_FALSE(repaired->canSaveIncrementally());
    PDFDocument made;
    made.insertBlankPage(0, QSizeF(612, 792));
    EXPECT_FALSE(made.canSaveIncrementally());

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("made.pdf"));
    // An update of a document made in memory throws PDFError and leaves no file at the path.
    EXPECT_THROW(made.saveToFile(path, PDFSaveMethod::incrementalUpdate), PDFError);
    EXPECT_FALSE(QFile::exists(path));
}
