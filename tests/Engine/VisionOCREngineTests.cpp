/*
 * Checks how the OCR engine draws pages, maps boxes back to page space and reads text with
 * Tesseract. The first tests need no recogniser: a raster's pixel size is points times dpi over
 * 72, boxes given as fractions of the page map back onto the media box for each rotation, and
 * sub-range boxes unite character boxes. The rest read synthetic scans from the support helpers
 * and check the text, the boxes in page space, the page headers and the progress. They also check
 * how recognisers are loaded, shared through a run and freed, counted with modelLoadCount and
 * modelsHeld. Errors are checked by code, description and cause.
 */
#include "Engine/VisionOCREngine.h"

#include "Background/BackgroundExecutor.h"
#include "Engine/TesseractRecognizer.h"
#include "Support/ImagePDFs.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTransform>

#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include <stdexcept>
#include <stop_token>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// One rendering case: the page's rotation in degrees, the resolution, and the raster size in
// pixels it must give.
struct RasterCase {
    int rotation;
    double dpi;
    QSize expected;
};

// Lets GoogleTest show a case as its rotation and resolution in failure messages, rather than as
// raw bytes.
void PrintTo(const RasterCase& c, std::ostream* out)
{
    *out << c.rotation << " degrees at " << c.dpi << " dpi";
}

// Fixture for the raster cases; it holds no state, and each case builds its own document.
class PageRaster : public ::testing::TestWithParam<RasterCase> {};

// Tesseract reads a page rotated by 90 only if the raster is upright: the stored image is the
// upright text turned a quarter counter-clockwise.
std::shared_ptr<PDFDocument> makeQuarterTurnedScan(const QStringList& lines)
{
    // The text is laid out on a landscape sheet of 792 by 612, the size the page shows once it is
    // turned.
    QImage upright;
    upright.loadFromData(makeTextImage(lines, QSizeF(792, 612)));
    // Turned back a quarter, the raster is 612 by 792 and matches the portrait media box it is
    // stored in, so rotation 90 shows it upright.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    // Encoded to PNG in memory, since insertImagePage takes encoded image bytes.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "PNG");
    auto document = std::make_shared<PDFDocument>();
    document->insertImagePage(0, png, QSizeF(612, 792)).setRotation(90);
    return document;
}

// Returns the first hit whose text holds the given text, or null. The pointer points into the
// vector, so it lasts only as long as that vector, which each caller keeps in a local.
const OCRTextObservationHit* hitContaining(const std::vector<OCRTextObservationHit>& hits, const QString& text)
{
    for (const auto& hit : hits) {
        if (hit.text.contains(text))
            return &hit;
    }
    return nullptr;
}

} // namespace

TEST_P(PageRaster, IsUprightAtDpiOver72)
{
    const RasterCase c = GetParam();
    auto document = PDFDocument::fromData(makeTextPDF({{"Raster"}}));
    PDFPage page = document->pageAtIndex(0);
    page.setRotation(c.rotation);
    // At 216 dpi a point is three pixels, so the 612 by 792 page gives 1836 by 2376, and at 90 and
    // 270 the sides swap. At 300 dpi each side is points times 300 over 72, which gives 2550 by
    // 3300.
    const QImage image = VisionOCREngine::renderPageToImage(page, c.dpi);
    EXPECT_EQ(image.size(), c.expected);
    // White background: a corner far from the text.
    EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2), qRgb(255, 255, 255));
}

// Six cases: each quarter turn at 216 dpi, then upright at 72 dpi, where a point is one pixel, and
// at 300 dpi.
INSTANTIATE_TEST_SUITE_P(VisionOCREngine, PageRaster,
                         ::testing::Values(RasterCase{0, 216, QSize(1836, 2376)}, RasterCase{90, 216, QSize(2376, 1836)},
                                           RasterCase{180, 216, QSize(1836, 2376)}, RasterCase{270, 216, QSize(2376, 1836)},
                                           RasterCase{0, 72, QSize(612, 792)}, RasterCase{0, 300, QSize(2550, 3300)}));

