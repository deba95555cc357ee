#pragma once

#include <QString>

namespace trelk::test {

// What a reader can get out of a PDF file, for checks that something is gone from it or is
// still there.

// `pdftotext` of the whole file, or of one page (1-based).
QString extractedText(const QString& pdfPath, int pageNumber = 0);
// The file as `qpdf --qdf --object-streams=disable` writes it: every object, streams uncompressed.
QString rawObjects(const QString& pdfPath);
// The text recognised in every image `mutool extract` takes out of the file, one after another.
QString recognisedImageText(const QString& pdfPath);
// The text recognised on page `pageNumber` (1-based) as `mutool draw` renders it at `dpi`.
QString recognisedPageText(const QString& pdfPath, int pageNumber, int dpi = 100);

} // namespace trelk::test
