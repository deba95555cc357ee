/*
 * Checks PDFDocument through its public calls: opening from bytes or a path and the error type
 * each failure throws, page handles that keep their identity or get copied across documents,
 * case-insensitive search, and document attributes and outlines that survive being written and
 * read back. Most tests edit a document, write it with dataRepresentation or write, reopen it with
 * fromData or openFile, and compare page texts via pageTexts. Hand-assembled files check how
 * outline entries from other writers are read, and qpdf, mutool and pdfimages run through runTool
 * to inspect written files from outside. The snapshot tests open captured documents on other
 * threads and compare buffer pointers to tell shared bytes from new writes.
 */
#include "Files/FileAccess.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QBuffer>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// Pages read "Alpha page", "Bravo page" and "Charlie page", in that order.
std::shared_ptr<PDFDocument> threePageDocument()
{
    return PDFDocument::fromData(makeTextPDF({{"Alpha page"}, {"Bravo page"}, {"Charlie page"}}));
}

// Trimmed so that whitespace the text extractor adds around a line does not affect comparisons.
QStringList pageTexts(const PDFDocument& document)
{
    QStringList texts;
    for (int i = 0; i < document.pageCount(); ++i)
        texts << document.pageAtIndex(i).string().trimmed();
    return texts;
}

} // namespace

TEST(PDFDocument, RejectsBytesThatAreNotAPDF)
{
    // Bad bytes throw PDFError, but a missing path throws FileAccessError, so callers can tell an
    // unreadable file from one that is not a PDF.
    EXPECT_THROW(PDFDocument::fromData(QByteArray()), PDFError);
    EXPECT_THROW(PDFDocument::fromData("not a pdf at all"), PDFError);
    EXPECT_THROW(PDFDocument::openFile(QStringLiteral("/nonexistent/file.pdf")), FileAccessError);
}

TEST(PDFDocument, DataRepresentationReopensAsTheSameDocument)
{
    auto document = threePageDocument();
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(pageTexts(*reopened), pageTexts(*document));
}

TEST(PDFDocument, PagesKeepTheirIdentityWhenMoved)
{
    auto document = threePageDocument();
    PDFPage first = document->pageAtIndex(0);
    document->removePageAtIndex(0);
    // A removed page's handle stays usable and reports index -1 until it is inserted again.
    EXPECT_EQ(first.index(), -1);
    document->insertPage(first, 2);
    EXPECT_EQ(first.index(), 2);
    // Alpha moved from index 0 to index 2, so Bravo and Charlie shift down to 0 and 1.
    EXPECT_EQ(pageTexts(*document), (QStringList{"Bravo page", "Charlie page", "Alpha page"}));
    EXPECT_EQ(document->indexForPage(first), 2);
}

TEST(PDFDocument, InsertingAPageAlreadyInTheDocumentMakesAnIndependentCopy)
{
    auto document = threePageDocument();
    PDFPage original = document->pageAtIndex(0);
    PDFAnnotation note(QRectF(10, 10, 20, 20), PDFAnnotationSubtype::square);
    original.addAnnotation(note);
    PDFPage copy = document->pageAtIndex(0);
    // copy is a second handle to page 0, which is already in the document, so inserting it makes a
    // new page; the handle then refers to that new page, not to the original.
    document->insertPage(copy, 1);
    ASSERT_EQ(document->pageCount(), 4);
    EXPECT_NE(copy, original);
    ASSERT_EQ(copy.annotations().size(), 1u);
    // Removing the annotation from the copy leaves the original's count at 1, which shows the
    // annotations were copied and not shared.
    copy.removeAnnotation(copy.annotations().front());
    EXPECT_EQ(original.annotations().size(), 1u);
    EXPECT_EQ(copy.string().trimmed(), QStringLiteral("Alpha page"));
}

