#pragma once

#include "Files/FileFingerprint.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFMarkedContent.h"
#include "PDF/PDFOutline.h"
#include "PDF/PDFPage.h"
#include "PDF/PDFSelection.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trelk {

struct PDFDocumentCore;
class PDFSourceFile;

// The document information dictionary. Keywords are stored in the file as one string joined by
// ", " and read back split at commas; keywordsText is that string as the file has it (read only:
// writing goes by keywords, and leaves the string alone while the list is unchanged). Entries of
// other names are carried along unchanged.
struct PDFDocumentAttributes {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> subject;
    std::optional<QString> creator;
    std::optional<QString> producer;
    std::optional<QStringList> keywords;
    std::optional<QString> keywordsText;
    std::optional<QDateTime> creationDate;
    std::optional<QDateTime> modificationDate;
    QMap<QString, QString> otherEntries;

    bool isEmpty() const;
};

enum class PDFSaveMethod {
    // The whole document written anew, unused objects dropped, its objects packed into compressed
    // object streams; signature fields lose their signatures, which no longer sign the file.
    fullRewrite,
    // The bytes the document was read from, unchanged, followed by an update that holds every change
    // since that the document still holds: signatures over those bytes stay valid.
    incrementalUpdate,
};

struct PDFWriteOptions {
    // AES-256 (revision 6) when set.
    bool encrypt = false;
    QString userPassword;
    QString ownerPassword;
    bool allowsPrinting = true;
    bool allowsCopying = true;
    // Compress streams that are stored uncompressed.
    bool compress = true;
};

class PDFDocument;

// The encryption a document's saves keep (its own, or the one it keeps of a document it replaced):
// its method, its passwords and permissions, and its key, taken on the document's thread for a
// document made from its decrypted bytes on any thread (a flattened copy). The owner password need
// not be known: the document's encryption dictionary, unlocked with the password that unlocked the
// document, lets both passwords open what is written with it. Empty for a document that is not
// encrypted.
class PDFDocumentEncryption {
public:
    PDFDocumentEncryption() = default;
    // Throws PDFError when the document is encrypted and its encryption cannot be carried over: the
    // document is locked, or its encryption cannot be unlocked again (a damaged dictionary).
    static PDFDocumentEncryption of(const PDFDocument& document);

    bool isEmpty() const { return m_carrier.isEmpty(); }

private:
    friend class PDFDocument;
    // A PDF without pages encrypted as the document is, and the password that opens it.
    QByteArray m_carrier;
    QByteArray m_password;
};

// A PDF document held in memory. A document and every page and annotation handle of it belong
// to the thread that made it; background work opens its own copy from a PDFDocumentSnapshot.
class PDFDocument {
public:
    // A new document without pages.
    PDFDocument();
    ~PDFDocument();
    PDFDocument(const PDFDocument&) = delete;
    PDFDocument& operator=(const PDFDocument&) = delete;

    // Reads a file larger than wholeFileReadLimit() as the pages need it, from its bytes kept as they
    // were for the document's life: nothing another program does to the file (writing into it,
    // cutting it, appending to it, deleting it, renaming another over it) changes what the document
    // shows or saves (see StableFile for how, and what it costs). A smaller file is read whole at
    // once. A file whose cross-reference table or page tree is damaged is repaired;
    // when its pages cannot all be found the usual way, every object is found again by reading the
    // file, and the reading with more pages is kept. Throws FileAccessError when the file cannot be
    // read and PDFError when it is no PDF that can be read, each saying why in plain words.
    static std::shared_ptr<PDFDocument> openFile(const QString& path);
    // The document the bytes hold, checked and repaired as openFile does. Throws PDFError, saying
    // why, when they are no PDF that can be read.
    static std::shared_ptr<PDFDocument> fromData(const QByteArray& data);
    // Files up to this many bytes are read whole when they open (32 MB unless set): they cost little
    // memory. Larger files are read as pages need them.
    static qint64 wholeFileReadLimit();
    static void setWholeFileReadLimit(qint64 bytes);

