// Snapshots of changed documents: the file the document was read from with an update after it,
// opened on other threads as the document is, and never the form anything is written in.
#include "Engine/PDFExportEngine.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "PDF/PDFDocument.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// Twenty-four pages, so that removing one leaves pageCount - 1 = 23, the count every output in the
// last test is checked against.
constexpr int pageCount = 24;
// Appears only on page 6 (index 5), which removedPage and the last test remove, so finding it
// again means removed content leaked back in.
const QString removedWord = QStringLiteral("Quartermaster");

// `pageCount` pages, each with its own line; page 6 (index 5) alone holds removedWord.
QByteArray sourceFile()
{
    std::vector<QStringList> pages;
    for (int i = 1; i <= pageCount; ++i)
        pages.push_back({QStringLiteral("Page %1 of the ledger").arg(i), i == 6 ? removedWord : QStringLiteral("Plain line %1").arg(i)});
    return TestDocuments::textPDF(pages);
}

// What a reader sees of a document: its pages' text, turns and annotations, its title, and a
// small raster of each page.
struct Look {
    QStringList texts;
    std::vector<int> rotations;
    std::vector<int> annotationCounts;
    QStringList annotationNames;
    QString title;
    std::vector<QImage> rasters;

    // Visits pages in index order, so two Looks line up page by page; rasters are taken at scale
    // 0.25 to keep the per-page comparison small, and an unset title reads as an empty string.
    static Look of(const PDFDocument& document)
    {
        Look look;
        for (int i = 0; i < document.pageCount(); ++i) {
            const PDFPage page = document.pageAtIndex(i);
            look.texts << page.string().simplified();
            look.rotations.push_back(page.rotation());
            look.annotationCounts.push_back(static_cast<int>(page.annotations().size()));
            for (const PDFAnnotation& annotation : page.annotations())
                look.annotationNames << annotation.uniqueName();
            look.rasters.push_back(page.render(0.25));
        }
        look.title = document.documentAttributes().title.value_or(QString());
        return look;
    }
};

// Compares each field separately so a failure names what differs; sizes are asserted before the
// raster loop so unequal page counts stop the test instead of indexing past the shorter vector.
void expectSameLook(const Look& worker, const Look& document)
{
    EXPECT_EQ(worker.texts, document.texts);
    EXPECT_EQ(worker.rotations, document.rotations);
    EXPECT_EQ(worker.annotationCounts, document.annotationCounts);
    EXPECT_EQ(worker.annotationNames, document.annotationNames);
    EXPECT_EQ(worker.title, document.title);
    ASSERT_EQ(worker.rasters.size(), document.rasters.size());
    for (size_t i = 0; i < worker.rasters.size(); ++i)
        EXPECT_TRUE(worker.rasters[i] == document.rasters[i]) << "page " << i;
}

// The snapshot opened on a thread of its own, as background work opens it.
Look lookOnAnotherThread(const PDFDocumentSnapshot& snapshot, bool* savesIncrementally = nullptr, bool* capturesUpdate = nullptr)
{
    // The lambda captures by reference, and join() returns only when the thread is done, so look,
    // snapshot and the out-pointers outlive every use; if opening yields null, look stays empty
    // and the comparison then fails on page counts.
    Look look;
    std::thread([&] {
        const std::shared_ptr<PDFDocument> own = snapshot.openOrThrow();
        if (!own)
            return;
        look = Look::of(*own);
        if (savesIncrementally)
            *savesIncrementally = own->canSaveIncrementally();
        // Capturing the reopened document again tells whether it can itself be handed on as source
        // plus update.
        if (capturesUpdate)
            *capturesUpdate = PDFDocumentSnapshot::capture(*own).isUpdatedSource();
    }).join();
    return look;
}

// name becomes part of the test-case name; apply edits the document in place before it is
// captured.
struct Change {
    std::string name;
    std::function<void(PDFDocument&)> apply;
};

// Each entry is one kind of edit: a single page turned, an annotation added, one added and then
// removed, page index 5 removed, a blank page put first, a new title, and all pages turned, the
// widest update.
std::vector<Change> changes()
{
    return {
        {"turnedPage", [](PDFDocument& d) { d.pageAtIndex(2).setRotation(90); }},
        {"addedAnnotation",
         [](PDFDocument& d) {
             PDFPage page = d.pageAtIndex(1);
             PDFAnnotation square(QRectF(60, 60, 200, 80), PDFAnnotationSubtype::square);
             page.addAnnotation(square);
         }},
        {"addedThenRemovedAnnotation",
         [](PDFDocument& d) {
             PDFPage page = d.pageAtIndex(1);
             PDFAnnotation square(QRectF(60, 60, 200, 80), PDFAnnotationSubtype::square);
             page.addAnnotation(square);
             page.removeAnnotation(square);
         }},
        {"removedPage", [](PDFDocument& d) { d.removePageAtIndex(5); }},
        {"insertedBlankPage", [](PDFDocument& d) { d.insertBlankPage(0, QSizeF(300, 400)); }},
        {"newTitle",
         [](PDFDocument& d) {
             PDFDocumentAttributes attributes;
             attributes.title = QStringLiteral("Ledger, revised");
             d.setDocumentAttributes(attributes);
         }},
        {"everyPageTurned",
         [](PDFDocument& d) {
             for (int i = 0; i < d.pageCount(); ++i)
                 d.pageAtIndex(i).setRotation(180);
         }},
    };
}