TEST(PDFDocument, PagesOfAnotherDocumentComeWithTheirAnnotations)
{
    auto target = threePageDocument();
    auto source = PDFDocument::fromData(makeTextPDF({{"Delta page"}}));
    PDFPage page = source->pageAtIndex(0);
    PDFAnnotation mark(QRectF(50, 50, 100, 40), PDFAnnotationSubtype::square);
    mark.setUserName(QStringLiteral("TrelkPDF:Redaction"));
    page.addAnnotation(mark);
    // The handle from the other document now refers to the inserted page, at index 1 in target.
    target->insertPage(page, 1);
    ASSERT_EQ(target->pageCount(), 4);
    EXPECT_EQ(page.index(), 1);
    const auto annotations = target->pageAtIndex(1).annotations();
    ASSERT_EQ(annotations.size(), 1u);
    EXPECT_EQ(annotations.front().userName(), QStringLiteral("TrelkPDF:Redaction"));
    auto reopened = PDFDocument::fromData(target->dataRepresentation());
    EXPECT_EQ(pageTexts(*reopened), (QStringList{"Alpha page", "Delta page", "Bravo page", "Charlie page"}));
}

TEST(PDFDocument, FindsTextCaseInsensitivelyInDocumentOrder)
{
    // Three matches are expected: both lines of page 0 match regardless of case, page 1 has none,
    // and page 2 has one.
    auto document = PDFDocument::fromData(makeTextPDF({{"say HELLO", "hello again"}, {"nothing"}, {"Hello there"}}));
    const auto matches = document->findString(QStringLiteral("hello"));
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[0].pages().front().index(), 0);
    EXPECT_EQ(matches[1].pages().front().index(), 0);
    EXPECT_EQ(matches[2].pages().front().index(), 2);
    // The match keeps the document's own case, "HELLO", not that of the search string.
    EXPECT_EQ(matches[0].string(), QStringLiteral("HELLO"));
    // "say HELLO" is drawn above "hello again", and the test expects its top to be the larger
    // value, so y here grows up the page.
    EXPECT_GT(matches[0].boundsForPage(matches[0].pages().front()).top(),
              matches[1].boundsForPage(matches[1].pages().front()).top());
}

TEST(PDFDocument, AttributesRoundTrip)
{
    auto document = threePageDocument();
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly Ünïcode report");
    attributes.author = QStringLiteral("Quorvane");
    attributes.keywords = QStringList{"TrelkPDF", "Vision OCR"};
    // Dates are compared in UTC below, so only the instant must survive, not the time zone it was
    // written in.
    attributes.creationDate = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    attributes.otherEntries.insert(QStringLiteral("Custom"), QStringLiteral("kept"));
    document->setDocumentAttributes(attributes);
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    const PDFDocumentAttributes read = reopened->documentAttributes();
    EXPECT_EQ(read.title, attributes.title);
    EXPECT_EQ(read.author, attributes.author);
    EXPECT_EQ(read.keywords, attributes.keywords);
    EXPECT_EQ(read.creationDate->toUTC(), attributes.creationDate->toUTC());
    // An attribute that was never set reads back as absent, not as an empty string.
    EXPECT_FALSE(read.creator.has_value());
    EXPECT_EQ(read.otherEntries.value(QStringLiteral("Custom")), QStringLiteral("kept"));
}

TEST(PDFDocument, OutlineRoundTrip)
{
    auto document = threePageDocument();
    PDFOutline root;
    // A destination is a zero-based page index and an optional point; the bool sets whether the
    // entry shows its children open.
    PDFOutline first{QStringLiteral("Welcome"), PDFDestination{0, QPointF(0, 792)}, false, {}};
    PDFOutline second{QStringLiteral("Details"), PDFDestination{2, QPointF(0, 700)}, true, {}};
    second.children.push_back(PDFOutline{QStringLiteral("Nested"), PDFDestination{1, QPointF(0, 500)}, false, {}});
    root.children = {first, second};
    document->setOutlineRoot(root);
    auto reopened = PDFDocument::fromData(document->dataRepresentation());
    const auto outline = reopened->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->children.size(), 2u);
    EXPECT_EQ(outline->children[0].label, QStringLiteral("Welcome"));
    EXPECT_EQ(outline->children[1].destination->pageIndex, 2);
    // Coordinates are compared within 0.5 because they come back as written numbers.
    EXPECT_NEAR(outline->children[1].destination->point->y(), 700, 0.5);
    ASSERT_EQ(outline->children[1].children.size(), 1u);
    EXPECT_EQ(outline->children[1].children[0].destination->pageIndex, 1);
}