    // Opening had to mend the file: the engine rebuilt its cross-reference table or found its objects
    // by reading the bytes, the page tree was rebuilt, or objects that could not be read were
    // dropped. The document is then not exactly what the file holds. Also true for the unlocking of
    // a damaged encrypted file.
    bool wasRepaired() const;
    // What the engine reported while reading the file (warnings, and errors it recovered from),
    // each once, oldest first.
    QStringList openingMessages() const;
    // What the document was read from: the file's stamp then (none for bytes from elsewhere, or a
    // document made in memory), and the digest (ContentDigest) of the bytes it was read from, worked
    // out when `digest` is called (a read of all of them; an empty digest when they cannot be read),
    // on any thread. `digest` holds those bytes, not the document; null for a document made in memory.
    struct ReadSource {
        std::optional<FileStamp> fileStamp;
        std::function<QByteArray()> digest;
    };
    ReadSource readSource() const;
    // Empty unless the bytes of the file the document reads from could not be kept when another
    // program changed it (no room for a copy: see StableFile); then why the document cannot be
    // written, as a sentence. The parts of the document not read yet are gone: every write of it
    // fails with a PDFError saying so, and pages not read yet do not draw.
    QString sourceOverwrittenReason() const;
    // Bytes the PDF engine holds for the documents of the calling thread: their objects, display
    // lists kept or being drawn, and its store of decoded images and fonts; with what it holds for
    // the pages read from their files on render threads.
    static qint64 engineMemoryOfThread();

    // Zero while the document is locked.
    int pageCount() const;
    PDFPage pageAtIndex(int index) const;
    int indexForPage(const PDFPage& page) const;
    // Inserts at `index` (clamped to 0...pageCount). A page of another document, or one that is
    // already in this document, is copied in and the handle moves to the copy.
    // A copy takes along its annotations (junk in the page's annotation list is left out), the form
    // fields its widgets belong to (a field whose top-level name is taken here is renamed "name+1",
    // "name+2", ... as qpdf does) and the layers it draws in with their on/off states (a copy within
    // this document draws in the very same layers; a copied layer whose dictionary is the same as
    // that of a layer here gets a copy number, so that readers which compare layers by content tell
    // the two apart too). Copied annotations whose unique name is
    // already taken in this document get a new one. Throws PDFError for a page of a document of
    // another thread.
    void insertPage(PDFPage& page, int index);
    // Removes the page, and what points at it from elsewhere, so that a save holds nothing of it:
    // outline entries lose their destination, named destinations and the open action that lead to
    // it go, links to it on other pages go, the structure tree lets go of its content, and form
    // fields let go of its widgets (a field left without widgets goes too). All of it is part of a
    // recorded page edit.
    void removePageAtIndex(int index);
    // The same for the pages at `indices`; indices outside the document are skipped.
    void removePages(const std::set<int>& indices);
    // Moves the page at `from` so that it ends up at `to`: the same page object, with every outline
    // entry and link that points at it. Bad indices change nothing.
    void movePage(int from, int to);
    // Copies every page of `source` (another document of this thread) in at `index` (clamped), in
    // order, as insertPage copies a page; what the pages share (fonts, images, fields, layers) is
    // copied once. Pages that cannot be copied are left out. The number of pages inserted. Throws
    // PDFError for a document of another thread, and the first page's failure when not one page
    // could be copied.
    int insertPages(const PDFDocument& source, int index);
    // The same for the pages of `source` at `pageIndices`, in the order given; indices outside the
    // source are skipped.
    int insertPages(const PDFDocument& source, const std::vector<int>& pageIndices, int index);
    // Every page in order, from one walk of the page tree (pageAtIndex in a loop walks it each time).
    std::vector<PDFPage> pages() const;

