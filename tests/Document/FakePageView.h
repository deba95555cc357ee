/*
 * A test page view that records what a session asks of it in public fields. Selection, page and
 * scale calls store their arguments. Display, layout and document calls bump counters that tests
 * read after driving the session.
 */
#pragma once

#include "Document/DocumentPageView.h"

#include <QObject>

namespace trelk {

// A page view that remembers what the session asked of it. Fitting to the width chooses
// `fitWidthScale`, as a real view would choose a factor of its own.
class FakePageView : public QObject, public DocumentPageView {
    Q_OBJECT
    Q_INTERFACES(trelk::DocumentPageView)

public:
    std::shared_ptr<PDFDocument> document;
    PDFPage shownPage;
    std::optional<PDFSelection> selection;
    std::vector<PDFSelection> highlighted;
    std::optional<PDFSelection> scrolledToSelection;
    bool lastSelectionAnimated = false;
    double scale = 1.0;
    bool autoScales = true;
    double fitWidthScale = 1.37;
    // These counters only rise, so a test compares them before and after a session call to see
    // whether it asked for a redraw, a layout or a new document.
    int needsDisplayCount = 0;
    int layoutCount = 0;
    int setDocumentCount = 0;

    void setDocument(const std::shared_ptr<PDFDocument>& newDocument) override
    {
        document = newDocument;
        ++setDocumentCount;
    }
    void goToPage(const PDFPage& page) override { shownPage = page; }
    std::optional<PDFSelection> currentSelection() const override { return selection; }
    void setCurrentSelection(const PDFSelection& newSelection, bool animate) override
    {
        selection = newSelection;
        lastSelectionAnimated = animate;
    }
    void clearSelection() override { selection.reset(); }
    void goToSelection(const PDFSelection& target) override { scrolledToSelection = target; }
    void setHighlightedSelections(const std::vector<PDFSelection>& selections) override { highlighted = selections; }
    double scaleFactor() const override { return scale; }
    void setScaleFactor(double factor) override { scale = factor; }
    // Turning auto-scaling on sets `scale` to `fitWidthScale` (1.37 unless a test changes it), so
    // a fitted scale is told apart from the default 1.0. Turning it off leaves `scale` as it was.
    void setAutoScales(bool on) override
    {
        autoScales = on;
        if (on)
            scale = fitWidthScale;
    }
    void setNeedsDisplay() override { ++needsDisplayCount; }
    void layoutDocumentView() override { ++layoutCount; }
};

} // namespace trelk
