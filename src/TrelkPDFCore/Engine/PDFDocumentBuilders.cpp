/*
 * Builds PDFDocument objects of three kinds: blank and text pages drawn through renderPDFData, a
 * two-page starter document with an outline, and image documents with one page per picture. Drawn
 * documents are read back from the writer's bytes, and their metadata is replaced wholesale. Image
 * files are prepared first. HEIC is decoded through libheif. JPEG bytes are kept as read together
 * with their orientation. PNG is kept when it needs no turn. Everything else is decoded upright
 * and re-encoded as PNG. buildImageDocument then places each prepared image on a page sized by
 * pageSizeForImage and imageRectForPage. When the engine rejects the bytes it falls back to
 * decoded PNG, and it reads the result back to check the page count.
 */
#include "Engine/PDFDocumentBuilders.h"

#include "Engine/SystemLibrary.h"
#include "Files/FileAccess.h"
#include "PDF/PDFError.h"
#include "PDF/PDFImageReader.h"
#include "Theme/TrelkFonts.h"
#include "Theme/TrelkTheme.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <libheif/heif.h>

#include <optional>

namespace trelk {

namespace PDFDocumentEngine {

namespace {

const QColor pageWhite = QColor::fromRgbF(1, 1, 1, 1);

// On a 612 x 792 page, the 54-point side margins leave 504 points of width. The 3-point gold rule
// sits at y 734, the title in y 692..726, and the body in y 78..678 with 5 points between lines.
// The footer's line box starts at y 28.
void drawTextPage(QPainter& painter, const TextPage& page, int index, int count, const QRectF& pageRect)
{
    const double w = pageRect.width();
    const double h = pageRect.height();
    painter.fillRect(pageRect, pageWhite);
    painter.fillRect(QRectF(54, h - 58, w - 108, 3), TrelkTheme::nsBrushedGold());
    PDFPageDrawing::drawText(painter, page.title, QRectF(54, h - 100, w - 108, 34), TrelkFonts::pageFont(22, QFont::Bold),
                             TrelkTheme::nsCharcoalInk());
    PDFPageDrawing::drawText(painter, page.body, QRectF(54, 78, w - 108, h - 192), TrelkFonts::pageFont(12.5, QFont::Normal),
                             QColor::fromRgbF(0.18f, 0.17f, 0.15f), Qt::AlignLeft, 5);
    const QString footer = QStringLiteral("Page %1 of %2 \u00B7 TrelkPDF").arg(index + 1).arg(count);
    PDFPageDrawing::drawTextAtPoint(painter, footer, QPointF(54, 28), TrelkFonts::pageFont(9.5, QFont::Medium),
                                    QColor::fromRgbF(0.5f, 0.46f, 0.4f));
}

// An image ready to be embedded: JPEG bytes as read (with the turn that shows them upright), or
// lossless PNG bytes of upright pixels.
struct PreparedImage {
    QByteArray encoded;
    // Pixel size as stored in the file, before its orientation is applied.
    QSize storedSize;
    // The orientation that shows the stored pixels upright; always none for PNG bytes.
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;

    QSize uprightSize() const
    {
        // Qt's Rotate270 also carries the Rotate90 flag, so this one test swaps width and height
        // for both quarter turns.
        return transformation.testFlag(QImageIOHandler::TransformationRotate90) ? storedSize.transposed() : storedSize;
    }
};

std::optional<PreparedImage> preparedAsPNG(const QImage& image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A light, fast compression: the PDF writer compresses the pixels again.
    writer.setQuality(80);
    if (!writer.write(image))
        return std::nullopt;
    // The size is that of the pixels given, which are taken to be upright already.
    return PreparedImage{bytes, image.size(), QImageIOHandler::TransformationNone};
}

// The functions of libheif that reading a HEIC picture uses.
#define TRELK_HEIF_FUNCTIONS(X) \
    X(heif_check_filetype) \
    X(heif_context_alloc) \
    X(heif_context_free) \
    X(heif_context_read_from_memory_without_copy) \
    X(heif_context_get_primary_image_handle) \
    X(heif_decode_image) \
    X(heif_image_get_plane_readonly) \
    X(heif_image_get_width) \
    X(heif_image_get_height) \
    X(heif_image_release) \
    X(heif_image_handle_release)

// libheif, loaded when the first HEIC picture is read. Null when it is missing: such a picture then
// reads as one no reader understands.
struct HEIF {
    SystemLibrary library{"libheif.so.1"};
    TRELK_LIBRARY_FUNCTION_MEMBERS(TRELK_HEIF_FUNCTIONS)

