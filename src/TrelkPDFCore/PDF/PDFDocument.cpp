#include "PDF/PDFDocument.h"

#include "Files/FileAccess.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSourceReader.h"
#include "PDF/PDFPackedForm.h"
#include "PDF/PDFPageCopier.h"
#include "PDF/PDFRevisionChanges.h"
#include "PDF/PDFSourceFile.h"

#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <atomic>
#include <numeric>
#include <set>

namespace trelk {

namespace {

std::shared_ptr<PDFDocumentCore> newEmptyCore()
{
    auto context = MuPDFContext::forCurrentThread();
    fz_context* ctx = context->get();
    pdf_document* document = nullptr;
    runGuarded(ctx, [&] { document = pdf_create_document(ctx); });
    return std::make_shared<PDFDocumentCore>(std::move(context), document);
}

// Whether JPEG bytes carry Adobe's APP14 marker: Adobe's writers store CMYK samples inverted, and a
// PDF reader draws them as stored unless the image's /Decode turns them back.
bool hasAdobeMarker(const QByteArray& jpeg)
{
    const auto byte = [&](qsizetype at) { return static_cast<unsigned char>(jpeg.at(at)); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype at = 2;
    // The marker segments before the first scan.
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const unsigned char marker = byte(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        if (length < 2)
            return false;
        if (marker == 0xEE && length >= 7 && jpeg.mid(at + 4, 5) == "Adobe")
            return true;
        at += 2 + length;
    }
    return false;
}

QString dateToPDFString(const QDateTime& date)
{
    const QDateTime utc = date.toUTC();
    return QStringLiteral("D:") + utc.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("Z");
}

std::optional<QDateTime> dateFromPDFString(QString text)
{
    if (text.startsWith(QLatin1String("D:")))
        text = text.mid(2);
    if (text.size() < 4)
        return std::nullopt;
    const auto field = [&](int position, int length, int fallback) {
        bool ok = false;
        const int value = text.mid(position, length).toInt(&ok);
        return (ok && text.size() >= position + length) ? value : fallback;
    };
    bool hasYear = false;
    const int year = text.left(4).toInt(&hasYear);
    if (!hasYear)
        return std::nullopt;
    const QDate day(year, field(4, 2, 1), field(6, 2, 1));
    const QTime time(field(8, 2, 0), field(10, 2, 0), field(12, 2, 0));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    if (text.size() > 14 && (text[14] == QLatin1Char('+') || text[14] == QLatin1Char('-'))) {
        const int sign = text[14] == QLatin1Char('-') ? -1 : 1;
        const QString rest = QString(text.mid(15)).remove(QLatin1Char('\''));
        offsetSeconds = sign * (rest.left(2).toInt() * 3600 + rest.mid(2, 2).toInt() * 60);
    }
    return QDateTime(day, time, QTimeZone(offsetSeconds));
}

// Annotations changed since the last load need their drawn look in the saved file.
void drawChangedAnnotations(const PDFDocumentCore& core)
{
    fz_context* ctx = core.ctx();
    for (pdf_obj* pageObject : pageObjectsInOrder(ctx, core.document)) {
        bool needsUpdate = false;
        runGuarded(ctx, [&] {
            pdf_obj* annots = pdf_dict_get(ctx, pageObject, PDF_NAME(Annots));
            const int n = pdf_array_len(ctx, annots);
            for (int i = 0; i < n && !needsUpdate; ++i)
                needsUpdate = !pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(AP));
        });
        if (needsUpdate)
            withLoadedPage(core, pageObject, [](pdf_page*) {});
    }
}

// As drawChangedAnnotations, for the pages whose annotations may have changed since the document was
// read from its source: the other pages' annotations are as the source has them, and a document read
// from it draws them as this one does. Going through every page would load every page that has a
// link (links have no drawn look) on each write.
void drawAnnotationsChangedSinceOpening(PDFDocumentCore& core)
{
    if (!core.sourceDrawsOpenedPages || core.everyPageChangedSinceOpening) {
        drawChangedAnnotations(core);
        return;
    }
    fz_context* ctx = core.ctx();
    std::set<int> numbers(core.pagesChangedSinceOpening.begin(), core.pagesChangedSinceOpening.end());
    numbers.insert(core.pagesWithAnnotationsChangedSinceOpening.begin(), core.pagesWithAnnotationsChangedSinceOpening.end());
    for (const int number : numbers) {
        int index = -1;
        bool needsUpdate = false;
        runGuarded(ctx, [&] {
            pdf_obj* pageObject = pdf_new_indirect(ctx, core.document, number, 0);
            fz_try(ctx)
            {
                index = core.indexOfPageObject(pageObject);
                pdf_obj* annots = pdf_dict_get(ctx, pageObject, PDF_NAME(Annots));
                const int n = pdf_array_len(ctx, annots);
                for (int i = 0; i < n && !needsUpdate; ++i)
                    needsUpdate = !pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(AP));
            }
            fz_always(ctx) pdf_drop_obj(ctx, pageObject);
            fz_catch(ctx) fz_rethrow(ctx);
        });
        // A page removed since is not written.
        if (needsUpdate && index >= 0)
            withLoadedPageAt(core, index, [](pdf_page*) {});
    }
}

QByteArray bufferBytes(fz_context* ctx, fz_buffer* buffer)
{
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer, &data);
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

// Throws PDFError when the bytes of the file the document reads from could not be kept from another
// program's change: the parts not read yet are gone, and what a write would give is not the document.
void checkSourceIntact(const PDFDocumentCore& core)
{
    if (!core.sourceFile)
        return;
    if (const QString lost = core.sourceFile->lossReason(); !lost.isEmpty())
        throw PDFError(lost.toStdString());
}

// Runs a write of the document, which reads from its source what it has not read yet. Throws
// PDFError saying so when the source was overwritten before or during the write.
template<typename Write>
void writeFromIntactSource(const PDFDocumentCore& core, Write&& write)
{
    checkSourceIntact(core);
    try {
        write();
    } catch (const PDFError&) {
        checkSourceIntact(core);
        throw;
    }
    checkSourceIntact(core);
}

QByteArray writeToBytes(const PDFDocumentCore& core, const pdf_write_options& options)
{
    fz_context* ctx = core.ctx();
    FzBufferRef buffer(ctx);
    writeFromIntactSource(core, [&] {
        drawChangedAnnotations(core);
        runGuarded(ctx, [&] {
            buffer.reset(fz_new_buffer(ctx, 64 * 1024));
            fz_output* output = fz_new_output_with_buffer(ctx, buffer.get());
            fz_try(ctx)
            {
                if (core.inheritedEncryption && options.do_encrypt == PDF_ENCRYPT_KEEP)
                    writeDocumentInside(ctx, *core.inheritedEncryption, core.document, output, options);
                else
                    writeDocument(ctx, core.document, output, options);
                fz_close_output(ctx, output);
            }
            fz_always(ctx) fz_drop_output(ctx, output);
            fz_catch(ctx) fz_rethrow(ctx);
        });
    });
    return bufferBytes(ctx, buffer.get());
}

// An output that appends to a buffer and can be read back, as the engine's incremental writer needs:
// before it appends, it reads the output to check that it starts with the document's file.
// Writes the document's changes as an update (compressed, encryption kept) into `output`, which it
// closes and drops. Inside the engine's error guard.
void writeUpdate(fz_context* ctx, pdf_document* document, fz_output* output)
{
    fz_try(ctx)
    {
        pdf_write_options options = pdf_default_write_options;
        options.do_incremental = 1;
        options.do_encrypt = PDF_ENCRYPT_KEEP;
        options.do_compress = 1;
        pdf_write_document(ctx, document, output, &options);
        fz_close_output(ctx, output);
    }
    fz_always(ctx) fz_drop_output(ctx, output);
    fz_catch(ctx) fz_rethrow(ctx);
}

struct AppendingOutput {
    static fz_output* open(fz_context* ctx, fz_buffer* buffer)
    {
        fz_output* output = fz_new_output(ctx, 0, buffer, write, nullptr, drop);
        fz_keep_buffer(ctx, buffer);
        output->seek = seek;
        output->tell = tell;
        output->as_stream = asStream;
        output->truncate = truncate;
        return output;
    }
    static void write(fz_context* ctx, void* state, const void* data, size_t length)
    {
        fz_append_data(ctx, static_cast<fz_buffer*>(state), data, length);
    }
    // The writer seeks only to where it writes next, the end, where this output always is.
    static void seek(fz_context* ctx, void* state, int64_t offset, int whence)
    {
        const auto end = static_cast<int64_t>(static_cast<fz_buffer*>(state)->len);
        const int64_t target = whence == SEEK_SET ? offset : end + offset;
        if (target != end || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END))
            fz_throw(ctx, FZ_ERROR_GENERIC, "An update can only be appended.");
    }
    // Cutting the output where it is now: at its end, so nothing is cut.
    static void truncate(fz_context*, void*) {}
    static int64_t tell(fz_context*, void* state) { return static_cast<int64_t>(static_cast<fz_buffer*>(state)->len); }
    static fz_stream* asStream(fz_context* ctx, void* state) { return fz_open_buffer(ctx, static_cast<fz_buffer*>(state)); }
    static void drop(fz_context* ctx, void* state) { fz_drop_buffer(ctx, static_cast<fz_buffer*>(state)); }
};

