/*
 * Tests the page operations of PDFDocumentEngine (rotating, duplicating, deleting, inserting blank
 * pages, merging, reordering and extracting) and the user-visible texts of PDFEngineError. Most
 * tests build a document of numbered pages with TestDocuments and compare pageLabels, the first
 * text line of each page, with labels({...}), so each page's label shows where it ended up. Tests
 * that need the written file save into a QTemporaryDir and read it back, either with qpdf through
 * pageObjectsInFile or by reopening it with PDFDocument::openFile.
 */
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFEngineError.h"
#include "Support/TestDocuments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// The first line of each page, in page order: which numbered page stands where.
QStringList pageLabels(const PDFDocument& document)
{
    QStringList labels;
    for (int i = 0; i < document.pageCount(); ++i)
        labels.append(document.pageAtIndex(i).string().trimmed().section(QLatin1Char('\n'), 0, 0));
    return labels;
}

// Builds the expected labels in the form the numbered test documents print: labels({1, 3}) gives
// "Page 1", "Page 3".
QStringList labels(std::initializer_list<int> numbers)
{
    QStringList result;
    for (int number : numbers)
        result.append(QStringLiteral("Page %1").arg(number));
    return result;
}

// Object references of each page and of the annotations it lists, as qpdf reads the file.
struct PageObjects {
    // The page's object reference as qpdf prints it; prefixed with "obj:" it is the key into
    // qpdf's object table.
    QString page;
    QStringList annotations;
};
std::vector<PageObjects> pageObjectsInFile(const QString& path)
{
    // qpdf --json=2 prints the whole file as JSON, which is parsed here.
    const QString json = test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), path});
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    // In qpdf's JSON v2 output the "qpdf" array holds a header at index 0 and the object table at
    // index 1, keyed "obj:" plus a reference.
    const QJsonObject objects = root.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    std::vector<PageObjects> pages;
    for (const QJsonValue& page : root.value(QStringLiteral("pages")).toArray()) {
        PageObjects entry;
        entry.page = page.toObject().value(QStringLiteral("object")).toString();
        // Each table entry wraps the object's dictionary in "value"; a reference missing from the
        // table gives an empty dictionary and so no annotations.
        const QJsonObject dict = objects.value(QStringLiteral("obj:") + entry.page).toObject().value(QStringLiteral("value")).toObject();
        // With no /Annots key the value is undefined and toArray gives an empty array, so the page
        // gets an empty annotation list.
        QJsonValue annots = dict.value(QStringLiteral("/Annots"));
        if (annots.isString()) // an indirect array
            annots = objects.value(QStringLiteral("obj:") + annots.toString()).toObject().value(QStringLiteral("value"));
        for (const QJsonValue& annotation : annots.toArray())
            entry.annotations.append(annotation.toString());
        pages.push_back(entry);
    }
    return pages;
}

} // namespace

// Each factory maps to one fixed text, and what() returns the same text as UTF-8;
// failedToLoadImage shows only the file name of its path, not the folders.
TEST(PDFEngineError, DescriptionsAreTheUserVisibleTexts)
{
    const std::vector<std::pair<PDFEngineError, QString>> cases = {
        {PDFEngineError::failedToLoadImage(QStringLiteral("/home/someone/Pictures/scan 1.heic")),
         QStringLiteral("Could not load image at scan 1.heic.")},
        {PDFEngineError::failedToCreatePDFContext(), QStringLiteral("Unable to initialize PDF graphics context.")},
        {PDFEngineError::invalidPageIndex(), QStringLiteral("The requested page index is out of range.")},
        {PDFEngineError::noImagesProvided(), QStringLiteral("No valid images were provided for PDF conversion.")},
        {PDFEngineError::emptySelection(), QStringLiteral("Please select at least one page.")},
        {PDFEngineError::exportFailed(), QStringLiteral("Failed to generate PDF output data.")},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.errorDescription(), text);
        EXPECT_EQ(QString::fromUtf8(error.what()), text);
    }
    // kind() reports which factory made the error, whatever path it was given.
    EXPECT_EQ(PDFEngineError::failedToLoadImage(QStringLiteral("/a/b.png")).kind(), PDFEngineError::Kind::failedToLoadImage);
}

