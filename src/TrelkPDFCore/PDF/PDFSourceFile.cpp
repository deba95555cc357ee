/*
 * Lets the PDF engine read a document's file through StableFile, and joins a source with an update
 * so they read as one stream. PDFSourceFileStream is an fz_stream whose reads are positioned at
 * its own offset into a 32 KiB buffer, so many streams can share one PDFSourceFile.
 * UpdatedSourceStream hands the engine pointers into either a source stream's buffer or the
 * update's bytes, switching at the source's length. Every read path checks the shared stop flag,
 * adds to the shared byte count, and reports failures with lossReason() in preference to the errno
 * text.
 */
#include "PDF/PDFSourceFile.h"

#include "Files/FileAccess.h"

#include <algorithm>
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
        // Checked before each buffer fill, so after stopReading() the engine's reading ends at its
        // next fill.
        if (file.m_stopped.load(std::memory_order_relaxed))
            fz_throw(ctx, FZ_ERROR_GENERIC, "reading was stopped");
        // The offset comes from the stream, not from the file, so streams on other threads cannot
        // move it; count is at most 32768.
        const qint64 count = file.m_file->read(reinterpret_cast<char*>(state->buffer), sizeof state->buffer, stream->pos);
        if (count < 0) {
            // The engine's throw jumps past destructors: the reason is copied out of its QByteArray first.
            const int error = errno;
            char reason[512];
            {
                // errno is taken before this call, which may change it. The inner block ends the
                // QString temporaries before the throw; qstrncpy cuts the reason to 511 bytes plus
                // its terminator.
                const QString lost = file.lossReason();
                qstrncpy(reason, lost.isEmpty() ? std::strerror(error) : lost.toUtf8().constData(), sizeof reason);
            }
            fz_throw(ctx, FZ_ERROR_GENERIC, "%s", reason);
        }
        // The buffer becomes the window, and pos moves to its end, as the engine expects.
        // Returning the first byte with rp already past it follows the engine's next contract.
        stream->rp = state->buffer;
        stream->wp = state->buffer + count;
        stream->pos += count;
        file.m_bytesRead.fetch_add(count, std::memory_order_relaxed);
        // A zero count leaves an empty window, so the next call reads at the same position again.
        if (count == 0)
            return EOF;
        return *stream->rp++;
    }

    // fz_seek hands over offsets from the start (whence 0) or from the end (whence 2).
    static void seek(fz_context* ctx, fz_stream* stream, int64_t offset, int whence)
    {
        auto* state = static_cast<PDFSourceFileStream*>(stream->state);
        // With SEEK_END the offset is usually negative: for a size of 1000 and an offset of -20,
        // the target is 980.
        const int64_t target = whence == SEEK_END ? state->file->size() + offset : offset;
        if (target < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
        // Targets past the end clamp to the size, so the next read returns 0 and gives EOF.
        const int64_t position = std::min<int64_t>(target, state->file->size());
        // Within what was read last, the bytes are at hand: a reader that goes back a little (the
        // engine's writer compares a file in small steps) does not read them again.
        const int64_t windowStart = stream->wp ? stream->pos - (stream->wp - state->buffer) : stream->pos;
        // Example: after a read of 32768 bytes, pos is 65536 and windowStart is 32768. A seek to
        // 40000 only moves rp to buffer+7232 and leaves pos at the window's end.
        if (stream->wp && position >= windowStart && position <= stream->pos) {
            stream->rp = state->buffer + (position - windowStart);
            return;
        }
        // Otherwise the window is emptied, so the next call refills the buffer from the new
        // position.
        stream->pos = position;
        stream->rp = stream->wp = state->buffer;
    }

    static void drop(fz_context*, void* state) { delete static_cast<PDFSourceFileStream*>(state); }
};

namespace {

// A source followed by an update, as one engine stream. The bytes it hands out are those of the
// source's own stream, or of the update, not copies.
struct UpdatedSourceStream {
    // Kept so that the memory stream opened on these bytes stays valid for the stream's life.
    QByteArray bytes;
    std::shared_ptr<const PDFSourceFile> file;
    QByteArray update;
    fz_stream* source = nullptr;
    // Where the update starts in the joined stream.
    int64_t sourceLength = 0;
    // Where the bytes last handed out start; null when none are.
    unsigned char* window = nullptr;

