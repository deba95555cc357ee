/*
 * Rasterises PDF pages and reads their text through TesseractRecognizer, giving either plain text
 * or per-line observations with boxes in page space. Each page goes through recognizePage, which
 * holds a RecognitionRun so that every reading of the page (turned, sharpened) reuses one
 * recogniser, renders the media box, and lets PageOrientation produce the upright readings, the
 * first of which is used for text. Whole-document recognition opens a snapshot, spreads the pages
 * over PageWorkers, stores each result in its page's slot and joins them in page order.
 * Observations map each reading's boxes from its straightened raster back onto the page through
 * the inverse of pageToRasterTransform.
 */
#include "Engine/VisionOCREngine.h"

#include "Engine/PageOrientation.h"
#include "Engine/PageWorkers.h"
#include "Engine/TesseractRecognizer.h"
#include "PDF/PDFError.h"

#include <QHash>
#include <QStringList>
#include <QTransform>

#include <cmath>

namespace trelk {

VisionOCRError::VisionOCRError(Code code, QString description, QString cause)
    : TrelkError(std::move(description), std::move(cause)), m_code(code)
{
}

VisionOCRError VisionOCRError::pageRenderFailed(QString cause)
{
    return VisionOCRError(Code::pageRenderFailed, QStringLiteral("Failed to rasterize PDF page for Tesseract OCR."), std::move(cause));
}

VisionOCRError VisionOCRError::noPages()
{
    return VisionOCRError(Code::noPages, QStringLiteral("The document contains no pages to recognize."));
}

VisionOCRError VisionOCRError::recognitionFailed(const QString& description)
{
    return VisionOCRError(Code::recognitionFailed, description);
}

size_t qHash(const VisionOCRError& error, size_t seed)
{
    // Hashes the same two fields operator== compares, so equal errors always hash alike.
    return qHashMulti(seed, static_cast<int>(error.code()), error.errorDescription());
}

std::optional<QRectF> OCRTextObservation::boundingBox(int start, int length) const
{
    // The bound is checked in size_t so start + length cannot overflow int; start 3, length 2
    // needs at least 5 boxes.
    if (start < 0 || length <= 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > m_unitBounds.size())
        return std::nullopt;
    QRectF united;
    for (int i = start; i < start + length; ++i) {
        const QRectF& box = m_unitBounds[static_cast<size_t>(i)];
        // Null boxes (blanks, unplaced characters) are skipped, and the first real box starts the
        // union as it is.
        if (!box.isNull())
            united = united.isNull() ? box : united.united(box);
    }
    // A range made only of blanks has no box.
    if (united.isNull())
        return std::nullopt;
    return united;
}

namespace VisionOCREngine {

namespace {

// Character boxes of askew text, once turned back onto the page, are grown by this many raster
// pixels on every side, so that the box around the turned box still covers the glyph's edges.
constexpr double straightenedBoxPadding = 1.5;

QString joinedText(const std::vector<TesseractRecognizer::Line>& lines)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines)
        texts.append(line.text);
    return texts.join(QLatin1Char('\n'));
}

// Renders and recognises one page: its readings, the one to use first. A page that cannot be
// rasterised is an error, not an empty page.
std::vector<PageOrientation::UprightReading> recognizePage(const PDFPage& page, double dpi)
{
    // A page may be read several ways up and sharpened: one recogniser does every reading.
    const TesseractRecognizer::RecognitionRun run;
    const QImage image = renderPageToImage(page, dpi);
    if (image.isNull())
        throw VisionOCRError::pageRenderFailed(renderFailureCause(page, dpi));
    // The recogniser takes whole dots per inch: 299.6 becomes 300.
    return PageOrientation::recogniseUprightReadings(image, static_cast<int>(std::lround(dpi)));
}

} // namespace