TEST(PDFDocument, OutlineEntryOfADeletedPageIsSkipped)
{
    auto document = threePageDocument();
    PDFOutline root;
    root.children = {PDFOutline{QStringLiteral("Gone"), PDFDestination{2, std::nullopt}, false, {}},
                     PDFOutline{QStringLiteral("Kept"), PDFDestination{0, std::nullopt}, false, {}}};
    document->setOutlineRoot(root);
    // The outline is set before the page is removed, so writing has to deal with an entry whose
    // page is gone.
    document->removePageAtIndex(2);
    const auto outline = PDFDocument::fromData(document->dataRepresentation())->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->children.size(), 2u);
    // The entry for the removed page is still written, but it has no destination; the one for page
    // 0 keeps its own.
    EXPECT_FALSE(outline->children[0].destination.has_value());
    EXPECT_EQ(outline->children[1].destination->pageIndex, 0);
}

namespace {

// Two pages and an outline with the entries third-party files have: views without coordinates, no
// title, a page object outside the page tree, a page number past the end, a named destination, a web link.
QByteArray outlineFixture()
{
    // Strings are numbered from 1 by position, as their references show: 5 is the outline root, 6
    // to 14 its entries, and 15 a page that no page tree lists. The top-level chain runs 6, 7, 8,
    // 9, 10, 11, 13, 14, eight entries, since 12 is the child of 11.
    return assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /Names << /Dests << /Names [(chapter) [4 0 R /XYZ 10 20 null]] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Outlines /First 6 0 R /Last 14 0 R /Count 9 >>",
         "<< /Title (Fit) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
         "<< /Title (Null view) /Parent 5 0 R /Prev 6 0 R /Next 8 0 R /Dest [4 0 R /XYZ null null null] >>",
         "<< /Parent 5 0 R /Prev 7 0 R /Next 9 0 R /Dest [3 0 R /XYZ 100 null 0] >>",
         "<< /Title () /Parent 5 0 R /Prev 8 0 R /Next 10 0 R /Dest [4 0 R /FitH 500] >>",
         "<< /Title (Orphan) /Parent 5 0 R /Prev 9 0 R /Next 11 0 R /Dest [15 0 R /XYZ 50 60 0] >>",
         "<< /Title (Beyond) /Parent 5 0 R /Prev 10 0 R /Next 13 0 R /Dest [7 /XYZ 50 60 0] /First 12 0 R /Last 12 0 R /Count 1 >>",
         "<< /Title (Child) /Parent 11 0 R /A << /S /GoTo /D [4 0 R /XYZ 70 80 0] >> >>",
         "<< /Title (Named) /Parent 5 0 R /Prev 11 0 R /Next 14 0 R /Dest (chapter) >>",
         "<< /Title (Web) /Parent 5 0 R /Prev 13 0 R /A << /S /URI /URI (https://example.com/) >> >>",
         "<< /Type /Page /MediaBox [0 0 612 792] >>"});
}

} // namespace