// Rotation adds the step to the current angle and wraps into 0 to 359: 270 + 90 gives 0, 0 - 90
// gives 270, 90 - 90 gives 0, and the written file holds these angles.
TEST(PDFDocumentEngine, RotationWrapsIntoZeroTo359AndIsWritten)
{
    QTemporaryDir folder;
    auto document = TestDocuments::numberedDocument(3);
    document->pageAtIndex(0).setRotation(270);
    document->pageAtIndex(2).setRotation(90);
    EXPECT_TRUE(PDFDocumentEngine::rotatePage(*document, 0, 90));
    EXPECT_TRUE(PDFDocumentEngine::rotatePage(*document, 1, -90));
    EXPECT_TRUE(PDFDocumentEngine::rotatePage(*document, 2, -90));
    const QString path = folder.filePath(QStringLiteral("rotated.pdf"));
    ASSERT_NO_THROW(document->write(path));
    EXPECT_EQ(TestDocuments::pageRotations(path), (std::vector<int>{0, 270, 0}));
}

TEST(PDFDocumentEngine, BadIndicesChangeNothing)
{
    auto document = TestDocuments::numberedDocument(3);
    const QByteArray before = document->dataRepresentation();
    // -1 and the page count (3) are both out of range, as a source or as a target index.
    for (int bad : {-1, 3}) {
        EXPECT_FALSE(PDFDocumentEngine::rotatePage(*document, bad, 90));
        EXPECT_FALSE(PDFDocumentEngine::duplicatePage(*document, bad).has_value());
        EXPECT_FALSE(PDFDocumentEngine::reorderPage(*document, bad, 1));
        EXPECT_FALSE(PDFDocumentEngine::reorderPage(*document, 1, bad));
    }
    // Moving a page onto its own index counts as no change and returns false.
    EXPECT_FALSE(PDFDocumentEngine::reorderPage(*document, 0, 0));
    EXPECT_EQ(pageLabels(*document), labels({1, 2, 3}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document->pageAtIndex(i).rotation(), 0);
    // Equal saved bytes before and after show that the failed calls changed nothing, not even
    // parts that labels and rotations would not reveal.
    EXPECT_EQ(document->dataRepresentation(), before);
}

TEST(PDFDocumentEngine, DuplicateOfLastPageFollowsItWithItsRotation)
{
    auto document = TestDocuments::numberedDocument(3);
    document->pageAtIndex(2).setRotation(90);
    // duplicatePage returns the copy's index, directly after its source; the source here is last,
    // so the copy lands at index 3, the new end.
    EXPECT_EQ(PDFDocumentEngine::duplicatePage(*document, 2), 3);
    EXPECT_EQ(pageLabels(*document), labels({1, 2, 3, 3}));
    EXPECT_EQ(document->pageAtIndex(3).rotation(), 90);
}

// The copy must share neither its page object nor its annotation objects with the original in the
// written file; otherwise an edit to one would show on both.
TEST(PDFDocumentEngine, DuplicatedPageAndItsAnnotationsAreSeparateObjectsInTheFile)
{
    QTemporaryDir folder;
    auto document = TestDocuments::numberedDocument(1);
    PDFPage original = document->pageAtIndex(0);
    PDFAnnotation highlight(QRectF(70, 700, 100, 20), PDFAnnotationSubtype::highlight);
    highlight.setContents(QStringLiteral("mark"));
    original.addAnnotation(highlight);
    ASSERT_EQ(PDFDocumentEngine::duplicatePage(*document, 0), 1);

    const QString path = folder.filePath(QStringLiteral("duplicated.pdf"));
    ASSERT_NO_THROW(document->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const auto pages = pageObjectsInFile(path);
    ASSERT_EQ(pages.size(), 2u);
    // Different object references show a real copy rather than a second reference to the same page
    // object.
    EXPECT_NE(pages[0].page, pages[1].page);
    ASSERT_EQ(pages[0].annotations.size(), 1);
    ASSERT_EQ(pages[1].annotations.size(), 1);
    EXPECT_NE(pages[0].annotations.front(), pages[1].annotations.front());

    // Taking the copy's highlight away leaves the original's.
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    PDFPage copy = reopened->pageAtIndex(1);
    copy.removeAnnotation(copy.annotations().front());
    EXPECT_TRUE(copy.annotations().empty());
    ASSERT_EQ(reopened->pageAtIndex(0).annotations().size(), 1u);
    EXPECT_EQ(reopened->pageAtIndex(0).annotations().front().contents(), QStringLiteral("mark"));
    // The copy's annotation got a name of its own.
    EXPECT_NE(document->pageAtIndex(0).annotations().front().uniqueName(), document->pageAtIndex(1).annotations().front().uniqueName());
}

TEST(PDFDocumentEngine, DeleteKeepsOnlyValidIndicesAndCanRefuseToEmptyTheDocument)
{
    struct Case {
        int pages;
        std::set<int> indices;
        bool keepAtLeastOne;
        bool removed;
        QStringList left;
    };
    // {3, {1, 7}} drops the out-of-range 7 and removes "Page 2", leaving 1 and 3; deleting every
    // page is refused with false when keepAtLeastOne is true and empties the document when it is
    // false; {7} alone has no valid index, so false is returned.
    const std::vector<Case> cases = {
        {3, {0, 1, 2}, true, false, labels({1, 2, 3})},
        {3, {0, 1, 2}, false, true, {}},
        {3, {1, 7}, true, true, labels({1, 3})},
        {3, {7}, true, false, labels({1, 2, 3})},
        {4, {0, 2}, true, true, labels({2, 4})},
    };
    for (const Case& c : cases) {
        auto document = TestDocuments::numberedDocument(c.pages);
        EXPECT_EQ(PDFDocumentEngine::deletePages(*document, c.indices, c.keepAtLeastOne), c.removed);
        EXPECT_EQ(pageLabels(*document), c.left);
    }
}

// insertBlankPage returns the new page's index and places it after the given index, copying that
// page's size unless a size is passed. At -5 there is no page to follow, so it goes to the front
// with usLetterSize; 10 is past the end of the three pages, so the page is appended at index 3.
TEST(PDFDocumentEngine, BlankPageTakesTheSizeOfThePageItFollows)
{
    const QSizeF a4(595, 842);
    auto document = TestDocuments::textDocument({{QStringLiteral("A4 page")}}, a4);
    EXPECT_EQ(PDFDocumentEngine::insertBlankPage(*document, 0), 1);
    EXPECT_EQ(document->pageAtIndex(1).boundsForBox().size(), a4);
    EXPECT_EQ(PDFDocumentEngine::insertBlankPage(*document, -5), 0);
    EXPECT_EQ(document->pageAtIndex(0).boundsForBox().size(), PDFDocumentEngine::usLetterSize);
    EXPECT_EQ(PDFDocumentEngine::insertBlankPage(*document, 10, QSizeF(300.5, 400.25)), 3);
    EXPECT_EQ(document->pageAtIndex(3).boundsForBox().size(), QSizeF(300.5, 400.25));
    EXPECT_EQ(document->pageCount(), 4);

    // White and without text.
    const QImage image = document->pageAtIndex(0).render(0.25);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white));
    EXPECT_TRUE(document->pageAtIndex(0).string().trimmed().isEmpty());
}

