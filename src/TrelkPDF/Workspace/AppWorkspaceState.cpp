#include "Workspace/AppWorkspaceState.h"

#include "Document/DocumentFileOpening.h"
#include "Engine/PDFDocumentBuilders.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Engine/PDFRedactionEngine.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFBackgroundOpening.h"
#include "Workspace/FileDialogWorkspacePanels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <set>

namespace trelk {

namespace {

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The name without its last extension: "a.b.pdf" gives "a.b"; a name without one (or a hidden
// file's leading dot) stays whole.
QString deletingPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString plural(qsizetype count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

QString errorDescription(const std::exception& error)
{
    if (const auto* engineError = dynamic_cast<const PDFEngineError*>(&error))
        return engineError->errorDescription();
    if (const auto* recognitionError = dynamic_cast<const VisionOCRError*>(&error))
        return recognitionError->errorDescription();
    if (const auto* writeError = dynamic_cast<const ImageWriteError*>(&error))
        return writeError->errorDescription();
    return QString::fromUtf8(error.what());
}

// The file a path names, so that a link or a roundabout path to an open file finds its tab.
QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString imageFilePatterns()
{
    // The common kinds first; then whatever else the image readers know. HEIC and HEIF are read
    // by the engine itself.
    QStringList patterns{QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                         QStringLiteral("*.heic"), QStringLiteral("*.heif"), QStringLiteral("*.tif"),
                         QStringLiteral("*.tiff"), QStringLiteral("*.bmp"), QStringLiteral("*.gif")};
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (pattern != QLatin1String("*.pdf") && !patterns.contains(pattern))
            patterns.append(pattern);
    }
    return patterns.join(QLatin1Char(' '));
}

QString pdfFilter()
{
    return QStringLiteral("PDF Documents (*.pdf)");
}

QString imagesFilter()
{
    return QStringLiteral("Images (%1)").arg(imageFilePatterns());
}

QString folderOf(const TrelkDocumentSession& session)
{
    return session.filePath().isEmpty() ? QString() : QFileInfo(session.filePath()).absolutePath();
}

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

const QString noTextPlaceholder = QStringLiteral("(No text detected on this page.)");

QString repairedFileMessage(const QString& displayName)
{
    return displayName + QStringLiteral(" was damaged and has been repaired.");
}

SaveQuestionText saveRiskQuestion(SaveRisk risk, const QString& displayName)
{
    const QString keepsOriginal = QStringLiteral("Save As keeps the original file as it is.");
    switch (risk) {
    case SaveRisk::overwritesOtherChanges:
        return {displayName + QStringLiteral(" has been changed by another program since it was opened or last saved."),
                QStringLiteral("Overwrite it with this document, or save this document under another name."),
                QStringLiteral("Overwrite")};
    case SaveRisk::replacesDamagedFile:
        return {displayName + QStringLiteral(" was damaged and has been repaired. Replace the original?"), keepsOriginal,
                QStringLiteral("Replace")};
    case SaveRisk::writesNoPages:
        return {displayName + QStringLiteral(" has no pages. Replace the original with an empty document?"), keepsOriginal,
                QStringLiteral("Replace")};
    case SaveRisk::invalidatesSignatures:
        return {displayName + QStringLiteral(" is digitally signed, and saving these changes will make its signatures invalid."),
                keepsOriginal + QStringLiteral(" Its signatures stay valid."), QStringLiteral("Save Anyway")};
    }
    return {};
}

} // namespace

// MARK: Creation

AppWorkspaceState* AppWorkspaceState::shared()
{
    static AppWorkspaceState* const instance =
        new AppWorkspaceState(std::make_unique<FileDialogWorkspacePanels>(), std::make_unique<MessageBoxUnsavedChangesQuestion>(),
                              QString(), QCoreApplication::instance());
    return instance;
}

AppWorkspaceState::AppWorkspaceState(std::unique_ptr<WorkspacePanels> panels, std::unique_ptr<UnsavedChangesQuestion> question,
                                     const QString& signatureVaultDirectory, QObject* parent)
    : QObject(parent)
    , m_ocrResultTitle(QStringLiteral("Tesseract OCR Results"))
    , m_panels(std::move(panels))
    , m_question(std::move(question))
    , m_saveQuestion(std::make_unique<MessageBoxSaveQuestion>())
{
    m_openingProgressTimer.setInterval(openingProgressInterval);
    connect(&m_openingProgressTimer, &QTimer::timeout, this, &AppWorkspaceState::showOpeningProgress);
    m_signatureVault = new SignatureVaultStore(signatureVaultDirectory, this);
    TrelkDocumentSession* starter = makeSession(PDFDocumentEngine::createStarterWelcomePDF(), QString(), starterDisplayName());
    m_tabs.push_back(starter);
    m_activeTabID = starter->id();
    m_lastActiveSession = starter;
}

// Files being read stop with the workspace's jobs, at their next read.
AppWorkspaceState::~AppWorkspaceState() = default;

void AppWorkspaceState::setPanels(std::unique_ptr<WorkspacePanels> panels)
{
    if (panels)
        m_panels = std::move(panels);
}

void AppWorkspaceState::setUnsavedChangesQuestion(std::unique_ptr<UnsavedChangesQuestion> question)
{
    if (question)
        m_question = std::move(question);
}

void AppWorkspaceState::setSaveQuestion(std::unique_ptr<SaveQuestion> question)
{
    if (question)
        m_saveQuestion = std::move(question);
}

// MARK: Properties

template <typename T>
void AppWorkspaceState::assign(T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit(this->*signal)();
    emit changed();
}

void AppWorkspaceState::noteActiveSessionChange()
{
    TrelkDocumentSession* current = activeSession();
    if (m_lastActiveSession.data() == current)
        return;
    m_lastActiveSession = current;
    emit activeSessionChanged();
    emit changed();
}

QList<TrelkDocumentSession*> AppWorkspaceState::tabs() const
{
    return QList<TrelkDocumentSession*>(m_tabs.begin(), m_tabs.end());
}

void AppWorkspaceState::setActiveTabID(const QUuid& id)
{
    assign(m_activeTabID, id, &AppWorkspaceState::activeTabIDChanged);
    noteActiveSessionChange();
}

TrelkDocumentSession* AppWorkspaceState::activeSession() const
{
    if (m_tabs.empty())
        return nullptr;
    if (!m_activeTabID.isNull()) {
        for (TrelkDocumentSession* session : m_tabs) {
            if (session->id() == m_activeTabID)
                return session;
        }
    }
    return m_tabs.front();
}

void AppWorkspaceState::setSidebarVisible(bool visible) { assign(m_sidebarVisible, visible, &AppWorkspaceState::sidebarVisibleChanged); }
void AppWorkspaceState::setShowSignatureVault(bool show) { assign(m_showSignatureVault, show, &AppWorkspaceState::showSignatureVaultChanged); }
void AppWorkspaceState::setShowOCRResult(bool show) { assign(m_showOCRResult, show, &AppWorkspaceState::showOCRResultChanged); }
void AppWorkspaceState::setShowSmartRedactSheet(bool show) { assign(m_showSmartRedactSheet, show, &AppWorkspaceState::showSmartRedactSheetChanged); }
void AppWorkspaceState::setShowCompressSheet(bool show) { assign(m_showCompressSheet, show, &AppWorkspaceState::showCompressSheetChanged); }
void AppWorkspaceState::setShowEncryptSheet(bool show) { assign(m_showEncryptSheet, show, &AppWorkspaceState::showEncryptSheetChanged); }
void AppWorkspaceState::setShowMetadataSheet(bool show) { assign(m_showMetadataSheet, show, &AppWorkspaceState::showMetadataSheetChanged); }
void AppWorkspaceState::setShowExportImagesSheet(bool show) { assign(m_showExportImagesSheet, show, &AppWorkspaceState::showExportImagesSheetChanged); }
void AppWorkspaceState::setShowPageOrganizerGrid(bool show) { assign(m_showPageOrganizerGrid, show, &AppWorkspaceState::showPageOrganizerGridChanged); }
void AppWorkspaceState::setShowUnlockPrompt(bool show) { assign(m_showUnlockPrompt, show, &AppWorkspaceState::showUnlockPromptChanged); }
void AppWorkspaceState::setOCRResultText(const QString& text) { assign(m_ocrResultText, text, &AppWorkspaceState::ocrResultTextChanged); }
void AppWorkspaceState::setAlertMessage(const std::optional<QString>& message) { assign(m_alertMessage, message, &AppWorkspaceState::alertMessageChanged); }

// MARK: Tabs

bool AppWorkspaceState::isCleanStarter() const
{
    if (m_tabs.size() != 1)
        return false;
    const TrelkDocumentSession* session = m_tabs.front();
    return session->filePath().isEmpty() && session->displayName() == starterDisplayName() && !session->isDirty();
}

TrelkDocumentSession* AppWorkspaceState::makeSession(std::shared_ptr<PDFDocument> document, const QString& filePath,
                                                     const std::optional<QString>& displayName)
{
    return new TrelkDocumentSession(std::move(document), filePath, displayName, this);
}

void AppWorkspaceState::addTab(TrelkDocumentSession* session, bool replaceCleanStarter)
{
    // The starter is tested again here: only an untouched starter is ever dropped, so no caller can
    // make this discard work.
    TrelkDocumentSession* replaced = nullptr;
    if (replaceCleanStarter && isCleanStarter()) {
        replaced = m_tabs.front();
        m_tabs.clear();
    }
    m_tabs.push_back(session);
    const bool idChanged = m_activeTabID != session->id();
    m_activeTabID = session->id();
    emit tabsChanged();
    if (idChanged)
        emit activeTabIDChanged();
    emit changed();
    noteActiveSessionChange();
    if (replaced)
        replaced->deleteLater();
}

void AppWorkspaceState::removeTab(TrelkDocumentSession* session)
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), session);
    if (it == m_tabs.end())
        return;
    const size_t index = static_cast<size_t>(it - m_tabs.begin());
    m_tabs.erase(it);
    // Nobody waits for its file any more: the reading stops at its next read.
    std::erase_if(m_openings, [&](const Opening& entry) {
        if (entry.session != session)
            return false;
        m_work.stop(entry.job);
        return true;
    });
    if (m_openings.empty())
        m_openingProgressTimer.stop();
    session->deleteLater();
    if (m_tabs.empty()) {
        emit tabsChanged();
        emit changed();
        openNewBlankTab();
        return;
    }
    bool idChanged = false;
    if (m_activeTabID == session->id()) {
        m_activeTabID = m_tabs[std::min(index, m_tabs.size() - 1)]->id();
        idChanged = true;
    }
    emit tabsChanged();
    if (idChanged)
        emit activeTabIDChanged();
    emit changed();
    noteActiveSessionChange();
}