    static int next(fz_context* ctx, fz_stream* stream, size_t wanted)
    {
        auto* state = static_cast<UpdatedSourceStream*>(stream->state);
        const int64_t position = stream->pos;
        if (position < state->sourceLength) {
            // On sequential reads, the source's own position already equals this one, so no seek
            // happens.
            if (fz_tell(ctx, state->source) != position)
                fz_seek(ctx, state->source, position, SEEK_SET);
            // Clamping to sourceLength keeps bytes past the recorded length from being handed out.
            // At least one byte is asked for.
            const size_t available = std::min<size_t>(fz_available(ctx, state->source, std::max<size_t>(wanted, 1)),
                                                      static_cast<size_t>(state->sourceLength - position));
            // The source holds fewer bytes than its recorded size.
            if (available == 0)
                fz_throw(ctx, FZ_ERROR_GENERIC, "the document's source ended early");
            stream->rp = state->source->rp;
            stream->wp = stream->rp + available;
            // Marks the borrowed bytes as consumed in the source stream, so that its tell matches
            // this stream's pos on the next call.
            state->source->rp += available;
        } else {
            const int64_t offset = position - state->sourceLength;
            if (offset >= state->update.size()) {
                state->window = nullptr;
                stream->rp = stream->wp = nullptr;
                return EOF;
            }
            // The engine only reads through these pointers; the update is never detached.
            auto* start = reinterpret_cast<unsigned char*>(const_cast<char*>(state->update.constData()));
            // Once past the source, the window is the rest of the update from the offset.
            stream->rp = start + offset;
            stream->wp = start + state->update.size();
        }
        state->window = stream->rp;
        // As in the file stream, pos points at the window's end.
        stream->pos += stream->wp - stream->rp;
        return *stream->rp++;
    }

    static void seek(fz_context* ctx, fz_stream* stream, int64_t offset, int whence)
    {
        auto* state = static_cast<UpdatedSourceStream*>(stream->state);
        const int64_t length = state->sourceLength + state->update.size();
        const int64_t target = whence == SEEK_END ? length + offset : offset;
        if (target < 0)
            fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek before the start of the file");
        const int64_t position = std::min(target, length);
        // The buffer is not this stream's own, so the window is found through the saved pointer
        // rather than through a buffer start.
        if (state->window) {
            const int64_t windowStart = stream->pos - (stream->wp - state->window);
            if (position >= windowStart && position <= stream->pos) {
                stream->rp = state->window + (position - windowStart);
                return;
            }
        }
        // The next read repositions the source as needed.
        state->window = nullptr;
        stream->rp = stream->wp = nullptr;
        stream->pos = position;
    }

    static void drop(fz_context* ctx, void* opaque)
    {
        auto* state = static_cast<UpdatedSourceStream*>(opaque);
        // Drops the source stream; deleting the state then releases the file and byte references
        // it holds.
        fz_drop_stream(ctx, state->source);
        delete state;
    }
};

} // namespace

fz_stream* openUpdatedSourceStream(fz_context* ctx, const QByteArray& bytes, const std::shared_ptr<const PDFSourceFile>& file,
                                   const QByteArray& update)
{
    auto* state = new UpdatedSourceStream{bytes, file, update};
    fz_try(ctx)
    {
        // A file takes precedence over bytes when both are given.
        if (file) {
            state->source = file->openStream(ctx);
            state->sourceLength = file->size();
        } else {
            state->source = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(state->bytes.constData()),
                                           static_cast<size_t>(state->bytes.size()));
            state->sourceLength = state->bytes.size();
        }
    }
    fz_catch(ctx)
    {
        // If opening the source fails, the state is freed here and the error passes on to the
        // caller.
        delete state;
        fz_rethrow(ctx);
    }
    // The engine drops the state itself when it cannot make the stream.
    fz_stream* stream = fz_new_stream(ctx, state, &UpdatedSourceStream::next, &UpdatedSourceStream::drop);
    stream->seek = &UpdatedSourceStream::seek;
    return stream;
}

std::shared_ptr<PDFSourceFile> PDFSourceFile::open(const QString& path)
{
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<PDFSourceFile>(new PDFSourceFile(StableFile::open(path)));
}

bool PDFSourceFile::countRead(qint64 done) const
{
    // Sets the count to the total given, as reported by StableFile. The result is the progress
    // callback's answer: false once stopped.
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
    // Example: with a size of 1000, a length of -1 or of 5000 gives 1000 bytes; a length of 0
    // gives an empty array.
    const qint64 wanted = length < 0 ? size() : std::min(length, size());
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 done = 0;
    while (done < wanted) {
        // A read may return fewer bytes than asked for. Each read is positioned at done.
        const qint64 count = m_file->read(bytes.data() + done, wanted - done, done);
        if (count < 0) {
            const QString lost = lossReason();
            throw FileAccessError(lost.isEmpty() ? readFailure(errno) : lost);
        }
        if (count == 0)
            break;
        done += count;
    }
    // If the file ended before `wanted`, the result is shorter.
    bytes.truncate(done);
    return bytes;
}

QByteArray PDFSourceFile::digest() const
{
    ContentDigest digest;
    // One 1 MiB buffer is reused until a read returns 0.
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
    // The cause from StableFile gets a sentence added saying the document cannot be saved.
    return cause + QStringLiteral(" The parts of the document not yet read from it are gone: it cannot be saved. Open the file again to work on it.");
}

} // namespace trelk
