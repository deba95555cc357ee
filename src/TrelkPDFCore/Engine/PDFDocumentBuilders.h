#pragma once

#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFEngineError.h"
#include "Drawing/PDFPageDrawing.h"
#include "PDF/PDFDocument.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace trelk {

// New documents built in memory: a blank document, laid-out text pages, the starter document and
// a PDF of image files. Each is written through the PDF writer (or, for images, with the image
// bytes embedded as they are) and opened again, so the result is an ordinary parsed PDF.
namespace PDFDocumentEngine {

// One text page: a title under a gold rule, a body of lines, and a page-number footer.
struct TextPage {
    QString title;
    QString body;
};

// One white page. A document without pages when writing fails; never null, never throws.
std::shared_ptr<PDFDocument> createBlankPDF(const QSizeF& pageSize = usLetterSize);

// One page per entry (an empty list gives one "Untitled Document" page), text searchable.
// Attributes: Title (the first page's title) and Creator only. Never null, never throws.
std::shared_ptr<PDFDocument> createTextPDF(const std::vector<TextPage>& pages, const QSizeF& pageSize = usLetterSize);

// The two pages of the starter document, in order.
std::vector<TextPage> starterWelcomePages();
// The starter document: its two pages, a three-entry outline and Title, Author, Subject and
// Keywords (no Creator).
std::shared_ptr<PDFDocument> createStarterWelcomePDF();

// One page per image file, in order: PNG, JPEG, GIF, BMP, TIFF, HEIC/HEIF and whatever else the
// image readers know, turned upright by the file's orientation flag. JPEG is embedded unchanged,
// every other format as lossless pixels at full resolution. The first file that cannot be read
// stops the operation (later files are not read).
// Throws PDFEngineError: failedToLoadImage, noImagesProvided, exportFailed.
std::shared_ptr<PDFDocument> createPDFFromImageURLs(const QList<QUrl>& imageURLs);
// One page per image that is not null, in order.
// Throws PDFEngineError: noImagesProvided, exportFailed.
std::shared_ptr<PDFDocument> createPDFFromImages(const std::vector<QImage>& images);

// The upright pixels of an image file in any format that createPDFFromImageURLs reads; a null
// image when the file cannot be read as an image.
QImage readImageFile(const QString& path);

// Landscape Letter (792 x 612) for an image wider than high, portrait Letter otherwise.
QSizeF pageSizeForImage(const QSize& pixelSize);
// Where an image of `pixelSize` is drawn on a page: inside a 24-point margin, aspect kept,
// centred across the free direction.
QRectF imageRectForPage(const QSize& pixelSize, const QSizeF& pageSize);

} // namespace PDFDocumentEngine

} // namespace trelk