    HEIF()
    {
        TRELK_RESOLVE_LIBRARY_FUNCTIONS(TRELK_HEIF_FUNCTIONS)
    }

    static const HEIF* loaded()
    {
        // A function-local static is built once, on the first call, and never retried, so a
        // library missing at that point stays unused for the rest of the run.
        static const HEIF heif;
        return heif.library.isComplete() ? &heif : nullptr;
    }
};
#undef TRELK_HEIF_FUNCTIONS

QImage decodeHEIF(const HEIF& heif, const QByteArray& bytes)
{
    QImage result;
    heif_context* context = heif.heif_context_alloc();
    if (!context)
        return result;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    // Each step runs only when the one before returned heif_error_Ok. The context reads the
    // caller's bytes in place, so those bytes must outlive it.
    if (heif.heif_context_read_from_memory_without_copy(context, bytes.constData(), static_cast<size_t>(bytes.size()), nullptr).code
            == heif_error_Ok
        && heif.heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok
        // Decoding applies the file's rotation and mirroring.
        && heif.heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code == heif_error_Ok) {
        int stride = 0;
        const uint8_t* pixels = heif.heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int width = heif.heif_image_get_width(image, heif_channel_interleaved);
        const int height = heif.heif_image_get_height(image, heif_channel_interleaved);
        // copy() detaches the pixels from the libheif image, which is released below.
        if (pixels && width > 0 && height > 0)
            result = QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
    }
    // Releases run in reverse order of acquisition; handle and image stay null if their step never
    // ran.
    if (image)
        heif.heif_image_release(image);
    if (handle)
        heif.heif_image_handle_release(handle);
    heif.heif_context_free(context);
    return result;
}

// The HEIC picture in `bytes`, decoded; a null image when they hold none (or libheif is missing).
QImage decodedHEIF(const QByteArray& bytes)
{
    // Every HEIF file opens with its file-type box: other pictures never load libheif.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return {};
    const HEIF* heif = HEIF::loaded();
    if (!heif)
        return {};
    // At most the first 64 bytes are checked, and a "maybe" verdict still goes on to a full decode
    // attempt.
    const heif_filetype_result type = heif->heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                                static_cast<int>(std::min<qsizetype>(bytes.size(), 64)));
    if (type != heif_filetype_yes_supported && type != heif_filetype_maybe)
        return {};
    return decodeHEIF(*heif, bytes);
}

// The image file ready to be embedded. Throws failedToLoadImage saying why it cannot be.
PreparedImage prepareImageFile(const QString& path)
{
    QByteArray bytes;
    try {
        // Every failure in this function is reported as failedToLoadImage with the path, read
        // errors and empty files included.
        bytes = FileAccess::readAll(path);
    } catch (const FileAccessError& error) {
        throw PDFEngineError::failedToLoadImage(path, error.errorDescription());
    }
    if (bytes.isEmpty())
        throw PDFEngineError::failedToLoadImage(path, QStringLiteral("The file is empty."));

    // HEIC goes first; whatever it does not decode falls to Qt's readers, then to PDFImageReader.
    QImage decoded = decodedHEIF(bytes);
    if (decoded.isNull()) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QByteArray format = reader.format();
        // With auto-transform on, decoded comes back already turned upright, so after a quarter
        // turn its size is the stored size transposed.
        const QImageIOHandler::Transformations transformation = reader.transformation();
        decoded = reader.read();
        if (!decoded.isNull()) {
            // Embedded as they are: JPEG (turned upright by the page's drawing) and upright PNG.
            const QSize stored = transformation.testFlag(QImageIOHandler::TransformationRotate90) ? decoded.size().transposed()
                                                                                                   : decoded.size();
            if (format == "jpeg")
                return PreparedImage{bytes, stored, transformation};
            // A PNG with an orientation, and any other format Qt reads, is re-encoded below from
            // the upright decoded pixels.
            if (format == "png" && transformation == QImageIOHandler::TransformationNone)
                return PreparedImage{bytes, stored, transformation};
        } else {
            // Formats without a Qt reader here (TIFF among them) go through the PDF engine's decoders.
            decoded = PDFImageReader::read(bytes);
        }
    }
    if (decoded.isNull())
        throw PDFEngineError::failedToLoadImage(path, QStringLiteral("It is not an image in a format TrelkPDF can read."));
    // HEIC pictures, other Qt formats and PDFImageReader results all end up as lossless PNG with
    // no transformation.
    auto prepared = preparedAsPNG(decoded);
    if (!prepared)
        throw PDFEngineError::failedToLoadImage(path, QStringLiteral("The image could not be converted for the PDF."));
    return std::move(*prepared);
}

// Maps the stored image's unit square (PDF image space, y up) into `rect` so that it shows upright.
QTransform uprightImageTransform(QImageIOHandler::Transformations transformation, const QRectF& rect)
{
    // Stored image point in unit coordinates, y down, to the upright picture's unit coordinates.
    const auto upright = [&](double s, double t) {
        double u = s;
        double v = 1 - t;
        if (transformation.testFlag(QImageIOHandler::TransformationMirror))
            u = 1 - u;
        if (transformation.testFlag(QImageIOHandler::TransformationFlip))
            v = 1 - v;
        if (transformation.testFlag(QImageIOHandler::TransformationRotate90)) {
            const double turnedU = 1 - v;
            v = u;
            u = turnedU;
        }
        return QPointF(rect.left() + u * rect.width(), rect.top() + rect.height() - v * rect.height());
    };
    // Three mapped corners give the affine map. With no transformation, (0, 0) goes to (left, top)
    // and the axes become (width, 0) and (0, height), the plain scale-and-move matrix. With
    // Rotate90 alone, they become (left, top + height), (0, -height) and (width, 0).
    const QPointF origin = upright(0, 0);
    const QPointF xAxis = upright(1, 0) - origin;
    const QPointF yAxis = upright(0, 1) - origin;
    // QTransform takes m11, m12, m21, m22, dx, dy: the two axis vectors first, then the origin.
    return QTransform(xAxis.x(), xAxis.y(), yAxis.x(), yAxis.y(), origin.x(), origin.y());
}

std::shared_ptr<PDFDocument> buildImageDocument(const std::vector<PreparedImage>& images)
{
    if (images.empty())
        throw PDFEngineError::noImagesProvided();
    PDFDocument document;
    // placed is both the number of pages so far and the index of the next one, so failed images
    // leave no gap.
    int placed = 0;
    // Why the first image that could not be placed was not, in the engine's words.
    QString firstFailure;
    for (const PreparedImage& image : images) {
        const QSize pixels = image.uprightSize();
        // Page and rect come from the upright size, so they also suit the decoded fallback below.
        const QSizeF pageSize = pageSizeForImage(pixels);
        const QRectF rect = imageRectForPage(pixels, pageSize);
        try {
            document.insertImagePage(placed, image.encoded, pageSize, uprightImageTransform(image.transformation, rect));
            ++placed;
        } catch (const PDFError& error) {
            if (firstFailure.isEmpty())
                firstFailure = TrelkError::causeOf(error);
            // A JPEG the engine cannot take as it is goes in as upright decoded pixels.
            QBuffer buffer;
            buffer.setData(image.encoded);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            reader.setAutoTransform(true);
            // Auto-transform bakes the orientation into the pixels, so the fallback is inserted
            // with an identity transformation.
            const auto fallback = preparedAsPNG(reader.read());
            // An image that cannot be inserted either way is dropped without a further error;
            // firstFailure keeps only the first cause.
            if (!fallback)
                continue;
            try {
                document.insertImagePage(placed, fallback->encoded, pageSize, uprightImageTransform({}, rect));
                ++placed;
            } catch (const PDFError&) {
            }
        }
    }
    // A failure is reported only when nothing was placed, and it carries the first cause.
    if (placed == 0)
        throw PDFEngineError::noImagesProvided(firstFailure);
    std::shared_ptr<PDFDocument> result;
    try {
        // Serializing and reading back yields a document made from the written bytes, whose page
        // count is then checked against the number placed.
        result = PDFDocument::fromData(document.dataRepresentation());
    } catch (const PDFError& error) {
        throw PDFEngineError::exportFailed(error);
    }
    if (result->pageCount() != placed)
        throw PDFEngineError::exportFailed(
            QStringLiteral("The PDF holds %1 of its %2 pages when it is read again.").arg(result->pageCount()).arg(placed));
    PDFDocumentAttributes attributes;
    // Only title and creator are set; every other attribute of the read-back document is left as
    // the engine wrote it.
    attributes.title = QStringLiteral("Imported Images");
    attributes.creator = QStringLiteral("TrelkPDF");
    result->setDocumentAttributes(attributes);
    return result;
}

// The document the drawn bytes hold; a new one without pages when there are none or they do not read.
std::shared_ptr<PDFDocument> readOrNew(const QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        try {
            return PDFDocument::fromData(bytes);
        } catch (const PDFError&) {
        }
    }
    return std::make_shared<PDFDocument>();
}

