#pragma once

#include "PDF/PDFDocument.h"

#include <QString>

#include <memory>

namespace trelk::DocumentFileOpening {

// Opens the PDF at `path` for a tab, on any thread (the document belongs to that thread). A
// damaged file is repaired (PDFDocument::openFile); one in which no page could be found is refused:
// a tab would have nothing to show, and saving it would replace the file with an empty one.
// Throws TrelkError whose description says why, in plain words, as a sentence.
std::shared_ptr<PDFDocument> open(const QString& path);

} // namespace trelk::DocumentFileOpening
