#include "Document/TrelkDocumentSession.h"

#include "Annotations/TrelkAnnotationFactory.h"
#include "Annotations/TrelkAnnotationKinds.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFError.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>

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
}

TrelkDocumentSession::~TrelkDocumentSession() = default;

// Setters: each assignment tells the observers, also when the value does not change.

void TrelkDocumentSession::setFilePath(const QString& path) { m_filePath = path; emit changed(); }
void TrelkDocumentSession::setDisplayName(const QString& name) { m_displayName = name; emit changed(); }
void TrelkDocumentSession::setDirty(bool dirty) { m_isDirty = dirty; emit changed(); }
void TrelkDocumentSession::setLocked(bool locked) { m_isLocked = locked; emit changed(); }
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
void TrelkDocumentSession::setPendingRedactionCount(int count) { m_pendingRedactionCount = count; emit changed(); }
void TrelkDocumentSession::setDocumentRevision(qint64 revision) { m_documentRevision = revision; emit changed(); }
void TrelkDocumentSession::setStatusMessage(const std::optional<QString>& message) { m_statusMessage = message; emit changed(); }

int TrelkDocumentSession::pageCount() const
{
    return m_document->pageCount();
}

void TrelkDocumentSession::setPageView(QObject* view)
{
    m_pageView = view;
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
    if (markDirty)
        m_isDirty = true;
    m_pendingRedactionCount = PDFRedactionEngine::pendingRedactionCount(*m_document);
    const int count = m_document->pageCount();
    if (count > 0) {
        m_currentPageIndex = std::min(count - 1, std::max(0, m_currentPageIndex));
        std::set<int> inRange;
        for (int index : m_selectedPageIndices) {
            if (index >= 0 && index < count)
                inRange.insert(index);
        }
        if (inRange.empty())
            inRange.insert(m_currentPageIndex);
        m_selectedPageIndices = std::move(inRange);
    }
    ++m_documentRevision;
    emit changed();
}

void TrelkDocumentSession::flashStatus(const QString& message)
{
    m_statusMessage = message;
    emit changed();
    // Every message arms its own timer, which clears the line only if it still shows that text.
    QPointer<TrelkDocumentSession> session(this);
    QTimer::singleShot(statusMessageDurationMilliseconds, Qt::PreciseTimer, [session, message] {
        if (session && session->m_statusMessage && *session->m_statusMessage == message) {
            session->m_statusMessage.reset();
            emit session->changed();
        }
    });
}

bool TrelkDocumentSession::saveInPlace()
{
    // A locked document has nothing readable to write: writing it would replace the file with
    // an empty or garbled one.
    if (m_filePath.isEmpty() || m_document->isLocked())
        return false;
    if (!m_document->write(m_filePath))
        return false;
    m_isDirty = false;
    flashStatus(QStringLiteral("Saved ") + lastPathComponent(m_filePath));
    return true;
}

bool TrelkDocumentSession::saveAs(const QString& path)
{
    if (path.isEmpty() || m_document->isLocked())
        return false;
    if (!m_document->write(path))
        return false;
    m_filePath = path;
    m_displayName = lastPathComponent(path);
    m_isDirty = false;
    flashStatus(QStringLiteral("Saved as ") + lastPathComponent(path));
    return true;
}

bool TrelkDocumentSession::unlock(const QString& password)
{
    if (!m_document->unlock(password))
        return false;
    m_isLocked = m_document->isLocked();
    notifyDocumentChanged(false);
    return !m_isLocked;
}

// MARK: Undo history

void TrelkDocumentSession::pushUndo(TrelkUndoRecord record)
{
    m_undoStack.push_back(std::move(record));
    m_redoStack.clear();
    notifyDocumentChanged(true);
}

void TrelkDocumentSession::undo()
{
    if (m_undoStack.empty())
        return;
    TrelkUndoRecord record = std::move(m_undoStack.back());
    m_undoStack.pop_back();
    if (applyRecord(record, true))
        m_redoStack.push_back(std::move(record));
    notifyDocumentChanged(true);
    if (DocumentPageView* view = pageView())
        view->setNeedsDisplay();
}

void TrelkDocumentSession::redo()
{
    if (m_redoStack.empty())
        return;
    TrelkUndoRecord record = std::move(m_redoStack.back());
    m_redoStack.pop_back();
    if (applyRecord(record, false))
        m_undoStack.push_back(std::move(record));
    notifyDocumentChanged(true);
    if (DocumentPageView* view = pageView())
        view->setNeedsDisplay();
}

