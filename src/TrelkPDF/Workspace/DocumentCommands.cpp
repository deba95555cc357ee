/*
 * Runs the commands that rework a tab's document. A background command checks its session, sets
 * its own flag through beginBackgroundCommand, captures what the worker needs, shows a progress
 * line and starts a job on m_work. The job's worker turns bytes into a DocumentOutcome or a
 * CheckedSource, and its completion clears the flag and the progress line before acting on the
 * result. noteRunning records each job in m_running, keyed by the address of its flag, until
 * endBackgroundCommand; closing and quitting read that map to wait, stop or refuse. Merge and
 * burn-in compare the document pointer and revision taken at the start, so edits made meanwhile
 * are kept.
 */
#include "Workspace/DocumentCommands.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Workspace/RunningCommandQuestion.h"
#include "Workspace/WorkspaceJob.h"
#include "Workspace/WorkspaceTabs.h"
#include "Workspace/WorkspaceText.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace trelk {

using WorkspaceText::deletingPathExtension;
using WorkspaceText::errorCause;
using WorkspaceText::errorDescription;
using WorkspaceText::fileName;
using WorkspaceText::folderOf;
using WorkspaceText::pdfFilter;
using WorkspaceText::plural;

namespace {

// A progress text on the session's status line stays until the work ends.
void showProgress(TrelkDocumentSession* session, const QString& text)
{
    // clearProgress later compares the status line against this same string, so each command
    // passes one text to both calls.
    session->setStatusMessage(text);
}

// Clears only while the status line still shows this exact text, so a newer message set meanwhile
// stays; a null session (its tab closed) is skipped.
void clearProgress(TrelkDocumentSession* session, const QString& text)
{
    if (session && session->statusMessage() == text)
        session->setStatusMessage(std::nullopt);
}


// What a worker hands back: the bytes it made, or why it could not (the error's description and
// its cause).
struct DocumentOutcome {
    // The PDF bytes the worker produced; left empty when it failed.
    QByteArray data;
    // Redacted regions for a burn-in and pages copied for an extraction; the flattened copy leaves
    // it at 0.
    int count = 0;
    // Non-empty marks a failure; every completion tests this before using the data.
    QString error;
    // Of a burn-in: pages without marks that became pictures too.
    int otherPagesFlattened = 0;
    QString cause;
};

// The outcome of a worker that failed with `error`. A failure of the PDF layer is said as the
// engines say theirs, with its words as the cause.
DocumentOutcome failedOutcome(const std::exception& error)
{
    // An error of the PDF layer is first re-described as an export failure of the engines, then
    // turned into an outcome by the call it is handed to.
    if (const auto* engineFailure = dynamic_cast<const PDFError*>(&error))
        return failedOutcome(PDFEngineError::exportFailed(*engineFailure));
    DocumentOutcome outcome;
    outcome.error = errorDescription(error);
    outcome.cause = errorCause(error);
    return outcome;
}

// Opens the bytes a worker made as `document` of the calling thread; the outcome of the failure
// when they do not open.
DocumentOutcome openOnThisThread(DocumentOutcome outcome, std::shared_ptr<PDFDocument>& document)
{
    try {
        // The outcome goes back unchanged when the bytes open, and the caller then owns
        // `document`.
        document = PDFDocument::fromData(outcome.data);
    } catch (const PDFError& error) {
        return failedOutcome(PDFEngineError::exportFailed(error));
    }
    return outcome;
}

// Said after a burn-in's result when pages without marks had to become pictures as well, because
// they draw something that lay under a mark.
QString otherPagesFlattenedNote(int count)
{
    // For 0 there is no note; for 3 it is plural's text for 3 other pages followed by " that
    // shared marked content became pictures", and for 1 the singular ending.
    if (count < 1)
        return {};
    return QStringLiteral("; ") + plural(count, QStringLiteral("other page"))
         + (count == 1 ? QStringLiteral(" that shared marked content became a picture")
                       : QStringLiteral(" that shared marked content became pictures"));
}

// Each refusal is shown both by the early check in its command and by beginBackgroundCommand, so
// the user sees the same sentence either way.
const QString flattenedCopyRefusal = QStringLiteral("A flattened copy is already being saved.");
const QString redactionRefusal = QStringLiteral("Redactions are already being applied.");
const QString extractionRefusal = QStringLiteral("Pages are already being extracted.");
const QString mergeRefusal = QStringLiteral("A PDF is already being merged.");

} // namespace