TEST(PDFDocumentEngine, CreateBlankPageMakesAPageOfTheSize)
{
    const PDFPage page = PDFDocumentEngine::createBlankPage(QSizeF(200, 100));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.boundsForBox().size(), QSizeF(200, 100));
}

// mergeDocument returns the number of pages copied and inserts them together after the given
// index, or at the end when no index is given or it lies past the end (10 with four target pages).
TEST(PDFDocumentEngine, MergeInsertsSourcePagesContiguouslyWithTheirAnnotations)
{
    struct Case {
        std::optional<int> after;
        QStringList order;
    };
    const QStringList a = {QStringLiteral("Target 1"), QStringLiteral("Target 2"), QStringLiteral("Target 3"), QStringLiteral("Target 4")};
    const std::vector<Case> cases = {
        {1, {a[0], a[1], QStringLiteral("Source 1"), QStringLiteral("Source 2"), QStringLiteral("Source 3"), a[2], a[3]}},
        {std::nullopt, {a[0], a[1], a[2], a[3], QStringLiteral("Source 1"), QStringLiteral("Source 2"), QStringLiteral("Source 3")}},
        {10, {a[0], a[1], a[2], a[3], QStringLiteral("Source 1"), QStringLiteral("Source 2"), QStringLiteral("Source 3")}},
    };
    for (const Case& c : cases) {
        auto target = TestDocuments::textDocument({{a[0]}, {a[1]}, {a[2]}, {a[3]}});
        auto source = TestDocuments::textDocument({{QStringLiteral("Source 1")}, {QStringLiteral("Source 2")}, {QStringLiteral("Source 3")}});
        // The note on the second source page must travel with it; after a merge after index 1 that
        // page sits at target index 3.
        PDFPage sourcePage = source->pageAtIndex(1);
        PDFAnnotation note(QRectF(100, 100, 24, 24), PDFAnnotationSubtype::text);
        note.setContents(QStringLiteral("from source"));
        sourcePage.addAnnotation(note);
        EXPECT_EQ(PDFDocumentEngine::mergeDocument(*source, *target, c.after), 3);
        EXPECT_EQ(pageLabels(*target), c.order);
        // The merged "Source 2" page is found by its position in the expected order.
        const int merged = static_cast<int>(c.order.indexOf(QStringLiteral("Source 2")));
        ASSERT_EQ(target->pageAtIndex(merged).annotations().size(), 1u);
        EXPECT_EQ(target->pageAtIndex(merged).annotations().front().contents(), QStringLiteral("from source"));
    }
}