TEST(VisionOCREngine, OversizedPageGivesNoRasterAndAnError)
{
    // 200 x 200 inches at 216 dpi would be 1.8 gigapixels.
    auto document = std::make_shared<PDFDocument>();
    // A page holding an image with no lines, 14400 points a side, which is 200 inches.
    const PDFPage page = document->insertImagePage(0, makeTextImage({}, QSizeF(72, 72)), QSizeF(14400, 14400));
    // At 216 dpi each side would be 43200 pixels, so no raster is made. At 2 dpi the page is 400
    // by 400 pixels and draws, so the refusal follows from the pixel count.
    EXPECT_TRUE(VisionOCREngine::renderPageToImage(page, 216).isNull());
    EXPECT_FALSE(VisionOCREngine::renderPageToImage(page, 2).isNull());
    try {
        // Recognising the page reports the failed raster as an error rather than returning no
        // hits.
        VisionOCREngine::recognizeObservations(page, 0, 216);
        FAIL() << "expected an error";
    } catch (const VisionOCRError& error) {
        EXPECT_EQ(error.code(), VisionOCRError::Code::pageRenderFailed);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Failed to rasterize PDF page for Tesseract OCR."));
        EXPECT_EQ(error.cause(), QStringLiteral("The page is too large to draw at 216 dpi."));
    }
    // The whole document fails the same way, since its one page cannot be drawn.
    EXPECT_THROW(VisionOCREngine::recognizeText(*document, 216), VisionOCRError);
}

TEST(VisionOCREngine, DocumentWithoutPagesFailsBeforeAnyProgress)
{
    PDFDocument empty;
    int calls = 0;
    try {
        // The callback counts progress calls, and none may come when there are no pages.
        VisionOCREngine::recognizeText(empty, 216, [&](int, int) { ++calls; });
        FAIL() << "expected an error";
    } catch (const VisionOCRError& error) {
        EXPECT_EQ(error, VisionOCRError::noPages());
        EXPECT_EQ(error.errorDescription(), QStringLiteral("The document contains no pages to recognize."));
    }
    // A default snapshot holds no pages either, and it fails the same way, still before any
    // progress.
    EXPECT_THROW(VisionOCREngine::recognizeText(PDFDocumentSnapshot(), 216, [&](int, int) { ++calls; }), VisionOCRError);
    EXPECT_EQ(calls, 0);
}

TEST(VisionOCREngine, NormalisedBoxesConvertBackToPageSpace)
{
    // The media box starts at 10, 20, so each result must carry that offset.
    const QRectF media(10, 20, 600, 800);
    const QRectF n(0.1, 0.2, 0.3, 0.4); // minX 0.1, minY 0.2, maxX 0.4, maxY 0.6
    struct Case {
        int rotation;
        QRectF expected;
    };
    // Upright, x is 10 plus 0.1 of 600 and y is 20 plus 0.2 of 800. The width is 0.3 of 600, which
    // is 180, and the height is 0.4 of 800, which is 320.
    const QRectF upright(10 + 60, 20 + 160, 180, 320);
    // At 90 the axes swap. x starts at 1 minus maxY, which is 0.4, and y starts at minX, which is
    // 0.1. The box is 0.4 of 600 wide and 0.3 of 800 high.
    const QRectF quarter(10 + 600 * 0.4, 20 + 800 * 0.1, 600 * 0.4, 800 * 0.3);
    // At 180 both axes mirror: x starts at 1 minus maxX, which is 0.6, and y starts at 1 minus
    // maxY, which is 0.4. The size is the upright size.
    const QRectF half(10 + 600 * 0.6, 20 + 800 * 0.4, 180, 320);
    // At 270 x starts at minY, which is 0.2, and y starts at 1 minus maxX, which is 0.6. The size
    // is the quarter turn's size.
    const QRectF threeQuarter(10 + 600 * 0.2, 20 + 800 * 0.6, 600 * 0.4, 800 * 0.3);
    // 360 and 450 must act as 0 and 90, and -90 must act as 270, so the rotation is taken modulo a
    // full turn.
    for (const Case& c : {Case{0, upright}, Case{360, upright}, Case{90, quarter}, Case{450, quarter}, Case{180, half},
                          Case{270, threeQuarter}, Case{-90, threeQuarter}}) {
        const QRectF result = VisionOCREngine::convertNormalizedVisionRect(n, media, c.rotation);
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-9) << c.rotation;
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-9) << c.rotation;
        EXPECT_NEAR(result.width(), c.expected.width(), 1e-9) << c.rotation;
        EXPECT_NEAR(result.height(), c.expected.height(), 1e-9) << c.rotation;
    }
}

