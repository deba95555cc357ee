#include "Document/TrelkDocumentSession.h"

#include "Annotations/TrelkAnnotationKinds.h"

#include "Annotations/TrelkAnnotationFactory.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFError.h"
#include "PDF/PDFTextSearch.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace trelk {

namespace {

QString lastPathComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

TrelkDocumentSession::TrelkDocumentSession(std::shared_ptr<PDFDocument> document, const QString& filePath,
                                           const std::optional<QString>& displayName, QObject* parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_document(document ? std::move(document) : std::make_shared<PDFDocument>())
    , m_filePath(filePath)
    , m_highlightSwatch(MarkupColorSwatch::highlightSwatches().front())
    , m_inkSwatch(MarkupColorSwatch::inkSwatches().front())
    , m_stampConfig{StampPreset::approved, QStringLiteral("REVIEWED"), true}
{
    if (displayName)
        m_displayName = *displayName;
    else if (filePath.isEmpty())
        m_displayName = QStringLiteral("Untitled.pdf");
    else
        m_displayName = lastPathComponent(filePath);
    m_isLocked = m_document->isLocked();
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    if (!filePath.isEmpty())
        takeNoteOfFileRead();
}

TrelkDocumentSession::~TrelkDocumentSession() = default;

// Setters: each assignment tells the observers, also when the value does not change.

void TrelkDocumentSession::setFilePath(const QString& path)
{
    m_filePath = path;
    rememberFileState(FileNote::assigned);
    emit changed();
}
void TrelkDocumentSession::setDisplayName(const QString& name) { m_displayName = name; emit changed(); }
void TrelkDocumentSession::setDirty(bool dirty)
{
    m_newestRecordTakesChange = false;
    m_savedState = dirty ? 0 : m_documentState;
    emit changed();
}
void TrelkDocumentSession::setCurrentPageIndex(int index) { m_currentPageIndex = index; emit changed(); }
void TrelkDocumentSession::setSelectedPageIndices(const std::set<int>& indices) { m_selectedPageIndices = indices; emit changed(); }
void TrelkDocumentSession::setScaleFactor(double scaleFactor) { m_scaleFactor = scaleFactor; emit changed(); }
void TrelkDocumentSession::setAutoScaleFitWidth(bool fitWidth) { m_autoScaleFitWidth = fitWidth; emit changed(); }
void TrelkDocumentSession::setDisplayMode(PageDisplayModeOption mode) { m_displayMode = mode; emit changed(); }
void TrelkDocumentSession::setActiveTool(MarkupTool tool) { m_activeTool = tool; emit changed(); }
void TrelkDocumentSession::setHighlightSwatch(const MarkupColorSwatch& swatch) { m_highlightSwatch = swatch; emit changed(); }
void TrelkDocumentSession::setInkSwatch(const MarkupColorSwatch& swatch) { m_inkSwatch = swatch; emit changed(); }
void TrelkDocumentSession::setFontSize(double size) { m_fontSize = size; emit changed(); }
void TrelkDocumentSession::setStrokeWidth(double width) { m_strokeWidth = width; emit changed(); }
void TrelkDocumentSession::setStampConfig(const StampConfiguration& configuration) { m_stampConfig = configuration; emit changed(); }
void TrelkDocumentSession::setActiveSignatureItem(const std::optional<SignatureItem>& item) { m_activeSignatureItem = item; emit changed(); }
void TrelkDocumentSession::setSearchVisible(bool visible) { m_isSearchVisible = visible; emit changed(); }
void TrelkDocumentSession::setSearchQuery(const QString& query) { m_searchQuery = query; emit changed(); }
void TrelkDocumentSession::setCurrentMatchIndex(int index) { m_currentMatchIndex = index; emit changed(); }
void TrelkDocumentSession::setStatusMessage(const std::optional<QString>& message) { m_statusMessage = message; emit changed(); }

int TrelkDocumentSession::pageCount() const
{
    return m_document->pageCount();
}

void TrelkDocumentSession::setPageView(QObject* view)
{
    if (m_pageView == view)
        return;
    m_pageView = view;
    emit pageViewChanged();
}

DocumentPageView* TrelkDocumentSession::pageView() const
{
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
    if (markDirty)
        markUnrecordedChange(false);
    else
        m_newestRecordTakesChange = false;
    finishDocumentChange();
}

void TrelkDocumentSession::finishDocumentChange()
{
    const int count = m_document->pageCount();
    if (count > 0) {
        m_currentPageIndex = std::min(count - 1, std::max(0, m_currentPageIndex));
        std::set<int> inRange;
        for (int index : m_selectedPageIndices) {
            if (index >= 0 && index < count)
                inRange.insert(index);
        }
        // A selection whose pages all went falls back on the current page; an empty one stays
        // empty (it stands for the current page already).
        if (inRange.empty() && !m_selectedPageIndices.empty())
            inRange.insert(m_currentPageIndex);
        m_selectedPageIndices = std::move(inRange);
    }
    ++m_documentRevision;
    emit changed();
}

void TrelkDocumentSession::markUnrecordedChange(bool isReplacement)
{
    if (std::exchange(m_newestRecordTakesChange, false) && isReplacement)
        return;
    // Undo and redo keep this change: none of the states they lead to is the saved one any more.
    m_documentState = ++m_lastStateNumber;
    m_savedState = 0;
}

void TrelkDocumentSession::enterRecordedState(TrelkUndoRecord& record)
{
    record.m_stateBefore = m_documentState;
    m_documentState = ++m_lastStateNumber;
    record.m_stateAfter = m_documentState;
}

void TrelkDocumentSession::flashStatus(const QString& message)
{
    m_statusMessage = message;
    emit changed();
    // Every message arms its own timer, which clears the line only if it still shows that text; each is
    // bound to the session, so the timer of a closed tab never fires.
    m_statusClock->callAfter(statusMessageDurationMilliseconds, this, [this, message] {
        if (m_statusMessage == message) {
            m_statusMessage.reset();
            emit changed();
        }
    });
}

void TrelkDocumentSession::beginLoading()
{
    m_loading = Loading::reading;
    m_loadingProgress = 0;
    emit changed();
}

void TrelkDocumentSession::setLoadingProgress(double progress)
{
    m_loadingProgress = progress;
    emit changed();
}

void TrelkDocumentSession::finishLoading(std::shared_ptr<PDFDocument> document)
{
    m_loading = Loading::loaded;
    m_loadingProgress = 1;
    // As read from the file: neither a change nor a step of the history.
    replaceDocument(std::move(document), 0, true);
    takeNoteOfFileRead();
    // Whether the file was damaged is known only now.
    emit changed();
    // What was typed into the search field while the pages were on their way.
    if (!m_searchQuery.trimmed().isEmpty())
        performSearch(m_searchQuery);
    emit documentLoaded();
}

QString TrelkDocumentSession::stillBeingReadMessage() const
{
    return m_displayName + QStringLiteral(" is still being read.");
}

void TrelkDocumentSession::takeNoteOfFileRead()
{
    rememberFileState(FileNote::read);
    m_fileIsDamaged = m_document->wasRepaired();
    m_fileIsSigned = m_document->hasSignedSignatures();
    m_signedDocument = m_document;
}

void TrelkDocumentSession::rememberFileState(FileNote note)
{
    m_fileFingerprint.reset();
    m_fileDocument.reset();
    m_fileRevision = m_document->revision();
    PDFDocument::ReadSource source = m_document->readSource();
    if (note == FileNote::read && source.fileStamp) {
        // The bytes the document was read from: the file may hold others by now (another program's
        // change while it was read), which the first look at it tells.
        m_fileFingerprint.emplace(source.fileStamp, std::move(source.digest));
        m_fileDocument = m_document;
        return;
    }
    // A document made in memory (a tab whose file is still being read has one) knows nothing of the
    // file.
    if (note == FileNote::read && !source.digest)
        return;
    // The file as it is now is the session's own: just written, or named as the document's file.
    m_fileFingerprint = FileFingerprint::of(m_filePath);
    const bool holds = note == FileNote::written
                       || (m_fileFingerprint && source.digest
                           && FileFingerprint(std::nullopt, source.digest).changeAt(m_filePath) == FileFingerprint::Change::none);
    if (holds)
        m_fileDocument = m_document;
}

FileFingerprint::Change TrelkDocumentSession::fileChange() const
{
    // There was no file there: one there now is another program's.
    if (!m_fileFingerprint)
        return FileStamp::ofPath(m_filePath) ? FileFingerprint::Change::contents : FileFingerprint::Change::none;
    return m_fileFingerprint->changeAt(m_filePath);
}

bool TrelkDocumentSession::fileHoldsDocument() const
{
    return !m_fileIsDamaged && m_fileDocument.lock() == m_document && m_document->revision() == m_fileRevision
           && fileChange() == FileFingerprint::Change::none;
}

bool TrelkDocumentSession::appendsToSignedFile() const
{
    // The signed bytes are those the document was read from: a document made since (a replacement,
    // an undone replacement) was read from other bytes.
    return m_fileIsSigned && m_signedDocument.lock() == m_document && m_document->canSaveIncrementally();
}

std::vector<SaveRisk> TrelkDocumentSession::saveInPlaceRisks() const
{
    std::vector<SaveRisk> risks;
    if (m_filePath.isEmpty() || m_document->isLocked() || fileHoldsDocument())
        return risks;
    // Asked only when the file's bytes changed, whatever happened to its times.
    switch (fileChange()) {
    case FileFingerprint::Change::contents:
        risks.push_back(SaveRisk::overwritesOtherChanges);
        break;
    case FileFingerprint::Change::removed:
        risks.push_back(SaveRisk::recreatesRemovedFile);
        break;
    case FileFingerprint::Change::none:
        break;
    }
    if (m_fileIsDamaged)
        risks.push_back(SaveRisk::replacesDamagedFile);
    if (m_document->pageCount() == 0)
        risks.push_back(SaveRisk::writesNoPages);
    if (m_fileIsSigned && !appendsToSignedFile())
        risks.push_back(SaveRisk::invalidatesSignatures);
    if (keepsRemovedContentWhenAppending())
        risks.push_back(SaveRisk::keepsRemovedContentInSignedFile);
    return risks;
}

std::vector<SaveRisk> TrelkDocumentSession::saveAsRisks() const
{
    if (m_document->isLocked() || !keepsRemovedContentWhenAppending())
        return {};
    return {SaveRisk::keepsRemovedContentInSignedFile};
}

bool TrelkDocumentSession::keepsRemovedContentWhenAppending() const
{
    if (!appendsToSignedFile())
        return false;
    try {
        return m_document->removedContentSinceOpening();
    } catch (const PDFError&) {
        // Not known: the user decides.
        return true;
    }
}

bool TrelkDocumentSession::risksAccepted(const std::vector<SaveRisk>& risks, const std::set<SaveRisk>& accepted)
{
    for (SaveRisk risk : risks) {
        // Writing the file anew leaves nothing removed behind.
        const bool settled = accepted.count(risk)
                             || (risk == SaveRisk::keepsRemovedContentInSignedFile && accepted.count(SaveRisk::invalidatesSignatures));
        if (!settled) {
            m_saveFailure = QStringLiteral("Saving needs your agreement first.");
            return false;
        }
    }
    return true;
}

QString TrelkDocumentSession::fileOverwrittenReason() const
{
    return m_loading == Loading::loaded ? m_document->sourceOverwrittenReason() : QString();
}

bool TrelkDocumentSession::writeDocument(const QString& path, const std::set<SaveRisk>& accepted)
{
    const bool append = appendsToSignedFile() && !accepted.count(SaveRisk::invalidatesSignatures);
    try {
        m_document->saveToFile(path, append ? PDFSaveMethod::incrementalUpdate : PDFSaveMethod::fullRewrite);
    } catch (const TrelkError& error) {
        m_saveFailure = error.errorDescription();
        return false;
    }
    // A rewrite of the whole file holds no signatures.
    m_fileIsSigned = append;
    m_fileIsDamaged = false;
    return true;
}

bool TrelkDocumentSession::saveInPlace(const std::set<SaveRisk>& accepted)
{
    m_saveFailure.clear();
    // A locked document has nothing readable to write: writing it would replace the file with
    // an empty or garbled one. So would the empty stand-in of a file not read (yet).
    if (m_filePath.isEmpty() || m_document->isLocked() || m_loading != Loading::loaded) {
        m_saveFailure = m_filePath.isEmpty()         ? QStringLiteral("The document has no file yet.")
                        : m_loading != Loading::loaded ? QStringLiteral("The file has not been read.")
                                                       : QStringLiteral("The document is locked.");
        return false;
    }
    if (!risksAccepted(saveInPlaceRisks(), accepted))
        return false;
    if (!fileHoldsDocument()) {
        if (!writeDocument(m_filePath, accepted))
            return false;
        rememberFileState(FileNote::written);
    }
    m_newestRecordTakesChange = false;
    m_savedState = m_documentState;
    flashStatus(QStringLiteral("Saved ") + lastPathComponent(m_filePath));
    return true;
}

bool TrelkDocumentSession::saveAs(const QString& path, const std::set<SaveRisk>& accepted)
{
    m_saveFailure.clear();
    if (path.isEmpty() || m_document->isLocked() || m_loading != Loading::loaded) {
        m_saveFailure = path.isEmpty()                 ? QStringLiteral("No file was chosen.")
                        : m_loading != Loading::loaded ? QStringLiteral("The file has not been read.")
                                                       : QStringLiteral("The document is locked.");
        return false;
    }
    if (!risksAccepted(saveAsRisks(), accepted) || !writeDocument(path, accepted))
        return false;
    m_filePath = path;
    m_displayName = lastPathComponent(path);
    rememberFileState(FileNote::written);
    m_newestRecordTakesChange = false;
    m_savedState = m_documentState;
    flashStatus(QStringLiteral("Saved as ") + lastPathComponent(path));
    return true;
}

bool TrelkDocumentSession::unlock(const QString& password)
{
    if (!m_document->unlock(password))
        return false;
    m_isLocked = m_document->isLocked();
    // The view laid the document out while no page could be read: it reads it again now.
    if (DocumentPageView* view = pageView(); view && !m_isLocked) {
        view->setDocument(m_document);
        if (const PDFPage page = m_document->pageAtIndex(m_currentPageIndex))
            view->goToPage(page);
    }
    notifyDocumentChanged(false);
    return !m_isLocked;
}

// MARK: Undo history

void TrelkDocumentSession::pushUndo(TrelkUndoRecord record)
{
    // The record says what changed, so the count of pending marks follows it without a recount.
    // Form field and metadata edits change no annotation list: the count stays.
    int markChange = 0;
    bool recount = false;
    if (const auto* added = record.as<TrelkUndoRecord::AddedAnnotations>()) {
        for (const TrelkAnnotationReference& reference : added->annotations) {
            if (PDFRedactionEngine::isPendingRedactionMark(findReferenced(reference)))
                ++markChange;
        }
    } else if (const auto* removed = record.as<TrelkUndoRecord::RemovedAnnotation>()) {
        if (PDFRedactionEngine::isPendingRedactionMark(m_document->removedAnnotation(removed->annotation.uniqueName)))
            --markChange;
    } else if (record.as<TrelkUndoRecord::DocumentSnapshot>()) {
        recount = true;
    }
    enterRecordedState(record);
    m_undoStack.push_back(std::move(record));
    m_redoStack.clear();
    if (recount)
        m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    else
        m_pendingRedactionCount += markChange;
    finishDocumentChange();
    // A document replaced right after its record was pushed is that record's change. Only while
    // this event lasts, so that a later change of another kind is never taken for it.
    m_newestRecordTakesChange = true;
    QMetaObject::invokeMethod(this, [this] { m_newestRecordTakesChange = false; }, Qt::QueuedConnection);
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
    std::vector<TrelkUndoRecord>& from = isUndo ? m_undoStack : m_redoStack;
    std::vector<TrelkUndoRecord>& to = isUndo ? m_redoStack : m_undoStack;
    if (from.empty())
        return;
    TrelkUndoRecord record = std::move(from.back());
    from.pop_back();
    m_newestRecordTakesChange = false;
    bool applied = false;
    QString cause;
    try {
        applied = applyRecord(record, isUndo);
    } catch (const PDFError& error) {
        cause = TrelkError::causeOf(error);
    }
    // A record that no longer fits the document leaves both histories, and the user is told.
    if (applied) {
        m_documentState = isUndo ? record.m_stateBefore : record.m_stateAfter;
        to.push_back(std::move(record));
    } else {
        // The history no longer leads back to the saved state: dirty until saved.
        markUnrecordedChange(false);
    }
    finishDocumentChange();
    if (!applied) {
        const QString failure = isUndo ? QStringLiteral("The last change could not be undone.") : QStringLiteral("The change could not be redone.");
        flashStatus(cause.isEmpty() ? failure : failure + QLatin1Char(' ') + cause);
    }
    if (DocumentPageView* view = pageView())
        view->setNeedsDisplay();
}

bool TrelkDocumentSession::applyRecord(TrelkUndoRecord& record, bool isUndo)
{
    auto& payload = record.payload();
    if (auto* added = std::get_if<TrelkUndoRecord::AddedAnnotations>(&payload)) {
        // Every annotation is found first, so that a record that no longer fits changes nothing.
        std::vector<std::pair<PDFPage, PDFAnnotation>> found;
        for (const TrelkAnnotationReference& reference : added->annotations) {
            const PDFPage page = m_document->pageAtIndex(reference.pageIndex);
            const PDFAnnotation annotation = isUndo ? findReferenced(reference) : m_document->removedAnnotation(reference.uniqueName);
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
        PDFPage page = m_document->pageAtIndex(reference.pageIndex);
        const PDFAnnotation annotation = isUndo ? m_document->removedAnnotation(reference.uniqueName) : findReferenced(reference);
        if (!page || !annotation)
            return false;
        return isUndo ? addToPage(page, annotation) : removeFromPage(page, annotation);
    }
    if (auto* moved = std::get_if<TrelkUndoRecord::MovedAnnotation>(&payload)) {
        PDFAnnotation annotation = findReferenced(moved->annotation);
        if (!annotation)
            return false;
        if (moved->edit != 0)
            return applyRecordedEdit(moved->edit, isUndo);
        try {
            TrelkAnnotationKinds::setBounds(annotation, isUndo ? moved->oldBounds : moved->newBounds);
        } catch (const PDFError&) {
            return false;
        }
        return true;
    }
    if (auto* rotated = std::get_if<TrelkUndoRecord::RotatedPage>(&payload)) {
        if (!PDFDocumentEngine::rotatePage(*m_document, rotated->pageIndex, isUndo ? -rotated->deltaDegrees : rotated->deltaDegrees))
            return false;
        if (DocumentPageView* view = pageView())
            view->layoutDocumentView();
        return true;
    }
    if (auto* snapshot = std::get_if<TrelkUndoRecord::DocumentSnapshot>(&payload)) {
        const int target = isUndo ? snapshot->beforePage : snapshot->afterPage;
        if (snapshot->pageEdit != 0) {
            if (!applyRecordedEdit(snapshot->pageEdit, isUndo))
                return false;
            m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
            showPageAfterPageEdit(target);
            return true;
        }
        std::shared_ptr<PDFDocument> replacement = isUndo ? snapshot->beforeDocument : snapshot->afterDocument;
        if (!replacement)
            return false;
        // The very document that was there comes back, exactly as it was: every edit made on it
        // since is recorded on its own and was undone before this record's turn came.
        replaceDocument(std::move(replacement), target, true);
        return true;
    }
    if (const auto* form = std::get_if<TrelkUndoRecord::FormFieldEdit>(&payload))
        return applyRecordedEdit(form->edit, isUndo);
    if (const auto* metadata = std::get_if<TrelkUndoRecord::MetadataEdit>(&payload))
        return applyRecordedEdit(metadata->edit, isUndo);
    return false;
}

bool TrelkDocumentSession::applyRecordedEdit(quint64 edit, bool isUndo)
{
    if (isUndo)
        m_document->revertEdit(edit);
    else
        m_document->reapplyEdit(edit);
    return true;
}

PDFAnnotation TrelkDocumentSession::findReferenced(const TrelkAnnotationReference& reference) const
{
    // Under the histories' stack discipline the pages are where they were when the edit was
    // recorded, so the index names the same page.
    const PDFPage page = m_document->pageAtIndex(reference.pageIndex);
    if (!page || reference.uniqueName.isEmpty())
        return {};
    return page.annotationWithUniqueName(reference.uniqueName);
}

bool TrelkDocumentSession::removeFromPage(PDFPage& page, const PDFAnnotation& annotation)
{
    const bool isMark = PDFRedactionEngine::isPendingRedactionMark(annotation);
    try {
        if (!page.removeAnnotation(annotation))
            return false;
    } catch (const PDFError&) {
        return false;
    }
    if (isMark)
        --m_pendingRedactionCount;
    return true;
}

bool TrelkDocumentSession::addToPage(PDFPage& page, PDFAnnotation annotation)
{
    try {
        if (!page.addAnnotation(annotation))
            return false;
    } catch (const PDFError&) {
        return false;
    }
    if (PDFRedactionEngine::isPendingRedactionMark(annotation))
        ++m_pendingRedactionCount;
    return true;
}

void TrelkDocumentSession::showPageAfterPageEdit(int target)
{
    DocumentPageView* view = pageView();
    if (!view)
        return;
    view->layoutDocumentView();
    const int count = m_document->pageCount();
    if (count < 1)
        return;
    const int index = std::min(count - 1, std::max(0, target));
    if (const PDFPage page = m_document->pageAtIndex(index))
        showPage(index, page);
}

void TrelkDocumentSession::showPage(int index, const PDFPage& page)
{
    m_currentPageIndex = index;
    if (!m_selectedPageIndices.contains(index))
        m_selectedPageIndices = {index};
    if (DocumentPageView* view = pageView())
        view->goToPage(page);
}

void TrelkDocumentSession::replaceDocumentPreservingView(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage)
{
    replaceDocument(std::move(document), targetPage, false);
}

void TrelkDocumentSession::replaceDocument(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage, bool isHistoryStep)
{
    if (!document)
        return;
    const int target = targetPage.value_or(m_currentPageIndex);
    // The replacement is made from decrypted bytes; the user's file keeps its passwords when saved.
    bool keptEncryption = true;
    try {
        document->keepEncryptionOf(*m_document);
    } catch (const PDFError&) {
        keptEncryption = false;
    }
    // Matches still to come would name pages of the document that is going.
    stopSearch();
    m_document = std::move(document);
    m_isLocked = m_document->isLocked();
    if (DocumentPageView* view = pageView()) {
        view->setDocument(m_document);
        const int count = m_document->pageCount();
        if (count >= 1) {
            const int index = std::min(count - 1, std::max(0, target));
            if (const PDFPage page = m_document->pageAtIndex(index))
                showPage(index, page);
        }
    }
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    // A step through the history brings back the state its record names.
    if (!isHistoryStep)
        markUnrecordedChange(true);
    finishDocumentChange();
    if (!keptEncryption)
        flashStatus(QStringLiteral("The password protection could not be kept: saving writes an unprotected file."));
}

bool TrelkDocumentSession::applyTextMarkupToCurrentSelection(MarkupTool tool)
{
    if (!isTextMarkup(tool) || !hasDocument() || m_document->isLocked())
        return false;
    DocumentPageView* view = pageView();
    if (!view)
        return false;
    const std::optional<PDFSelection> selection = view->currentSelection();
    if (!selection || selection->string().isEmpty())
        return false;
    const MarkupColorSwatch& swatch = tool == MarkupTool::highlight ? m_highlightSwatch : m_inkSwatch;
    const QColor color = QColor::fromRgbF(static_cast<float>(swatch.red), static_cast<float>(swatch.green),
                                          static_cast<float>(swatch.blue), 1.0f);
    std::vector<std::pair<PDFPage, PDFAnnotation>> added;
    for (auto [page, annotation] : TrelkAnnotationFactory::makeTextMarkupAnnotations(*selection, tool, color)) {
        // Only pages of the document on screen are marked: a selection left over from a
        // replaced document would otherwise change pages nobody sees.
        if (m_document->indexForPage(page) < 0)
            continue;
        try {
            page.addAnnotation(annotation);
        } catch (const PDFError&) {
            continue;
        }
        added.emplace_back(page, annotation);
    }
    if (added.empty())
        return false;
    view->clearSelection();
    pushUndo(TrelkUndoRecord::addedAnnotations(added));
    flashStatus(QStringLiteral("Applied ") + rawValue(tool));
    return true;
}

int TrelkDocumentSession::clearPendingRedactionMarks()
{
    std::set<QString> cleared;
    for (PDFPage page : m_document->pages()) {
        if (page.isNull())
            continue;
        for (const PDFAnnotation& mark : PDFRedactionEngine::pendingRedactionAnnotations(page)) {
            if (page.removeAnnotation(mark))
                cleared.insert(mark.uniqueName());
        }
    }
    if (cleared.empty())
        return 0;
    forgetAnnotationsInHistory(cleared);
    notifyDocumentChanged(true);
    return static_cast<int>(cleared.size());
}

void TrelkDocumentSession::forgetAnnotationsInHistory(const std::set<QString>& uniqueNames)
{
    const auto names = [&](const TrelkAnnotationReference& reference) { return uniqueNames.count(reference.uniqueName) > 0; };
    for (std::vector<TrelkUndoRecord>* history : {&m_undoStack, &m_redoStack}) {
        // From the step that comes next back to a replacement of the document.
        for (auto it = history->end(); it != history->begin();) {
            --it;
            TrelkUndoRecord::Payload& payload = it->payload();
            if (const auto* snapshot = std::get_if<TrelkUndoRecord::DocumentSnapshot>(&payload); snapshot && snapshot->pageEdit == 0)
                break;
            bool forget = false;
            if (auto* added = std::get_if<TrelkUndoRecord::AddedAnnotations>(&payload)) {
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

// MARK: Form fields and metadata

bool TrelkDocumentSession::recordDocumentEdit(const std::function<bool()>& change, TrelkUndoRecord (*makeRecord)(quint64))
{
    if (!hasDocument() || m_document->isLocked())
        return false;
    bool changed = false;
    const quint64 edit = m_document->recordEdit([&] { changed = change(); });
    if (!changed || edit == 0) {
        try {
            if (edit != 0)
                m_document->revertEdit(edit);
        } catch (const PDFError&) {
            // The change changed nothing the user asked for: what is left of it stays.
        }
        return false;
    }
    pushUndo(makeRecord(edit));
    return true;
}

bool TrelkDocumentSession::editFormField(PDFPage page, const std::function<bool(PDFPage&)>& change)
{
    // A page of a document no longer on screen (a replaced one) would take an edit nobody sees.
    if (m_document->indexForPage(page) < 0)
        return false;
    return recordDocumentEdit([&] { return change(page); }, &TrelkUndoRecord::formFieldEdit);
}

bool TrelkDocumentSession::applyMetadata(const DocumentMetadata& shown, const DocumentMetadata& edited)
{
    return recordDocumentEdit(
        [&] {
            edited.apply(*m_document, shown);
            return true;
        },
        &TrelkUndoRecord::metadataEdit);
}

bool TrelkDocumentSession::stripPrivateMetadata()
{
    return recordDocumentEdit(
        [&] {
            PDFExportEngine::stripPrivateMetadata(*m_document);
            return true;
        },
        &TrelkUndoRecord::metadataEdit);
}

// MARK: Navigation, zoom and search

void TrelkDocumentSession::goToPage(int index)
{
    if (index < 0 || index >= m_document->pageCount())
        return;
    const PDFPage page = m_document->pageAtIndex(index);
    if (!page)
        return;
    m_currentPageIndex = index;
    if (!m_selectedPageIndices.contains(index))
        m_selectedPageIndices = {index};
    emit changed();
    if (DocumentPageView* view = pageView())
        view->goToPage(page);
}

void TrelkDocumentSession::zoomTo(double factor)
{
    m_autoScaleFitWidth = false;
    m_scaleFactor = factor;
    emit changed();
    if (DocumentPageView* view = pageView()) {
        view->setAutoScales(false);
        view->setScaleFactor(factor);
    }
}

void TrelkDocumentSession::zoomIn()
{
    const DocumentPageView* view = pageView();
    const double base = view ? view->scaleFactor() : m_scaleFactor;
    zoomTo(std::min(base * zoomStep, maximumScaleFactor));
}

void TrelkDocumentSession::zoomOut()
{
    const DocumentPageView* view = pageView();
    const double base = view ? view->scaleFactor() : m_scaleFactor;
    zoomTo(std::max(base / zoomStep, minimumScaleFactor));
}

void TrelkDocumentSession::setActualSize()
{
    zoomTo(1.0);
}

void TrelkDocumentSession::setFitToWidth()
{
    m_autoScaleFitWidth = true;
    if (DocumentPageView* view = pageView()) {
        view->setAutoScales(true);
        m_scaleFactor = view->scaleFactor();
    }
    emit changed();
}

void TrelkDocumentSession::performSearch(const QString& query)
{
    stopSearch();
    // Where the user was when the query began: a query that stops matching goes back there.
    if (m_searchQuery.trimmed().isEmpty())
        m_searchOriginPage = m_currentPageIndex;
    m_searchQuery = query;
    const QString trimmed = query.trimmed();
    DocumentPageView* view = pageView();
    if (!hasDocument()) {
        // Nothing to search in yet: the query waits for the pages (finishLoading).
        m_searchMatches.clear();
        m_currentMatchIndex = 0;
        emit changed();
        return;
    }
    if (trimmed.isEmpty()) {
        m_searchOriginPage.reset();
        m_searchMatches.clear();
        m_currentMatchIndex = 0;
        emit changed();
        if (view) {
            view->setHighlightedSelections({});
            view->clearSelection();
        }
        return;
    }
    // Pages whose text has not been read yet are read in the background on a long document; what
    // is found at once is shown now, the rest as it comes.
    auto search = std::make_unique<PDFTextSearch>(m_document, trimmed);
    search->start();
    m_searchMatches = search->matches();
    m_currentMatchIndex = 0;
    if (!search->isFinished()) {
        m_search = search.release();
        m_search->setParent(this);
        connect(m_search, &PDFTextSearch::matchesFound, this, &TrelkDocumentSession::addSearchMatches);
        connect(m_search, &PDFTextSearch::finished, this, [this] {
            stopSearch();
            if (m_searchMatches.empty())
                showNoSearchMatch();
        });
    }
    emit changed();
    if (!view)
        return;
    view->setHighlightedSelections(m_searchMatches);
    if (m_searchMatches.empty()) {
        view->clearSelection();
        if (!m_search)
            showNoSearchMatch();
        return;
    }
    view->setCurrentSelection(m_searchMatches.front(), true);
    view->goToSelection(m_searchMatches.front());
}

void TrelkDocumentSession::showNoSearchMatch()
{
    // No letter of an earlier, shorter query stays selected, and the view goes back to where the
    // search began.
    if (DocumentPageView* view = pageView())
        view->clearSelection();
    if (m_searchOriginPage && *m_searchOriginPage != m_currentPageIndex)
        goToPage(*m_searchOriginPage);
}

void TrelkDocumentSession::addSearchMatches(const std::vector<PDFSelection>& matches)
{
    if (matches.empty())
        return;
    const bool first = m_searchMatches.empty();
    m_searchMatches.insert(m_searchMatches.end(), matches.begin(), matches.end());
    emit changed();
    DocumentPageView* view = pageView();
    if (!view)
        return;
    view->setHighlightedSelections(m_searchMatches);
    if (!first)
        return;
    view->setCurrentSelection(m_searchMatches.front(), true);
    view->goToSelection(m_searchMatches.front());
}

void TrelkDocumentSession::stopSearch()
{
    if (!m_search)
        return;
    m_search->cancel();
    // Not deleted here: this may run inside the search's own signal.
    m_search->deleteLater();
    m_search = nullptr;
}

bool TrelkDocumentSession::isMatchInDocument(const PDFSelection& match) const
{
    if (match.isEmpty())
        return false;
    for (const PDFPage& page : match.pages()) {
        if (m_document->indexForPage(page) < 0)
            return false;
    }
    return true;
}

void TrelkDocumentSession::stepSearchMatch(int direction)
{
    const int count = static_cast<int>(m_searchMatches.size());
    if (count == 0)
        return;
    // Matches stay until the next search; those whose pages have since gone are passed over.
    for (int step = 1; step <= count; ++step) {
        const int index = ((m_currentMatchIndex + direction * step) % count + count) % count;
        const PDFSelection& match = m_searchMatches[static_cast<size_t>(index)];
        if (!isMatchInDocument(match))
            continue;
        m_currentMatchIndex = index;
        emit changed();
        if (DocumentPageView* view = pageView()) {
            view->setCurrentSelection(match, true);
            view->goToSelection(match);
        }
        return;
    }
}

void TrelkDocumentSession::nextSearchMatch()
{
    stepSearchMatch(1);
}

void TrelkDocumentSession::previousSearchMatch()
{
    stepSearchMatch(-1);
}

void TrelkDocumentSession::clearSearch()
{
    stopSearch();
    m_isSearchVisible = false;
    m_searchQuery.clear();
    m_searchMatches.clear();
    m_currentMatchIndex = 0;
    emit changed();
    if (DocumentPageView* view = pageView())
        view->setHighlightedSelections({});
}

// MARK: Page operations

bool TrelkDocumentSession::refuseDocumentCommand()
{
    if (!hasDocument()) {
        flashStatus(stillBeingReadMessage());
        return true;
    }
    if (!m_document->isLocked())
        return false;
    flashStatus(lockedDocumentMessage());
    return true;
}

bool TrelkDocumentSession::performPageMutation(const QString& description, const QString& failureDescription,
                                               const PageMutation& mutate, bool movesMarks)
{
    const int beforePage = m_currentPageIndex;
    PageMutationOutcome outcome;
    quint64 edit = 0;
    QString cause;
    try {
        // The document changes in place; the edit keeps what it takes to revert it exactly.
        edit = m_document->recordEdit([&] { outcome = mutate(*m_document); });
    } catch (const PDFError& error) {
        outcome.changed = false;
        cause = TrelkError::causeOf(error);
    }
    if (!outcome.changed) {
        // Nothing happened (anything half done is taken back): nothing to record, nothing to save.
        try {
            if (edit != 0)
                m_document->revertEdit(edit);
        } catch (const PDFError&) {
            // The change changed nothing the user asked for: what is left of it stays.
        }
        if (!failureDescription.isEmpty())
            flashStatus(cause.isEmpty() ? failureDescription : failureDescription + QLatin1Char(' ') + cause);
        return false;
    }
    const int target = outcome.targetPage.value_or(m_currentPageIndex);
    m_newestRecordTakesChange = false;
    if (edit != 0) {
        TrelkUndoRecord record = TrelkUndoRecord::pageEdit(edit, beforePage, target);
        enterRecordedState(record);
        m_undoStack.push_back(std::move(record));
    } else {
        markUnrecordedChange(false);
    }
    // Without a record the change still stands, and the redo records no longer fit the document.
    m_redoStack.clear();
    // Only commands that add or remove pages can change the number of pending marks.
    if (movesMarks)
        m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    finishDocumentChange();
    // The pages changed in place: the view lays them out again before it goes to the target.
    if (DocumentPageView* view = pageView())
        view->layoutDocumentView();
    goToPage(target);
    // Indices of removed pages now name the pages that moved up, which nobody chose: the page
    // shown is the selection.
    if (outcome.removesSelectedPages && m_selectedPageIndices != std::set<int>{m_currentPageIndex}) {
        m_selectedPageIndices = {m_currentPageIndex};
        emit changed();
    }
    flashStatus(outcome.description.value_or(description));
    return true;
}

void TrelkDocumentSession::rotateCurrentOrSelectedPages(int deltaDegrees)
{
    if (refuseDocumentCommand())
        return;
    const std::set<int> targets = m_selectedPageIndices.empty() ? std::set<int>{m_currentPageIndex} : m_selectedPageIndices;
    if (targets.size() == 1) {
        const int index = *targets.begin();
        if (!PDFDocumentEngine::rotatePage(*m_document, index, deltaDegrees)) {
            flashStatus(QStringLiteral("Could not rotate the page."));
            return;
        }
        pushUndo(TrelkUndoRecord::rotatedPage(index, deltaDegrees));
        if (DocumentPageView* view = pageView())
            view->layoutDocumentView();
        flashStatus(deltaDegrees >= 0 ? QStringLiteral("Rotated page right 90°") : QStringLiteral("Rotated page left 90°"));
        return;
    }
    const QString description = QStringLiteral("Rotated %1 pages").arg(targets.size());
    performPageMutation(description, QStringLiteral("Could not rotate the pages."), [&](PDFDocument& document) {
        bool rotated = false;
        for (int index : targets)
            rotated = PDFDocumentEngine::rotatePage(document, index, deltaDegrees) || rotated;
        return PageMutationOutcome{rotated, m_currentPageIndex};
    }, false);
}

void TrelkDocumentSession::duplicateCurrentPage()
{
    if (refuseDocumentCommand())
        return;
    const int pageNumber = m_currentPageIndex + 1;
    performPageMutation(QStringLiteral("Duplicated page %1").arg(pageNumber),
                        QStringLiteral("Could not duplicate page %1.").arg(pageNumber), [&](PDFDocument& document) {
                            const std::optional<int> copyIndex = PDFDocumentEngine::duplicatePage(document, m_currentPageIndex);
                            return PageMutationOutcome{copyIndex.has_value(), copyIndex};
                        });
}

void TrelkDocumentSession::deleteSelectedOrCurrentPage()
{
    if (refuseDocumentCommand())
        return;
    const std::set<int> targets = m_selectedPageIndices.empty() ? std::set<int>{m_currentPageIndex} : m_selectedPageIndices;
    const int count = static_cast<int>(targets.size());
    if (m_document->pageCount() - count < 1) {
        flashStatus(QStringLiteral("Cannot delete the only remaining page."));
        return;
    }
    const QString description = count == 1 ? QStringLiteral("Deleted page") : QStringLiteral("Deleted %1 pages").arg(count);
    const QString failure = count == 1 ? QStringLiteral("Could not delete the page.") : QStringLiteral("Could not delete the pages.");
    performPageMutation(description, failure, [&](PDFDocument& document) {
        const bool removed = PDFDocumentEngine::deletePages(document, targets, true);
        return PageMutationOutcome{removed, std::max(0, std::min(document.pageCount() - 1, m_currentPageIndex)), std::nullopt, true};
    });
}

void TrelkDocumentSession::insertBlankPageAfterCurrent()
{
    if (refuseDocumentCommand())
        return;
    performPageMutation(QStringLiteral("Inserted blank page"), QStringLiteral("Could not insert a blank page."),
                        [&](PDFDocument& document) {
                            const std::optional<int> index = PDFDocumentEngine::insertBlankPage(document, m_currentPageIndex);
                            return PageMutationOutcome{index.has_value(), index};
                        });
}

void TrelkDocumentSession::mergeExternalPDF(const QString& path)
{
    if (refuseDocumentCommand())
        return;
    const MergeSource source = readPDFToMerge(path);
    if (!source.document) {
        flashStatus(source.failureMessage);
        return;
    }
    mergeDocument(*source.document, lastPathComponent(path), m_currentPageIndex);
}

TrelkDocumentSession::MergeSource TrelkDocumentSession::readPDFToMerge(const QString& path)
{
    MergeSource source;
    QString cause;
    try {
        source.document = PDFDocument::openFile(path);
    } catch (const TrelkError& error) {
        cause = error.errorDescription();
    }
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

bool TrelkDocumentSession::mergeDocument(PDFDocument& source, const QString& sourceName, int after)
{
    if (refuseDocumentCommand())
        return false;
    return performPageMutation(QString(), QStringLiteral("Could not merge the pages of %1.").arg(sourceName), [&](PDFDocument& document) {
        const int inserted = PDFDocumentEngine::mergeDocument(source, document, after);
        // The pages copied, not those the file has: one that cannot be copied is not counted.
        const QString description =
            QStringLiteral("Merged %1 page%2 from %3").arg(inserted).arg(inserted == 1 ? QString() : QStringLiteral("s"), sourceName);
        return PageMutationOutcome{inserted > 0, std::min(document.pageCount() - 1, after + 1), description};
    });
}

void TrelkDocumentSession::reorderPage(int from, int to)
{
    if (from == to)
        return;
    if (refuseDocumentCommand())
        return;
    performPageMutation(QStringLiteral("Moved page %1 to position %2").arg(from + 1).arg(to + 1),
                        QStringLiteral("Could not move page %1.").arg(from + 1), [&](PDFDocument& document) {
                            const bool moved = PDFDocumentEngine::reorderPage(document, from, to);
                            return PageMutationOutcome{moved, to};
                        }, false);
}

} // namespace trelk