bool TrelkDocumentSession::applyRecord(TrelkUndoRecord& record, bool isUndo)
{
    auto& payload = record.payload();
    if (auto* added = std::get_if<TrelkUndoRecord::AddedAnnotations>(&payload)) {
        for (TrelkAnnotationReference& reference : added->annotations) {
            if (isUndo)
                removeReferenced(reference);
            else
                restoreReferenced(reference);
        }
    } else if (auto* removed = std::get_if<TrelkUndoRecord::RemovedAnnotation>(&payload)) {
        if (isUndo)
            restoreReferenced(removed->annotation);
        else
            removeReferenced(removed->annotation);
    } else if (auto* moved = std::get_if<TrelkUndoRecord::MovedAnnotation>(&payload)) {
        setBoundsOfReferenced(moved->annotation, isUndo ? moved->oldBounds : moved->newBounds);
    } else if (auto* rotated = std::get_if<TrelkUndoRecord::RotatedPage>(&payload)) {
        PDFDocumentEngine::rotatePage(*m_document, rotated->pageIndex, isUndo ? -rotated->deltaDegrees : rotated->deltaDegrees);
    } else if (auto* snapshot = std::get_if<TrelkUndoRecord::DocumentSnapshot>(&payload)) {
        return isUndo ? applySnapshot(snapshot->beforeData, snapshot->beforePage)
                      : applySnapshot(snapshot->afterData, snapshot->afterPage);
    }
    return true;
}

bool TrelkDocumentSession::applySnapshot(const QByteArray& data, int targetPage)
{
    std::shared_ptr<PDFDocument> restored = PDFDocument::fromData(data);
    if (!restored)
        return false;
    // The document information stays as the user last set it, whatever the stored bytes hold.
    try {
        restored->setDocumentAttributes(m_document->documentAttributes());
    } catch (const PDFError&) {
        // The pages are what the user asked back; the attributes are carried where possible.
    }
    replaceDocumentPreservingView(std::move(restored), targetPage);
    return true;
}

bool TrelkDocumentSession::resolve(TrelkAnnotationReference& reference, bool& present) const
{
    present = false;
    // Under the histories' stack discipline the pages are where they were when the edit was
    // recorded, so the index names the same page even in a document that replaced the old one.
    const PDFPage page = reference.pageIndex >= 0 ? m_document->pageAtIndex(reference.pageIndex) : PDFPage();
    if (!page)
        return false;
    PDFAnnotation current;
    if (!reference.uniqueName.isEmpty())
        current = page.annotationWithUniqueName(reference.uniqueName);
    else if (reference.annotation.page() == page)
        current = reference.annotation; // an annotation from a file without names: only its own object will do
    reference.page = page;
    if (current) {
        reference.annotation = current;
        present = true;
    }
    return true;
}

void TrelkDocumentSession::removeReferenced(TrelkAnnotationReference& reference)
{
    bool present = false;
    if (!resolve(reference, present) || !present)
        return;
    try {
        reference.page.removeAnnotation(reference.annotation);
    } catch (const PDFError&) {
    }
}

void TrelkDocumentSession::restoreReferenced(TrelkAnnotationReference& reference)
{
    bool present = false;
    if (!resolve(reference, present) || present)
        return;
    // The record's own object; an annotation of a replaced document is copied in by the page.
    try {
        reference.page.addAnnotation(reference.annotation);
        reference.uniqueName = reference.annotation.uniqueName();
    } catch (const PDFError&) {
    }
}

void TrelkDocumentSession::setBoundsOfReferenced(TrelkAnnotationReference& reference, const QRectF& bounds)
{
    bool present = false;
    if (!resolve(reference, present) || !present)
        return;
    try {
        TrelkAnnotationKinds::setBounds(reference.annotation, bounds);
    } catch (const PDFError&) {
    }
}

void TrelkDocumentSession::replaceDocumentPreservingView(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage)
{
    if (!document)
        return;
    const int target = targetPage.value_or(m_currentPageIndex);
    m_document = std::move(document);
    m_isLocked = m_document->isLocked();
    if (DocumentPageView* view = pageView()) {
        view->setDocument(m_document);
        const int count = m_document->pageCount();
        if (count >= 1) {
            const int index = std::min(count - 1, std::max(0, target));
            if (const PDFPage page = m_document->pageAtIndex(index)) {
                view->goToPage(page);
                m_currentPageIndex = index;
            }
        }
    }
    notifyDocumentChanged(true);
}