DocumentCommands::DocumentCommands(WorkOwner& work, WorkspaceTabs& tabs, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_work(work)
    , m_tabs(tabs)
    , m_hooks(std::move(hooks))
{
}

// MARK: Background commands

bool DocumentCommands::beginBackgroundCommand(bool& flag, TrelkDocumentSession* session, const QString& refusal)
{
    // `flag` is one of the four member flags taken by reference, and its address is also the key
    // in m_running.
    if (flag) {
        session->flashStatus(refusal);
        return false;
    }
    flag = true;
    emit backgroundCommandsChanged();
    emit changed();
    return true;
}

void DocumentCommands::endBackgroundCommand(bool& flag)
{
    flag = false;
    // Erasing a key that noteRunning never added does nothing.
    m_running.erase(&flag);
    emit backgroundCommandsChanged();
    emit changed();
}

void DocumentCommands::noteRunning(bool& flag, RunningCommand command)
{
    // Replaces any earlier entry for the same flag.
    m_running[&flag] = std::move(command);
}

bool DocumentCommands::isLostByClosing(const RunningCommand& command, const TrelkDocumentSession* closing) const
{
    // Copies and extracted pages are made from a snapshot: only quitting stops them.
    return !closing || (command.changesDocument && command.session == closing);
}

bool DocumentCommands::isBusyBeforeClosing(const TrelkDocumentSession* closing) const
{
    // With a null `closing`, any entry counts; with a tab, only a document-changing command on
    // that tab does.
    return std::any_of(m_running.begin(), m_running.end(), [&](const auto& entry) { return isLostByClosing(entry.second, closing); });
}

QStringList DocumentCommands::runningCommandDescriptions(const TrelkDocumentSession* closing) const
{
    QStringList descriptions;
    // m_running is ordered by flag address, so descriptions come in the order of the member flags,
    // not in the order the commands started.
    for (const auto& [flag, command] : m_running) {
        if (isLostByClosing(command, closing))
            descriptions.append(command.description);
    }
    return descriptions;
}

QString DocumentCommands::runningCommandProgress(const TrelkDocumentSession* closing) const
{
    QStringList lines;
    for (const auto& [flag, command] : m_running) {
        if (isLostByClosing(command, closing))
            lines.append(command.progress);
    }
    return lines.join(QLatin1Char('\n'));
}

void DocumentCommands::stopBeforeClosing(const TrelkDocumentSession* closing)
{
    // The flags are collected first because endBackgroundCommand erases from m_running, which
    // would break the loop's iteration.
    std::vector<bool*> stopped;
    for (const auto& [flag, command] : m_running) {
        if (!isLostByClosing(command, closing))
            continue;
        m_work.stop(command.job);
        // The stopped job's completion would have cleared this line; its text is cleared here
        // instead.
        clearProgress(command.session, command.progress);
        stopped.push_back(flag);
    }
    for (bool* flag : stopped)
        endBackgroundCommand(*flag);
}

bool DocumentCommands::settleBeforeClosing(TrelkDocumentSession* closing, RunningCommandQuestion& question)
{
    if (!isBusyBeforeClosing(closing))
        return true;
    // finished: the commands ended while the question waited, so closing can go on with their
    // results in place.
    switch (question.waitFor(*this, closing)) {
    case RunningCommandAnswer::finished:
        return true;
    case RunningCommandAnswer::stop:
        stopBeforeClosing(closing);
        return true;
    case RunningCommandAnswer::cancel:
        break;
    }
    // cancel: the tab stays open, or the program keeps running.
    return false;
}

void DocumentCommands::presentSaveFlattenedCopyPanel(TrelkDocumentSession* session)
{
    if (!session)
        return;
    // Checked before any question or panel so the user is not asked for a path only to be refused;
    // beginBackgroundCommand checks again once the panel has closed.
    if (m_savingFlattenedCopy) {
        session->flashStatus(flattenedCopyRefusal);
        return;
    }
    if (session->isLocked()) {
        session->flashStatus(QStringLiteral("Unlock the document to save a flattened copy."));
        return;
    }
    // The session can be destroyed while a question or panel is up, so every step after one checks
    // `guard`.
    QPointer<TrelkDocumentSession> guard(session);
    // The copy is protected as Save protects the document, or the user agrees first that it is not.
    PDFDocumentEncryption encryption;
    // When of() throws, `encryption` stays default-constructed, and the worker then writes the
    // copy unprotected.
    try {
        encryption = PDFDocumentEncryption::of(*session->document());
    } catch (const PDFError& error) {
        SaveQuestionText question;
        question.text = QStringLiteral("The flattened copy of ") + session->displayName() + QStringLiteral(" cannot keep its password protection.");
        question.informativeText = QStringLiteral("It would open without a password, with nothing withheld. ") + error.errorDescription();
        question.proceedButton = QStringLiteral("Save Unprotected");
        question.offersSaveAs = false;
        if (m_hooks.saveQuestion().ask(question) != SaveQuestionAnswer::proceed || !guard)
            return;
    }
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveFlattenedCopy;
    request.title = QStringLiteral("Save Flattened PDF Copy");
    request.prompt = QStringLiteral("Save Flattened");
    request.nameFilters = {pdfFilter()};
    // For a tab named "report.pdf", deletingPathExtension leaves "report" and the proposed name
    // becomes "report (Flattened).pdf".
    request.proposedName = deletingPathExtension(guard->displayName()) + QStringLiteral(" (Flattened).pdf");
    request.directory = WorkspaceText::saveFolderOf(*guard);
    const QString path = m_hooks.panels().chooseFileToSave(request);
    if (path.isEmpty() || !guard)
        return;
    // A tab on that file would hold what is no longer in it: its next save would take the copy for
    // another program's work, and write over it.
    const QString failure = QStringLiteral("Flatten failed: ");
    // Null when no tab holds the chosen file.
    const QPointer<TrelkDocumentSession> other = m_tabs.tabWithCanonicalPath(path);
    if (other == guard) {
        m_hooks.alert(failure + QStringLiteral("The copy cannot replace the file it is made from: choose another name."), QString());
        return;
    }
    // A clean tab on that file is allowed; it is removed once the copy has been written.
    if (other && other->isDirty()) {
        m_hooks.alert(failure + fileName(path)
                      + QStringLiteral(" is open in another tab with unsaved changes: save or close that tab first."), QString());
        return;
    }
    // Every refusal that needs no background work has been given by now, so the flag is set only
    // for work that will start.
    if (!beginBackgroundCommand(m_savingFlattenedCopy, guard, flattenedCopyRefusal))
        return;

    // Captured on the main thread; the worker only ever sees these bytes. An empty snapshot
    // carries the reason for its failure.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*guard->document());
    const QString progress = QStringLiteral("Saving flattened copy...");
    showProgress(guard, progress);
    const QString description = QStringLiteral("A flattened copy of \u201C%1\u201D is still being saved.").arg(guard->displayName());
    // The worker's captures are copies; the completion holds `this` and QPointers that may have
    // become null by the time it runs.
    const WorkOwner::JobId job = startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot, encryption, path](const Job&) {
            DocumentOutcome outcome;
            try {
                if (snapshot.isEmpty())
                    throw PDFEngineError::exportFailed(snapshot.failure());
                const RedactionBurnInResult flattened = PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, workspaceRasterDPI);
                // An unprotected copy is written from the burn-in's bytes; a protected one is
                // saved from its document, after keepEncryption, with a full rewrite.
                if (encryption.isEmpty()) {
                    PDFExportEngine::writeFileAtomically(path, flattened.data);
                } else {
                    flattened.document->keepEncryption(encryption);
                    flattened.document->saveToFile(path, PDFSaveMethod::fullRewrite);
                }
                outcome.otherPagesFlattened = flattened.otherPagesFlattened;
            } catch (const std::exception& error) {
                return failedOutcome(error);
            }
            return outcome;
        },
        [this, guard, path, progress, other](DocumentOutcome outcome) {
            // The flag is cleared before any alert, so the command can be started again even after
            // a failure.
            endBackgroundCommand(m_savingFlattenedCopy);
            clearProgress(guard, progress);
            if (!outcome.error.isEmpty()) {
                m_hooks.alert(QStringLiteral("Flatten failed: ") + outcome.error, outcome.cause);
                return;
            }
            // As after Save As: the other tab showed the file as it was, with nothing of its own.
            if (other && !other->isDirty())
                m_tabs.removeTab(other);
            // The tab the copy came from may have closed meanwhile; the file is written
            // regardless, and only the status line is skipped.
            if (guard)
                guard->flashStatus(QStringLiteral("Saved flattened copy: ") + fileName(path)
                                   + otherPagesFlattenedNote(outcome.otherPagesFlattened));
        });
    // false: closing the source tab does not stop the copy, since it works from a snapshot; only
    // quitting does.
    noteRunning(m_savingFlattenedCopy, {guard, job, progress, description, false});
}

