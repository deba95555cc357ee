/*
 * Keeps the workspace's tabs as a vector of document sessions plus the active tab's id, and turns
 * open, import, close and quit requests into changes of that list, each followed by its signals.
 * Opening a PDF adds a loading tab at once and starts a background job. The job's completion finds
 * its entry in m_openings, then either gives the session its document or drops the tab and brings
 * back a starter it displaced. A timer polls the progress of every pending opening while any
 * remains. Closing goes through the Hooks, whose questions may run event loops, so each step
 * checks again that the tab still exists.
 */
#include "Workspace/WorkspaceTabs.h"

#include "Document/DocumentFileOpening.h"
#include "Engine/PDFDocumentBuilders.h"
#include "Engine/PDFDocumentEngine.h"
#include "PDF/PDFBackgroundOpening.h"
#include "Workspace/WorkspaceJob.h"
#include "Workspace/WorkspaceProperty.h"
#include "Workspace/WorkspaceText.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

#include <algorithm>

namespace trelk {

namespace {

// The file a path names, so that a link or a roundabout path to an open file finds its tab.
QString canonicalPath(const QString& path)
{
    // canonicalFilePath is empty for a file that does not exist, so such a path falls back to a
    // cleaned absolute path and can still be compared; "docs/../a.pdf" becomes "<cwd>/a.pdf".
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
    // Each reader format is lowercased and added once, and "*.pdf" is kept out so a PDF never goes
    // to image import; "JPG" gives "*.jpg", which is already listed.
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString pattern = QStringLiteral("*.") + QString::fromLatin1(format).toLower();
        if (pattern != QLatin1String("*.pdf") && !patterns.contains(pattern))
            patterns.append(pattern);
    }
    // Space-separated, the form a Qt name filter wants inside its parentheses.
    return patterns.join(QLatin1Char(' '));
}

QString imagesFilter()
{
    return QStringLiteral("Images (%1)").arg(imageFilePatterns());
}

QString repairedFileMessage(const QString& displayName)
{
    return displayName + QStringLiteral(" was damaged and has been repaired.");
}

} // namespace

WorkspaceTabs::WorkspaceTabs(WorkOwner& work, Hooks hooks, QObject* parent)
    : QObject(parent)
    , m_work(work)
    , m_hooks(std::move(hooks))
{
    // Started only by readFileInBackground, and stopped whenever m_openings becomes empty.
    m_openingProgressTimer.setInterval(openingProgressInterval);
    connect(&m_openingProgressTimer, &QTimer::timeout, this, &WorkspaceTabs::showOpeningProgress);
    // The starter has no file path, so isCleanStarter can accept it.
    TrelkDocumentSession* starter = makeSession(PDFDocumentEngine::createStarterWelcomePDF(), QString(), starterDisplayName());
    m_tabs.push_back(starter);
    m_activeTabID = starter->id();
    // Recorded as the last active session so that the first real change is compared against it and
    // no signal goes out for the starter itself.
    m_lastActiveSession = starter;
    m_starter = starter;
}

// MARK: Active tab

void WorkspaceTabs::noteActiveSessionChange()
{
    TrelkDocumentSession* current = activeSession();
    // Signals only when the resolved session object changes. An id naming no tab resolves to the
    // first tab, which may be the same session as before.
    if (m_lastActiveSession.data() == current)
        return;
    m_lastActiveSession = current;
    emit activeSessionChanged();
    emit changed();
}

QList<TrelkDocumentSession*> WorkspaceTabs::tabs() const
{
    return QList<TrelkDocumentSession*>(m_tabs.begin(), m_tabs.end());
}

void WorkspaceTabs::setActiveTabID(const QUuid& id)
{
    assignProperty(*this, m_activeTabID, id, &WorkspaceTabs::activeTabIDChanged);
    // Runs even when the id did not change, because the session that the id resolves to may have
    // changed.
    noteActiveSessionChange();
}

TrelkDocumentSession* WorkspaceTabs::activeSession() const
{
    if (m_tabs.empty())
        return nullptr;
    // A null id, or the id of a tab already removed, falls back to the first tab, so the result is
    // non-null whenever any tab exists.
    if (!m_activeTabID.isNull()) {
        for (TrelkDocumentSession* session : m_tabs) {
            if (session->id() == m_activeTabID)
                return session;
        }
    }
    return m_tabs.front();
}

// MARK: Adding and removing tabs

