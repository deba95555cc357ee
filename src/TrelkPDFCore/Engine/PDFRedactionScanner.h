#pragma once

#include "Engine/PDFRedactionEngine.h"
#include "Engine/VisionOCREngine.h"
#include "Models/RawValueEnum.h"
#include "Models/SmartRedactOptions.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <utility>
#include <vector>

namespace trelk {

// What the smart scan looks for. The raw value is the display name and the first word of a mark's reason.
enum class SensitiveEntityKind {
    email,
    phone,
    ssn,
    dollarAmount,
};

template <>
std::span<const SensitiveEntityKind> allCases<SensitiveEntityKind>();
QString rawValue(SensitiveEntityKind kind);

// One match of the smart scan, its box in page space already grown by 2 points left and right and
// 1.5 points top and bottom.
struct RedactionCandidate {
    RedactionCandidate(int pageIndex, SensitiveEntityKind kind, QString matchedText, const QRectF& bounds)
        : id(QUuid::createUuid()), pageIndex(pageIndex), kind(kind), matchedText(std::move(matchedText)), bounds(bounds)
    {
    }

    QUuid id;
    int pageIndex;
    SensitiveEntityKind kind;
    QString matchedText;
    QRectF bounds;
};

// A page the smart scan could not read in full, and why (the text shown to the user).
struct RedactionScanFailure {
    enum class Kind {
        // The page was recognised, but too much of it with little confidence, or nothing of what it
        // shows: what the scan found on it, or did not find, proves little.
        unreliableReading,
        // The page could not be rasterised or recognised; its text layer was still scanned.
        notRecognised,
        // A recognised match could not be placed on the page.
        unlocatedMatch,
    };

    int pageIndex;
    Kind kind;
    QString reason;
};

// What the smart scan found, and where it could not look.
struct RedactionScanResult {
    // In discovery order.
    std::vector<RedactionCandidate> candidates;
    // In page-list order. A scan with failures found nothing only on the pages it could read.
    std::vector<RedactionScanFailure> failures;
};

// (one-based number of the page being recognised, number of pages to recognise)
using RedactionScanProgressCallback = std::function<void(int page, int pageCount)>;

namespace PDFRedactionEngine {

// The smart scan: e-mail addresses, social security numbers, phone numbers and dollar amounts, as
// chosen by `options`, on the pages `pageIndices` (in that order; indices outside the document are
// skipped), found both in the text recognised on a 216-dpi raster of each page and in the page's text
// layer (every occurrence on the page of a text a pattern matched; a match that runs over a line break
// gets one box on each line). In recognised text, an e-mail address the recogniser split into two
// words of a line is read whole, and so is a number whose group it split with a blank. Within a
// page, recognised matches come first; a box that duplicates one already found on that page
// (duplicatesExisting) is dropped, and so is a match the page does not show (outside its crop box),
// which the user could not see in the list's place. Changes nothing.
//
// Each raster is recognised the way up its text reads (a scan stored upside down, sideways or askew
// is turned and levelled first; a blurred one is read sharpened too). A page that cannot be rasterised
// or recognised still gives its text-layer candidates and is listed in the result's failures with the
// reason; so is a page whose reading cannot be relied on (OCRPageObservations::isReliable), and a
// recognised match whose box has no area on the page.
//
// Runs on any thread: the snapshot is opened on the calling thread and the pages are read in parallel
// on `workerCount` threads (0: one per core), each opening the snapshot itself and reading each page's
// text once; `progress` reports the recognition in page order from a worker thread. Throws
// VisionOCRError (pageRenderFailed) only when the snapshot does not open.
RedactionScanResult detectSensitiveEntities(const PDFDocumentSnapshot& snapshot, const std::vector<int>& pageIndices,
                                            const SmartRedactOptions& options,
                                            const RedactionScanProgressCallback& progress = {}, int workerCount = 0);
// The same for a document of the calling thread (scanned from a snapshot of it).
RedactionScanResult detectSensitiveEntities(const PDFDocument& document, const std::vector<int>& pageIndices,
                                            const SmartRedactOptions& options);
// The candidates in one page's recognised lines, as the scan places them: the box of the match's
// characters, else of its line. A match whose box covers less than a point of the page (width or
// height) is not a candidate; it is listed in the failures instead.
RedactionScanResult recognisedCandidates(const PDFPage& page, int pageIndex, const std::vector<OCRTextObservationHit>& hits,
                                         const SmartRedactOptions& options);
// The text-layer part of the scan alone, without recognition.
std::vector<RedactionCandidate> detectTextLayerEntities(const PDFDocumentSnapshot& snapshot, const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options, int workerCount = 0);

// True when `candidate` adds nothing to the candidates of its page in `found`: one of them covers more
// than 0.95 of its box, or one of the same text (letter case and blanks aside: the same words found
// by recognition and in the text layer) overlaps it by more than 0.55 of the smaller box. Boxes of
// other words that merely overlap (neighbouring lines of a skewed scan) are kept: dropping one would
// leave part of its words bare. A box without area never duplicates anything.
bool duplicatesExisting(const RedactionCandidate& candidate, const std::vector<RedactionCandidate>& found);

// Puts a pending redaction mark (reason "<Kind>: <matched text>") over each candidate that no pending
// mark of its page covers already (more than 0.95 of the candidate's box, and more than one square
// point); marks added for earlier candidates count. Returns the added marks with their pages,
// in candidate order; the caller records the undo step and announces the change.
std::vector<std::pair<PDFPage, PDFAnnotation>> markCandidates(const std::vector<RedactionCandidate>& candidates,
                                                               PDFDocument& document);

} // namespace PDFRedactionEngine

} // namespace trelk
