#include "Memory/BudgetedCache.h"
#include "PDF/PDFMarkedContent.h"
#include "PDF/PDFRenderService.h"
#include "Support/HandMadePDF.h"
#include "Support/ImagePDFs.h"
#include "Support/PageContextPDFs.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>

using namespace trelk;
using namespace trelk::test;

namespace {

using Request = PDFRenderService::Request;

// Only a guard against a hang: under ThreadSanitizer on two loaded cores the renders of a test take
// a minute and more.
constexpr int waitBound = 240'000;

std::shared_ptr<PDFDocument> threePageDocument()
{
    auto document = PDFDocument::fromData(makeTextPDF({{"First page", "with two lines"}, {"Second page"}, {"Third page"}}));
    PDFAnnotation square(QRectF(100, 500, 200, 120), PDFAnnotationSubtype::square);
    square.setColor(Qt::red);
    square.setBorderWidth(4);
    PDFPage first = document->pageAtIndex(0);
    first.addAnnotation(square);
    return document;
}

// Largest difference of one colour channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uchar*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uchar*>(y.constScanLine(row));
        for (int i = 0; i < x.width() * 4; ++i)
            largest = std::max(largest, std::abs(int(p[i]) - int(q[i])));
    }
    return largest;
}

// Pages of colour scans, as read from a file: grainy JPEGs of `width` x `height` pixels, each about
// 400 kB, that decode to `width` x `height` x 3 bytes.
std::shared_ptr<PDFDocument> scanDocument(int pages, int width = 1200, int height = 1600)
{
    auto document = std::make_shared<PDFDocument>();
    quint32 grain = 1;
    for (int page = 0; page < pages; ++page) {
        QImage scan(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y) {
            uchar* line = scan.scanLine(y);
            for (int x = 0; x < width * 3; ++x) {
                grain = grain * 1664525u + 1013904223u;
                line[x] = static_cast<uchar>(120 + page * 20 + (grain >> 27));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "JPEG", 85);
        document->insertImagePage(page, jpeg, QSizeF(612, 816));
    }
    // A document made in memory keeps each picture's bytes from the start; one read from a file
    // reads them when a page is first drawn.
    return PDFDocument::fromData(document->dataRepresentation());
}

// Sets the process's memory budget for one test and puts the old limit back after it.
struct SharedBudgetLimit {
    qint64 old = MemoryBudget::shared().limit();
    explicit SharedBudgetLimit(qint64 limit) { MemoryBudget::shared().setLimit(limit); }
    ~SharedBudgetLimit() { MemoryBudget::shared().setLimit(old); }
};

struct Delivery {
    quint64 ticket;
    Request request;
    quint64 revision;
    QImage image;
};

// Collects what the service answers.
struct Answers {
    std::vector<Delivery> rendered;
    std::vector<quint64> failed;
    explicit Answers(PDFRenderService& service)
    {
        QObject::connect(&service, &PDFRenderService::rendered, &service,
                         [this](quint64 ticket, const Request& request, quint64 revision, const QImage& image) {
                             rendered.push_back({ticket, request, revision, image});
                         });
        QObject::connect(&service, &PDFRenderService::failed, &service,
                         [this](quint64 ticket, const Request&, const QString&) { failed.push_back(ticket); });
    }
    bool has(quint64 ticket) const
    {
        return std::any_of(rendered.begin(), rendered.end(), [&](const Delivery& d) { return d.ticket == ticket; });
    }
    const Delivery* find(quint64 ticket) const
    {
        for (const Delivery& d : rendered) {
            if (d.ticket == ticket)
                return &d;
        }
        return nullptr;
    }
};

// One page of `segments` short line segments, each stroked on its own (as CAD and mapping programs
// write them): its display list takes a while to make.
QByteArray denseVectorPDF(int segments)
{
    QByteArray contents = "0.2 w\n";
    for (int segment = 0; segment < segments; ++segment) {
        const int row = segment / 300;
        const int column = segment % 300;
        contents += QByteArray::number(36 + column * 1.8, 'f', 1) + ' ' + QByteArray::number(36 + row * 0.72, 'f', 2) + " m " +
                    QByteArray::number(36 + (column + 1) * 1.8, 'f', 1) + ' ' + QByteArray::number(36.5 + row * 0.72, 'f', 2) +
                    " l S\n";
    }
    return assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", streamObject({}, contents)});
}

} // namespace