TEST(VisionOCREngine, SubRangeBoxesUniteCharacterBoxesAndSkipBlanks)
{
    // Four character boxes; the third is empty.
    const OCRTextObservation observation({QRectF(0, 0, 5, 10), QRectF(5, 0, 5, 10), QRectF(), QRectF(14, 0, 5, 12)});
    // boundingBox takes a start and a count: characters 0 and 1 unite from 0,0 to 10,10.
    EXPECT_EQ(observation.boundingBox(0, 2), QRectF(0, 0, 10, 10));
    // Characters 1 to 3 skip the empty box. The result runs from x 5 to 19, and the taller last
    // box gives it height 12.
    EXPECT_EQ(observation.boundingBox(1, 3), QRectF(5, 0, 14, 12));
    // A range holding only the empty box has no box.
    EXPECT_FALSE(observation.boundingBox(2, 1).has_value());
    // A range running past the last character, or starting before the first, has no box either.
    EXPECT_FALSE(observation.boundingBox(3, 2).has_value());
    EXPECT_FALSE(observation.boundingBox(-1, 2).has_value());
}

// Tesseract runs from here on: each test costs about a second.

TEST(VisionOCREngine, RecognisesAScannedPageWithBoxesInPageSpace)
{
    auto document = makeImageOnlyDocument({{"Employee record", "SSN 123-45-6789"}});
    // The scan has no text layer, so whatever is found comes from recognition.
    ASSERT_TRUE(document->pageAtIndex(0).string().trimmed().isEmpty());

    const QString text = VisionOCREngine::recognizePageText(PDFDocumentSnapshot::capture(*document), 0, 216);
    EXPECT_TRUE(text.contains(QStringLiteral("123-45-6789"))) << text.toStdString();

    const auto hits = VisionOCREngine::recognizeObservations(document->pageAtIndex(0), 0, 216).hits;
    const OCRTextObservationHit* hit = hitContaining(hits, QStringLiteral("123-45-6789"));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->pageIndex, 0);
    // Second line: baseline 72 + 24 + 38.4 points below the top, 24-point glyphs, one inch in.
    EXPECT_NEAR(hit->pdfBounds.left(), 72, 4);
    EXPECT_NEAR(hit->pdfBounds.top(), 792 - 134.4, 8);
    const qsizetype start = hit->text.indexOf(QStringLiteral("123-45-6789"));
    // 11 is the length of the number, so the box covers only its characters.
    const auto box = hit->observation.boundingBox(static_cast<int>(start), 11);
    ASSERT_TRUE(box.has_value());
    // The number's box lies within the line's box, with one point of slack on each side.
    EXPECT_TRUE(hit->pdfBounds.adjusted(-1, -1, 1, 1).contains(*box));
    EXPECT_GT(box->left(), hit->pdfBounds.left() + 40); // after "SSN "
    EXPECT_GT(box->width(), 100);
    EXPECT_LT(box->width(), 200);
}

TEST(VisionOCREngine, BoxesOnAQuarterTurnedPageLandOnTheUnrotatedPage)
{
    auto document = makeQuarterTurnedScan({"SSN 123-45-6789"});
    const PDFPage page = document->pageAtIndex(0);
    const auto hits = VisionOCREngine::recognizeObservations(page, 0, 216).hits;
    const OCRTextObservationHit* hit = hitContaining(hits, QStringLiteral("123-45-6789"));
    ASSERT_NE(hit, nullptr);
    // Shown turned clockwise, the page's y axis runs left to right and its x axis top to bottom: the
    // line lies along y from one inch up, in a band of x about one inch in.
    EXPECT_NEAR(hit->pdfBounds.top(), 72, 4);
    // The line runs along the page's y axis, so its length shows as height, and its x band lies
    // between 70 and 102 points.
    EXPECT_GT(hit->pdfBounds.height(), 150);
    EXPECT_GT(hit->pdfBounds.left(), 70);
    EXPECT_LT(hit->pdfBounds.right(), 102);
}

