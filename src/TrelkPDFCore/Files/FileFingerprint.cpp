#include "Files/FileFingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace trelk {

std::optional<FileFingerprint> FileFingerprint::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    FileFingerprint fingerprint;
    fingerprint.size = info.size();
    fingerprint.modified = info.lastModified();
    fingerprint.headHash = QCryptographicHash::hash(file.read(headLength), QCryptographicHash::Sha256);
    return fingerprint;
}

bool FileFingerprint::matches(qint64 size, const QByteArray& head) const
{
    return this->size == size && headHash == QCryptographicHash::hash(head.left(headLength), QCryptographicHash::Sha256);
}

} // namespace trelk