    // Edits made in place: `change` runs while every insertion, removal and move of a page, every
    // rotation, every change of the document information or the XMP metadata and every form field
    // filled in is recorded with what it takes to revert and apply it again exactly; the document
    // keeps the objects an edit removes or replaces. Gives the edit's identifier (unique across
    // documents), 0 when nothing changed. An exception of `change` takes back what it had done,
    // ends the recording and is passed on.
    quint64 recordEdit(const std::function<void()>& change);
    // Reverts the edit (the document must be as the edit left it) or applies it again (as it was
    // before the edit). Throws PDFError, saying why, and changes nothing when this document holds no
    // such edit, no longer fits it, or the engine fails on a step of it.
    void revertEdit(quint64 identifier);
    void reapplyEdit(quint64 identifier);
    // An edit of one annotation of the document through `change` (its bounds, its look, any entry),
    // recorded as every object the change touched was before and after it: reverting it gives back
    // the annotation exactly as it was, its look and every entry byte for byte. 0 when nothing
    // changed. Throws PDFError for an annotation of another document.
    quint64 recordAnnotationEdit(const PDFAnnotation& annotation, const std::function<void()>& change);
    // Forgets an edit that was reverted and will not be applied again: the document lets go of
    // what it kept for it.
    void discardEdit(quint64 identifier);
    // Bytes the record of an edit holds (0 for no such edit): its steps. The objects an edit
    // removed or replaced stay in the document's object table whether or not the record keeps them.
    qint64 editBytes(quint64 identifier) const;
    // An annotation removed from its page (PDFPage::removeAnnotation) and not added back since,
    // found by its unique name; null when there is none.
    PDFAnnotation removedAnnotation(const QString& uniqueName) const;
    // Inserts a page of `pageSize` points whose whole content is the encoded image (JPEG or PNG
    // bytes; JPEG is embedded as it is). Throws PDFError when the image cannot be read or has more
    // than PDFPage::defaultMaximumPixels pixels.
    PDFPage insertImagePage(int index, const QByteArray& encodedImage, const QSizeF& pageSize);
    // Inserts at `index` an upright copy of `page` (of this or another document of this thread) with
    // the annotations that show drawn into its content (not those hidden by their flags or by a
    // layer that is off): the copy has the size of the page's media box in points, no rotation and
    // no annotations, its crop, bleed, trim and art boxes where the page has them, and keeps the
    // page's own text, fonts and images as they are. It takes along only the resources its drawing
    // uses (shared and inherited dictionaries are filtered, through forms, patterns and annotation
    // looks; of images and forms only the entries that drawing reads), and the source's optional
    // content settings, so hidden layers stay hidden (copies of layers whose dictionaries are the
    // same get copy numbers, as insertPage gives them). Throws PDFError.
    PDFPage insertFlattenedPage(int index, const PDFPage& page);
    // The same for several pages, inserted in order from `index`; objects they share are copied once.
    // Flatten a document's pages in one call: copies made by separate calls share nothing, not even
    // the layers that the optional content settings name.
    std::vector<PDFPage> insertFlattenedPages(int index, const std::vector<PDFPage>& pages);
    // The same, except for pages whose copy would carry an object that `marked` found holding
    // something drawn under a mark (and not cleaned of it): such a page is not inserted, and its
    // entry in the result is a null page. Nothing of such an object is copied, not even through
    // the optional content settings.
    std::vector<PDFPage> insertFlattenedPages(int index, const std::vector<PDFPage>& pages, const PDFMarkedContent& marked);
    // Inserts at `index` a page shaped as insertFlattenedPage shapes `page` (upright, the same media
    // box and the same crop, bleed, trim and art boxes) that shows `encodedImage` (PNG or JPEG) over
    // its crop box, on white: the image is the page's crop box drawn upright, as page.render() draws
    // it. Throws PDFError.
    PDFPage insertRasterPage(int index, const PDFPage& page, const QByteArray& encodedImage);
    // Inserts a white page of `pageSize` points with the encoded image placed by `imageTransform`,
    // which maps the image's unit square (PDF image space: (0, 0) is the lower-left corner of the
    // image as stored, (1, 1) its upper-right) into page space. Rotations and mirrors are allowed,
    // so a JPEG with an orientation flag is embedded unchanged and still shows upright.
    // Throws PDFError when the image cannot be read.
    PDFPage insertImagePage(int index, const QByteArray& encodedImage, const QSizeF& pageSize,
                            const QTransform& imageTransform);
    // Inserts a white page of `pageSize` points (media box at the origin). Throws PDFError on failure.
    PDFPage insertBlankPage(int index, const QSizeF& pageSize);

