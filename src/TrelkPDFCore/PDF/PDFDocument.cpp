#include "PDF/PDFDocument.h"

#include "PDF/PDFLayerInternal.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>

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
    const QDate day(field(0, 4, 1970), field(4, 2, 1), field(6, 2, 1));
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

QByteArray writeToBytes(const PDFDocumentCore& core, const pdf_write_options& options)
{
    fz_context* ctx = core.ctx();
    FzBufferRef buffer(ctx);
    // Annotations changed since the last load need their drawn look in the saved file.
    int pageCount = 0;
    runGuarded(ctx, [&] { pageCount = pdf_count_pages(ctx, core.document); });
    for (int index = 0; index < pageCount; ++index) {
        pdf_obj* pageObject = nullptr;
        runGuarded(ctx, [&] { pageObject = pdf_lookup_page_obj(ctx, core.document, index); });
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
    runGuarded(ctx, [&] {
        buffer.reset(fz_new_buffer(ctx, 64 * 1024));
        fz_output* output = fz_new_output_with_buffer(ctx, buffer.get());
        fz_try(ctx)
        {
            writeDocument(ctx, core.document, output, options);
            fz_close_output(ctx, output);
        }
        fz_always(ctx) fz_drop_output(ctx, output);
        fz_catch(ctx) fz_rethrow(ctx);
    });
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer.get(), &data);
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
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

void copyPassword(char* target, const QString& password)
{
    const QByteArray utf8 = password.toUtf8();
    if (utf8.size() > 127)
        throw PDFError("Passwords may be at most 127 bytes long.");
    std::memcpy(target, utf8.constData(), static_cast<size_t>(utf8.size()));
    target[utf8.size()] = '\0';
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

pdf_obj* infoDictionary(fz_context* ctx, pdf_document* document)
{
    return pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Info));
}