bool WorkspaceTabs::isCleanStarter() const
{
    // Only the tab recorded as m_starter qualifies; a lone import tab or a lone tab holding a file
    // is never replaced.
    if (m_tabs.size() != 1 || m_tabs.front() != m_starter)
        return false;
    const TrelkDocumentSession* session = m_tabs.front();
    return session->filePath().isEmpty() && !session->isDirty();
}

TrelkDocumentSession* WorkspaceTabs::makeSession(std::shared_ptr<PDFDocument> document, const QString& filePath,
                                                 const std::optional<QString>& displayName)
{
    return new TrelkDocumentSession(std::move(document), filePath, displayName, this);
}

TrelkDocumentSession* WorkspaceTabs::addTab(TrelkDocumentSession* session, bool replaceCleanStarter)
{
    // The starter is tested again here: only an untouched starter is ever dropped, so no caller can
    // make this discard work.
    TrelkDocumentSession* replaced = nullptr;
    if (replaceCleanStarter && isCleanStarter()) {
        replaced = m_tabs.front();
        // The starter is taken out but not deleted: it is returned, and the caller either deletes
        // it or keeps it to restore.
        m_tabs.clear();
    }
    m_tabs.push_back(session);
    // tabsChanged always goes out, but activeTabIDChanged only when the id really differs.
    const bool idChanged = m_activeTabID != session->id();
    m_activeTabID = session->id();
    emit tabsChanged();
    if (idChanged)
        emit activeTabIDChanged();
    emit changed();
    noteActiveSessionChange();
    return replaced;
}

TrelkDocumentSession* WorkspaceTabs::addUnsavedTab(std::shared_ptr<PDFDocument> document, const QString& name,
                                                   bool replaceCleanStarter)
{
    TrelkDocumentSession* session = makeSession(std::move(document), QString(), name);
    // Marked dirty so that closing it asks about saving.
    session->setDirty(true);
    // Deleted through the event loop rather than at once, after the signals addTab just emitted.
    if (TrelkDocumentSession* replaced = addTab(session, replaceCleanStarter))
        replaced->deleteLater();
    return session;
}

void WorkspaceTabs::removeTab(TrelkDocumentSession* session)
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), session);
    if (it == m_tabs.end())
        return;
    // The position is taken before erasing so a neighbour can take the active place. Closing the
    // active third of four tabs activates the old fourth, and closing the last of three activates
    // min(2, 1) = 1.
    const size_t index = static_cast<size_t>(it - m_tabs.begin());
    m_tabs.erase(it);
    // Nobody waits for its file any more: the reading stops at its next read.
    std::erase_if(m_openings, [&](const Opening& entry) {
        if (entry.session != session)
            return false;
        // Each opening for this tab has its job stopped. Its displaced starter is deleted too,
        // since nothing can restore it now.
        m_work.stop(entry.job);
        if (entry.replacedStarter)
            entry.replacedStarter->deleteLater();
        return true;
    });
    if (m_openings.empty())
        m_openingProgressTimer.stop();
    // Deferred, so session->id() below is still valid.
    session->deleteLater();
    if (m_tabs.empty()) {
        emit tabsChanged();
        emit changed();
        // With no tabs left it is named "Untitled 1.pdf". It becomes m_starter, so the next opened
        // file can replace it.
        openNewBlankTab();
        // It only stands in for the closed tabs: the next file takes its place, as the starter's.
        m_starter = m_tabs.back();
        return;
    }
    bool idChanged = false;
    // The active id moves only if the closed tab was the active one; otherwise it stays.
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

TrelkDocumentSession* WorkspaceTabs::tabWithCanonicalPath(const QString& path) const
{
    const QString wanted = canonicalPath(path);
    for (TrelkDocumentSession* session : m_tabs) {
        // Tabs without a file are skipped. Loading tabs already have their path, so opening a file
        // again while it is still being read finds its tab.
        if (!session->filePath().isEmpty() && canonicalPath(session->filePath()) == wanted)
            return session;
    }
    return nullptr;
}

// MARK: Opening

