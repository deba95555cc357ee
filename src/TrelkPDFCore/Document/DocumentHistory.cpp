/*
 * Keeps the undo and redo stacks of a session's document and numbers the document's states, so
 * that being dirty is just the present state number differing from the saved one. push and
 * pushPageEdit give each record the present number and a fresh one, then drop the redo stack. step
 * takes the newest record off one stack and applies it in reverse or again. On success the record
 * goes onto the other stack and its stored number becomes the present state; on failure the record
 * is dropped and the document stays dirty until saved. The count of pending redaction marks is
 * kept through the hooks, and forgetAnnotations prunes records that name given annotations.
 */
#include "Document/DocumentHistory.h"

#include "Annotations/TrelkAnnotationKinds.h"
#include "Document/DocumentNavigation.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFError.h"

#include <algorithm>
#include <utility>

namespace trelk {

DocumentHistory::DocumentHistory(const TrelkDocumentSession& session, DocumentNavigation& navigation, Hooks hooks)
    : m_session(session)
    , m_navigation(navigation)
    , m_hooks(std::move(hooks))
{
}

PDFDocument& DocumentHistory::document() const
{
    return *m_session.document();
}

void DocumentHistory::setDirty(bool dirty)
{
    m_newestRecordTakesChange = false;
    // State numbers start at 1 and only grow, so a saved state of 0 matches no state:
    // setDirty(true) keeps the document dirty until markSaved or setDirty(false).
    m_savedState = dirty ? 0 : m_documentState;
}

void DocumentHistory::markSaved()
{
    m_newestRecordTakesChange = false;
    m_savedState = m_documentState;
}

void DocumentHistory::markUnrecordedChange(bool isReplacement)
{
    // The flag is cleared whatever happens. Only a replacement arriving while it was set joins the
    // newest record and keeps the state number; any other change, or a second replacement, takes a
    // fresh number.
    if (std::exchange(m_newestRecordTakesChange, false) && isReplacement)
        return;
    // Undo and redo keep this change: none of the states they lead to is the saved one any more.
    m_documentState = ++m_lastStateNumber;
    m_savedState = 0;
}

void DocumentHistory::enterRecordedState(TrelkUndoRecord& record)
{
    // Example: present state 4, last number 6: the record moves from 4 to 7, and 7 becomes the
    // present state.
    record.m_stateBefore = m_documentState;
    m_documentState = ++m_lastStateNumber;
    record.m_stateAfter = m_documentState;
}

void DocumentHistory::push(TrelkUndoRecord record)
{
    // The record says what changed, so the count of pending marks follows it without a recount.
    // Form field and metadata edits change no annotation list: the count stays.
    int markChange = 0;
    bool recount = false;
    // The edit was just made, so the added annotations are on their pages and are found through
    // their references.
    if (const auto* added = record.as<TrelkUndoRecord::AddedAnnotations>()) {
        for (const TrelkAnnotationReference& reference : added->annotations) {
            if (PDFRedactionEngine::isPendingRedactionMark(findReferenced(reference)))
                ++markChange;
        }
    } else if (const auto* removed = record.as<TrelkUndoRecord::RemovedAnnotation>()) {
        // A removed annotation is no longer on a page; the document finds it among its removed
        // annotations by unique name.
        if (PDFRedactionEngine::isPendingRedactionMark(document().removedAnnotation(removed->annotation.uniqueName)))
            --markChange;
    } else if (record.as<TrelkUndoRecord::DocumentSnapshot>()) {
        // A document snapshot can change marks in any way, so no change can be derived from it.
        recount = true;
    }
    enterRecordedState(record);
    m_undoStack.push_back(std::move(record));
    // The new state lies on no redo path, so those records no longer lead anywhere.
    m_redoStack.clear();
    // The hooks run only after the record is on the stack and the state is entered.
    if (recount)
        m_hooks.recountPendingMarks();
    else
        m_hooks.countPendingMarks(markChange);
}

void DocumentHistory::pushPageEdit(TrelkUndoRecord record)
{
    // Page edits take no mark counting here; the session counts the marks after the change.
    m_newestRecordTakesChange = false;
    enterRecordedState(record);
    m_undoStack.push_back(std::move(record));
    m_redoStack.clear();
}

std::optional<DocumentHistory::StepOutcome> DocumentHistory::step(bool isUndo)
{
    std::vector<TrelkUndoRecord>& from = isUndo ? m_undoStack : m_redoStack;
    std::vector<TrelkUndoRecord>& to = isUndo ? m_redoStack : m_undoStack;
    if (from.empty())
        return std::nullopt;
    // The record leaves its stack before it is applied, so a record that fails is in neither stack
    // afterwards.
    TrelkUndoRecord record = std::move(from.back());
    from.pop_back();
    m_newestRecordTakesChange = false;
    StepOutcome outcome;
    try {
        // A PDFError from applying a recorded document edit ends as a failure, with its cause
        // given to the caller.
        outcome.applied = applyRecord(record, isUndo);
    } catch (const PDFError& error) {
        outcome.failureCause = TrelkError::causeOf(error);
    }
    if (outcome.applied) {
        // Example: saved at 4, a record 4→5 is pushed, then undone: the state is 4 again, equal to
        // the saved one, so the document is clean.
        m_documentState = isUndo ? record.m_stateBefore : record.m_stateAfter;
        to.push_back(std::move(record));
    } else {
        // The history no longer leads back to the saved state: dirty until saved.
        markUnrecordedChange(false);
    }
    return outcome;
}

bool DocumentHistory::applyRecord(TrelkUndoRecord& record, bool isUndo)
{
    auto& payload = record.payload();
    if (auto* added = std::get_if<TrelkUndoRecord::AddedAnnotations>(&payload)) {
        // Every annotation is found first, so that a record that no longer fits changes nothing.
        std::vector<std::pair<PDFPage, PDFAnnotation>> found;
        for (const TrelkAnnotationReference& reference : added->annotations) {
            const PDFPage page = document().pageAtIndex(reference.pageIndex);
            // On undo the added annotations are still on their pages; on redo they are found among
            // the document's removed annotations.
            const PDFAnnotation annotation = isUndo ? findReferenced(reference) : document().removedAnnotation(reference.uniqueName);
            if (!page || !annotation)
                return false;
            found.emplace_back(page, annotation);
        }
        // Removed last first, so that each goes back to its own place when added again in order.
        if (isUndo)
            std::reverse(found.begin(), found.end());
        for (auto& [page, annotation] : found) {
            if (!(isUndo ? removeFromPage(page, annotation) : addToPage(page, annotation)))
                return false;
        }
        return true;
    }
    if (auto* removed = std::get_if<TrelkUndoRecord::RemovedAnnotation>(&payload)) {
        const TrelkAnnotationReference& reference = removed->annotation;
        PDFPage page = document().pageAtIndex(reference.pageIndex);
        // The roles are the reverse of an added record: undo brings the annotation back, redo
        // removes it again.
        const PDFAnnotation annotation = isUndo ? document().removedAnnotation(reference.uniqueName) : findReferenced(reference);
        if (!page || !annotation)
            return false;
        return isUndo ? addToPage(page, annotation) : removeFromPage(page, annotation);
    }
    if (auto* moved = std::get_if<TrelkUndoRecord::MovedAnnotation>(&payload)) {
        PDFAnnotation annotation = findReferenced(moved->annotation);
        if (!annotation)
            return false;
        // A move recorded as a document edit is reverted or reapplied whole; the annotation must
        // still be found first.
        if (moved->edit != 0) {
            applyRecordedEdit(moved->edit, isUndo);
            return true;
        }
        try {
            // Undo puts back the old bounds, redo the new ones.
            TrelkAnnotationKinds::setBounds(annotation, isUndo ? moved->oldBounds : moved->newBounds);
        } catch (const PDFError&) {
            return false;
        }
        return true;
    }
    if (auto* rotated = std::get_if<TrelkUndoRecord::RotatedPage>(&payload)) {
        // Undo rotates by the negated delta: a +90 rotation is undone by -90. The view lays the
        // pages out again afterwards.
        if (!PDFDocumentEngine::rotatePage(document(), rotated->pageIndex, isUndo ? -rotated->deltaDegrees : rotated->deltaDegrees))
            return false;
        if (DocumentPageView* view = m_session.pageView())
            view->layoutDocumentView();
        return true;
    }
    if (auto* snapshot = std::get_if<TrelkUndoRecord::DocumentSnapshot>(&payload)) {
        const int target = isUndo ? snapshot->beforePage : snapshot->afterPage;
        // A page edit in place: pages may have come or gone, so the marks are counted again and
        // the target page is shown, clamped into range.
        if (snapshot->pageEdit != 0) {
            applyRecordedEdit(snapshot->pageEdit, isUndo);
            m_hooks.recountPendingMarks();
            m_navigation.showPageAfterPageEdit(target);
            return true;
        }
        // A copy of the shared pointer: the record keeps its document for a later step the other
        // way.
        std::shared_ptr<PDFDocument> replacement = isUndo ? snapshot->beforeDocument : snapshot->afterDocument;
        if (!replacement)
            return false;
        // The very document that was there comes back, exactly as it was: every edit made on it
        // since is recorded on its own and was undone before this record's turn came.
        m_hooks.bringBackDocument(std::move(replacement), target);
        return true;
    }
    if (const auto* form = std::get_if<TrelkUndoRecord::FormFieldEdit>(&payload)) {
        applyRecordedEdit(form->edit, isUndo);
        return true;
    }
    if (const auto* metadata = std::get_if<TrelkUndoRecord::MetadataEdit>(&payload)) {
        applyRecordedEdit(metadata->edit, isUndo);
        return true;
    }
    // A payload of no kind handled here fails the step.
    return false;
}

void DocumentHistory::applyRecordedEdit(quint64 edit, bool isUndo)
{
    // Either call may throw PDFError, which step catches.
    if (isUndo)
        document().revertEdit(edit);
    else
        document().reapplyEdit(edit);
}

PDFAnnotation DocumentHistory::findReferenced(const TrelkAnnotationReference& reference) const
{
    // Under the histories' stack discipline the pages are where they were when the edit was
    // recorded, so the index names the same page.
    const PDFPage page = document().pageAtIndex(reference.pageIndex);
    // An empty unique name finds nothing.
    if (!page || reference.uniqueName.isEmpty())
        return {};
    return page.annotationWithUniqueName(reference.uniqueName);
}

bool DocumentHistory::removeFromPage(PDFPage& page, const PDFAnnotation& annotation)
{
    // The kind is read before the removal; the count drops only once the removal succeeded.
    const bool isMark = PDFRedactionEngine::isPendingRedactionMark(annotation);
    try {
        if (!page.removeAnnotation(annotation))
            return false;
    } catch (const PDFError&) {
        return false;
    }
    if (isMark)
        m_hooks.countPendingMarks(-1);
    return true;
}

bool DocumentHistory::addToPage(PDFPage& page, PDFAnnotation annotation)
{
    try {
        if (!page.addAnnotation(annotation))
            return false;
    } catch (const PDFError&) {
        return false;
    }
    // The count rises only once the annotation is on the page.
    if (PDFRedactionEngine::isPendingRedactionMark(annotation))
        m_hooks.countPendingMarks(1);
    return true;
}

void DocumentHistory::forgetAnnotations(const std::set<QString>& uniqueNames)
{
    // A reference matches when its unique name is in the set.
    const auto names = [&](const TrelkAnnotationReference& reference) { return uniqueNames.count(reference.uniqueName) > 0; };
    for (std::vector<TrelkUndoRecord>* history : {&m_undoStack, &m_redoStack}) {
        // From the step that comes next back to a replacement of the document.
        for (auto it = history->end(); it != history->begin();) {
            --it;
            TrelkUndoRecord::Payload& payload = it->payload();
            // A whole-document snapshot (no page edit) ends the walk: older records apply to the
            // document it replaced.
            if (const auto* snapshot = std::get_if<TrelkUndoRecord::DocumentSnapshot>(&payload); snapshot && snapshot->pageEdit == 0)
                break;
            bool forget = false;
            if (auto* added = std::get_if<TrelkUndoRecord::AddedAnnotations>(&payload)) {
                // A record of several annotations loses just the named ones and goes only when
                // none is left.
                std::erase_if(added->annotations, names);
                forget = added->annotations.empty();
            } else if (const auto* removed = std::get_if<TrelkUndoRecord::RemovedAnnotation>(&payload)) {
                forget = names(removed->annotation);
            } else if (const auto* moved = std::get_if<TrelkUndoRecord::MovedAnnotation>(&payload)) {
                forget = names(moved->annotation);
            }
            if (forget)
                it = history->erase(it);
        }
    }
}

} // namespace trelk