TrelkDocumentSession* AppWorkspaceState::tabWithCanonicalPath(const QString& path) const
{
    const QString wanted = canonicalPath(path);
    for (TrelkDocumentSession* session : m_tabs) {
        if (!session->filePath().isEmpty() && canonicalPath(session->filePath()) == wanted)
            return session;
    }
    return nullptr;
}

void AppWorkspaceState::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const bool starterReplaceable = isCleanStarter();
    bool noPDFHandled = true;
    QStringList imagePaths;
    for (const QString& path : paths) {
        if (QFileInfo(path).suffix().toLower() != QLatin1String("pdf")) {
            imagePaths.append(path);
            continue;
        }
        if (TrelkDocumentSession* open = tabWithCanonicalPath(path)) {
            setActiveTabID(open->id());
            noPDFHandled = false;
            continue;
        }
        // The tab comes at once; the file is read in the background and shows when it has been.
        TrelkDocumentSession* session = makeSession(nullptr, QDir::cleanPath(QFileInfo(path).absoluteFilePath()), std::nullopt);
        session->beginLoading();
        addTab(session, starterReplaceable && noPDFHandled);
        readFileInBackground(session);
        noPDFHandled = false;
    }
    if (!imagePaths.isEmpty())
        importImagesAsNewPDF(imagePaths, starterReplaceable && noPDFHandled);
}