TEST(PDFDocument, OutlineKeepsWhatEachEntryHas)
{
    auto document = PDFDocument::fromData(outlineFixture());
    ASSERT_TRUE(document);
    const auto outline = document->outlineRoot();
    ASSERT_TRUE(outline);
    const std::vector<PDFOutline>& entries = outline->children;
    // Eight top-level entries: object 12 is counted under its parent, not among them.
    ASSERT_EQ(entries.size(), 8u);

    struct Expected {
        std::optional<QString> label;
        std::optional<int> pageIndex; // none: no destination
        std::optional<QPointF> point;
    };
    // An entry with no /Title reads as nullopt, but "()" reads as an empty QString. A missing XYZ
    // top becomes 792, the page height; FitH 500 gives (0, 500). A page outside the tree gives
    // index -1, while the bare number 7 is kept even though the file has two pages. "chapter"
    // resolves through /Names to object 4, index 1, at (10, 20). A URI action gives no
    // destination.
    const std::vector<Expected> expected{
        {QStringLiteral("Fit"), 0, std::nullopt},
        {QStringLiteral("Null view"), 1, std::nullopt},
        {std::nullopt, 0, QPointF(100, 792)},
        {QString(), 1, QPointF(0, 500)},
        {QStringLiteral("Orphan"), -1, QPointF(50, 60)},
        {QStringLiteral("Beyond"), 7, QPointF(50, 60)},
        {QStringLiteral("Named"), 1, QPointF(10, 20)},
        {QStringLiteral("Web"), std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const PDFOutline& entry = entries[i];
        EXPECT_EQ(entry.label, expected[i].label);
        EXPECT_EQ(entry.destination.has_value(), expected[i].pageIndex.has_value());
        // Once the has_value check above has run, the page and point checks apply only when both
        // sides have a destination.
        if (!entry.destination || !expected[i].pageIndex)
            continue;
        EXPECT_EQ(entry.destination->pageIndex, *expected[i].pageIndex);
        EXPECT_EQ(entry.destination->point, expected[i].point);
    }
    ASSERT_EQ(entries[5].children.size(), 1u);
    // Entry 5 has a positive /Count, which marks its children as shown open.
    EXPECT_TRUE(entries[5].isOpen);
    EXPECT_EQ(entries[5].children[0].label, QStringLiteral("Child"));
    // The child's destination comes from a GoTo action's /D, not from /Dest.
    EXPECT_EQ(entries[5].children[0].destination->point, QPointF(70, 80));
}

TEST(PDFDocument, OutlineWrittenBackKeepsUntitledEntriesAndWholePageViews)
{
    QTemporaryDir folder;
    auto document = PDFDocument::fromData(outlineFixture());
    ASSERT_TRUE(document);
    // Writing back the outline exactly as read checks that writing keeps what reading produced.
    document->setOutlineRoot(document->outlineRoot());
    const QString path = writeFile(folder.filePath(QStringLiteral("outline.pdf")), document->dataRepresentation());
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const QString shown = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")});
    // The first entry has to be written with the Fit view it was read with.
    EXPECT_TRUE(shown.contains(QStringLiteral("#page=1&view=Fit"))) << shown.toStdString();
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    const auto outline = reopened->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_GE(outline->children.size(), 3u);
    EXPECT_FALSE(outline->children[0].destination->point.has_value());
    // Entry 2 had no /Title, and it is written without one instead of with an empty title.
    EXPECT_EQ(outline->children[2].label, std::nullopt);
    EXPECT_EQ(outline->children[2].destination->point, QPointF(100, 792));
}

TEST(PDFDocument, WriteIsAtomicAndFailsCleanly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a.pdf"));
    writeFile(path, QByteArray("previous bytes"));
    auto document = threePageDocument();
    // A write into a folder that does not exist throws before a.pdf is touched, so its bytes stay
    // as they were.
    EXPECT_THROW(document->write(folder.filePath(QStringLiteral("missing/dir/a.pdf"))), FileAccessError);
    EXPECT_EQ(readFile(path), QByteArray("previous bytes"));
    ASSERT_NO_THROW(document->write(path));
    int exitCode = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    // After the failed write and the successful one, the folder holds a.pdf alone, so neither
    // write left another file behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.pdf")});
}

TEST(PDFDocument, EncryptedCopyNeedsItsPassword)
{
    QTemporaryDir folder;
    auto document = threePageDocument();
    PDFWriteOptions options;
    options.encrypt = true;
    options.userPassword = QStringLiteral("pässwörd");
    options.ownerPassword = QStringLiteral("owner-secret");
    options.allowsPrinting = false;
    const QString path = writeFile(folder.filePath(QStringLiteral("enc.pdf")), document->dataRepresentation(options));
    int exitCode = -1;
    // qpdf --requires-password exits with 0 when the file cannot be opened without a password.
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), path}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    const QString encryption = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                                               QStringLiteral("--password=pässwörd"), path});
    EXPECT_TRUE(encryption.contains(QStringLiteral("R = 6"))) << encryption.toStdString();
    EXPECT_TRUE(encryption.contains(QStringLiteral("print high resolution: not allowed"))) << encryption.toStdString();

    auto locked = PDFDocument::openFile(path);
    ASSERT_TRUE(locked);
    EXPECT_TRUE(locked->isLocked());
    // A locked document has no pages and cannot be written until it is unlocked.
    EXPECT_EQ(locked->pageCount(), 0);
    EXPECT_THROW(locked->dataRepresentation(), PDFError);
    // A wrong password leaves the document locked, so a later unlock with the right one still
    // works.
    EXPECT_FALSE(locked->unlock(QStringLiteral("wrong")));
    EXPECT_TRUE(locked->isLocked());
    EXPECT_TRUE(locked->unlock(QStringLiteral("pässwörd")));
    EXPECT_EQ(pageTexts(*locked), pageTexts(*document));
}

