#pragma once

// Internal to the PDF layer: what the public handles hold, and conversions between the
// program's page space and the engine's.

#include "Files/FileFingerprint.h"
#include "PDF/MuPDFContext.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace trelk {

class PDFSourceFile;
class PDFSourceReader;
class PDFTextLayer;

// One step of a recorded edit, with what it needs to be reverted and applied again. Objects are kept.
struct EditStep {
    // `journaledChange`: changes the engine made itself (filling in a form field), held by the
    // engine's journal as the objects before and after, swapped back and forth.
    enum class Kind { insertedPage, removedPage, changedEntry, journaledChange };
    Kind kind = Kind::changedEntry;
    int index = -1;              // page index of an inserted or removed page
    pdf_obj* object = nullptr;   // the page, or the dictionary whose entry changed
    pdf_obj* key = nullptr;      // the entry's name (kept: not every name is one of the engine's own)
    pdf_obj* before = nullptr;   // the entry's value before the change; null when it had none
    pdf_obj* after = nullptr;    // and after it
    pdf_journal* journal = nullptr;      // one operation, attached to the document only while it runs
    std::vector<pdf_obj*> changedPages;  // pages whose look a journaled change touched
    bool changedAnnotationsOnly = false; // ... through their annotations alone
};

// The encryption of a document that another one replaced (compressed, redacted, merged): a document
// without pages whose trailer holds the replaced document's encryption dictionary and identifier,
// unlocked with the password that unlocked the replaced document.
struct EncryptionEnvelope {
    std::shared_ptr<MuPDFContext> context;
    pdf_document* holder = nullptr;
    QByteArray password;

    ~EncryptionEnvelope();
};

struct PDFDocumentCore {
    std::shared_ptr<MuPDFContext> context;
    pdf_document* document = nullptr;
    bool isLocked = false;
    // What the document reads from: bytes in memory (the engine's buffer shares them), or a file
    // kept open for the document's life.
    QByteArray sourceBytes;
    std::shared_ptr<const PDFSourceFile> sourceFile;
    // The stamp of the file the document was read from, as it was then; none for bytes from
    // elsewhere.
    std::optional<FileStamp> sourceFileStamp;
    // The digest of the bytes the document was read from, worked out before a repair made it read
    // from bytes of its own (otherwise from the source, when asked for).
    QByteArray droppedSourceDigest;
    // Where the file's last cross-reference section starts: the one an update of the source follows.
    int64_t sourceStartxref = 0;
    std::thread::id ownerThread = std::this_thread::get_id();

