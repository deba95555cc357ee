#pragma once

// Fixtures for tests that work on real PDF files: documents with known text, and the command-line
// tools (qpdf, pdfinfo, pdftotext, mutool) that show what a written file really holds.

#include "PDF/PDFDocument.h"

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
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

struct ToolResult {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};
// Runs a program to its end (30 s at most) and captures what it prints.
ToolResult runTool(const QString& program, const QStringList& arguments);

bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// The text pdftotext prints for the file, pages in order, whitespace collapsed to single spaces.
QString extractedText(const QString& path);
// The /Rotate of each page as pdfinfo reports it.
std::vector<int> pageRotations(const QString& path);

} // namespace trelk::TestDocuments

// Readable failure messages for Qt strings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
QT_END_NAMESPACE
