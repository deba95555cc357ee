/*
 * Tests that page images drawn through the render service by PDFView and PDFThumbnailView look
 * right and are requested in the right order and amount. Rendering runs asynchronously: each test
 * keeps processing events under QTest::qWaitFor until the pending render count reaches zero. Only
 * then does it grab the viewport or inspect the image cache. renderTimeoutMs only bounds those
 * waits; a passing test returns as soon as its condition holds.
 */
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFRenderService.h"
#include "Support/PageImages.h"
#include "Support/TestDocuments.h"
#include "Views/PDFThumbnailView.h"
#include "Views/PDFView.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace trelk;

namespace {

constexpr int renderTimeoutMs = 120000;

// One page with text, a drawn image and two annotations.
std::shared_ptr<PDFDocument> mixedPage()
{
    // The page is drawn with QPainter into a letter-size PDF, then read back so that annotations
    // can be added through the document model.
    const QByteArray bytes = test::drawnPDF(QSizeF(612, 792), [](QPainter& painter, QPdfWriter&) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(18);
        painter.setFont(font);
        painter.drawText(QPointF(72, 100), QStringLiteral("Quarterly harbour report"));
        painter.drawText(QPointF(72, 130), QStringLiteral("Tonnage, berths and dredging"));
        QImage picture(160, 120, QImage::Format_RGB32);
        QPainter imagePainter(&picture);
        QLinearGradient gradient(0, 0, 160, 120);
        gradient.setColorAt(0, QColor(200, 40, 40));
        gradient.setColorAt(1, QColor(30, 90, 200));
        imagePainter.fillRect(picture.rect(), gradient);
        imagePainter.end();
        painter.drawImage(QRectF(72, 180, 240, 180), picture);
    });
    auto document = PDFDocument::fromData(bytes);
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation square(QRectF(340, 420, 160, 100), QStringLiteral("Square"));
    square.setColor(QColor(20, 140, 60));
    page.addAnnotation(square);
    PDFAnnotation note(QRectF(72, 600, 24, 24), QStringLiteral("Text"));
    page.addAnnotation(note);
    return document;
}

// Ready means nothing is pending and at least one image is cached; the second condition stops the
// wait from ending before the first request has been made.
bool waitUntilRendered(PDFView& view)
{
    return QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            return view.pendingRenderCount() == 0 && view.imageCache().count() > 0;
        },
        renderTimeoutMs);
}

class PDFViewRenderingTest : public ::testing::Test {
protected:
    void show(const std::shared_ptr<PDFDocument>& document, double scale, const QSize& size = QSize(700, 500))
    {
        view = std::make_unique<PDFView>();
        view->resize(size);
        view->setScaleFactor(scale);
        view->setDocument(document);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_TRUE(waitUntilRendered(*view));
    }
    std::unique_ptr<PDFView> view;
};

} // namespace

TEST_F(PDFViewRenderingTest, PagePixelsMatchMuToolDraw)
{
    QTemporaryDir folder;
    const auto document = mixedPage();
    // Give the annotations their drawn look, then write the same page for mutool.
    ASSERT_FALSE(document->pageAtIndex(0).render(1.0).isNull());
    const QString path = folder.filePath(QStringLiteral("mixed.pdf"));
    ASSERT_NO_THROW(document->write(path));

    // At 1000 × 1300 and scale 1.5, the view holds most of a page that is 918 × 1188 pixels (612 ×
    // 1.5 by 792 × 1.5).
    show(PDFDocument::openFile(path), 1.5, QSize(1000, 1300));
    const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The grab must be at a device pixel ratio of 1, so that view pixels line up one for one with
    // the reference image.
    ASSERT_EQ(shot.devicePixelRatio(), 1.0);
    const QRect page = view->pageRectInView(0).toAlignedRect();
    const QImage reference = test::renderWithMuTool(path, 1, 108); // 1.5 pixels per point
    ASSERT_FALSE(reference.isNull());
    // Only the part of the page inside the grab is compared, against a piece of the same size cut
    // from the reference's top left. More than 1000 rows must remain.
    const QRect compared = page.intersected(shot.rect());
    ASSERT_GT(compared.height(), 1000);
    const QImage fromView = shot.copy(compared);
    const QImage fromMuTool = reference.convertToFormat(QImage::Format_ARGB32).copy(QRect(QPoint(0, 0), compared.size()));
    const test::ImageDifference difference = test::compareImages(fromView, fromMuTool);
    // The view passes when the mean difference is below 2 and under 0.2 percent of the pixels
    // differ strongly.
    EXPECT_LT(difference.mean, 2.0);
    EXPECT_LT(difference.strongShare, 0.002);
}