// The bytes the document was read from, followed by one update that holds every object changed or
// added since. The output starts as the file: the writer appends to it and counts offsets from its
// start.
QByteArray writeIncrementalUpdate(const PDFDocumentCore& core)
{
    fz_context* ctx = core.ctx();
    FzBufferRef buffer(ctx);
    // A document opened from a path holds no copy of the file in memory: read it now, from the bytes
    // kept for it.
    const QByteArray source = core.sourceFile ? core.sourceFile->read() : core.sourceBytes;
    writeFromIntactSource(core, [&] {
        drawChangedAnnotations(core);
        // Only what the document holds goes into the update; what was undone or removed since it
        // was made stays out.
        const UnreachableChangesHidden leftOut(ctx, core.document);
        runGuarded(ctx, [&] {
            buffer.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(source.constData()),
                                                        static_cast<size_t>(source.size())));
            // The engine chains each update to the one it wrote last; every update made here follows
            // the file itself and holds every change since it was read.
            core.document->startxref = core.sourceStartxref;
            writeUpdate(ctx, core.document, AppendingOutput::open(ctx, buffer.get()));
        });
    });
    return bufferBytes(ctx, buffer.get());
}

// An output that is the document's source followed by what the engine's incremental writer appends,
// of which it holds only what is appended: offsets count from the start of the source, as in a file
// made of both.
struct UpdateAfterSource {
    fz_buffer* update;
    int64_t sourceLength;
    fz_stream* source;

    // `source`: the stream the document reads its source from.
    static fz_output* open(fz_context* ctx, fz_buffer* update, int64_t sourceLength, fz_stream* source)
    {
        auto* state = new UpdateAfterSource{update, sourceLength, source};
        fz_output* output = fz_new_output(ctx, 0, state, write, nullptr, drop);
        fz_keep_buffer(ctx, update);
        fz_keep_stream(ctx, source);
        output->seek = seek;
        output->tell = tell;
        output->as_stream = asStream;
        output->truncate = truncate;
        return output;
    }
    static int64_t end(const UpdateAfterSource& state) { return state.sourceLength + static_cast<int64_t>(state.update->len); }
    static void write(fz_context* ctx, void* state, const void* data, size_t length)
    {
        fz_append_data(ctx, static_cast<UpdateAfterSource*>(state)->update, data, length);
    }
    // The writer seeks only to where it writes next, the end, where this output always is.
    static void seek(fz_context* ctx, void* opaque, int64_t offset, int whence)
    {
        const int64_t length = end(*static_cast<UpdateAfterSource*>(opaque));
        const int64_t target = whence == SEEK_SET ? offset : length + offset;
        if (target != length || (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END))
            fz_throw(ctx, FZ_ERROR_GENERIC, "An update can only be appended.");
    }
    static void truncate(fz_context*, void*) {}
    static int64_t tell(fz_context*, void* state) { return end(*static_cast<UpdateAfterSource*>(state)); }
    // The writer reads the output back only to check that it starts with the document's source,
    // before it appends anything: the source's own stream is that start. Reading the source twice
    // over, in the writer's small steps, would cost time that grows with the file, not the update.
    static fz_stream* asStream(fz_context* ctx, void* state) { return fz_keep_stream(ctx, static_cast<UpdateAfterSource*>(state)->source); }
    static void drop(fz_context* ctx, void* opaque)
    {
        auto* state = static_cast<UpdateAfterSource*>(opaque);
        fz_drop_stream(ctx, state->source);
        fz_drop_buffer(ctx, state->update);
        delete state;
    }
};

// Whether the document can be given as its source with an update after it: read from that source as
// it is (no repair, no encryption), with nothing an update cannot carry (a redaction's removed
// content, a signature still to be made).
bool updateCanFollowSource(const PDFDocumentCore& core)
{
    if (core.isLocked || (core.sourceBytes.isEmpty() && !core.sourceFile) || core.inheritedEncryption || core.wasRepaired)
        return false;
    fz_context* ctx = core.ctx();
    bool possible = false;
    try {
        runGuarded(ctx, [&] {
            possible = core.document->crypt == nullptr && core.document->file && pdf_can_be_saved_incrementally(ctx, core.document)
                       && !pdf_has_unsaved_sigs(ctx, core.document);
        });
    } catch (const PDFError&) {
        return false;
    }
    return possible;
}

