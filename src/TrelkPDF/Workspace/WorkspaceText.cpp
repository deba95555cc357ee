/*
 * Small shared string helpers for the workspace: file names and extensions, counted words,
 * user-facing error text, file-dialog filters and the folders of a session's file.
 */
#include "Workspace/WorkspaceText.h"

#include "Document/TrelkDocumentSession.h"
#include "TrelkError.h"
#include "Files/FileAccess.h"

#include <QFileInfo>

namespace trelk::WorkspaceText {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString deletingPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // `dot > 0` leaves a hidden name such as ".config" whole, and "a.b.pdf" loses only ".pdf".
    return dot > 0 ? name.left(dot) : name;
}

QString plural(qsizetype count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString errorDescription(const std::exception& error)
{
    // A TrelkError gives its own description. Any other exception gives its what() text, read as
    // UTF-8.
    if (const auto* known = dynamic_cast<const TrelkError*>(&error))
        return known->errorDescription();
    return QString::fromUtf8(error.what());
}

QString errorCause(const std::exception& error)
{
    if (const auto* known = dynamic_cast<const TrelkError*>(&error))
        return known->cause();
    // Only a TrelkError carries a cause.
    return {};
}

QString pdfFilter()
{
    return QStringLiteral("PDF Documents (*.pdf)");
}

QString folderOf(const TrelkDocumentSession& session)
{
    return session.filePath().isEmpty() ? QString() : QFileInfo(session.filePath()).absolutePath();
}

QString saveFolderOf(const TrelkDocumentSession& session)
{
    return session.filePath().isEmpty() ? QString() : FileAccess::folderForSaving(session.filePath());
}

} // namespace trelk::WorkspaceText
