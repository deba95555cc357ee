#pragma once

#include "PDF/PDFOutline.h"

#include <QRectF>
#include <QString>
#include <optional>

namespace trelk {

// A link area of a page: where it is (page space) and where it leads, either a page of the same
// document or an address outside it. A link whose target cannot be resolved has neither.
struct PDFLink {
    QRectF bounds;
    std::optional<PDFDestination> destination;
    QString uri;

    bool isExternal() const { return !uri.isEmpty(); }
};

} // namespace trelk
