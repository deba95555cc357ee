#pragma once

#include "Document/DocumentPageView.h"
#include "Document/StatusClock.h"
#include "Document/TrelkUndoRecord.h"
#include "Files/FileFingerprint.h"
#include "Models/DocumentMetadata.h"
#include "Models/MarkupColorSwatch.h"
#include "Models/MarkupTool.h"
#include "Models/PageDisplayModeOption.h"
#include "Models/SignatureItem.h"
#include "Models/StampConfiguration.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFSelection.h"
#include "PDF/PDFTextSearch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

// What writing over the document's own file would do that the user must agree to first.
enum class SaveRisk {
    // Another program changed the file's bytes since this session read or last saved it.
    overwritesOtherChanges,
    // Another program deleted the file (or moved it away) since this session read or last saved it.
    recreatesRemovedFile,
    // The file was damaged: the engine's repaired reading of it would replace it.
    replacesDamagedFile,
    // The document has no pages: an empty document would replace the file.
    writesNoPages,
    // The file is signed and the changes cannot be appended to its signed bytes: the file is
    // written anew, without its signatures. Accepted instead of keepsRemovedContentInSignedFile,
    // the same: what the user removed is then gone from the file.
    invalidatesSignatures,
    // The file is signed and the user removed something its signed bytes hold (a page, a note,
    // metadata, a form value): appended to those bytes, the changes keep the signatures valid, and
    // anyone with the file can still recover what was removed. Accepting it appends; accepting
    // invalidatesSignatures instead writes the file anew.
    keepsRemovedContentInSignedFile,
};

// The editing model of one open document (one tab): the document, where it is stored, its view
// state, tool settings, search, undo history and status line. Everything that shows or changes
// the document is handed the session and reports changes to it. Main thread only.
//
// Change notification: every assignment of a property, an equal value included, ends with the one
// signal changed(); an operation that assigns several properties sends it once when it is done.
// Views re-read the whole session on it, so a signal after the change serves them as well as a
// per-property signal before it would.
class TrelkDocumentSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString filePath READ filePath WRITE setFilePath NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(bool dirty READ isDirty WRITE setDirty NOTIFY changed)
    Q_PROPERTY(bool locked READ isLocked NOTIFY changed)
    Q_PROPERTY(int currentPageIndex READ currentPageIndex WRITE setCurrentPageIndex NOTIFY changed)
    Q_PROPERTY(std::set<int> selectedPageIndices READ selectedPageIndices WRITE setSelectedPageIndices NOTIFY changed)
    Q_PROPERTY(double scaleFactor READ scaleFactor WRITE setScaleFactor NOTIFY changed)
    Q_PROPERTY(bool autoScaleFitWidth READ autoScaleFitWidth WRITE setAutoScaleFitWidth NOTIFY changed)
    Q_PROPERTY(trelk::PageDisplayModeOption displayMode READ displayMode WRITE setDisplayMode NOTIFY changed)
    Q_PROPERTY(trelk::MarkupTool activeTool READ activeTool WRITE setActiveTool NOTIFY changed)
    Q_PROPERTY(trelk::MarkupColorSwatch highlightSwatch READ highlightSwatch WRITE setHighlightSwatch NOTIFY changed)
    Q_PROPERTY(trelk::MarkupColorSwatch inkSwatch READ inkSwatch WRITE setInkSwatch NOTIFY changed)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY changed)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
    Q_PROPERTY(trelk::StampConfiguration stampConfig READ stampConfig WRITE setStampConfig NOTIFY changed)
    Q_PROPERTY(std::optional<trelk::SignatureItem> activeSignatureItem READ activeSignatureItem WRITE setActiveSignatureItem NOTIFY changed)
    Q_PROPERTY(bool searchVisible READ isSearchVisible WRITE setSearchVisible NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
    Q_PROPERTY(int currentMatchIndex READ currentMatchIndex WRITE setCurrentMatchIndex NOTIFY changed)
    // Derived from the document: read-only.
    Q_PROPERTY(int pendingRedactionCount READ pendingRedactionCount NOTIFY changed)
    Q_PROPERTY(qint64 documentRevision READ documentRevision NOTIFY changed)
    Q_PROPERTY(std::optional<QString> statusMessage READ statusMessage WRITE setStatusMessage NOTIFY changed)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY changed)

