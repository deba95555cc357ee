#pragma once

// Fixtures for tests that work on real PDF files: documents with known text and known line
// positions, and what the command-line tools (qpdf, pdfinfo, pdftotext) say about a written file.
// Running a tool and reading or writing files are in TestPDFs.h.

#include "PDF/PDFDocument.h"
#include "Support/QtPrinters.h"
#include "Support/TestPDFs.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace trelk::TestDocuments {

inline constexpr QSizeF letterSize(612, 792);

// A PDF with one page per entry, each showing its lines top-down in 14-point DejaVu Sans, drawn
// through QPdfWriter so that the text layer is real (searchable, extractable).
QByteArray textPDF(const std::vector<QStringList>& pages, const QSizeF& pageSize = letterSize);
std::shared_ptr<PDFDocument> textDocument(const std::vector<QStringList>& pages, const QSizeF& pageSize = letterSize);
// `pageCount` pages whose only line is "Page N" (one-based).
std::shared_ptr<PDFDocument> numberedDocument(int pageCount, const QSizeF& pageSize = letterSize);

// A thin band (page space) through the middle of line `lineIndex` of a page made by textPDF:
// selecting in it touches that line only.
QRectF lineBand(int lineIndex, const QSizeF& pageSize = letterSize);
// A band from the middle of line `first` to the middle of line `last`.
QRectF linesBand(int first, int last, const QSizeF& pageSize = letterSize);

// Makes a folder refuse new files while it lives: read-only permissions, and for a superuser
// (whom permissions do not stop) the immutable attribute. isUnwritable() tells whether it worked.
class UnwritableFolder {
public:
    explicit UnwritableFolder(const QString& path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool isUnwritable() const { return m_unwritable; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_unwritable = false;
};

// Whether `qpdf --check` finds the file sound.
bool qpdfCheckPasses(const QString& path, const QString& password = {});
// The text pdftotext prints for the file, pages in order, whitespace collapsed to single spaces.
QString extractedText(const QString& path);
// The /Rotate of each page as pdfinfo reports it.
std::vector<int> pageRotations(const QString& path);

} // namespace trelk::TestDocuments
