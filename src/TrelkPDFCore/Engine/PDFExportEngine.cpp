/*
 * Export paths for a PDFDocument: password-protected copies, compression, metadata stripping and
 * page-to-image export. A protected copy is reopened and checked before it is returned.
 * Compression rasterises each page into one JPEG image page. The rasterising work is spread over
 * PageWorkers, and each worker reads its own document opened from a PDFDocumentSnapshot. Results
 * are gathered in per-index slots, so the output keeps page order whatever order the workers
 * finish in. Failures from the document or the file layer become PDFEngineError::exportFailed,
 * except failed image-file writes, which become ImageWriteError naming the file.
 */
#include "Engine/PDFExportEngine.h"

#include "Engine/ImageEncoding.h"
#include "Engine/PageWorkers.h"
#include "Engine/VisionOCREngine.h"
#include "Files/FileAccess.h"
#include "PDF/PDFError.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <set>

namespace trelk {

// The share of the original size that was saved, rounded: going from 1000 bytes to 333 gives 66.7,
// so 67.
int CompressionResult::savingsPercent() const
{
    // An unknown or empty original gives 0 rather than a division by zero.
    if (originalBytes <= 0)
        return 0;
    const double percent = static_cast<double>(originalBytes - compressedBytes) * 100.0 / static_cast<double>(originalBytes);
    // A copy larger than the original reports 0: 1000 bytes to 1200 gives -20, which becomes 0.
    return std::max(0, static_cast<int>(std::round(percent)));
}

// Only the file name goes into the message. The full path is kept in m_path.
ImageWriteError::ImageWriteError(QString path, const QString& reason)
    : TrelkError(QStringLiteral("Could not write \u201C%1\u201D: %2").arg(QFileInfo(path).fileName(), reason)),
      m_path(std::move(path))
{
}

namespace PDFExportEngine {

namespace {

// What a reader of the copy will meet: it must ask for the open password and accept it, and carry
// the permissions that were asked for. Empty when it does; else why not, as a sentence.
QString differenceFromAsked(const QByteArray& bytes, const PDFDocument& source, const QString& userPassword, bool allowPrinting,
                            bool allowCopying)
{
    std::shared_ptr<PDFDocument> copy;
    try {
        // The bytes are parsed afresh, so the checks see what a reader of the saved file would
        // see.
        copy = PDFDocument::fromData(bytes);
    } catch (const PDFError& error) {
        return QStringLiteral("The protected copy did not open again. ") + TrelkError::causeOf(error);
    }
    if (!copy->isEncrypted())
        return QStringLiteral("The copy came out without encryption.");
    // With a password, the copy must be locked and must unlock with that password. Without one, it
    // must open with no password at all.
    if (!userPassword.isEmpty()) {
        if (!copy->isLocked() || !copy->unlock(userPassword))
            return QStringLiteral("The copy does not open with its password.");
    } else if (copy->isLocked()) {
        return QStringLiteral("The copy asks for a password that was not set.");
    }
    // The page count is compared so that a copy which lost pages while being encrypted is refused.
    if (copy->pageCount() != source.pageCount())
        return QStringLiteral("The copy has %1 of the document's %2 pages.").arg(copy->pageCount()).arg(source.pageCount());
    // Both permissions must match exactly, so granting a permission that was withheld also counts
    // as a difference.
    if (copy->allowsPrinting() != allowPrinting || copy->allowsCopying() != allowCopying)
        return QStringLiteral("The copy does not carry the permissions that were asked for.");
    return {};
}

const QString noPagesCause = QStringLiteral("The document has no pages.");
const QString notEncodedCause = QStringLiteral("The page image could not be encoded.");

// The cause of a failure on one page, said with the page's number.
QString pageCause(int index, const QString& cause)
{
    // The index is zero-based, so index 0 is reported as "Page 1".
    return QStringLiteral("Page %1: %2").arg(index + 1).arg(cause);
}

// One compressed page: its JPEG bytes and the size at which it is placed in the output.
struct CompressedPage {
    QByteArray jpeg;
    QSizeF size;
};

} // namespace

QByteArray encryptedPDFData(const PDFDocument& document, const QString& userPassword, const QString& ownerPassword,
                            bool allowPrinting, bool allowCopying)
{
    // Withholding printing or copying needs encryption even when both passwords are empty.
    const bool withholdsSomething = !allowPrinting || !allowCopying;
    if (userPassword.isEmpty() && ownerPassword.isEmpty() && !withholdsSomething) {
        // Nothing to protect: a plain copy.
        try {
            return document.dataRepresentation();
        } catch (const PDFError& error) {
            throw PDFEngineError::exportFailed(error);
        }
    }

    PDFWriteOptions options;
    options.encrypt = true;
    options.userPassword = userPassword;
    // An empty owner password falls back to the user password.
    options.ownerPassword = !ownerPassword.isEmpty() ? ownerPassword : userPassword;
    options.allowsPrinting = allowPrinting;
    options.allowsCopying = allowCopying;
    QByteArray bytes;
    try {
        bytes = document.dataRepresentation(options);
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }
    // Every encrypted result is reopened and compared with what was asked for before it is
    // returned. Any mismatch becomes exportFailed, with the sentence as its cause.
    if (const QString difference = differenceFromAsked(bytes, document, userPassword, allowPrinting, allowCopying);
        !difference.isEmpty())
        throw PDFEngineError::exportFailed(difference);
    return bytes;
}

void saveEncryptedPDF(const PDFDocument& document, const QString& path, const QString& userPassword,
                      const QString& ownerPassword, bool allowPrinting, bool allowCopying)
{
    // Encoding and checking happen before the file is touched, so a failure there leaves the file
    // at `path` unchanged.
    const QByteArray bytes = encryptedPDFData(document, userPassword, ownerPassword, allowPrinting, allowCopying);
    try {
        FileAccess::replaceContents(path, bytes);
    } catch (const FileAccessError& error) {
        throw PDFEngineError::exportFailed(error);
    }
}

CompressionResult compress(const PDFDocumentSnapshot& snapshot, CompressionPreset preset,
                           const ExportProgressCallback& progress, int workerCount)
{
    // The snapshot is opened here only for the page count, the attributes and the original size.
    // The workers open their own copies.
    const auto source = openSnapshot(snapshot);
    if (source->pageCount() < 1)
        throw PDFEngineError::exportFailed(noPagesCause);
    const int pageCount = source->pageCount();
    const double resolution = dpi(preset);
    // The preset's quality fraction becomes 0 to 100 for the encoder: 0.6 gives 60.
    const int quality = static_cast<int>(std::lround(jpegQuality(preset) * 100));

    // There is one slot per page index, so each worker writes its own slot and the output keeps
    // page order.
    std::vector<std::optional<CompressedPage>> pages(static_cast<size_t>(pageCount));
    try {
        PageWorkers::run(
            snapshot, pageCount, workerCount,
            [&](PDFDocument& document, int index) {
                const PDFPage page = document.pageAtIndex(index);
                // A page that cannot be obtained leaves its slot empty and is left out of the
                // output.
                if (page.isNull())
                    return;
                // A page that cannot be rasterised would come out blank: its content would be lost.
                const QImage raster = VisionOCREngine::renderPageToImage(page, resolution);
                if (raster.isNull())
                    throw PDFEngineError::exportFailed(pageCause(index, VisionOCREngine::renderFailureCause(page, resolution)));
                QByteArray jpeg = ImageEncoding::jpeg(raster, quality);
                if (jpeg.isEmpty())
                    throw PDFEngineError::exportFailed(pageCause(index, notEncodedCause));
                // The display size is used so that the image page comes out at the size the page
                // is shown at.
                pages[static_cast<size_t>(index)] = CompressedPage{std::move(jpeg), page.displaySize()};
            },
            [&](int index) {
                // Called after each page with a 1-based count: after index 2 of a 10-page document
                // it reports 3 of 10.
                if (progress)
                    progress(index + 1, pageCount);
            });
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }

    CompressionResult result;
    try {
        PDFDocument output;
        for (const auto& page : pages) {
            // Empty slots are skipped, so the output can have fewer pages than the source.
            if (page)
                output.insertImagePage(output.pageCount(), page->jpeg, page->size);
        }
        const PDFDocumentAttributes attributes = source->documentAttributes();
        // An empty attribute set is not written.
        if (!attributes.isEmpty())
            output.setDocumentAttributes(attributes);
        result.data = output.dataRepresentation();
        // The output is parsed once and then discarded. Data that does not open again throws
        // PDFError, which fails the compression.
        PDFDocument::fromData(result.data);
        // The size of the saved form, also when the snapshot is the file the document was read from
        // (with or without an update after it).
        const bool readsSource = snapshot.isUnchangedFile() || snapshot.isUpdatedSource();
        // Otherwise, the snapshot's own bytes count as the original.
        result.originalBytes = readsSource ? source->dataRepresentation().size() : snapshot.data().size();
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }
    result.compressedBytes = result.data.size();
    return result;
}

CompressionResult compress(const PDFDocument& document, CompressionPreset preset)
{
    if (document.pageCount() < 1)
        throw PDFEngineError::exportFailed(noPagesCause);
    // Compression runs on a snapshot of the document, not on the live object.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(document);
    if (snapshot.isEmpty())
        throw PDFEngineError::exportFailed(snapshot.failure());
    CompressionResult result = compress(snapshot, preset);
    try {
        // The caller also gets the compressed form opened as a document.
        result.document = PDFDocument::fromData(result.data);
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }
    return result;
}

void stripPrivateMetadata(PDFDocument& document)
{
    const PDFDocumentAttributes current = document.documentAttributes();
    PDFDocumentAttributes stripped;
    // A non-empty title is kept. Every other field is written as empty, and embedded metadata is
    // removed too.
    if (current.title && !current.title->isEmpty())
        stripped.title = current.title;
    stripped.author = QString();
    stripped.subject = QString();
    stripped.creator = QString();
    stripped.producer = QString();
    stripped.keywords = QStringList();
    document.setDocumentAttributes(stripped);
    document.removeEmbeddedMetadata();
}

QByteArray exportPageAsImageData(const PDFPage& page, ImageExportFormat format, double dpi)
{
    const QImage raster = VisionOCREngine::renderPageToImage(page, dpi);
    if (raster.isNull())
        throw PDFEngineError::exportFailed(VisionOCREngine::renderFailureCause(page, dpi));
    // JPEG uses a fixed quality of 92. Every other format is written as PNG.
    const QByteArray bytes = format == ImageExportFormat::jpg ? ImageEncoding::jpeg(raster, 92) : ImageEncoding::png(raster);
    if (bytes.isEmpty())
        throw PDFEngineError::exportFailed(notEncodedCause);
    return bytes;
}

QStringList exportPagesAsImages(const PDFDocument& document, const std::vector<int>& indices, const QString& folder,
                                const QString& baseName, ImageExportFormat format, double dpi, int workerCount)
{
    const int pageCount = document.pageCount();
    std::set<int> chosen;
    for (int index : indices) {
        if (index >= 0 && index < pageCount)
            chosen.insert(index);
    }
    if (chosen.empty())
        throw PDFEngineError::emptySelection();

    // A slash in the base name would name a folder, so it is replaced by a hyphen.
    const QString safeName = QString(baseName).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString extension = fileExtension(format);
    const QDir directory(folder);
    const std::vector<int> pages(chosen.begin(), chosen.end());
    // With base "Scan", index 4 gives "Scan-Page-005." plus the extension. The zero padding is
    // only a minimum width, so index 1233 gives "1234".
    const auto pathFor = [&](int index) {
        // Concatenated, not formatted: the base name may itself contain "%1".
        const QString name = safeName + QStringLiteral("-Page-") + QStringLiteral("%1").arg(index + 1, 3, 10, QLatin1Char('0'))
            + QLatin1Char('.') + extension;
        return directory.filePath(name);
    };
    QStringList written;
    if (workerCount <= 0)
        workerCount = PageWorkers::defaultWorkerCount();
    // There are never more workers than pages: 2 pages with 8 workers runs 2. With one worker, or
    // one page, the pages are exported inline.
    workerCount = std::min<int>(workerCount, static_cast<int>(pages.size()));
    if (workerCount <= 1) {
        for (int index : pages) {
            const PDFPage page = document.pageAtIndex(index);
            // Missing pages are skipped and do not appear in the result.
            if (page.isNull())
                continue;
            const QString path = pathFor(index);
            // A failure here stops the export. Files already written stay on disk, and no list is
            // returned.
            writeFileAtomically(path, exportPageAsImageData(page, format, dpi));
            written.append(path);
        }
        return written;
    }

    // Pages are drawn and encoded on every core, a batch at a time, each worker on its own copy of
    // the document; the files are written here in page order, so that a failure leaves the same
    // files behind as one page after another would.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(document);
    if (snapshot.isEmpty())
        throw PDFEngineError::exportFailed(snapshot.failure());
    // Each batch holds four pages per worker. With 4 workers a batch is 16 pages, so 40 pages run
    // as 16, 16 and 8, and at most one batch of images is held at a time.
    const size_t batchSize = static_cast<size_t>(workerCount) * 4;
    for (size_t start = 0; start < pages.size(); start += batchSize) {
        const size_t count = std::min(batchSize, pages.size() - start);
        // Per page: its bytes, or why it has none; null and no error for a page that is not there.
        std::vector<QByteArray> images(count);
        std::vector<std::exception_ptr> failures(count);
        try {
            PageWorkers::run(snapshot, static_cast<int>(count), workerCount, [&](PDFDocument& copy, int position) {
                const PDFPage page = copy.pageAtIndex(pages[start + static_cast<size_t>(position)]);
                if (page.isNull())
                    return;
                try {
                    images[static_cast<size_t>(position)] = exportPageAsImageData(page, format, dpi);
                } catch (...) {
                    // Failures are caught per page so that one bad page does not stop the rest of
                    // the batch. They are rethrown below, in page order.
                    failures[static_cast<size_t>(position)] = std::current_exception();
                }
            });
        } catch (const PDFError& error) {
            throw PDFEngineError::exportFailed(error);
        }
        for (size_t position = 0; position < count; ++position) {
            // The first failure in page order is rethrown only after every earlier page of the
            // batch has been written, just as the inline path would leave things.
            if (failures[position])
                std::rethrow_exception(failures[position]);
            if (images[position].isEmpty())
                continue;
            const QString path = pathFor(pages[start + position]);
            writeFileAtomically(path, images[position]);
            written.append(path);
            // Releases each page's bytes as soon as they are written.
            images[position] = QByteArray();
        }
    }
    return written;
}

std::shared_ptr<PDFDocument> openSnapshot(const PDFDocumentSnapshot& snapshot)
{
    try {
        // Any TrelkError raised while opening becomes exportFailed, with its words as the cause.
        return snapshot.openOrThrow();
    } catch (const TrelkError& error) {
        throw PDFEngineError::exportFailed(error);
    }
}

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    try {
        FileAccess::replaceContents(path, bytes);
    } catch (const FileAccessError& error) {
        // The error carries the path, and its message names the file that could not be written.
        throw ImageWriteError(path, error.errorDescription());
    }
}

} // namespace PDFExportEngine

} // namespace trelk
