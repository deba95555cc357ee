#pragma once

#include <QString>

#include <exception>

namespace trelk {

class TrelkDocumentSession;

// The names, panel filters and message pieces that the parts of the workspace share.
namespace WorkspaceText {

// The last component of a path.
QString fileName(const QString& path);
// The name without its last extension: "a.b.pdf" gives "a.b"; a name without one (or a hidden
// file's leading dot) stays whole.
QString deletingPathExtension(const QString& name);
// "1 page", "3 pages".
QString plural(qsizetype count, const QString& word);
// The error in the words shown to the user.
QString errorDescription(const std::exception& error);
// Why, when the error knows more than its description says (its cause); else empty.
QString errorCause(const std::exception& error);
// The folder a save panel starts in for the session's file: see FileAccess::folderForSaving. Empty
// while the session has no file.
QString saveFolderOf(const TrelkDocumentSession& session);
QString pdfFilter();
// The folder of the session's file; empty while it has none.
QString folderOf(const TrelkDocumentSession& session);

} // namespace WorkspaceText
} // namespace trelk
