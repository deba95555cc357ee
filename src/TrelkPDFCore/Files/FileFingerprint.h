#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace trelk {

// Enough of a file's state to tell that something else wrote it since it was read or saved: its
// size, its modification time and a hash of its first bytes. Any thread.
struct FileFingerprint {
    // How much of the file's beginning the hash covers.
    static constexpr qint64 headLength = 64 * 1024;

    qint64 size = 0;
    QDateTime modified;
    QByteArray headHash;

    // Nullopt when there is no readable file at `path`.
    static std::optional<FileFingerprint> of(const QString& path);
    // Whether the file could hold bytes of `size` that begin with `head` (their first headLength
    // bytes, or all of them when fewer): same size, same first bytes.
    bool matches(qint64 size, const QByteArray& head) const;

    friend bool operator==(const FileFingerprint&, const FileFingerprint&) = default;
};

} // namespace trelk