// The writer's own information (producer, dates, XMP) gives way to exactly the builder's entries.
void replaceAttributes(PDFDocument& document, const PDFDocumentAttributes& attributes)
{
    // XMP is removed first, so the writer's XMP packet cannot survive alongside the new entries.
    document.removeXMPMetadata();
    document.setDocumentAttributes(attributes);
}

} // namespace

std::shared_ptr<PDFDocument> createBlankPDF(const QSizeF& pageSize)
{
    // One page of the given size, painted white.
    const QByteArray bytes = renderPDFData({pageSize}, [](QPainter& painter, int, const QRectF& pageRect) {
        painter.fillRect(pageRect, pageWhite);
    });
    auto document = readOrNew(bytes);
    // {} leaves every attribute empty, so the writer's entries are cleared and nothing replaces
    // them.
    replaceAttributes(*document, {});
    return document;
}

std::shared_ptr<PDFDocument> createTextPDF(const std::vector<TextPage>& pages, const QSizeF& pageSize)
{
    // An empty list still gives one page, titled "Untitled Document" with an empty body.
    const std::vector<TextPage> content = pages.empty() ? std::vector<TextPage>{{QStringLiteral("Untitled Document"), QString()}} : pages;
    const std::vector<QSizeF> sizes(content.size(), pageSize);
    const int count = static_cast<int>(content.size());
    // The drawer captures content and count by reference; both outlive renderPDFData, which calls
    // the drawer inside its own loop.
    const QByteArray bytes = renderPDFData(sizes, [&](QPainter& painter, int index, const QRectF& pageRect) {
        drawTextPage(painter, content[static_cast<std::size_t>(index)], index, count, pageRect);
    });
    auto document = readOrNew(bytes);
    PDFDocumentAttributes attributes;
    // The title comes from the first page, also when that is the default page.
    attributes.title = content.front().title;
    attributes.creator = QStringLiteral("TrelkPDF by Quorvane");
    replaceAttributes(*document, attributes);
    return document;
}