    // Edits made in place, by identifier, and the one being recorded. Identifiers are unique
    // across documents, so an edit of one document is never taken for one of another.
    std::map<quint64, std::vector<EditStep>> edits;
    std::vector<EditStep>* recordingEdit = nullptr;
    // Annotations removed through the layer, by unique name, so that undo can put back the very
    // same object where it was.
    struct RemovedAnnotation {
        pdf_obj* object = nullptr; // kept
        int pageNumber = 0;        // object number of the page it was on
        int position = 0;          // its place in that page's /Annots
    };
    std::map<QString, RemovedAnnotation> removedAnnotations;
    // Raised by every change made through the layer.
    quint64 revision = 0;
    // Revision stamps of page objects (by object number), unique across pages and their states,
    // so that (page index, stamp) names one look of one page. A page without an entry gets a
    // fresh stamp when asked.
    std::unordered_map<int, quint64> pageStamps;
    quint64 lastPageStamp = 0;
    // Text layers read from pages (by object number), each valid while its page keeps the stamp.
    struct KeptText {
        quint64 stamp = 0;
        std::shared_ptr<const PDFTextLayer> layer;
    };
    std::unordered_map<int, KeptText> textLayers;
    size_t keptTextCharacters = 0;
    // The saved form (dataRepresentation) as last written, while the document has not changed
    // since: saving again and snapshots share these bytes instead of writing them again.
    QByteArray savedForm;
    // The update that, written after the source, gives the document as it was at `sourceUpdateRevision`
    // (see PDFDocumentSnapshot::capture): snapshots share it while the document does not change.
    QByteArray sourceUpdate;
    std::optional<quint64> sourceUpdateRevision;
    // Whether the source (sourceBytes or sourceFile) is the document exactly as it is: opened from it
    // without any repair, renaming or decryption, and unchanged since. Snapshots then share it.
    bool sourceIsCurrent = false;
    // The password that unlocked the document; empty when it opened without one.
    QByteArray password;
    // Whether the source, read again, draws the pages as this document drew them when it opened
    // (or was unlocked): it was read from the source without repair. Unlike sourceIsCurrent this
    // stays set through changes, which list the pages whose look they change: the other pages, and
    // the contents of pages whose annotations alone changed, are read from the source off the
    // document's thread (PDFSourceReader).
    bool sourceDrawsOpenedPages = false;
    // By object number; the contents of every page once `everyPageChangedSinceOpening`.
    std::unordered_set<int> pagesChangedSinceOpening;
    std::unordered_set<int> pagesWithAnnotationsChangedSinceOpening;
    // Pages turned or given other boxes since opening, with the stamp they got then.
    std::unordered_map<int, quint64> pageFramesChangedSinceOpening;
    bool everyPageChangedSinceOpening = false;
    // The reader of the source for other threads, made on first use.
    std::shared_ptr<PDFSourceReader> sourceReader;
    // The page objects in page order (kept) and their indices by object number, as they were at
    // `pageListRevision`. Looking a page up in the tree walks it, which on a flat tree of thousands
    // of pages costs a pass over all of them for every page.
    std::vector<pdf_obj*> pageList;
    std::unordered_map<int, int> pageIndexByObject;
    std::optional<quint64> pageListRevision;
    // Opening had to mend the file (see SettledDocument::repaired) or rebuild it from its bytes: the
    // document is not exactly what the file holds.
    bool wasRepaired = false;
    // What the engine reported while the file was opened and settled.
    QStringList openingMessages;
    // Annotations (object numbers) that had no name (/NM) in the source and were given one when it
    // was read: a file written anew gives them back without one.
    std::vector<int> annotationsNamedOnOpening;
    // Set when the document replaced an encrypted one: saves that keep the encryption write it
    // inside this one, so that the user's file keeps its passwords and permissions.
    std::shared_ptr<const EncryptionEnvelope> inheritedEncryption;
    // The engine family the document was read in on another thread, when it was not its own: what the
    // engine made for the document there (its fonts, say) may refer to that family's context.
    std::shared_ptr<EngineFamily> familyReadIn;

    PDFDocumentCore(std::shared_ptr<MuPDFContext> ctx, pdf_document* doc) : context(std::move(ctx)), document(doc) {}
    ~PDFDocumentCore();
    PDFDocumentCore(const PDFDocumentCore&) = delete;
    PDFDocumentCore& operator=(const PDFDocumentCore&) = delete;
    // Only while no page or annotation handle refers into the document (right after opening).
    void replaceDocument(pdf_document* replacement)
    {
        if (replacement == document)
            return;
        forgetPageList();
        pdf_drop_document(context->get(), document);
        document = replacement;
    }
    // The page objects in page order (null where the tree cannot be read), the page object at
    // `index` or null, and the index of a page object or -1. Inside the engine's guard.
    const std::vector<pdf_obj*>& pageObjects();
    pdf_obj* pageObjectAt(int index);
    int indexOfPageObject(pdf_obj* page);
    void forgetPageList();
    // The document was just opened or unlocked: `sourceDraws` whether its source draws its pages.
    void markOpened(bool sourceDraws)
    {
        sourceDrawsOpenedPages = sourceDraws;
        pagesChangedSinceOpening.clear();
        pagesWithAnnotationsChangedSinceOpening.clear();
        pageFramesChangedSinceOpening.clear();
        everyPageChangedSinceOpening = false;
    }
    // Hands a document read on another thread, in a context of the same family or in one whose store
    // holds nothing of it (see PDFBackgroundOpening), to the calling thread, which uses it from now on
    // in `ownContext`. Only while nothing else refers to the document.
    void moveToCurrentThread(std::shared_ptr<MuPDFContext> ownContext)
    {
        context = std::move(ownContext);
        ownerThread = std::this_thread::get_id();
    }
    // The engine context, for calls on the document's own thread.
    fz_context* ctx() const
    {
        checkThread();
        return context->get();
    }
    // In checked builds, stops the program when the calling thread may not work on the document: it
    // is not the document's own, or, in a family taking turns, does not hold the family's turn.
    void checkThread() const
    {
#ifdef TRELK_CHECK_THREAD_AFFINITY
        if (!context->mayWorkOnDocuments(ownerThread))
            reportWrongThread();
#endif
    }
    bool isOwnedByCurrentThread() const { return std::this_thread::get_id() == ownerThread; }
    static void reportWrongThread();