void DocumentCommands::presentMergePDFPanel(TrelkDocumentSession* session)
{
    if (!session)
        return;
    if (m_mergingPDF) {
        session->flashStatus(mergeRefusal);
        return;
    }
    if (session->isLocked()) {
        session->flashStatus(TrelkDocumentSession::lockedDocumentMessage());
        return;
    }
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::mergePDF;
    // The title counts pages from 1: index 2 reads "After Page 3".
    request.title = QStringLiteral("Select PDF to Merge After Page %1").arg(session->currentPageIndex() + 1);
    request.prompt = QStringLiteral("Merge PDF");
    request.nameFilters = {pdfFilter()};
    request.directory = folderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QStringList paths = m_hooks.panels().chooseFilesToOpen(request);
    if (paths.isEmpty() || !guard)
        return;
    // Only the first chosen file is merged.
    const QString path = paths.front();
    if (!beginBackgroundCommand(m_mergingPDF, guard, mergeRefusal))
        return;

    // The file is read and checked away from the main thread; its pages then go into the document
    // in place, as one page command, so the history before and after it stays whole.
    const PDFDocument* document = guard->document().get();
    // Compared in the completion, together with the document pointer, to tell whether the document
    // changed while the file was read.
    const qint64 revision = guard->documentRevision();
    const int after = guard->currentPageIndex();
    const QString progress = QStringLiteral("Merging ") + fileName(path) + QStringLiteral("...");
    showProgress(guard, progress);
    const QString description =
        QStringLiteral("\u201C%1\u201D is still being merged into \u201C%2\u201D.").arg(fileName(path), guard->displayName());
    // The file read and checked, or why it cannot be merged.
    struct CheckedSource {
        PDFDocumentSnapshot snapshot;
        QString failureMessage;
    };
    const WorkOwner::JobId job = startWorkspaceJob<CheckedSource>(
        m_work,
        [path](const Job&) {
            // Reading and checking happen on the worker; a null document means the file cannot be
            // merged.
            const TrelkDocumentSession::MergeSource source = TrelkDocumentSession::readPDFToMerge(path);
            if (!source.document)
                return CheckedSource{{}, source.failureMessage};
            return CheckedSource{PDFDocumentSnapshot::capture(*source.document), {}};
        },
        [this, guard, path, progress, document, revision, after](CheckedSource checked) {
            endBackgroundCommand(m_mergingPDF);
            clearProgress(guard, progress);
            // When the tab has closed, nothing is merged; the flag and progress are already
            // cleared.
            if (!guard)
                return;
            if (!checked.failureMessage.isEmpty()) {
                guard->flashStatus(checked.failureMessage);
                return;
            }
            std::shared_ptr<PDFDocument> source;
            try {
                // The snapshot is reopened on the main thread, where the session's document lives.
                source = checked.snapshot.openOrThrow();
            } catch (const TrelkError& error) {
                guard->flashStatus(QStringLiteral("Could not open PDF to merge. ") + error.errorDescription());
                return;
            }
            // After the page the panel named; once the document has changed meanwhile, after the
            // page the user is on now. Either way nothing made meanwhile is lost.
            const bool unchanged = guard->document().get() == document && guard->documentRevision() == revision;
            // Opened at index 2 and left untouched, the file goes after index 2 even if the user
            // has since moved; after an edit with the user on index 4, it goes after index 4.
            guard->mergeDocument(*source, fileName(path), unchanged ? after : guard->currentPageIndex());
        });
    // true: closing this tab while the merge runs would lose it, so closing asks first.
    noteRunning(m_mergingPDF, {guard, job, progress, description, true});
}

