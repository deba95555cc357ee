#pragma once

#include <QString>

namespace trelk {

class PDFDocument;

// The editable picture of a document's information dictionary, with read-only facts about the
// document beside it. A plain value: it keeps no reference to the document it was read from.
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

    static DocumentMetadata extract(const PDFDocument& document, qint64 fileSizeBytes);

    // Writes the six text fields into the document's attributes; every attribute this type does not
    // know (dates and other keys) stays as it was. An empty creator or producer removes the entry,
    // an empty title, author or subject is stored as an empty text.
    void apply(PDFDocument& document) const;

    // The file size in the desktop's file style ("Zero KB", "512 bytes", "48 KB", "1.2 MB").
    QString formattedFileSize() const;

    bool operator==(const DocumentMetadata& other) const = default;
};

} // namespace trelk
