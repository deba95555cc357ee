/*
 * Stamps a file from one stat (device, inode, size, and modification and change times in
 * nanoseconds) and digests its bytes with SHA-256 through OpenSSL. To read one version of a file,
 * the code stats the open descriptor, reads it through with pread and stats it again; the digest
 * counts only when both stamps match, within three tries. A fingerprint holds a stamp and a
 * digest, which is either computed at once or drawn lazily from a supplied function. changeAt
 * compares stamps first and digests the file only when they differ.
 */
#include "Files/FileFingerprint.h"

#include <QFile>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trelk {

namespace {

FileStamp stampOf(const struct stat& status)
{
    FileStamp stamp;
    stamp.device = static_cast<quint64>(status.st_dev);
    stamp.inode = static_cast<quint64>(status.st_ino);
    stamp.size = static_cast<qint64>(status.st_size);
    // Seconds and nanoseconds fold into one count: tv_sec 2 with tv_nsec 5 gives 2000000005.
    stamp.modifiedNanoseconds = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNanoseconds = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}

struct Digested {
    FileStamp stamp;
    QByteArray digest;
};

// The stamp and digest of one version of the file open as `descriptor`: read again while the
// file changes under the reading. Nullopt when it cannot be read, or keeps changing.
std::optional<Digested> digestOfDescriptor(int descriptor)
{
    constexpr int attempts = 3;
    // One 1 MiB buffer serves every attempt; only the digest starts over.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<FileStamp> before = FileStamp::ofDescriptor(descriptor);
        if (!before)
            return std::nullopt;
        ContentDigest digest;
        qint64 offset = 0;
        for (;;) {
            // Passing the offset explicitly leaves the descriptor's own file position untouched.
            const ssize_t count = ::pread(descriptor, buffer.data(), static_cast<size_t>(buffer.size()), offset);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return std::nullopt;
            if (count == 0)
                break;
            digest.add(buffer.constData(), count);
            offset += count;
        }
        // Matching stamps before and after mean no write landed during the read; otherwise the
        // next attempt reads the whole file again into a fresh digest.
        if (FileStamp::ofDescriptor(descriptor) == before)
            return Digested{*before, digest.result()};
    }
    return std::nullopt;
}

std::optional<Digested> digestOfPath(const QString& path)
{
    int descriptor = -1;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    std::optional<Digested> digested;
    // A folder, pipe or device gives nullopt, and the descriptor is closed either way.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        digested = digestOfDescriptor(descriptor);
    ::close(descriptor);
    return digested;
}

} // namespace

std::optional<FileStamp> FileStamp::ofPath(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int descriptor)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        return std::nullopt;
    return stampOf(status);
}

ContentDigest::ContentDigest() : m_context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(m_context), EVP_sha256(), nullptr);
}

ContentDigest::~ContentDigest()
{
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(m_context));
}

void ContentDigest::add(const char* data, qint64 length)
{
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(m_context), data, static_cast<size_t>(length));
}

QByteArray ContentDigest::result()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalizing ends the context's digest, which is why result() is called only once per object.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(m_context), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray ContentDigest::of(const QByteArray& bytes)
{
    ContentDigest digest;
    digest.add(bytes.constData(), bytes.size());
    return digest.result();
}

std::optional<FileFingerprint> FileFingerprint::of(const QString& path)
{
    std::optional<Digested> digested = digestOfPath(path);
    if (!digested)
        return std::nullopt;
    // The digest is set straight away, so the null source is never called.
    FileFingerprint fingerprint(digested->stamp, nullptr);
    fingerprint.m_digest = std::move(digested->digest);
    return fingerprint;
}

FileFingerprint::FileFingerprint(std::optional<FileStamp> stamp, std::function<QByteArray()> digest)
    : m_stamp(stamp), m_digestSource(std::move(digest))
{
}

FileFingerprint::Change FileFingerprint::changeAt(const QString& path)
{
    const std::optional<FileStamp> now = FileStamp::ofPath(path);
    if (!now)
        return Change::removed;
    // A fingerprint built without a stamp never matches here and always goes on to compare bytes.
    if (now == m_stamp)
        return Change::none;
    // The source is called at most once, on the first stamp mismatch; with no source the digest is
    // empty.
    if (!m_digest)
        m_digest = m_digestSource ? m_digestSource() : QByteArray();
    const std::optional<Digested> there = digestOfPath(path);
    // An empty stored digest counts as unknown, so any stamp change then reports contents.
    if (m_digest->isEmpty() || !there || there->digest != *m_digest)
        return Change::contents;
    // Adopting the new stamp makes the next check a plain stat again.
    m_stamp = there->stamp;
    return Change::none;
}

} // namespace trelk
