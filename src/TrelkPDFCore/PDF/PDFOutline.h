#pragma once

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace trelk {

// Where an outline entry leads: a zero-based page index and a point on it in page space. Read from a
// file, the index may name no page of the document (-1 when the entry's page is not in its page tree);
// the entry still leads there. No point: the whole page (/Fit, or /XYZ with neither coordinate).
struct PDFDestination {
    int pageIndex = 0;
    std::optional<QPointF> point;
};

// One entry of a document outline with its children; the root has no label of its own. An entry
// without a title has no label (an empty title is an empty label). An entry is open (its children
// shown) unless the file stores it closed.
struct PDFOutline {
    std::optional<QString> label;
    std::optional<PDFDestination> destination;
    bool isOpen = true;
    std::vector<PDFOutline> children;
};

} // namespace trelk
