#pragma once

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <QRectF>
#include <QString>

#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace trelk {

class TrelkDocumentSession;

// An annotation named by an undo record: the index of its page and its unique name (/NM), which
// every annotation has from the moment the document is opened or the annotation is added. Records
// never hold handles, so they name the same annotation in whatever state the document is in when
// they are applied, and keep no document alive.
struct TrelkAnnotationReference {
    int pageIndex = -1;
    QString uniqueName;

    TrelkAnnotationReference(const PDFPage& page, const PDFAnnotation& annotation)
        : pageIndex(page.index()), uniqueName(annotation.uniqueName())
    {
    }
};

// One edit in a session's undo history. Records are made right after the edit they describe.
class TrelkUndoRecord {
public:
    // These annotations were added to these pages, in this order.
    struct AddedAnnotations {
        std::vector<TrelkAnnotationReference> annotations;
    };
    // This annotation was removed from this page.
    struct RemovedAnnotation {
        TrelkAnnotationReference annotation;
    };
    // The annotation's bounds changed (moved or resized). `edit`, when not 0, is the document's
    // record of the change (PDFDocument::recordAnnotationEdit), which undo reverts exactly, look and
    // all; without one, undo and redo set the bounds again.
    struct MovedAnnotation {
        TrelkAnnotationReference annotation;
        QRectF oldBounds;
        QRectF newBounds;
        quint64 edit = 0;
    };
    // The page at this index turned by this many degrees.
    struct RotatedPage {
        int pageIndex = 0;
        int deltaDegrees = 0;
    };
    // The document changed as a whole, and the page to show after undo and after redo. One of:
    // - a page command changed the document in place: `pageEdit` names the edit, which the
    //   document itself can revert and apply again (no copy of anything);
    // - the document was replaced by another (compression, burnt-in redactions): both document
    //   objects are kept, each with the edits recorded on it, so that undo and redo swap them and
    //   the records on either side keep fitting.
    struct DocumentSnapshot {
        int beforePage = 0;
        int afterPage = 0;
        quint64 pageEdit = 0;
        std::shared_ptr<PDFDocument> beforeDocument;
        std::shared_ptr<PDFDocument> afterDocument;
    };
    // Form fields filled in (text, check boxes, radio buttons, choices): the document's recorded edit.
    struct FormFieldEdit {
        quint64 edit = 0;
    };
    // The document information and its XMP metadata changed (edited or stripped): the recorded edit.
    struct MetadataEdit {
        quint64 edit = 0;
    };

    enum class Kind { addedAnnotations, removedAnnotation, movedAnnotation, rotatedPage, documentSnapshot, formFieldEdit, metadataEdit };
    using Payload = std::variant<AddedAnnotations, RemovedAnnotation, MovedAnnotation, RotatedPage, DocumentSnapshot, FormFieldEdit,
                                 MetadataEdit>;

    static TrelkUndoRecord addedAnnotations(const std::vector<std::pair<PDFPage, PDFAnnotation>>& annotations)
    {
        AddedAnnotations payload;
        for (const auto& [page, annotation] : annotations)
            payload.annotations.emplace_back(page, annotation);
        return TrelkUndoRecord(std::move(payload));
    }
    static TrelkUndoRecord removedAnnotation(const PDFPage& page, const PDFAnnotation& annotation)
    {
        return TrelkUndoRecord(RemovedAnnotation{TrelkAnnotationReference(page, annotation)});
    }
    static TrelkUndoRecord movedAnnotation(const PDFPage& page, const PDFAnnotation& annotation, const QRectF& oldBounds,
                                           const QRectF& newBounds, quint64 edit = 0)
    {
        return TrelkUndoRecord(MovedAnnotation{TrelkAnnotationReference(page, annotation), oldBounds, newBounds, edit});
    }
    static TrelkUndoRecord rotatedPage(int pageIndex, int deltaDegrees)
    {
        return TrelkUndoRecord(RotatedPage{pageIndex, deltaDegrees});
    }
    // A page command made in place, recorded by PDFDocument::recordEdit.
    static TrelkUndoRecord pageEdit(quint64 editIdentifier, int beforePage, int afterPage)
    {
        return TrelkUndoRecord(DocumentSnapshot{beforePage, afterPage, editIdentifier, {}, {}});
    }
    // The document `before` was replaced by `after` (applying compression, burning in redactions).
    static TrelkUndoRecord documentReplacement(std::shared_ptr<PDFDocument> before, std::shared_ptr<PDFDocument> after,
                                               int beforePage, int afterPage)
    {
        return TrelkUndoRecord(DocumentSnapshot{beforePage, afterPage, 0, std::move(before), std::move(after)});
    }
    static TrelkUndoRecord formFieldEdit(quint64 editIdentifier) { return TrelkUndoRecord(FormFieldEdit{editIdentifier}); }
    static TrelkUndoRecord metadataEdit(quint64 editIdentifier) { return TrelkUndoRecord(MetadataEdit{editIdentifier}); }

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload& payload() const { return m_payload; }
    Payload& payload() { return m_payload; }
    // The payload when the record is of that case, else null.
    template <typename Case>
    const Case* as() const { return std::get_if<Case>(&m_payload); }

    // The states of the document, as its session numbers them, that undoing and redoing this record
    // bring back; the session's history sets them when it records the edit. Whatever the kind of
    // edit, the document is as it was saved exactly when its state is the one it had when saved.
    quint64 stateBefore() const { return m_stateBefore; }
    quint64 stateAfter() const { return m_stateAfter; }

private:
    friend class DocumentHistory;
    explicit TrelkUndoRecord(Payload payload) : m_payload(std::move(payload)) {}
    Payload m_payload;
    quint64 m_stateBefore = 0;
    quint64 m_stateAfter = 0;
};

} // namespace trelk
