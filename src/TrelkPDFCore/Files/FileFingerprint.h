#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace trelk {

// Which file a path names and when its bytes last changed, as one stat gives them. Equal stamps mean
// the same bytes: every write moves the change time, which no program can set back (a program can
// set the modification time back, as `touch -r` does; not the change time). Any thread.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 changedNanoseconds = 0;

    // Nullopt when there is no file there (or it cannot be looked at).
    static std::optional<FileStamp> ofPath(const QString& path);
    static std::optional<FileStamp> ofDescriptor(int descriptor);

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// A digest (SHA-256) of bytes given in pieces. Any thread.
class ContentDigest {
public:
    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void add(const char* data, qint64 length);
    // The digest of everything added; once.
    QByteArray result();

    static QByteArray of(const QByteArray& bytes);

private:
    void* m_context = nullptr;
};

// What a file held when the program last read or wrote it, to tell later whether another program
// has changed its bytes: its stamp, and a digest of its bytes that is worked out only when the stamp
// no longer matches (a file touched, copied back or saved again unchanged keeps its bytes). Any
// thread, one at a time.
class FileFingerprint {
public:
    // The file at `path` now, its bytes read and digested at once (read again while another program
    // writes it meanwhile). Nullopt when there is no file there that can be read.
    static std::optional<FileFingerprint> of(const QString& path);
    // Bytes that a file with `stamp` held (none: bytes from elsewhere), whose digest `digest` gives
    // when it is first needed; an empty digest is one that cannot be known.
    FileFingerprint(std::optional<FileStamp> stamp, std::function<QByteArray()> digest);

    enum class Change {
        none,
        // The file there holds other bytes (another file, or no file that can be read).
        contents,
        // There is no file there any more.
        removed,
    };
    // What became of the file at `path` since: the stamps are compared first, the bytes only when the
    // stamps differ. A file found to hold the same bytes under a new stamp keeps that stamp, so the
    // next look is a stat again.
    Change changeAt(const QString& path);

private:
    std::optional<FileStamp> m_stamp;
    std::function<QByteArray()> m_digestSource;
    std::optional<QByteArray> m_digest;
};

} // namespace trelk
