// Opening files: reading, repairing and settling a document before anything edits it.

#include "Files/FileAccess.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSourceFile.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>
#include <vector>

namespace trelk {

namespace {

// One way of reading the bytes: the document with what settling it found, or why it failed.
struct OpenAttempt {
    std::shared_ptr<PDFDocumentCore> core;
    QString failure;
    bool rebuiltPageTree = false;
    bool rebuiltFromBytes = false;
    int pageCount = 0;
};

// Opens the source (bytes shared with the engine, not copied, or the open file) and reads the page
// tree, which turns a broken one into an error here rather than later. With `rebuildFromBytes` the
// engine ignores the file's cross-reference table and finds every object by reading the bytes, as
// it does by itself only when the table cannot be read at all.
OpenAttempt openAttempt(const std::shared_ptr<MuPDFContext>& context, const DocumentSource& source, bool rebuildFromBytes)
{
    fz_context* ctx = context->get();
    pdf_document* document = nullptr;
    OpenAttempt attempt;
    try {
        runGuarded(ctx, [&] {
            document = source.openDocument(ctx);
            fz_try(ctx)
            {
                if (rebuildFromBytes && !pdf_was_repaired(ctx, document)) {
                    pdf_repair_xref(ctx, document);
                    pdf_repair_trailer(ctx, document);
                }
                pdf_count_pages(ctx, document);
            }
            fz_catch(ctx)
            {
                pdf_drop_document(ctx, document);
                document = nullptr;
                fz_rethrow(ctx);
            }
        });
    } catch (const PDFError& error) {
        attempt.failure = error.errorDescription();
        return attempt;
    }
    attempt.core = std::make_shared<PDFDocumentCore>(context, document);
    // A source with an update after it is no file of the document's own: nothing is appended to it,
    // and no reader reads it without the update. The engine's stream keeps both for the document.
    if (source.update.isEmpty()) {
        attempt.core->sourceBytes = source.bytes;
        attempt.core->sourceFile = source.file;
        attempt.core->sourceFileStamp = source.fileStamp;
        attempt.core->sourceStartxref = document->startxref;
    }
    return attempt;
}

// The digest of the bytes a document was read from, or the one kept when they were dropped; empty
// when they cannot be read any more.
QByteArray digestOfSource(const QByteArray& droppedDigest, const QByteArray& bytes, const PDFSourceFile* file)
{
    if (!droppedDigest.isEmpty())
        return droppedDigest;
    if (!file)
        return bytes.isEmpty() ? QByteArray() : ContentDigest::of(bytes);
    try {
        return file->digest();
    } catch (const FileAccessError&) {
        return {};
    }
}

// What settling left of the document read from its source.
struct Settled {
    // The document is exactly what the source holds.
    bool unchanged = false;
    // The source draws its pages as the document does: only annotations were named.
    bool drawnAsSource = false;
};

// Settles an unlocked attempt and names its annotations. Throws PDFError.
Settled settle(PDFDocumentCore& core, const QByteArray& password, OpenAttempt* attempt = nullptr)
{
    fz_context* ctx = core.ctx();
    bool signedFile = false;
    runGuarded(ctx, [&] { signedFile = hasSignedSignatureFields(ctx, core.document); });
    // A signed file keeps the document read from its bytes, so that saving can append to them.
    const SettledDocument settled = settleDocument(ctx, core.document, password, signedFile);
    const bool replaced = settled.document != core.document;
    if (replaced) {
        core.replaceDocument(settled.document);
        // The repaired document reads from bytes of its own. The file's are still what tells the
        // file from another program's version of it.
        core.droppedSourceDigest = digestOfSource({}, core.sourceBytes, core.sourceFile.get());
        core.sourceBytes.clear();
        core.sourceFile.reset();
    }
    core.wasRepaired = core.wasRepaired || settled.repaired;
    if (attempt) {
        attempt->rebuiltPageTree = settled.rebuiltPageTree;
        attempt->rebuiltFromBytes = settled.rebuiltFromBytes;
    }
    core.annotationsNamedOnOpening.clear();
    const bool renamed = assignUniqueAnnotationNames(ctx, core.document, &core.annotationsNamedOnOpening);
    readLayerStates(ctx, core.document);
    const bool readAsItIs = !replaced && !settled.repaired && !settled.rebuiltPageTree;
    return {readAsItIs && !renamed, readAsItIs};
}

// The page count of a settled attempt (0 when the tree cannot be read).
int settledPageCount(PDFDocumentCore& core)
{
    int count = 0;
    try {
        runGuarded(core.ctx(), [&] { count = pdf_count_pages(core.ctx(), core.document); });
    } catch (const PDFError&) {
        return 0;
    }
    return count;
}

// Why a source that did not open is no document, in plain words.
QString unreadableCause(const DocumentSource& source, const QString& engineMessage)
{
    if (!source.read(1024).contains("%PDF"))
        return QStringLiteral("It is not a PDF file.");
    return QStringLiteral("The file is damaged and could not be repaired (the PDF engine reports: %1).").arg(engineMessage);
}

} // namespace

bool hasSignedSignatureFields(fz_context* ctx, pdf_document* document)
{
    pdf_obj* form = pdf_dict_getp(ctx, pdf_trailer(ctx, document), "Root/AcroForm/Fields");
    std::vector<pdf_obj*> pending;
    for (int i = 0; i < pdf_array_len(ctx, form); ++i)
        pending.push_back(pdf_array_get(ctx, form, i));
    std::unordered_set<int> visited;
    // A field tree is shallow; the bound only stops a malicious one from taking forever.
    constexpr size_t maximumFields = 100000;
    while (!pending.empty() && visited.size() < maximumFields) {
        pdf_obj* field = pending.back();
        pending.pop_back();
        if (!pdf_is_dict(ctx, field) || (pdf_is_indirect(ctx, field) && !visited.insert(pdf_to_num(ctx, field)).second))
            continue;
        if (pdf_signature_is_signed(ctx, document, field))
            return true;
        pdf_obj* kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
        for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
            pending.push_back(pdf_array_get(ctx, kids, i));
    }
    return false;
}

bool settleUnlockedDocument(PDFDocumentCore& core, const QByteArray& password)
{
    EngineMessages messages(core.ctx());
    const Settled settled = settle(core, password);
    core.openingMessages += messages.messages();
    return settled.drawnAsSource;
}

namespace {
std::atomic<qint64> wholeFileReadLimitBytes{qint64(32) << 20};
} // namespace

qint64 PDFDocument::wholeFileReadLimit()
{
    return wholeFileReadLimitBytes.load(std::memory_order_relaxed);
}

void PDFDocument::setWholeFileReadLimit(qint64 bytes)
{
    wholeFileReadLimitBytes.store(std::max<qint64>(0, bytes), std::memory_order_relaxed);
}

DocumentSource DocumentSource::fromFile(const QString& path)
{
    return fromFile(PDFSourceFile::open(path));
}

DocumentSource DocumentSource::fromFile(const std::shared_ptr<PDFSourceFile>& file)
{
    if (file->size() <= PDFDocument::wholeFileReadLimit()) {
        QByteArray bytes = file->readWhole();
        return DocumentSource{std::move(bytes), nullptr, file->stamp()};
    }
    file->keep();
    return DocumentSource{QByteArray(), file, file->stamp()};
}

bool DocumentSource::isEmpty() const
{
    return file ? file->size() == 0 : bytes.isEmpty();
}

fz_stream* DocumentSource::openStream(fz_context* ctx) const
{
    if (!update.isEmpty())
        return openUpdatedSourceStream(ctx, bytes, file, update);
    if (file)
        return file->openStream(ctx);
    fz_buffer* buffer = fz_new_buffer_from_shared_data(ctx, reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                       static_cast<size_t>(bytes.size()));
    fz_stream* stream = nullptr;
    fz_try(ctx) stream = fz_open_buffer(ctx, buffer);
    fz_always(ctx) fz_drop_buffer(ctx, buffer);
    fz_catch(ctx) fz_rethrow(ctx);
    return stream;
}

pdf_document* DocumentSource::openDocument(fz_context* ctx) const
{
    fz_stream* stream = openStream(ctx);
    pdf_document* document = nullptr;
    fz_try(ctx) document = pdf_open_document_with_stream(ctx, stream);
    fz_always(ctx) fz_drop_stream(ctx, stream);
    fz_catch(ctx) fz_rethrow(ctx);
    return document;
}

QByteArray DocumentSource::read(qint64 length) const
{
    if (file)
        return file->read(length);
    return length < 0 ? bytes : bytes.left(length);
}

std::shared_ptr<PDFDocument> openDocumentSource(std::shared_ptr<MuPDFContext> context, const DocumentSource& source, bool checked,
                                                bool savedForm)
{
    if (source.isEmpty())
        throw PDFError("The file is empty.");
    fz_context* ctx = context->get();
    EngineMessages messages(ctx);
    const auto isLocked = [&](PDFDocumentCore& core) {
        runGuarded(ctx, [&] { core.isLocked = pdf_needs_password(ctx, core.document) != 0; });
        return core.isLocked;
    };

    OpenAttempt attempt = openAttempt(context, source, false);
    if (attempt.core && isLocked(*attempt.core)) {
        // A locked document's objects cannot be read yet; it is settled on unlocking.
        return PDFLayerAccess::makeDocument(std::move(attempt.core));
    }
    if (attempt.core && checked) {
        readLayerStates(ctx, attempt.core->document);
        attempt.core->sourceIsCurrent = source.update.isEmpty();
        attempt.core->markOpened(true);
        if (savedForm)
            attempt.core->savedForm = source.bytes;
        return PDFLayerAccess::makeDocument(std::move(attempt.core));
    }
    Settled settled;
    if (attempt.core) {
        try {
            settled = settle(*attempt.core, QByteArray(), &attempt);
            attempt.pageCount = settledPageCount(*attempt.core);
        } catch (const PDFError& error) {
            attempt.core.reset();
            attempt.failure = error.errorDescription();
        }
    }
    // A file whose pages could not all be found the usual way (cross-reference sections that lead
    // nowhere, or in a loop; a page tree that cannot be read or has holes) may still hold them all:
    // read it again with every object found from the bytes, and keep the reading with more pages.
    if (!attempt.core || (!attempt.rebuiltFromBytes && (attempt.pageCount == 0 || attempt.rebuiltPageTree))) {
        OpenAttempt rebuilt = openAttempt(context, source, true);
        if (rebuilt.core && !isLocked(*rebuilt.core)) {
            try {
                settle(*rebuilt.core, QByteArray(), &rebuilt);
                rebuilt.pageCount = settledPageCount(*rebuilt.core);
            } catch (const PDFError&) {
                rebuilt.core.reset();
            }
        }
        if (rebuilt.core && !rebuilt.core->isLocked) {
            if (!attempt.core || rebuilt.pageCount > attempt.pageCount) {
                rebuilt.core->wasRepaired = true;
                rebuilt.core->openingMessages = messages.messages();
                return PDFLayerAccess::makeDocument(std::move(rebuilt.core));
            }
        }
    }
    if (!attempt.core)
        throw PDFError(unreadableCause(source, attempt.failure).toStdString());
    attempt.core->sourceIsCurrent = settled.unchanged && attempt.core->document->crypt == nullptr;
    attempt.core->markOpened(settled.drawnAsSource);
    attempt.core->openingMessages = messages.messages();
    return PDFLayerAccess::makeDocument(std::move(attempt.core));
}

std::shared_ptr<PDFDocument> PDFDocument::openFile(const QString& path)
{
    return openDocumentSource(MuPDFContext::forCurrentThread(), DocumentSource::fromFile(path), false, false);
}

std::shared_ptr<PDFDocument> PDFDocument::fromData(const QByteArray& data)
{
    return openDocumentSource(MuPDFContext::forCurrentThread(), DocumentSource{data, nullptr, std::nullopt}, false, false);
}

std::shared_ptr<PDFDocument> PDFDocumentSnapshot::openOrThrow() const
{
    if (isEmpty())
        throw PDFError(m_failure.isEmpty() ? std::string("There is no document to open.") : m_failure.toStdString());
    const QByteArray& bytes = m_origin == Origin::updatedSource ? m_sourceBytes : m_data;
    return openDocumentSource(MuPDFContext::forCurrentThread(), DocumentSource{bytes, m_file, std::nullopt, m_update},
                              m_origin != Origin::outside, m_origin == Origin::savedForm);
}

bool PDFDocument::wasRepaired() const
{
    return m_core->wasRepaired;
}

QStringList PDFDocument::openingMessages() const
{
    return m_core->openingMessages;
}

PDFDocument::ReadSource PDFDocument::readSource() const
{
    ReadSource source;
    source.fileStamp = m_core->sourceFileStamp;
    if (!m_core->droppedSourceDigest.isEmpty() || m_core->sourceFile || !m_core->sourceBytes.isEmpty()) {
        // Holds what the digest is worked out from (shared, never changed), not the document.
        source.digest = [digest = m_core->droppedSourceDigest, bytes = m_core->sourceBytes, file = m_core->sourceFile] {
            return digestOfSource(digest, bytes, file.get());
        };
    }
    return source;
}

} // namespace trelk