QSet<QString> uniqueNamesInDocument(fz_context* ctx, pdf_document* document)
{
    QSet<QString> names;
    int pageCount = 0;
    runGuarded(ctx, [&] { pageCount = pdf_count_pages(ctx, document); });
    for (int index = 0; index < pageCount; ++index) {
        pdf_obj* annots = nullptr;
        runGuarded(ctx, [&] { annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, document, index), PDF_NAME(Annots)); });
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
void renameClashingAnnotations(fz_context* ctx, pdf_obj* pageObject, const QSet<QString>& takenNames)
{
    pdf_obj* annots = pdf_dict_get(ctx, pageObject, PDF_NAME(Annots));
    for (int i = 0; i < pdf_array_len(ctx, annots); ++i) {
        pdf_obj* annotation = pdf_array_get(ctx, annots, i);
        const QString name = textFromObject(ctx, pdf_dict_gets(ctx, annotation, "NM"));
        if (!name.isEmpty() && !takenNames.contains(name))
            continue;
        const QByteArray fresh = newUniqueName().toUtf8();
        runGuarded(ctx, [&] { pdf_dict_puts_drop(ctx, annotation, "NM", pdf_new_text_string(ctx, fresh.constData())); });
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

std::shared_ptr<PDFDocument> PDFDocument::open(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return fromData(file.readAll());
}

std::shared_ptr<PDFDocument> PDFDocument::fromData(const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    auto context = MuPDFContext::forCurrentThread();
    fz_context* ctx = context->get();
    pdf_document* document = nullptr;
    try {
        runGuarded(ctx, [&] {
            fz_buffer* buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data.constData()),
                                                               static_cast<size_t>(data.size()));
            fz_stream* stream = nullptr;
            fz_var(stream);
            fz_try(ctx)
            {
                stream = fz_open_buffer(ctx, buffer);
                document = pdf_open_document_with_stream(ctx, stream);
                // Reading the page tree now turns a broken one into an error here, not later.
                pdf_count_pages(ctx, document);
            }
            fz_always(ctx)
            {
                fz_drop_stream(ctx, stream);
                fz_drop_buffer(ctx, buffer);
            }
            fz_catch(ctx)
            {
                pdf_drop_document(ctx, document);
                document = nullptr;
                fz_rethrow(ctx);
            }
        });
    } catch (const PDFError&) {
        return nullptr;
    }
    auto core = std::make_shared<PDFDocumentCore>(std::move(context), document);
    try {
        runGuarded(ctx, [&] { core->isLocked = pdf_needs_password(ctx, document) != 0; });
        // A locked document's objects cannot be read yet; it is settled on unlocking.
        if (!core->isLocked)
            core->replaceDocument(settleDocument(ctx, core->document, QByteArray()));
    } catch (const PDFError&) {
        return nullptr;
    }
    return PDFLayerAccess::makeDocument(std::move(core));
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
        runGuarded(m_core->ctx(), [&] { object = pdf_lookup_page_obj(m_core->ctx(), m_core->document, index); });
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

void PDFDocument::insertPage(PDFPage& page, int index)
{
    const auto& handle = PDFLayerAccess::handle(page);
    if (!handle)
        return;
    fz_context* ctx = m_core->ctx();
    index = std::clamp(index, 0, pageCount());
    if (handle->core == m_core && page.index() < 0) {
        runGuarded(ctx, [&] { pdf_insert_page(ctx, m_core->document, index, handle->object); });
        documentChanged(*m_core);
        return;
    }
    // A page of another document, or a second copy of one already here: copy it in through
    // its own serialised form so that it gets its own objects.
    std::shared_ptr<PDFDocumentCore> sourceCore = handle->core;
    pdf_obj* sourcePage = handle->object;
    std::shared_ptr<PDFDocument> sameDocumentCopy;
    if (handle->core == m_core || handle->core->context != m_core->context) {
        sameDocumentCopy = PDFDocument::fromData(page.dataRepresentation());
        if (!sameDocumentCopy || sameDocumentCopy->pageCount() < 1)
            throw PDFError("The page could not be copied.");
        sourceCore = sameDocumentCopy->m_core;
        sourcePage = PDFLayerAccess::handle(sameDocumentCopy->pageAtIndex(0))->object;
        const int rotation = page.rotation();
        runGuarded(ctx, [&] { pdf_dict_put_int(ctx, sourcePage, PDF_NAME(Rotate), rotation); });
    }
    const QSet<QString> takenNames = uniqueNamesInDocument(ctx, m_core->document);
    pdf_obj* copied = nullptr;
    runGuarded(ctx, [&] { copied = graftPageWithAnnotations(ctx, m_core->document, sourcePage); });
    PdfObjRef copiedRef(ctx, copied);
    renameClashingAnnotations(ctx, copied, takenNames);
    runGuarded(ctx, [&] { pdf_insert_page(ctx, m_core->document, index, copied); });
    pageChanged(*m_core, copied);
    handle->core = m_core;
    pdf_obj* previous = handle->object;
    handle->object = pdf_keep_obj(ctx, copied);
    pdf_drop_obj(sourceCore->ctx(), previous);
}

namespace {

bool targetsPage(fz_context* ctx, pdf_obj* destination, int pageNumber)
{
    return pdf_is_array(ctx, destination) && pdf_to_num(ctx, pdf_array_get(ctx, destination, 0)) == pageNumber;
}

// An outline entry that points at a deleted page would break reading the whole outline;
// such entries stay, without a destination.
void detachOutlineEntriesFromPage(fz_context* ctx, pdf_obj* first, int pageNumber, int depth)
{
    int guard = 0;
    for (pdf_obj* item = first; item && depth < 64 && guard < 100000; item = pdf_dict_get(ctx, item, PDF_NAME(Next)), ++guard) {
        if (targetsPage(ctx, pdf_dict_get(ctx, item, PDF_NAME(Dest)), pageNumber))
            pdf_dict_del(ctx, item, PDF_NAME(Dest));
        pdf_obj* action = pdf_dict_get(ctx, item, PDF_NAME(A));
        if (pdf_name_eq(ctx, pdf_dict_get(ctx, action, PDF_NAME(S)), PDF_NAME(GoTo))
            && targetsPage(ctx, pdf_dict_get(ctx, action, PDF_NAME(D)), pageNumber))
            pdf_dict_del(ctx, item, PDF_NAME(A));
        detachOutlineEntriesFromPage(ctx, pdf_dict_get(ctx, item, PDF_NAME(First)), pageNumber, depth + 1);
    }
}

} // namespace

void PDFDocument::removePageAtIndex(int index)
{
    if (index < 0 || index >= pageCount())
        return;
    fz_context* ctx = m_core->ctx();
    runGuarded(ctx, [&] {
        pdf_obj* page = pdf_lookup_page_obj(ctx, m_core->document, index);
        pdf_obj* outlines = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->document), PDF_NAME(Root)), PDF_NAME(Outlines));
        if (outlines)
            detachOutlineEntriesFromPage(ctx, pdf_dict_get(ctx, outlines, PDF_NAME(First)), pdf_to_num(ctx, page), 0);
        pdf_delete_page(ctx, m_core->document, index);
    });
    documentChanged(*m_core);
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
    pageChanged(*m_core, pageObject);
    return PDFLayerAccess::makePage(m_core, pageObject);
}

