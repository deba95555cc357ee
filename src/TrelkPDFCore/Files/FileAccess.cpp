#include "Files/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace trelk::FileAccess {

namespace {

QString quoted(const QString& text)
{
    return QStringLiteral("\u201C%1\u201D").arg(text);
}

QString sentence(QString text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return text;
    text[0] = text[0].toUpper();
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text;
}

// The cause of a failed write, from the system's error number, in plain words.
QString writeErrorCause(int error)
{
    switch (error) {
    case ENOSPC:
        return QStringLiteral("The disk is full.");
    case EDQUOT:
        return QStringLiteral("Your disk quota is used up.");
    case EROFS:
        return QStringLiteral("The file system is read-only.");
    case EFBIG:
        return QStringLiteral("The file is too large for the file system.");
    case EACCES:
    case EPERM:
        return QStringLiteral("You do not have permission to write it.");
    default:
        return sentence(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Why a file cannot be written into its folder, when the folder is the reason. Checked with the
// process's effective rights (an administrator who gave up the right to override permissions is
// refused as anyone else), and only after a write failed.
QString folderProblem(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QString shown = quoted(QDir::toNativeSeparators(folder));
    const QFileInfo folderInfo(folder);
    if (!folderInfo.exists())
        return QStringLiteral("The folder %1 does not exist.").arg(shown);
    if (!folderInfo.isDir())
        return QStringLiteral("%1 is not a folder.").arg(shown);
    if (::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return writeErrorCause(EROFS);
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("The folder %1 is not writable.").arg(shown);
    }
    return {};
}

bool canCreateFilesIn(const QString& folder)
{
    return QFileInfo(folder).isDir() && ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString writeFailure(const QString& path, int error)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("%1 is a folder.").arg(quoted(target.fileName()));
    const QString folder = folderProblem(path);
    if (!folder.isEmpty())
        return folder;
    return writeErrorCause(error);
}

// 0, or the error of the first write that failed.
int writeAll(int descriptor, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pwrite(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done), done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        done += count;
    }
    return 0;
}

// A new file beside the one it is to replace, removed again unless it is kept.
class TemporaryFile {
public:
    // Throws FileAccessError.
    explicit TemporaryFile(const QString& beside)
    {
        const QByteArray base = QFile::encodeName(beside);
        for (int attempt = 0; attempt < 100 && m_descriptor < 0; ++attempt) {
            m_path = base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            // As any new file: readable and writable as the creation mask allows.
            do {
                m_descriptor = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            } while (m_descriptor < 0 && errno == EINTR);
            if (m_descriptor < 0 && errno != EEXIST)
                throw FileAccessError(writeFailure(beside, errno));
        }
        if (m_descriptor < 0)
            throw FileAccessError(writeFailure(beside, EEXIST));
    }
    ~TemporaryFile()
    {
        close();
        if (!m_kept)
            ::unlink(m_path.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int descriptor() const { return m_descriptor; }
    const QByteArray& path() const { return m_path; }
    // 0, or the error of closing.
    int close()
    {
        const int descriptor = std::exchange(m_descriptor, -1);
        return descriptor >= 0 && ::close(descriptor) != 0 && errno != EINTR ? errno : 0;
    }
    // The file stays (renamed into place, or left as the only complete copy).
    void keep() { m_kept = true; }

private:
    QByteArray m_path;
    int m_descriptor = -1;
    bool m_kept = false;
};

// Writes `bytes` into the file at `target` itself, so that every name of it shows them. The room
// they need is taken first: a full disk then leaves the file as it was. 0, or the error; `started`
// tells whether the file may have changed.
int writeIntoFile(const QByteArray& target, const QByteArray& bytes, const struct stat& previous, bool& started)
{
    started = false;
    int descriptor = -1;
    do {
        descriptor = ::open(target.constData(), O_WRONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return errno;
    int error = 0;
    // Reserved without changing the size; a file system that cannot reserve is written at once.
    if (bytes.size() > previous.st_size && ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes.size()) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        error = errno;
    if (!error) {
        started = true;
        error = writeAll(descriptor, bytes);
    }
    if (!error && ::ftruncate(descriptor, bytes.size()) != 0)
        error = errno;
    if (!error && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && !error && errno != EINTR)
        error = errno;
    return error;
}

// Makes a rename in `folder` last through a crash. Best effort.
void syncFolder(const QString& folder)
{
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        (void)::fsync(descriptor);
        ::close(descriptor);
    }
}

// Throws FileAccessError when there is no file at `path` to read.
void checkIsFile(const QFileInfo& info)
{
    if (!info.exists())
        throw FileAccessError(QStringLiteral("The file does not exist."));
    if (info.isDir())
        throw FileAccessError(QStringLiteral("It is a folder, not a file."));
}

} // namespace

QByteArray readAll(const QString& path)
{
    const QFileInfo info(path);
    checkIsFile(info);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError || !info.isReadable())
            throw FileAccessError(QStringLiteral("You do not have permission to read it."));
        throw FileAccessError(sentence(file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileAccessError(sentence(file.errorString()));
    return bytes;
}

int openForReading(const QString& path)
{
    const QFileInfo info(path);
    checkIsFile(info);
    int descriptor = -1;
    do {
        descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (errno == EACCES || errno == EPERM)
            throw FileAccessError(QStringLiteral("You do not have permission to read it."));
        throw FileAccessError(sentence(QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw FileAccessError(QStringLiteral("It is not a file that can be read."));
    }
    return descriptor;
}

void replaceContents(const QString& path, const QByteArray& bytes, OtherLinks links)
{
    // Through a symbolic link, the file it names is written, and the link stays.
    QString target = path;
    if (const QFileInfo info(path); info.isSymLink())
        target = info.canonicalFilePath().isEmpty() ? info.symLinkTarget() : info.canonicalFilePath();
    if (QFileInfo(target).isDir())
        throw FileAccessError(writeFailure(target, EISDIR));
    const QByteArray nativeTarget = QFile::encodeName(target);
    struct stat previous {};
    const bool replacing = ::stat(nativeTarget.constData(), &previous) == 0 && S_ISREG(previous.st_mode);

    TemporaryFile temporary(target);
    int error = writeAll(temporary.descriptor(), bytes);
    if (!error && ::fsync(temporary.descriptor()) != 0)
        error = errno;
    if (error)
        throw FileAccessError(writeFailure(target, error));

    if (replacing && previous.st_nlink > 1 && links == OtherLinks::keep) {
        bool started = false;
        error = writeIntoFile(nativeTarget, bytes, previous, started);
        if (error && started) {
            // The file may be half written: the complete copy stays where the user can find it.
            temporary.keep();
            throw FileAccessError(writeFailure(target, error) + QStringLiteral(" The new content is in %1.")
                                                                     .arg(quoted(QFile::decodeName(temporary.path()))));
        }
        if (error)
            throw FileAccessError(writeFailure(target, error));
        return;
    }

    if (replacing) {
        // The temporary file is the saver's, in the saver's group: a file shared through its group
        // would leave the group. Giving the owner needs the administrator; giving the group needs
        // membership; either may be refused.
        if (::fchown(temporary.descriptor(), previous.st_uid, previous.st_gid) != 0)
            (void)::fchown(temporary.descriptor(), static_cast<uid_t>(-1), previous.st_gid);
        // A change of owner or group clears the set-id bits; give back what is allowed.
        (void)::fchmod(temporary.descriptor(), previous.st_mode & 07777);
    }
    if ((error = temporary.close()) != 0 || ::rename(temporary.path().constData(), nativeTarget.constData()) != 0)
        throw FileAccessError(writeFailure(target, error ? error : errno));
    temporary.keep();
    syncFolder(QFileInfo(target).absolutePath());
}

QString folderForSaving(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (canCreateFilesIn(folder))
        return folder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && canCreateFilesIn(documents))
        return documents;
    return QDir::homePath();
}

} // namespace trelk::FileAccess