TEST(PDFDocument, SavingAnUnlockedDocumentKeepsItEncrypted)
{
    QTemporaryDir folder;
    const QString plain = writeFile(folder.filePath(QStringLiteral("plain.pdf")), makeTextPDF({{"Secret"}}));
    const QString encrypted = folder.filePath(QStringLiteral("enc.pdf"));
    int exitCode = -1;
    // qpdf encrypts plain.pdf into enc.pdf with user password "u" and owner password "o".
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("u"), QStringLiteral("o"), QStringLiteral("256"),
                                     QStringLiteral("--"), plain, encrypted}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    auto document = PDFDocument::openFile(encrypted);
    ASSERT_TRUE(document->unlock(QStringLiteral("u")));
    // The document is written over the file it was read from; qpdf then checks that the result
    // still needs a password.
    ASSERT_NO_THROW(document->write(encrypted));
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--requires-password"), encrypted}, &exitCode);
    EXPECT_EQ(exitCode, 0);
    auto reopened = PDFDocument::openFile(encrypted);
    ASSERT_TRUE(reopened->unlock(QStringLiteral("u")));
    EXPECT_EQ(reopened->pageAtIndex(0).string().trimmed(), QStringLiteral("Secret"));
}

TEST(PDFDocument, ImagePagesEmbedJPEGAsItIs)
{
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A 400 × 300 solid-red JPEG, whose size and format pdfimages reports below.
    image.save(&buffer, "JPEG", 90);
    PDFDocument document;
    document.insertImagePage(0, jpeg, QSizeF(612, 792));
    // Bytes that are not an image throw, and no page is added, so the count stays 1.
    EXPECT_THROW(document.insertImagePage(1, QByteArray("garbage"), QSizeF(612, 792)), PDFError);
    ASSERT_EQ(document.pageCount(), 1);
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("img.pdf")), document.dataRepresentation());
    const QString list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    // pdfimages lists the embedded image at 400 × 300 with jpeg encoding, so the bytes went in
    // without being decoded and re-encoded.
    EXPECT_TRUE(list.contains(QStringLiteral("400   300"))) << list.toStdString();
    EXPECT_TRUE(list.contains(QStringLiteral("jpeg"))) << list.toStdString();
    const QImage rendered = document.pageAtIndex(0).render(0.5);
    // The page centre, rendered at scale 0.5, must keep a strong red channel, which shows the
    // image is drawn over the page.
    EXPECT_EQ(rendered.pixelColor(rendered.width() / 2, rendered.height() / 2).red() > 150, true);
}

