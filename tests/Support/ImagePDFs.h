#pragma once

#include "PDF/PDFDocument.h"

#include <QByteArray>
#include <QSizeF>
#include <QStringList>
#include <memory>
#include <vector>

namespace trelk::test {

// PNG of a page of `pageSize` points at `dpi` whose lines are drawn as pixels (DejaVu Sans at
// `pointSize`), one inch from the left and top, 1.6 lines apart: a scan without a text layer.
QByteArray makeTextImage(const QStringList& lines, const QSizeF& pageSize = QSizeF(612, 792), double pointSize = 24,
                         double dpi = 200);

// A document whose pages are such images, one page per entry; no page has a text layer.
std::shared_ptr<PDFDocument> makeImageOnlyDocument(const std::vector<QStringList>& pages,
                                                   const QSizeF& pageSize = QSizeF(612, 792), double pointSize = 24);

} // namespace trelk::test
