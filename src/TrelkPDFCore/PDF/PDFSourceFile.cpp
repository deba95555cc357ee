#include "PDF/PDFSourceFile.h"

#include "Files/FileAccess.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace trelk {

// One engine stream over the shared descriptor. pread keeps no position in the descriptor, so
// streams on different threads do not disturb each other.
struct PDFSourceFileStream {
    std::shared_ptr<const PDFSourceFile> file;
    unsigned char buffer[32 * 1024];

    static int next(fz_context* ctx, fz_stream* stream, size_t)
    {
        auto* state = static_cast<PDFSourceFileStream*>(stream->state);
        const PDFSourceFile& file = *state->file;
        if (file.m_stopped.load(std::memory_order_relaxed))
            fz_throw(ctx, FZ_ERROR_GENERIC, "reading was stopped");
        ssize_t count = -1;
        do {
            count = ::pread(file.m_descriptor, state->buffer, sizeof state->buffer, stream->pos);
        } while (count < 0 && errno == EINTR);
        if (count < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the file: %s", std::strerror(errno));
        // Checked after the read: bytes read while another program was writing are not used.
        if (file.wasOverwritten())
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", PDFSourceFile::overwrittenReason());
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

std::shared_ptr<const PDFSourceFile> PDFSourceFile::open(const QString& path)
{
    const int descriptor = FileAccess::openForReading(path);
    struct stat status {};
    ::fstat(descriptor, &status);
    return std::shared_ptr<const PDFSourceFile>(
        new PDFSourceFile(descriptor, static_cast<qint64>(status.st_size), status.st_mtim.tv_sec, status.st_mtim.tv_nsec));
}

bool PDFSourceFile::wasOverwritten() const
{
    if (m_overwritten.load(std::memory_order_relaxed))
        return true;
    struct stat status {};
    if (::fstat(m_descriptor, &status) != 0)
        return false;
    // A new file renamed over the path leaves this one as it was; a write into it moves its
    // modification time, or its size.
    const bool overwritten = static_cast<qint64>(status.st_size) != m_size || status.st_mtim.tv_sec != m_modifiedSeconds
                             || status.st_mtim.tv_nsec != m_modifiedNanoseconds;
    if (overwritten)
        m_overwritten.store(true, std::memory_order_relaxed);
    return overwritten;
}

bool PDFSourceFile::isFileAt(const QString& path) const
{
    struct stat own {};
    struct stat named {};
    return ::fstat(m_descriptor, &own) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 && own.st_dev == named.st_dev
        && own.st_ino == named.st_ino;
}

const char* PDFSourceFile::overwrittenReason()
{
    return "The file was changed by another program while it was open, and the parts of the document not yet read from it "
           "are gone: it cannot be saved. Open the file again to work on it.";
}

PDFSourceFile::~PDFSourceFile()
{
    ::close(m_descriptor);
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
    const qint64 wanted = length < 0 ? m_size : std::min(length, m_size);
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        const ssize_t count = ::pread(m_descriptor, bytes.data() + done, static_cast<size_t>(wanted - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw FileAccessError(QStringLiteral("The file cannot be read: %1.").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (count == 0)
            break;
        done += count;
    }
    if (wasOverwritten())
        throw FileAccessError(QString::fromUtf8(overwrittenReason()));
    bytes.truncate(done);
    return bytes;
}

} // namespace trelk
