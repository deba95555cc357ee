#pragma once

#include "PDF/PDFDocument.h"
#include "PDF/PDFPage.h"
#include "PDF/PDFSelection.h"

#include <QtPlugin>

#include <memory>
#include <optional>
#include <vector>

namespace trelk {

// What the document session needs of the page view that shows its document. The view is a
// QObject that implements this interface (Q_INTERFACES), so the session can hold it weakly and
// never call a view that has been destroyed.
class DocumentPageView {
public:
    virtual ~DocumentPageView() = default;

    virtual void setDocument(const std::shared_ptr<PDFDocument>& document) = 0;
    virtual void goToPage(const PDFPage& page) = 0;

    // The text the user has selected, if any.
    virtual std::optional<PDFSelection> currentSelection() const = 0;
    virtual void setCurrentSelection(const PDFSelection& selection, bool animate) = 0;
    virtual void clearSelection() = 0;
    virtual void goToSelection(const PDFSelection& selection) = 0;
    // Selections drawn as search results; an empty list removes them.
    virtual void setHighlightedSelections(const std::vector<PDFSelection>& selections) = 0;

    virtual double scaleFactor() const = 0;
    virtual void setScaleFactor(double scaleFactor) = 0;
    virtual void setAutoScales(bool autoScales) = 0;

    // Redraw the pages (annotations changed).
    virtual void setNeedsDisplay() = 0;
    // Lay the pages out again (sizes or rotations changed).
    virtual void layoutDocumentView() = 0;
};

} // namespace trelk

Q_DECLARE_INTERFACE(trelk::DocumentPageView, "org.trelkpdf.DocumentPageView/1.0")