std::vector<TextPage> starterWelcomePages()
{
    const QString bullet = QStringLiteral("\u2022 ");
    // Once joined with line feeds, each item becomes one paragraph for drawText, and an empty
    // string gives a blank line.
    const QStringList first{
        QStringLiteral("Welcome to TrelkPDF \u2014 a standalone native desktop PDF studio crafted by Quorvane."),
        QString(),
        QStringLiteral("Everything in TrelkPDF runs locally using MuPDF and Tesseract with zero subscriptions or cloud lock-in."),
        QString(),
        QStringLiteral("TRY THESE TOOLS RIGHT ON THIS PAGE:"),
        bullet + QStringLiteral("Highlight, Underline, or Strikethrough any sentence using the top markup ribbon."),
        bullet + QStringLiteral("Place a Business Stamp (APPROVED, CONFIDENTIAL, DRAFT, SIGNED, VOID, or Custom Date)."),
        bullet + QStringLiteral("Open the Signature Vault to draw, type, or import a transparent PNG signature, then click below to place and resize it."),
        bullet + QStringLiteral("Press Ctrl+F to test instant full-text search with match counter and highlights."),
        QString(),
        QStringLiteral("SAMPLE SENSITIVE FIELDS (TEST SMART AUTO-REDACT):"),
        QStringLiteral("Primary Contact: tovik.quillem@quorvane.example"),
        QStringLiteral("Direct Telephone: (512) 555-0194"),
        QStringLiteral("Taxpayer SSN: 123-45-6789"),
        QStringLiteral("Approved Contract Total: $48,750.00"),
        QString(),
        QStringLiteral("AUTHORIZED SIGNATURE LINE:"),
        QString(52, QLatin1Char('_')) + QStringLiteral("     Date: ") + QString(22, QLatin1Char('_')),
    };
    const QStringList second{
        QStringLiteral("PAGE ORGANIZER, OCR, SECURITY & EXPORT SUITE"),
        QString(),
        QStringLiteral("1. Full Page Organizer (Left Sidebar)"),
        QStringLiteral("   Switch to the Thumbnails tab to rotate pages left/right 90\u00B0, duplicate, insert blank pages, drag-and-drop reorder, merge another PDF, split/extract selected pages, or import PNG/JPG/HEIC images into a brand-new PDF."),
        QString(),
        QStringLiteral("2. Tesseract OCR"),
        QStringLiteral("   Click OCR in the toolbar to run Tesseract text recognition on the current page or entire scanned PDF, copy clean text to your clipboard, or export as a .txt file."),
        QString(),
        QStringLiteral("3. True Permanent Redaction"),
        QStringLiteral("   Use the Redact tool (or 1-Click Smart Auto-Redact) to mark sensitive text in crimson boxes, then click Apply Redactions & Flatten to permanently destroy underlying text streams and burn solid opaque black pixels."),
        QString(),
        QStringLiteral("4. Complete Export & Security"),
        QStringLiteral("   Save in place (Ctrl+S), Save Flattened Copy, Encrypt with AES-256 User & Owner Passwords, Compress oversized PDFs for email, inspect or strip private metadata, and export HiDPI PNG or JPG pages."),
    };
    return {
        {QStringLiteral("TrelkPDF \u2014 Native desktop PDF Workspace"), first.join(QLatin1Char('\n'))},
        {QStringLiteral("Organizer, OCR, Redaction & Security Guide"), second.join(QLatin1Char('\n'))},
    };
}