QImage renderPageToImage(const PDFPage& page, double dpi)
{
    // NaN, infinite, zero or negative dpi give a null image, which callers turn into
    // pageRenderFailed.
    if (page.isNull() || !std::isfinite(dpi) || dpi <= 0)
        return {};
    const QRectF mediaBox = page.boundsForBox(PDFDisplayBox::mediaBox);
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!(mediaBox.width() > 0) || !(mediaBox.height() > 0))
        return {};
    // The media box, like the page the export and burn-in make from the raster, whatever the crop box.
    QImage image = page.renderRegion(mediaBox, dpi / 72.0, true);
    if (image.isNull())
        return {};
    // At 300 dpi this is about 11811 dots per metre, so reading at the image's own resolution
    // (dotsPerInch 0) gets 300 back.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QString renderFailureCause(const PDFPage& page, double dpi)
{
    if (page.isNull())
        return QStringLiteral("The page is not part of the document.");
    const QRectF mediaBox = page.boundsForBox(PDFDisplayBox::mediaBox);
    if (!(mediaBox.width() > 0) || !(mediaBox.height() > 0))
        return QStringLiteral("The page has no area.");
    // Estimates the raster's pixel count, user unit included: a 612 by 792 point page at 300 dpi
    // with unit 1 needs 2550 by 3300, about 8.4 million pixels.
    const double scale = dpi / 72.0 * page.userUnit();
    if (mediaBox.width() * scale * mediaBox.height() * scale > double(PDFPage::defaultMaximumPixels))
        return QStringLiteral("The page is too large to draw at %1 dpi.").arg(std::lround(dpi));
    return QStringLiteral("The PDF engine could not draw the page.");
}

QTransform pageToRasterTransform(const PDFPage& page, double dpi)
{
    const QTransform toImage = page.pageToImageTransform(dpi / 72.0);
    const QRectF raster = toImage.mapRect(page.boundsForBox(PDFDisplayBox::mediaBox));
    // The media box mapped to image space may start anywhere; shifting by its top-left puts its
    // corner at pixel (0, 0), as in the raster renderRegion makes of that box.
    return toImage * QTransform::fromTranslate(-raster.left(), -raster.top());
}

QString recognizeText(const QImage& image)
{
    const TesseractRecognizer::RecognitionRun run;
    return joinedText(PageOrientation::recogniseUpright(image, 0).lines);
}

QString recognizeText(const PDFDocumentSnapshot& snapshot, double dpi, const OCRProgressCallback& progress, int workerCount)
{
    if (snapshot.isEmpty())
        throw VisionOCRError::noPages();
    int pageCount = 0;
    try {
        // A snapshot that cannot be opened is reported as a render failure carrying the open
        // error's cause.
        pageCount = snapshot.openOrThrow()->pageCount();
    } catch (const TrelkError& error) {
        throw VisionOCRError::pageRenderFailed(TrelkError::causeOf(error));
    }
    if (pageCount < 1)
        throw VisionOCRError::noPages();

    // One slot per page, written only by the worker of that index; a null page leaves its slot
    // empty and the page is then left out of the result, not shown as empty.
    std::vector<std::optional<QString>> pageTexts(static_cast<size_t>(pageCount));
    try {
        PageWorkers::run(
            snapshot, pageCount, workerCount,
            [&](PDFDocument& document, int index) {
                const PDFPage page = document.pageAtIndex(index);
                if (page.isNull())
                    return;
                // front() is the reading to use first; the others only serve observations.
                pageTexts[static_cast<size_t>(index)] = joinedText(recognizePage(page, dpi).front().lines);
            },
            [&](int index) {
                // Progress gets the one-based page number.
                if (progress)
                    progress(index + 1, pageCount);
            });
    } catch (const PDFError& error) {
        throw VisionOCRError::pageRenderFailed(TrelkError::causeOf(error));
    }

    QStringList parts;
    for (int index = 0; index < pageCount; ++index) {
        const auto& text = pageTexts[static_cast<size_t>(index)];
        if (!text)
            continue;
        // A lone page has no header; three pages give "--- Page 1 ---\n…", "--- Page 2 ---\n…",
        // "--- Page 3 ---\n…" joined by blank lines.
        if (pageCount == 1)
            parts.append(*text);
        else
            parts.append(QStringLiteral("--- Page %1 ---\n").arg(index + 1) + *text);
    }
    return parts.join(QStringLiteral("\n\n"));
}

QString recognizeText(const PDFDocument& document, double dpi, const OCRProgressCallback& progress, int workerCount)
{
    // Checked on the live document before a snapshot is taken of it.
    if (document.pageCount() < 1)
        throw VisionOCRError::noPages();
    return recognizeText(PDFDocumentSnapshot::capture(document), dpi, progress, workerCount);
}

