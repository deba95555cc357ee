#include "PDF/PDFPackedForm.h"

#include "PDF/PDFRevisionChanges.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace trelk {

namespace {

// As other writers do: enough objects per stream to compress well, few enough that a reader
// decompresses little to reach one object.
constexpr size_t objectsPerStream = 100;

struct XrefEntry {
    unsigned char type = 0; // 0 free, 1 at an offset, 2 in an object stream
    int64_t offsetOrStream = 0;
    int generationOrIndex = 0;
};

void appendToBuffer(fz_context* ctx, void* buffer, const unsigned char* data, size_t length)
{
    fz_append_data(ctx, static_cast<fz_buffer*>(buffer), data, length);
}

// The signature fields lose their values; the form no longer says it holds signatures, and the
// document no longer grants what its signatures allowed.
void dropSignatures(fz_context* ctx, pdf_document* document)
{
    std::vector<pdf_obj*> pending;
    std::unordered_set<int> visited;
    runGuarded(ctx, [&] {
        pdf_obj* catalog = pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Root));
        pdf_obj* form = pdf_dict_get(ctx, catalog, PDF_NAME(AcroForm));
        pdf_obj* fields = pdf_dict_get(ctx, form, PDF_NAME(Fields));
        for (int i = 0; i < pdf_array_len(ctx, fields); ++i)
            pending.push_back(pdf_array_get(ctx, fields, i));
        while (!pending.empty()) {
            pdf_obj* field = pending.back();
            pending.pop_back();
            const int number = pdf_to_num(ctx, field);
            if (!pdf_is_dict(ctx, field) || (number > 0 && !visited.insert(number).second))
                continue;
            if (pdf_name_eq(ctx, pdf_dict_get_inheritable(ctx, field, PDF_NAME(FT)), PDF_NAME(Sig)))
                pdf_dict_del(ctx, field, PDF_NAME(V));
            pdf_obj* kids = pdf_dict_get(ctx, field, PDF_NAME(Kids));
            for (int i = 0; i < pdf_array_len(ctx, kids); ++i)
                pending.push_back(pdf_array_get(ctx, kids, i));
        }
        if (pdf_is_dict(ctx, form))
            pdf_dict_del(ctx, form, PDF_NAME(SigFlags));
        pdf_dict_dels(ctx, catalog, "Perms");
    });
}

// Where the bytes of stream object `number` (written at `entry`) end: after its "endobj". Throws
// when the written bytes do not hold the stream where the cross-reference table says.
int64_t streamObjectEnd(fz_context* ctx, const QByteArray& written, const pdf_xref_entry& entry, int64_t length, int number)
{
    qsizetype at = static_cast<qsizetype>(entry.stm_ofs + length);
    const auto skipSpace = [&] {
        while (at < written.size() && (written.at(at) == '\n' || written.at(at) == '\r' || written.at(at) == ' '))
            ++at;
    };
    const auto expect = [&](const char* word) {
        skipSpace();
        const QByteArrayView wanted(word);
        if (at + wanted.size() > written.size() || QByteArrayView(written).sliced(at, wanted.size()) != wanted)
            fz_throw(ctx, FZ_ERROR_GENERIC, "The written stream %d does not end where its length says.", number);
        at += wanted.size();
    };
    expect("endstream");
    expect("endobj");
    return at;
}

class PackedWriter {
public:
    PackedWriter(fz_context* ctx, pdf_document* document, const QByteArray& written, size_t objectCount)
        : m_ctx(ctx), m_document(document), m_written(written), m_givesLength(objectCount, 0)
    {
    }

