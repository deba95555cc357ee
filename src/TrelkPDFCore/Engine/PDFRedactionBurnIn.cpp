#include "Engine/PDFRedactionBurnIn.h"

#include "Engine/ImageEncoding.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFError.h"

#include <QPainter>
#include <QTransform>

#include <utility>
#include <vector>

namespace trelk::PDFRedactionEngine {

namespace {

// The page drawn with its annotations (the marks already taken off the working copy) and a black box
// over each marked region. The boxes are widened to whole pixels, so no partly covered pixel keeps
// a trace of what lies beneath.
QImage redactedRaster(const PDFPage& page, const std::vector<QRectF>& regions, double dpi)
{
    QImage raster = VisionOCREngine::renderPageToImage(page, dpi);
    if (raster.isNull())
        return {};
    const QTransform toPixels = VisionOCREngine::pageToRasterTransform(page, dpi);
    QPainter painter(&raster);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const QRectF& region : regions) {
        const QRect pixels = toPixels.mapRect(region.normalized().adjusted(-1, -1, 1, 1)).toAlignedRect();
        painter.fillRect(pixels, Qt::black);
    }
    painter.end();
    return raster;
}

} // namespace

RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocumentSnapshot& snapshot, double dpi)
{
    // A private copy: the marks are taken off its pages before they are drawn.
    const auto working = snapshot.open();
    if (!working || working->pageCount() < 1)
        throw PDFEngineError::exportFailed();

    std::unique_ptr<PDFDocument> output;
    try {
        output = std::make_unique<PDFDocument>();
    } catch (const PDFError&) {
        throw PDFEngineError::failedToCreatePDFContext();
    }

    RedactionBurnInResult result;
    try {
        // Pages without marks are copied together (what they share is copied once), then the
        // rasters of marked pages go in at their places.
        const int pageCount = working->pageCount();
        std::vector<PDFPage> unmarked;
        std::vector<std::pair<int, PDFPage>> marked;
        for (int index = 0; index < pageCount; ++index) {
            PDFPage page = working->pageAtIndex(index);
            if (page.isNull())
                continue;
            if (pendingRedactionAnnotations(page).empty())
                unmarked.push_back(page);
            else
                marked.emplace_back(static_cast<int>(unmarked.size() + marked.size()), page);
        }
        output->insertFlattenedPages(0, unmarked);
        for (auto& [position, page] : marked) {
            const std::vector<PDFAnnotation> marks = pendingRedactionAnnotations(page);
            result.redactedCount += static_cast<int>(marks.size());
            std::vector<QRectF> regions;
            regions.reserve(marks.size());
            for (const PDFAnnotation& mark : marks) {
                regions.push_back(mark.bounds());
                page.removeAnnotation(mark);
            }
            // A redacted page that cannot be drawn would come out blank: refuse rather than lose it.
            const QByteArray png = ImageEncoding::png(redactedRaster(page, regions, dpi));
            if (png.isEmpty())
                throw PDFEngineError::exportFailed();
            output->insertImagePage(position, png, page.displaySize());
        }
        const PDFDocumentAttributes attributes = working->documentAttributes();
        if (!attributes.isEmpty())
            output->setDocumentAttributes(attributes);
        result.data = output->dataRepresentation();
    } catch (const PDFError&) {
        throw PDFEngineError::exportFailed();
    }
    if (result.data.isEmpty())
        throw PDFEngineError::exportFailed();
    result.document = PDFDocument::fromData(result.data);
    if (!result.document)
        throw PDFEngineError::exportFailed();
    return result;
}

RedactionBurnInResult applyRedactionsAndFlatten(const PDFDocument& document, double dpi)
{
    if (document.pageCount() < 1)
        throw PDFEngineError::exportFailed();
    return applyRedactionsAndFlatten(PDFDocumentSnapshot::capture(document), dpi);
}

} // namespace trelk::PDFRedactionEngine
