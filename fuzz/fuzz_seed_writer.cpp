// Writes valid seed files for the fuzzers with the program's own code: PDFs from the PDF layer
// and from QPdfWriter, vault manifests from the vault store, and images in the formats imported.
// fuzz/make-corpus.py derives truncated and bit-flipped variants from them.
#include "Models/SignatureVaultStore.h"
#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <libheif/heif.h>

#include <cstdio>

using namespace trelk;

namespace {

// Set once in main from the command line before any seed is written.
QString outputRoot;

// Creates the subfolder on demand; any failed or short write ends the run with status 1 instead of
// leaving a partial seed.
void save(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QDir(outputRoot).filePath(folder));
    QFile file(QDir(outputRoot).filePath(folder + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

// At resolution 72 one painter unit is one PDF point, and zero margins put (40, 60) at that
// distance from the page's corner; newPage runs only between pages, so the file has exactly pages
// pages.
QByteArray textPDF(int pages, const QSizeF& size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Seed"));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QPointF(40, 60), QStringLiteral("Page %1: a quick brown fox jumps over the lazy dog").arg(page + 1));
        // Accented letters, a dash and ligature sequences give text extraction and search more
        // than ASCII to deal with.
        painter.drawText(QPointF(40, 80), QStringLiteral("Ünïcödé — ligatures ffi fl, numbers 12345"));
        painter.drawRect(QRectF(40, 100, 120, 60));
    }
    // Ending the painter makes the writer finish the file into bytes before they are returned.
    painter.end();
    return bytes;
}

// A transparent or white background with a half-transparent red block over the top-left quarter,
// inset by 2; for 120 by 160 the block is 30 by 40.
QImage sampleImage(int width, int height, bool alpha)
{
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(0, 0, width, height), Qt::AlignCenter, QStringLiteral("Scan"));
    painter.fillRect(QRectF(2, 2, width / 4.0, height / 4.0), QColor(200, 30, 30, 180));
    painter.end();
    return image;
}

// A quality of -1 leaves the encoder's default.
QByteArray encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// libheif hands the encoded file over in chunks; each is appended to the QByteArray passed as
// userdata.
heif_error writeToBuffer(heif_context*, const void* data, size_t size, void* userdata)
{
    static_cast<QByteArray*>(userdata)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

// Returns an empty array when any libheif step fails, for example when no HEVC encoder is present;
// the picture and encoder are released only if they were created, the context always.
QByteArray heic(const QImage& source)
{
    // RGBA8888 makes each source row exactly width times 4 bytes, the layout of the interleaved
    // RGBA plane.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGBA, &picture).code
               == heif_error_Ok
        && heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // Copied row by row because the plane's stride may be wider than a row; a 64-pixel row
        // copies 256 bytes.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(plane + y * stride, image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
        heif_encoder_set_lossy_quality(encoder, 50);
        if (heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code == heif_error_Ok) {
            // Version 1 of the writer struct; bytes reaches writeToBuffer as its userdata.
            heif_writer writer{1, writeToBuffer};
            heif_context_write(context, &writer, &bytes);
        }
    }
    if (picture)
        heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

void writePDFSeeds()
{
    save(QStringLiteral("pdf"), QStringLiteral("text-1.pdf"), textPDF(1, QSizeF(612, 792)));
    save(QStringLiteral("pdf"), QStringLiteral("text-3.pdf"), textPDF(3, QSizeF(300, 200)));

    // Annotations of every kind the program makes, an outline, metadata and a rotated page.
    auto document = PDFDocument::fromData(textPDF(2, QSizeF(612, 792)));
    // Every annotation kind goes on the first of the two pages.
    PDFPage page = document->pageAtIndex(0);
    const struct {
        QString subtype;
        QRectF bounds;
    } kinds[] = {
        {PDFAnnotationSubtype::square, {50, 50, 100, 80}},     {PDFAnnotationSubtype::circle, {200, 50, 80, 80}},
        {PDFAnnotationSubtype::freeText, {50, 200, 200, 40}},  {PDFAnnotationSubtype::text, {300, 300, 20, 20}},
        {PDFAnnotationSubtype::line, {50, 400, 200, 100}},      {PDFAnnotationSubtype::ink, {300, 400, 150, 100}},
        {PDFAnnotationSubtype::highlight, {40, 700, 300, 20}}, {PDFAnnotationSubtype::underline, {40, 680, 300, 20}},
        {PDFAnnotationSubtype::strikeOut, {40, 660, 300, 20}}, {PDFAnnotationSubtype::stamp, {350, 550, 150, 50}},
    };
    for (const auto& kind : kinds) {
        PDFAnnotation annotation(kind.bounds, kind.subtype);
        annotation.setColor(QColor(255, 0, 0, 128));
        annotation.setContents(QStringLiteral("Note"));
        annotation.setUserName(QStringLiteral("Seed"));
        page.addAnnotation(annotation);
        if (kind.subtype == PDFAnnotationSubtype::line) {
            annotation.setLinePoints(QPointF(0, 0), QPointF(200, 100));
            annotation.setLineStyles(PDFLineStyle::none, PDFLineStyle::closedArrow);
        } else if (kind.subtype == PDFAnnotationSubtype::ink) {
            annotation.addInkPath({QPointF(0, 0), QPointF(50, 80), QPointF(150, 20)});
        } else if (kind.subtype == PDFAnnotationSubtype::freeText) {
            annotation.setFont(QStringLiteral("Helv"), 12);
        } else if (kind.subtype == PDFAnnotationSubtype::highlight || kind.subtype == PDFAnnotationSubtype::underline
                   || kind.subtype == PDFAnnotationSubtype::strikeOut) {
            // The four points span 0 to 300 by 0 to 20, the width and height of each text-markup
            // bounds.
            annotation.setQuadrilateralPoints({QPointF(0, 20), QPointF(300, 20), QPointF(0, 0), QPointF(300, 0)});
        }
    }
    // The second page is rotated so the rotation survives a save into the seed.
    document->pageAtIndex(1).setRotation(90);
    PDFOutline root;
    // Page 0's target point (0, 792) is the top edge of a 612 by 792 page; the child targets page
    // 1 with no point.
    root.children.push_back(PDFOutline{QStringLiteral("First"), PDFDestination{0, QPointF(0, 792)}, true,
                                       {PDFOutline{QStringLiteral("Child"), PDFDestination{1, std::nullopt}, false, {}}}});
    document->setOutlineRoot(root);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Seed document");
    attributes.keywords = QStringList{QStringLiteral("one"), QStringLiteral("two")};
    // The current time makes annotated.pdf differ from run to run.
    attributes.creationDate = QDateTime::currentDateTimeUtc();
    document->setDocumentAttributes(attributes);
    save(QStringLiteral("pdf"), QStringLiteral("annotated.pdf"), document->dataRepresentation());

    // The options build up: the uncompressed file, then owner-only encryption with copying off,
    // then both passwords, each still uncompressed.
    PDFWriteOptions options;
    options.compress = false;
    save(QStringLiteral("pdf"), QStringLiteral("annotated-uncompressed.pdf"), document->dataRepresentation(options));
    options.encrypt = true;
    options.ownerPassword = QStringLiteral("owner");
    options.allowsCopying = false;
    save(QStringLiteral("pdf"), QStringLiteral("encrypted-owner-only.pdf"), document->dataRepresentation(options));
    options.userPassword = QStringLiteral("user");
    save(QStringLiteral("pdf"), QStringLiteral("encrypted-user.pdf"), document->dataRepresentation(options));

    // One opaque JPEG page and one PNG page with transparency, each placed at a size other than
    // its pixel size.
    PDFDocument images;
    images.insertImagePage(0, encoded(sampleImage(120, 160, false), "JPEG", 60), QSizeF(300, 400));
    images.insertImagePage(1, encoded(sampleImage(60, 40, true), "PNG"), QSizeF(300, 200));
    save(QStringLiteral("pdf"), QStringLiteral("images.pdf"), images.dataRepresentation());
    // A document with no pages.
    save(QStringLiteral("pdf"), QStringLiteral("empty.pdf"), PDFDocument().dataRepresentation());
}

void writeImageSeeds()
{
    save(QStringLiteral("image"), QStringLiteral("scan.jpg"), encoded(sampleImage(64, 48, false), "JPEG", 50));
    // Grayscale JPEG and indexed PNG add colour layouts beyond the RGB ones.
    save(QStringLiteral("image"), QStringLiteral("scan-gray.jpg"),
         encoded(sampleImage(40, 30, false).convertToFormat(QImage::Format_Grayscale8), "JPEG", 50));
    save(QStringLiteral("image"), QStringLiteral("photo.png"), encoded(sampleImage(32, 24, false), "PNG"));
    save(QStringLiteral("image"), QStringLiteral("alpha.png"), encoded(sampleImage(32, 24, true), "PNG"));
    save(QStringLiteral("image"), QStringLiteral("indexed.png"),
         encoded(sampleImage(16, 16, false).convertToFormat(QImage::Format_Indexed8), "PNG"));
    const QByteArray heif = heic(sampleImage(64, 64, false));
    // Without an HEVC encoder the HEIC seed is left out.
    if (!heif.isEmpty())
        save(QStringLiteral("image"), QStringLiteral("photo.heic"), heif);
}

void writeVaultSeeds()
{
    QTemporaryDir folder;
    {
        // The inner block ends the store's life before its manifest file is read.
        SignatureVaultStore store(folder.path());
        store.addSignature(QStringLiteral("Jane Appleseed"), SignatureKind::signature, sampleImage(40, 20, true));
        // An empty name, and one with accents, quotes and a backslash that the manifest must
        // escape.
        store.addSignature(QString(), SignatureKind::initials, sampleImage(20, 20, true));
        store.addSignature(QStringLiteral("Ünï \"quoted\" \\ name"), SignatureKind::signature, sampleImage(10, 10, true));
    }
    QFile manifest(QDir(folder.path()).filePath(SignatureVaultStore::manifestFileName()));
    manifest.open(QIODevice::ReadOnly);
    const QByteArray bytes = manifest.readAll();
    save(QStringLiteral("vault"), QStringLiteral("vault.json"), bytes);
    // An empty JSON array, a manifest with no records.
    save(QStringLiteral("vault"), QStringLiteral("empty.json"), QByteArray("[]"));
    // The same records naming the image that the fuzzer keeps in its vault folder.
    QByteArray named = bytes;
    // Only the first record's image name is replaced, and only when the manifest has no space
    // after the colon; "abc.png" becomes "signature.png", and with no match no file is written.
    const int at = named.indexOf("\"imageFileName\":\"");
    if (at >= 0) {
        // The key with its opening quote is 17 characters, so start points at the first character
        // of the value.
        const int start = at + static_cast<int>(qstrlen("\"imageFileName\":\""));
        const int end = named.indexOf('"', start);
        named.replace(start, end - start, "signature.png");
        save(QStringLiteral("vault"), QStringLiteral("vault-sample-image.json"), named);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Set unconditionally so text can be drawn without a display; QFont and QPainter text need the
    // QGuiApplication made next.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Wrong argument counts end with status 2 before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    outputRoot = QString::fromLocal8Bit(argv[1]);
    writePDFSeeds();
    writeImageSeeds();
    writeVaultSeeds();
    return 0;
}
