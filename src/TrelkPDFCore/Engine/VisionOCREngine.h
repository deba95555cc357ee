#pragma once

#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"
#include "TrelkError.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace trelk {

// What went wrong in rasterising or recognising pages: thrown by the VisionOCREngine functions whose
// comments say so and by TesseractRecognizer. The description is the text shown to the user.
class VisionOCRError : public TrelkError {
public:
    enum class Code {
        pageRenderFailed,
        noPages,
        // The recogniser itself failed (its language data is missing, or it could not read the image);
        // the description is the recogniser's own.
        recognitionFailed,
    };

    // `cause`: why, as a sentence (see TrelkError::cause).
    static VisionOCRError pageRenderFailed(QString cause);
    static VisionOCRError noPages();
    static VisionOCRError recognitionFailed(const QString& description);

    Code code() const { return m_code; }

    bool operator==(const VisionOCRError& other) const
    {
        return m_code == other.m_code && errorDescription() == other.errorDescription();
    }

private:
    VisionOCRError(Code code, QString description, QString cause = {});
    Code m_code;
};

size_t qHash(const VisionOCRError& error, size_t seed = 0);

// The recogniser's account of one line: where each character of the line's text lies, so that the box
// of any part of the line can be had later.
class OCRTextObservation {
public:
    OCRTextObservation() = default;
    // One box per UTF-16 code unit of the line's text, in page space; a null box for the blanks that
    // the recogniser put between words.
    explicit OCRTextObservation(std::vector<QRectF> unitBounds) : m_unitBounds(std::move(unitBounds)) {}

    // The union of the character boxes of text[start, start + length) in page space; nothing when the
    // range lies outside the text or covers only blanks.
    std::optional<QRectF> boundingBox(int start, int length) const;

private:
    std::vector<QRectF> m_unitBounds;
};

// One recognised line of a page, its box in page space.
struct OCRTextObservationHit {
    QUuid id;
    int pageIndex = 0;
    QString text;
    QRectF pdfBounds;
    OCRTextObservation observation;
};

// The recognised lines of a page, and how far they can be trusted.
struct OCRPageObservations {
    // In the recogniser's order. A blurred page is read twice, as it is and sharpened (each reading
    // gets some words right that the other gets wrong): the lines of the better reading come first,
    // then those of the other, so the same words can come twice.
    std::vector<OCRTextObservationHit> hits;
    // How sure the recogniser is of the page's text (the better reading), 0 to 100, its lines
    // weighted by their characters; nothing when no text was read.
    std::optional<double> confidence;
    // False when too much of the text was read with little confidence, even the best way up, or
    // nothing was read of what the page shows: what it says (or does not say) cannot be relied on.
    bool isReliable = true;
};

// (one-based page number, page count)
using OCRProgressCallback = std::function<void(int page, int pageCount)>;

// Page rasters and text recognition (Tesseract, English). Stateless: every call stands alone.
//
// Functions that take a PDFDocumentSnapshot may run on any thread: they open the snapshot in that
// thread's own engine context (and their workers open it again in theirs), never touching the live
// document. Functions that take a PDFDocument or PDFPage run on the thread that owns it.
namespace VisionOCREngine {

// Recognition reads each page raster the way up its text runs: a scan stored upside down, sideways
// or askew is turned and levelled first, and its boxes are mapped back onto the page (each box then
// covers its turned text). A blurred scan is also read sharpened, and the better reading is its text.
//
// Upright, white-backed raster of the page's media box at dpi / 72 pixels per point, annotations
// drawn. A null image when the page has no area or the raster would exceed PDFPage::defaultMaximumPixels.
QImage renderPageToImage(const PDFPage& page, double dpi);
// Why renderPageToImage(page, dpi) gives a null image, as a sentence.
QString renderFailureCause(const PDFPage& page, double dpi);
// Maps page space to the pixels of renderPageToImage(page, dpi).
QTransform pageToRasterTransform(const PDFPage& page, double dpi);

// The text of an image, lines in the recogniser's order joined by "\n"; empty for an image without
// text. Throws VisionOCRError (recognitionFailed) when the recogniser cannot run.
QString recognizeText(const QImage& image);

// The text of a whole document. One page alone gives its text; several give, per page,
// "--- Page <n> ---\n" + its text, the pages joined by "\n\n". `progress` gets (n, count) before page n
// is read, in page order, on a worker thread. Pages are recognised in parallel on `workerCount`
// threads (0: one per core); results and progress stay in page order. Throws VisionOCRError: noPages,
// pageRenderFailed, or recognitionFailed; a failure on any page ends the run without a partial result.
QString recognizeText(const PDFDocumentSnapshot& snapshot, double dpi, const OCRProgressCallback& progress = {},
                      int workerCount = 0);
// The same for a document of the calling thread (recognised from a snapshot of it).
QString recognizeText(const PDFDocument& document, double dpi, const OCRProgressCallback& progress = {},
                      int workerCount = 0);

// The text of one page of a snapshot (current-page recognition); throws as above, pageRenderFailed
// also for an index outside the document.
QString recognizePageText(const PDFDocumentSnapshot& snapshot, int pageIndex, double dpi);

// The recognised lines of a page with their boxes in page space. A box of askew text is the box
// around the turned text, slightly padded.
// Throws VisionOCRError: pageRenderFailed or recognitionFailed.
OCRPageObservations recognizeObservations(const PDFPage& page, int pageIndex, double dpi);

// A rectangle in normalised raster coordinates (0...1, origin at the lower left of the upright
// raster) back to page space, for a page of that media box and rotation.
QRectF convertNormalizedVisionRect(const QRectF& normalized, const QRectF& mediaBox, int rotation);

} // namespace VisionOCREngine

} // namespace trelk