// Where the document is read from: bytes, or a file read as pages need it; or bytes whose
// annotations have no names, which opening gives them.
enum class Source { bytes, file, unnamedAnnotations };

// Adds a circle to pages 0 and 7 and writes the document, then renames every "/NM" key to "/XX" so
// those annotations carry no name; opening these bytes makes the document give them names that the
// snapshot must reproduce.
QByteArray withUnnamedAnnotations(const QByteArray& file)
{
    auto document = PDFDocument::fromData(file);
    for (int i : {0, 7}) {
        PDFPage page = document->pageAtIndex(i);
        PDFAnnotation note(QRectF(40, 40, 120, 60), PDFAnnotationSubtype::circle);
        page.addAnnotation(note);
    }
    return QByteArray(document->dataRepresentation()).replace("/NM", "/XX");
}

} // namespace

// Parameters pair every Change with every Source: 7 × 3 = 21 cases.
class SnapshotOfAChangedDocument : public ::testing::TestWithParam<std::tuple<Change, Source>> {};

TEST_P(SnapshotOfAChangedDocument, IsItsSourceWithAnUpdateThatOpensAsTheDocument)
{
    const auto& [change, source] = GetParam();
    const QByteArray file = sourceFile();
    QTemporaryDir folder;
    std::shared_ptr<PDFDocument> document;
    if (source == Source::file) {
        // The object lives only until the end of this block, around the openFile call.
        const ReadingFilesAsPagesNeedThem readingFromTheFile;
        document = PDFDocument::openFile(writeFile(folder.filePath(QStringLiteral("ledger.pdf")), file));
    } else {
        // unnamedAnnotations opens from bytes like Source::bytes, but bytes that were first run
        // through withUnnamedAnnotations.
        document = PDFDocument::fromData(source == Source::unnamedAnnotations ? withUnnamedAnnotations(file) : file);
    }
    ASSERT_TRUE(document);
    change.apply(*document);

    // The capture is taken after the edit, so the update must carry it.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    ASSERT_TRUE(snapshot.isUpdatedSource());
    EXPECT_TRUE(snapshot.data().isEmpty()) << "no whole file to hand on";
    // Only the changed objects are written; every page turned still writes no page contents.
    EXPECT_LT(snapshot.update().size() * 4, file.size()) << snapshot.update().size() << " of " << file.size();
    // Comparing buffer pointers, not contents, shows that the second capture reuses the first
    // written update rather than writing an equal one.
    EXPECT_EQ(PDFDocumentSnapshot::capture(*document).update().constData(), snapshot.update().constData())
        << "written once while the document does not change";

    // Both start true, so if the worker returns early without opening the snapshot, the
    // EXPECT_FALSE checks below fail instead of passing by default.
    bool savesIncrementally = true;
    bool capturesUpdate = true;
    expectSameLook(lookOnAnotherThread(snapshot, &savesIncrementally, &capturesUpdate), Look::of(*document));
    // A document opened from it has no file of its own to append to, nor to take updates after.
    EXPECT_FALSE(savesIncrementally);
    EXPECT_FALSE(capturesUpdate);
}