void AppWorkspaceState::readFileInBackground(TrelkDocumentSession* session)
{
    auto opening = std::make_shared<PDFBackgroundOpening>(session->filePath());
    if (!m_openingProgressTimer.isActive())
        m_openingProgressTimer.start();
    // The user waits for it as for a page being drawn.
    const WorkOwner::JobId job = runInBackground<std::shared_ptr<PDFBackgroundOpening>>(
        [opening](const Job& job) {
            // A stopped job (its tab closed, the program quitting) stops reading at the next read.
            std::stop_callback stopReading(job.stopToken(), [opening] { opening->cancel(); });
            opening->run();
            job.throwIfStopped();
            return opening;
        },
        [this, guard = QPointer<TrelkDocumentSession>(session)](std::shared_ptr<PDFBackgroundOpening> opening) {
            std::erase_if(m_openings, [&](const Opening& entry) { return entry.opening == opening; });
            if (m_openings.empty())
                m_openingProgressTimer.stop();
            // A tab closed meanwhile drops what was read.
            if (!guard || std::find(m_tabs.begin(), m_tabs.end(), guard.data()) == m_tabs.end())
                return;
            std::shared_ptr<PDFDocument> document;
            try {
                document = DocumentFileOpening::take(*opening);
            } catch (const TrelkError& error) {
                guard->failLoading(error.errorDescription());
                setAlertMessage(QStringLiteral("Could not open PDF file: ") + fileName(opening->path()) + QStringLiteral(". ")
                                + error.errorDescription());
                return;
            }
            guard->finishLoading(std::move(document));
            // The unlock sheet acts on the active tab.
            if (guard->isLocked() && activeSession() == guard)
                setShowUnlockPrompt(true);
            else if (guard->isFileDamaged())
                guard->flashStatus(repairedFileMessage(guard->displayName()));
        },
        BackgroundExecutor::interactivePriority);
    m_openings.push_back({session, opening, job});
}