// The update that, written after the document's source, gives the document as it is now: every object
// changed or added since it was read. Written once per revision. Throws PDFError.
QByteArray writeSourceUpdate(PDFDocumentCore& core)
{
    if (core.sourceUpdateRevision == core.revision)
        return core.sourceUpdate;
    fz_context* ctx = core.ctx();
    FzBufferRef buffer(ctx);
    const int64_t sourceLength = core.sourceFile ? core.sourceFile->size() : core.sourceBytes.size();
    const quint64 revision = core.revision;
    writeFromIntactSource(core, [&] {
        drawAnnotationsChangedSinceOpening(core);
        runGuarded(ctx, [&] {
            buffer.reset(fz_new_buffer(ctx, 16 * 1024));
            // Every update made here follows the source itself (see writeIncrementalUpdate), not the
            // update written last.
            core.document->startxref = core.sourceStartxref;
            writeUpdate(ctx, core.document, UpdateAfterSource::open(ctx, buffer.get(), sourceLength, core.document->file));
        });
    });
    QByteArray update = bufferBytes(ctx, buffer.get());
    // Drawing annotations for the write changes nothing the revision counts.
    if (core.revision == revision) {
        core.sourceUpdate = update;
        core.sourceUpdateRevision = revision;
    }
    return update;
}

// A whole file is written packed (see packedFileForm), and without signatures: rewritten, the file
// is no longer what they signed. Annotations leave without the names the program gave them.
QByteArray packedOrAsWritten(const PDFDocumentCore& core, const QByteArray& written, const QByteArray& password, bool signedDocument)
{
    try {
        // A document written inside an encryption it inherited is a copy, with objects numbered anew.
        const std::vector<int> unnamedInSource = core.inheritedEncryption ? std::vector<int>() : core.annotationsNamedOnOpening;
        return packedFileForm(core.ctx(), written, password, signedDocument, unnamedInSource);
    } catch (const PDFError&) {
        // Packing only saves room: the document as written is the same. Not so with signatures
        // that would be written as if they still held.
        if (signedDocument)
            throw;
        return written;
    }
}

pdf_write_options baseWriteOptions(bool compress)
{
    pdf_write_options options = pdf_default_write_options;
    // Level 1 only drops unreachable objects from the output; higher levels renumber the
    // in-memory document, which would invalidate handles held by undo records.
    options.do_garbage = 1;
    options.do_compress = compress ? 1 : 0;
    options.do_compress_images = 1;
    options.do_compress_fonts = 1;
    return options;
}

// The saved form of PDFDocument::dataRepresentation(), written once per revision. Throws PDFError
// saying why it cannot be made.
QByteArray writeSavedForm(PDFDocumentCore& core)
{
    if (core.isLocked)
        throw PDFError("The document is locked.");
    if (!core.savedForm.isEmpty())
        return core.savedForm;
    pdf_write_options options = baseWriteOptions(true);
    options.do_encrypt = PDF_ENCRYPT_NONE;
    const quint64 revision = core.revision;
    QByteArray bytes = writeToBytes(core, options);
    // Drawing annotations for the write changes nothing the revision counts.
    if (core.revision == revision)
        core.savedForm = bytes;
    return bytes;
}

void copyPassword(char* target, const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    if (utf8.size() > 127)
        throw PDFError("Passwords may be at most 127 bytes long.");
    std::memcpy(target, utf8.constData(), static_cast<size_t>(utf8.size()));
    target[utf8.size()] = '\0';
}

pdf_obj* infoDictionary(fz_context* ctx, pdf_document* document)
{
    return pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Info));
}

// Names of the annotations on pages and of those kept for undo after their removal.
QSet<QString> uniqueNamesInDocument(const PDFDocumentCore& core)
{
    fz_context* ctx = core.ctx();
    QSet<QString> names;
    for (const auto& [name, removed] : core.removedAnnotations)
        names.insert(name);
    for (pdf_obj* page : pageObjectsInOrder(ctx, core.document)) {
        pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
        for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
            const QString name = textFromObject(ctx, pdf_dict_gets(ctx, pdf_array_get(ctx, annots, i), "NM"));
            if (!name.isEmpty())
                names.insert(name);
        }
    }
    return names;
}

// A copied page keeps its annotations' names unless they would clash with names already in the
// document (a duplicated page, the same file merged twice): names must identify one annotation.
void renameClashingAnnotations(fz_context* ctx, pdf_obj* pageObject, QSet<QString>& takenNames)
{
    pdf_obj* annots = pdf_dict_get(ctx, pageObject, PDF_NAME(Annots));
    for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
        pdf_obj* annotation = pdf_array_get(ctx, annots, i);
        const QString name = textFromObject(ctx, pdf_dict_gets(ctx, annotation, "NM"));
        if (!name.isEmpty() && !takenNames.contains(name)) {
            takenNames.insert(name);
            continue;
        }
        const QString freshName = newUniqueName();
        const QByteArray fresh = freshName.toUtf8();
        runGuarded(ctx, [&] { pdf_dict_puts_drop(ctx, annotation, "NM", pdf_new_text_string(ctx, fresh.constData())); });
        takenNames.insert(freshName);
    }
}

} // namespace

bool PDFDocumentAttributes::isEmpty() const
{
    return !title && !author && !subject && !creator && !producer && !keywords && !creationDate && !modificationDate
        && otherEntries.isEmpty();
}

PDFDocument::PDFDocument() : m_core(newEmptyCore()) {}

PDFDocument::PDFDocument(std::shared_ptr<PDFDocumentCore> core) : m_core(std::move(core)) {}

PDFDocument::~PDFDocument() = default;

qint64 PDFDocument::engineMemoryOfThread()
{
    return MuPDFContext::forCurrentThread()->familyBytes() + PDFSourceReader::familyBytes();
}

int PDFDocument::pageCount() const
{
    if (m_core->isLocked)
        return 0;
    int count = 0;
    try {
        runGuarded(m_core->ctx(), [&] { count = pdf_count_pages(m_core->ctx(), m_core->document); });
    } catch (const PDFError&) {
        return 0;
    }
    return count;
}

PDFPage PDFDocument::pageAtIndex(int index) const
{
    if (index < 0 || index >= pageCount())
        return {};
    pdf_obj* object = nullptr;
    try {
        runGuarded(m_core->ctx(), [&] { object = m_core->pageObjectAt(index); });
    } catch (const PDFError&) {
        return {};
    }
    if (!object)
        return {};
    return PDFLayerAccess::makePage(m_core, object);
}

int PDFDocument::indexForPage(const PDFPage& page) const
{
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle || handle->core != m_core)
        return -1;
    return page.index();
}

namespace {

void refuseOtherThread(const PDFDocumentCore& source, const PDFDocumentCore& target)
{
    // Each thread has its own engine context; reading another thread's document races with it.
    if (!source.isOwnedByCurrentThread() || !target.isOwnedByCurrentThread())
        throw PDFError("A page can only be copied between documents of the same thread.");
}

// Inserts a page object of this document into the page tree and records it for undo.
void insertPageObject(PDFDocumentCore& core, int index, pdf_obj* page)
{
    fz_context* ctx = core.ctx();
    runGuarded(ctx, [&] { pdf_insert_page(ctx, core.document, index, page); });
    core.recordInsertedPage(index, page);
    pageChanged(core, page);
}

void removePageObject(PDFDocumentCore& core, int index, pdf_obj* page)
{
    fz_context* ctx = core.ctx();
    runGuarded(ctx, [&] { pdf_delete_page(ctx, core.document, index); });
    core.recordRemovedPage(index, page);
    documentChanged(core);
}

} // namespace

