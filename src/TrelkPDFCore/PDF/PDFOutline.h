#pragma once

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace trelk {

// Where an outline entry leads: a zero-based page index and a point on it in page space.
struct PDFDestination {
    int pageIndex = 0;
    std::optional<QPointF> point;
};

// One entry of a document outline with its children; the root has no label of its own.
struct PDFOutline {
    QString label;
    std::optional<PDFDestination> destination;
    bool isOpen = false;
    std::vector<PDFOutline> children;
};

} // namespace trelk
