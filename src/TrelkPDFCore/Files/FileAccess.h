#pragma once

#include "TrelkError.h"

#include <QByteArray>
#include <QString>

namespace trelk {

// A file that could not be read or written. The description is the cause in plain words, as one
// sentence ("The folder “/srv/shared” is not writable."), to follow the message of the operation.
class FileAccessError : public TrelkError {
public:
    explicit FileAccessError(QString cause) : TrelkError(std::move(cause)) {}
};

// Reading and writing whole files. Any thread.
namespace FileAccess {

// The file's bytes. Throws FileAccessError when it is missing, a folder or unreadable.
QByteArray readAll(const QString& path);

// A descriptor of the file open for reading, which the caller closes. Throws FileAccessError as
// readAll.
int openForReading(const QString& path);

// What becomes of the other names (hard links) of a file that is written over.
enum class OtherLinks {
    // They show the new content: it is written into the file itself once a complete copy of it
    // is safely on disk beside the file.
    keep,
    // The file's name gets a new file: the other names keep the old content.
    leave,
};

// Writes `bytes` to `path` through a temporary file beside it (the target of a symbolic link), which
// takes the file's place only once it is complete and on disk: on any failure the file keeps its
// previous bytes. A file with other names (hard links) keeps them as `links` says; with `keep`, the
// complete copy is written into the file, which first takes the room it needs, so that a full disk
// leaves it as it was. A replaced file keeps its permissions, and its owner and group as far as
// the system lets this process give them (a user may give a file any group they belong to; only
// the administrator may give it another owner). Throws FileAccessError naming the cause ("The disk
// is full.", "The file system is read-only.").
void replaceContents(const QString& path, const QByteArray& bytes, OtherLinks links = OtherLinks::keep);

// Where a save panel for the file at `filePath` starts: the file's own folder when this process
// may create files in it; otherwise the user's Documents folder when it may write there; otherwise
// the home folder. A panel that opens on a folder the save would fail in again helps nobody.
QString folderForSaving(const QString& filePath);

} // namespace FileAccess

} // namespace trelk