void PDFDocument::insertPage(PDFPage& page, int index)
{
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle)
        return;
    refuseOtherThread(*handle->core, *m_core);
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    if (handle->core == m_core && page.index() < 0) {
        insertPageObject(*m_core, index, handle->object);
        return;
    }
    // A page of another document, or a second copy of one already here.
    std::shared_ptr<PDFDocumentCore> sourceCore = handle->core;
    QSet<QString> takenNames = uniqueNamesInDocument(*m_core);
    PageCopier copier(*m_core, sourceCore->document);
    pdf_obj* copied = copier.copyPage(handle->object);
    PdfObjRef copiedRef(ctx, copied);
    renameClashingAnnotations(ctx, copied, takenNames);
    insertPageObject(*m_core, index, copied);
    copier.finish();
    handle->core = m_core;
    pdf_obj* previous = handle->object;
    handle->object = pdf_keep_obj(ctx, copied);
    pdf_drop_obj(sourceCore->ctx(), previous);
}

int PDFDocument::insertPages(const PDFDocument& source, int index)
{
    std::vector<int> every(static_cast<size_t>(std::max(0, source.pageCount())));
    std::iota(every.begin(), every.end(), 0);
    return insertPages(source, every, index);
}

int PDFDocument::insertPages(const PDFDocument& source, const std::vector<int>& pageIndices, int index)
{
    refuseOtherThread(*source.m_core, *m_core);
    if (source.m_core == m_core)
        throw PDFError("A document cannot be inserted into itself.");
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    const std::vector<pdf_obj*> sourcePages = source.m_core->isLocked ? std::vector<pdf_obj*>()
                                                                      : pageObjectsInOrder(ctx, source.m_core->document);
    QSet<QString> takenNames = uniqueNamesInDocument(*m_core);
    // One copier for the whole source: fonts and images its pages share are copied once.
    PageCopier copier(*m_core, source.m_core->document);
    int inserted = 0;
    std::string firstFailure;
    for (int pageIndex : pageIndices) {
        if (pageIndex < 0 || pageIndex >= static_cast<int>(sourcePages.size()) || !sourcePages[static_cast<size_t>(pageIndex)])
            continue;
        pdf_obj* copied = nullptr;
        try {
            copied = copier.copyPage(sourcePages[static_cast<size_t>(pageIndex)]);
        } catch (const PDFError& error) {
            // A page that cannot be read is left out; the others still go.
            if (firstFailure.empty())
                firstFailure = error.what();
            continue;
        }
        PdfObjRef copiedRef(ctx, copied);
        renameClashingAnnotations(ctx, copied, takenNames);
        insertPageObject(*m_core, index + inserted, copied);
        ++inserted;
    }
    if (inserted > 0)
        copier.finish();
    else if (!firstFailure.empty())
        throw PDFError(firstFailure);
    return inserted;
}

std::vector<PDFPage> PDFDocument::pages() const
{
    std::vector<PDFPage> result;
    if (m_core->isLocked)
        return result;
    try {
        std::vector<pdf_obj*> objects;
        runGuarded(m_core->ctx(), [&] { objects = m_core->pageObjects(); });
        result.reserve(objects.size());
        for (pdf_obj* object : objects)
            result.push_back(object ? PDFLayerAccess::makePage(m_core, object) : PDFPage());
    } catch (const PDFError&) {
        result.clear();
    }
    return result;
}

void PDFDocument::removePageAtIndex(int index)
{
    removePages({index});
}

void PDFDocument::removePages(const std::set<int>& indices)
{
    fz_context* ctx = m_core->ctx();
    const int count = pageCount();
    // Highest first, so that each removal leaves the lower indices naming the same pages.
    std::vector<std::pair<int, pdf_obj*>> removed;
    std::vector<pdf_obj*> pages;
    for (auto index = indices.rbegin(); index != indices.rend(); ++index) {
        if (*index < 0 || *index >= count)
            continue;
        pdf_obj* page = nullptr;
        runGuarded(ctx, [&] { page = m_core->pageObjectAt(*index); });
        if (!page)
            continue;
        removed.emplace_back(*index, pdf_keep_obj(ctx, page));
        pages.push_back(page);
    }
    try {
        // Once for all the pages: the walk visits every page's annotations.
        detachReferencesToPages(*m_core, pages);
        for (const auto& [index, page] : removed)
            removePageObject(*m_core, index, page);
    } catch (...) {
        for (const auto& entry : removed)
            pdf_drop_obj(ctx, entry.second);
        throw;
    }
    for (const auto& entry : removed)
        pdf_drop_obj(ctx, entry.second);
}

void PDFDocument::movePage(int from, int to)
{
    const int count = pageCount();
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    fz_context* ctx = m_core->ctx();
    pdf_obj* page = nullptr;
    runGuarded(ctx, [&] { page = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, m_core->document, from)); });
    PdfObjRef pageRef(ctx, page);
    // The same object goes back in: outline entries and links that point at it stay valid.
    removePageObject(*m_core, from, page);
    insertPageObject(*m_core, to, page);
}