void DocumentCommands::extractSelectedPagesToNewTab(TrelkDocumentSession* session)
{
    if (!session)
        return;
    std::vector<int> indices;
    // With nothing selected, only the current page is extracted.
    if (session->selectedPageIndices().empty())
        indices.push_back(session->currentPageIndex());
    else
        indices.assign(session->selectedPageIndices().begin(), session->selectedPageIndices().end());
    const int pageCount = session->pageCount();
    // Refused only when no index lies in range; out-of-range indices are passed on to extractPages
    // along with the others.
    if (std::none_of(indices.begin(), indices.end(), [&](int index) { return index >= 0 && index < pageCount; })) {
        m_hooks.alert(PDFEngineError::emptySelection().errorDescription(), QString());
        return;
    }
    if (!beginBackgroundCommand(m_extractingPages, session, extractionRefusal))
        return;

    // The requested count feeds only the progress text; the tab's name uses the pages actually
    // copied.
    const int count = static_cast<int>(indices.size());
    const QString baseName = deletingPathExtension(session->displayName());
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*session->document());
    const QString progress = QStringLiteral("Extracting ") + plural(count, QStringLiteral("page")) + QStringLiteral("...");
    QPointer<TrelkDocumentSession> source(session);
    showProgress(session, progress);
    const QString description = QStringLiteral("Pages of \u201C%1\u201D are still being extracted.").arg(session->displayName());
    const WorkOwner::JobId job = startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot, indices](const Job&) {
            DocumentOutcome outcome;
            try {
                const std::shared_ptr<PDFDocument> document = PDFExportEngine::openSnapshot(snapshot);
                const std::shared_ptr<PDFDocument> extracted = PDFDocumentEngine::extractPages(*document, indices);
                // The name and the status line count the pages copied.
                outcome.count = extracted->pageCount();
                // Every requested page failing to copy is treated as a failure, not as an empty
                // tab.
                if (outcome.count == 0)
                    throw PDFEngineError::exportFailed(QStringLiteral("None of the pages could be copied."));
                const PDFDocumentSnapshot written = PDFDocumentSnapshot::capture(*extracted);
                // The extracted pages travel back as bytes, which the completion opens on its own
                // thread.
                if (written.isEmpty())
                    throw PDFEngineError::exportFailed(written.failure());
                outcome.data = written.data();
            } catch (const std::exception& error) {
                return failedOutcome(error);
            }
            return outcome;
        },
        [this, source, progress, baseName](DocumentOutcome outcome) {
            endBackgroundCommand(m_extractingPages);
            clearProgress(source, progress);
            std::shared_ptr<PDFDocument> extracted;
            // Opening is skipped after a worker failure, so its error reaches the alert unchanged.
            if (outcome.error.isEmpty())
                outcome = openOnThisThread(std::move(outcome), extracted);
            if (!outcome.error.isEmpty()) {
                m_hooks.alert(outcome.error, outcome.cause);
                return;
            }
            // For "report" with 3 copied pages the tab is named "report (Extracted 3p).pdf".
            const QString name = baseName + QStringLiteral(" (Extracted %1p).pdf").arg(outcome.count);
            // The new tab is added even when the source tab closed meanwhile.
            TrelkDocumentSession* tab = m_tabs.addUnsavedTab(std::move(extracted), name, false);
            tab->flashStatus(QStringLiteral("Extracted ") + plural(outcome.count, QStringLiteral("page")) + QStringLiteral(" into new tab"));
        });
    noteRunning(m_extractingPages, {source, job, progress, description, false});
}