std::shared_ptr<PDFDocument> createStarterWelcomePDF()
{
    // The outline destinations below use y 792, the top edge of a page 792 points high, and y 420,
    // further down the first page.
    auto document = createTextPDF(starterWelcomePages(), usLetterSize);
    PDFOutline root;
    // Entries are added only for pages that exist, so a shorter document gets no destination past
    // its last page.
    if (document->pageCount() > 0) {
        PDFOutline welcome{QStringLiteral("1. Welcome & Interactive Sandbox"), PDFDestination{0, QPointF(0, 792)}, false, {}};
        // The child is inserted before the parent goes into root, because root takes its own copy.
        welcome.children.insert(welcome.children.begin(),
                                PDFOutline{QStringLiteral("Sample Sensitive Fields (Auto-Redact)"), PDFDestination{0, QPointF(0, 420)}, false, {}});
        root.children.insert(root.children.begin(), welcome);
    }
    if (document->pageCount() > 1)
        root.children.push_back(PDFOutline{QStringLiteral("2. Organizer, OCR & Security Suite"), PDFDestination{1, QPointF(0, 792)}, false, {}});
    document->setOutlineRoot(root);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Welcome to TrelkPDF");
    attributes.author = QStringLiteral("Quorvane");
    attributes.subject = QStringLiteral("TrelkPDF Interactive Starter Document");
    attributes.keywords = QStringList{QStringLiteral("TrelkPDF"), QStringLiteral("MuPDF"), QStringLiteral("Tesseract OCR"),
                                      QStringLiteral("Redaction")};
    replaceAttributes(*document, attributes);
    return document;
}