TEST(PDFRenderService, ImagesMatchThePageRaster)
{
    auto document = threePageDocument();
    document->pageAtIndex(1).setRotation(90);
    const PDFPage first = document->pageAtIndex(0);
    const QRectF region(90, 480, 250, 200);
    struct Case {
        int page;
        double scale;
        QRectF rect;
        bool withAnnotations;
    };
    const std::vector<Case> cases = {
        {0, 1.0, {}, true}, {0, 2.5, {}, true}, {0, 1.5, {}, false}, {1, 2.0, {}, true}, {0, 3.0, region, true},
        {1, 2.0, QRectF(50, 600, 300, 150), true},
    };
    PDFRenderService service(document, 3);
    Answers answers(service);
    std::vector<quint64> tickets;
    for (const Case& c : cases)
        tickets.push_back(service.request({c.page, c.scale, c.rect, c.withAnnotations, 0}));
    QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), cases.size(), waitBound);
    EXPECT_TRUE(answers.failed.empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Delivery* delivery = answers.find(tickets[i]);
        ASSERT_NE(delivery, nullptr) << i;
        const PDFPage page = document->pageAtIndex(c.page);
        const QImage expected = c.rect.isNull() ? page.render(c.scale, c.withAnnotations)
                                                : page.renderRegion(c.rect, c.scale, c.withAnnotations);
        EXPECT_EQ(delivery->image.size(), expected.size()) << i;
        EXPECT_LE(largestDifference(delivery->image, expected), 2) << i;
        EXPECT_EQ(delivery->revision, document->pageRevision(c.page)) << i;
        EXPECT_EQ(delivery->request.pageIndex, c.page);
    }
    // The annotation is in the drawn image only when asked for.
    const QImage with = answers.find(tickets[0])->image;
    const QImage without = first.render(1.0, false);
    EXPECT_GT(largestDifference(with, without), 100);
}

TEST(PDFRenderService, HigherPriorityFirst)
{
    auto document = threePageDocument();
    PDFRenderService service(document, 1);
    Answers answers(service);
    const quint64 low = service.request({0, 0.5, {}, true, 0});
    const quint64 high = service.request({1, 0.5, {}, true, 9});
    const quint64 middle = service.request({2, 0.5, {}, true, 5});
    QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 3u, waitBound);
    EXPECT_EQ(answers.rendered[0].ticket, high);
    EXPECT_EQ(answers.rendered[1].ticket, middle);
    EXPECT_EQ(answers.rendered[2].ticket, low);
    EXPECT_NE(low, 0u);
}

// Drawing does not wait behind the work it outranks, however much of it there is: searches and long
// commands each leave a thread that drawing can take.
TEST(PDFRenderService, APageIsDrawnWhileLowerPriorityWorkFillsWhatItMayTake)
{
    for (const int priority : {BackgroundExecutor::interactivePriority, BackgroundExecutor::backgroundPriority}) {
        SCOPED_TRACE(priority);
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
        WorkOwner lowerWork;
        for (int i = 0; i < BackgroundExecutor::shared().threadCount(); ++i) {
            lowerWork.start(
                [&](Job&) {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return released; });
                },
                priority);
        }
        auto document = threePageDocument();
        PDFRenderService service(document, 1);
        Answers answers(service);
        service.request({0, 0.5, {}, true, 0});
        QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 1u, waitBound);
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        lowerWork.waitUntilIdle();
    }
}