TEST(PDFDocumentSnapshot, OpensOnAnotherThreadInItsOwnContext)
{
    auto document = threePageDocument();
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    ASSERT_FALSE(snapshot.isEmpty());
    QString textFromWorker;
    QSize rasterFromWorker;
    std::thread worker([&] {
        auto own = snapshot.openOrThrow();
        textFromWorker = own->pageAtIndex(1).string().trimmed();
        // At scale 1.0 this page renders at 612 × 792, one pixel per page unit.
        rasterFromWorker = own->pageAtIndex(1).render(1.0).size();
    });
    worker.join();
    EXPECT_EQ(textFromWorker, QStringLiteral("Bravo page"));
    EXPECT_EQ(rasterFromWorker, QSize(612, 792));
}

TEST(PDFDocument, BrokenOutlineEntriesOfOtherProgramsAreSkipped)
{
    // The first entry points at an object that is no page; the others must still be read.
    const QByteArray file =
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "4 0 obj << /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >> endobj\n"
        "5 0 obj << /Title (Broken) /Parent 4 0 R /Next 6 0 R /Dest [9 0 R /XYZ 0 0 null] >> endobj\n"
        "6 0 obj << /Title (Fine) /Parent 4 0 R /Prev 5 0 R /Dest [3 0 R /XYZ 0 792 null] >> endobj\n"
        "9 0 obj << /Type /Nothing >> endobj\n"
        "trailer << /Root 1 0 R /Size 10 >>\n%%EOF\n";
    // The file has no cross-reference table, so reading it depends on the engine finding objects
    // in the bytes.
    auto document = PDFDocument::fromData(file);
    ASSERT_TRUE(document);
    const auto outline = document->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_FALSE(outline->children.empty());
    // Only the last entry is checked, so this holds whether the broken entry is dropped or kept
    // without a destination.
    EXPECT_EQ(outline->children.back().label, QStringLiteral("Fine"));
    ASSERT_TRUE(outline->children.back().destination);
    EXPECT_EQ(outline->children.back().destination->pageIndex, 0);
}

TEST(PDFDocument, AnUnchangedDocumentIsWrittenOnceForItsSavesAndSnapshots)
{
    // Made in memory, it has no file to read from: its snapshots are its saved form.
    auto document = std::make_shared<PDFDocument>();
    document->insertBlankPage(0, QSizeF(612, 792));
    document->insertBlankPage(1, QSizeF(612, 792));
    PDFAnnotation square(QRectF(50, 50, 100, 40), PDFAnnotationSubtype::square);
    PDFPage first = document->pageAtIndex(0);
    first.addAnnotation(square);
    // Recorded before capture, to check that a reopened snapshot keeps the annotation's name.
    const QString name = square.uniqueName();

    const PDFDocumentSnapshot before = PDFDocumentSnapshot::capture(*document);
    ASSERT_FALSE(before.isEmpty());
    // Equal pointers mean both captures share one written buffer.
    EXPECT_EQ(PDFDocumentSnapshot::capture(*document).data().constData(), before.data().constData()) << "shared, not written again";
    // dataRepresentation returns that same buffer while the document is unchanged.
    EXPECT_EQ(document->dataRepresentation().constData(), before.data().constData());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    // The file is the written form packed into object streams: the same pages.
    ASSERT_NO_THROW(document->write(path));
    EXPECT_EQ(PDFDocument::openFile(path)->pageAtIndex(1).rotation(), 0);

    document->pageAtIndex(1).setRotation(90);
    const PDFDocumentSnapshot after = PDFDocumentSnapshot::capture(*document);
    // A change makes the next capture write a new buffer; it reopens with page 1 turned to 90.
    EXPECT_NE(after.data().constData(), before.data().constData());
    EXPECT_EQ(after.openOrThrow()->pageAtIndex(1).rotation(), 90);
    ASSERT_NO_THROW(document->write(path));
    EXPECT_EQ(PDFDocument::openFile(path)->pageAtIndex(1).rotation(), 90);

    // Opened on another thread, in its own engine context, the way background work opens it.
    int rotation = -1;
    QString reopenedName;
    std::thread([&] {
        auto reopened = before.openOrThrow();
        rotation = reopened->pageAtIndex(1).rotation();
        reopenedName = reopened->pageAtIndex(0).annotations().at(0).uniqueName();
    }).join();
    // before was captured ahead of the rotation and still reads 0 on another thread, so later
    // changes never reach an earlier snapshot.
    EXPECT_EQ(rotation, 0);
    EXPECT_EQ(reopenedName, name);
}