TEST_F(PDFViewRenderingTest, AnEditRedrawsOnlyTheTouchedPage)
{
    const auto document = TestDocuments::numberedDocument(3);
    // At scale 0.25 in a 900-high view, all three pages have a place in view and receive images
    // before the edit.
    show(document, 0.25, QSize(700, 900));
    for (int index : {0, 1, 2})
        ASSERT_FALSE(view->pageRectInView(index).isEmpty());
    const QImage before = view->viewport()->grab().toImage();
    std::map<int, int> renders;
    // Counting starts only after the first rendering is done, so only renders caused by the edit
    // are counted.
    QObject::connect(view.get(), &PDFView::pageRendered, [&](int index) { ++renders[index]; });

    PDFPage page = document->pageAtIndex(1);
    PDFAnnotation mark(QRectF(100, 100, 300, 300), QStringLiteral("Square"));
    mark.setColor(QColor(200, 0, 0));
    page.addAnnotation(mark);
    // After page 1 changes, only page 1 may be rendered again; pages 0 and 2 must keep their
    // cached images.
    view->setNeedsDisplay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return renders[1] > 0 && view->pendingRenderCount() == 0; }, renderTimeoutMs));
    EXPECT_EQ(renders[0], 0);
    EXPECT_EQ(renders[2], 0);
    // The new mark is on screen, the other pages are as they were.
    const QImage after = view->viewport()->grab().toImage();
    // Each rectangle is clipped to the grab, so copy compares the same on-screen area before and
    // after the edit.
    const QRect touched = view->pageRectInView(1).toAlignedRect().intersected(after.rect());
    const QRect untouched = view->pageRectInView(0).toAlignedRect().intersected(after.rect());
    EXPECT_NE(before.copy(touched), after.copy(touched));
    EXPECT_EQ(before.copy(untouched), after.copy(untouched));
}

TEST_F(PDFViewRenderingTest, PagesScrolledAwayAreNoLongerAskedFor)
{
    const auto document = TestDocuments::numberedDocument(120);
    show(document, 1.0);
    // Jumping to the end of 120 pages must drop the requests for the first pages, leaving only
    // page 110 or later pending.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    QApplication::processEvents();
    const auto pending = view->pendingRenderPages();
    for (int index : pending)
        EXPECT_GE(index, 110);
    ASSERT_TRUE(waitUntilRendered(*view));
    const QImage shot = view->viewport()->grab().toImage();
    // At the bottom, the last page, index 119, is current.
    EXPECT_EQ(view->currentPageIndex(), 119);
}