namespace {

// Shared by every document: an identifier names one edit of one document.
std::atomic<quint64> nextEditIdentifier{1};

// Puts a recorded step into effect (forward) or takes it back. False when the document does not
// fit the step, before anything of it changed.
bool applyStep(PDFDocumentCore& core, const EditStep& step, bool forward)
{
    fz_context* ctx = core.ctx();
    using Kind = EditStep::Kind;
    if (step.kind == Kind::changedEntry) {
        pdf_obj* value = forward ? step.after : step.before;
        bool isPage = false;
        runGuarded(ctx, [&] {
            if (value)
                pdf_dict_put(ctx, step.object, step.key, value);
            else
                pdf_dict_del(ctx, step.object, step.key);
            isPage = pdf_name_eq(ctx, pdf_dict_get(ctx, step.object, PDF_NAME(Type)), PDF_NAME(Page));
        });
        if (isPage && pdf_name_eq(ctx, step.key, PDF_NAME(Annots)))
            annotationsChanged(core, step.object);
        else if (isPage && (pdf_name_eq(ctx, step.key, PDF_NAME(Rotate)) || pdf_name_eq(ctx, step.key, PDF_NAME(MediaBox))
                            || pdf_name_eq(ctx, step.key, PDF_NAME(CropBox))))
            pageFrameChanged(core, step.object);
        else if (isPage)
            pageChanged(core, step.object);
        else
            documentChanged(core);
        return true;
    }
    if (step.kind == Kind::journaledChange) {
        pdf_document* document = core.document;
        if (document->journal)
            return false;
        // The journal holds one operation: in force after the change, undone before it.
        document->journal = step.journal;
        bool fits = false;
        try {
            runGuarded(ctx, [&] {
                fits = forward ? pdf_can_redo(ctx, document) : pdf_can_undo(ctx, document);
                if (fits && forward)
                    pdf_redo(ctx, document);
                else if (fits)
                    pdf_undo(ctx, document);
            });
        } catch (const PDFError&) {
            document->journal = nullptr;
            throw;
        }
        document->journal = nullptr;
        for (pdf_obj* page : step.changedPages) {
            if (step.changedAnnotationsOnly)
                annotationsChanged(core, page);
            else
                pageChanged(core, page);
        }
        documentChanged(core);
        return fits;
    }
    const bool insert = (step.kind == Kind::insertedPage) == forward;
    bool fits = false;
    runGuarded(ctx, [&] {
        const int count = pdf_count_pages(ctx, core.document);
        if (insert) {
            int current = -1;
            fz_try(ctx) current = pdf_lookup_page_number(ctx, core.document, step.object);
            fz_catch(ctx) current = -1; // a page out of the tree is not found in its old parent
            fits = step.index >= 0 && step.index <= count && current < 0;
            if (fits)
                pdf_insert_page(ctx, core.document, step.index, step.object);
        } else {
            fits = step.index >= 0 && step.index < count
                && pdf_to_num(ctx, pdf_lookup_page_obj(ctx, core.document, step.index)) == pdf_to_num(ctx, step.object);
            if (fits)
                pdf_delete_page(ctx, core.document, step.index);
        }
    });
    // Revisions rise on undo and redo as on the edit itself.
    if (fits && insert)
        pageChanged(core, step.object);
    else if (fits)
        documentChanged(core);
    return fits;
}

// Steps run in order forward and in reverse order back; a step that does not fit undoes the ones
// already taken, so the document is either wholly changed or not at all.
// Throws PDFError saying why a step could not be taken, once the steps before it are taken back.
void applySteps(PDFDocumentCore& core, const std::vector<EditStep>& steps, bool forward)
{
    const int count = static_cast<int>(steps.size());
    for (int done = 0; done < count; ++done) {
        const EditStep& step = steps[static_cast<size_t>(forward ? done : count - 1 - done)];
        std::string failure;
        try {
            if (!applyStep(core, step, forward))
                failure = "The document no longer fits the change.";
        } catch (const PDFError& error) {
            failure = error.what();
        }
        if (failure.empty())
            continue;
        for (int back = done - 1; back >= 0; --back) {
            try {
                applyStep(core, steps[static_cast<size_t>(forward ? back : count - 1 - back)], !forward);
            } catch (const PDFError&) {
            }
        }
        throw PDFError(failure);
    }
}

void applyEdit(PDFDocumentCore& core, quint64 identifier, bool forward)
{
    if (core.isLocked)
        throw PDFError("The document is locked.");
    const auto found = core.edits.find(identifier);
    if (found == core.edits.end())
        throw PDFError("The document holds no record of the change.");
    applySteps(core, found->second, forward);
}

} // namespace

quint64 PDFDocument::recordEdit(const std::function<void()>& change)
{
    if (m_core->recordingEdit)
        throw PDFError("Recorded edits do not nest.");
    std::vector<EditStep> steps;
    m_core->recordingEdit = &steps;
    try {
        change();
    } catch (...) {
        m_core->recordingEdit = nullptr;
        // What was done before the failure is taken back; the steps stay with the document, which
        // drops their objects when it goes.
        try {
            applySteps(*m_core, steps, false);
        } catch (const PDFError&) {
            // The change's own failure is the one to pass on.
        }
        m_core->edits.emplace(nextEditIdentifier++, std::move(steps));
        throw;
    }
    m_core->recordingEdit = nullptr;
    if (steps.empty())
        return 0;
    const quint64 identifier = nextEditIdentifier++;
    m_core->edits.emplace(identifier, std::move(steps));
    return identifier;
}

quint64 PDFDocument::recordAnnotationEdit(const PDFAnnotation& annotation, const std::function<void()>& change)
{
    const std::shared_ptr<PDFAnnotationHandle>& handle = PDFLayerAccess::handle(annotation);
    if (!handle || handle->core != m_core)
        throw PDFError("The annotation is not part of this document.");
    std::vector<pdf_obj*> pages;
    if (pdf_obj* page = pageOfAnnotation(m_core->ctx(), handle->object))
        pages.push_back(page);
    return recordEdit([&] { m_core->recordEngineChange(change, pages, true); });
}

void PDFDocument::discardEdit(quint64 identifier)
{
    m_core->dropEdit(identifier);
}

void PDFDocument::revertEdit(quint64 identifier)
{
    applyEdit(*m_core, identifier, false);
}

void PDFDocument::reapplyEdit(quint64 identifier)
{
    applyEdit(*m_core, identifier, true);
}

qint64 PDFDocument::editBytes(quint64 identifier) const
{
    const auto found = m_core->edits.find(identifier);
    if (found == m_core->edits.end())
        return 0;
    const std::vector<EditStep>& steps = found->second;
    return static_cast<qint64>(sizeof(*found) + steps.capacity() * sizeof(EditStep));
}

PDFAnnotation PDFDocument::removedAnnotation(const QString& uniqueName) const
{
    const auto found = m_core->removedAnnotations.find(uniqueName);
    if (found == m_core->removedAnnotations.end())
        return {};
    return PDFLayerAccess::makeAnnotation(m_core, found->second.object);
}

PDFPage PDFDocument::insertImagePage(int index, const QByteArray& encodedImage, const QSizeF& pageSize)
{
    return insertImagePageWithContent(index, encodedImage, pageSize, QTransform::fromScale(pageSize.width(), pageSize.height()), false);
}

PDFPage PDFDocument::insertImagePage(int index, const QByteArray& encodedImage, const QSizeF& pageSize,
                                     const QTransform& imageTransform)
{
    return insertImagePageWithContent(index, encodedImage, pageSize, imageTransform, true);
}

