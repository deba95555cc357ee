#pragma once

#include "Engine/PDFEngineError.h"
#include "Models/CompressionPreset.h"
#include "Models/ImageExportFormat.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"
#include "TrelkError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace trelk {

// The outcome of one compression.
struct CompressionResult {
    // The compressed PDF.
    QByteArray data;
    // `data` opened on the thread that asked for the compression of a document; null for the
    // compression of a snapshot, whose caller opens `data` on its own thread.
    std::shared_ptr<PDFDocument> document;
    // Size of the source's saved form when it was compressed, and of `data`.
    qint64 originalBytes = 0;
    qint64 compressedBytes = 0;

    // The share saved, in whole percent (halves away from zero); 0 when nothing was saved.
    int savingsPercent() const;
};

// A page image that could not be written, thrown by exportPagesAsImages; the description names the
// file and the system's reason.
class ImageWriteError : public TrelkError {
public:
    ImageWriteError(QString path, const QString& reason);
    QString path() const { return m_path; }

private:
    QString m_path;
};

// (one-based page number, page count)
using ExportProgressCallback = std::function<void(int page, int pageCount)>;

// Documents and pages written out in other forms. Stateless. Errors are PDFEngineError unless said
// otherwise.
namespace PDFExportEngine {

// An AES-256 encrypted copy made by the PDF writer: pages keep their rotation, annotations, outline and
// document information. The open password is `userPassword` (none when empty); the permissions
// password is `ownerPassword`, else the open password, so that the author can always lift the
// restrictions again. With no password and nothing withheld the copy is not encrypted at all. The copy
// is reopened in memory and must ask for and accept the open password and carry the permissions,
// otherwise exportFailed. Nothing is written to disk; the document, and how it is saved, are not changed.
QByteArray encryptedPDFData(const PDFDocument& document, const QString& userPassword, const QString& ownerPassword,
                            bool allowPrinting, bool allowCopying);
// The same copy written atomically to `path` (the file is replaced only once the copy is complete).
void saveEncryptedPDF(const PDFDocument& document, const QString& path, const QString& userPassword,
                      const QString& ownerPassword, bool allowPrinting, bool allowCopying);

// Every page redrawn as one upright JPEG at the preset's resolution and quality, in a new document
// that keeps the source's document information (and nothing else: no text, links, annotations or
// outline). Pages are rasterised in parallel on `workerCount` threads (0: one per core), each opening
// the snapshot itself; `progress` gets (n, count) in page order from a worker thread. Throws
// exportFailed for a document without pages or a page that cannot be rasterised.
CompressionResult compress(const PDFDocumentSnapshot& snapshot, CompressionPreset preset,
                           const ExportProgressCallback& progress = {}, int workerCount = 0);
// The same for a document of the calling thread; the result's document is opened on it.
CompressionResult compress(const PDFDocument& document, CompressionPreset preset);

// Keeps a non-empty title, empties Author, Subject, Creator, Producer and Keywords, drops every other
// entry (dates included), and removes every XMP metadata stream (the document's, and those of pages,
// images, forms and fonts) and the applications' private data (/PieceInfo). Saving the document
// afterwards writes none of the old information (the writer rewrites the file and drops objects
// nothing refers to).
void stripPrivateMetadata(PDFDocument& document);

// The page as PNG, or as JPEG at quality 92, rasterised at `dpi`. Throws exportFailed when the page
// cannot be rasterised or encoded.
QByteArray exportPageAsImageData(const PDFPage& page, ImageExportFormat format, double dpi);

// One image file per valid index (duplicates and indices outside the document dropped, ascending),
// named "<baseName>-Page-<nnn>.<png|jpg>" inside `folder`, with the page number padded to at least
// three digits and every "/" of `baseName` replaced by "-". An existing file of that name is
// replaced. Returns the written paths in page order. Throws emptySelection when no index is valid,
// exportFailed when a page cannot be made into an image, ImageWriteError when a file cannot be
// written; files written before a failure stay. Pages are drawn on `workerCount` threads (0: one per
// core), each on its own copy of the document; files are written in page order.
QStringList exportPagesAsImages(const PDFDocument& document, const std::vector<int>& indices, const QString& folder,
                                const QString& baseName, ImageExportFormat format, double dpi, int workerCount = 0);

// The snapshot opened on the calling thread, to write it out in another form. Throws exportFailed
// with the cause (the document's file can no longer be read, the document could not be written
// out) when it cannot be opened.
std::shared_ptr<PDFDocument> openSnapshot(const PDFDocumentSnapshot& snapshot);

// Writes `bytes` to `path` through a temporary file beside it, replacing the file only once the whole
// copy is written. Throws ImageWriteError when it cannot be written; the old file then stays.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace PDFExportEngine

} // namespace trelk