TEST(PDFRenderService, CancelledRequestsAreNotAnswered)
{
    auto document = threePageDocument();
    PDFRenderService service(document, 1);
    Answers answers(service);
    const quint64 cancelled = service.request({0, 1.0, {}, true, 0});
    const quint64 kept = service.request({1, 1.0, {}, true, 0});
    service.cancel(cancelled);
    // Cancelled while being drawn.
    const quint64 drawing = service.request({2, 4.0, {}, true, 0});
    QCoreApplication::processEvents();
    service.cancel(drawing);
    const quint64 last = service.request({2, 0.5, {}, true, -1});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(last), waitBound);
    EXPECT_TRUE(answers.has(kept));
    EXPECT_FALSE(answers.has(cancelled));
    EXPECT_FALSE(answers.has(drawing));
    service.request({0, 1.0, {}, true, 0});
    service.request({1, 1.0, {}, true, 0});
    service.cancelAll();
    EXPECT_EQ(service.pendingCount(), 0);
    const quint64 after = service.request({1, 0.5, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(after), waitBound);
    EXPECT_EQ(answers.rendered.size(), 3u);
    EXPECT_TRUE(answers.failed.empty());
}

TEST(PDFRenderService, ResultsOfChangedPagesAreDropped)
{
    auto document = threePageDocument();
    PDFRenderService service(document, 1);
    Answers answers(service);
    PDFPage page = document->pageAtIndex(0);
    // Changed while waiting.
    const quint64 waiting = service.request({0, 1.0, {}, true, 0});
    page.setRotation(90);
    // Changed while being drawn: the image drawn from the old look is dropped.
    const quint64 drawing = service.request({0, 2.0, {}, true, 0});
    QCoreApplication::processEvents();
    page.annotations().front().setColor(Qt::blue);
    const quint64 fresh = service.request({0, 1.0, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(fresh), waitBound);
    EXPECT_FALSE(answers.has(waiting));
    EXPECT_FALSE(answers.has(drawing));
    const Delivery* delivery = answers.find(fresh);
    EXPECT_EQ(delivery->image.size(), QSize(792, 612));
    EXPECT_LE(largestDifference(delivery->image, page.render(1.0)), 2);
    // A page that the change did not touch is still answered.
    const quint64 other = service.request({1, 1.0, {}, true, 0});
    document->pageAtIndex(2).setRotation(180);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(other), waitBound);
}

