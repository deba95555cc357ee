#pragma once

#include "Engine/PDFRedactionEngine.h"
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

// (one-based number of the page being recognised, number of pages to recognise)
using RedactionScanProgressCallback = std::function<void(int page, int pageCount)>;

namespace PDFRedactionEngine {

// The smart scan: e-mail addresses, social security numbers, phone numbers and dollar amounts, as
// chosen by `options`, on the pages `pageIndices` (in that order; indices outside the document are
// skipped), found both in the text recognised on a 216-dpi raster of each page and in the page's text
// layer (every occurrence on the page of a text a pattern matched). Within a page, recognised matches
// come first; a box that duplicates one already found on that page is dropped. Returns the candidates
// in discovery order and changes nothing.
//
// Runs on any thread: the snapshot is opened on the calling thread and the pages are recognised in
// parallel on `workerCount` threads (0: one per core), each opening the snapshot itself; `progress`
// reports the recognition in page order from a worker thread. Throws VisionOCRError when a page
// cannot be rasterised or recognised: a failed scan is never reported as "nothing found".
std::vector<RedactionCandidate> detectSensitiveEntities(const PDFDocumentSnapshot& snapshot,
                                                        const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options,
                                                        const RedactionScanProgressCallback& progress = {},
                                                        int workerCount = 0);
// The same for a document of the calling thread (scanned from a snapshot of it).
std::vector<RedactionCandidate> detectSensitiveEntities(const PDFDocument& document, const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options);

// True when `rect` duplicates a candidate of the same page in `found`: their intersection covers more
// than 0.55 of the smaller of the two (a rectangle without area never duplicates anything).
bool overlapsExisting(const QRectF& rect, int pageIndex, const std::vector<RedactionCandidate>& found);

// Puts a pending redaction mark (reason "<Kind>: <matched text>") over each candidate that no pending
// mark of its page covers already (their intersection larger than half the smaller box and than one
// square point); marks added for earlier candidates count. Returns the added marks with their pages,
// in candidate order; the caller records the undo step and announces the change.
std::vector<std::pair<PDFPage, PDFAnnotation>> markCandidates(const std::vector<RedactionCandidate>& candidates,
                                                               PDFDocument& document);

} // namespace PDFRedactionEngine

} // namespace trelk