TEST(VisionOCREngine, WholeDocumentTextHasPageHeadersInPageOrder)
{
    // The middle page is blank.
    auto document = makeImageOnlyDocument({{"ALPHA"}, {}, {"GAMMA"}});
    std::vector<std::pair<int, int>> progress;
    std::mutex mutex;
    // The lock guards the list in case progress is told from more than one worker.
    const QString text = VisionOCREngine::recognizeText(PDFDocumentSnapshot::capture(*document), 216, [&](int page, int count) {
        const std::lock_guard lock(mutex);
        progress.emplace_back(page, count);
    });
    // Each page starts with a header line, and pages are parted by a blank line. The blank page's
    // text is empty.
    EXPECT_EQ(text, QStringLiteral("--- Page 1 ---\nALPHA\n\n--- Page 2 ---\n\n\n--- Page 3 ---\nGAMMA"));
    // Progress gives a one-based page and the page count, once per page, in page order.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    auto single = makeImageOnlyDocument({{"ALPHA"}});
    // A one-page document's text has no header. The last argument is the worker count, as in the
    // run test below.
    EXPECT_EQ(VisionOCREngine::recognizeText(*single, 216, {}, 1), QStringLiteral("ALPHA"));
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A white image gives empty text rather than an error.
    EXPECT_EQ(VisionOCREngine::recognizeText(blank), QString());
}

// A recogniser takes a fifth of a second to load and then holds about 20 MB: a run of pages loads no
// more of them than it has workers, and however it ends, it leaves none behind.
TEST(VisionOCREngine, ARunSharesItsRecognisersAndFreesThemHoweverItEnds)
{
    // How a run ends: it finishes, it is stopped from the third page's progress, or that progress
    // throws.
    enum class Ending { completes, stopped, fails };
    struct Case {
        Ending ending;
        int workers;
    };
    const PDFDocumentSnapshot snapshot =
        PDFDocumentSnapshot::capture(*makeImageOnlyDocument({{"ALPHA"}, {"BRAVO"}, {"CHARLIE"}, {"GAMMA"}}));
    // Completion is tried with one worker and with two. Stopping and failing are tried with two,
    // where a second recogniser may be loaded.
    for (const auto [ending, workers] : {Case{Ending::completes, 1}, Case{Ending::completes, 2},
                                         Case{Ending::stopped, 2}, Case{Ending::fails, 2}}) {
        SCOPED_TRACE(testing::Message() << "ending " << static_cast<int>(ending) << ", workers " << workers);
        // The load count only grows, so each case measures from its own start.
        const int loadsBefore = TesseractRecognizer::modelLoadCount();
        std::stop_source stop;
        int heldAtThirdPage = 0;
        QString text;
        std::exception_ptr failure;
        // runAs gives the work this stop token. The stopped case requests a stop on it from inside
        // the progress callback, and recognition checks it.
        BackgroundExecutor::runAs(stop.get_token(), [&] {
            try {
                text = VisionOCREngine::recognizeText(
                    snapshot, 216,
                    [&](int page, int) {
                        if (page != 3)
                            return;
                        // Read while the run is still going, so it counts the recognisers the run
                        // holds.
                        heldAtThirdPage = TesseractRecognizer::modelsHeld();
                        if (ending == Ending::stopped)
                            stop.request_stop();
                        if (ending == Ending::fails)
                            throw std::runtime_error("progress could not be shown");
                    },
                    workers);
            } catch (...) {
                // Any exception is kept, so the switch below can tell WorkCancelled from the
                // callback's own error.
                failure = std::current_exception();
            }
        });
        switch (ending) {
        case Ending::completes:
            EXPECT_FALSE(failure);
            EXPECT_EQ(text, QStringLiteral("--- Page 1 ---\nALPHA\n\n--- Page 2 ---\nBRAVO\n\n--- Page 3 ---\nCHARLIE"
                                           "\n\n--- Page 4 ---\nGAMMA"));
            break;
        case Ending::stopped:
            // A stop shows as WorkCancelled, not as an empty or partial text.
            EXPECT_THROW(std::rethrow_exception(failure), WorkCancelled);
            break;
        case Ending::fails:
            EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
            break;
        }
        // The third page starts when one of the first two is done: its recogniser is still there.
        EXPECT_GE(heldAtThirdPage, 1);
        // At most one load per worker, however many pages there are.
        EXPECT_LE(TesseractRecognizer::modelLoadCount() - loadsBefore, workers);
        if (ending == Ending::stopped) {
            // A stopped run leaves the freeing to the executor, which quitting does not wait for.
            QTRY_COMPARE_WITH_TIMEOUT(TesseractRecognizer::modelsHeld(), 0, 30000);
        }
        // After every ending, no recogniser is left, so the next case starts from none.
        EXPECT_EQ(TesseractRecognizer::modelsHeld(), 0);
    }
}