// reorderPage leaves the moved page exactly at the target index: moving 2 to 5 among 8 pages
// shifts pages 4 to 6 down one (1 2 4 5 6 3 7 8), and moving 5 to 1 shifts pages 2 to 5 up one.
TEST(PDFDocumentEngine, ReorderPutsThePageExactlyAtTheNewIndex)
{
    auto forward = TestDocuments::numberedDocument(8);
    EXPECT_TRUE(PDFDocumentEngine::reorderPage(*forward, 2, 5));
    EXPECT_EQ(pageLabels(*forward), labels({1, 2, 4, 5, 6, 3, 7, 8}));
    auto backward = TestDocuments::numberedDocument(8);
    EXPECT_TRUE(PDFDocumentEngine::reorderPage(*backward, 5, 1));
    EXPECT_EQ(pageLabels(*backward), labels({1, 6, 2, 3, 4, 5, 7, 8}));
    // A target equal to the page count (8) is out of range and leaves the order as it was.
    EXPECT_FALSE(PDFDocumentEngine::reorderPage(*backward, 0, 8));
    EXPECT_EQ(pageLabels(*backward), labels({1, 6, 2, 3, 4, 5, 7, 8}));
}

TEST(PDFDocumentEngine, ExtractFollowsDocumentOrderAndRefusesAnEmptySelection)
{
    QTemporaryDir folder;
    auto document = TestDocuments::numberedDocument(3);
    document->pageAtIndex(2).setRotation(180);
    // The selection {2, 0, 2} is taken in document order with the duplicate dropped, so the new
    // document holds pages 1 and 3; the rotation goes along, and the source keeps its three pages.
    auto extracted = PDFDocumentEngine::extractPages(*document, {2, 0, 2});
    ASSERT_TRUE(extracted);
    EXPECT_EQ(pageLabels(*extracted), labels({1, 3}));
    EXPECT_EQ(extracted->pageAtIndex(1).rotation(), 180);
    EXPECT_EQ(document->pageCount(), 3);
    const QString path = folder.filePath(QStringLiteral("extracted.pdf"));
    ASSERT_NO_THROW(extracted->write(path));
    EXPECT_EQ(TestDocuments::extractedText(path), QStringLiteral("Page 1 Page 3"));

    // A selection with no valid index ({5, -1} on three pages) throws emptySelection rather than
    // returning an empty document.
    try {
        PDFDocumentEngine::extractPages(*document, {5, -1});
        FAIL() << "an empty selection must throw";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.kind(), PDFEngineError::Kind::emptySelection);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Please select at least one page."));
    }
}