void AppWorkspaceState::showOpeningProgress()
{
    for (const Opening& entry : m_openings) {
        if (entry.session)
            entry.session->setLoadingProgress(entry.opening->progress());
    }
}

void AppWorkspaceState::importImagesAsNewPDF(const QStringList& paths, bool replaceStarterIfClean)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    std::shared_ptr<PDFDocument> document;
    try {
        document = PDFDocumentEngine::createPDFFromImageURLs(urls);
    } catch (const std::exception& error) {
        setAlertMessage(errorDescription(error));
        return;
    }
    const QString name = paths.size() == 1 ? deletingPathExtension(fileName(paths.front())) + QStringLiteral(".pdf")
                                           : QStringLiteral("Imported Images (%1).pdf").arg(paths.size());
    TrelkDocumentSession* session = makeSession(document, QString(), name);
    session->setDirty(true);
    addTab(session, replaceStarterIfClean);
    session->flashStatus(QStringLiteral("Created %1-page PDF from images").arg(document->pageCount()));
}

void AppWorkspaceState::openNewBlankTab()
{
    const QString name = QStringLiteral("Untitled %1.pdf").arg(m_tabs.size() + 1);
    addTab(makeSession(PDFDocumentEngine::createBlankPDF(PDFDocumentEngine::usLetterSize), QString(), name), false);
}

bool AppWorkspaceState::closeTab(TrelkDocumentSession* session)
{
    if (!session || std::find(m_tabs.begin(), m_tabs.end(), session) == m_tabs.end())
        return false;
    QPointer<TrelkDocumentSession> guard(session);
    if (session->isDirty() && !settleUnsavedChanges(session))
        return false;
    // The question and the panels run event loops of their own: the tab may be gone by now.
    if (!guard || std::find(m_tabs.begin(), m_tabs.end(), guard.data()) == m_tabs.end())
        return false;
    removeTab(guard);
    return true;
}

