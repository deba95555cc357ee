#pragma once

#include <QString>

namespace trelk {

class PDFDocument;

// The editable picture of a document's information dictionary (and, where that holds nothing, of
// its XMP metadata), with read-only facts about the document beside it. A plain value: it keeps no
// reference to the document it was read from.
struct DocumentMetadata {
    QString title;
    QString author;
    QString subject;
    // The keywords as one comma-separated line.
    QString keywords;
    QString creator;
    QString producer;
    // Shown, never written back.
    int pageCount = 0;
    qint64 fileSizeBytes = 0;
    QString pdfVersion;
    bool isEncrypted = false;
    // The document has an XMP packet that cannot be read (it is not well-formed XML): the text
    // fields show the document information alone, and readers that go by the packet may show
    // other values.
    bool hasUnreadableXMP = false;

    // A text field that the document information leaves absent or empty shows what the XMP
    // metadata holds for it.
    static DocumentMetadata extract(const PDFDocument& document, qint64 fileSizeBytes);

    // Writes the text fields that differ from `shown` (the value as read from the document) into
    // the document's attributes, and into the matching XMP entries the document has (an emptied
    // field removes its XMP entry); everything else (other fields, dates, other keys, entries that
    // are not text) stays as it was. An empty creator or producer removes the entry, an empty
    // title, author or subject is stored as an empty text. An XMP packet that cannot be read is
    // replaced by one that holds the text fields, so that no reader goes on showing what it held.
    // Throws PDFError.
    void apply(PDFDocument& document, const DocumentMetadata& shown) const;

    // The file size in the desktop's file style ("Zero KB", "512 bytes", "48 KB", "1.2 MB").
    QString formattedFileSize() const;

    bool operator==(const DocumentMetadata& other) const = default;
};

} // namespace trelk
