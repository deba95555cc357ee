// Writing a document without disturbing its own encryption.

#include "PDF/PDFLayerInternal.h"

#include <cstring>

namespace trelk {

namespace {

// The document's encryption dictionary as the file had it, with the password hashes and wrapped keys
// taken from the keys the engine opened the document with: after a repair the engine reads the
// dictionary's strings decrypted, which would make a saved copy that no password opens. Null for a
// document that is not encrypted. A new reference.
pdf_obj* ownEncryptionDictionary(fz_context* ctx, pdf_document* document)
{
    pdf_crypt* crypt = document->crypt;
    if (!crypt)
        return nullptr;
    pdf_obj* current = pdf_resolve_indirect(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Encrypt)));
    if (!pdf_is_dict(ctx, current))
        fz_throw(ctx, FZ_ERROR_GENERIC, "The document's encryption dictionary is missing.");
    pdf_obj* own = pdf_deep_copy_obj(ctx, current);
    fz_try(ctx)
    {
        const int revision = pdf_crypt_revision(ctx, crypt);
        const size_t hashLength = revision >= 5 ? 48 : 32;
        pdf_dict_put_string(ctx, own, PDF_NAME(O), reinterpret_cast<const char*>(pdf_crypt_owner_password(ctx, crypt)), hashLength);
        pdf_dict_put_string(ctx, own, PDF_NAME(U), reinterpret_cast<const char*>(pdf_crypt_user_password(ctx, crypt)), hashLength);
        if (revision >= 5) {
            pdf_dict_put_string(ctx, own, PDF_NAME(OE), reinterpret_cast<const char*>(pdf_crypt_owner_encryption(ctx, crypt)), 32);
            pdf_dict_put_string(ctx, own, PDF_NAME(UE), reinterpret_cast<const char*>(pdf_crypt_user_encryption(ctx, crypt)), 32);
        }
    }
    fz_catch(ctx)
    {
        pdf_drop_obj(ctx, own);
        fz_rethrow(ctx);
    }
    return own;
}

void putEncryption(fz_context* ctx, pdf_document* document, pdf_obj* encryption)
{
    if (encryption)
        pdf_dict_put(ctx, pdf_trailer(ctx, document), PDF_NAME(Encrypt), encryption);
    else
        pdf_dict_del(ctx, pdf_trailer(ctx, document), PDF_NAME(Encrypt));
}

// Encrypts `document` with the encryption dictionary and identifier of its own trailer, unlocked with
// `password`: its objects, all made in memory, are then written encrypted.
void unlockTrailerEncryption(fz_context* ctx, pdf_document* document, const QByteArray& password)
{
    pdf_obj* trailer = pdf_trailer(ctx, document);
    document->crypt = pdf_new_crypt(ctx, pdf_dict_get(ctx, trailer, PDF_NAME(Encrypt)), pdf_dict_get(ctx, trailer, PDF_NAME(ID)));
    if (!pdf_authenticate_password(ctx, document, password.constData()))
        fz_throw(ctx, FZ_ERROR_GENERIC, "The encryption could not be unlocked.");
}

// Copies the encryption dictionary and identifier of `from`'s trailer into `document`'s.
void copyTrailerEncryption(fz_context* ctx, pdf_document* from, pdf_document* document)
{
    pdf_obj* fromTrailer = pdf_trailer(ctx, from);
    pdf_obj* trailer = pdf_trailer(ctx, document);
    for (pdf_obj* key : {PDF_NAME(Encrypt), PDF_NAME(ID)}) {
        if (pdf_obj* value = pdf_dict_get(ctx, fromTrailer, key))
            pdf_dict_put_drop(ctx, trailer, key, pdf_graft_object(ctx, document, value));
    }
}

} // namespace

EncryptionEnvelope::~EncryptionEnvelope()
{
    pdf_drop_document(context->get(), holder);
}

std::shared_ptr<const EncryptionEnvelope> encryptionEnvelopeOf(const PDFDocumentCore& replaced)
{
    if (replaced.inheritedEncryption)
        return replaced.inheritedEncryption;
    if (!replaced.document->crypt)
        return nullptr;
    fz_context* ctx = replaced.ctx();
    auto envelope = std::make_shared<EncryptionEnvelope>();
    envelope->context = replaced.context;
    envelope->password = replaced.password;
    runGuarded(ctx, [&] {
        envelope->holder = pdf_create_document(ctx);
        pdf_obj* own = ownEncryptionDictionary(ctx, replaced.document);
        fz_try(ctx)
        {
            pdf_obj* trailer = pdf_trailer(ctx, envelope->holder);
            pdf_dict_put_drop(ctx, trailer, PDF_NAME(Encrypt), pdf_graft_object(ctx, envelope->holder, own));
            if (pdf_obj* identifier = pdf_dict_get(ctx, pdf_trailer(ctx, replaced.document), PDF_NAME(ID)))
                pdf_dict_put_drop(ctx, trailer, PDF_NAME(ID), pdf_graft_object(ctx, envelope->holder, identifier));
        }
        fz_always(ctx) pdf_drop_obj(ctx, own);
        fz_catch(ctx) fz_rethrow(ctx);
        // Unlocked now, so that a save never meets keys that do not open, and the permissions read.
        unlockTrailerEncryption(ctx, envelope->holder, envelope->password);
    });
    return envelope;
}