bool AppWorkspaceState::prepareToQuit()
{
    std::vector<QPointer<TrelkDocumentSession>> sessions(m_tabs.begin(), m_tabs.end());
    for (const QPointer<TrelkDocumentSession>& session : sessions) {
        if (!session || !session->isDirty())
            continue;
        setActiveTabID(session->id());
        if (!settleUnsavedChanges(session))
            return false;
    }
    return true;
}

bool AppWorkspaceState::settleUnsavedChanges(TrelkDocumentSession* session)
{
    QPointer<TrelkDocumentSession> guard(session);
    const UnsavedChangesAnswer answer = m_question->ask(*session);
    if (!guard)
        return false;
    switch (answer) {
    case UnsavedChangesAnswer::save:
        return saveSession(guard);
    case UnsavedChangesAnswer::dontSave:
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

// MARK: Saving

bool AppWorkspaceState::saveSession(TrelkDocumentSession* session)
{
    if (session->filePath().isEmpty())
        return saveSessionAs(session);
    if (refuseSavingOverwrittenFile(session))
        return false;
    QPointer<TrelkDocumentSession> guard(session);
    std::set<SaveRisk> accepted;
    for (SaveRisk risk : session->saveInPlaceRisks()) {
        const SaveQuestionAnswer answer = m_saveQuestion->ask(saveRiskQuestion(risk, session->displayName()));
        // The question runs an event loop of its own: the tab may be gone by now.
        if (!guard || answer == SaveQuestionAnswer::cancel)
            return false;
        if (answer == SaveQuestionAnswer::saveAs)
            return saveSessionAs(guard);
        accepted.insert(risk);
    }
    if (guard->saveInPlace(accepted))
        return true;
    SaveQuestionText failure;
    failure.text = QStringLiteral("Failed to save ") + guard->displayName() + QStringLiteral(". ") + guard->saveFailure();
    failure.informativeText = QStringLiteral("You can save it under another name or in another folder.");
    if (m_saveQuestion->ask(failure) == SaveQuestionAnswer::saveAs && guard)
        return saveSessionAs(guard);
    return false;
}

bool AppWorkspaceState::saveSessionAs(TrelkDocumentSession* session)
{
    if (refuseSavingOverwrittenFile(session))
        return false;
    const QString name = session->displayName();
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveAs;
    request.title = QStringLiteral("Save PDF As");
    request.nameFilters = {pdfFilter()};
    request.proposedName = name.endsWith(QLatin1String(".pdf")) ? name : name + QStringLiteral(".pdf");
    request.directory = folderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QString path = m_panels->chooseFileToSave(request);
    if (path.isEmpty() || !guard)
        return false;
    const QString failure = QStringLiteral("Failed to save PDF to ") + fileName(path) + QStringLiteral(". ");
    // Two tabs on one file would each write over what the other saved.
    QPointer<TrelkDocumentSession> other = tabWithCanonicalPath(path);
    if (other == guard)
        other = nullptr;
    if (other && other->isDirty()) {
        setAlertMessage(failure + QStringLiteral("It is open in another tab with unsaved changes: save or close that tab first."));
        return false;
    }
    if (!guard->saveAs(path)) {
        setAlertMessage(failure + guard->saveFailure());
        return false;
    }
    // The other tab showed the file as it was; it had nothing of its own to keep.
    if (other)
        removeTab(other);
    return true;
}

bool AppWorkspaceState::refuseSavingOverwrittenFile(TrelkDocumentSession* session)
{
    // Neither a question nor a file panel offers a save that cannot be done.
    const QString reason = session->fileOverwrittenReason();
    if (reason.isEmpty())
        return false;
    setAlertMessage(QStringLiteral("Failed to save ") + session->displayName() + QStringLiteral(". ") + reason);
    return true;
}

bool AppWorkspaceState::saveActiveDocumentInPlace()
{
    TrelkDocumentSession* session = activeSession();
    return session && saveSession(session);
}

bool AppWorkspaceState::presentSaveAsPanel()
{
    TrelkDocumentSession* session = activeSession();
    return session && saveSessionAs(session);
}

// MARK: Panels

void AppWorkspaceState::presentOpenPDFPanel()
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::openFiles;
    request.title = QStringLiteral("Open PDF or Image in TrelkPDF");
    request.allowsMultipleSelection = true;
    request.nameFilters = {QStringLiteral("PDF Documents and Images (*.pdf %1)").arg(imageFilePatterns()), pdfFilter(), imagesFilter()};
    const QStringList paths = m_panels->chooseFilesToOpen(request);
    if (!paths.isEmpty())
        openFiles(paths);
}

void AppWorkspaceState::presentImportImagesPanel()
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::importImages;
    request.title = QStringLiteral("Import Images to Create a PDF");
    request.prompt = QStringLiteral("Create PDF");
    request.allowsMultipleSelection = true;
    request.nameFilters = {imagesFilter()};
    const QStringList paths = m_panels->chooseFilesToOpen(request);
    if (!paths.isEmpty())
        importImagesAsNewPDF(paths, false);
}

