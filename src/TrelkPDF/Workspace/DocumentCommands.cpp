#include "Workspace/DocumentCommands.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"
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
    session->setStatusMessage(text);
}

void clearProgress(TrelkDocumentSession* session, const QString& text)
{
    if (session && session->statusMessage() == text)
        session->setStatusMessage(std::nullopt);
}


// What a worker hands back: the bytes it made, or why it could not (the error's description and
// its cause).
struct DocumentOutcome {
    QByteArray data;
    int count = 0;
    QString error;
    QString cause;
};

// The outcome of a worker that failed with `error`.
DocumentOutcome failedOutcome(const std::exception& error)
{
    DocumentOutcome outcome;
    outcome.error = errorDescription(error);
    outcome.cause = errorCause(error);
    return outcome;
}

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
    emit backgroundCommandsChanged();
    emit changed();
}

void DocumentCommands::presentSaveFlattenedCopyPanel(TrelkDocumentSession* session)
{
    if (!session)
        return;
    if (m_savingFlattenedCopy) {
        session->flashStatus(flattenedCopyRefusal);
        return;
    }
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveFlattenedCopy;
    request.title = QStringLiteral("Save Flattened PDF Copy");
    request.prompt = QStringLiteral("Save Flattened");
    request.nameFilters = {pdfFilter()};
    request.proposedName = deletingPathExtension(session->displayName()) + QStringLiteral(" (Flattened).pdf");
    request.directory = WorkspaceText::saveFolderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QString path = m_hooks.panels().chooseFileToSave(request);
    if (path.isEmpty() || !guard || !beginBackgroundCommand(m_savingFlattenedCopy, guard, flattenedCopyRefusal))
        return;

    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*guard->document());
    const QString progress = QStringLiteral("Saving flattened copy...");
    showProgress(guard, progress);
    startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot, path](const Job&) {
            try {
                PDFExportEngine::writeFileAtomically(path, PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, workspaceRasterDPI).data);
                return DocumentOutcome();
            } catch (const std::exception& error) {
                return failedOutcome(error);
            }
        },
        [this, guard, path, progress](DocumentOutcome outcome) {
            endBackgroundCommand(m_savingFlattenedCopy);
            clearProgress(guard, progress);
            if (!outcome.error.isEmpty())
                m_hooks.alert(QStringLiteral("Flatten failed: ") + outcome.error, outcome.cause);
            else if (guard)
                guard->flashStatus(QStringLiteral("Saved flattened copy: ") + fileName(path));
        });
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
    request.title = QStringLiteral("Select PDF to Merge After Page %1").arg(session->currentPageIndex() + 1);
    request.prompt = QStringLiteral("Merge PDF");
    request.nameFilters = {pdfFilter()};
    request.directory = folderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QStringList paths = m_hooks.panels().chooseFilesToOpen(request);
    if (paths.isEmpty() || !guard)
        return;
    const QString path = paths.front();
    if (!beginBackgroundCommand(m_mergingPDF, guard, mergeRefusal))
        return;

    // The file is read and checked away from the main thread; its pages then go into the document
    // in place, as one page command, so the history before and after it stays whole.
    const PDFDocument* document = guard->document().get();
    const qint64 revision = guard->documentRevision();
    const int after = guard->currentPageIndex();
    const QString progress = QStringLiteral("Merging ") + fileName(path) + QStringLiteral("...");
    showProgress(guard, progress);
    // The file read and checked, or why it cannot be merged.
    struct CheckedSource {
        PDFDocumentSnapshot snapshot;
        QString failureMessage;
    };
    startWorkspaceJob<CheckedSource>(
        m_work,
        [path](const Job&) {
            const TrelkDocumentSession::MergeSource source = TrelkDocumentSession::readPDFToMerge(path);
            if (!source.document)
                return CheckedSource{{}, source.failureMessage};
            return CheckedSource{PDFDocumentSnapshot::capture(*source.document), {}};
        },
        [this, guard, path, progress, document, revision, after](CheckedSource checked) {
            endBackgroundCommand(m_mergingPDF);
            clearProgress(guard, progress);
            if (!guard)
                return;
            if (!checked.failureMessage.isEmpty()) {
                guard->flashStatus(checked.failureMessage);
                return;
            }
            std::shared_ptr<PDFDocument> source;
            try {
                source = checked.snapshot.openOrThrow();
            } catch (const TrelkError& error) {
                guard->flashStatus(QStringLiteral("Could not open PDF to merge. ") + error.errorDescription());
                return;
            }
            // After the page the panel named; once the document has changed meanwhile, after the
            // page the user is on now. Either way nothing made meanwhile is lost.
            const bool unchanged = guard->document().get() == document && guard->documentRevision() == revision;
            guard->mergeDocument(*source, fileName(path), unchanged ? after : guard->currentPageIndex());
        });
}

