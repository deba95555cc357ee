#include "Files/StableFile.h"

#include "Files/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <linux/fs.h>
#include <linux/magic.h>
#include <pthread.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace trelk {

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

FileAccessError stoppedError()
{
    return FileAccessError(QStringLiteral("Reading the file was stopped."));
}

FileAccessError keptChangingError()
{
    return FileAccessError(
        QStringLiteral("Another program kept writing into the file while it was read. Open it again when that program is done."));
}

// Folders for the program's own copies of files: the user's cache, then the temporary folder (which
// may be in memory).
QStringList privateCopyFolders()
{
    QStringList folders;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty())
        folders << cache;
    folders << QDir::tempPath();
    return folders;
}

// A new file in `folder` that has no name there: nothing can open it, and it goes when closed, or when
// the program ends in any way. -1 with errno set when the folder cannot have one.
int openUnnamedFile(const QString& folder)
{
    int descriptor = -1;
    do {
        descriptor = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

enum class CopyOutcome { copied, stopped, failed };

// Copies the first `size` bytes of `source` into `target`, in the kernel where it can.
CopyOutcome copyBytes(int source, int target, qint64 size, const StableFile::Progress& progress, int& error)
{
    constexpr qint64 chunk = qint64(8) << 20;
    qint64 done = 0;
    bool inKernel = true;
    QByteArray buffer;
    while (done < size) {
        const qint64 wanted = std::min(chunk, size - done);
        ssize_t count = -1;
        if (inKernel) {
            loff_t from = done;
            loff_t to = done;
            count = ::copy_file_range(source, &from, target, &to, static_cast<size_t>(wanted), 0);
            if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.isEmpty())
                buffer.resize(1 << 20);
            count = ::pread(source, buffer.data(), static_cast<size_t>(std::min<qint64>(wanted, buffer.size())), done);
            for (ssize_t written = 0; count > 0 && written < count;) {
                const ssize_t step = ::pwrite(target, buffer.constData() + written, static_cast<size_t>(count - written), done + written);
                if (step < 0 && errno != EINTR) {
                    count = -1;
                    break;
                }
                written += std::max<ssize_t>(step, 0);
            }
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = errno;
            return CopyOutcome::failed;
        }
        // The file ended early: it was cut meanwhile, which the caller's look at its stamp tells.
        if (count == 0)
            break;
        done += count;
        if (progress && !progress(done))
            return CopyOutcome::stopped;
    }
    return CopyOutcome::copied;
}

struct PrivateCopy {
    int descriptor = -1;
    bool stopped = false;
    // Why no copy could be made, in the system's words.
    QString failure;
};

// A copy of the first `size` bytes of `source` in an unnamed file of the program's own, in the first
// private-copy folder with room for it.
PrivateCopy copyIntoPrivateFile(int source, qint64 size, const StableFile::Progress& progress)
{
    PrivateCopy copy;
    for (const QString& folder : privateCopyFolders()) {
        const int target = openUnnamedFile(folder);
        if (target < 0) {
            copy.failure = systemReason(errno);
            continue;
        }
        int error = 0;
        // The room is taken first, so that a full disk shows before anything is copied.
        CopyOutcome outcome = CopyOutcome::failed;
        if (size > 0 && ::fallocate(target, 0, 0, size) != 0 && errno != EOPNOTSUPP)
            error = errno;
        else
            outcome = copyBytes(source, target, size, progress, error);
        if (outcome == CopyOutcome::copied) {
            copy.descriptor = target;
            return copy;
        }
        ::close(target);
        if (outcome == CopyOutcome::stopped) {
            copy.stopped = true;
            return copy;
        }
        copy.failure = systemReason(error);
    }
    return copy;
}

// File systems on which a lease sees every writer: local ones. On a network file system a program on
// another machine writes without breaking it.
bool leasesHoldOn(int descriptor)
{
    struct statfs system {};
    if (::fstatfs(descriptor, &system) != 0)
        return false;
    switch (static_cast<unsigned long>(system.f_type)) {
    case EXT4_SUPER_MAGIC: // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// How long the kernel lets a writer wait for a lease to be given back before it takes it.
std::chrono::milliseconds leaseBreakTime()
{
    QFile setting(QStringLiteral("/proc/sys/fs/lease-break-time"));
    bool valid = false;
    int seconds = 0;
    if (setting.open(QIODevice::ReadOnly))
        seconds = setting.readAll().trimmed().toInt(&valid);
    return std::chrono::seconds(valid ? seconds : 45);
}

std::atomic<int> leaseBreakPipe{-1};

// In whatever thread the signal of a lease break lands: hands the descriptor to the watcher.
void onLeaseBreak(int, siginfo_t* info, void*)
{
    const int saved = errno;
    const int descriptor = info->si_fd;
    const int pipe = leaseBreakPipe.load(std::memory_order_relaxed);
    if (pipe >= 0)
        (void)!::write(pipe, &descriptor, sizeof descriptor);
    errno = saved;
}

} // namespace

// The one thread that copies files aside when their lease is broken, and the signal that tells it.
// The kernel tells of a break by a signal (SIGIO unless set, whose default action ends the process):
// here a real-time signal nobody else handles, sent to this thread alone, which blocks it and reads
// it from a signalfd (no handler has to run on this thread, which tools that defer handlers, as
// ThreadSanitizer does, would hold back). Should another thread take it, its handler writes the
// descriptor into a pipe this thread also reads. A break must be answered within the kernel's
// lease-break-time (45 s unless set), while the writer waits.
class LeaseBreaks {
public:
    // Never destroyed: the signal handler and the thread outlive every other object.
    static LeaseBreaks& shared()
    {
        static LeaseBreaks* breaks = new LeaseBreaks;
        return *breaks;
    }

    bool isWorking() const { return m_signal != 0; }
    int signalNumber() const { return m_signal; }
    pid_t threadId() const { return m_threadId; }

    void watch(int descriptor, std::weak_ptr<StableFile> file)
    {
        const std::lock_guard lock(m_mutex);
        m_files[descriptor] = std::move(file);
    }

    void forget(int descriptor)
    {
        const std::lock_guard lock(m_mutex);
        m_files.erase(descriptor);
    }

private:
    LeaseBreaks() : m_breakTime(leaseBreakTime())
    {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        // A full pipe (never in practice) must not block the handler.
        ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
        m_pipeReadEnd = ends[0];
        leaseBreakPipe.store(ends[1]);
        for (int candidate = SIGRTMAX; candidate >= SIGRTMIN && m_signal == 0; --candidate) {
            struct sigaction current {};
            if (::sigaction(candidate, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_sigaction = &onLeaseBreak;
            action.sa_flags = SA_SIGINFO | SA_RESTART;
            sigemptyset(&action.sa_mask);
            if (::sigaction(candidate, &action, nullptr) == 0)
                m_signal = candidate;
        }
        if (m_signal == 0)
            return;
        std::promise<pid_t> started;
        std::future<pid_t> threadId = started.get_future();
        std::thread([this, &started] {
            pthread_setname_np(pthread_self(), "lease breaks");
            sigset_t leaseSignal;
            sigemptyset(&leaseSignal);
            sigaddset(&leaseSignal, m_signal);
            pthread_sigmask(SIG_BLOCK, &leaseSignal, nullptr);
            const int signalDescriptor = ::signalfd(-1, &leaseSignal, SFD_CLOEXEC);
            started.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
            run(signalDescriptor);
        }).detach();
        m_threadId = threadId.get();
    }

    // The descriptor of the next broken lease, from the signal or from the pipe.
    static int nextBreak(int signalDescriptor, int pipeReadEnd)
    {
        for (;;) {
            // A negative descriptor (no signalfd) is left out by poll.
            struct pollfd sources[2] = {{signalDescriptor, POLLIN, 0}, {pipeReadEnd, POLLIN, 0}};
            if (::poll(sources, 2, -1) < 0)
                continue;
            if (signalDescriptor >= 0 && (sources[0].revents & POLLIN)) {
                struct signalfd_siginfo signal {};
                if (::read(signalDescriptor, &signal, sizeof signal) == sizeof signal)
                    return signal.ssi_fd;
            }
            if (sources[1].revents & POLLIN) {
                int descriptor = -1;
                if (::read(pipeReadEnd, &descriptor, sizeof descriptor) == sizeof descriptor)
                    return descriptor;
            }
        }
    }

    void run(int signalDescriptor)
    {
        for (;;) {
            const int descriptor = nextBreak(signalDescriptor, m_pipeReadEnd);
            const auto signalled = std::chrono::steady_clock::now();
            std::shared_ptr<StableFile> file;
            {
                const std::lock_guard lock(m_mutex);
                if (const auto found = m_files.find(descriptor); found != m_files.end())
                    file = found->second.lock();
            }
            if (file)
                file->copyAsideForWriter(signalled + m_breakTime);
        }
    }

    const std::chrono::milliseconds m_breakTime;
    int m_pipeReadEnd = -1;
    int m_signal = 0;
    pid_t m_threadId = 0;
    std::mutex m_mutex;
    std::unordered_map<int, std::weak_ptr<StableFile>> m_files;
};

std::shared_ptr<StableFile> StableFile::open(const QString& path)
{
    const int descriptor = FileAccess::openForReading(path);
    const std::optional<FileStamp> stamp = FileStamp::ofDescriptor(descriptor);
    if (!stamp) {
        const int error = errno;
        ::close(descriptor);
        throw FileAccessError(QStringLiteral("The file cannot be read: %1.").arg(systemReason(error)));
    }
    return std::shared_ptr<StableFile>(new StableFile(path, descriptor, *stamp));
}

StableFile::StableFile(QString path, int descriptor, FileStamp stamp)
    : m_path(std::move(path)), m_fileDescriptor(descriptor), m_readDescriptor(descriptor), m_stamp(stamp)
{
}

StableFile::~StableFile()
{
    if (m_fileDescriptor >= 0) {
        if (m_keeping == Keeping::lease)
            LeaseBreaks::shared().forget(m_fileDescriptor);
        ::close(m_fileDescriptor);
    }
    if (m_readDescriptor >= 0 && m_readDescriptor != m_fileDescriptor)
        ::close(m_readDescriptor);
}

qint64 StableFile::size() const
{
    const std::shared_lock lock(m_reading);
    return m_stamp.size;
}

FileStamp StableFile::stamp() const
{
    const std::shared_lock lock(m_reading);
    return m_stamp;
}

StableFile::Keeping StableFile::keeping() const
{
    const std::shared_lock lock(m_reading);
    return m_keeping;
}

QByteArray StableFile::readWhole(const Progress& progress)
{
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<FileStamp> before = FileStamp::ofDescriptor(m_fileDescriptor);
        if (!before)
            throw FileAccessError(QStringLiteral("The file cannot be read: %1.").arg(systemReason(errno)));
        QByteArray bytes(before->size, Qt::Uninitialized);
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::pread(m_fileDescriptor, bytes.data() + done, static_cast<size_t>(bytes.size() - done), done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                throw FileAccessError(QStringLiteral("The file cannot be read: %1.").arg(systemReason(errno)));
            if (count == 0)
                break;
            done += count;
            if (progress && !progress(done))
                throw stoppedError();
        }
        if (FileStamp::ofDescriptor(m_fileDescriptor) == before) {
            bytes.truncate(done);
            const std::unique_lock lock(m_reading);
            m_stamp = *before;
            return bytes;
        }
    }
    throw keptChangingError();
}

void StableFile::keep(const Progress& progress)
{
    constexpr int attempts = 3;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<FileStamp> before = FileStamp::ofDescriptor(m_fileDescriptor);
        if (!before)
            throw FileAccessError(QStringLiteral("The file cannot be read: %1.").arg(systemReason(errno)));
        if (const int clone = cloneOfFile(); clone >= 0) {
            if (FileStamp::ofDescriptor(m_fileDescriptor) == before) {
                readFrom(clone, *before, Keeping::clone);
                return;
            }
            ::close(clone);
            continue;
        }
        if (takeLease())
            return;
        const PrivateCopy copy = copyIntoPrivateFile(m_fileDescriptor, before->size, progress);
        if (copy.stopped)
            throw stoppedError();
        if (copy.descriptor < 0) {
            // No room for a copy anywhere: the file is read as it is, and watched.
            const std::unique_lock lock(m_reading);
            m_stamp = *before;
            m_keeping = Keeping::watched;
            return;
        }
        if (FileStamp::ofDescriptor(m_fileDescriptor) == before) {
            readFrom(copy.descriptor, *before, Keeping::copy);
            return;
        }
        ::close(copy.descriptor);
    }
    throw keptChangingError();
}

int StableFile::cloneOfFile() const
{
    // A clone shares the file's blocks, so it can only be made on the file's own file system.
    QStringList folders{QFileInfo(m_path).absolutePath()};
    folders += privateCopyFolders();
    for (const QString& folder : folders) {
        const int clone = openUnnamedFile(folder);
        if (clone < 0)
            continue;
        if (::ioctl(clone, FICLONE, m_fileDescriptor) == 0)
            return clone;
        ::close(clone);
    }
    return -1;
}

bool StableFile::takeLease()
{
    if (!leasesHoldOn(m_fileDescriptor))
        return false;
    LeaseBreaks& breaks = LeaseBreaks::shared();
    if (!breaks.isWorking())
        return false;
    const std::lock_guard leasing(m_leasing);
    // Known to the watcher before a break can come.
    breaks.watch(m_fileDescriptor, weak_from_this());
    // Refused while another program has the file open for writing, for a file of another user
    // (without the right to override that), or where leases are turned off.
    if (::fcntl(m_fileDescriptor, F_SETSIG, breaks.signalNumber()) != 0 || ::fcntl(m_fileDescriptor, F_SETLEASE, F_RDLCK) != 0) {
        breaks.forget(m_fileDescriptor);
        return false;
    }
    // Taking a lease tells the whole process of its break; only the watcher needs to hear of it.
    const f_owner_ex owner{F_OWNER_TID, breaks.threadId()};
    ::fcntl(m_fileDescriptor, F_SETOWN_EX, &owner);
    // No program can write into the file from now on: what it holds now is what is kept.
    const std::unique_lock lock(m_reading);
    if (const std::optional<FileStamp> now = FileStamp::ofDescriptor(m_fileDescriptor))
        m_stamp = *now;
    m_keeping = Keeping::lease;
    return true;
}

void StableFile::copyAsideForWriter(std::chrono::steady_clock::time_point writerGoesOn)
{
    const std::lock_guard leasing(m_leasing);
    // Not this file's break: its lease is being taken, or was given back, and the descriptor number
    // is another's now; or no break is under way.
    if (keeping() != Keeping::lease || m_fileDescriptor < 0 || ::fcntl(m_fileDescriptor, F_GETLEASE) == F_RDLCK)
        return;
    // While the copy is made, reads go on from the file, which the writer cannot touch yet.
    const PrivateCopy copy = copyIntoPrivateFile(m_fileDescriptor, size(), nullptr);
    // Made in time only before the kernel lets the writer go on anyway.
    const bool kept = copy.descriptor >= 0 && std::chrono::steady_clock::now() < writerGoesOn - std::chrono::seconds(1);
    if (kept) {
        readFrom(copy.descriptor, stamp(), Keeping::lease);
    } else {
        if (copy.descriptor >= 0)
            ::close(copy.descriptor);
        // Under the exclusive lock: no read that began before it goes on after the writer does.
        const std::unique_lock lock(m_reading);
        loseBytes(copy.descriptor >= 0 ? QStringLiteral("copying it took longer than the other program would wait")
                                       : QStringLiteral("there was no room for a copy: %1").arg(copy.failure));
    }
    LeaseBreaks::shared().forget(m_fileDescriptor);
    ::fcntl(m_fileDescriptor, F_SETLEASE, F_UNLCK);
    if (kept) {
        ::close(m_fileDescriptor);
        m_fileDescriptor = -1;
    }
}

void StableFile::readFrom(int descriptor, const FileStamp& stamp, Keeping keeping)
{
    const std::unique_lock lock(m_reading);
    m_readDescriptor = descriptor;
    m_stamp = stamp;
    m_keeping = keeping;
    if (keeping != Keeping::lease && m_fileDescriptor >= 0) {
        ::close(m_fileDescriptor);
        m_fileDescriptor = -1;
    }
}

qint64 StableFile::read(char* buffer, qint64 length, qint64 offset) const
{
    const std::shared_lock lock(m_reading);
    if (m_lost.load(std::memory_order_acquire)) {
        errno = EIO;
        return -1;
    }
    ssize_t count = -1;
    do {
        count = ::pread(m_readDescriptor, buffer, static_cast<size_t>(length), offset);
    } while (count < 0 && errno == EINTR);
    // Checked after the read: bytes read while another program was writing are not used.
    if (count >= 0 && m_keeping == Keeping::watched && FileStamp::ofDescriptor(m_readDescriptor) != m_stamp) {
        loseBytes(QStringLiteral("there was no room for a copy of it"));
        errno = EIO;
        return -1;
    }
    return count;
}

bool StableFile::readsFileAt(const QString& path) const
{
    const std::shared_lock lock(m_reading);
    struct stat read {};
    struct stat named {};
    return ::fstat(m_readDescriptor, &read) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
           && read.st_dev == named.st_dev && read.st_ino == named.st_ino;
}

void StableFile::loseBytes(const QString& cause) const
{
    const std::lock_guard lock(m_losing);
    if (m_lost.load(std::memory_order_relaxed))
        return;
    m_lossReason = QStringLiteral("Another program changed the file while it was open, and its bytes could not be kept (%1).").arg(cause);
    m_lost.store(true, std::memory_order_release);
}

QString StableFile::lossReason() const
{
    return m_lost.load(std::memory_order_acquire) ? m_lossReason : QString();
}

} // namespace trelk