PDFPage PDFDocument::insertImagePageWithContent(int index, const QByteArray& encodedImage, const QSizeF& pageSize,
                                                const QTransform& imageTransform, bool whiteBackground)
{
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    pdf_obj* pageObject = nullptr;
    const QTransform& m = imageTransform;
    const bool adobeJPEG = hasAdobeMarker(encodedImage);
    runGuarded(ctx, [&] {
        fz_buffer* bytes = nullptr;
        fz_image* image = nullptr;
        pdf_obj* imageObject = nullptr;
        pdf_obj* resources = nullptr;
        fz_buffer* contents = nullptr;
        fz_var(bytes);
        fz_var(image);
        fz_var(imageObject);
        fz_var(resources);
        fz_var(contents);
        fz_try(ctx)
        {
            bytes = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(encodedImage.constData()),
                                                   static_cast<size_t>(encodedImage.size()));
            image = fz_new_image_from_buffer(ctx, bytes);
            // The header alone can claim gigapixels; decoding such an image would exhaust memory.
            if (static_cast<qint64>(image->w) * image->h > PDFPage::defaultMaximumPixels)
                fz_throw(ctx, FZ_ERROR_GENERIC, "The image is too large (%d x %d pixels).", image->w, image->h);
            imageObject = pdf_add_image(ctx, m_core->document, image);
            fz_compressed_buffer* compressed = fz_compressed_image_buffer(ctx, image);
            if (compressed && compressed->params.type == FZ_IMAGE_JPEG && image->n == 4 && adobeJPEG) {
                pdf_obj* decode = pdf_dict_put_array(ctx, imageObject, PDF_NAME(Decode), 8);
                for (int component = 0; component < 4; ++component) {
                    pdf_array_push_int(ctx, decode, 1);
                    pdf_array_push_int(ctx, decode, 0);
                }
            }
            resources = pdf_new_dict(ctx, m_core->document, 1);
            pdf_obj* xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
            pdf_dict_puts(ctx, xobjects, "Im0", imageObject);
            contents = fz_new_buffer(ctx, 128);
            if (whiteBackground)
                fz_append_printf(ctx, contents, "1 g 0 0 %g %g re f\n", pageSize.width(), pageSize.height());
            fz_append_printf(ctx, contents, "q %g %g %g %g %g %g cm /Im0 Do Q\n", m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy());
            pageObject = addPageAt(ctx, m_core->document, index, pageSize, resources, contents);
        }
        fz_always(ctx)
        {
            fz_drop_buffer(ctx, contents);
            pdf_drop_obj(ctx, resources);
            pdf_drop_obj(ctx, imageObject);
            fz_drop_image(ctx, image);
            fz_drop_buffer(ctx, bytes);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    PdfObjRef pageRef(ctx, pageObject);
    m_core->recordInsertedPage(index, pageObject);
    pageChanged(*m_core, pageObject);
    return PDFLayerAccess::makePage(m_core, pageObject);
}

PDFPage PDFDocument::insertBlankPage(int index, const QSizeF& pageSize)
{
    if (!(pageSize.width() > 0) || !(pageSize.height() > 0))
        throw PDFError("A page needs a positive width and height.");
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    pdf_obj* pageObject = nullptr;
    runGuarded(ctx, [&] {
        pdf_obj* resources = nullptr;
        fz_buffer* contents = nullptr;
        fz_var(resources);
        fz_var(contents);
        fz_try(ctx)
        {
            resources = pdf_new_dict(ctx, m_core->document, 1);
            contents = fz_new_buffer(ctx, 64);
            // Painted white rather than left empty, so that it looks the same over any background.
            fz_append_printf(ctx, contents, "1 g 0 0 %g %g re f\n", pageSize.width(), pageSize.height());
            pageObject = addPageAt(ctx, m_core->document, index, pageSize, resources, contents);
        }
        fz_always(ctx)
        {
            fz_drop_buffer(ctx, contents);
            pdf_drop_obj(ctx, resources);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    PdfObjRef pageRef(ctx, pageObject);
    m_core->recordInsertedPage(index, pageObject);
    pageChanged(*m_core, pageObject);
    return PDFLayerAccess::makePage(m_core, pageObject);
}

QByteArray PDFDocument::dataRepresentation() const
{
    return writeSavedForm(*m_core);
}

QByteArray PDFDocument::dataRepresentation(const PDFWriteOptions& settings) const
{
    if (m_core->isLocked)
        throw PDFError("The document is locked.");
    pdf_write_options options = baseWriteOptions(settings.compress);
    if (settings.encrypt) {
        options.do_encrypt = PDF_ENCRYPT_AES_256;
        copyPassword(options.upwd_utf8, settings.userPassword);
        copyPassword(options.opwd_utf8, settings.ownerPassword);
        int permissions = ~0;
        if (!settings.allowsPrinting)
            permissions &= ~(PDF_PERM_PRINT | PDF_PERM_PRINT_HQ);
        if (!settings.allowsCopying)
            permissions &= ~PDF_PERM_COPY;
        options.permissions = permissions;
    } else {
        options.do_encrypt = PDF_ENCRYPT_NONE;
    }
    return writeToBytes(*m_core, options);
}

void PDFDocument::write(const QString& path) const
{
    saveToFile(path, PDFSaveMethod::fullRewrite);
}

void PDFDocument::write(const QString& path, const PDFWriteOptions& options) const
{
    FileAccess::replaceContents(path, dataRepresentation(options));
}

void PDFDocument::saveToFile(const QString& path, PDFSaveMethod method) const
{
    if (m_core->isLocked)
        throw PDFError("The document is locked.");
    QByteArray bytes;
    if (method == PDFSaveMethod::incrementalUpdate) {
        if (!canSaveIncrementally())
            throw PDFError("The changes cannot be added to the file as an update.");
        bytes = writeIncrementalUpdate(*m_core);
    } else if (isEncrypted()) {
        pdf_write_options options = baseWriteOptions(true);
        options.do_encrypt = PDF_ENCRYPT_KEEP;
        bytes = writeToBytes(*m_core, options);
    } else {
        // Without encryption, keeping it writes what dataRepresentation() gives, perhaps already written.
        bytes = dataRepresentation();
    }
    if (bytes.isEmpty()) {
        checkSourceIntact(*m_core);
        throw PDFError("The PDF engine could not write the document.");
    }
    const QByteArray& password = m_core->inheritedEncryption ? m_core->inheritedEncryption->password : m_core->password;
    if (method == PDFSaveMethod::fullRewrite)
        bytes = packedOrAsWritten(*m_core, bytes, password, hasSignedSignatures());
    // The user's own file is replaced only by bytes that open again, with the same password.
    if (!savedFormOpens(m_core->ctx(), bytes, isEncrypted(), password))
        throw PDFError("The written document did not open again.");
    // The file the document still reads its pages from must stay as it is: it is replaced by a new
    // file, and its other names keep what the document was read from.
    const bool readsFromTarget = m_core->sourceFile && m_core->sourceFile->isFileAt(path);
    FileAccess::replaceContents(path, bytes, readsFromTarget ? FileAccess::OtherLinks::leave : FileAccess::OtherLinks::keep);
}

bool PDFDocument::hasSignedSignatures() const
{
    if (m_core->isLocked)
        return false;
    bool found = false;
    try {
        runGuarded(m_core->ctx(), [&] { found = hasSignedSignatureFields(m_core->ctx(), m_core->document); });
    } catch (const PDFError&) {
        return false;
    }
    return found;
}

QString PDFDocument::sourceOverwrittenReason() const
{
    return m_core->sourceFile ? m_core->sourceFile->lossReason() : QString();
}

bool PDFDocument::removedContentSinceOpening() const
{
    if (!canSaveIncrementally())
        return false;
    return trelk::removedContentSinceOpening(m_core->ctx(), m_core->document);
}

bool PDFDocument::canSaveIncrementally() const
{
    if (m_core->isLocked || (m_core->sourceBytes.isEmpty() && !m_core->sourceFile) || m_core->inheritedEncryption)
        return false;
    int possible = 0;
    try {
        runGuarded(m_core->ctx(), [&] { possible = pdf_can_be_saved_incrementally(m_core->ctx(), m_core->document); });
    } catch (const PDFError&) {
        return false;
    }
    return possible != 0;
}

PDFDocumentAttributes PDFDocument::documentAttributes() const
{
    PDFDocumentAttributes attributes;
    fz_context* ctx = m_core->ctx();
    pdf_obj* info = nullptr;
    runGuarded(ctx, [&] { info = infoDictionary(ctx, m_core->document); });
    if (!pdf_is_dict(ctx, info))
        return attributes;
    const int length = pdf_dict_len(ctx, info);
    for (int i = 0; i < length; ++i) {
        pdf_obj* keyObject = pdf_dict_get_key(ctx, info, i);
        pdf_obj* valueObject = nullptr;
        runGuarded(ctx, [&] { valueObject = pdf_resolve_indirect(ctx, pdf_dict_get_val(ctx, info, i)); });
        if (!pdf_is_name(ctx, keyObject) || !pdf_is_string(ctx, valueObject))
            continue;
        const QString key = QString::fromLatin1(pdf_to_name(ctx, keyObject));
        const QString value = textFromObject(ctx, valueObject);
        if (key == QLatin1String("Title"))
            attributes.title = value;
        else if (key == QLatin1String("Author"))
            attributes.author = value;
        else if (key == QLatin1String("Subject"))
            attributes.subject = value;
        else if (key == QLatin1String("Creator"))
            attributes.creator = value;
        else if (key == QLatin1String("Producer"))
            attributes.producer = value;
        else if (key == QLatin1String("Keywords")) {
            QStringList keywords;
            for (const QString& part : value.split(QLatin1Char(','))) {
                const QString trimmed = part.trimmed();
                if (!trimmed.isEmpty())
                    keywords.append(trimmed);
            }
            attributes.keywords = keywords;
            attributes.keywordsText = value;
        } else if (key == QLatin1String("CreationDate"))
            attributes.creationDate = dateFromPDFString(value);
        else if (key == QLatin1String("ModDate"))
            attributes.modificationDate = dateFromPDFString(value);
        else
            attributes.otherEntries.insert(key, value);
    }
    return attributes;
}

void PDFDocument::setDocumentAttributes(const PDFDocumentAttributes& attributes)
{
    const PDFDocumentAttributes current = documentAttributes();
    fz_context* ctx = m_core->ctx();
    pdf_document* document = m_core->document;
    PdfObjRef info(ctx);
    runGuarded(ctx, [&] {
        info.reset(pdf_keep_obj(ctx, infoDictionary(ctx, document)));
        if (pdf_is_dict(ctx, info.get()))
            return;
        pdf_obj* fresh = pdf_new_dict(ctx, document, 8);
        fz_try(ctx) info.reset(pdf_add_object(ctx, document, fresh));
        fz_always(ctx) pdf_drop_obj(ctx, fresh);
        fz_catch(ctx) fz_rethrow(ctx);
        // Read after adding: adding an object can give the document a new trailer.
        m_core->setEntry(pdf_trailer(ctx, document), PDF_NAME(Info), info.get());
    });
    // Only what changed is written: entries the program cannot read or did not edit stay as they are.
    const auto update = [&](const QString& key, const std::optional<QString>& now, const std::optional<QString>& wanted) {
        if (now == wanted)
            return;
        const QByteArray name = key.toLatin1();
        const QByteArray utf8 = wanted.value_or(QString()).toUtf8();
        PdfObjRef keyObject(ctx);
        PdfObjRef value(ctx);
        runGuarded(ctx, [&] {
            keyObject.reset(pdf_new_name(ctx, name.constData()));
            if (wanted)
                value.reset(pdf_new_text_string(ctx, utf8.constData()));
        });
        runGuarded(ctx, [&] { m_core->setEntry(info.get(), keyObject.get(), value.get()); });
    };
    const auto joined = [](const std::optional<QStringList>& keywords) -> std::optional<QString> {
        return keywords ? std::optional<QString>(keywords->join(QStringLiteral(", "))) : std::nullopt;
    };
    const auto dateText = [](const std::optional<QDateTime>& date) -> std::optional<QString> {
        return date ? std::optional<QString>(dateToPDFString(*date)) : std::nullopt;
    };
    update(QStringLiteral("Title"), current.title, attributes.title);
    update(QStringLiteral("Author"), current.author, attributes.author);
    update(QStringLiteral("Subject"), current.subject, attributes.subject);
    if (current.keywords != attributes.keywords)
        update(QStringLiteral("Keywords"), joined(current.keywords), joined(attributes.keywords));
    update(QStringLiteral("Creator"), current.creator, attributes.creator);
    update(QStringLiteral("Producer"), current.producer, attributes.producer);
    if (current.creationDate != attributes.creationDate)
        update(QStringLiteral("CreationDate"), dateText(current.creationDate), dateText(attributes.creationDate));
    if (current.modificationDate != attributes.modificationDate)
        update(QStringLiteral("ModDate"), dateText(current.modificationDate), dateText(attributes.modificationDate));
    for (auto it = current.otherEntries.cbegin(); it != current.otherEntries.cend(); ++it) {
        if (!attributes.otherEntries.contains(it.key()))
            update(it.key(), it.value(), std::nullopt);
    }
    for (auto it = attributes.otherEntries.cbegin(); it != attributes.otherEntries.cend(); ++it) {
        const std::optional<QString> now = current.otherEntries.contains(it.key()) ? std::optional<QString>(current.otherEntries.value(it.key()))
                                                                                    : std::nullopt;
        update(it.key(), now, it.value());
    }
    documentChanged(*m_core);
}

namespace {

pdf_obj* catalog(fz_context* ctx, pdf_document* document)
{
    return pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
}

} // namespace

bool PDFDocument::hasXMPMetadata() const
{
    fz_context* ctx = m_core->ctx();
    bool has = false;
    runGuarded(ctx, [&] { has = pdf_dict_get(ctx, catalog(ctx, m_core->document), PDF_NAME(Metadata)) != nullptr; });
    return has;
}

std::optional<QByteArray> PDFDocument::xmpMetadata() const
{
    if (m_core->isLocked)
        return std::nullopt;
    fz_context* ctx = m_core->ctx();
    FzBufferRef buffer(ctx);
    try {
        runGuarded(ctx, [&] {
            pdf_obj* stream = pdf_dict_get(ctx, catalog(ctx, m_core->document), PDF_NAME(Metadata));
            if (pdf_is_stream(ctx, stream))
                buffer.reset(pdf_load_stream(ctx, stream));
        });
    } catch (const PDFError&) {
        return std::nullopt;
    }
    if (!buffer)
        return std::nullopt;
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer.get(), &data);
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

void PDFDocument::setXMPMetadata(const QByteArray& packet)
{
    fz_context* ctx = m_core->ctx();
    pdf_document* document = m_core->document;
    FzBufferRef contents(ctx);
    PdfObjRef dictionary(ctx);
    PdfObjRef stream(ctx);
    runGuarded(ctx, [&] {
        contents.reset(fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(packet.constData()),
                                                      static_cast<size_t>(packet.size())));
        dictionary.reset(pdf_new_dict(ctx, document, 2));
        pdf_dict_put(ctx, dictionary.get(), PDF_NAME(Type), PDF_NAME(Metadata));
        pdf_dict_put(ctx, dictionary.get(), PDF_NAME(Subtype), PDF_NAME(XML));
        // A stream of its own: the old one stays as it was, for undo, and is not saved once nothing
        // refers to it.
        stream.reset(pdf_add_stream(ctx, document, contents.get(), dictionary.get(), 0));
        m_core->setEntry(catalog(ctx, document), PDF_NAME(Metadata), stream.get());
    });
    documentChanged(*m_core);
}

void PDFDocument::removeXMPMetadata()
{
    fz_context* ctx = m_core->ctx();
    runGuarded(ctx, [&] {
        pdf_obj* root = catalog(ctx, m_core->document);
        if (pdf_dict_get(ctx, root, PDF_NAME(Metadata)))
            m_core->setEntry(root, PDF_NAME(Metadata), nullptr);
    });
    documentChanged(*m_core);
}

void PDFDocument::removeEmbeddedMetadata()
{
    fz_context* ctx = m_core->ctx();
    PdfObjRef pieceInfo(ctx);
    PdfObjRef lastModified(ctx);
    runGuarded(ctx, [&] {
        pieceInfo.reset(pdf_new_name(ctx, "PieceInfo"));
        lastModified.reset(pdf_new_name(ctx, "LastModified"));
    });
    // The dictionaries (kept) and the entries to take out of them, found first: the walk must not
    // meet a dictionary it has changed.
    std::vector<std::pair<pdf_obj*, pdf_obj*>> removals;
    const auto dropRemovals = [&] {
        for (auto& [dictionary, key] : removals)
            pdf_drop_obj(ctx, dictionary);
    };
    try {
        runGuarded(ctx, [&] {
            // Every object reached from the trailer, each once. An object that cannot be read holds
            // nothing to remove.
            std::unordered_set<int> visited;
            std::vector<pdf_obj*> pending{pdf_trailer(ctx, m_core->document)};
            while (!pending.empty()) {
                pdf_obj* object = pending.back();
                pending.pop_back();
                if (pdf_is_indirect(ctx, object)) {
                    if (!visited.insert(pdf_to_num(ctx, object)).second)
                        continue;
                    object = pdf_resolve_indirect(ctx, object);
                }
                if (pdf_is_array(ctx, object)) {
                    for (int i = pdf_array_len(ctx, object) - 1; i >= 0; --i)
                        pending.push_back(pdf_array_get(ctx, object, i));
                    continue;
                }
                if (!pdf_is_dict(ctx, object))
                    continue;
                const bool hasPieceInfo = pdf_dict_get(ctx, object, pieceInfo.get()) != nullptr;
                for (int i = pdf_dict_len(ctx, object) - 1; i >= 0; --i) {
                    pdf_obj* key = pdf_dict_get_key(ctx, object, i);
                    pdf_obj* removed = nullptr;
                    for (pdf_obj* name : {PDF_NAME(Metadata), pieceInfo.get(), lastModified.get()}) {
                        if (pdf_name_eq(ctx, key, name) && (name != lastModified.get() || hasPieceInfo))
                            removed = name;
                    }
                    if (removed) {
                        removals.emplace_back(pdf_keep_obj(ctx, object), removed);
                        continue;
                    }
                    // The page tree is reached from the catalog; a page's way back up leads nowhere new.
                    if (!pdf_name_eq(ctx, key, PDF_NAME(Parent)))
                        pending.push_back(pdf_dict_get_val(ctx, object, i));
                }
            }
        });
        runGuarded(ctx, [&] {
            for (auto& [dictionary, key] : removals)
                m_core->setEntry(dictionary, key, nullptr);
        });
    } catch (...) {
        dropRemovals();
        throw;
    }
    dropRemovals();
    documentChanged(*m_core);
}

bool PDFDocument::isEncrypted() const
{
    return m_core->document->crypt != nullptr || m_core->inheritedEncryption;
}

void PDFDocument::keepEncryptionOf(const PDFDocument& replaced)
{
    if (m_core->document->crypt || replaced.m_core.get() == m_core.get())
        return;
    m_core->inheritedEncryption = encryptionEnvelopeOf(*replaced.m_core);
}

bool PDFDocument::isLocked() const
{
    return m_core->isLocked;
}

bool PDFDocument::unlock(const QString& password)
{
    if (!m_core->isLocked)
        return true;
    const QByteArray utf8 = password.toUtf8();
    int result = 0;
    try {
        runGuarded(m_core->ctx(), [&] { result = pdf_authenticate_password(m_core->ctx(), m_core->document, utf8.constData()); });
    } catch (const PDFError&) {
        return false;
    }
    if (result == 0)
        return false;
    bool drawnAsSource = false;
    try {
        // Its file is encrypted: snapshots are its saved form, never the file.
        drawnAsSource = settleUnlockedDocument(*m_core, utf8);
    } catch (const PDFError&) {
        return false;
    }
    m_core->isLocked = false;
    pagesChanged(*m_core);
    m_core->password = utf8;
    m_core->markOpened(drawnAsSource);
    return true;
}

namespace {
// The document whose encryption states what a reader of the saved file may do.
pdf_document* permissionsHolder(const PDFDocumentCore& core)
{
    return core.inheritedEncryption ? core.inheritedEncryption->holder : core.document;
}
} // namespace

bool PDFDocument::allowsPrinting() const
{
    return pdf_has_permission(m_core->ctx(), permissionsHolder(*m_core), FZ_PERMISSION_PRINT) != 0;
}

bool PDFDocument::allowsCopying() const
{
    return pdf_has_permission(m_core->ctx(), permissionsHolder(*m_core), FZ_PERMISSION_COPY) != 0;
}

quint64 PDFDocument::revision() const
{
    return m_core->revision;
}

quint64 PDFDocument::pageRevision(int index) const
{
    if (index < 0 || index >= pageCount())
        return 0;
    pdf_obj* object = nullptr;
    try {
        runGuarded(m_core->ctx(), [&] { object = pdf_lookup_page_obj(m_core->ctx(), m_core->document, index); });
    } catch (const PDFError&) {
        return 0;
    }
    return pageStamp(*m_core, object);
}

int PDFDocument::majorVersion() const
{
    return pdf_version(m_core->ctx(), m_core->document) / 10;
}

int PDFDocument::minorVersion() const
{
    return pdf_version(m_core->ctx(), m_core->document) % 10;
}

PDFDocumentSnapshot PDFDocumentSnapshot::capture(const PDFDocument& document)
{
    PDFDocumentCore& core = *PDFLayerAccess::core(document);
    PDFDocumentSnapshot snapshot;
    if (!core.isLocked && core.savedForm.isEmpty() && core.sourceIsCurrent && (!core.sourceBytes.isEmpty() || core.sourceFile)) {
        // Unchanged since it was read: the file itself.
        snapshot.m_data = core.sourceBytes;
        snapshot.m_file = core.sourceFile;
        snapshot.m_origin = Origin::unchangedFile;
        return snapshot;
    }
    // Not written yet: the source with an update after it, when the source reads as the document.
    if (core.savedForm.isEmpty() && updateCanFollowSource(core)) {
        try {
            snapshot.m_update = writeSourceUpdate(core);
            snapshot.m_sourceBytes = core.sourceBytes;
            snapshot.m_file = core.sourceFile;
            snapshot.m_origin = Origin::updatedSource;
            return snapshot;
        } catch (const PDFError&) {
            // The saved form may still be written; if not, its failure is the one given.
        }
    }
    // The saved form of an unchanged document is written once and shared from then on.
    try {
        snapshot.m_data = writeSavedForm(core);
        snapshot.m_origin = Origin::savedForm;
    } catch (const PDFError& error) {
        snapshot.m_failure = error.errorDescription();
    }
    return snapshot;
}

} // namespace trelk
