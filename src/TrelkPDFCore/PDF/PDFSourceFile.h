#pragma once

// Internal to the PDF layer: a file a document reads from while it is open.

#include "Files/StableFile.h"
#include "PDF/MuPDFContext.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

namespace trelk {

// A file a document reads from as its pages need it (one too large to be read whole when it opens,
// see PDFDocument::wholeFileReadLimit), kept from other programs for as long as a document or
// snapshot reads from it (see StableFile): a program that writes into the file, cuts it, appends to
// it or deletes it changes nothing the document shows or saves, and neither does a save that renames
// a new file over the path. Any number of engine streams, on any threads, read it at once (each keeps
// its own position).
class PDFSourceFile : public std::enable_shared_from_this<PDFSourceFile> {
public:
    // Opens the file; nothing is read or kept yet. Throws FileAccessError saying why the file cannot
    // be read.
    static std::shared_ptr<PDFSourceFile> open(const QString& path);
    PDFSourceFile(const PDFSourceFile&) = delete;
    PDFSourceFile& operator=(const PDFSourceFile&) = delete;

    qint64 size() const { return m_file->size(); }
    // The file when its bytes were read or kept.
    FileStamp stamp() const { return m_file->stamp(); }
    // The whole file, as one version of it, for a document read from memory; the file is not kept.
    // Throws FileAccessError, also when stopped.
    QByteArray readWhole() const;
    // Keeps the file's bytes from other programs while this is open; a copy, where one is needed, is
    // made now and counts as read. Throws FileAccessError, also when stopped.
    void keep() const;

    // A new engine stream at the start of the file. Inside the engine's guard.
    fz_stream* openStream(fz_context* ctx) const;
    // The file's first `length` bytes (all of them for a negative `length`), read now. Throws
    // FileAccessError.
    QByteArray read(qint64 length = -1) const;
    // A digest of the file's bytes (see ContentDigest), read now. Throws FileAccessError.
    QByteArray digest() const;
    // Empty while the bytes read are those the document was opened from. Otherwise why every read
    // fails, as a sentence: another program changed the file while no copy of it could be kept.
    QString lossReason() const;
    // Whether reads still go to the file that `path` names (by any of its names): writing into that
    // file would change what the document reads.
    bool isFileAt(const QString& path) const;
    // Makes every later read fail: a reading nobody waits for any more ends at its next read.
    void stopReading() const { m_stopped.store(true, std::memory_order_relaxed); }

    // Bytes read by every stream so far, and copied to keep the file: how far a first reading of the
    // file (a repair reads it all) has come.
    qint64 bytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    explicit PDFSourceFile(std::shared_ptr<StableFile> file) : m_file(std::move(file)) {}
    friend struct PDFSourceFileStream;
    // Counts `done` more bytes as read; false once stopped.
    bool countRead(qint64 done) const;

    const std::shared_ptr<StableFile> m_file;
    mutable std::atomic<qint64> m_bytesRead{0};
    mutable std::atomic<bool> m_stopped{false};
};

// The source of a document (`bytes`, or `file` when there is one) with `update` written after it,
// read as one file: the stream keeps all three. Inside the engine's guard.
fz_stream* openUpdatedSourceStream(fz_context* ctx, const QByteArray& bytes, const std::shared_ptr<const PDFSourceFile>& file,
                                   const QByteArray& update);

} // namespace trelk