public:
    // How long a status message stays on the line.
    static constexpr int statusMessageDurationMilliseconds = 3200;
    static constexpr double zoomStep = 1.2;
    static constexpr double maximumScaleFactor = 5.0;
    static constexpr double minimumScaleFactor = 0.25;

    // The title is `displayName` when given (an empty one included), else the file's name, else
    // "Untitled.pdf". Sends no change notification.
    TrelkDocumentSession(std::shared_ptr<PDFDocument> document, const QString& filePath = {},
                         const std::optional<QString>& displayName = std::nullopt, QObject* parent = nullptr);
    ~TrelkDocumentSession() override;

    QUuid id() const { return m_id; }
    const std::shared_ptr<PDFDocument>& document() const { return m_document; }

    // A tab whose file is still being read in the background holds an empty stand-in meanwhile.
    enum class Loading { loaded, reading };
    Loading loading() const { return m_loading; }
    // Of the reading under way, 0 to 1.
    double loadingProgress() const { return m_loadingProgress; }
    void beginLoading();
    void setLoadingProgress(double progress);
    // The document read from the file: shown from its first page, clean, with no history; a search
    // typed meanwhile runs now. Sends documentLoaded().
    void finishLoading(std::shared_ptr<PDFDocument> document);
    // The document is there to take commands: false while its file is still being read, when the
    // tab holds only an empty stand-in. Every command that reads or changes the document asks this
    // first: the window disables them meanwhile, and the session and the workspace refuse them,
    // saying why (stillBeingReadMessage()), rather than act on the stand-in.
    bool hasDocument() const { return m_loading == Loading::loaded; }
    // "<name> is still being read."
    QString stillBeingReadMessage() const;

    // Where the document is stored; empty while it exists only in memory.
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path);
    QString displayName() const { return m_displayName; }
    void setDisplayName(const QString& name);
    // The document differs from what was last saved or opened. Undo and redo that bring it back to
    // that state make it clean again; a change that the undo history does not hold (an edit that
    // cannot be undone) keeps it dirty until it is saved. Setting it to true makes the document
    // count as changed until saved (a new document that exists only in memory); setting it to false
    // takes the document as it is now as the saved one.
    bool isDirty() const { return m_documentState != m_savedState; }
    void setDirty(bool dirty);
    // The document asks for its password before its pages can be read; unlock() answers it.
    bool isLocked() const { return m_isLocked; }

    int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int index);
    const std::set<int>& selectedPageIndices() const { return m_selectedPageIndices; }
    void setSelectedPageIndices(const std::set<int>& indices);

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double scaleFactor);
    bool autoScaleFitWidth() const { return m_autoScaleFitWidth; }
    void setAutoScaleFitWidth(bool fitWidth);
    PageDisplayModeOption displayMode() const { return m_displayMode; }
    void setDisplayMode(PageDisplayModeOption mode);

    MarkupTool activeTool() const { return m_activeTool; }
    void setActiveTool(MarkupTool tool);
    MarkupColorSwatch highlightSwatch() const { return m_highlightSwatch; }
    void setHighlightSwatch(const MarkupColorSwatch& swatch);
    MarkupColorSwatch inkSwatch() const { return m_inkSwatch; }
    void setInkSwatch(const MarkupColorSwatch& swatch);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);
    StampConfiguration stampConfig() const { return m_stampConfig; }
    void setStampConfig(const StampConfiguration& configuration);
    std::optional<SignatureItem> activeSignatureItem() const { return m_activeSignatureItem; }
    void setActiveSignatureItem(const std::optional<SignatureItem>& item);

    bool isSearchVisible() const { return m_isSearchVisible; }
    void setSearchVisible(bool visible);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    const std::vector<PDFSelection>& searchMatches() const { return m_searchMatches; }
    // True while matches of the last search are still to come (read in the background).
    bool isSearchInProgress() const { return m_search != nullptr; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    void setCurrentMatchIndex(int index);

    int pendingRedactionCount() const { return m_pendingRedactionCount; }
    qint64 documentRevision() const { return m_documentRevision; }
    std::optional<QString> statusMessage() const { return m_statusMessage; }
    void setStatusMessage(const std::optional<QString>& message);

    const std::vector<TrelkUndoRecord>& undoStack() const { return m_undoStack; }
    const std::vector<TrelkUndoRecord>& redoStack() const { return m_redoStack; }
    bool canUndo() const { return !m_undoStack.empty(); }
    bool canRedo() const { return !m_redoStack.empty(); }
    int pageCount() const;

    // The page view showing the document: a QObject implementing DocumentPageView, held weakly.
    // Setting another one sends pageViewChanged() only, not changed().
    void setPageView(QObject* view);
    DocumentPageView* pageView() const;

    // Ends every change of the document: recounts pending redaction marks, brings the current page
    // and the selection into range and raises the revision. `markDirty`: the document changed in a
    // way the undo history does not hold, so it stays dirty until saved.
    void notifyDocumentChanged(bool markDirty);
    // Shows a message on the status line; it is cleared 3.2 s later if still the same text.
    void flashStatus(const QString& message);
    // The clock that clears status messages; Qt's timers unless set. It must outlive the session.
    void setStatusClock(StatusClock& clock) { m_statusClock = &clock; }

    // Saving. Files are written atomically; a failed write gives false, changes nothing and leaves
    // its cause in plain words in saveFailure(). A locked document is never written. A signed file
    // gets its changes appended to its own bytes (its signatures stay valid) whenever the document
    // allows it. A document unchanged since the file was read or saved (and not repaired on
    // opening) is not written again.

    // The risks of saveInPlace(), in the order they should be put to the user; empty when saving
    // writes nothing.
    std::vector<SaveRisk> saveInPlaceRisks() const;
    // Empty unless another program changed the document's file while it was open and its bytes could
    // not be kept (no room for a copy), leaving the parts not read yet nowhere: then why the document
    // cannot be saved anywhere, as a sentence.
    QString fileOverwrittenReason() const;
    // Writes over the document's file when every risk of saveInPlaceRisks() is among `accepted`.
    bool saveInPlace(const std::set<SaveRisk>& accepted = {});
    // The risks of saveAs(): a signed file that keeps what was removed.
    std::vector<SaveRisk> saveAsRisks() const;
    // Writes to `path` (through an update of the signed bytes for a signed file) and makes it the
    // document's file, when every risk of saveAsRisks() is among `accepted`; the panel that chose
    // `path` has already asked about replacing a file there.
    bool saveAs(const QString& path, const std::set<SaveRisk>& accepted = {});
    QString saveFailure() const { return m_saveFailure; }
    // The file on disk was damaged and the document is the engine's repaired reading of it, until
    // it is saved.
    bool isFileDamaged() const { return m_fileIsDamaged; }
    bool unlock(const QString& password);

    // Undo history. A record is pushed right after the edit it describes.
    void pushUndo(TrelkUndoRecord record);
    void undo();
    void redo();
    // A replacement right after the pushUndo of its record, in the same event, is that record's
    // change; any other is one the undo history does not hold (dirty until saved).
    void replaceDocumentPreservingView(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage = std::nullopt);
    // Turns the page view's selected text into highlight, underline or strike-out annotations.
    bool applyTextMarkupToCurrentSelection(MarkupTool tool);
    // Removes every pending redaction mark; the number removed. No undo step brings them back, and
    // the histories let go of every step that names one of them, so that none fails for want of it.
    int clearPendingRedactionMarks();

    // Navigation, zoom and search.
    void goToPage(int index);
    void zoomIn();
    void zoomOut();
    void setActualSize();
    void setFitToWidth();
    // Cancels the search still running, if any. On a long document whose text has not been read
    // yet, the matches come in over time (in document order, while isSearchInProgress()). While the
    // file is still being read only the query is kept: the search runs when the pages arrive.
    void performSearch(const QString& query);
    void nextSearchMatch();
    void previousSearchMatch();
    void clearSearch();

    // Page operations, each recorded for undo and reported on the status line.
    void rotateCurrentOrSelectedPages(int deltaDegrees);
    void duplicateCurrentPage();
    void deleteSelectedOrCurrentPage();
    void insertBlankPageAfterCurrent();
    // Reports a file that cannot be merged as "Could not open PDF to merge. <why>".
    void mergeExternalPDF(const QString& path);
    // The PDF at `path` read for merging, or the status line's message saying why it cannot be
    // merged (unreadable, no PDF, password-protected, without pages). Any thread.
    struct MergeSource {
        std::shared_ptr<PDFDocument> document;
        QString failureMessage;
    };
    static MergeSource readPDFToMerge(const QString& path);
    // Inserts every page of `source` (a document of this thread, named `sourceName` in messages)
    // after the page at `after`, in place. False when nothing was merged.
    bool mergeDocument(PDFDocument& source, const QString& sourceName, int after);
    void reorderPage(int from, int to);

    // Form fields and metadata, each change one undo step. The change is made in place and
    // recorded as the objects it changed; false, and nothing recorded, when it changed nothing or
    // the document is locked. A PDFError is passed on, with whatever the change had done taken back.
    //
    // Fills in a form field of `page` through `change` (PDFPage::setFormFieldText,
    // toggleFormWidget or setFormFieldChoice); false when it refused.
    bool editFormField(PDFPage page, const std::function<bool(PDFPage&)>& change);
    // Writes the entries the user changed between `shown` (as read for the sheet) and `edited`,
    // into the document information and the matching XMP entries.
    bool applyMetadata(const DocumentMetadata& shown, const DocumentMetadata& edited);
    // PDFExportEngine::stripPrivateMetadata.
    bool stripPrivateMetadata();

    // Shown when a page operation is asked of a document that is still locked.
    static QString lockedDocumentMessage();

signals:
    void changed();
    // A new page view shows the document (a tab shown again gets a new one).
    void pageViewChanged();
    // The document read from the file has arrived (finishLoading()).
    void documentLoaded();

private:
    struct PageMutationOutcome {
        bool changed = false;
        std::optional<int> targetPage;
        // In place of the description given, when it depends on what the change did.
        std::optional<QString> description;
        // The pages the command selected are gone: afterwards the page shown is selected alone.
        bool removesSelectedPages = false;
    };
    using PageMutation = std::function<PageMutationOutcome(PDFDocument&)>;

    // Runs a page command in place, recorded as a page edit. `movesMarks`: the command can add or
    // remove pending redaction marks (it inserts or removes pages).
    bool performPageMutation(const QString& description, const QString& failureDescription, const PageMutation& mutate,
                             bool movesMarks = true);
    void replaceDocument(std::shared_ptr<PDFDocument> document, std::optional<int> targetPage, bool isHistoryStep);
    // Refuses a document command, saying why on the status line, while the document is not there
    // yet or still locked.
    bool refuseDocumentCommand();
    // The file holds the document as it is now.
    bool fileHoldsDocument() const;
    // What became of the file since this session last read or wrote it.
    FileFingerprint::Change fileChange() const;
    // Whether a save can append to the signed bytes of the file.
    bool appendsToSignedFile() const;
    // Whether appending would keep in the file what the user removed from the document.
    bool keepsRemovedContentWhenAppending() const;
    // Whether the risks are all accepted; otherwise sets m_saveFailure.
    bool risksAccepted(const std::vector<SaveRisk>& risks, const std::set<SaveRisk>& accepted);
    // Writes the document to `path`: appended to the signed bytes unless the user chose to write
    // the file anew (`accepted` holds invalidatesSignatures). On failure sets m_saveFailure.
    bool writeDocument(const QString& path, const std::set<SaveRisk>& accepted);
    // How the session knows what its file holds: it read the document from it, wrote the document
    // to it, or was told that it is the document's file.
    enum class FileNote { read, written, assigned };
    // Takes note of what the file at m_filePath holds.
    void rememberFileState(FileNote note);
    // Takes note of the file the document was just read from: what it holds, whether it was
    // damaged, whether it is signed.
    void takeNoteOfFileRead();
    // Ends a change whose effect on the pending-mark count and on the document's state is already
    // accounted for.
    void finishDocumentChange();
    // The document changed in a way no record holds, unless it is a replacement that joins the
    // record just pushed.
    void markUnrecordedChange(bool isReplacement);
    // Gives the record the states it moves between: the present one and a new one it leads to.
    void enterRecordedState(TrelkUndoRecord& record);
    void stepHistory(bool isUndo);
    // Reverts (undo) or applies again (redo) a record; false when it no longer fits the document
    // (then nothing was changed and the record leaves both histories).
    // Throws PDFError, saying why, when an edit recorded in the document cannot be applied.
    bool applyRecord(TrelkUndoRecord& record, bool isUndo);
    bool applyRecordedEdit(quint64 edit, bool isUndo);
    // Runs `change` recorded as one edit of the document and pushes the record `makeRecord` makes of
    // it; false when the change changed nothing (then anything it did is taken back).
    bool recordDocumentEdit(const std::function<bool()>& change, TrelkUndoRecord (*makeRecord)(quint64));
    // Drops from both histories what names these annotations (by unique name): steps of them alone
    // go, steps of several lose them. Only the steps that apply to the document shown: those past a
    // replacement of the document apply to another one.
    void forgetAnnotationsInHistory(const std::set<QString>& uniqueNames);
    // The referenced annotation on its page in the document, or null.
    PDFAnnotation findReferenced(const TrelkAnnotationReference& reference) const;
    bool removeFromPage(PDFPage& page, const PDFAnnotation& annotation);
    bool addToPage(PDFPage& page, PDFAnnotation annotation);
    void showPageAfterPageEdit(int target);
    // Makes `index` the current page in the session and the view, and the page selected unless it
    // already is: after a page command or a step through the history the selection is the page shown.
    void showPage(int index, const PDFPage& page);
    bool isMatchInDocument(const PDFSelection& match) const;
    void addSearchMatches(const std::vector<PDFSelection>& matches);
    // Ends the running search, if any; its remaining matches never arrive.
    void showNoSearchMatch();
    void stopSearch();
    void stepSearchMatch(int direction);
    void zoomTo(double factor);

    const QUuid m_id;
    std::shared_ptr<PDFDocument> m_document;
    QString m_filePath;
    QString m_displayName;
    // States of the document are numbered as it changes; records keep the numbers they move
    // between. 0 is no state at all: a saved state that no undo or redo can bring back.
    quint64 m_documentState = 1;
    quint64 m_savedState = 1;
    quint64 m_lastStateNumber = 1;
    // Set by pushUndo until the end of the event or the next change: a replacement meanwhile is
    // the record's.
    bool m_newestRecordTakesChange = false;
    bool m_isLocked = false;
    Loading m_loading = Loading::loaded;
    double m_loadingProgress = 0;
    int m_currentPageIndex = 0;
    std::set<int> m_selectedPageIndices{0};
    double m_scaleFactor = 1.0;
    bool m_autoScaleFitWidth = true;
    PageDisplayModeOption m_displayMode = PageDisplayModeOption::continuous;
    MarkupTool m_activeTool = MarkupTool::select;
    MarkupColorSwatch m_highlightSwatch;
    MarkupColorSwatch m_inkSwatch;
    double m_fontSize = 14;
    double m_strokeWidth = 2.5;
    StampConfiguration m_stampConfig;
    std::optional<SignatureItem> m_activeSignatureItem;
    bool m_isSearchVisible = false;
    QString m_searchQuery;
    // The current page when the query was begun.
    std::optional<int> m_searchOriginPage;
    std::vector<PDFSelection> m_searchMatches;
    QPointer<PDFTextSearch> m_search;
    int m_currentMatchIndex = 0;
    int m_pendingRedactionCount = 0;
    qint64 m_documentRevision = 0;
    std::optional<QString> m_statusMessage;
    StatusClock* m_statusClock = &StatusClock::system();
    std::vector<TrelkUndoRecord> m_undoStack;
    std::vector<TrelkUndoRecord> m_redoStack;
    QPointer<QObject> m_pageView;

    // The file as this session last read or wrote it, to tell when another program changed it;
    // looking takes note of a new stamp on the same bytes.
    mutable std::optional<FileFingerprint> m_fileFingerprint;
    // The document and its revision that the file holds; the file holds something else while the
    // document is gone, repaired, or changed since.
    std::weak_ptr<const PDFDocument> m_fileDocument;
    quint64 m_fileRevision = 0;
    bool m_fileIsDamaged = false;
    // The file carries signatures that a rewrite of the whole file would break, over the bytes that
    // this document was read from.
    bool m_fileIsSigned = false;
    std::weak_ptr<const PDFDocument> m_signedDocument;
    QString m_saveFailure;
};

} // namespace trelk