void WorkspaceTabs::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Computed once before any tab is added; files later in the same batch see the starter already
    // gone.
    const bool starterReplaceable = isCleanStarter();
    // Only the first PDF handled may replace the starter, and focusing a PDF that is already open
    // counts as handling one. Images replace the starter only when no PDF was handled.
    bool noPDFHandled = true;
    QStringList imagePaths;
    for (const QString& path : paths) {
        const QFileInfo file(QDir::cleanPath(path));
        // The suffix test ignores case, so "Scan.PDF" is a PDF. Anything else, including a file
        // with no suffix, is treated as an image.
        if (file.suffix().toLower() != QLatin1String("pdf")) {
            // A folder is no picture either (one named like a PDF fails as the PDF it is not).
            if (file.isDir())
                m_hooks.alert(QStringLiteral("Could not open ") + file.fileName() + QStringLiteral("."),
                              QStringLiteral("It is a folder, not a file."));
            else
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
        // With [a.pdf, b.pdf] and a clean starter, a.pdf takes the starter's place and b.pdf is
        // appended.
        TrelkDocumentSession* replaced = addTab(session, starterReplaceable && noPDFHandled);
        // The starter is passed along so that a failed read can put it back.
        readFileInBackground(session, replaced);
        noPDFHandled = false;
    }
    if (!imagePaths.isEmpty())
        importImagesAsNewPDF(imagePaths, starterReplaceable && noPDFHandled);
}

void WorkspaceTabs::readFileInBackground(TrelkDocumentSession* session, TrelkDocumentSession* replacedStarter)
{
    // Shared by the worker, the completion and the m_openings entry; the completion finds its
    // entry by this pointer.
    auto opening = std::make_shared<PDFBackgroundOpening>(session->filePath());
    if (!m_openingProgressTimer.isActive())
        m_openingProgressTimer.start();
    // The user waits for it as for a page being drawn.
    const WorkOwner::JobId job = startWorkspaceJob<std::shared_ptr<PDFBackgroundOpening>>(
        m_work,
        [opening](const Job& job) {
            // A stopped job (its tab closed, the program quitting) stops reading at the next read.
            std::stop_callback stopReading(job.stopToken(), [opening] { opening->cancel(); });
            opening->run();
            job.throwIfStopped();
            return opening;
        },
        [this, guard = QPointer<TrelkDocumentSession>(session)](std::shared_ptr<PDFBackgroundOpening> opening) {
            QPointer<TrelkDocumentSession> replacedStarter;
            // The entry is removed whatever the outcome, and its displaced starter is copied out
            // first.
            std::erase_if(m_openings, [&](const Opening& entry) {
                if (entry.opening != opening)
                    return false;
                replacedStarter = entry.replacedStarter;
                return true;
            });
            if (m_openings.empty())
                m_openingProgressTimer.stop();
            // A tab closed meanwhile drops what was read (and its starter went with it).
            if (!guard || std::find(m_tabs.begin(), m_tabs.end(), guard.data()) == m_tabs.end())
                return;
            std::shared_ptr<PDFDocument> document;
            try {
                document = DocumentFileOpening::take(*opening);
            } catch (const TrelkError& error) {
                // The alert comes over the tabs as they are without it.
                dropUnreadTab(guard, replacedStarter);
                m_hooks.alert(QStringLiteral("Could not open PDF file: ") + WorkspaceText::fileName(opening->path()),
                              error.errorDescription());
                return;
            }
            // The read succeeded, so the starter will not come back.
            if (replacedStarter)
                replacedStarter->deleteLater();
            guard->finishLoading(std::move(document));
            // The unlock sheet acts on the active tab.
            if (guard->isLocked() && activeSession() == guard)
                m_hooks.showUnlockPrompt();
            else if (guard->isFileDamaged())
                guard->flashStatus(repairedFileMessage(guard->displayName()));
        },
        BackgroundExecutor::interactivePriority);
    m_openings.push_back({session, opening, job, replacedStarter});
}

void WorkspaceTabs::dropUnreadTab(TrelkDocumentSession* session, TrelkDocumentSession* replacedStarter)
{
    // The starter is restored only when the failed tab is still the only tab. If, for example,
    // b.pdf was opened meanwhile, the starter is deleted and the failed tab removed normally.
    if (!replacedStarter || m_tabs.size() != 1 || m_tabs.front() != session) {
        if (replacedStarter)
            replacedStarter->deleteLater();
        removeTab(session);
        return;
    }
    // The starter takes the failed tab's slot directly, without removeTab, so no blank tab is made
    // in between.
    m_tabs.front() = replacedStarter;
    m_activeTabID = replacedStarter->id();
    emit tabsChanged();
    emit activeTabIDChanged();
    emit changed();
    noteActiveSessionChange();
    session->deleteLater();
}

void WorkspaceTabs::showOpeningProgress()
{
    for (const Opening& entry : m_openings) {
        // Every 100 ms; entries whose session is gone are skipped.
        if (entry.session)
            entry.session->setLoadingProgress(entry.opening->progress());
    }
}

