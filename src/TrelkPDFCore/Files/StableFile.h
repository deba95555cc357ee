#pragma once

#include "Files/FileFingerprint.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace trelk {

// A file's bytes as they were when it was opened, which no other program can change while they are
// read: a program that writes into the file, cuts it, appends to it or deletes it leaves them as they
// were. Nothing of it ever has a name in a folder: what it keeps goes when it is closed, or when the
// program ends in any way. Reads run on any number of threads at once.
class StableFile : public std::enable_shared_from_this<StableFile> {
public:
    // How the bytes are kept (see keep()), cheapest first.
    enum class Keeping {
        // Not kept: the file itself is read, and once it changes every read fails. Before keep(),
        // and when there was no room anywhere for a copy.
        watched,
        // A copy-on-write clone of the file, made at once where the file system offers one: it takes
        // no disk space until one of the two changes.
        clone,
        // The file itself, under a read lease: a program that opens it to write into it (or cuts it)
        // waits until its bytes have been copied into a file of this program's own, which is read
        // from then on. Costs nothing until then.
        lease,
        // A copy made by keep(), where neither a clone nor a lease can be had (a file system that can
        // do neither, a network file system, a file another program has open for writing, a file of
        // another user).
        copy,
    };

    // Told how many bytes a copy has made so far; gives false to stop it.
    using Progress = std::function<bool(qint64 bytesCopied)>;

    // Opens `path` for reading; nothing is kept yet. Throws FileAccessError saying why it cannot be.
    static std::shared_ptr<StableFile> open(const QString& path);
    ~StableFile();
    StableFile(const StableFile&) = delete;
    StableFile& operator=(const StableFile&) = delete;

    // The size and stamp of the bytes kept (of the file when it was opened, until keep()).
    qint64 size() const;
    FileStamp stamp() const;
    Keeping keeping() const;

    // The whole file read into memory as one version of it: read again while another program writes
    // it meanwhile. For a file read once, without keep(). Throws FileAccessError (also when
    // `progress` stopped it).
    QByteArray readWhole(const Progress& progress);
    // Keeps the bytes from other programs, by the cheapest Keeping that works here. A copy is made now,
    // on the calling thread, told to `progress`. Throws FileAccessError when the file kept changing
    // while it was copied, or `progress` stopped the copy.
    void keep(const Progress& progress);

    // Reads up to `length` bytes at `offset` into `buffer`: the count read (0 at the end), or -1 with
    // errno set; EIO once the bytes are lost (see lossReason()).
    qint64 read(char* buffer, qint64 length, qint64 offset) const;
    // Empty while the bytes read are those that were kept; otherwise why they are gone, as a
    // sentence: only when nothing could keep them (Keeping::watched, or no room for the copy a
    // lease break asks for) and another program changed the file.
    QString lossReason() const;
    // Whether reads go to the file that `path` names (by any of its names), not to a clone or copy.
    bool readsFileAt(const QString& path) const;

private:
    StableFile(QString path, int descriptor, FileStamp stamp);
    friend class LeaseBreaks;

    // A clone of the file in a file of its own, or -1.
    int cloneOfFile() const;
    bool takeLease();
    // On the lease watcher's thread: another program is about to write into the file, and will go
    // on at `writerGoesOn` whatever happens; copies the file aside, reads the copy from then on, and
    // lets the writer go on.
    void copyAsideForWriter(std::chrono::steady_clock::time_point writerGoesOn);
    // Makes `descriptor` (a clone or copy of the file, as `stamp` says) the one read from.
    void readFrom(int descriptor, const FileStamp& stamp, Keeping keeping);
    void loseBytes(const QString& reason) const;

    const QString m_path;
    // Held while a lease is taken and while its break is answered.
    std::mutex m_leasing;
    // The file's own descriptor, open for the object's life unless a copy replaced it.
    int m_fileDescriptor = -1;
    // The descriptor reads go to, and what it holds; changed only under the exclusive lock, while no
    // read is under way.
    mutable std::shared_mutex m_reading;
    int m_readDescriptor = -1;
    FileStamp m_stamp;
    Keeping m_keeping = Keeping::watched;
    mutable std::mutex m_losing;
    mutable std::atomic<bool> m_lost{false};
    mutable QString m_lossReason;
};

} // namespace trelk