// Pages recognised one at a time (the redaction scan, current-page recognition) share a recogniser
// while a run is held around them, and the run's end frees it; with none held, each frees its own.
TEST(VisionOCREngine, AHeldRunKeepsOneRecogniserForItsPages)
{
    auto document = makeImageOnlyDocument({{"ALPHA"}, {"BRAVO"}});
    const int loadsBefore = TesseractRecognizer::modelLoadCount();
    {
        // Held for this scope; recognitions inside it take their recogniser from the run.
        const TesseractRecognizer::RecognitionRun run;
        for (int page : {0, 1}) {
            const auto hits = VisionOCREngine::recognizeObservations(document->pageAtIndex(page), page, 216).hits;
            ASSERT_EQ(hits.size(), 1u);
            EXPECT_EQ(hits.front().text, page == 0 ? QStringLiteral("ALPHA") : QStringLiteral("BRAVO"));
        }
        // Two pages cost one load.
        EXPECT_EQ(TesseractRecognizer::modelLoadCount() - loadsBefore, 1);
        // The recogniser stays held between the pages until the run ends.
        EXPECT_EQ(TesseractRecognizer::modelsHeld(), 1);
    }
    EXPECT_EQ(TesseractRecognizer::modelsHeld(), 0);

    // Outside any run, the page loads its own recogniser, which is the second load, and frees it
    // when it is done.
    EXPECT_EQ(VisionOCREngine::recognizePageText(PDFDocumentSnapshot::capture(*document), 1, 216), QStringLiteral("BRAVO"));
    EXPECT_EQ(TesseractRecognizer::modelLoadCount() - loadsBefore, 2);
    EXPECT_EQ(TesseractRecognizer::modelsHeld(), 0);
}

TEST(VisionOCREngine, MissingLanguageDataIsAnErrorNotAnEmptyResult)
{
    QTemporaryDir emptyTessdata;
    // The old value is kept, and so is whether it was set at all. The variable can then be
    // restored exactly, or unset if it was unset.
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    const bool hadPrevious = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    // An empty folder becomes the language data location, so loading the model must fail.
    qputenv("TESSDATA_PREFIX", emptyTessdata.path().toUtf8());
    auto document = makeImageOnlyDocument({{"ALPHA"}});
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    std::optional<VisionOCRError> error;
    // No recogniser outlives its run, so this one must load the (missing) model.
    std::thread worker([&] {
        try {
            VisionOCREngine::recognizePageText(snapshot, 0, 216);
        } catch (const VisionOCRError& e) {
            error = e;
        }
    });
    worker.join();
    // Restored before the assertions, so an ASSERT that returns early still leaves the environment
    // as it was.
    if (hadPrevious)
        qputenv("TESSDATA_PREFIX", previous);
    else
        qunsetenv("TESSDATA_PREFIX");
    ASSERT_TRUE(error.has_value());
    // A missing model is a recognition failure whose description names Tesseract, not an empty
    // text.
    EXPECT_EQ(error->code(), VisionOCRError::Code::recognitionFailed);
    EXPECT_TRUE(error->errorDescription().contains(QStringLiteral("Tesseract"))) << error->errorDescription().toStdString();
}

// `debug_file` is shared by every recogniser in the process and read while they work: a recogniser
// starting on another thread must not write it again.
TEST(VisionOCREngine, NewRecogniserLeavesTheProcessWideDebugFileAlone)
{
    QImage blank(200, 100, QImage::Format_RGB32);
    blank.fill(Qt::white);
    // A recognition runs on this thread first, so a recogniser has already run in the process
    // before the marker is set.
    EXPECT_EQ(VisionOCREngine::recognizeText(blank), QString());

    QTemporaryDir folder;
    // A path in a temporary folder, used only as a marker.
    const QByteArray marker = QDir(folder.path()).filePath(QStringLiteral("tesseract-debug.txt")).toUtf8();
    tesseract::TessBaseAPI settings;
    // Set through the test's own TessBaseAPI, which writes the process-wide variable.
    ASSERT_TRUE(settings.SetVariable("debug_file", marker.constData()));
    std::thread worker([&] { VisionOCREngine::recognizeText(blank); });
    worker.join();
    // Read back after the other thread's recogniser has started and finished.
    const std::string after = settings.GetStringVariable("debug_file");
    // Set back before the check, so the process-wide setting no longer names a file in the folder
    // that is removed when the test ends.
    settings.SetVariable("debug_file", "/dev/null");
    EXPECT_EQ(after, marker.toStdString());
}