// MARK: Background work

template <typename Outcome>
WorkOwner::JobId AppWorkspaceState::runInBackground(std::function<Outcome(const Job&)> work, std::function<void(Outcome)> deliver,
                                                    int priority)
{
    return m_work.start(
        [work = std::move(work), deliver = std::move(deliver)](Job& job) {
            try {
                Outcome outcome = work(job);
                job.post([deliver, outcome = std::move(outcome)]() mutable { deliver(std::move(outcome)); });
            } catch (const WorkCancelled&) {
                // Stopped: nothing to deliver.
            }
        },
        priority);
}

void AppWorkspaceState::waitForBackgroundWork()
{
    m_work.waitForDone();
}

void AppWorkspaceState::waitForBackgroundWorkToReturn()
{
    m_work.waitUntilIdle();
}

bool AppWorkspaceState::beginBackgroundCommand(bool& flag, TrelkDocumentSession* session, const QString& refusal)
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

void AppWorkspaceState::endBackgroundCommand(bool& flag)
{
    flag = false;
    emit backgroundCommandsChanged();
    emit changed();
}

namespace {

// What a worker hands back: the bytes it made, or why it could not.
struct DocumentOutcome {
    QByteArray data;
    int count = 0;
    QString error;
};

const QString flattenedCopyRefusal = QStringLiteral("A flattened copy is already being saved.");
const QString redactionRefusal = QStringLiteral("Redactions are already being applied.");
const QString extractionRefusal = QStringLiteral("Pages are already being extracted.");
const QString mergeRefusal = QStringLiteral("A PDF is already being merged.");

} // namespace

void AppWorkspaceState::presentSaveFlattenedCopyPanel()
{
    TrelkDocumentSession* session = activeSession();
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
    request.directory = folderOf(*session);
    QPointer<TrelkDocumentSession> guard(session);
    const QString path = m_panels->chooseFileToSave(request);
    if (path.isEmpty() || !guard || !beginBackgroundCommand(m_savingFlattenedCopy, guard, flattenedCopyRefusal))
        return;

    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*guard->document());
    const QString progress = QStringLiteral("Saving flattened copy...");
    showProgress(guard, progress);
    runInBackground<QString>(
        [snapshot, path](const Job&) -> QString {
            try {
                if (snapshot.isEmpty())
                    throw PDFEngineError::exportFailed();
                PDFExportEngine::writeFileAtomically(path, PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, rasterDPI).data);
                return {};
            } catch (const std::exception& error) {
                return errorDescription(error);
            }
        },
        [this, guard, path, progress](QString error) {
            endBackgroundCommand(m_savingFlattenedCopy);
            clearProgress(guard, progress);
            if (!error.isEmpty())
                setAlertMessage(QStringLiteral("Flatten failed: ") + error);
            else if (guard)
                guard->flashStatus(QStringLiteral("Saved flattened copy: ") + fileName(path));
        });
}

