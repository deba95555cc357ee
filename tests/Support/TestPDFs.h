#pragma once

#include "Support/QtPrinters.h"

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QPdfWriter;

namespace trelk::test {

// A PDF that `draw` paints with one painter unit per point on pages of `pageSize`, no margins; it
// starts each page after the first with writer.newPage().
QByteArray drawnPDF(const QSizeF& pageSize, const std::function<void(QPainter& painter, QPdfWriter& writer)>& draw);

// A PDF with one page per entry; each page shows its lines top-down in 14-point Helvetica-like
// text, so the text layer is real and searchable.
QByteArray makeTextPDF(const std::vector<QStringList>& pages, const QSizeF& pageSize = QSizeF(612, 792));

// Runs a command-line tool and returns its standard output; exitCode receives its exit code.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr);

// Writes bytes to a file, returning its path. An existing file is written into: a program reading it
// through a descriptor it holds sees the new bytes.
QString writeFile(const QString& path, const QByteArray& bytes);
// Puts a new file with these bytes in place of the one at `path`, as editors save: written beside
// it and renamed over it. A program reading the old file through a descriptor keeps reading it.
QString replaceFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// While it lives, every file is read as its pages need it, however small: tests of reading through
// the file use small fixtures.
class ReadingFilesAsPagesNeedThem {
public:
    ReadingFilesAsPagesNeedThem();
    ~ReadingFilesAsPagesNeedThem();
    ReadingFilesAsPagesNeedThem(const ReadingFilesAsPagesNeedThem&) = delete;
    ReadingFilesAsPagesNeedThem& operator=(const ReadingFilesAsPagesNeedThem&) = delete;

private:
    qint64 m_limit = 0;
};

} // namespace trelk::test
