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

// Writes `bytes` to `path` through a temporary file beside it, which takes the file's place only
// once it is complete: on any failure the file keeps its previous bytes. A replaced file keeps its
// permissions, and its owner and group as far as the system lets this process give them (a user may
// give a file any group they belong to; only the administrator may give it another owner).
// Throws FileAccessError.
void replaceContents(const QString& path, const QByteArray& bytes);

// Where a save panel for the file at `filePath` starts: the file's own folder when this process
// may create files in it; otherwise the user's Documents folder when it may write there; otherwise
// the home folder. A panel that opens on a folder the save would fail in again helps nobody.
QString folderForSaving(const QString& filePath);

} // namespace FileAccess

} // namespace trelk