// MARK: Redaction

void DocumentCommands::applyPendingRedactionsAndFlatten(TrelkDocumentSession* session)
{
    if (!session)
        return;
    // Counted on the main thread before any snapshot, so nothing starts when there is nothing to
    // burn in.
    if (PDFRedactionEngine::pendingRedactionCount(*session->document()) < 1) {
        session->flashStatus(QStringLiteral("No pending redaction boxes to apply."));
        return;
    }
    if (!beginBackgroundCommand(m_applyingRedactions, session, redactionRefusal))
        return;

    // The pointer and revision are compared on completion to detect a document replaced or edited
    // meanwhile.
    const PDFDocument* document = session->document().get();
    const qint64 revision = session->documentRevision();
    const int page = session->currentPageIndex();
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    const QString progress = QStringLiteral("Applying redactions...");
    QPointer<TrelkDocumentSession> guard(session);
    showProgress(session, progress);
    const QString description = QStringLiteral("Redactions are still being applied to \u201C%1\u201D.").arg(session->displayName());
    const WorkOwner::JobId job = startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot](const Job&) {
            DocumentOutcome outcome;
            try {
                // Every page is rendered at workspaceRasterDPI; the result also counts regions and
                // the other pages that had to be flattened.
                RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, workspaceRasterDPI);
                outcome.data = std::move(result.data);
                outcome.count = result.redactedCount;
                outcome.otherPagesFlattened = result.otherPagesFlattened;
            } catch (const std::exception& error) {
                return failedOutcome(error);
            }
            return outcome;
        },
        [this, guard, progress, document, revision, page](DocumentOutcome outcome) {
            endBackgroundCommand(m_applyingRedactions);
            clearProgress(guard, progress);
            if (!guard)
                return;
            const QString failure = QStringLiteral("Redaction failed: ");
            if (!outcome.error.isEmpty()) {
                m_hooks.alert(failure + outcome.error, outcome.cause);
                return;
            }
            // Replacing a document edited meanwhile would silently throw those edits away.
            if (guard->document().get() != document || guard->documentRevision() != revision) {
                m_hooks.alert(failure + QStringLiteral("The document changed while the redactions were being applied. Apply them again."),
                              QString());
                return;
            }
            std::shared_ptr<PDFDocument> redacted;
            // The bytes are opened only after the change check, so a stale result is never parsed.
            outcome = openOnThisThread(std::move(outcome), redacted);
            if (!outcome.error.isEmpty()) {
                m_hooks.alert(failure + outcome.error, outcome.cause);
                return;
            }
            // The replaced document itself is kept for undo, with the edits recorded on it.
            guard->pushUndo(TrelkUndoRecord::documentReplacement(guard->document(), redacted, page, page));
            // The view stays on the page the user was on when the command began.
            guard->replaceDocumentPreservingView(std::move(redacted), page);
            guard->flashStatus(QStringLiteral("Permanently redacted & flattened ") + plural(outcome.count, QStringLiteral("region"))
                               + otherPagesFlattenedNote(outcome.otherPagesFlattened));
        });
    // true: closing this tab while the burn-in runs would lose it, so closing asks first.
    noteRunning(m_applyingRedactions, {guard, job, progress, description, true});
}

void DocumentCommands::clearAllPendingRedactions(TrelkDocumentSession* session)
{
    if (!session)
        return;
    // Runs at once, with no flag or job; when no marks were removed, the page is not redrawn and
    // no status is shown.
    const int removed = session->clearPendingRedactionMarks();
    if (removed == 0)
        return;
    // A session may have no page view, and then only the status line changes.
    if (DocumentPageView* view = session->pageView())
        view->setNeedsDisplay();
    session->flashStatus(QStringLiteral("Cleared ") + plural(removed, QStringLiteral("pending redaction mark")));
}

} // namespace trelk
