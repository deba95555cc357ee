#pragma once

#include "PDF/PDFPage.h"
#include "PDF/PDFSelection.h"

#include <QString>
#include <memory>
#include <vector>

namespace trelk {

class PDFTextLayer;

// A page's text layer read once, for many lookups on the thread that owns the page. It shows the page
// as it was when read.
class PDFPageText {
public:
    PDFPageText() = default;

    // The text in reading order, lines joined by line breaks, as PDFPage::string() gives it.
    QString string() const;
    // Every occurrence of `query` on the page, case-insensitive, each as one piece per line it touches.
    // Line breaks of the page read as blanks, and so do line breaks in `query`.
    std::vector<PDFSelection> find(const QString& query) const;

private:
    friend class PDFPage;
    PDFPage m_page;
    std::shared_ptr<const PDFTextLayer> m_layer;
};

} // namespace trelk