void WorkspaceTabs::importImagesAsNewPDF(const QStringList& paths, bool replaceStarterIfClean)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    std::shared_ptr<PDFDocument> document;
    try {
        // Any std::exception is caught. Both its description and its cause go to the alert, and no
        // tab is added.
        document = PDFDocumentEngine::createPDFFromImageURLs(urls);
    } catch (const std::exception& error) {
        m_hooks.alert(WorkspaceText::errorDescription(error), WorkspaceText::errorCause(error));
        return;
    }
    // "scan.jpeg" gives "scan.pdf"; three images give "Imported Images (3).pdf".
    const QString name = paths.size() == 1
                             ? WorkspaceText::deletingPathExtension(WorkspaceText::fileName(paths.front())) + QStringLiteral(".pdf")
                             : QStringLiteral("Imported Images (%1).pdf").arg(paths.size());
    TrelkDocumentSession* session = addUnsavedTab(document, name, replaceStarterIfClean);
    session->flashStatus(QStringLiteral("Created %1-page PDF from images").arg(document->pageCount()));
}

void WorkspaceTabs::openNewBlankTab()
{
    // Numbered from the tab count, so with two tabs the name is "Untitled 3.pdf". Names can repeat
    // after tabs close.
    const QString name = QStringLiteral("Untitled %1.pdf").arg(m_tabs.size() + 1);
    // A blank tab never replaces the starter.
    addTab(makeSession(PDFDocumentEngine::createBlankPDF(PDFDocumentEngine::usLetterSize), QString(), name), false);
}

void WorkspaceTabs::presentOpenPDFPanel()
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::openFiles;
    request.title = QStringLiteral("Open PDF or Image in TrelkPDF");
    request.allowsMultipleSelection = true;
    // The first filter combines both kinds; openFiles then sorts the chosen files by suffix.
    request.nameFilters = {QStringLiteral("PDF Documents and Images (*.pdf %1)").arg(imageFilePatterns()),
                           WorkspaceText::pdfFilter(), imagesFilter()};
    const QStringList paths = m_hooks.panels().chooseFilesToOpen(request);
    if (!paths.isEmpty())
        openFiles(paths);
}

void WorkspaceTabs::presentImportImagesPanel()
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::importImages;
    request.title = QStringLiteral("Import Images to Create a PDF");
    request.prompt = QStringLiteral("Create PDF");
    request.allowsMultipleSelection = true;
    request.nameFilters = {imagesFilter()};
    const QStringList paths = m_hooks.panels().chooseFilesToOpen(request);
    if (!paths.isEmpty())
        importImagesAsNewPDF(paths, false);
}

// MARK: Closing

bool WorkspaceTabs::closeTab(TrelkDocumentSession* session)
{
    if (!session || std::find(m_tabs.begin(), m_tabs.end(), session) == m_tabs.end())
        return false;
    QPointer<TrelkDocumentSession> guard(session);
    // Checks both that the session was not deleted and that it is still one of the tabs.
    const auto stillOpen = [&] { return guard && std::find(m_tabs.begin(), m_tabs.end(), guard.data()) != m_tabs.end(); };
    // A burn-in or merge still under way ends first: what it makes is what the question is about.
    if (!m_hooks.settleRunningCommands(session) || !stillOpen())
        return false;
    // A clean tab closes without being asked about.
    if (guard->isDirty() && !m_hooks.settleUnsavedChanges(guard))
        return false;
    // The questions and the panels run event loops of their own: the tab may be gone by now.
    if (!stillOpen())
        return false;
    removeTab(guard);
    return true;
}

bool WorkspaceTabs::prepareToQuit()
{
    // Quitting stops every command: each ends first, or the user stops it.
    if (!m_hooks.settleRunningCommands(nullptr))
        return false;
    // Copied into QPointers because the hooks may close or delete tabs while this loop runs.
    std::vector<QPointer<TrelkDocumentSession>> sessions(m_tabs.begin(), m_tabs.end());
    for (const QPointer<TrelkDocumentSession>& session : sessions) {
        if (!session || !session->isDirty())
            continue;
        // Each dirty tab is made active before its question, so the question concerns the visible
        // document.
        setActiveTabID(session->id());
        // The first refusal stops quitting, and later tabs are not asked.
        if (!m_hooks.settleUnsavedChanges(session))
            return false;
    }
    return true;
}

} // namespace trelk
