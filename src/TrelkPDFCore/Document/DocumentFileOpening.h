#pragma once

#include "PDF/PDFBackgroundOpening.h"
#include "PDF/PDFDocument.h"

#include <memory>

namespace trelk::DocumentFileOpening {

// The document that `opening` read for a tab, on the thread that made the opening, after it ran.
// A damaged file is repaired (PDFDocument::openFile); one in which no page could be found is
// refused: a tab would have nothing to show, and saving it would replace the file with an empty one.
// Throws TrelkError whose description says why, in plain words, as a sentence.
std::shared_ptr<PDFDocument> take(PDFBackgroundOpening& opening);

} // namespace trelk::DocumentFileOpening
