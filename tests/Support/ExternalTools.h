#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace trelk::test {

struct ToolOutput {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs a command-line tool (pdfinfo, pdftotext, pdfimages, mutool, qpdf) and waits for it.
// exitCode is -1 when it could not be started or did not finish within a minute.
ToolOutput runTool(const QString& program, const QStringList& arguments);

// True when the program is on PATH.
bool hasTool(const QString& program);

// Page `pageNumber` (1-based) of a PDF file as `mutool draw` renders it at `dpi`; null on failure.
QImage renderWithMuTool(const QString& pdfPath, int pageNumber, int dpi);

} // namespace trelk::test
