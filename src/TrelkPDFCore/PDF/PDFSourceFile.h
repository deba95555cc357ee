#pragma once

// Internal to the PDF layer: a file a document reads from while it is open.

#include "PDF/MuPDFContext.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace trelk {

// The file stays open (its descriptor, not its name) for as long as a document or snapshot reads
// from it: a save that writes a temporary and renames it over the path leaves this one reading the
// file as it was opened. Any number of engine streams, on any threads, read it at once (each keeps
// its own position).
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
    // Makes every later read fail: a reading nobody waits for any more ends at its next read.
    void stopReading() const { m_stopped.store(true, std::memory_order_relaxed); }

    // Bytes read by every stream so far: how far a first reading of the file (a repair reads it
    // all) has come.
    qint64 bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    PDFSourceFile(int descriptor, qint64 size) : m_descriptor(descriptor), m_size(size) {}
    friend struct PDFSourceFileStream;

    int m_descriptor = -1;
    qint64 m_size = 0;
    mutable std::atomic<qint64> m_bytesRead{0};
    mutable std::atomic<bool> m_stopped{false};
};

} // namespace trelk
