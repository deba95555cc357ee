/*
 * Carries out saving for the workspace's tabs. save writes in place. It asks one SaveQuestion per
 * risk the session reports and collects the risks the user agrees to. saveAs does the same after a
 * file panel and keeps two tabs from sharing one file. Both hand off to offerToSaveOnceRead while
 * the file is still being read, and both refuse when another program overwrote the file. Every
 * question and panel runs its own event loop, so each step after one checks the session again
 * through a QPointer guard.
 */
#include "Workspace/WorkspaceSaving.h"

#include "Document/TrelkDocumentSession.h"
#include "Workspace/WorkspaceTabs.h"
#include "Workspace/WorkspaceText.h"

#include <QPointer>

#include <optional>
#include <set>

namespace trelk {

namespace {

// Gives each risk its sentence, its reason and the proceed button's text; Save As stays offered
// unless the case turns it off. Example: overwritesOtherChanges for report.pdf offers Overwrite,
// Save As and Cancel.
SaveQuestionText saveRiskQuestion(SaveRisk risk, const QString& displayName)
{
    const QString keepsOriginal = QStringLiteral("Save As keeps the original file as it is.");
    switch (risk) {
    case SaveRisk::overwritesOtherChanges:
        return {displayName + QStringLiteral(" has been changed by another program since it was opened or last saved."),
                QStringLiteral("Overwrite it with this document, or save this document under another name."),
                QStringLiteral("Overwrite")};
    case SaveRisk::recreatesRemovedFile:
        return {displayName + QStringLiteral(" has been deleted or moved by another program since it was opened or last saved."),
                QStringLiteral("Save it again in its place, or save this document under another name."), QStringLiteral("Save")};
    case SaveRisk::replacesDamagedFile:
        return {displayName + QStringLiteral(" was damaged and has been repaired. Replace the original?"), keepsOriginal,
                QStringLiteral("Replace")};
    case SaveRisk::writesNoPages:
        return {displayName + QStringLiteral(" has no pages. Replace the original with an empty document?"), keepsOriginal,
                QStringLiteral("Replace")};
    case SaveRisk::invalidatesSignatures:
        return {displayName
                    + QStringLiteral(" is digitally signed, and these changes cannot be added to what was signed. Saving writes the "
                                     "file anew and removes its signatures."),
                keepsOriginal + QStringLiteral(" Its signatures stay valid."), QStringLiteral("Save Without Signatures")};
    // The only case with two ways forward and no Save As: the question is what the file will hold,
    // not where it goes.
    case SaveRisk::keepsRemovedContentInSignedFile: {
        SaveQuestionText question;
        question.text = displayName
                        + QStringLiteral(" is digitally signed, and what you removed from it is still in its signed original.");
        question.informativeText =
            QStringLiteral("Keep Signatures adds your changes to the signed original: the signatures stay valid, and anyone with "
                           "the file can recover the removed pages, notes, metadata or form values from it. Remove for Good writes "
                           "the file anew without them, and removes its signatures.");
        question.proceedButton = QStringLiteral("Keep Signatures");
        question.alternativeButton = QStringLiteral("Remove for Good");
        question.offersSaveAs = false;
        return question;
    }
    }
    // A risk not listed above gets an empty question, which offers only Save As and Cancel.
    return {};
}

// The risk the answer accepts; none for Save As and Cancel.
std::optional<SaveRisk> acceptedRisk(SaveRisk risk, SaveQuestionAnswer answer)
{
    // Proceed accepts exactly the risk that was asked about.
    if (answer == SaveQuestionAnswer::proceed)
        return risk;
    // Writing the file anew, without signatures, leaves nothing removed behind.
    if (answer == SaveQuestionAnswer::alternative && risk == SaveRisk::keepsRemovedContentInSignedFile)
        return SaveRisk::invalidatesSignatures;
    return std::nullopt;
}

} // namespace

// The save question starts as a message box with no parent; setSaveQuestion can replace it.
WorkspaceSaving::WorkspaceSaving(WorkspaceTabs& tabs, std::unique_ptr<UnsavedChangesQuestion> unsavedChangesQuestion, Hooks hooks)
    : m_tabs(tabs)
    , m_hooks(std::move(hooks))
    , m_unsavedChangesQuestion(std::move(unsavedChangesQuestion))
    , m_saveQuestion(std::make_unique<MessageBoxSaveQuestion>())
{
}

void WorkspaceSaving::setUnsavedChangesQuestion(std::unique_ptr<UnsavedChangesQuestion> question)
{
    if (question)
        m_unsavedChangesQuestion = std::move(question);
}

void WorkspaceSaving::setSaveQuestion(std::unique_ptr<SaveQuestion> question)
{
    if (question)
        m_saveQuestion = std::move(question);
}

bool WorkspaceSaving::settleUnsavedChanges(TrelkDocumentSession* session)
{
    // session must not be null. The guard notices the tab being destroyed while the question's
    // event loop runs; a tab that is gone answers false.
    QPointer<TrelkDocumentSession> guard(session);
    const UnsavedChangesAnswer answer = m_unsavedChangesQuestion->ask(*session);
    if (!guard)
        return false;
    switch (answer) {
    case UnsavedChangesAnswer::save:
        // The tab may go only if this save, or a Save As it leads to, succeeds.
        return save(guard);
    case UnsavedChangesAnswer::dontSave:
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

bool WorkspaceSaving::save(TrelkDocumentSession* session)
{
    if (!session)
        return false;
    // Returns false even when the user agrees to wait: the save runs later, once the document
    // arrives.
    if (!session->hasDocument()) {
        offerToSaveOnceRead(session, &WorkspaceSaving::save);
        return false;
    }
    // A document with no file yet goes straight to Save As.
    if (session->filePath().isEmpty())
        return saveAs(session);
    if (refuseSavingOverwrittenFile(session))
        return false;
    QPointer<TrelkDocumentSession> guard(session);
    std::set<SaveRisk> accepted;
    // Risks are asked one at a time in the session's order; any refusal ends the save before
    // anything is written.
    for (SaveRisk risk : session->saveInPlaceRisks()) {
        const SaveQuestionAnswer answer = m_saveQuestion->ask(saveRiskQuestion(risk, session->displayName()));
        // The question runs an event loop of its own: the tab may be gone by now.
        if (!guard)
            return false;
        // Choosing Save As drops the in-place save, its risks included; saveAs asks its own risks.
        if (answer == SaveQuestionAnswer::saveAs)
            return saveAs(guard);
        const std::optional<SaveRisk> agreed = acceptedRisk(risk, answer);
        if (!agreed)
            return false;
        // A set, so two answers that agree to the same risk keep it only once.
        accepted.insert(*agreed);
    }
    if (guard->saveInPlace(accepted))
        return true;
    // The failure question has no proceed button, so it offers only Save As and Cancel.
    SaveQuestionText failure;
    failure.text = QStringLiteral("Failed to save ") + guard->displayName() + QStringLiteral(".");
    failure.informativeText = guard->saveFailure() + QStringLiteral(" You can save it under another name or in another folder.");
    // The guard is checked after ask because the tab may close while the failure question is open.
    if (m_saveQuestion->ask(failure) == SaveQuestionAnswer::saveAs && guard)
        return saveAs(guard);
    return false;
}

bool WorkspaceSaving::saveAs(TrelkDocumentSession* session)
{
    if (!session)
        return false;
    if (!session->hasDocument()) {
        offerToSaveOnceRead(session, &WorkspaceSaving::saveAs);
        return false;
    }
    if (refuseSavingOverwrittenFile(session))
        return false;
    const QString name = session->displayName();
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveAs;
    request.title = QStringLiteral("Save PDF As");
    request.nameFilters = {WorkspaceText::pdfFilter()};
    // Example: the display name report proposes report.pdf, and report.pdf is left as it is.
    request.proposedName = name.endsWith(QLatin1String(".pdf")) ? name : name + QStringLiteral(".pdf");
    request.directory = WorkspaceText::saveFolderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QString path = m_hooks.panels().chooseFileToSave(request);
    if (path.isEmpty() || !guard)
        return false;
    const QString failure = QStringLiteral("Failed to save PDF to ") + WorkspaceText::fileName(path) + QStringLiteral(".");
    // Two tabs on one file would each write over what the other saved.
    QPointer<TrelkDocumentSession> other = m_tabs.tabWithCanonicalPath(path);
    // The tab being saved may itself be the tab on that path; that is not a clash.
    if (other == guard)
        other = nullptr;
    // A clean tab on the file does not block the save; it is closed once the save succeeds.
    if (other && other->isDirty()) {
        m_hooks.alert(failure, QStringLiteral("It is open in another tab with unsaved changes: save or close that tab first."));
        return false;
    }
    std::set<SaveRisk> accepted;
    for (SaveRisk risk : guard->saveAsRisks()) {
        const SaveQuestionAnswer answer = m_saveQuestion->ask(saveRiskQuestion(risk, guard->displayName()));
        if (!guard)
            return false;
        const std::optional<SaveRisk> agreed = acceptedRisk(risk, answer);
        if (!agreed)
            return false;
        accepted.insert(*agreed);
    }
    // Only a successful write closes the other tab; if the write fails, both tabs stay.
    if (!guard->saveAs(path, accepted)) {
        m_hooks.alert(failure, guard->saveFailure());
        return false;
    }
    // The other tab showed the file as it was; it had nothing of its own to keep.
    if (other)
        m_tabs.removeTab(other);
    return true;
}

bool WorkspaceSaving::refuseSavingOverwrittenFile(TrelkDocumentSession* session)
{
    // Neither a question nor a file panel offers a save that cannot be done.
    const QString reason = session->fileOverwrittenReason();
    // An empty reason means nothing blocks the save.
    if (reason.isEmpty())
        return false;
    m_hooks.alert(QStringLiteral("Failed to save ") + session->displayName() + QStringLiteral("."), reason);
    return true;
}

void WorkspaceSaving::offerToSaveOnceRead(TrelkDocumentSession* session, bool (WorkspaceSaving::*save)(TrelkDocumentSession*))
{
    // Wait is the only way forward and the default; Save As is not offered because there is no
    // document to write yet.
    SaveQuestionText question;
    question.text = session->stillBeingReadMessage();
    question.informativeText = QStringLiteral("Wait, and saving goes on as soon as it has been read.");
    question.proceedButton = QStringLiteral("Wait");
    question.offersSaveAs = false;
    question.proceedIsDefault = true;
    QPointer<TrelkDocumentSession> guard(session);
    const SaveQuestionAnswer answer = m_saveQuestion->ask(question);
    // The reading may have ended while the question was open.
    if (!guard || answer != SaveQuestionAnswer::proceed)
        return;
    // If reading already ended, the save runs now through the same function that asked.
    if (guard->hasDocument()) {
        (this->*save)(guard);
        return;
    }
    // One waiting save per tab id: asking again disconnects the earlier connection, so the save
    // runs only once even after Wait is chosen twice.
    QMetaObject::Connection& waiting = m_savesAwaitingDocument[guard->id()];
    QObject::disconnect(waiting);
    const QUuid id = guard->id();
    // The connection uses the session as its context and fires once, so it goes away with the tab.
    // The entry is erased before the save runs, so the map holds only saves that are still
    // waiting.
    waiting = QObject::connect(
        guard, &TrelkDocumentSession::documentLoaded, guard,
        [this, save, guard, id] {
            m_savesAwaitingDocument.erase(id);
            (this->*save)(guard);
        },
        Qt::SingleShotConnection);
}

} // namespace trelk