    // Writes the header and the objects that stay outside object streams, and lists the others in
    // `packable`. Inside the engine's guard: the vectors are sized beforehand, so that nothing
    // allocates under the engine's error handling.
    void write(const std::vector<char>& reached, fz_buffer* out, std::vector<XrefEntry>& xref, std::vector<int>& packable)
    {
        fz_context* ctx = m_ctx;
        pdf_document* document = m_document;
        pdf_crypt* crypt = document->crypt;
        const int length = static_cast<int>(reached.size());
        const int encryption = pdf_to_num(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, document), PDF_NAME(Encrypt)));
        for (int number = 1; number < length; ++number) {
            if (!reached[number] || !pdf_obj_num_is_stream(ctx, document, number))
                continue;
            pdf_obj* stream = pdf_load_object(ctx, document, number);
            // Borrowed: the document keeps what it loaded.
            pdf_obj* lengthObject = pdf_dict_get(ctx, stream, PDF_NAME(Length));
            pdf_drop_obj(ctx, stream);
            if (pdf_is_indirect(ctx, lengthObject) && pdf_to_num(ctx, lengthObject) < length)
                m_givesLength[static_cast<size_t>(pdf_to_num(ctx, lengthObject))] = 1;
        }

        const int version = std::max(15, pdf_version(ctx, document));
        fz_append_printf(ctx, out, "%%PDF-%d.%d\n%%\xC2\xB5\xC2\xB6\n\n", version / 10, version % 10);
        for (int number = 1; number < length; ++number) {
            if (!reached[number])
                continue;
            pdf_obj* object = pdf_load_object(ctx, document, number);
            fz_try(ctx)
            {
                pdf_xref_entry* entry = pdf_get_xref_entry_no_null(ctx, document, number);
                if (entry->type != 'n')
                    fz_throw(ctx, FZ_ERROR_GENERIC, "Object %d is not where a written document keeps it.", number);
                if (pdf_obj_num_is_stream(ctx, document, number)) {
                    // As written, with its data compressed and encrypted as it is.
                    const int64_t end = streamObjectEnd(ctx, m_written, *entry, pdf_to_int64(ctx, pdf_dict_get(ctx, object, PDF_NAME(Length))), number);
                    xref[number] = {1, static_cast<int64_t>(out->len), entry->gen};
                    fz_append_data(ctx, out, m_written.constData() + entry->ofs, static_cast<size_t>(end - entry->ofs));
                    fz_append_byte(ctx, out, '\n');
                } else if (entry->gen == 0 && number != encryption && !m_givesLength[static_cast<size_t>(number)]) {
                    packable.push_back(number);
                } else {
                    xref[number] = {1, static_cast<int64_t>(out->len), entry->gen};
                    writeObject(out, object, number, entry->gen, number == encryption ? nullptr : crypt);
                }
            }
            fz_always(ctx) pdf_drop_obj(ctx, object);
            fz_catch(ctx) fz_rethrow(ctx);
        }
    }

    // Writes object streams of `packable` after the objects, then the cross-reference stream.
    void writeObjectStreams(const std::vector<int>& packable, fz_buffer* out, std::vector<XrefEntry>& xref)
    {
        fz_context* ctx = m_ctx;
        for (size_t first = 0; first < packable.size(); first += objectsPerStream) {
            const size_t count = std::min(objectsPerStream, packable.size() - first);
            const int streamNumber = static_cast<int>(xref.size());
            xref.push_back({1, 0, 0});
            fz_buffer* index = nullptr;
            fz_buffer* bodies = nullptr;
            fz_output* bodyOutput = nullptr;
            fz_var(index);
            fz_var(bodies);
            fz_var(bodyOutput);
            fz_try(ctx)
            {
                index = fz_new_buffer(ctx, 1024);
                bodies = fz_new_buffer(ctx, 16 * 1024);
                bodyOutput = fz_new_output_with_buffer(ctx, bodies);
                for (size_t i = 0; i < count; ++i) {
                    const int number = packable[first + i];
                    fz_append_printf(ctx, index, "%d %zu ", number, static_cast<size_t>(fz_tell_output(ctx, bodyOutput)));
                    pdf_obj* object = pdf_load_object(ctx, m_document, number);
                    fz_try(ctx) pdf_print_obj(ctx, bodyOutput, object, 1, 0);
                    fz_always(ctx) pdf_drop_obj(ctx, object);
                    fz_catch(ctx) fz_rethrow(ctx);
                    fz_write_byte(ctx, bodyOutput, '\n');
                    xref[static_cast<size_t>(number)] = {2, streamNumber, static_cast<int>(i)};
                }
                fz_close_output(ctx, bodyOutput);
                const size_t firstOffset = index->len;
                fz_append_buffer(ctx, index, bodies);
                xref[static_cast<size_t>(streamNumber)].offsetOrStream = static_cast<int64_t>(out->len);
                char dictionary[128];
                fz_snprintf(dictionary, sizeof dictionary, "<</Type/ObjStm/N %zu/First %zu/Filter/FlateDecode", count, firstOffset);
                writeStream(out, streamNumber, dictionary, index, m_document->crypt);
            }
            fz_always(ctx)
            {
                fz_drop_output(ctx, bodyOutput);
                fz_drop_buffer(ctx, bodies);
                fz_drop_buffer(ctx, index);
            }
            fz_catch(ctx) fz_rethrow(ctx);
        }
        writeCrossReferenceStream(out, xref);
    }