TEST(PDFDocument, ASnapshotOfADocumentUnchangedSinceItWasReadIsItsFile)
{
    const QByteArray file = makeTextPDF({{"one"}, {"two"}});
    auto document = PDFDocument::fromData(file);
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    EXPECT_TRUE(snapshot.isUnchangedFile());
    // Equal pointers show the snapshot holds the bytes the document was read from, not a copy.
    EXPECT_EQ(snapshot.data().constData(), file.constData()) << "the very bytes, not a copy";
    QStringList texts;
    std::thread([&] { texts = pageTexts(*snapshot.openOrThrow()); }).join();
    EXPECT_EQ(texts, pageTexts(*document));

    document->pageAtIndex(0).setRotation(180);
    const PDFDocumentSnapshot changed = PDFDocumentSnapshot::capture(*document);
    EXPECT_FALSE(changed.isUnchangedFile());
    EXPECT_EQ(changed.openOrThrow()->pageAtIndex(0).rotation(), 180);

    // Files that differ from what the layer holds once read: annotations it had to name, a page tree
    // it had to repair, encryption.
    PDFDocument named;
    named.insertBlankPage(0, QSizeF(200, 200));
    PDFAnnotation square(QRectF(20, 20, 50, 50), PDFAnnotationSubtype::square);
    PDFPage page = named.pageAtIndex(0);
    page.addAnnotation(square);
    // Renaming "/NM" to "/XX" strips the annotation's name, so reading these bytes back makes the
    // document give it one.
    const QByteArray withoutName = QByteArray(named.dataRepresentation()).replace("/NM", "/XX");
    auto reread = PDFDocument::fromData(withoutName);
    ASSERT_TRUE(reread);
    // The document now differs from its bytes by the name it gave, so the snapshot is not the
    // unchanged file.
    EXPECT_FALSE(PDFDocumentSnapshot::capture(*reread).isUnchangedFile());
    const QString given = reread->pageAtIndex(0).annotations().at(0).uniqueName();
    // The snapshot must reopen with the name given on reading, not a new one.
    EXPECT_EQ(PDFDocumentSnapshot::capture(*reread).openOrThrow()->pageAtIndex(0).annotations().at(0).uniqueName(), given);

    PDFWriteOptions encryption;
    encryption.encrypt = true;
    encryption.ownerPassword = QStringLiteral("owner");
    // Written with only an owner password, so it opens unlocked.
    auto encrypted = PDFDocument::fromData(document->dataRepresentation(encryption));
    ASSERT_TRUE(encrypted && !encrypted->isLocked());
    const PDFDocumentSnapshot decrypted = PDFDocumentSnapshot::capture(*encrypted);
    EXPECT_FALSE(decrypted.isUnchangedFile());
    // The snapshot of a decrypted document reopens as a document that is not encrypted.
    EXPECT_FALSE(decrypted.openOrThrow()->isEncrypted());
}
