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
// The text recognised on every content stream the file holds (forms, tiling patterns and the
// glyphs of Type 3 fonts), each drawn alone on a page of 612 × 792 points at 100 dpi, without its
// bounding box or any clipping around it: what a reader who takes the streams out of the file sees.
// Forms are drawn with their own matrix, glyphs at 1000 glyph units to the page's 1000 points.
// A null string when mutool cannot take the streams out.
QString recognisedContentStreamText(const QString& pdfPath);
// The text recognised on page `pageNumber` (1-based) as `mutool draw` renders it at `dpi`.
QString recognisedPageText(const QString& pdfPath, int pageNumber, int dpi = 100);

} // namespace trelk::test
