#include "Engine/PDFRedactionBurnIn.h"

#include "Background/BackgroundExecutor.h"
#include "Engine/ImageEncoding.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFError.h"
#include "PDF/PDFMarkedContent.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <utility>
#include <vector>

namespace trelk::PDFRedactionEngine {

namespace {

// A page of the working copy at its place in the output. A marked page has its marks taken off
// and the regions to black out.
struct PlacedPage {
    int position = 0;
    PDFPage page;
    std::vector<QRectF> regions;
};

// The page's crop box, drawn with its annotations (the marks already taken off the working copy)
// and a black box over each region. Nothing outside the crop box is drawn: what the page kept out
// of sight stays out of the raster. The boxes are widened to whole pixels, so no partly covered
// pixel keeps a trace of what lies beneath.
QImage redactedRaster(const PDFPage& page, const std::vector<QRectF>& regions, double dpi)
{
    const double scale = dpi / 72.0;
    QImage raster = page.render(scale);
    if (raster.isNull())
        return {};
    const QTransform toPixels = page.pageToImageTransform(scale);
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& region : regions)
        painter.fillRect(toPixels.mapRect(region).toAlignedRect(), Qt::black);
    painter.end();
    return raster;
}

} // namespace

RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocumentSnapshot& snapshot, double dpi)
{
    // A private copy: the marks are taken off its pages, and image pixels under them blacked out.
    const auto working = PDFExportEngine::openSnapshot(snapshot);
    if (working->pageCount() < 1)
        throw PDFEngineError::exportFailed(QStringLiteral("The document has no pages."));

    std::unique_ptr<PDFDocument> output;
    try {
        output = std::make_unique<PDFDocument>();
    } catch (const PDFError& error) {
        throw PDFEngineError::failedToCreatePDFContext(TrelkError::causeOf(error));
    }

    RedactionBurnInResult result;
    try {
        const int pageCount = working->pageCount();
        std::vector<PlacedPage> unmarked;
        std::vector<PlacedPage> rasters;
        PDFMarkedContent markedContent;
        for (int index = 0; index < pageCount; ++index) {
            BackgroundExecutor::throwIfStopped();
            PDFPage page = working->pageAtIndex(index);
            if (page.isNull())
                continue;
            const int position = static_cast<int>(unmarked.size() + rasters.size());
            const std::vector<PDFAnnotation> marks = pendingRedactionAnnotations(page);
            if (marks.empty()) {
                unmarked.push_back({position, page, {}});
                continue;
            }
            PlacedPage entry{position, page, {}};
            result.redactedCount += static_cast<int>(marks.size());
            for (const PDFAnnotation& mark : marks) {
                // A point of margin around each mark.
                for (const QRectF& region : markedRegions(mark))
                    entry.regions.push_back(region.normalized().adjusted(-1, -1, 1, 1));
                page.removeAnnotation(mark);
            }
            rasters.push_back(std::move(entry));
        }
        // What a marked page drew under a mark may be drawn by other pages too (a spread split into
        // two pages, a form or pattern shared between pages). Image pixels under the marks go from
        // the images themselves before anything is drawn or copied; other pages that draw what
        // cannot be cleaned so become pictures as well.
        for (const PlacedPage& entry : rasters)
            markedContent.trace(entry.page, entry.regions);
        markedContent.blackOutImagePixels();

        // Pages without marks are copied together (what they share is copied once), then the
        // rasters go in at their places.
        std::vector<PDFPage> unmarkedPages;
        for (const PlacedPage& entry : unmarked)
            unmarkedPages.push_back(entry.page);
        const std::vector<PDFPage> copies = output->insertFlattenedPages(0, unmarkedPages, markedContent);
        for (size_t i = 0; i < copies.size(); ++i) {
            if (!copies[i].isNull())
                continue;
            rasters.push_back(unmarked[i]);
            ++result.otherPagesFlattened;
        }
        std::sort(rasters.begin(), rasters.end(), [](const PlacedPage& a, const PlacedPage& b) { return a.position < b.position; });
        for (const PlacedPage& entry : rasters) {
            BackgroundExecutor::throwIfStopped();
            // A redacted page that cannot be drawn would come out blank: refuse rather than lose it.
            const QImage raster = redactedRaster(entry.page, entry.regions, dpi);
            if (raster.isNull())
                throw PDFEngineError::exportFailed(QStringLiteral("Page %1: %2").arg(entry.position + 1).arg(
                    VisionOCREngine::renderFailureCause(entry.page, dpi)));
            const QByteArray png = ImageEncoding::png(raster);
            if (png.isEmpty())
                throw PDFEngineError::exportFailed(QStringLiteral("Page %1: The page image could not be encoded.").arg(entry.position + 1));
            output->insertRasterPage(entry.position, entry.page, png);
        }
        const PDFDocumentAttributes attributes = working->documentAttributes();
        if (!attributes.isEmpty())
            output->setDocumentAttributes(attributes);
        result.data = output->dataRepresentation();
        result.document = PDFDocument::fromData(result.data);
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }
    return result;
}

RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocument& document, double dpi)
{
    if (document.pageCount() < 1)
        throw PDFEngineError::exportFailed(QStringLiteral("The document has no pages."));
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(document);
    if (snapshot.isEmpty())
        throw PDFEngineError::exportFailed(snapshot.failure());
    return applyRedactionsAndFlatten(snapshot, dpi);
}

} // namespace trelk::PDFRedactionEngine