    // The saved form: full rewrite, unused objects dropped, decrypted. Written once per revision:
    // until the document changes, the same bytes are given again. Throws PDFError, saying why, when
    // it cannot be made (a locked document, the bytes of its file lost, the engine failed).
    QByteArray dataRepresentation() const;
    // The saved form with options (encryption). Throws PDFError on failure.
    QByteArray dataRepresentation(const PDFWriteOptions& options) const;
    // Writes to `path` as FileAccess::replaceContents does (a complete copy beside the target
    // first): on failure the target keeps its previous bytes; a replaced file keeps its permissions,
    // owner and group as far as the system allows, and its other names (hard links) show the new
    // content, unless it is the file the document reads its pages from as they are needed. An
    // encrypted document stays encrypted with its own passwords. The bytes
    // are checked to open again before they replace anything. incrementalUpdate needs
    // canSaveIncrementally(). Throws PDFError when the document cannot be written, FileAccessError
    // (saying why) when the file cannot.
    void saveToFile(const QString& path, PDFSaveMethod method) const;
    // saveToFile with a full rewrite.
    void write(const QString& path) const;
    // The saved form with `options` (dataRepresentation(options)) written as saveToFile writes.
    // Throws PDFError when it cannot be made, FileAccessError when the file cannot be written.
    void write(const QString& path, const PDFWriteOptions& options) const;

    // Whether a signature field of the form holds a signature.
    bool hasSignedSignatures() const;
    // Whether the changes made since the document was read can be appended to the bytes it was read
    // from (PDFSaveMethod::incrementalUpdate): not for a document made in memory, one that replaces
    // a document of a file, one the engine rebuilt from its bytes, or one whose saved form the
    // opening had to read again.
    bool canSaveIncrementally() const;

    // Whether the document no longer holds something the bytes it was read from hold, which an
    // update appended to them (PDFSaveMethod::incrementalUpdate) would therefore still carry: a
    // page, an annotation, the text of one, an entry of the document information, a page's contents,
    // the XMP metadata or an application's private data (/PieceInfo) of the document or a page, or
    // a form field's value (an empty one, or a check box's Off, holds nothing). False when the
    // document cannot be saved as an update. Throws PDFError.
    bool removedContentSinceOpening() const;

    PDFDocumentAttributes documentAttributes() const;
    // Writes the entries that differ from what documentAttributes() reads now and removes those that
    // became absent; every other entry (non-text values such as /Trapped, dates that do not parse)
    // stays exactly as it is.
    void setDocumentAttributes(const PDFDocumentAttributes& attributes);
    bool hasXMPMetadata() const;
    // The XMP packet (the catalog's /Metadata stream, decoded); nullopt when there is none or it
    // cannot be read.
    std::optional<QByteArray> xmpMetadata() const;
    // Replaces the packet with a new stream of its own (the old one is no longer referred to).
    // Throws PDFError.
    void setXMPMetadata(const QByteArray& packet);
    void removeXMPMetadata();
    // Removes every XMP packet the document holds, not only the catalog's: the /Metadata stream of
    // every object it reaches (pages, images, forms, fonts, annotations' looks), and the private
    // data that applications keep in it (/PieceInfo, with the /LastModified date that goes with it).
    // What the pages show does not change. Recorded like the other changes of the document
    // information. Throws PDFError.
    void removeEmbeddedMetadata();

    // The outline's root (children only); nullopt when the document has none. Broken entries are skipped.
    std::optional<PDFOutline> outlineRoot() const;
    void setOutlineRoot(const std::optional<PDFOutline>& root);

    // Also true for a document that keeps the encryption of one it replaced.
    bool isEncrypted() const;
    // For a document made to replace `replaced` (compressed, redacted, merged from its decrypted
    // bytes): its saves keep `replaced`'s encryption, passwords and permissions, as the user's file
    // had them. Nothing when `replaced` is not encrypted or this document is. Throws PDFError.
    void keepEncryptionOf(const PDFDocument& replaced);
    // The same for an encryption taken from a document of any thread. Throws PDFError.
    void keepEncryption(const PDFDocumentEncryption& encryption);
    bool isLocked() const;
    bool unlock(const QString& password);
    bool allowsPrinting() const;
    bool allowsCopying() const;