bool TrelkDocumentSession::applyTextMarkupToCurrentSelection(MarkupTool tool)
{
    if (!isTextMarkup(tool) || m_document->isLocked())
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
    m_searchQuery = query;
    const QString trimmed = query.trimmed();
    DocumentPageView* view = pageView();
    if (trimmed.isEmpty()) {
        m_searchMatches.clear();
        m_currentMatchIndex = 0;
        emit changed();
        if (view) {
            view->setHighlightedSelections({});
            view->clearSelection();
        }
        return;
    }
    m_searchMatches = m_document->findString(trimmed);
    m_currentMatchIndex = 0;
    emit changed();
    if (!view)
        return;
    view->setHighlightedSelections(m_searchMatches);
    if (m_searchMatches.empty())
        return;
    view->setCurrentSelection(m_searchMatches.front(), true);
    view->goToSelection(m_searchMatches.front());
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
    m_isSearchVisible = false;
    m_searchQuery.clear();
    m_searchMatches.clear();
    m_currentMatchIndex = 0;
    emit changed();
    if (DocumentPageView* view = pageView())
        view->setHighlightedSelections({});
}

// MARK: Page operations

bool TrelkDocumentSession::refuseWhileLocked()
{
    if (!m_document->isLocked())
        return false;
    flashStatus(lockedDocumentMessage());
    return true;
}

bool TrelkDocumentSession::performPageMutation(const QString& description, const QString& failureDescription,
                                               const PageMutation& mutate)
{
    const QByteArray beforeData = m_document->dataRepresentation();
    const int beforePage = m_currentPageIndex;
    const PageMutationOutcome outcome = mutate(*m_document);
    if (!outcome.changed) {
        // Nothing happened: nothing to record, nothing to save, nothing to celebrate.
        if (!failureDescription.isEmpty())
            flashStatus(failureDescription);
        return false;
    }
    const int target = outcome.targetPage.value_or(m_currentPageIndex);
    const QByteArray afterData = m_document->dataRepresentation();
    if (!beforeData.isEmpty() && !afterData.isEmpty())
        m_undoStack.push_back(TrelkUndoRecord::documentSnapshot(beforeData, afterData, beforePage, target));
    // Without a record the change still stands, and the redo records no longer fit the document.
    m_redoStack.clear();
    notifyDocumentChanged(true);
    goToPage(target);
    flashStatus(description);
    return true;
}

void TrelkDocumentSession::rotateCurrentOrSelectedPages(int deltaDegrees)
{
    if (refuseWhileLocked())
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
    });
    if (DocumentPageView* view = pageView())
        view->layoutDocumentView();
}

void TrelkDocumentSession::duplicateCurrentPage()
{
    if (refuseWhileLocked())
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
    if (refuseWhileLocked())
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
        return PageMutationOutcome{removed, std::max(0, std::min(document.pageCount() - 1, m_currentPageIndex))};
    });
}

void TrelkDocumentSession::insertBlankPageAfterCurrent()
{
    if (refuseWhileLocked())
        return;
    performPageMutation(QStringLiteral("Inserted blank page"), QStringLiteral("Could not insert a blank page."),
                        [&](PDFDocument& document) {
                            const std::optional<int> index = PDFDocumentEngine::insertBlankPage(document, m_currentPageIndex);
                            return PageMutationOutcome{index.has_value(), index};
                        });
}

void TrelkDocumentSession::mergeExternalPDF(const QString& path)
{
    if (refuseWhileLocked())
        return;
    const std::shared_ptr<PDFDocument> source = PDFDocument::open(path);
    if (!source || source->pageCount() <= 0) {
        flashStatus(QStringLiteral("Could not open PDF to merge."));
        return;
    }
    const int count = source->pageCount();
    const QString fileName = lastPathComponent(path);
    const QString description = QStringLiteral("Merged %1 page%2 from %3").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"), fileName);
    performPageMutation(description, QStringLiteral("Could not merge the pages of %1.").arg(fileName), [&](PDFDocument& document) {
        const int inserted = PDFDocumentEngine::mergeDocument(*source, document, m_currentPageIndex);
        return PageMutationOutcome{inserted > 0, std::min(document.pageCount() - 1, m_currentPageIndex + 1)};
    });
}

void TrelkDocumentSession::reorderPage(int from, int to)
{
    if (from == to)
        return;
    if (refuseWhileLocked())
        return;
    performPageMutation(QStringLiteral("Moved page %1 to position %2").arg(from + 1).arg(to + 1),
                        QStringLiteral("Could not move page %1.").arg(from + 1), [&](PDFDocument& document) {
                            const bool moved = PDFDocumentEngine::reorderPage(document, from, to);
                            return PageMutationOutcome{moved, to};
                        });
}

} // namespace trelk
