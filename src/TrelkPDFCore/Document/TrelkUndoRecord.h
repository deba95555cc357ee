#pragma once

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFPage.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <utility>
#include <variant>
#include <vector>

namespace trelk {

// An annotation named by an undo record. Besides the objects themselves it keeps where the
// annotation was when the edit was recorded: the page's index and the annotation's unique name.
// When the document has since been replaced as a whole (undo of a page operation), the objects
// belong to the replaced document; the index and the name find the same annotation in the
// document on screen.
struct TrelkAnnotationReference {
    PDFPage page;
    PDFAnnotation annotation;
    int pageIndex = -1;
    QString uniqueName;

    TrelkAnnotationReference(PDFPage onPage, PDFAnnotation theAnnotation)
        : page(std::move(onPage)), annotation(std::move(theAnnotation)), pageIndex(page.index()), uniqueName(annotation.uniqueName())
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
    // The annotation's bounds changed (moved or resized).
    struct MovedAnnotation {
        TrelkAnnotationReference annotation;
        QRectF oldBounds;
        QRectF newBounds;
    };
    // The page at this index turned by this many degrees.
    struct RotatedPage {
        int pageIndex = 0;
        int deltaDegrees = 0;
    };
    // The whole document changed: its saved bytes before and after, and the page to show after
    // undo and after redo.
    struct DocumentSnapshot {
        QByteArray beforeData;
        QByteArray afterData;
        int beforePage = 0;
        int afterPage = 0;
    };

    enum class Kind { addedAnnotations, removedAnnotation, movedAnnotation, rotatedPage, documentSnapshot };
    using Payload = std::variant<AddedAnnotations, RemovedAnnotation, MovedAnnotation, RotatedPage, DocumentSnapshot>;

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
                                           const QRectF& newBounds)
    {
        return TrelkUndoRecord(MovedAnnotation{TrelkAnnotationReference(page, annotation), oldBounds, newBounds});
    }
    static TrelkUndoRecord rotatedPage(int pageIndex, int deltaDegrees)
    {
        return TrelkUndoRecord(RotatedPage{pageIndex, deltaDegrees});
    }
    static TrelkUndoRecord documentSnapshot(QByteArray beforeData, QByteArray afterData, int beforePage, int afterPage)
    {
        return TrelkUndoRecord(DocumentSnapshot{std::move(beforeData), std::move(afterData), beforePage, afterPage});
    }

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload& payload() const { return m_payload; }
    Payload& payload() { return m_payload; }
    // The payload when the record is of that case, else null.
    template <typename Case>
    const Case* as() const { return std::get_if<Case>(&m_payload); }

private:
    explicit TrelkUndoRecord(Payload payload) : m_payload(std::move(payload)) {}
    Payload m_payload;
};

} // namespace trelk