void DocumentCommands::extractSelectedPagesToNewTab(TrelkDocumentSession* session)
{
    if (!session)
        return;
    std::vector<int> indices;
    if (session->selectedPageIndices().empty())
        indices.push_back(session->currentPageIndex());
    else
        indices.assign(session->selectedPageIndices().begin(), session->selectedPageIndices().end());
    const int pageCount = session->pageCount();
    if (std::none_of(indices.begin(), indices.end(), [&](int index) { return index >= 0 && index < pageCount; })) {
        m_hooks.alert(PDFEngineError::emptySelection().errorDescription(), QString());
        return;
    }
    if (!beginBackgroundCommand(m_extractingPages, session, extractionRefusal))
        return;

    const int count = static_cast<int>(indices.size());
    const QString baseName = deletingPathExtension(session->displayName());
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*session->document());
    const QString progress = QStringLiteral("Extracting ") + plural(count, QStringLiteral("page")) + QStringLiteral("...");
    QPointer<TrelkDocumentSession> source(session);
    showProgress(session, progress);
    startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot, indices](const Job&) {
            DocumentOutcome outcome;
            try {
                const std::shared_ptr<PDFDocument> document = PDFExportEngine::openSnapshot(snapshot);
                const std::shared_ptr<PDFDocument> extracted = PDFDocumentEngine::extractPages(*document, indices);
                // The name and the status line count the pages copied.
                outcome.count = extracted->pageCount();
                if (outcome.count == 0)
                    throw PDFEngineError::exportFailed(QStringLiteral("None of the pages could be copied."));
                const PDFDocumentSnapshot written = PDFDocumentSnapshot::capture(*extracted);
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
            std::shared_ptr<PDFDocument> extracted = outcome.error.isEmpty() ? PDFDocument::fromData(outcome.data) : nullptr;
            if (!extracted) {
                const PDFEngineError failed = PDFEngineError::exportFailed();
                m_hooks.alert(outcome.error.isEmpty() ? failed.errorDescription() : outcome.error, outcome.cause);
                return;
            }
            const QString name = baseName + QStringLiteral(" (Extracted %1p).pdf").arg(outcome.count);
            TrelkDocumentSession* tab = m_tabs.addUnsavedTab(std::move(extracted), name, false);
            tab->flashStatus(QStringLiteral("Extracted ") + plural(outcome.count, QStringLiteral("page")) + QStringLiteral(" into new tab"));
        });
}

// MARK: Redaction

void DocumentCommands::applyPendingRedactionsAndFlatten(TrelkDocumentSession* session)
{
    if (!session)
        return;
    if (PDFRedactionEngine::pendingRedactionCount(*session->document()) < 1) {
        session->flashStatus(QStringLiteral("No pending redaction boxes to apply."));
        return;
    }
    if (!beginBackgroundCommand(m_applyingRedactions, session, redactionRefusal))
        return;

    const PDFDocument* document = session->document().get();
    const qint64 revision = session->documentRevision();
    const int page = session->currentPageIndex();
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    const QString progress = QStringLiteral("Applying redactions...");
    QPointer<TrelkDocumentSession> guard(session);
    showProgress(session, progress);
    startWorkspaceJob<DocumentOutcome>(
        m_work,
        [snapshot](const Job&) {
            DocumentOutcome outcome;
            try {
                RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, workspaceRasterDPI);
                outcome.data = std::move(result.data);
                outcome.count = result.redactedCount;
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
            std::shared_ptr<PDFDocument> redacted = PDFDocument::fromData(outcome.data);
            if (!redacted) {
                m_hooks.alert(failure + PDFEngineError::exportFailed().errorDescription(), QString());
                return;
            }
            // The replaced document itself is kept for undo, with the edits recorded on it.
            guard->pushUndo(TrelkUndoRecord::documentReplacement(guard->document(), redacted, page, page));
            guard->replaceDocumentPreservingView(std::move(redacted), page);
            guard->flashStatus(QStringLiteral("Permanently redacted & flattened ") + plural(outcome.count, QStringLiteral("region")));
        });
}

void DocumentCommands::clearAllPendingRedactions(TrelkDocumentSession* session)
{
    if (!session)
        return;
    PDFDocument& document = *session->document();
    int removed = 0;
    for (int index = 0; index < document.pageCount(); ++index) {
        PDFPage page = document.pageAtIndex(index);
        if (page.isNull())
            continue;
        for (const PDFAnnotation& mark : PDFRedactionEngine::pendingRedactionAnnotations(page)) {
            page.removeAnnotation(mark);
            ++removed;
        }
    }
    if (removed == 0)
        return;
    session->notifyDocumentChanged(true);
    if (DocumentPageView* view = session->pageView())
        view->setNeedsDisplay();
    session->flashStatus(QStringLiteral("Cleared ") + plural(removed, QStringLiteral("pending redaction mark")));
}

} // namespace trelk
