#pragma once

#include "Files/FileFingerprint.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

class DocumentHistory;
class PDFDocument;
class TrelkDocumentSession;

// What writing over the document's own file would do that the user must agree to first.
enum class SaveRisk {
    // Another program changed the file's bytes since this session read or last saved it.
    overwritesOtherChanges,
    // Another program deleted the file (or moved it away) since this session read or last saved it.
    recreatesRemovedFile,
    // The file was damaged: the engine's repaired reading of it would replace it.
    replacesDamagedFile,
    // The document has no pages: an empty document would replace the file.
    writesNoPages,
    // The file is signed and the changes cannot be appended to its signed bytes: the file is
    // written anew, without its signatures. Accepted instead of keepsRemovedContentInSignedFile,
    // the same: what the user removed is then gone from the file.
    invalidatesSignatures,
    // The file is signed and the user removed something its signed bytes hold (a page, a note,
    // metadata, a form value): appended to those bytes, the changes keep the signatures valid, and
    // anyone with the file can still recover what was removed. Accepting it appends; accepting
    // invalidatesSignatures instead writes the file anew.
    keepsRemovedContentInSignedFile,
};

// Writing a session's document to its file or another one, and what the session knows of its
// file: what it held when last read or written, whether it was damaged, whether it is signed. Files
// are written atomically; a failed write gives false, changes nothing and leaves its cause in plain
// words in saveFailure(). Main thread only.
class DocumentSaving {
public:
    // `session` and `history` must outlive this. `adoptFile` makes the file at the path the
    // session's file after Save As wrote it, telling nobody.
    DocumentSaving(TrelkDocumentSession& session, DocumentHistory& history, std::function<void(const QString& path)> adoptFile);

    // See TrelkDocumentSession.
    std::vector<SaveRisk> saveInPlaceRisks() const;
    QString fileOverwrittenReason() const;
    bool saveInPlace(const std::set<SaveRisk>& accepted);
    std::vector<SaveRisk> saveAsRisks() const;
    bool saveAs(const QString& path, const std::set<SaveRisk>& accepted);
    QString saveFailure() const { return m_saveFailure; }
    bool isFileDamaged() const { return m_fileIsDamaged; }

    // Takes note of the file the document was just read from: what it holds, whether it was
    // damaged, whether it is signed.
    void takeNoteOfFileRead();
    // Takes note of the file just named as the document's file.
    void takeNoteOfFileAssigned();

private:
    // How the session knows what its file holds: it read the document from it, wrote the document
    // to it, or was told that it is the document's file.
    enum class FileNote { read, written, assigned };
    // Takes note of what the session's file holds.
    void rememberFileState(FileNote note);
    // The file holds the document as it is now.
    bool fileHoldsDocument() const;
    // What became of the file since this session last read or wrote it.
    FileFingerprint::Change fileChange() const;
    // Whether a save can append to the signed bytes of the file.
    bool appendsToSignedFile() const;
    // Whether appending would keep in the file what the user removed from the document.
    bool keepsRemovedContentWhenAppending() const;
    // Whether the risks are all accepted; otherwise sets m_saveFailure.
    bool risksAccepted(const std::vector<SaveRisk>& risks, const std::set<SaveRisk>& accepted);
    // Writes the document to `path`: appended to the signed bytes unless the user chose to write
    // the file anew (`accepted` holds invalidatesSignatures). On failure sets m_saveFailure.
    bool writeDocument(const QString& path, const std::set<SaveRisk>& accepted);

    TrelkDocumentSession& m_session;
    DocumentHistory& m_history;
    std::function<void(const QString& path)> m_adoptFile;
    // The file as this session last read or wrote it, to tell when another program changed it;
    // looking takes note of a new stamp on the same bytes.
    mutable std::optional<FileFingerprint> m_fileFingerprint;
    // The document and its revision that the file holds; the file holds something else while the
    // document is gone, repaired, or changed since.
    std::weak_ptr<const PDFDocument> m_fileDocument;
    quint64 m_fileRevision = 0;
    bool m_fileIsDamaged = false;
    // The file carries signatures that a rewrite of the whole file would break, over the bytes that
    // this document was read from.
    bool m_fileIsSigned = false;
    std::weak_ptr<const PDFDocument> m_signedDocument;
    QString m_saveFailure;
};

} // namespace trelk