void AppWorkspaceState::presentMergePDFPanel()
{
    TrelkDocumentSession* session = activeSession();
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
    const QStringList paths = m_panels->chooseFilesToOpen(request);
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
    runInBackground<PDFDocumentSnapshot>(
        [path](const Job&) {
            try {
                const std::shared_ptr<PDFDocument> source = PDFDocument::open(path);
                if (source && source->pageCount() > 0)
                    return PDFDocumentSnapshot::capture(*source);
            } catch (const std::exception&) {
            }
            return PDFDocumentSnapshot();
        },
        [this, guard, path, progress, document, revision, after](PDFDocumentSnapshot checked) {
            endBackgroundCommand(m_mergingPDF);
            clearProgress(guard, progress);
            if (!guard)
                return;
            const std::shared_ptr<PDFDocument> source = checked.open();
            if (!source || source->pageCount() <= 0) {
                guard->flashStatus(QStringLiteral("Could not open PDF to merge."));
                return;
            }
            // After the page the panel named; once the document has changed meanwhile, after the
            // page the user is on now. Either way nothing made meanwhile is lost.
            const bool unchanged = guard->document().get() == document && guard->documentRevision() == revision;
            guard->mergeDocument(*source, fileName(path), unchanged ? after : guard->currentPageIndex());
        });
}