TEST(PDFRenderService, ANewDocumentDropsTheOldOnesRequests)
{
    auto document = threePageDocument();
    PDFRenderService service(document, 2);
    Answers answers(service);
    const quint64 old = service.request({0, 2.0, {}, true, 0});
    QCoreApplication::processEvents();
    auto replacement = PDFDocument::fromData(makeTextPDF({{"Replacement"}}));
    service.setDocument(replacement);
    const quint64 missing = service.request({5, 1.0, {}, true, 0});
    const quint64 current = service.request({0, 1.0, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(current), waitBound);
    EXPECT_FALSE(answers.has(old));
    EXPECT_EQ(answers.failed, std::vector<quint64>{missing});
    EXPECT_LE(largestDifference(answers.find(current)->image, replacement->pageAtIndex(0).render(1.0)), 2);
}

// Pages are edited on the document's thread while the render threads draw: every image that
// arrives shows the page as it is when it arrives.
TEST(PDFRenderService, EditsWhileRendering)
{
    auto document = makeImageOnlyDocument({{"Scanned one"}, {"Scanned two"}, {"Scanned three"}, {"Scanned four"}});
    ASSERT_TRUE(document);
    PDFRenderService service(document, 4);
    int checked = 0;
    QObject::connect(&service, &PDFRenderService::rendered, &service,
                     [&](quint64, const Request& request, quint64 revision, const QImage& image) {
                         EXPECT_EQ(revision, document->pageRevision(request.pageIndex));
                         EXPECT_LE(largestDifference(image, document->pageAtIndex(request.pageIndex).render(request.scale)), 2);
                         ++checked;
                     });
    int requested = 0;
    for (int round = 0; round < 12; ++round) {
        for (int index = 0; index < document->pageCount(); ++index) {
            service.request({index, 0.4 + 0.05 * index, {}, true, index});
            ++requested;
        }
        QCoreApplication::processEvents();
        PDFPage page = document->pageAtIndex(round % document->pageCount());
        if (round % 3 == 0) {
            page.setRotation(page.rotation() + 90);
        } else {
            PDFAnnotation mark(QRectF(50 + round * 10, 50, 100, 40), PDFAnnotationSubtype::circle);
            mark.setColor(Qt::green);
            page.addAnnotation(mark);
            if (round % 3 == 2)
                page.removeAnnotation(page.annotations().front());
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(service.pendingCount(), 0, waitBound);
    EXPECT_GT(checked, 0);
    EXPECT_LE(checked, requested);
}

// Display lists and page images share one budget: the least recently used of either goes first.
TEST(PDFRenderService, DisplayListsShareTheMemoryBudgetWithPageImages)
{
    MemoryBudget& budget = MemoryBudget::shared();
    const SharedBudgetLimit roomy(qint64(4) << 30);
    auto document = scanDocument(3);
    PDFRenderService service(document, 2);
    Answers answers(service);
    const qint64 before = budget.usedBytes();
    for (int page = 0; page < 3; ++page)
        service.request({page, 0.2, {}, true, 0});
    QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 3u, waitBound);
    EXPECT_EQ(service.displayListCount(), 3);
    // Each list keeps its page's compressed image, and is charged for it.
    EXPECT_GT(budget.usedBytes() - before, 3 * 300'000);

    BudgetedCache<int, int> images(budget);
    images.insert(1, 0, 1000);
    const auto squeeze = [&] { budget.setLimit(budget.usedBytes() - 1); };
    squeeze();
    // Lists are kept as their pages arrive: the first page to arrive had the oldest.
    EXPECT_EQ(service.displayListCount(), 2);
    EXPECT_TRUE(images.contains(1));
    // Drawing the page that arrived second again uses its list, now the newest of all.
    service.request({answers.rendered[1].request.pageIndex, 0.3, {}, true, 0});
    QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 4u, waitBound);
    EXPECT_EQ(service.displayListCount(), 2);
    squeeze();
    EXPECT_EQ(service.displayListCount(), 1); // the list of the page that arrived last
    EXPECT_TRUE(images.contains(1));
    squeeze();
    EXPECT_EQ(service.displayListCount(), 1);
    EXPECT_FALSE(images.contains(1));
}

// A page that is mostly a large picture (a colour scan) keeps no display list once drawn, and the
// engine keeps neither the picture's data nor its decoded copy: drawing the page again reads it again.
TEST(PDFRenderService, AListOfPicturesIsNotKeptOnceItsPageIsDrawn)
{
    auto document = scanDocument(1, 2400, 3200);
    const qint64 before = PDFDocument::engineMemoryOfThread();
    PDFRenderService service(document, 2);
    Answers answers(service);
    const quint64 first = service.request({0, 1.0, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(first), waitBound);
    EXPECT_EQ(service.displayListCount(), 0);
    EXPECT_LT(PDFDocument::engineMemoryOfThread() - before, 1 << 20);

    const quint64 again = service.request({0, 1.0, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(again), waitBound);
    EXPECT_EQ(largestDifference(answers.find(again)->image, answers.find(first)->image), 0);
    EXPECT_EQ(largestDifference(answers.find(again)->image, document->pageAtIndex(0).render(1.0)), 0);
    EXPECT_EQ(service.displayListCount(), 0);
}

// A document let go of takes with it what the engine kept for it: its objects, its display lists and
// the decoded images in the engine's store, which render threads filled.
TEST(PDFRenderService, ADocumentLetGoOfLeavesNothingInTheEngine)
{
    const qint64 before = PDFDocument::engineMemoryOfThread();
    {
        auto document = scanDocument(2);
        PDFRenderService service(document, 2);
        Answers answers(service);
        service.request({0, 1.0, {}, true, 0});
        service.request({1, 1.0, {}, true, 0});
        QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 2u, waitBound);
        // A page decoded (1200 x 1600 x 3 bytes) and kept for the next drawing.
        EXPECT_GT(PDFDocument::engineMemoryOfThread() - before, 5'760'000);
    }
    EXPECT_LT(PDFDocument::engineMemoryOfThread() - before, 512 * 1024);
}

// Pages as files hold them (text, annotations with and without a drawn look, encryption, rotation)
// and pages edited after opening: the service's image is the page as the document draws it, to
// the pixel.
TEST(PDFRenderService, ImagesAreThePageAsTheDocumentDrawsIt)
{
    const QByteArray text = makeTextPDF({{"First page", "with two lines"}, {"Second page"}});
    // A square without a drawn look of its own: the engine draws one when the page is loaded.
    const QByteArray withoutLook = assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 4 0 R /Annots [5 0 R] >>",
         streamObject({}, "0 0 1 rg 20 20 100 60 re f"),
         "<< /Type /Annot /Subtype /Square /Rect [50 120 250 220] /C [1 0 0] /IC [0 1 0] /BS << /W 6 >> /NM (square) >>"});
    const auto annotatedFile = [] { return threePageDocument()->dataRepresentation(); };
    const auto rotatedFile = [&] {
        auto document = PDFDocument::fromData(text);
        document->pageAtIndex(1).setRotation(90);
        return document->dataRepresentation();
    };
    const auto encryptedFile = [&] {
        PDFWriteOptions options;
        options.encrypt = true;
        options.userPassword = QStringLiteral("secret");
        options.ownerPassword = QStringLiteral("owner");
        return PDFDocument::fromData(text)->dataRepresentation(options);
    };
    const QTemporaryDir folder;
    const auto annotatedAfterOpening = [](std::shared_ptr<PDFDocument> document) {
        PDFAnnotation mark(QRectF(60, 600, 200, 80), PDFAnnotationSubtype::circle);
        mark.setColor(Qt::blue);
        document->pageAtIndex(0).addAnnotation(mark);
        return document;
    };
    const auto annotationRemovedAfterOpening = [](std::shared_ptr<PDFDocument> document) {
        PDFPage page = document->pageAtIndex(0);
        const std::vector<PDFAnnotation> annotations = page.annotations();
        if (annotations.empty() || !page.removeAnnotation(annotations.front()))
            return std::shared_ptr<PDFDocument>();
        return document;
    };
    const auto editedAfterOpening = [](std::shared_ptr<PDFDocument> document) {
        PDFAnnotation mark(QRectF(60, 600, 200, 80), PDFAnnotationSubtype::circle);
        mark.setColor(Qt::blue);
        PDFPage page = document->pageAtIndex(0);
        page.addAnnotation(mark);
        page.setRotation(270);
        return document;
    };
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PDFDocument>()> open;
        int page;
    };
    const std::vector<Case> cases = {
        {"plain text page", [&] { return PDFDocument::fromData(text); }, 0},
        {"annotated page", [&] { return PDFDocument::fromData(annotatedFile()); }, 0},
        {"annotation without a look", [&] { return PDFDocument::fromData(withoutLook); }, 0},
        {"encrypted document",
         [&] {
             auto document = PDFDocument::fromData(encryptedFile());
             return document && document->unlock(QStringLiteral("secret")) ? document : nullptr;
         },
         0},
        {"rotated page", [&] { return PDFDocument::fromData(rotatedFile()); }, 1},
        {"page drawing in two layers whose dictionaries are the same",
         [&] { return PDFDocument::fromData(layerPairPDF(LayerPair::twinsOffNamesTheSecond)); }, 0},
        {"page of a file read as pages need it",
         [&] {
             const ReadingFilesAsPagesNeedThem lazily;
             const QString path = folder.filePath(QStringLiteral("annotated.pdf"));
             return writeFile(path, annotatedFile()).isEmpty() ? nullptr : PDFDocument::openFile(path);
         },
         1},
        {"page annotated after opening", [&] { return annotatedAfterOpening(PDFDocument::fromData(text)); }, 0},
        {"annotation removed after opening", [&] { return annotationRemovedAfterOpening(PDFDocument::fromData(annotatedFile())); }, 0},
        {"page annotated and turned after opening", [&] { return editedAfterOpening(PDFDocument::fromData(text)); }, 0},
        {"page whose picture was blacked out",
         [&] {
             auto document = scanDocument(1);
             PDFMarkedContent marked;
             marked.trace(document->pageAtIndex(0), {QRectF(50, 50, 200, 120)});
             marked.blackOutImagePixels();
             return document;
         },
         0},
        {"other page of an edited document", [&] { return editedAfterOpening(PDFDocument::fromData(text)); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto document = c.open();
        ASSERT_TRUE(document);
        // One render thread: a picture is drawn from whichever decoded copy of it the engine keeps,
        // at that copy's size, so two threads decoding one picture at once may differ from the
        // document's own drawing by a level in places. The images are compared to the pixel.
        PDFRenderService service(document, 1);
        Answers answers(service);
        const QRectF region(40, 100, 200, 150);
        const quint64 whole = service.request({c.page, 1.5, {}, true, 0});
        const quint64 part = service.request({c.page, 2.0, region, true, 0});
        const quint64 contentsOnly = service.request({c.page, 1.0, {}, false, 0});
        QTRY_COMPARE_WITH_TIMEOUT(answers.rendered.size(), 3u, waitBound);
        EXPECT_TRUE(answers.failed.empty());
        const PDFPage page = document->pageAtIndex(c.page);
        EXPECT_EQ(largestDifference(answers.find(whole)->image, page.render(1.5)), 0);
        EXPECT_EQ(largestDifference(answers.find(part)->image, page.renderRegion(region, 2.0)), 0);
        EXPECT_EQ(largestDifference(answers.find(contentsOnly)->image, page.render(1.0, false)), 0);
    }
}

// The display list of a page that looks as its file draws it is made on a render thread: the
// document's thread only hands the request over, and keeps the list once the image arrives.
// Requests for the same page meanwhile wait for that list rather than make it again.
TEST(PDFRenderService, ADensePageIsReadOffTheDocumentsThread)
{
    auto document = PDFDocument::fromData(denseVectorPDF(60'000));
    ASSERT_TRUE(document);
    PDFRenderService service(document, 2);
    Answers answers(service);
    const quint64 ticket = service.request({0, 1.0, {}, true, 0});
    const quint64 tile = service.request({0, 1.0, QRectF(0, 0, 300, 400), true, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(service.displayListCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(ticket) && answers.has(tile), waitBound);
    EXPECT_EQ(service.displayListCount(), 1);
    EXPECT_EQ(largestDifference(answers.find(ticket)->image, document->pageAtIndex(0).render(1.0)), 0);
    // Drawn again at another size from the list kept.
    const quint64 again = service.request({0, 0.5, {}, true, 0});
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(again), waitBound);
    EXPECT_EQ(service.displayListCount(), 1);
    // Once a mark is added, the document's thread makes the list of the page's annotations only;
    // the contents are still read from the file, off that thread.
    PDFAnnotation mark(QRectF(60, 600, 200, 80), PDFAnnotationSubtype::square);
    document->pageAtIndex(0).addAnnotation(mark);
    const quint64 annotated = service.request({0, 0.5, {}, true, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(service.displayListCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(annotated), waitBound);
    EXPECT_EQ(service.displayListCount(), 3);
    EXPECT_EQ(largestDifference(answers.find(annotated)->image, document->pageAtIndex(0).render(0.5)), 0);
    // Turned, its contents are read from the file again, in the page's new frame.
    document->pageAtIndex(0).setRotation(90);
    const quint64 turned = service.request({0, 0.5, {}, true, 0});
    QCoreApplication::processEvents();
    EXPECT_EQ(service.displayListCount(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(answers.has(turned), waitBound);
    EXPECT_EQ(service.displayListCount(), 5);
    EXPECT_EQ(largestDifference(answers.find(turned)->image, document->pageAtIndex(0).render(0.5)), 0);
}

// Stopping work on a list being made: a cancelled request answers nothing (and the requests that
// waited for its list are drawn), a replaced document's request neither, and a service destroyed
// (a tab closed) with its document mid-list leaves nothing of the document in the engine.
TEST(PDFRenderService, StoppedWhileAListIsBeingMade)
{
    const QByteArray dense = denseVectorPDF(200'000);
    const qint64 before = PDFDocument::engineMemoryOfThread();
    {
        auto document = PDFDocument::fromData(dense);
        PDFRenderService service(document, 2);
        Answers answers(service);
        const quint64 cancelled = service.request({0, 1.0, {}, true, 0});
        const quint64 waiting = service.request({0, 0.25, {}, true, 0});
        QCoreApplication::processEvents();
        service.cancel(cancelled);
        QTRY_VERIFY_WITH_TIMEOUT(answers.has(waiting), waitBound);
        const quint64 replaced = service.request({0, 0.5, {}, false, 0});
        QCoreApplication::processEvents();
        auto replacement = PDFDocument::fromData(makeTextPDF({{"Replacement"}}));
        service.setDocument(replacement);
        document.reset();
        const quint64 current = service.request({0, 1.0, {}, true, 0});
        QTRY_VERIFY_WITH_TIMEOUT(answers.has(current), waitBound);
        EXPECT_FALSE(answers.has(cancelled));
        EXPECT_FALSE(answers.has(replaced));
        EXPECT_TRUE(answers.failed.empty());
    }
    {
        auto document = PDFDocument::fromData(dense);
        PDFRenderService service(document, 2);
        Answers answers(service);
        service.request({0, 1.0, {}, true, 0});
        service.request({0, 2.0, {}, false, 0});
        QCoreApplication::processEvents();
        document.reset();
    }
    // The jobs of the first service that were stopped may still be returning.
    QTRY_VERIFY_WITH_TIMEOUT(PDFDocument::engineMemoryOfThread() - before < 512 * 1024, waitBound);
}

// However a page being drawn is stopped, the engine is told at once: measured in the engine's own
// steps, the stopped drawing does a small part of the page's work, not all of it.
TEST(PDFRenderService, AStopTellsTheEngineToLeaveThePageBeingDrawn)
{
    // Made in memory, so its page is drawn from the document's own list, all of it on the job's
    // thread.
    auto document = std::make_shared<PDFDocument>();
    document->insertPages(*PDFDocument::fromData(denseVectorPDF(60'000)), 0);
    std::mutex mutex;
    std::condition_variable changed;
    std::set<quint64> began;
    std::map<quint64, int> stepsOnReturn;
    // A job that began waits for its stop, so that the engine has done none of the page's work
    // when the stop comes: what it does afterwards is all work after the stop.
    bool holdForTheStop = false;
    PDFRenderService::setDrawingProbe({[&](quint64 ticket, const std::stop_token& stop) {
                                           std::unique_lock lock(mutex);
                                           began.insert(ticket);
                                           changed.notify_all();
                                           if (holdForTheStop)
                                               std::condition_variable_any().wait_for(lock, stop, std::chrono::seconds(60), [] { return false; });
                                       },
                                       [&](quint64 ticket, int steps) {
                                           const std::lock_guard lock(mutex);
                                           stepsOnReturn[ticket] = steps;
                                           changed.notify_all();
                                       }});
    // Cleared after the services below are gone, even when an assertion ends the test early.
    const std::unique_ptr<void, void (*)(void*)> probeSet(&mutex, [](void*) { PDFRenderService::setDrawingProbe({}); });
    const auto waitFor = [&](const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(waitBound), done);
    };

    int wholePage = 0;
    {
        PDFRenderService service(document, 1);
        Answers answers(service);
        const quint64 ticket = service.request({0, 1.0, {}, true, 0});
        QTRY_VERIFY_WITH_TIMEOUT(answers.has(ticket), waitBound);
        const std::lock_guard lock(mutex);
        wholePage = stepsOnReturn.at(ticket);
        // Each service numbers its tickets from 1.
        began.clear();
        stepsOnReturn.clear();
        holdForTheStop = true;
    }
    ASSERT_GT(wholePage, 10'000);

    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<PDFRenderService>&, quint64 ticket)> stop;
    };
    const Case cases[] = {
        {"cancel the request", [](std::unique_ptr<PDFRenderService>& service, quint64 ticket) { service->cancel(ticket); }},
        {"cancel every request", [](std::unique_ptr<PDFRenderService>& service, quint64) { service->cancelAll(); }},
        {"another document",
         [](std::unique_ptr<PDFRenderService>& service, quint64) { service->setDocument(PDFDocument::fromData(makeTextPDF({{"Other"}}))); }},
        {"the service goes", [](std::unique_ptr<PDFRenderService>& service, quint64) { service.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto service = std::make_unique<PDFRenderService>(document, 1);
        Answers answers(*service);
        const quint64 ticket = service->request({0, 1.0, {}, true, 0});
        // The request goes to a job; the stop comes once the job is drawing.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitFor([&] { return began.contains(ticket); }));
        c.stop(service, ticket);
        ASSERT_TRUE(waitFor([&] { return stepsOnReturn.contains(ticket); }));
        {
            const std::lock_guard lock(mutex);
            EXPECT_LT(stepsOnReturn.at(ticket), wholePage / 10);
        }
        if (service) {
            QCoreApplication::processEvents();
            EXPECT_FALSE(answers.has(ticket));
        }
        const std::lock_guard lock(mutex);
        began.clear();
        stepsOnReturn.clear();
    }
}

TEST(PDFDocument, RevisionsFollowChanges)
{
    auto document = threePageDocument();
    PDFPage first = document->pageAtIndex(0);
    PDFPage second = document->pageAtIndex(1);
    struct Step {
        const char* name;
        std::function<void()> change;
        bool firstPageChanges;
    };
    const std::vector<Step> steps = {
        {"rotation", [&] { first.setRotation(90); }, true},
        {"crop box", [&] { first.setBoundsForBox(QRectF(10, 10, 500, 700), PDFDisplayBox::cropBox); }, true},
        {"annotation colour", [&] { first.annotations().front().setColor(Qt::blue); }, true},
        {"annotation bounds", [&] { first.annotations().front().setBounds(QRectF(0, 0, 50, 50)); }, true},
        {"annotation added",
         [&] {
             PDFAnnotation note(QRectF(10, 10, 20, 20), PDFAnnotationSubtype::text);
             first.addAnnotation(note);
         },
         true},
        {"annotation removed", [&] { first.removeAnnotation(first.annotations().back()); }, true},
        {"other page", [&] { second.setRotation(180); }, false},
        {"information",
         [&] {
             PDFDocumentAttributes attributes;
             attributes.title = QStringLiteral("Title");
             document->setDocumentAttributes(attributes);
         },
         false},
        {"blank page", [&] { document->insertBlankPage(3, QSizeF(100, 100)); }, false},
    };
    for (const Step& step : steps) {
        const quint64 revision = document->revision();
        const quint64 firstRevision = document->pageRevision(0);
        step.change();
        EXPECT_GT(document->revision(), revision) << step.name;
        EXPECT_EQ(document->pageRevision(0) != firstRevision, step.firstPageChanges) << step.name;
    }
    // Distinct pages never share a revision, and a moved page keeps its own.
    const quint64 secondRevision = document->pageRevision(1);
    EXPECT_NE(document->pageRevision(0), secondRevision);
    document->removePageAtIndex(0);
    EXPECT_EQ(document->pageRevision(0), secondRevision);
    EXPECT_EQ(document->pageRevision(7), 0u);
    const quint64 unchanged = document->revision();
    document->pageAtIndex(0).render(0.5);
    document->pageAtIndex(0).string();
    EXPECT_EQ(document->revision(), unchanged);
}

// Text is read once per page and revision; what is kept must still answer as the page stands.
TEST(PDFDocument, KeptTextFollowsThePage)
{
    auto document = threePageDocument();
    PDFPage page = document->pageAtIndex(1);
    EXPECT_EQ(page.string(), QStringLiteral("Second page"));
    const QRectF before = document->findString(QStringLiteral("second")).front().boundsForPage(page);
    // Rotation changes the engine's page space, not page space: the same bounds come back.
    page.setRotation(90);
    const auto found = document->findString(QStringLiteral("second"));
    ASSERT_EQ(found.size(), 1u);
    const QRectF after = found.front().boundsForPage(page);
    EXPECT_NEAR(after.left(), before.left(), 0.5);
    EXPECT_NEAR(after.top(), before.top(), 0.5);
    EXPECT_EQ(page.selectionForRect(page.boundsForBox()).string(), QStringLiteral("Second page"));
    // A removed page has no text, as before it was ever read; put back, it has its text again.
    document->removePageAtIndex(1);
    EXPECT_TRUE(page.string().isEmpty());
    EXPECT_TRUE(page.selectionForRect(page.boundsForBox()).string().isEmpty());
    EXPECT_TRUE(document->findString(QStringLiteral("second")).empty());
    document->insertPage(page, 0);
    EXPECT_EQ(page.string(), QStringLiteral("Second page"));
    ASSERT_EQ(document->findString(QStringLiteral("page")).size(), 3u);
    EXPECT_EQ(document->findString(QStringLiteral("page")).front().string(), QStringLiteral("page"));
}