private:
    void writeObject(fz_buffer* out, pdf_obj* object, int number, int generation, pdf_crypt* crypt)
    {
        fz_context* ctx = m_ctx;
        fz_append_printf(ctx, out, "%d %d obj\n", number, generation);
        fz_output* output = fz_new_output_with_buffer(ctx, out);
        fz_try(ctx)
        {
            pdf_print_encrypted_obj(ctx, output, object, 1, 0, crypt, number, generation);
            fz_close_output(ctx, output);
        }
        fz_always(ctx) fz_drop_output(ctx, output);
        fz_catch(ctx) fz_rethrow(ctx);
        fz_append_string(ctx, out, "\nendobj\n");
    }

    // Writes a stream object of `data`, deflated and (with `crypt`) encrypted, whose dictionary is
    // `dictionary` without its closing brackets and /Length.
    void writeStream(fz_buffer* out, int number, const char* dictionary, fz_buffer* data, pdf_crypt* crypt)
    {
        fz_context* ctx = m_ctx;
        size_t compressedLength = 0;
        unsigned char* compressed = fz_new_deflated_data_from_buffer(ctx, &compressedLength, data, FZ_DEFLATE_DEFAULT);
        fz_buffer* stored = nullptr;
        fz_var(stored);
        fz_try(ctx)
        {
            stored = fz_new_buffer(ctx, compressedLength + 64);
            pdf_encrypt_data(ctx, crypt, number, 0, appendToBuffer, stored, compressed, compressedLength);
            fz_append_printf(ctx, out, "%d 0 obj\n%s/Length %zu>>\nstream\n", number, dictionary, stored->len);
            fz_append_buffer(ctx, out, stored);
            fz_append_string(ctx, out, "\nendstream\nendobj\n");
        }
        fz_always(ctx)
        {
            fz_drop_buffer(ctx, stored);
            fz_free(ctx, compressed);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }

    void writeCrossReferenceStream(fz_buffer* out, std::vector<XrefEntry>& xref)
    {
        fz_context* ctx = m_ctx;
        const int streamNumber = static_cast<int>(xref.size());
        const int64_t streamOffset = static_cast<int64_t>(out->len);
        xref.push_back({1, streamOffset, 0});
        xref[0] = {0, 0, 65535};
        int64_t largest = 0;
        for (const XrefEntry& entry : xref)
            largest = std::max(largest, entry.offsetOrStream);
        int width = 1;
        while (width < 8 && (largest >> (8 * width)) != 0)
            ++width;
        fz_buffer* table = nullptr;
        fz_buffer* trailerText = nullptr;
        fz_output* trailerOutput = nullptr;
        fz_var(table);
        fz_var(trailerText);
        fz_var(trailerOutput);
        fz_try(ctx)
        {
            // Each row after a PNG "Up" filter byte, as the difference from the row above: rows of
            // neighbouring objects differ little, which compresses them well.
            const int columns = 3 + width;
            table = fz_new_buffer(ctx, xref.size() * static_cast<size_t>(columns + 1));
            unsigned char above[12] = {0};
            for (const XrefEntry& entry : xref) {
                unsigned char row[12] = {0};
                int column = 0;
                row[column++] = entry.type;
                for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
                    row[column++] = static_cast<unsigned char>((entry.offsetOrStream >> shift) & 0xFF);
                row[column++] = static_cast<unsigned char>((entry.generationOrIndex >> 8) & 0xFF);
                row[column++] = static_cast<unsigned char>(entry.generationOrIndex & 0xFF);
                fz_append_byte(ctx, table, 2);
                for (int i = 0; i < columns; ++i)
                    fz_append_byte(ctx, table, static_cast<unsigned char>(row[i] - above[i]));
                std::copy(row, row + columns, above);
            }
            // The trailer's entries that a cross-reference stream carries, as the written file has them.
            trailerText = fz_new_buffer(ctx, 256);
            trailerOutput = fz_new_output_with_buffer(ctx, trailerText);
            fz_write_printf(ctx, trailerOutput, "<</Type/XRef/Size %d/W[1 %d 2]", streamNumber + 1, width);
            pdf_obj* trailer = pdf_trailer(ctx, m_document);
            for (pdf_obj* key : {PDF_NAME(Root), PDF_NAME(Info), PDF_NAME(ID), PDF_NAME(Encrypt)}) {
                if (pdf_obj* value = pdf_dict_get(ctx, trailer, key)) {
                    fz_write_printf(ctx, trailerOutput, "/%s ", pdf_to_name(ctx, key));
                    pdf_print_obj(ctx, trailerOutput, value, 1, 0);
                }
            }
            fz_write_printf(ctx, trailerOutput, "/DecodeParms<</Columns %d/Predictor 12>>/Filter/FlateDecode", columns);
            fz_close_output(ctx, trailerOutput);
            // The cross-reference stream is never encrypted.
            writeStream(out, streamNumber, fz_string_from_buffer(ctx, trailerText), table, nullptr);
            fz_append_printf(ctx, out, "startxref\n%ld\n%%%%EOF\n", static_cast<long>(streamOffset));
        }
        fz_always(ctx)
        {
            fz_drop_output(ctx, trailerOutput);
            fz_drop_buffer(ctx, trailerText);
            fz_drop_buffer(ctx, table);
        }
        fz_catch(ctx) fz_rethrow(ctx);
    }

    fz_context* m_ctx;
    pdf_document* m_document;
    const QByteArray& m_written;
    // Objects that give a stream's length: read before the stream, they stay outside.
    std::vector<char> m_givesLength;
};

} // namespace

