#include "Files/FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            return QStringLiteral("The folder %1 is on a read-only disk.").arg(shown);
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("The folder %1 is not writable.").arg(shown);
    }
    return {};
}

bool canCreateFilesIn(const QString& folder)
{
    return QFileInfo(folder).isDir() && ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString writeFailure(const QString& path, const QString& systemReason)
{
    const QFileInfo target(path);
    if (target.isDir())
        return QStringLiteral("%1 is a folder.").arg(quoted(target.fileName()));
    const QString folder = folderProblem(path);
    if (!folder.isEmpty())
        return folder;
    return sentence(systemReason.isEmpty() ? QStringLiteral("The file could not be written") : systemReason);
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

void replaceContents(const QString& path, const QByteArray& bytes)
{
    struct stat previous {};
    const bool replacing = ::stat(QFile::encodeName(path).constData(), &previous) == 0 && S_ISREG(previous.st_mode);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileAccessError(writeFailure(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = writeFailure(path, file.errorString());
        file.cancelWriting();
        throw FileAccessError(reason);
    }
    if (replacing) {
        // The temporary file is the saver's, in the saver's group (QSaveFile keeps only the mode):
        // a file shared through its group would leave the group. Giving the owner needs the
        // administrator; giving the group needs membership; either may be refused.
        const int descriptor = file.handle();
        if (::fchown(descriptor, previous.st_uid, previous.st_gid) != 0)
            (void)::fchown(descriptor, static_cast<uid_t>(-1), previous.st_gid);
        // A change of owner or group clears the set-id bits; give back what is allowed.
        (void)::fchmod(descriptor, previous.st_mode & 07777);
    }
    if (!file.commit())
        throw FileAccessError(writeFailure(path, file.errorString()));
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
