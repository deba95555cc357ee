#include "Document/DocumentSaving.h"

#include "Document/DocumentHistory.h"
#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFError.h"

#include <QFileInfo>

#include <utility>

namespace trelk {

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

DocumentSaving::DocumentSaving(TrelkDocumentSession& session, DocumentHistory& history,
                               std::function<void(const QString& path)> adoptFile)
    : m_session(session)
    , m_history(history)
    , m_adoptFile(std::move(adoptFile))
{
}

void DocumentSaving::takeNoteOfFileAssigned()
{
    rememberFileState(FileNote::assigned);
}

void DocumentSaving::takeNoteOfFileRead()
{
    rememberFileState(FileNote::read);
    const std::shared_ptr<PDFDocument>& document = m_session.document();
    m_fileIsDamaged = document->wasRepaired();
    m_fileIsSigned = document->hasSignedSignatures();
    m_signedDocument = document;
}

void DocumentSaving::rememberFileState(FileNote note)
{
    const std::shared_ptr<PDFDocument>& document = m_session.document();
    const QString path = m_session.filePath();
    m_fileFingerprint.reset();
    m_fileDocument.reset();
    m_fileRevision = document->revision();
    PDFDocument::ReadSource source = document->readSource();
    if (note == FileNote::read && source.fileStamp) {
        // The bytes the document was read from: the file may hold others by now (another program's
        // change while it was read), which the first look at it tells.
        m_fileFingerprint.emplace(source.fileStamp, std::move(source.digest));
        m_fileDocument = document;
        return;
    }
    // A document made in memory (a tab whose file is still being read has one) knows nothing of the
    // file.
    if (note == FileNote::read && !source.digest)
        return;
    // The file as it is now is the session's own: just written, or named as the document's file.
    m_fileFingerprint = FileFingerprint::of(path);
    const bool holds = note == FileNote::written
                       || (m_fileFingerprint && source.digest
                           && FileFingerprint(std::nullopt, source.digest).changeAt(path) == FileFingerprint::Change::none);
    if (holds)
        m_fileDocument = document;
}

FileFingerprint::Change DocumentSaving::fileChange() const
{
    const QString path = m_session.filePath();
    // There was no file there: one there now is another program's.
    if (!m_fileFingerprint)
        return FileStamp::ofPath(path) ? FileFingerprint::Change::contents : FileFingerprint::Change::none;
    return m_fileFingerprint->changeAt(path);
}

bool DocumentSaving::fileHoldsDocument() const
{
    const std::shared_ptr<PDFDocument>& document = m_session.document();
    return !m_fileIsDamaged && m_fileDocument.lock() == document && document->revision() == m_fileRevision
           && fileChange() == FileFingerprint::Change::none;
}

bool DocumentSaving::appendsToSignedFile() const
{
    // The signed bytes are those the document was read from: a document made since (a replacement,
    // an undone replacement) was read from other bytes.
    const std::shared_ptr<PDFDocument>& document = m_session.document();
    return m_fileIsSigned && m_signedDocument.lock() == document && document->canSaveIncrementally();
}

std::vector<SaveRisk> DocumentSaving::saveInPlaceRisks() const
{
    std::vector<SaveRisk> risks;
    if (m_session.filePath().isEmpty() || m_session.document()->isLocked() || fileHoldsDocument())
        return risks;
    // Asked only when the file's bytes changed, whatever happened to its times.
    switch (fileChange()) {
    case FileFingerprint::Change::contents:
        risks.push_back(SaveRisk::overwritesOtherChanges);
        break;
    case FileFingerprint::Change::removed:
        risks.push_back(SaveRisk::recreatesRemovedFile);
        break;
    case FileFingerprint::Change::none:
        break;
    }
    if (m_fileIsDamaged)
        risks.push_back(SaveRisk::replacesDamagedFile);
    if (m_session.document()->pageCount() == 0)
        risks.push_back(SaveRisk::writesNoPages);
    if (m_fileIsSigned && !appendsToSignedFile())
        risks.push_back(SaveRisk::invalidatesSignatures);
    if (keepsRemovedContentWhenAppending())
        risks.push_back(SaveRisk::keepsRemovedContentInSignedFile);
    return risks;
}

std::vector<SaveRisk> DocumentSaving::saveAsRisks() const
{
    if (m_session.document()->isLocked() || !keepsRemovedContentWhenAppending())
        return {};
    return {SaveRisk::keepsRemovedContentInSignedFile};
}

bool DocumentSaving::keepsRemovedContentWhenAppending() const
{
    if (!appendsToSignedFile())
        return false;
    try {
        return m_session.document()->removedContentSinceOpening();
    } catch (const PDFError&) {
        // Not known: the user decides.
        return true;
    }
}

bool DocumentSaving::risksAccepted(const std::vector<SaveRisk>& risks, const std::set<SaveRisk>& accepted)
{
    for (SaveRisk risk : risks) {
        // Writing the file anew leaves nothing removed behind.
        const bool settled = accepted.count(risk)
                             || (risk == SaveRisk::keepsRemovedContentInSignedFile && accepted.count(SaveRisk::invalidatesSignatures));
        if (!settled) {
            m_saveFailure = QStringLiteral("Saving needs your agreement first.");
            return false;
        }
    }
    return true;
}

QString DocumentSaving::fileOverwrittenReason() const
{
    return m_session.hasDocument() ? m_session.document()->sourceOverwrittenReason() : QString();
}

bool DocumentSaving::writeDocument(const QString& path, const std::set<SaveRisk>& accepted)
{
    const bool append = appendsToSignedFile() && !accepted.count(SaveRisk::invalidatesSignatures);
    try {
        m_session.document()->saveToFile(path, append ? PDFSaveMethod::incrementalUpdate : PDFSaveMethod::fullRewrite);
    } catch (const TrelkError& error) {
        m_saveFailure = error.errorDescription();
        return false;
    }
    // A rewrite of the whole file holds no signatures.
    m_fileIsSigned = append;
    m_fileIsDamaged = false;
    return true;
}

bool DocumentSaving::saveInPlace(const std::set<SaveRisk>& accepted)
{
    m_saveFailure.clear();
    // A locked document has nothing readable to write: writing it would replace the file with
    // an empty or garbled one. So would the empty stand-in of a file not read (yet).
    const QString path = m_session.filePath();
    if (path.isEmpty() || m_session.document()->isLocked() || !m_session.hasDocument()) {
        m_saveFailure = path.isEmpty()                ? QStringLiteral("The document has no file yet.")
                        : !m_session.hasDocument() ? QStringLiteral("The file has not been read.")
                                                   : QStringLiteral("The document is locked.");
        return false;
    }
    if (!risksAccepted(saveInPlaceRisks(), accepted))
        return false;
    if (!fileHoldsDocument()) {
        if (!writeDocument(path, accepted))
            return false;
        rememberFileState(FileNote::written);
    }
    m_history.markSaved();
    m_session.flashStatus(QStringLiteral("Saved ") + fileName(path));
    return true;
}

bool DocumentSaving::saveAs(const QString& path, const std::set<SaveRisk>& accepted)
{
    m_saveFailure.clear();
    if (path.isEmpty() || m_session.document()->isLocked() || !m_session.hasDocument()) {
        m_saveFailure = path.isEmpty()                ? QStringLiteral("No file was chosen.")
                        : !m_session.hasDocument() ? QStringLiteral("The file has not been read.")
                                                   : QStringLiteral("The document is locked.");
        return false;
    }
    if (!risksAccepted(saveAsRisks(), accepted) || !writeDocument(path, accepted))
        return false;
    m_adoptFile(path);
    rememberFileState(FileNote::written);
    m_history.markSaved();
    m_session.flashStatus(QStringLiteral("Saved as ") + fileName(path));
    return true;
}

} // namespace trelk
