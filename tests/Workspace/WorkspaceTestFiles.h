#pragma once

// Files for the workspace tests, written into a test's own folder.

#include "PDF/PDFDocument.h"
#include "Workspace/AppWorkspaceState.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <vector>

namespace trelk::test {

// A PDF file with a real text layer, one page per entry.
QString writeTextPDF(const QString& path, const std::vector<QStringList>& pages);
// The document's saved form written to `path`.
QString writeDocument(const QString& path, const PDFDocument& document);
// A PDF that asks for the password "secret" before it shows anything.
QString writeLockedPDF(const QString& path);
// A PNG (or, by the extension, JPEG) of a plain colour.
QString writeImage(const QString& path, const QSize& size = QSize(400, 300));
// `pageCount` pages, each a scan (no text layer) showing "<word> PAGE <n>".
std::shared_ptr<PDFDocument> scannedDocument(const QString& word, int pageCount);

} // namespace trelk::test