QString recognizePageText(const PDFDocumentSnapshot& snapshot, int pageIndex, double dpi)
{
    std::shared_ptr<PDFDocument> document;
    try {
        document = snapshot.openOrThrow();
    } catch (const TrelkError& error) {
        throw VisionOCRError::pageRenderFailed(TrelkError::causeOf(error));
    }
    const PDFPage page = document->pageAtIndex(pageIndex);
    // The message names the page one-based: index 4 is "no page 5".
    if (page.isNull())
        throw VisionOCRError::pageRenderFailed(QStringLiteral("The document has no page %1.").arg(pageIndex + 1));
    return joinedText(recognizePage(page, dpi).front().lines);
}

OCRPageObservations recognizeObservations(const PDFPage& page, int pageIndex, double dpi)
{
    const std::vector<PageOrientation::UprightReading> readings = recognizePage(page, dpi);
    bool invertible = false;
    // The inverse takes raster pixels back to page space.
    const QTransform rasterToPage = pageToRasterTransform(page, dpi).inverted(&invertible);
    if (!invertible)
        throw VisionOCRError::pageRenderFailed(QStringLiteral("The page's size or rotation cannot be drawn."));

    OCRPageObservations observations;
    // Confidence and reliability come from the first reading only, though every reading
    // contributes hits.
    observations.confidence = readings.front().confidence;
    observations.isReliable = readings.front().isReliable();
    for (const PageOrientation::UprightReading& reading : readings) {
        // QTransform applies the left factor first: straightened raster to page raster, then
        // raster to page.
        const QTransform toPage = reading.straightenedToRaster * rasterToPage;
        // Only a reading that was levelled by a skew angle is padded; quarter turns map boxes
        // exactly.
        const double padding = reading.straightening.skewDegrees != 0 ? straightenedBoxPadding : 0;
        // A turned rectangle maps to the box around it.
        const auto onPage = [&](const QRect& box) {
            return toPage.mapRect(QRectF(box).adjusted(-padding, -padding, padding, padding));
        };
        for (const auto& line : reading.lines) {
            std::vector<QRectF> unitBounds;
            unitBounds.reserve(line.unitBounds.size());
            for (const QRect& box : line.unitBounds)
                unitBounds.push_back(box.isNull() ? QRectF() : onPage(box));
            OCRTextObservationHit hit;
            hit.id = QUuid::createUuid();
            hit.pageIndex = pageIndex;
            hit.text = line.text;
            hit.pdfBounds = onPage(line.bounds);
            hit.observation = OCRTextObservation(std::move(unitBounds));
            observations.hits.push_back(std::move(hit));
        }
    }
    return observations;
}

QRectF convertNormalizedVisionRect(const QRectF& n, const QRectF& m, int rotation)
{
    // Brings any multiple of 90 into 0 to 359: -90 becomes 270; any other angle falls to the
    // unrotated case.
    int r = rotation % 360;
    if (r < 0)
        r += 360;
    // n is y-up (origin at the lower left), like page space; QRectF's top() is its minimum y.
    const double minX = n.left(), minY = n.top(), maxX = n.right(), maxY = n.bottom();
    switch (r) {
    case 90:
        // A quarter turn swaps the axes: x on the page runs from 1 - maxY of the raster, so n
        // spanning y 0.2 to 0.4 lands at 0.6 to 0.8 of the media box's width.
        return QRectF(m.left() + m.width() * (1 - maxY), m.top() + m.height() * minX, m.width() * n.height(),
                      m.height() * n.width());
    case 180:
        return QRectF(m.left() + m.width() * (1 - maxX), m.top() + m.height() * (1 - maxY), m.width() * n.width(),
                      m.height() * n.height());
    case 270:
        return QRectF(m.left() + m.width() * minY, m.top() + m.height() * (1 - maxX), m.width() * n.height(),
                      m.height() * n.width());
    default:
        return QRectF(m.left() + m.width() * minX, m.top() + m.height() * minY, m.width() * n.width(),
                      m.height() * n.height());
    }
}

} // namespace VisionOCREngine

} // namespace trelk
