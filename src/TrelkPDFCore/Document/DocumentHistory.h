#pragma once

#include "Document/TrelkUndoRecord.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFPage.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

class DocumentNavigation;
class PDFDocument;
class TrelkDocumentSession;

// The undo and redo histories of a session's document, and whether the document is as it was
// saved: states of the document are numbered as it changes, records keep the numbers they move
// between. Undoing and redoing a record changes the document in place. Main thread only.
class DocumentHistory {
public:
    struct Hooks {
        // The count of pending redaction marks went up or down by the given number as records were
        // pushed or played; or may have changed in any way (recount).
        std::function<void(int change)> countPendingMarks;
        std::function<void()> recountPendingMarks;
        // Brings back a document a record holds, as a step of the history, showing the page at
        // the given index.
        std::function<void(std::shared_ptr<PDFDocument> document, int targetPage)> bringBackDocument;
    };

    // `session` gives the document and the page view, `navigation` shows the pages a step leads to.
    // Both must outlive this.
    DocumentHistory(const TrelkDocumentSession& session, DocumentNavigation& navigation, Hooks hooks);

    const std::vector<TrelkUndoRecord>& undoStack() const { return m_undoStack; }
    const std::vector<TrelkUndoRecord>& redoStack() const { return m_redoStack; }
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }

    // See TrelkDocumentSession::isDirty and setDirty.
    bool isDirty() const { return m_documentState != m_savedState; }
    void setDirty(bool dirty);
    // The document as it is now is the saved one.
    void markSaved();

    // Pushes the record of the edit just made, which leads to a new state of the document, and
    // lets go of the redo history; the count of pending marks follows what the record says.
    void push(TrelkUndoRecord record);
    // Pushes the record of a page edit: pages were added or removed, so the marks are counted by
    // the session.
    void pushPageEdit(TrelkUndoRecord record);
    // A replacement of the document in the same event as the newest push is that record's change
    // (set from the push to the end of its event); any other change ends this.
    void setNewestRecordTakesReplacement(bool takes) { m_newestRecordTakesChange = takes; }
    // The document changed in a way no record holds, unless it is a replacement that joins the
    // record just pushed. Undo and redo keep such a change, so it stays dirty until saved.
    void markUnrecordedChange(bool isReplacement);
    // A change stands that the redo records do not fit.
    void forgetRedo() { m_redoStack.clear(); }

    // What a step did: whether the record was applied, and if not, why when the document said so.
    struct StepOutcome {
        bool applied = false;
        QString failureCause;
    };
    // Undoes or redoes the newest record: none when there is nothing to step. A record that no
    // longer fits the document changes nothing and leaves both histories, and the document is dirty
    // until saved.
    std::optional<StepOutcome> step(bool isUndo);

    // Drops from both histories what names these annotations (by unique name): steps of them alone
    // go, steps of several lose them. Only the steps that apply to the document shown: those past a
    // replacement of the document apply to another one.
    void forgetAnnotations(const std::set<QString>& uniqueNames);

private:
    // Gives the record the states it moves between: the present one and a new one it leads to.
    void enterRecordedState(TrelkUndoRecord& record);
    // Reverts (undo) or applies again (redo) a record; false when it no longer fits the document.
    // Throws PDFError, saying why, when an edit recorded in the document cannot be applied.
    bool applyRecord(TrelkUndoRecord& record, bool isUndo);
    void applyRecordedEdit(quint64 edit, bool isUndo);
    // The referenced annotation on its page in the document, or null.
    PDFAnnotation findReferenced(const TrelkAnnotationReference& reference) const;
    bool removeFromPage(PDFPage& page, const PDFAnnotation& annotation);
    bool addToPage(PDFPage& page, PDFAnnotation annotation);
    PDFDocument& document() const;

    const TrelkDocumentSession& m_session;
    DocumentNavigation& m_navigation;
    Hooks m_hooks;
    std::vector<TrelkUndoRecord> m_undoStack;
    std::vector<TrelkUndoRecord> m_redoStack;
    // 0 is no state at all: a saved state that no undo or redo can bring back.
    quint64 m_documentState = 1;
    quint64 m_savedState = 1;
    quint64 m_lastStateNumber = 1;
    bool m_newestRecordTakesChange = false;
};

} // namespace trelk