    // Records a step of the edit being recorded, if any; keeps the step's objects.
    void recordInsertedPage(int index, pdf_obj* page);
    void recordRemovedPage(int index, pdf_obj* page);
    // Sets (or, with a null value, removes) an entry of a dictionary and records the change.
    // Inside the engine's guard.
    void setEntry(pdf_obj* dictionary, pdf_obj* key, pdf_obj* value);
    // Runs `change`, which changes objects through the engine's own calls, and while an edit is
    // being recorded records every object it changes, through the engine's journal; `pages` are
    // the pages whose look the change touches (`annotationsOnly`: through their annotations alone).
    // Not inside the engine's guard; `change` may throw.
    void recordEngineChange(const std::function<void()>& change, const std::vector<pdf_obj*>& pages, bool annotationsOnly = false);
    // Forgets a recorded edit: drops what its steps keep.
    void dropEdit(quint64 identifier);
};

struct PDFPageHandle {
    std::shared_ptr<PDFDocumentCore> core;
    pdf_obj* object = nullptr; // indirect reference, kept

    PDFPageHandle(std::shared_ptr<PDFDocumentCore> c, pdf_obj* obj) : core(std::move(c)), object(pdf_keep_obj(core->ctx(), obj)) {}
    ~PDFPageHandle() { pdf_drop_obj(core->context->get(), object); }
};

struct PDFAnnotationHandle {
    std::shared_ptr<PDFDocumentCore> core;
    pdf_obj* object = nullptr; // indirect reference, kept

    PDFAnnotationHandle(std::shared_ptr<PDFDocumentCore> c, pdf_obj* obj) : core(std::move(c)), object(pdf_keep_obj(core->ctx(), obj)) {}
    ~PDFAnnotationHandle() { pdf_drop_obj(core->context->get(), object); }
    void rebind(std::shared_ptr<PDFDocumentCore> newCore, pdf_obj* newObject)
    {
        pdf_obj* old = object;
        auto oldCore = core;
        object = pdf_keep_obj(newCore->ctx(), newObject);
        core = std::move(newCore);
        pdf_drop_obj(oldCore->ctx(), old);
    }
};

// Two handles name the same page or annotation when they point at the same object of the same document.
template <typename Handle>
bool sameObject(const std::shared_ptr<Handle>& a, const std::shared_ptr<Handle>& b)
{
    if (a == b)
        return true;
    if (!a || !b || a->core != b->core)
        return false;
    return pdf_to_num(a->core->ctx(), a->object) == pdf_to_num(b->core->ctx(), b->object);
}

// Adds a page of `pageSize` points drawn by `contents` with `resources` and inserts it at `index`.
// Inside the engine's guard; gives a new reference the caller drops.
pdf_obj* addPageAt(fz_context* ctx, pdf_document* document, int index, const QSizeF& pageSize, pdf_obj* resources,
                   fz_buffer* contents);

// Gives the layer's own files access to the handles behind the public types.
struct PDFLayerAccess {
    static const std::shared_ptr<PDFDocumentCore>& core(const PDFDocument& document) { return document.m_core; }
    static const std::shared_ptr<PDFPageHandle>& handle(const PDFPage& page) { return page.m_handle; }
    static const std::shared_ptr<PDFAnnotationHandle>& handle(const PDFAnnotation& annotation) { return annotation.m_handle; }
    static PDFPage makePage(const std::shared_ptr<PDFDocumentCore>& core, pdf_obj* pageObject)
    {
        return PDFPage(std::make_shared<PDFPageHandle>(core, pageObject));
    }
    static PDFAnnotation makeAnnotation(const std::shared_ptr<PDFDocumentCore>& core, pdf_obj* annotationObject)
    {
        return PDFAnnotation(std::make_shared<PDFAnnotationHandle>(core, annotationObject));
    }
    static std::shared_ptr<PDFDocument> makeDocument(std::shared_ptr<PDFDocumentCore> core)
    {
        return std::shared_ptr<PDFDocument>(new PDFDocument(std::move(core)));
    }
};

