/*
 * Runs a session's page commands. Each first checks refuseDocumentCommand, then most go through
 * performPageMutation: it wraps the change in a recorded document edit, takes it back when nothing
 * changed, pushes a page-edit record, finishes the change in the session, lays the view out again,
 * moves to the target page and reports on the status line. Rotating a single page is the
 * exception: it rotates directly and pushes a rotated-page record through the session. Merging
 * reads the other PDF first with readPDFToMerge.
 */
#include "Document/DocumentPageCommands.h"

#include "Document/DocumentHistory.h"
#include "Document/DocumentNavigation.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "PDF/PDFError.h"

#include <QFileInfo>

#include <algorithm>
#include <set>
#include <utility>

namespace trelk {

DocumentPageCommands::DocumentPageCommands(TrelkDocumentSession& session, DocumentNavigation& navigation,
                                           DocumentHistory& history, std::function<void(bool recountsMarks)> finishChange)
    : m_session(session)
    , m_navigation(navigation)
    , m_history(history)
    , m_finishChange(std::move(finishChange))
{
}

bool DocumentPageCommands::refuseDocumentCommand()
{
    // Refused while the document is still being read, with the session's message saying so.
    if (!m_session.hasDocument()) {
        m_session.flashStatus(m_session.stillBeingReadMessage());
        return true;
    }
    // True means refused; only a locked document is refused from here on.
    if (!m_session.document()->isLocked())
        return false;
    m_session.flashStatus(TrelkDocumentSession::lockedDocumentMessage());
    return true;
}

bool DocumentPageCommands::performPageMutation(const QString& description, const QString& failureDescription,
                                               const PageMutation& mutate, bool movesMarks)
{
    PDFDocument& document = *m_session.document();
    // The page shown before the change, kept in the record so that undo returns to it.
    const int beforePage = m_navigation.currentPageIndex();
    PageMutationOutcome outcome;
    quint64 edit = 0;
    QString cause;
    try {
        // The document changes in place; the edit keeps what it takes to revert it exactly.
        edit = document.recordEdit([&] { outcome = mutate(document); });
    } catch (const PDFError& error) {
        // The mutation may have filled in the outcome before it threw, so the outcome is forced to
        // no change.
        outcome.changed = false;
        cause = TrelkError::causeOf(error);
    }
    if (!outcome.changed) {
        // Nothing happened (anything half done is taken back): nothing to record, nothing to save.
        try {
            // A revert only when recordEdit returned an edit.
            if (edit != 0)
                document.revertEdit(edit);
        } catch (const PDFError&) {
            // The change changed nothing the user asked for: what is left of it stays.
        }
        // An empty failure description fails silently; otherwise the cause, when there is one,
        // follows it after a space.
        if (!failureDescription.isEmpty())
            m_session.flashStatus(cause.isEmpty() ? failureDescription : failureDescription + QLatin1Char(' ') + cause);
        return false;
    }
    // Without a target from the command, the current page stays shown.
    const int target = outcome.targetPage.value_or(m_navigation.currentPageIndex());
    if (edit != 0) {
        // The record holds the edit and the page before and after, for undo and redo to show.
        m_history.pushPageEdit(TrelkUndoRecord::pageEdit(edit, beforePage, target));
    } else {
        // A change with no edit to record still makes the document dirty until saved.
        m_history.markUnrecordedChange(false);
        // Without a record the change still stands, and the redo records no longer fit the document.
        m_history.forgetRedo();
    }
    // Only commands that add or remove pages can change the number of pending marks.
    m_finishChange(movesMarks);
    // The pages changed in place: the view lays them out again before it goes to the target.
    if (DocumentPageView* view = m_session.pageView())
        view->layoutDocumentView();
    // goToPage tells the observers and keeps the selection when it includes the target.
    m_navigation.goToPage(target);
    // Indices of removed pages now name the pages that moved up, which nobody chose: the page
    // shown is the selection.
    if (outcome.removesSelectedPages && m_navigation.selectedPageIndices() != std::set<int>{m_navigation.currentPageIndex()})
        m_session.setSelectedPageIndices({m_navigation.currentPageIndex()});
    // The command's own description, as merging gives, wins over the fixed one.
    m_session.flashStatus(outcome.description.value_or(description));
    return true;
}

void DocumentPageCommands::rotateCurrentOrSelectedPages(int deltaDegrees)
{
    if (refuseDocumentCommand())
        return;
    const std::set<int> targets = m_navigation.selectedOrCurrentPages();
    // A single page is rotated directly and recorded as a rotation, which undo reverts by the
    // negated angle.
    if (targets.size() == 1) {
        const int index = *targets.begin();
        if (!PDFDocumentEngine::rotatePage(*m_session.document(), index, deltaDegrees)) {
            m_session.flashStatus(QStringLiteral("Could not rotate the page."));
            return;
        }
        m_session.pushUndo(TrelkUndoRecord::rotatedPage(index, deltaDegrees));
        if (DocumentPageView* view = m_session.pageView())
            view->layoutDocumentView();
        m_session.flashStatus(deltaDegrees >= 0 ? QStringLiteral("Rotated page right 90°") : QStringLiteral("Rotated page left 90°"));
        return;
    }
    const QString description = QStringLiteral("Rotated %1 pages").arg(targets.size());
    performPageMutation(description, QStringLiteral("Could not rotate the pages."), [&](PDFDocument& document) {
        bool rotated = false;
        // The rotation is called before the ||, so every page is rotated even after one succeeded;
        // the command changed something when any page turned.
        for (int index : targets)
            rotated = PDFDocumentEngine::rotatePage(document, index, deltaDegrees) || rotated;
        return PageMutationOutcome{rotated, m_navigation.currentPageIndex()};
    }, false);
}

void DocumentPageCommands::duplicateCurrentPage()
{
    if (refuseDocumentCommand())
        return;
    // One-based for the messages.
    const int pageNumber = m_navigation.currentPageIndex() + 1;
    performPageMutation(QStringLiteral("Duplicated page %1").arg(pageNumber),
                        QStringLiteral("Could not duplicate page %1.").arg(pageNumber), [&](PDFDocument& document) {
                            // The copy becomes the page shown.
                            const std::optional<int> copyIndex = PDFDocumentEngine::duplicatePage(document, m_navigation.currentPageIndex());
                            return PageMutationOutcome{copyIndex.has_value(), copyIndex};
                        });
}

void DocumentPageCommands::deleteSelectedOrCurrentPage()
{
    if (refuseDocumentCommand())
        return;
    const std::set<int> targets = m_navigation.selectedOrCurrentPages();
    const int count = static_cast<int>(targets.size());
    // Example: deleting all 3 pages of a 3-page document leaves 0, so it is refused.
    if (m_session.document()->pageCount() - count < 1) {
        m_session.flashStatus(QStringLiteral("Cannot delete the only remaining page."));
        return;
    }
    const QString description = count == 1 ? QStringLiteral("Deleted page") : QStringLiteral("Deleted %1 pages").arg(count);
    const QString failure = count == 1 ? QStringLiteral("Could not delete the page.") : QStringLiteral("Could not delete the pages.");
    performPageMutation(description, failure, [&](PDFDocument& document) {
        const bool removed = PDFDocumentEngine::deletePages(document, targets, true);
        // The current index is clamped into the pages left: current 4 with 3 pages left shows
        // index 2.
        return PageMutationOutcome{removed, std::max(0, std::min(document.pageCount() - 1, m_navigation.currentPageIndex())), std::nullopt, true};
    });
}

void DocumentPageCommands::insertBlankPageAfterCurrent()
{
    if (refuseDocumentCommand())
        return;
    performPageMutation(QStringLiteral("Inserted blank page"), QStringLiteral("Could not insert a blank page."),
                        [&](PDFDocument& document) {
                            // The new page becomes the page shown.
                            const std::optional<int> index = PDFDocumentEngine::insertBlankPage(document, m_navigation.currentPageIndex());
                            return PageMutationOutcome{index.has_value(), index};
                        });
}

void DocumentPageCommands::mergeExternalPDF(const QString& path)
{
    if (refuseDocumentCommand())
        return;
    const MergeSource source = readPDFToMerge(path);
    if (!source.document) {
        m_session.flashStatus(source.failureMessage);
        return;
    }
    // The pages go in after the current page.
    mergeDocument(*source.document, QFileInfo(path).fileName(), m_navigation.currentPageIndex());
}

DocumentPageCommands::MergeSource DocumentPageCommands::readPDFToMerge(const QString& path)
{
    MergeSource source;
    QString cause;
    try {
        // A file that cannot be opened gives its error's description as the cause.
        source.document = PDFDocument::openFile(path);
    } catch (const TrelkError& error) {
        cause = error.errorDescription();
    }
    // A document with no pages is no source; the cause says whether it is locked, damaged or just
    // empty.
    if (source.document && source.document->pageCount() <= 0) {
        if (source.document->isLocked())
            cause = QStringLiteral("It is password-protected.");
        else if (source.document->wasRepaired())
            cause = QStringLiteral("The file is damaged and no page could be recovered from it.");
        else
            cause = QStringLiteral("It has no pages.");
        source.document.reset();
    }
    if (!source.document)
        source.failureMessage = QStringLiteral("Could not open PDF to merge. ") + cause;
    return source;
}

bool DocumentPageCommands::mergeDocument(PDFDocument& source, const QString& sourceName, int after)
{
    // Checked again since it can be called directly as well as from mergeExternalPDF.
    if (refuseDocumentCommand())
        return false;
    // No fixed description: the outcome gives one with the number of pages merged.
    return performPageMutation(QString(), QStringLiteral("Could not merge the pages of %1.").arg(sourceName), [&](PDFDocument& document) {
        const int inserted = PDFDocumentEngine::mergeDocument(source, document, after);
        // The pages copied, not those the file has: one that cannot be copied is not counted.
        const QString description =
            QStringLiteral("Merged %1 page%2 from %3").arg(inserted).arg(inserted == 1 ? QString() : QStringLiteral("s"), sourceName);
        // No page copied is a failure. The target is the first merged page, clamped into range:
        // after 2 shows index 3.
        return PageMutationOutcome{inserted > 0, std::min(document.pageCount() - 1, after + 1), description};
    });
}

void DocumentPageCommands::reorderPage(int from, int to)
{
    // Moving a page onto itself does nothing and says nothing.
    if (from == to)
        return;
    if (refuseDocumentCommand())
        return;
    // Positions in the messages are one-based.
    performPageMutation(QStringLiteral("Moved page %1 to position %2").arg(from + 1).arg(to + 1),
                        QStringLiteral("Could not move page %1.").arg(from + 1), [&](PDFDocument& document) {
                            const bool moved = PDFDocumentEngine::reorderPage(document, from, to);
                            // The moved page, now at `to`, is shown.
                            return PageMutationOutcome{moved, to};
                        }, false);
}

} // namespace trelk