    // Raised by every change made through the layer (pages, annotations, outline, information).
    quint64 revision() const;
    // Raised when the look of the page at `index` changes (content, annotations, rotation, boxes);
    // values are unique across pages, so (index, pageRevision) names one look of one page even
    // after pages move. Zero for an index out of range.
    quint64 pageRevision(int index) const;

    int majorVersion() const;
    int minorVersion() const;

    // Every occurrence of `query`, case-insensitive, in document order.
    std::vector<PDFSelection> findString(const QString& query) const;

private:
    friend struct PDFLayerAccess;
    explicit PDFDocument(std::shared_ptr<PDFDocumentCore> core);
    PDFPage insertImagePageWithContent(int index, const QByteArray& encodedImage, const QSizeF& pageSize,
                                       const QTransform& imageTransform, bool whiteBackground);
    std::shared_ptr<PDFDocumentCore> m_core;
};

// The bytes of a document, taken on the document's thread, that any thread can open as a document
// of its own. Background work (recognition, scans, compression, thumbnails) runs on these. The bytes
// are immutable and shared: by copies of the snapshot, by every document opened from it, and by the
// document's later captures and saves while it does not change.
class PDFDocumentSnapshot {
public:
    PDFDocumentSnapshot() = default;
    // The document as it is now. Empty when the document cannot be serialised. A document that has
    // not changed since it was read from an unencrypted file that needed no repair gives that file's
    // own bytes (isUnchangedFile). One changed since gives the file followed by an update that holds
    // the objects changed since (isUpdatedSource): written in time that grows with the changes, not
    // with the document, and given again at no cost while the document does not change. Other
    // documents (repaired, encrypted, made in memory) give their saved form (dataRepresentation),
    // likewise written once per revision. Opening any of them skips the checks that files from
    // elsewhere get. A document opened from a snapshot is never one with a file of its own: what
    // it writes, it writes whole.
    static PDFDocumentSnapshot capture(const PDFDocument& document);
    // Bytes from elsewhere, checked and repaired like any file when opened.
    static PDFDocumentSnapshot fromData(QByteArray data) { PDFDocumentSnapshot s; s.m_data = std::move(data); return s; }

    bool isEmpty() const { return m_data.isEmpty() && m_sourceBytes.isEmpty() && !m_file; }
    // The snapshot is the file the document was read from, not its saved form: its size is not
    // the size of dataRepresentation().
    bool isUnchangedFile() const { return m_origin == Origin::unchangedFile; }
    // The snapshot is the file the document was read from with an update after it, which still
    // holds what the document has since removed: it is opened, never written anywhere.
    bool isUpdatedSource() const { return m_origin == Origin::updatedSource; }
    // The bytes of a snapshot that is one file; empty for the unchanged file of a document opened
    // from a path, which documents opened from the snapshot read from the file (the very file the
    // document has open), and for an updated source.
    const QByteArray& data() const { return m_data; }
    // The update an updated source holds; empty for other snapshots.
    const QByteArray& update() const { return m_update; }
    // Opens the bytes on the calling thread, in that thread's own engine context. A failure throws
    // the PDFError or FileAccessError that says why (the file the document reads from can no longer
    // be read, the bytes are no PDF).
    std::shared_ptr<PDFDocument> openOrThrow() const;
    // Why an empty snapshot could not be taken, as a sentence; empty otherwise.
    const QString& failure() const { return m_failure; }

private:
    enum class Origin { outside, savedForm, unchangedFile, updatedSource };
    QByteArray m_data;
    // An updated source: the source's bytes (none when it is read from m_file) and the update.
    QByteArray m_sourceBytes;
    QByteArray m_update;
    QString m_failure;
    std::shared_ptr<const PDFSourceFile> m_file;
    Origin m_origin = Origin::outside;
};

} // namespace trelk
