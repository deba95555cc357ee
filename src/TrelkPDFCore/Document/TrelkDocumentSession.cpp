/*
 * Keeps one PDF document with its file, its name and the editing and viewing state around it, and
 * hands most work to helper objects built in the constructor, each given callbacks back into the
 * session. Any change to the document ends in finishDocumentChange, which brings navigation into
 * range, raises m_documentRevision and emits changed. Swapping the document, whether on loading,
 * on a history step or on a replacement, goes through replaceDocument. The page view is stored as
 * a QObject and cast to DocumentPageView on each use, so every caller checks it for null. Status
 * messages set with flashStatus are cleared later through the StatusClock.
 */
#include "Document/TrelkDocumentSession.h"

#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFError.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace trelk {

namespace {

// Gives the last part of the path: "/docs/report.pdf" gives "report.pdf". Used for the display
// name both when the session is built and after Save As.
QString lastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// A null document is replaced by an empty PDFDocument, so m_document is never null and the methods
// below dereference it unchecked. The history gets three callbacks: one adds a change to the
// pending redaction count, one counts again from the document, and one brings a document back
// through replaceDocument as a history step, so that step is not recorded as a new change.
TrelkDocumentSession::TrelkDocumentSession(std::shared_ptr<PDFDocument> document, const QString& filePath,
                                           const std::optional<QString>& displayName, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_document(document ? std::move(document) : std::make_shared<PDFDocument>())
    , m_filePath(filePath)
    , m_navigation(*this, [this] { emit changed(); })
    , m_history(*this, m_navigation,
                {
                    .countPendingMarks = [this](int change) { m_pendingRedactionCount += change; },
                    .recountPendingMarks = [this] { m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document); },
                    .bringBackDocument = [this](std::shared_ptr<PDFDocument> document,
                                                int targetPage) { replaceDocument(std::move(document), targetPage, true); },
                })
    , m_search(*this, m_navigation, [this] { emit changed(); })
    , m_pageCommands(*this, m_navigation, m_history,
                     [this](bool recountsMarks) {
                         // The mark count is recounted only when the page command says it may have
                         // changed; otherwise the kept count stands.
                         if (recountsMarks)
                             m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
                         finishDocumentChange();
                     })
    , m_saving(*this, m_history,
               [this](const QString& path) {
                   // Only assigns: nothing is emitted and no file note is taken here, since saveAs
                   // next calls rememberFileState(written) and flashStatus, which emits changed.
                   m_filePath = path;
                   m_displayName = lastPathComponent(path);
               })
    , m_edits(*this)
    , m_highlightSwatch(MarkupColorSwatch::highlightSwatches().front())
    , m_inkSwatch(MarkupColorSwatch::inkSwatches().front())
    , m_stampConfig{StampPreset::approved, QStringLiteral("REVIEWED"), true}
{
    // A display name that is given wins, even an empty one; without one, a session with no file is
    // "Untitled.pdf".
    if (displayName)
        m_displayName = *displayName;
    else if (filePath.isEmpty())
        m_displayName = QStringLiteral("Untitled.pdf");
    else
        m_displayName = lastPathComponent(filePath);
    // Cached, so it must be read again wherever the document can change its lock: unlock and
    // replaceDocument both do.
    m_isLocked = m_document->isLocked();
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    if (!filePath.isEmpty())
        m_saving.takeNoteOfFileRead();
}

TrelkDocumentSession::~TrelkDocumentSession() = default;

// Setters: each assignment tells the observers, also when the value does not change.

void TrelkDocumentSession::setFilePath(const QString& path)
{
    // The path is assigned first because the saving part fingerprints the file at
    // m_session.filePath(); in the other order it would take note of the old file.
    m_filePath = path;
    m_saving.takeNoteOfFileAssigned();
    emit changed();
}
void TrelkDocumentSession::setDisplayName(const QString& name) { m_displayName = name; emit changed(); }
void TrelkDocumentSession::setDirty(bool dirty)
{
    m_history.setDirty(dirty);
    emit changed();
}
// The navigation and search setters only assign, so the emit here is the only notice observers
// get.
void TrelkDocumentSession::setCurrentPageIndex(int index) { m_navigation.setCurrentPageIndex(index); emit changed(); }
void TrelkDocumentSession::setSelectedPageIndices(const std::set<int>& indices) { m_navigation.setSelectedPageIndices(indices); emit changed(); }
void TrelkDocumentSession::setScaleFactor(double scaleFactor) { m_navigation.setScaleFactor(scaleFactor); emit changed(); }
void TrelkDocumentSession::setAutoScaleFitWidth(bool fitWidth) { m_navigation.setAutoScaleFitWidth(fitWidth); emit changed(); }
void TrelkDocumentSession::setDisplayMode(PageDisplayModeOption mode) { m_navigation.setDisplayMode(mode); emit changed(); }
void TrelkDocumentSession::setActiveTool(MarkupTool tool) { m_activeTool = tool; emit changed(); }
void TrelkDocumentSession::setHighlightSwatch(const MarkupColorSwatch& swatch) { m_highlightSwatch = swatch; emit changed(); }
void TrelkDocumentSession::setInkSwatch(const MarkupColorSwatch& swatch) { m_inkSwatch = swatch; emit changed(); }
void TrelkDocumentSession::setFontSize(double size) { m_fontSize = size; emit changed(); }
void TrelkDocumentSession::setStrokeWidth(double width) { m_strokeWidth = width; emit changed(); }
void TrelkDocumentSession::setStampConfig(const StampConfiguration& configuration) { m_stampConfig = configuration; emit changed(); }
void TrelkDocumentSession::setActiveSignatureItem(const std::optional<SignatureItem>& item) { m_activeSignatureItem = item; emit changed(); }
void TrelkDocumentSession::setSearchVisible(bool visible) { m_search.setVisible(visible); emit changed(); }
void TrelkDocumentSession::setSearchQuery(const QString& query) { m_search.setQuery(query); emit changed(); }
void TrelkDocumentSession::setCurrentMatchIndex(int index) { m_search.setCurrentMatchIndex(index); emit changed(); }
// No timer is armed: the message stays until replaced, unless a pending flashStatus timer finds
// this very text and clears it.
void TrelkDocumentSession::setStatusMessage(const std::optional<QString>& message) { m_statusMessage = message; emit changed(); }

int TrelkDocumentSession::pageCount() const
{
    return m_document->pageCount();
}

void TrelkDocumentSession::setPageView(QObject* view)
{
    // Setting the same view again emits nothing.
    if (m_pageView == view)
        return;
    m_pageView = view;
    emit pageViewChanged();
}

DocumentPageView* TrelkDocumentSession::pageView() const
{
    // Gives null when no view is set or the object does not implement the interface declared with
    // Q_DECLARE_INTERFACE.
    return qobject_cast<DocumentPageView*>(m_pageView.data());
}

QString TrelkDocumentSession::lockedDocumentMessage()
{
    return QStringLiteral("Unlock the document to change its pages.");
}

// MARK: Change notification, status line, saving, unlocking

void TrelkDocumentSession::notifyDocumentChanged(bool markDirty)
{
    // Whoever calls this from outside may have changed anything: the marks are counted again.
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    // A dirtying change is recorded as one the history did not record; a change that does not
    // dirty still stops the newest record from taking a later replacement.
    if (markDirty)
        m_history.markUnrecordedChange(false);
    else
        m_history.setNewestRecordTakesReplacement(false);
    finishDocumentChange();
}

void TrelkDocumentSession::finishDocumentChange()
{
    // Done before the emit so that observers never see a page index beyond the new page count.
    m_navigation.keepInRange(m_document->pageCount());
    // Raised on every change, so an observer can compare revisions to tell whether the document
    // changed.
    ++m_documentRevision;
    emit changed();
}

void TrelkDocumentSession::flashStatus(const QString& message)
{
    m_statusMessage = message;
    emit changed();
    // Every message arms its own timer, which clears the line only if it still shows that text; each is
    // bound to the session, so the timer of a closed tab never fires.
    m_statusClock->callAfter(statusMessageDurationMilliseconds, this, [this, message] {
        // A second flash of the same text does not arm a new check: the first timer clears it
        // early. With "A" at 0 s and "B" at 1 s, A's timer finds "B" and leaves it.
        if (m_statusMessage == message) {
            m_statusMessage.reset();
            emit changed();
        }
    });
}

void TrelkDocumentSession::beginLoading()
{
    // Progress starts at 0 again, also when a read was already under way.
    m_loading = Loading::reading;
    m_loadingProgress = 0;
    emit changed();
}

void TrelkDocumentSession::setLoadingProgress(double progress)
{
    // Stored as given, with no check of its range.
    m_loadingProgress = progress;
    emit changed();
}

void TrelkDocumentSession::finishLoading(std::shared_ptr<PDFDocument> document)
{
    // Set before replaceDocument so that the changed signal emitted by finishDocumentChange
    // already reports the document as loaded.
    m_loading = Loading::loaded;
    m_loadingProgress = 1;
    // As read from the file: neither a change nor a step of the history.
    replaceDocument(std::move(document), 0, true);
    m_saving.takeNoteOfFileRead();
    // Whether the file was damaged is known only now.
    emit changed();
    // What was typed into the search field while the pages were on their way.
    if (!searchQuery().trimmed().isEmpty())
        performSearch(searchQuery());
    // Sent last, after the search has started on the new pages.
    emit documentLoaded();
}

QString TrelkDocumentSession::stillBeingReadMessage() const
{
    return m_displayName + QStringLiteral(" is still being read.");
}

bool TrelkDocumentSession::saveInPlace(const std::set<SaveRisk>& accepted) { return m_saving.saveInPlace(accepted); }
bool TrelkDocumentSession::saveAs(const QString& path, const std::set<SaveRisk>& accepted) { return m_saving.saveAs(path, accepted); }

bool TrelkDocumentSession::unlock(const QString& password)
{
    // A wrong password changes nothing and sends no notice.
    if (!m_document->unlock(password))
        return false;
    // The document may still be locked after a successful unlock call; then the view is left alone
    // and false is returned.
    m_isLocked = m_document->isLocked();
    // The view laid the document out while no page could be read: it reads it again now.
    if (DocumentPageView* view = pageView(); view && !m_isLocked) {
        view->setDocument(m_document);
        if (const PDFPage page = m_document->pageAtIndex(currentPageIndex()))
            view->goToPage(page);
    }
    // Not a dirtying change, but the marks are counted again now that the pages can be read.
    notifyDocumentChanged(false);
    return !m_isLocked;
}

// MARK: Undo history

void TrelkDocumentSession::pushUndo(TrelkUndoRecord record)
{
    // The record is pushed before observers hear of the change, so they already see it in the
    // history.
    m_history.push(std::move(record));
    finishDocumentChange();
    // A document replaced right after its record was pushed is that record's change. Only while
    // this event lasts, so that a later change of another kind is never taken for it.
    m_history.setNewestRecordTakesReplacement(true);
    // Queued, so the flag is reset only once the current event has been handled.
    QMetaObject::invokeMethod(this, [this] { m_history.setNewestRecordTakesReplacement(false); }, Qt::QueuedConnection);
}

void TrelkDocumentSession::undo()
{
    stepHistory(true);
}

void TrelkDocumentSession::redo()
{
    stepHistory(false);
}

void TrelkDocumentSession::stepHistory(bool isUndo)
{
    const std::optional<DocumentHistory::StepOutcome> outcome = m_history.step(isUndo);
    // Nothing to step: no notice and no redraw.
    if (!outcome)
        return;
    // Also on failure, since the dropped record changed the histories.
    finishDocumentChange();
    // A record that no longer fits the document leaves both histories, and the user is told.
    if (!outcome->applied) {
        const QString failure = isUndo ? QStringLiteral("The last change could not be undone.") : QStringLiteral("The change could not be redone.");
        // With a cause, it is appended after a space: "The change could not be redone. " followed
        // by the cause.
        flashStatus(outcome->failureCause.isEmpty() ? failure : failure + QLatin1Char(' ') + outcome->failureCause);
    }
    // The step may have changed annotations, which a new layout alone would not redraw.
    if (DocumentPageView* view = pageView())
        view->setNeedsDisplay();
}

void TrelkDocumentSession::replaceDocumentPreservingView(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage)
{
    replaceDocument(std::move(document), targetPage, false);
}

void TrelkDocumentSession::replaceDocument(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage, bool isHistoryStep)
{
    // A null document is ignored: the session and the view keep the old one.
    if (!document)
        return;
    // Taken before the swap, from the page shown in the old document.
    const int target = targetPage.value_or(currentPageIndex());
    // The replacement is made from decrypted bytes; the user's file keeps its passwords when saved.
    bool keptEncryption = true;
    try {
        // Must run while m_document is still the old one, since it copies from it.
        document->keepEncryptionOf(*m_document);
    } catch (const PDFError&) {
        keptEncryption = false;
    }
    // Matches still to come would name pages of the document that is going.
    m_search.stop();
    m_document = std::move(document);
    m_isLocked = m_document->isLocked();
    if (DocumentPageView* view = pageView()) {
        view->setDocument(m_document);
        const int count = m_document->pageCount();
        if (count >= 1) {
            // Clamped to the new pages: with 3 pages, target 7 shows page index 2 and target -1
            // shows index 0; a document with no pages shows none.
            const int index = std::min(count - 1, std::max(0, target));
            if (const PDFPage page = m_document->pageAtIndex(index))
                m_navigation.showPage(index, page);
        }
    }
    // Counted again from scratch, since the new document's marks are unrelated to the old count.
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    // A step through the history brings back the state its record names.
    if (!isHistoryStep)
        m_history.markUnrecordedChange(true);
    finishDocumentChange();
    // Flashed after the change notice, so the warning is the last thing shown.
    if (!keptEncryption)
        flashStatus(QStringLiteral("The password protection could not be kept: saving writes an unprotected file."));
}

bool TrelkDocumentSession::applyTextMarkupToCurrentSelection(MarkupTool tool) { return m_edits.applyTextMarkupToCurrentSelection(tool); }

int TrelkDocumentSession::clearPendingRedactionMarks()
{
    std::set<QString> cleared;
    // Pages that fail to load (null) are skipped rather than ending the pass.
    for (PDFPage page : m_document->pages()) {
        if (page.isNull())
            continue;
        for (const PDFAnnotation& mark : PDFRedactionEngine::pendingRedactionAnnotations(page)) {
            // Only marks the page really removed are counted; marks are told apart by their unique
            // names, so two with the same name count once.
            if (page.removeAnnotation(mark))
                cleared.insert(mark.uniqueName());
        }
    }
    // With nothing removed, nothing is dirtied and no notice is sent.
    if (cleared.empty())
        return 0;
    // The history forgets these annotations before the change is announced, so undo and redo do
    // not refer to marks that are gone.
    m_history.forgetAnnotations(cleared);
    notifyDocumentChanged(true);
    return static_cast<int>(cleared.size());
}

// MARK: Form fields and metadata

bool TrelkDocumentSession::editFormField(PDFPage page, const std::function<bool(PDFPage&)>& change)
{
    return m_edits.editFormField(std::move(page), change);
}
bool TrelkDocumentSession::applyMetadata(const DocumentMetadata& shown, const DocumentMetadata& edited)
{
    return m_edits.applyMetadata(shown, edited);
}
bool TrelkDocumentSession::stripPrivateMetadata() { return m_edits.stripPrivateMetadata(); }

// MARK: Navigation, zoom and search

void TrelkDocumentSession::goToPage(int index) { m_navigation.goToPage(index); }
void TrelkDocumentSession::zoomIn() { m_navigation.zoomIn(); }
void TrelkDocumentSession::zoomOut() { m_navigation.zoomOut(); }
void TrelkDocumentSession::setActualSize() { m_navigation.setActualSize(); }
void TrelkDocumentSession::setFitToWidth() { m_navigation.setFitToWidth(); }

void TrelkDocumentSession::performSearch(const QString& query) { m_search.perform(query); }
void TrelkDocumentSession::nextSearchMatch() { m_search.nextMatch(); }
void TrelkDocumentSession::previousSearchMatch() { m_search.previousMatch(); }
void TrelkDocumentSession::clearSearch() { m_search.clear(); }

// MARK: Page operations

void TrelkDocumentSession::rotateCurrentOrSelectedPages(int deltaDegrees) { m_pageCommands.rotateCurrentOrSelectedPages(deltaDegrees); }
void TrelkDocumentSession::duplicateCurrentPage() { m_pageCommands.duplicateCurrentPage(); }
void TrelkDocumentSession::deleteSelectedOrCurrentPage() { m_pageCommands.deleteSelectedOrCurrentPage(); }
void TrelkDocumentSession::insertBlankPageAfterCurrent() { m_pageCommands.insertBlankPageAfterCurrent(); }
void TrelkDocumentSession::mergeExternalPDF(const QString& path) { m_pageCommands.mergeExternalPDF(path); }
// Static: reading the file touches no state of this session.
TrelkDocumentSession::MergeSource TrelkDocumentSession::readPDFToMerge(const QString& path) { return DocumentPageCommands::readPDFToMerge(path); }
bool TrelkDocumentSession::mergeDocument(PDFDocument& source, const QString& sourceName, int after)
{
    return m_pageCommands.mergeDocument(source, sourceName, after);
}
void TrelkDocumentSession::reorderPage(int from, int to) { m_pageCommands.reorderPage(from, to); }

} // namespace trelk