// Change tracking: every change made through the layer calls one of these, so that views and
// caches keyed on revisions see it. Code that changes the engine's objects behind the layer's
// back (undo and redo of the engine's journal, a replaced document) calls pagesChanged().
// A page's look changed (content, annotations, rotation, boxes); raises the document's revision too.
void pageChanged(PDFDocumentCore& core, pdf_obj* pageObject);
// Only the page's annotations (their list, or what one of them holds) changed: as pageChanged, but
// the page's contents still look as the document's source draws them.
void annotationsChanged(PDFDocumentCore& core, pdf_obj* pageObject);
// Only the page's frame (its rotation, media box or crop box) changed: as pageChanged, but the
// source still draws its contents, in the frame the document has now.
void pageFrameChanged(PDFDocumentCore& core, pdf_obj* pageObject);
// Something without a look of its own changed (page order, outline, information): the revision only.
void documentChanged(PDFDocumentCore& core);
// Any page may have changed: every page gets a new stamp, and the revision is raised.
void pagesChanged(PDFDocumentCore& core);
// The page's current stamp (see PDFDocumentCore::pageStamps).
quint64 pageStamp(PDFDocumentCore& core, pdf_obj* pageObject);
// The page an annotation dictionary is on (its /P), or null.
pdf_obj* pageOfAnnotation(fz_context* ctx, pdf_obj* annotationObject);

// Whether the annotation shows when its page is displayed, as the engine draws it: not invisible,
// hidden or no-view, not a popup, and neither the annotation nor its look in a layer that is
// switched off (an /OC naming a group that is off, or a membership dictionary that evaluates off).
// Inside the engine's guard.
bool isAnnotationShown(fz_context* ctx, pdf_document* document, pdf_annot* annotation);

// Layers (optional content groups) are told apart by object, as readers tell them apart. The engine
// reads each layer's state once per document, and finds the layers the default configuration's /ON
// and /OFF name by content: of two layers whose dictionaries are the same (two files' "Notes" after a
// merge) the first takes the state meant for the second, and the second keeps the base state.
//
// Has the engine read the layers of `document` again, then sets the state of each from the default
// configuration, finding the layers /ON and /OFF name by object. For every document whose pages are
// drawn or read, once it is open (and unlocked), and again when layers were added to it. Changes
// nothing in the document itself. Never throws: settings that cannot be read keep the engine's own
// reading.
void readLayerStates(fz_context* ctx, pdf_document* document);
// Gives each layer that `layers` (an /OCGs array) lists from `first` on, where its dictionary is the
// same as that of a layer listed before it, an entry that makes it differ (a copy number), so that a
// reader that compares layers by content tells them apart too. Only for layers just made as copies.
// Inside the engine's guard.
void keepCopiedLayersApart(fz_context* ctx, pdf_obj* layers, int first);

// Page space (points, y up, unrotated user space) to the engine's page space (y down, rotated).
fz_matrix pageSpaceToEngine(fz_context* ctx, pdf_obj* pageObject);
QTransform toQTransform(const fz_matrix& matrix);
fz_rect toEngineRect(const QRectF& rect);
QRectF fromEngineRect(const fz_rect& rect);
QRectF mapRect(const fz_matrix& matrix, const QRectF& rect);
// A stored turn in degrees as readers take it: the nearest multiple of 90, in 0...270.
inline int normalizedQuarterTurn(int degrees)
{
    const long quarters = std::lround(degrees / 90.0) % 4;
    return static_cast<int>((quarters + 4) % 4) * 90;
}

// Where the upright raster of a page falls: the engine's page space to pixels, and the pixel size.
struct PageRaster {
    fz_matrix matrix;
    QSize size;
};
// The raster of `pageRect` (page space; a null rect is the whole crop box) at `scale` pixels per
// point, as PDFPage::render and renderRegion draw it. Nullopt when empty or over `maximumPixels`.
std::optional<PageRaster> pageRaster(fz_context* ctx, pdf_obj* pageObject, const QRectF& pageRect, double scale,
                                     qint64 maximumPixels);
// What of a page a display list holds: annotations include form fields, drawn over the contents as
// the engine draws a whole page.
enum class PagePart { whole, contents, annotations };
// A new display list of `part` of a loaded page; `cookie` (may be null) aborts it. Inside the
// engine's guard.
fz_display_list* newPageDisplayList(fz_context* ctx, pdf_page* page, PagePart part, fz_cookie* cookie);
// What the pictures a display list draws hold in memory (their data as read from the file, and any
// decoded copy they keep), each picture counted once. Throws PDFError.
qint64 displayListImageBytes(fz_context* ctx, fz_display_list* list);
// A white image of `size` that `draw` paints through a draw device of `ctx`. Throws PDFError.
QImage drawToImage(fz_context* ctx, const QSize& size, const std::function<void(fz_device*)>& draw);
// Paints over `image` (ARGB32 premultiplied) through a draw device of `ctx`. Throws PDFError.
void drawOntoImage(fz_context* ctx, QImage& image, const std::function<void(fz_device*)>& draw);