namespace {
// Appends the suffix for the Source to the Change name, e.g. "turnedPage_file"; the array is
// indexed by the enum's value, so its order must match the order Source declares.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Change, Source>>& info)
{
    static const char* const sources[] = {"_bytes", "_file", "_unnamedAnnotations"};
    return std::get<0>(info.param).name + sources[static_cast<int>(std::get<1>(info.param))];
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Changes, SnapshotOfAChangedDocument,
                         ::testing::Combine(::testing::ValuesIn(changes()), ::testing::Values(Source::bytes, Source::file, Source::unnamedAnnotations)),
                         caseName);

// first is captured with only page 0 turned; second is captured after page 1 is also turned.
TEST(PDFDocumentSnapshot, ALaterChangeGivesANewUpdateFromTheSourceOn)
{
    auto document = PDFDocument::fromData(sourceFile());
    document->pageAtIndex(0).setRotation(90);
    const PDFDocumentSnapshot first = PDFDocumentSnapshot::capture(*document);
    document->pageAtIndex(1).setRotation(270);
    const PDFDocumentSnapshot second = PDFDocumentSnapshot::capture(*document);
    ASSERT_TRUE(first.isUpdatedSource() && second.isUpdatedSource());
    // Page 1 still reads 0 in first, so a snapshot stays as it was when captured; second must show
    // both turns, so its update covers everything since the source.
    EXPECT_EQ(lookOnAnotherThread(first).rotations.at(1), 0) << "the first is the document as it was";
    expectSameLook(lookOnAnotherThread(second), Look::of(*document));
}

// Documents whose source is not the document read as it is give their saved form, as before.
TEST(PDFDocumentSnapshot, DocumentsWithoutASourceThatReadsAsThemGiveTheirSavedForm)
{
    const QByteArray file = sourceFile();
    // Only an owner password is set, so the encrypted copy opens without being locked, which the
    // loop asserts.
    PDFWriteOptions encryption;
    encryption.encrypt = true;
    encryption.ownerPassword = QStringLiteral("owner");
    // A cross-reference table pointing nowhere: the engine rebuilds it from the bytes.
    QByteArray damaged = file;
    // lastIndexOf finds the final "startxref"; +10 skips its 9 letters and the one byte after
    // them, so the four bytes overwritten with "9999" are the first of the stored offset.
    damaged.replace(damaged.lastIndexOf("startxref") + 10, 4, "9999");

    struct Kind {
        const char* name;
        std::shared_ptr<PDFDocument> document;
    };
    const auto madeInMemory = std::make_shared<PDFDocument>();
    madeInMemory->insertBlankPage(0, QSizeF(300, 300));
    const std::vector<Kind> kinds = {
        {"made in memory", madeInMemory},
        {"encrypted", PDFDocument::fromData(PDFDocument::fromData(file)->dataRepresentation(encryption))},
        {"repaired", PDFDocument::fromData(damaged)},
        {"opened from an updated snapshot", [&] {
             auto changed = PDFDocument::fromData(file);
             changed->pageAtIndex(0).setRotation(90);
             return PDFDocumentSnapshot::capture(*changed).openOrThrow();
         }()},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        ASSERT_TRUE(kind.document && !kind.document->isLocked());
        // Each kind is changed first, so the saved form returned here has to include the new
        // rotation.
        kind.document->pageAtIndex(0).setRotation(270);
        const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*kind.document);
        EXPECT_FALSE(snapshot.isUpdatedSource());
        ASSERT_FALSE(snapshot.data().isEmpty());
        expectSameLook(lookOnAnotherThread(snapshot), Look::of(*kind.document));
    }
    // Confirms the damaged bytes really were repaired on opening, so the "repaired" case tested
    // what its name says.
    EXPECT_TRUE(kinds[2].document->wasRepaired());
}

// An updated snapshot still holds what the document removed, in its source: what is made from it is
// written whole, with only what the document holds, and the document's own save is too.
TEST(PDFDocumentSnapshot, WhatIsWrittenFromAnUpdatedSnapshotHoldsNothingRemoved)
{
    QTemporaryDir folder;
    const QString sourcePath = writeFile(folder.filePath(QStringLiteral("ledger.pdf")), sourceFile());
    auto document = PDFDocument::openFile(sourcePath);
    ASSERT_TRUE(document);
    // Removes page 6, the only page holding removedWord, from a document opened from a file, so
    // the snapshot's source still contains that page.
    document->removePageAtIndex(5);
    {
        PDFPage page = document->pageAtIndex(0);
        const std::vector<PDFSelection> found = document->findString(QStringLiteral("Plain line 1"));
        ASSERT_FALSE(found.empty());
        PDFAnnotation redaction(found.front().boundsForPage(page), PDFAnnotationSubtype::redact);
        page.addAnnotation(redaction);
    }
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    ASSERT_TRUE(snapshot.isUpdatedSource());

    struct Output {
        const char* name;
        QByteArray bytes;
        int pages;
    };
    std::vector<Output> outputs;
    // Outputs are made on a worker thread, as background work makes them; exceptions are turned
    // into test failures there, because an exception that escapes a std::thread ends the program.
    std::thread([&] {
        const std::shared_ptr<PDFDocument> copy = snapshot.openOrThrow();
        // A null copy skips this output, and the size assertion below then reports it as missing.
        if (copy)
            outputs.push_back({"written copy", copy->dataRepresentation(), pageCount - 1});
        try {
            outputs.push_back({"compressed", PDFExportEngine::compress(snapshot, CompressionPreset::balanced).data, pageCount - 1});
            outputs.push_back({"burnt in", PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, 72).data, pageCount - 1});
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
    }).join();
    const QString savedPath = folder.filePath(QStringLiteral("saved.pdf"));
    // fullRewrite makes the document's own save a single revision too, checked along with the
    // three outputs made from the snapshot.
    document->saveToFile(savedPath, PDFSaveMethod::fullRewrite);
    outputs.push_back({"saved document", readFile(savedPath), pageCount - 1});
    ASSERT_EQ(outputs.size(), 4u);

    for (const Output& output : outputs) {
        SCOPED_TRACE(output.name);
        const QString path = writeFile(folder.filePath(QString::fromLatin1(output.name) + QStringLiteral(".pdf")), output.bytes);
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
        // One revision: no earlier cross-reference section that older objects could hide behind.
        EXPECT_EQ(output.bytes.count("startxref"), 1);
        EXPECT_FALSE(output.bytes.contains("/Prev"));
        EXPECT_EQ(PDFDocument::fromData(output.bytes)->pageCount(), output.pages);
        EXPECT_FALSE(TestDocuments::extractedText(path).contains(removedWord));
    }
}