void AppWorkspaceState::extractSelectedPagesToNewTab()
{
    TrelkDocumentSession* session = activeSession();
    if (!session)
        return;
    std::vector<int> indices;
    if (session->selectedPageIndices().empty())
        indices.push_back(session->currentPageIndex());
    else
        indices.assign(session->selectedPageIndices().begin(), session->selectedPageIndices().end());
    const int pageCount = session->pageCount();
    if (std::none_of(indices.begin(), indices.end(), [&](int index) { return index >= 0 && index < pageCount; })) {
        setAlertMessage(PDFEngineError::emptySelection().errorDescription());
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
    runInBackground<DocumentOutcome>(
        [snapshot, indices](const Job&) {
            DocumentOutcome outcome;
            try {
                const std::shared_ptr<PDFDocument> document = snapshot.open();
                if (!document)
                    throw PDFEngineError::exportFailed();
                const std::shared_ptr<PDFDocument> extracted = PDFDocumentEngine::extractPages(*document, indices);
                // The name and the status line count the pages copied.
                outcome.count = extracted->pageCount();
                outcome.data = outcome.count > 0 ? extracted->dataRepresentation() : QByteArray();
                if (outcome.data.isEmpty())
                    throw PDFEngineError::exportFailed();
            } catch (const std::exception& error) {
                outcome.error = errorDescription(error);
            }
            return outcome;
        },
        [this, source, progress, baseName](DocumentOutcome outcome) {
            endBackgroundCommand(m_extractingPages);
            clearProgress(source, progress);
            std::shared_ptr<PDFDocument> extracted = outcome.error.isEmpty() ? PDFDocument::fromData(outcome.data) : nullptr;
            if (!extracted) {
                setAlertMessage(outcome.error.isEmpty() ? PDFEngineError::exportFailed().errorDescription() : outcome.error);
                return;
            }
            const QString name = baseName + QStringLiteral(" (Extracted %1p).pdf").arg(outcome.count);
            TrelkDocumentSession* tab = makeSession(std::move(extracted), QString(), name);
            tab->setDirty(true);
            addTab(tab, false);
            tab->flashStatus(QStringLiteral("Extracted ") + plural(outcome.count, QStringLiteral("page")) + QStringLiteral(" into new tab"));
        });
}

// MARK: Recognition

void AppWorkspaceState::runVisionOCR(bool allPages)
{
    TrelkDocumentSession* session = activeSession();
    if (!session)
        return;
    // A newer run replaces the one under way: its progress and result would show over this one's.
    m_work.stop(std::exchange(m_ocrJob, 0));
    const int pageCount = session->pageCount();
    const int pageIndex = session->currentPageIndex();

    assign(m_runningOCR, true, &AppWorkspaceState::runningOCRChanged);
    setOCRResultText(QString());
    if (allPages) {
        assign(m_ocrResultTitle, QStringLiteral("Tesseract OCR \u2014 Entire Document (%1 pages)").arg(pageCount),
               &AppWorkspaceState::ocrResultTitleChanged);
        assign(m_ocrProgressText, QStringLiteral("Recognizing page 1 of %1...").arg(pageCount),
               &AppWorkspaceState::ocrProgressTextChanged);
    } else {
        assign(m_ocrResultTitle, QStringLiteral("Tesseract OCR \u2014 Page %1").arg(pageIndex + 1),
               &AppWorkspaceState::ocrResultTitleChanged);
        assign(m_ocrProgressText, QStringLiteral("Recognizing page %1...").arg(pageIndex + 1),
               &AppWorkspaceState::ocrProgressTextChanged);
    }
    setShowOCRResult(true);

    if (!allPages && (pageIndex < 0 || pageIndex >= pageCount)) {
        finishOCRRun(noTextPlaceholder);
        return;
    }
    // The run reads a snapshot taken now: edits made meanwhile neither disturb it nor reach it.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*session->document());
    m_ocrJob = runInBackground<QString>(
        [this, snapshot, allPages, pageIndex](const Job& job) -> QString {
            try {
                QString text;
                if (allPages) {
                    text = VisionOCREngine::recognizeText(snapshot, rasterDPI, [this, &job](int page, int count) {
                        // Runs on the main thread, while the run is the workspace's latest.
                        job.post([this, page, count] {
                            assign(m_ocrProgressText, QStringLiteral("Recognizing page %1 of %2...").arg(page).arg(count),
                                   &AppWorkspaceState::ocrProgressTextChanged);
                        });
                    });
                } else {
                    text = VisionOCREngine::recognizePageText(snapshot, pageIndex, rasterDPI);
                }
                return text.isEmpty() ? noTextPlaceholder : text;
            } catch (const WorkCancelled&) {
                throw;
            } catch (const std::exception& error) {
                return QStringLiteral("OCR Error: ") + errorDescription(error);
            }
        },
        [this](QString text) { finishOCRRun(text); });
}

void AppWorkspaceState::finishOCRRun(const QString& resultText)
{
    m_ocrJob = 0;
    setOCRResultText(resultText);
    assign(m_runningOCR, false, &AppWorkspaceState::runningOCRChanged);
}

// MARK: Redaction

void AppWorkspaceState::applyPendingRedactionsAndFlatten()
{
    TrelkDocumentSession* session = activeSession();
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
    runInBackground<DocumentOutcome>(
        [snapshot](const Job&) {
            DocumentOutcome outcome;
            try {
                if (snapshot.isEmpty())
                    throw PDFEngineError::exportFailed();
                RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(snapshot, rasterDPI);
                outcome.data = std::move(result.data);
                outcome.count = result.redactedCount;
            } catch (const std::exception& error) {
                outcome.error = errorDescription(error);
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
                setAlertMessage(failure + outcome.error);
                return;
            }
            // Replacing a document edited meanwhile would silently throw those edits away.
            if (guard->document().get() != document || guard->documentRevision() != revision) {
                setAlertMessage(failure
                                + QStringLiteral("The document changed while the redactions were being applied. Apply them again."));
                return;
            }
            std::shared_ptr<PDFDocument> redacted = PDFDocument::fromData(outcome.data);
            if (!redacted) {
                setAlertMessage(failure + PDFEngineError::exportFailed().errorDescription());
                return;
            }
            // The replaced document itself is kept for undo, with the edits recorded on it.
            guard->pushUndo(TrelkUndoRecord::documentReplacement(guard->document(), redacted, page, page));
            guard->replaceDocumentPreservingView(std::move(redacted), page);
            guard->flashStatus(QStringLiteral("Permanently redacted & flattened ") + plural(outcome.count, QStringLiteral("region")));
        });
}

void AppWorkspaceState::clearAllPendingRedactions()
{
    TrelkDocumentSession* session = activeSession();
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
