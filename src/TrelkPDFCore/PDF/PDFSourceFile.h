#pragma once

// Internal to the PDF layer: a file a document reads from while it is open.

#include "PDF/MuPDFContext.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace trelk {

// A file a document reads from as its pages need it (one too large to be read whole when it opens,
// see PDFDocument::wholeFileReadLimit). It stays open (its descriptor, not its name) for as long as
// a document or snapshot reads from it: a save that writes a temporary and renames it over the
// path leaves this one reading the file as it was opened. Any number of engine streams, on any
// threads, read it at once (each keeps its own position).
// A program that writes into the file itself (as compilers rewrite their output) leaves nothing of
// the bytes that were opened: once its size or modification time differs from when it was opened,
// every read fails, so that the document is never read, shown or saved from bytes it was not
// opened from.
class PDFSourceFile : public std::enable_shared_from_this<PDFSourceFile> {
public:
    // Throws FileAccessError saying why the file cannot be read.
    static std::shared_ptr<const PDFSourceFile> open(const QString& path);
    ~PDFSourceFile();
    PDFSourceFile(const PDFSourceFile&) = delete;
    PDFSourceFile& operator=(const PDFSourceFile&) = delete;

    qint64 size() const { return m_size; }
    // A new engine stream at the start of the file. Inside the engine's guard.
    fz_stream* openStream(fz_context* ctx) const;
    // The file's first `length` bytes (all of them for a negative `length`), read now. Throws
    // FileAccessError.
    QByteArray read(qint64 length = -1) const;
    // Whether another program has written into the file since it was opened. Once true, stays true.
    bool wasOverwritten() const;
    // Whether `path` names this very file (another name of it included).
    bool isFileAt(const QString& path) const;
    // The reason reads fail once the file was overwritten, as a sentence.
    static const char* overwrittenReason();
    // Makes every later read fail: a reading nobody waits for any more ends at its next read.
    void stopReading() const { m_stopped.store(true, std::memory_order_relaxed); }

    // Bytes read by every stream so far: how far a first reading of the file (a repair reads it
    // all) has come.
    qint64 bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    PDFSourceFile(int descriptor, qint64 size, qint64 modifiedSeconds, qint64 modifiedNanoseconds)
        : m_descriptor(descriptor), m_size(size), m_modifiedSeconds(modifiedSeconds), m_modifiedNanoseconds(modifiedNanoseconds)
    {
    }
    friend struct PDFSourceFileStream;

    int m_descriptor = -1;
    qint64 m_size = 0;
    qint64 m_modifiedSeconds = 0;
    qint64 m_modifiedNanoseconds = 0;
    mutable std::atomic<bool> m_overwritten{false};
    mutable std::atomic<qint64> m_bytesRead{0};
    mutable std::atomic<bool> m_stopped{false};
};

} // namespace trelk