QByteArray PDFDocument::dataRepresentation() const
{
    if (m_core->isLocked)
        return {};
    pdf_write_options options = baseWriteOptions(true);
    options.do_encrypt = PDF_ENCRYPT_NONE;
    try {
        return writeToBytes(*m_core, options);
    } catch (const PDFError&) {
        return {};
    }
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

bool PDFDocument::write(const QString& path) const
{
    if (m_core->isLocked)
        return false;
    pdf_write_options options = baseWriteOptions(true);
    options.do_encrypt = PDF_ENCRYPT_KEEP;
    try {
        const QByteArray bytes = writeToBytes(*m_core, options);
        // The user's own file is replaced only by bytes that open again, with the same password.
        if (!savedFormOpens(m_core->ctx(), bytes, isEncrypted(), m_core->password))
            return false;
        return writeAtomically(path, bytes);
    } catch (const PDFError&) {
        return false;
    }
}

bool PDFDocument::write(const QString& path, const PDFWriteOptions& options) const
{
    try {
        return writeAtomically(path, dataRepresentation(options));
    } catch (const PDFError&) {
        return false;
    }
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
    fz_context* ctx = m_core->ctx();
    pdf_document* document = m_core->document;
    const auto put = [&](pdf_obj* info, const char* key, const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        runGuarded(ctx, [&] { pdf_dict_puts_drop(ctx, info, key, pdf_new_text_string(ctx, utf8.constData())); });
    };
    pdf_obj* info = nullptr;
    runGuarded(ctx, [&] {
        pdf_obj* fresh = pdf_new_dict(ctx, document, 8);
        info = pdf_add_object(ctx, document, fresh);
        pdf_drop_obj(ctx, fresh);
    });
    PdfObjRef infoRef(ctx, info);
    if (attributes.title)
        put(info, "Title", *attributes.title);
    if (attributes.author)
        put(info, "Author", *attributes.author);
    if (attributes.subject)
        put(info, "Subject", *attributes.subject);
    if (attributes.keywords)
        put(info, "Keywords", attributes.keywords->join(QStringLiteral(", ")));
    if (attributes.creator)
        put(info, "Creator", *attributes.creator);
    if (attributes.producer)
        put(info, "Producer", *attributes.producer);
    if (attributes.creationDate)
        put(info, "CreationDate", dateToPDFString(*attributes.creationDate));
    if (attributes.modificationDate)
        put(info, "ModDate", dateToPDFString(*attributes.modificationDate));
    for (auto it = attributes.otherEntries.cbegin(); it != attributes.otherEntries.cend(); ++it)
        put(info, it.key().toLatin1().constData(), it.value());
    runGuarded(ctx, [&] { pdf_dict_put(ctx, pdf_trailer(ctx, document), PDF_NAME(Info), info); });
    documentChanged(*m_core);
}

bool PDFDocument::hasXMPMetadata() const
{
    fz_context* ctx = m_core->ctx();
    bool has = false;
    runGuarded(ctx, [&] { has = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->document), PDF_NAME(Root)), PDF_NAME(Metadata)) != nullptr; });
    return has;
}

void PDFDocument::removeXMPMetadata()
{
    fz_context* ctx = m_core->ctx();
    runGuarded(ctx, [&] { pdf_dict_del(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, m_core->document), PDF_NAME(Root)), PDF_NAME(Metadata)); });
    documentChanged(*m_core);
}

bool PDFDocument::isEncrypted() const
{
    return m_core->document->crypt != nullptr;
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
    try {
        m_core->replaceDocument(settleDocument(m_core->ctx(), m_core->document, utf8));
    } catch (const PDFError&) {
        return false;
    }
    m_core->isLocked = false;
    pagesChanged(*m_core);
    m_core->password = utf8;
    return true;
}

bool PDFDocument::allowsPrinting() const
{
    return pdf_has_permission(m_core->ctx(), m_core->document, FZ_PERMISSION_PRINT) != 0;
}

bool PDFDocument::allowsCopying() const
{
    return pdf_has_permission(m_core->ctx(), m_core->document, FZ_PERMISSION_COPY) != 0;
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
    return fromData(document.dataRepresentation());
}

std::shared_ptr<PDFDocument> PDFDocumentSnapshot::open() const
{
    return PDFDocument::fromData(m_data);
}

} // namespace trelk