// The kind of an object, to group objects by: its /Type, or else its /Subtype; borrowed from the
// document's objects. Inside the engine's guard.
const char* kindOf(fz_context* ctx, pdf_document* document, int number)
{
    pdf_obj* object = pdf_load_object(ctx, document, number);
    pdf_obj* kind = pdf_dict_get(ctx, object, PDF_NAME(Type));
    if (!pdf_is_name(ctx, kind))
        kind = pdf_dict_get(ctx, object, PDF_NAME(Subtype));
    const char* name = pdf_is_name(ctx, kind) ? pdf_to_name(ctx, kind) : pdf_is_dict(ctx, object) ? "~" : "~~";
    // The document keeps what it loaded: the name stays valid.
    pdf_drop_obj(ctx, object);
    return name;
}

// The names the program gave annotations for its own use go; the file keeps its annotations as
// they were.
void dropGivenNames(fz_context* ctx, pdf_document* document, const std::vector<int>& annotations)
{
    runGuarded(ctx, [&] {
        const int length = pdf_xref_len(ctx, document);
        for (int number : annotations) {
            if (number <= 0 || number >= length)
                continue;
            pdf_obj* annotation = pdf_load_object(ctx, document, number);
            if (pdf_is_dict(ctx, annotation) && pdf_name_eq(ctx, pdf_dict_get(ctx, annotation, PDF_NAME(Type)), PDF_NAME(Annot)))
                pdf_dict_dels(ctx, annotation, "NM");
            pdf_drop_obj(ctx, annotation);
        }
    });
}

QByteArray packedFileForm(fz_context* ctx, const QByteArray& written, const QByteArray& password, bool withoutSignatures,
                          const std::vector<int>& unnamedInSource)
{
    PdfDocRef document(ctx);
    runGuarded(ctx, [&] {
        fz_stream* stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(written.constData()),
                                           static_cast<size_t>(written.size()));
        fz_try(ctx) document.reset(pdf_open_document_with_stream(ctx, stream));
        fz_always(ctx) fz_drop_stream(ctx, stream);
        fz_catch(ctx) fz_rethrow(ctx);
        if (pdf_needs_password(ctx, document.get()) && !pdf_authenticate_password(ctx, document.get(), password.constData()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "The written document does not open with its password.");
        // Offsets are taken from the cross-reference table: it must be the one the writer wrote.
        if (pdf_was_repaired(ctx, document.get()))
            fz_throw(ctx, FZ_ERROR_GENERIC, "The written document could not be read as written.");
    });
    if (withoutSignatures)
        dropSignatures(ctx, document.get());
    dropGivenNames(ctx, document.get(), unnamedInSource);
    const std::vector<char> reached = reachableObjects(ctx, document.get());
    std::vector<XrefEntry> xref(reached.size());
    // Room for every object, every object stream and the cross-reference stream.
    xref.reserve(reached.size() + reached.size() / objectsPerStream + 2);
    std::vector<int> packable;
    packable.reserve(reached.size());
    FzBufferRef out(ctx);
    PackedWriter writer(ctx, document.get(), written, reached.size());
    runGuarded(ctx, [&] {
        out.reset(fz_new_buffer(ctx, static_cast<size_t>(written.size()) / 2 + 1024));
        writer.write(reached, out.get(), xref, packable);
    });
    // Objects of a kind side by side (pages, annotations, fonts) compress better together.
    std::vector<const char*> kinds(reached.size(), "");
    runGuarded(ctx, [&] {
        for (int number : packable)
            kinds[static_cast<size_t>(number)] = kindOf(ctx, document.get(), number);
    });
    std::stable_sort(packable.begin(), packable.end(),
                     [&](int a, int b) { return std::strcmp(kinds[static_cast<size_t>(a)], kinds[static_cast<size_t>(b)]) < 0; });
    runGuarded(ctx, [&] { writer.writeObjectStreams(packable, out.get(), xref); });
    unsigned char* data = nullptr;
    const size_t length = fz_buffer_storage(ctx, out.get(), &data);
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
}

} // namespace trelk