TEST_F(PDFViewRenderingTest, ThePagesAroundWhatIsSeenAreAskedForOnceItIsDrawn)
{
    // One page fills the view; pages 2 and 3 are the two rows below it.
    view = std::make_unique<PDFView>();
    view->resize(700, 500);
    view->setScaleFactor(1.0);
    std::vector<int> renderedOrder;
    // Connected before setDocument, so that the first page rendered is recorded.
    QObject::connect(view.get(), &PDFView::pageRendered, [&](int index) { renderedOrder.push_back(index); });
    view->setDocument(TestDocuments::numberedDocument(10));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    bool askedWhileUndrawn = false;
    // While nothing has been rendered yet, the only request must be for page 0, and the view must
    // report that it is still drawing what is in sight.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (renderedOrder.empty() && view->pendingRenderCount() > 0) {
                askedWhileUndrawn = true;
                EXPECT_EQ(view->pendingRenderPages(), std::vector<int>{0});
                EXPECT_TRUE(view->isDrawingPagesInSight());
            }
            QApplication::processEvents();
            return !renderedOrder.empty();
        },
        renderTimeoutMs));
    EXPECT_TRUE(askedWhileUndrawn);
    // The pages around come next, without waiting for another paint.
    EXPECT_FALSE(view->isDrawingPagesInSight());
    // Once page 0 is drawn, the view stops reporting that and asks for pages 1 and 2 straight
    // away.
    EXPECT_EQ(view->pendingRenderPages(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(waitUntilRendered(*view));
    // Page 0 is rendered first, and in total only pages 0 to 2 are rendered.
    EXPECT_EQ(renderedOrder.front(), 0);
    EXPECT_EQ(std::set<int>(renderedOrder.begin(), renderedOrder.end()), (std::set<int>{0, 1, 2}));
}

TEST_F(PDFViewRenderingTest, LargeZoomsRenderTilesOfWhatIsSeen)
{
    const auto document = TestDocuments::textDocument({{QStringLiteral("Tiles at a large zoom")}});
    show(document, 6.0, QSize(800, 600));
    // A page of 3672 x 4752 pixels would take 70 MB; only what is seen and a small stand-in come.
    EXPECT_LT(view->imageCache().byteCount(), 24 * 1024 * 1024);
    // More than one cache entry shows that the page arrived in pieces rather than as one image.
    EXPECT_GT(view->imageCache().count(), 1);
    // The first words are drawn sharp at the top left of the page.
    view->verticalScrollBar()->setValue(static_cast<int>(view->convertPointFromPage(QPointF(72, 792 - 72), document->pageAtIndex(0)).y()
                                                         + view->verticalScrollBar()->value() - 100));
    // The scroll above converts the page point (72, 720) to its viewport y, adds the scroll value
    // to get its content y, and subtracts 100. That leaves the top left of the text 100 pixels
    // below the viewport top.
    ASSERT_TRUE(waitUntilRendered(*view));
    const QImage shot = view->viewport()->grab().toImage();
    int dark = 0;
    // Sampling every second pixel in both directions, more than 200 pixels with gray below 80 show
    // that the text was drawn.
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            dark += qGray(shot.pixel(x, y)) < 80;
    EXPECT_GT(dark, 200);
}

TEST(PDFThumbnailView, RendersLazilyFollowsThePageViewAndGoesToAClickedPage)
{
    PDFView pdfView;
    pdfView.resize(600, 400);
    pdfView.setDocument(TestDocuments::numberedDocument(60));
    pdfView.show();
    PDFThumbnailView strip;
    strip.resize(180, 420);
    // The strip follows pdfView. With 60 pages in a 420-high strip, page 40's cell is far out of
    // sight, so its thumbnail is not rendered.
    strip.setPDFView(&pdfView);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            return strip.hasThumbnail(0) && strip.pendingRenderCount() == 0;
        },
        renderTimeoutMs));
    EXPECT_TRUE(strip.hasThumbnail(1));
    EXPECT_FALSE(strip.hasThumbnail(40));
    // The strip's selection follows the page view's current page, here page 0.
    EXPECT_EQ(strip.selectedPages(), (std::set<int>{0}));

    // A thumbnail is fitted in its cell at the page's proportions.
    const QRectF image = strip.imageRect(1);
    EXPECT_NEAR(image.height(), strip.thumbnailSize().height(), 1.0);
    EXPECT_NEAR(image.width() / image.height(), 612.0 / 792.0, 0.01);

    QSignalSpy clicked(&strip, &PDFThumbnailView::pageClicked);
    // A click at the centre of page 1's cell moves the page view there and emits pageClicked
    // exactly once, with 1.
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, Qt::NoModifier, strip.cellRect(1).center());
    EXPECT_EQ(pdfView.currentPageIndex(), 1);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 1);

    pdfView.goToPageIndex(45);
    // Moving the page view to page 45 selects it in the strip and scrolls its cell into the
    // strip's viewport, after which its thumbnail is rendered.
    EXPECT_EQ(strip.selectedPages(), (std::set<int>{45}));
    EXPECT_TRUE(QRect(QPoint(0, 0), strip.viewport()->size()).intersects(strip.cellRect(45)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.hasThumbnail(45); }, renderTimeoutMs));

    strip.setSelectedPages({3, 4});
    EXPECT_EQ(strip.selectedPages(), (std::set<int>{3, 4}));
}

TEST(PDFThumbnailView, AsksForThumbnailsOnceThePageViewHasDrawnThePagesInSight)
{
    PDFView pdfView;
    pdfView.resize(600, 400);
    pdfView.setDocument(TestDocuments::numberedDocument(20));
    PDFThumbnailView strip;
    strip.resize(180, 420);
    strip.setPDFView(&pdfView);
    // The strip is shown first, yet it must ask for no thumbnail while the page view is still
    // drawing the pages in sight.
    strip.show();
    pdfView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pdfView));
    bool sawPageViewDrawing = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (pdfView.isDrawingPagesInSight()) {
                sawPageViewDrawing = true;
                EXPECT_EQ(strip.pendingRenderCount(), 0);
            }
            QApplication::processEvents();
            return strip.hasThumbnail(0) && strip.pendingRenderCount() == 0;
        },
        renderTimeoutMs));
    EXPECT_TRUE(sawPageViewDrawing);
    EXPECT_TRUE(pdfView.imageCache().count() > 0);
}

// A page the service cannot draw (half a point square has no whole pixel at a quarter of full
// size) is not asked for again and again; the pages after it are drawn.
TEST_F(PDFViewRenderingTest, APageThatCannotBeDrawnIsNotAskedForAgain)
{
    const auto document = TestDocuments::numberedDocument(4);
    // The blank page becomes index 1, giving five pages; the wait below needs the other four
    // cached.
    document->insertBlankPage(1, QSizeF(0.5, 0.5));
    view = std::make_unique<PDFView>();
    view->resize(700, 500);
    view->setScaleFactor(0.25);
    int failures = 0;
    view->setDocument(document);
    // Counts every failure that the view's render service reports.
    QObject::connect(view->renderService(), &PDFRenderService::failed, [&] { ++failures; });
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            return view->pendingRenderCount() == 0 && view->imageCache().count() >= 4;
        },
        20000));
    EXPECT_EQ(failures, 1);
    // A forced repaint and a 100 ms wait must not request the failed page again: the failure count
    // stays at 1 and nothing is pending.
    view->viewport()->update();
    QTest::qWait(100);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(view->pendingRenderCount(), 0);
}