void writeDocumentInside(fz_context* ctx, const EncryptionEnvelope& envelope, pdf_document* document, fz_output* output,
                         const pdf_write_options& options)
{
    // A fresh document holds a copy of the content: the engine's writer encrypts with a document's
    // own keys, and objects read from a file of its own would be decrypted on the way in.
    pdf_document* copy = pdf_create_document(ctx);
    pdf_graft_map* map = nullptr;
    fz_var(map);
    fz_try(ctx)
    {
        map = pdf_new_graft_map(ctx, copy);
        pdf_obj* trailer = pdf_trailer(ctx, document);
        pdf_obj* copyTrailer = pdf_trailer(ctx, copy);
        for (pdf_obj* key : {PDF_NAME(Root), PDF_NAME(Info)}) {
            if (pdf_obj* value = pdf_dict_get(ctx, trailer, key))
                pdf_dict_put_drop(ctx, copyTrailer, key, pdf_graft_mapped_object(ctx, map, value));
            else
                pdf_dict_del(ctx, copyTrailer, key);
        }
        copyTrailerEncryption(ctx, envelope.holder, copy);
        unlockTrailerEncryption(ctx, copy, envelope.password);
        writeDocument(ctx, copy, output, options);
    }
    fz_always(ctx)
    {
        pdf_drop_graft_map(ctx, map);
        pdf_drop_document(ctx, copy);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

void writeDocument(fz_context* ctx, pdf_document* document, fz_output* output, const pdf_write_options& options)
{
    pdf_obj* encryption = ownEncryptionDictionary(ctx, document);
    // A new encryption gives a document without an identifier one; the document itself keeps none.
    const bool hadIdentifier = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(ID)) != nullptr;
    fz_try(ctx)
    {
        putEncryption(ctx, document, encryption);
        pdf_write_document(ctx, document, output, &options);
    }
    fz_always(ctx)
    {
        // The trailer is looked up again: a repair during the write may have replaced it.
        putEncryption(ctx, document, encryption);
        if (!hadIdentifier)
            pdf_dict_del(ctx, pdf_trailer(ctx, document), PDF_NAME(ID));
        pdf_drop_obj(ctx, encryption);
    }
    fz_catch(ctx) fz_rethrow(ctx);
}

PDFDocumentEncryption PDFDocumentEncryption::of(const PDFDocument& document)
{
    const PDFDocumentCore& core = *PDFLayerAccess::core(document);
    if (core.isLocked)
        throw PDFError("The document is locked.");
    const std::shared_ptr<const EncryptionEnvelope> envelope = encryptionEnvelopeOf(core);
    if (!envelope)
        return {};
    // The encryption travels as the smallest file that holds it: a document without pages.
    fz_context* ctx = core.ctx();
    FzBufferRef buffer(ctx);
    runGuarded(ctx, [&] {
        pdf_document* empty = nullptr;
        fz_output* output = nullptr;
        fz_var(empty);
        fz_var(output);
        fz_try(ctx)
        {
            buffer.reset(fz_new_buffer(ctx, 1024));
            empty = pdf_create_document(ctx);
            output = fz_new_output_with_buffer(ctx, buffer.get());
            pdf_write_options options = pdf_default_write_options;
            options.do_encrypt = PDF_ENCRYPT_KEEP;
            writeDocumentInside(ctx, *envelope, empty, output, options);
            fz_close_output(ctx, output);
        }
        fz_always(ctx)
        {
            fz_drop_output(ctx, output);
            pdf_drop_document(ctx, empty);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    });
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, buffer.get(), &data);
    PDFDocumentEncryption encryption;
    encryption.m_carrier = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    encryption.m_password = envelope->password;
    return encryption;
}

void PDFDocument::keepEncryption(const PDFDocumentEncryption& encryption)
{
    if (encryption.isEmpty() || m_core->document->crypt)
        return;
    fz_context* ctx = m_core->ctx();
    pdf_document* carrier = nullptr;
    runGuarded(ctx, [&] {
        fz_stream* stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(encryption.m_carrier.constData()),
                                           static_cast<size_t>(encryption.m_carrier.size()));
        fz_var(carrier);
        fz_try(ctx)
        {
            carrier = pdf_open_document_with_stream(ctx, stream);
            if (!pdf_authenticate_password(ctx, carrier, encryption.m_password.constData()))
                fz_throw(ctx, FZ_ERROR_GENERIC, "The encryption could not be unlocked.");
        }
        fz_always(ctx) fz_drop_stream(ctx, stream);
        fz_catch(ctx)
        {
            pdf_drop_document(ctx, carrier);
            fz_rethrow(ctx);
        }
    });
    // Read while the carrier's bytes are here; the envelope holds a copy of its own.
    PDFDocumentCore carrierCore(m_core->context, carrier);
    carrierCore.password = encryption.m_password;
    m_core->inheritedEncryption = encryptionEnvelopeOf(carrierCore);
}

bool savedFormOpens(fz_context* ctx, const QByteArray& bytes, bool encrypted, const QByteArray& password)
{
    bool opens = false;
    fz_stream* stream = nullptr;
    pdf_document* document = nullptr;
    fz_var(opens);
    fz_var(stream);
    fz_var(document);
    fz_try(ctx)
    {
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        document = pdf_open_document_with_stream(ctx, stream);
        if (!encrypted)
            opens = document->crypt == nullptr;
        else if (password.isEmpty())
            opens = document->crypt != nullptr && !pdf_needs_password(ctx, document);
        else
            opens = document->crypt != nullptr && pdf_needs_password(ctx, document)
                && pdf_authenticate_password(ctx, document, password.constData()) != 0;
        opens = opens && pdf_count_pages(ctx, document) >= 0;
    }
    fz_always(ctx)
    {
        pdf_drop_document(ctx, document);
        fz_drop_stream(ctx, stream);
    }
    fz_catch(ctx)
    {
        opens = false;
    }
    return opens;
}

} // namespace trelk
