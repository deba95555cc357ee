#include "PDF/PDFSourceFile.h"

#include "Files/FileAccess.h"

#include <cerrno>
#include <cstring>

namespace trelk {

namespace {

QString readFailure(int error)
{
    return QStringLiteral("The file cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

// One engine stream over the shared file. Reads keep no position in the file, so streams on
// different threads do not disturb each other.
struct PDFSourceFileStream {
    std::shared_ptr<const PDFSourceFile> file;
    unsigned char buffer[32 * 1024];

    static int next(fz_context* ctx, fz_stream* stream, size_t)
    {
        auto* state = static_cast<PDFSourceFileStream*>(stream->state);
        const PDFSourceFile& file = *state->file;
        if (file.m_stopped.load(std::memory_order_relaxed))
            fz_throw(ctx, FZ_ERROR_GENERIC, "reading was stopped");
        const qint64 count = file.m_file->read(reinterpret_cast<char*>(state->buffer), sizeof state->buffer, stream->pos);
        if (count < 0) {
            // The engine's throw jumps past destructors: the reason is copied out of its QByteArray first.
            const int error = errno;
            char reason[512];
            {
                const QString lost = file.lossReason();
                qstrncpy(reason, lost.isEmpty() ? std::strerror(error) : lost.toUtf8().constData(), sizeof reason);
            }
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", reason);
        }
        stream->rp = state->buffer;
        stream->wp = state->buffer + count;
        stream->pos += count;
        file.m_bytesRead.fetch_add(count, std::memory_order_relaxed);
        if (count == 0)
            return EOF;
        return *stream->rp++;
    }

    // fz_seek hands over offsets from the start (whence 0) or from the end (whence 2).
    static void seek(fz_context* ctx, fz_stream* stream, int64_t offset, int whence)
    {
        auto* state = static_cast<PDFSourceFileStream*>(stream->state);
        const int64_t target = whence == SEEK_END ? state->file->size() + offset : offset;
        if (target < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
        stream->pos = std::min<int64_t>(target, state->file->size());
        stream->rp = stream->wp = state->buffer;
    }

    static void drop(fz_context*, void* state) { delete static_cast<PDFSourceFileStream*>(state); }
};

std::shared_ptr<PDFSourceFile> PDFSourceFile::open(const QString& path)
{
    return std::shared_ptr<PDFSourceFile>(new PDFSourceFile(StableFile::open(path)));
}

bool PDFSourceFile::countRead(qint64 done) const
{
    m_bytesRead.store(done, std::memory_order_relaxed);
    return !m_stopped.load(std::memory_order_relaxed);
}

bool PDFSourceFile::isFileAt(const QString& path) const
{
    return m_file->readsFileAt(path);
}

QByteArray PDFSourceFile::readWhole() const
{
    return m_file->readWhole([this](qint64 done) { return countRead(done); });
}

void PDFSourceFile::keep() const
{
    m_file->keep([this](qint64 done) { return countRead(done); });
}

fz_stream* PDFSourceFile::openStream(fz_context* ctx) const
{
    // The engine drops the state itself when it cannot make the stream.
    auto* state = new PDFSourceFileStream{shared_from_this(), {}};
    fz_stream* stream = fz_new_stream(ctx, state, &PDFSourceFileStream::next, &PDFSourceFileStream::drop);
    stream->seek = &PDFSourceFileStream::seek;
    return stream;
}

QByteArray PDFSourceFile::read(qint64 length) const
{
    const qint64 wanted = length < 0 ? size() : std::min(length, size());
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        const qint64 count = m_file->read(bytes.data() + done, wanted - done, done);
        if (count < 0) {
            const QString lost = lossReason();
            throw FileAccessError(lost.isEmpty() ? readFailure(errno) : lost);
        }
        if (count == 0)
            break;
        done += count;
    }
    bytes.truncate(done);
    return bytes;
}

QByteArray PDFSourceFile::digest() const
{
    ContentDigest digest;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 done = 0;;) {
        const qint64 count = m_file->read(buffer.data(), buffer.size(), done);
        if (count < 0) {
            const QString lost = lossReason();
            throw FileAccessError(lost.isEmpty() ? readFailure(errno) : lost);
        }
        if (count == 0)
            break;
        digest.add(buffer.constData(), count);
        done += count;
    }
    return digest.result();
}

QString PDFSourceFile::lossReason() const
{
    const QString cause = m_file->lossReason();
    if (cause.isEmpty())
        return cause;
    return cause + QStringLiteral(" The parts of the document not yet read from it are gone: it cannot be saved. Open the file again to work on it.");
}

} // namespace trelk