// PDF has one opacity per annotation (/CA, for stroke and fill alike). The opacity of a fill alone
// (/IC of squares and circles, /C of free text) is kept under this key and drawn by the look.
inline constexpr const char* fillOpacityKey = "TrelkInteriorOpacity";
// Marks a look (an appearance stream) that the engine drew from the annotation's entries for the
// program: drawing it again from them loses nothing of it.
inline constexpr const char* drawnFromEntriesKey = "TrelkDrawnFromEntries";

// Loads the page, brings the drawn look of changed annotations up to date, and runs `use`.
// `use` runs outside the engine's guard and may throw. A look the engine draws keeps the
// annotation's /Rect as the program set it, and its fill at the fill's own opacity.
void withLoadedPage(const PDFDocumentCore& core, pdf_obj* pageObject, const std::function<void(pdf_page*)>& use);
// The same for the page at `index`, for a caller that knows the page's index: finding the index of
// a page object walks the page tree, which on a flat tree of many pages is a pass over all of them.
void withLoadedPageAt(const PDFDocumentCore& core, int index, const std::function<void(pdf_page*)>& use);

// Marks a page's annotations for a new drawn look the next time the page is loaded.
void removeGeneratedAppearance(fz_context* ctx, pdf_obj* annotationObject);

// Copies one annotation dictionary into `target`. Returns a new reference the caller drops.
pdf_obj* graftAnnotation(fz_context* ctx, pdf_graft_map* map, pdf_document* target, pdf_obj* sourceAnnotation);

// Takes away what points at `pages` (pages of the document about to be removed from its page
// tree) from elsewhere in the document, so that a save keeps nothing of them: outline entries lose
// their destination; named destinations and the open action that lead to them go; links to them
// on other pages go, and other annotations lose actions that go there; the structure tree lets go
// of their content and of the elements left without any; form fields let go of their widgets, and
// fields left without widgets go too. Every change goes through PDFDocumentCore::setEntry, so that
// a recorded page edit puts it back. Throws PDFError.
void detachReferencesToPages(PDFDocumentCore& core, const std::vector<pdf_obj*>& pages);

// What loadEveryObject found and changed.
struct ObjectCheck {
    bool unreadableObjects = false;  // objects the engine could not read became null objects
    bool streamLengths = false;      // streams stored again with their true length
    bool danglingReferences = false; // references to objects the file does not have were dropped

    // Damage mended, as opposed to references that merely led nowhere (common and harmless).
    bool repairedDamage() const { return unreadableObjects || streamLengths; }
    bool changedAnything() const { return repairedDamage() || danglingReferences; }
};

// Reads every object once, so that the engine repairs a damaged file now rather than later, when a
// repair would discard edits, and stores streams whose /Length is unusable with their true length.
// Objects that cannot be read become null objects, so that the document can still be saved with
// everything that does load.
ObjectCheck loadEveryObject(fz_context* ctx, pdf_document* document);

// Rebuilds a page tree that the engine's lookups would disagree about (pages missing or listed
// twice, wrong counts, cycles, broken parent links) as one flat tree of the pages found in order.
// A sound tree is left as it is (false). Throws PDFError when the document has no catalog.
bool repairPageTree(fz_context* ctx, pdf_document* document);

struct SettledDocument {
    // The document to keep; when it differs from the one passed in, the caller drops that one.
    pdf_document* document = nullptr;
    // The engine rebuilt the cross-reference table, the page tree was rebuilt, or objects that could
    // not be read were dropped: the document is not what its file says.
    bool repaired = false;
    bool rebuiltPageTree = false;
    // The engine rebuilt the cross-reference table from the file's bytes.
    bool rebuiltFromBytes = false;
};

// Makes a freshly opened (and unlocked) document safe to edit: the steps above, and for a file that
// needed any of them, a new document read from its repaired saved form (unlocked with `password`).
// With `keepInPlace` the document read from the file stays, unless the engine rebuilt its
// cross-reference table, so that its changes can still be appended to the file's own bytes.
SettledDocument settleDocument(fz_context* ctx, pdf_document* document, const QByteArray& password, bool keepInPlace);

// Settles a document that was just unlocked with `password` (settleDocument) and names its
// annotations. Gives whether its source draws its pages as it does (PDFDocumentCore::markOpened).
// Throws PDFError.
bool settleUnlockedDocument(PDFDocumentCore& core, const QByteArray& password);