std::shared_ptr<PDFDocument> createPDFFromImageURLs(const QList<QUrl>& imageURLs)
{
    if (imageURLs.isEmpty())
        throw PDFEngineError::noImagesProvided();
    std::vector<PreparedImage> images;
    images.reserve(static_cast<std::size_t>(imageURLs.size()));
    for (const QUrl& url : imageURLs) {
        // Non-local URLs are passed on in their string form and read as paths.
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::PreferLocalFile);
        // The first file that fails throws out of this loop, so one bad file stops the whole
        // import.
        images.push_back(prepareImageFile(path));
    }
    return buildImageDocument(images);
}

QImage readImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    // Uses the same order as embedding: HEIC, then Qt's readers with auto-transform, then
    // PDFImageReader. Failures give a null image instead of an exception.
    if (const QImage heic = decodedHEIF(bytes); !heic.isNull())
        return heic;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull())
        return image;
    return PDFImageReader::read(bytes);
}

std::shared_ptr<PDFDocument> createPDFFromImages(const std::vector<QImage>& images)
{
    if (images.empty())
        throw PDFEngineError::noImagesProvided();
    std::vector<PreparedImage> prepared;
    for (const QImage& image : images) {
        // Null or unencodable images are skipped; if none remain, buildImageDocument throws
        // noImagesProvided.
        if (auto encoded = preparedAsPNG(image))
            prepared.push_back(std::move(*encoded));
    }
    return buildImageDocument(prepared);
}

QSizeF pageSizeForImage(const QSize& pixelSize)
{
    // Landscape only when wider than tall, so a square image gets a portrait page. Example: 4000 x
    // 3000 gives 792 x 612.
    return pixelSize.height() < pixelSize.width() ? QSizeF(792, 612) : QSizeF(612, 792);
}

QRectF imageRectForPage(const QSize& pixelSize, const QSizeF& pageSize)
{
    const QRectF box = QRectF(QPointF(0, 0), pageSize).adjusted(24, 24, -24, -24);
    // max(..., 1) keeps a zero height from dividing by zero.
    const double imageAspect = pixelSize.width() / std::max(static_cast<double>(pixelSize.height()), 1.0);
    const double boxAspect = box.width() / std::max(box.height(), 1.0);
    // Example: 4000 x 3000 on 792 x 612 gives a box of 744 x 564 at (24, 24). The image aspect
    // 1.333 beats the box's 1.319, so the height is 558 and y = 306 - 279 = 27, giving (24, 27,
    // 744, 558).
    if (imageAspect > boxAspect) {
        const double height = box.width() / imageAspect;
        return QRectF(box.left(), box.center().y() - height / 2, box.width(), height);
    }
    const double width = imageAspect * box.height();
    return QRectF(box.center().x() - width / 2, box.top(), width, box.height());
}

} // namespace PDFDocumentEngine

} // namespace trelk