// Whether any signature field of the form holds a signature. Inside the engine's guard.
bool hasSignedSignatureFields(fz_context* ctx, pdf_document* document);

// Every page of the document in order, from one walk of the page tree: the engine's own lookup by
// index walks the tree again for every page. Borrowed references, valid until the tree changes.
std::vector<pdf_obj*> pageObjectsInOrder(fz_context* ctx, pdf_document* document);

// Gives every annotation a unique name (/NM) of its own: one without a name, or whose name an
// earlier annotation already has, gets a fresh one. Undo finds annotations by these names.
// True when a name was given. `unnamed`, when given, gets the object numbers of the annotations
// that had no name.
bool assignUniqueAnnotationNames(fz_context* ctx, pdf_document* document, std::vector<int>* unnamed = nullptr);

// Writes the document through the engine's writer, inside the engine's guard. The writer changes the
// document's own encryption in memory (an unencrypted write removes /Encrypt from the trailer, an
// encrypted one leaves its own there), and after a repair the engine reads the /Encrypt strings
// decrypted like any other string. Every write goes through here: the document's own encryption
// dictionary, with the keys it was opened with, is what a keeping write writes and what the
// trailer holds afterwards, whatever the write did.
void writeDocument(fz_context* ctx, pdf_document* document, fz_output* output, const pdf_write_options& options);

// The encryption a document made to replace `replaced` keeps: the envelope `replaced` inherited itself,
// or one made from its own encryption; null when it is not encrypted. Throws PDFError.
std::shared_ptr<const EncryptionEnvelope> encryptionEnvelopeOf(const PDFDocumentCore& replaced);

// Writes a copy of `document` (catalog and information) encrypted as `envelope` says, with the
// engine's writer and `options` (which keep the encryption). Inside the engine's guard.
void writeDocumentInside(fz_context* ctx, const EncryptionEnvelope& envelope, pdf_document* document, fz_output* output,
                         const pdf_write_options& options);

// Whether `bytes` open as a PDF: when `encrypted`, an encrypted one that asks for `password` and
// accepts it (or, for an empty `password`, opens without one); otherwise one that is not encrypted.
// Never throws.
bool savedFormOpens(fz_context* ctx, const QByteArray& bytes, bool encrypted, const QByteArray& password);

// What a document is read from: bytes in memory, or an open file.
struct DocumentSource {
    QByteArray bytes;
    std::shared_ptr<const PDFSourceFile> file;
    // The file's stamp when the bytes were read from it, or it was kept; none for bytes from
    // elsewhere.
    std::optional<FileStamp> fileStamp;
    // An update written after the source: the two are read as one file, which is not the source.
    QByteArray update;

    // The file at `path`, read whole when it is small, otherwise kept to be read as pages need it.
    // Throws FileAccessError saying why the file cannot be read.
    static DocumentSource fromFile(const QString& path);
    // As above, for a file opened already.
    static DocumentSource fromFile(const std::shared_ptr<PDFSourceFile>& file);
    bool isEmpty() const;
    // A new stream over the source. Inside the engine's guard.
    fz_stream* openStream(fz_context* ctx) const;
    // The source read as a document, which keeps the source (the bytes or the open file) for its
    // life. Inside the engine's guard.
    pdf_document* openDocument(fz_context* ctx) const;
    // The source's first `length` bytes, or all of them with a negative `length` (the update left
    // out). Throws FileAccessError.
    QByteArray read(qint64 length = -1) const;
};

// Opens a document in `context` (the calling thread's, or a clone of another thread's). `checked`:
// the source is this layer's own unencrypted saved form (`savedForm`), or a file it has opened
// before and found needing no repair; neither needs the checks a file from elsewhere gets. Other
// sources are checked and repaired now: when their pages cannot all be found the usual way, every
// object is found again by reading the source, and the reading with more pages is kept. Throws
// PDFError whose message says why the source does not open, in plain words.
std::shared_ptr<PDFDocument> openDocumentSource(std::shared_ptr<MuPDFContext> context, const DocumentSource& source, bool checked,
                                                bool savedForm);

// A scratch document for one annotation that is on no page yet. It goes when the last handle
// lets go of it: when the annotation is dropped, or copied into a page's document.
std::shared_ptr<PDFDocumentCore> newDetachedAnnotationStore();

QString newUniqueName();

} // namespace trelk
