/*
 * Tests the document builders: blank documents, text documents with a titled page per entry and a
 * footer on each, the two-page starter document with its outline and properties, and conversion of
 * image files to one page per image, including orientation flags, CMYK JPEG and error reporting.
 * Results are checked on the in-memory document by rendering pixels and finding strings. They are
 * also checked on copies saved to a temporary folder, read back with pdfinfo, pdftotext, mutool
 * and pdfimages. Test images are generated here, with a red upper-left quarter on blue so any turn
 * of the picture shows; HEIC comes from libheif, CMYK JPEG from libjpeg and GIF and TIFF from
 * ImageMagick.
 */
#include "Engine/PDFDocumentBuilders.h"
#include "PDF/PDFDocument.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"
#include "Theme/TrelkTheme.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

using namespace trelk;
using namespace trelk::test;

namespace {

// Writes the document's serialized bytes to name inside the folder and returns that path, so the
// external tools read the saved form.
QString savedCopy(const PDFDocument& document, const QTemporaryDir& folder, const QString& name)
{
    return writeFile(folder.filePath(name), document.dataRepresentation());
}

// pdfinfo's value of one entry, or a null string when it prints none.
QString pdfinfoValue(const QString& info, const QString& key)
{
    // MultilineOption makes ^ and $ match at each line of pdfinfo's output. The key is put into
    // the pattern as it is, and the capture is everything after the colon and the spaces. A
    // missing entry returns a null string, which is not the same as an entry with an empty value.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(key), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(info);
    return match.hasMatch() ? match.captured(1) : QString();
}

// Renders the page at scale 1 and maps a point in page coordinates into the image through the
// page's own transform; the pixel coordinates are truncated to whole numbers. In these coordinates
// larger y is higher on the page: the rule at y 734 lies above the title, and the footer sits near
// y 30.
QColor pixelAt(const PDFPage& page, const QPointF& pagePoint)
{
    const QImage image = page.render(1.0);
    const QPointF pixel = page.pageToImageTransform(1.0).map(pagePoint);
    return image.pixelColor(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
}

// Compares red, green and blue separately against the tolerance and ignores alpha; at the default
// 24, (230, 30, 30) is near (220, 30, 30) but (250, 30, 30) is not.
bool isNear(const QColor& actual, const QColor& expected, int tolerance = 24)
{
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance;
}

} // namespace

// The default blank page is 612 x 792 points with no document attributes, so pdfinfo prints no
// Producer or Creator line; a non-default size is kept to 0.01 points.
TEST(PDFDocumentBuilders, BlankDocumentIsOneWhitePageWithoutAttributes)
{
    QTemporaryDir folder;
    auto letter = PDFDocumentEngine::createBlankPDF();
    ASSERT_EQ(letter->pageCount(), 1);
    EXPECT_EQ(letter->pageAtIndex(0).boundsForBox(), QRectF(0, 0, 612, 792));
    EXPECT_TRUE(letter->documentAttributes().isEmpty());
    const QString info = runTool(QStringLiteral("pdfinfo"), {savedCopy(*letter, folder, QStringLiteral("blank.pdf"))});
    EXPECT_TRUE(pdfinfoValue(info, QStringLiteral("Producer")).isNull()) << info.toStdString();
    EXPECT_TRUE(pdfinfoValue(info, QStringLiteral("Creator")).isNull()) << info.toStdString();
    EXPECT_EQ(pixelAt(letter->pageAtIndex(0), QPointF(306, 396)), QColor(Qt::white));

    // A4 in exact points, not rounded to whole points.
    auto a4 = PDFDocumentEngine::createBlankPDF(QSizeF(595.28, 841.89));
    ASSERT_EQ(a4->pageCount(), 1);
    const QRectF box = a4->pageAtIndex(0).boundsForBox();
    EXPECT_NEAR(box.width(), 595.28, 0.01);
    EXPECT_NEAR(box.height(), 841.89, 0.01);
}

TEST(PDFDocumentBuilders, TextDocumentHasOnePagePerEntryWithFootersAndTwoAttributes)
{
    struct Case {
        std::vector<PDFDocumentEngine::TextPage> pages;
        QStringList titles;
        QString titleAttribute;
    };
    // An empty page list still produces one page titled Untitled Document. With several entries,
    // the title attribute comes from the first page, and a page with an empty body is still made.
    const Case cases[] = {
        {{}, {QStringLiteral("Untitled Document")}, QStringLiteral("Untitled Document")},
        {{{QStringLiteral("First"), QStringLiteral("Alpha line\nSecond alpha line")},
          {QStringLiteral("Second"), QStringLiteral("Beta")},
          {QStringLiteral("Third"), QString()}},
         {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")},
         QStringLiteral("First")},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        auto document = PDFDocumentEngine::createTextPDF(c.pages);
        // Compared with titles rather than pages, because the empty case gives one page for zero
        // entries.
        ASSERT_EQ(document->pageCount(), c.titles.size());
        const PDFDocumentAttributes attributes = document->documentAttributes();
        EXPECT_EQ(attributes.title, c.titleAttribute);
        EXPECT_EQ(attributes.creator, QStringLiteral("TrelkPDF by Quorvane"));
        // Only title and creator may be set; any other attribute, date, extra entry or XMP
        // metadata fails the test.
        EXPECT_FALSE(attributes.author || attributes.subject || attributes.keywords || attributes.producer
                     || attributes.creationDate || attributes.modificationDate || !attributes.otherEntries.isEmpty());
        EXPECT_FALSE(document->hasXMPMetadata());
        const QString path = savedCopy(*document, folder, QStringLiteral("text.pdf"));
        for (int i = 0; i < document->pageCount(); ++i) {
            // -f and -l limit pdftotext to page i + 1 and "-" sends the text to standard output,
            // so each page is checked for its own title and for a footer of the form "Page i of
            // n".
            const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(i + 1), QStringLiteral("-l"),
                                                                       QString::number(i + 1), path, QStringLiteral("-")});
            EXPECT_TRUE(text.contains(c.titles[i])) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2 \u00B7 TrelkPDF").arg(i + 1).arg(c.titles.size())))
                << text.toStdString();
        }
    }
}

TEST(PDFDocumentBuilders, TextPageLayoutPutsRuleTitleBodyAndFooterInTheirPlaces)
{
    auto document = PDFDocumentEngine::createTextPDF({{QStringLiteral("Heading"), QStringLiteral("Body line one\nBody line two")}});
    const PDFPage page = document->pageAtIndex(0);
    // The gold rule (54, 734, 504, 3).
    EXPECT_TRUE(isNear(pixelAt(page, QPointF(300, 735.5)), TrelkTheme::nsBrushedGold(), 8));
    EXPECT_EQ(pixelAt(page, QPointF(300, 740)), QColor(Qt::white));

    // Takes the first match only and returns an empty rectangle when nothing is found, so the
    // range checks that follow fail instead of crashing.
    const auto boundsOf = [&](const QString& text) {
        const std::vector<PDFSelection> found = document->findString(text);
        return found.empty() ? QRectF() : found.front().boundsForPage(page);
    };
    const QRectF title = boundsOf(QStringLiteral("Heading"));
    EXPECT_NEAR(title.left(), 54, 2);
    EXPECT_GT(title.top(), 692);
    EXPECT_LT(title.bottom(), 727);
    const QRectF first = boundsOf(QStringLiteral("Body line one"));
    const QRectF second = boundsOf(QStringLiteral("Body line two"));
    EXPECT_NEAR(first.left(), 54, 2);
    EXPECT_LT(first.bottom(), 679);
    EXPECT_GT(first.top(), 640);
    // Lines 5 points apart beyond the font's own line height.
    EXPECT_NEAR(first.top() - second.top(), 12.5 * 1.16 + 5, 2.5);
    const QRectF footer = boundsOf(QStringLiteral("Page 1 of 1"));
    EXPECT_NEAR(footer.left(), 54, 2);
    EXPECT_GT(footer.top(), 28);
    EXPECT_LT(footer.bottom(), 42);
}

TEST(PDFDocumentBuilders, BodyIsNotCarriedToAnotherPage)
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("Numbered body line %1").arg(i);
    auto document = PDFDocumentEngine::createTextPDF({{QStringLiteral("Long"), lines.join(QLatin1Char('\n'))}});
    ASSERT_EQ(document->pageCount(), 1);
    const QString text = document->pageAtIndex(0).string();
    EXPECT_TRUE(text.contains(QStringLiteral("Numbered body line 20")));
    EXPECT_FALSE(text.contains(QStringLiteral("Numbered body line 60")));
    // Nothing is drawn below the body's rectangle (bottom at 78) except the footer.
    for (const PDFSelection& found : document->findString(QStringLiteral("Numbered body line")))
        EXPECT_GE(found.boundsForPage(document->pageAtIndex(0)).bottom(), 78);
}

TEST(PDFDocumentBuilders, StarterDocumentCarriesItsTextOutlineAndProperties)
{
    QTemporaryDir folder;
    auto document = PDFDocumentEngine::createStarterWelcomePDF();
    ASSERT_EQ(document->pageCount(), 2);
    const QString path = savedCopy(*document, folder, QStringLiteral("Welcome to TrelkPDF.pdf"));

    // The starter document's properties must come through pdfinfo as exact strings, with no
    // Creator or Producer line; only the first 14 characters of the page size are compared.
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_EQ(pdfinfoValue(info, QStringLiteral("Title")), QStringLiteral("Welcome to TrelkPDF"));
    EXPECT_EQ(pdfinfoValue(info, QStringLiteral("Author")), QStringLiteral("Quorvane"));
    EXPECT_EQ(pdfinfoValue(info, QStringLiteral("Subject")), QStringLiteral("TrelkPDF Interactive Starter Document"));
    EXPECT_EQ(pdfinfoValue(info, QStringLiteral("Keywords")), QStringLiteral("TrelkPDF, MuPDF, Tesseract OCR, Redaction"));
    EXPECT_TRUE(pdfinfoValue(info, QStringLiteral("Creator")).isNull()) << info.toStdString();
    EXPECT_TRUE(pdfinfoValue(info, QStringLiteral("Producer")).isNull()) << info.toStdString();
    EXPECT_EQ(pdfinfoValue(info, QStringLiteral("Page size")).left(14), QStringLiteral("612 x 792 pts "));

    const QString outline = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("outline")});
    // mutool prints one line per outline entry, so three newlines mean three entries, two at the
    // top level and one nested under the first.
    EXPECT_EQ(outline.count(QLatin1Char('\n')), 3) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QStringLiteral("\"1. Welcome & Interactive Sandbox\"\t#page=1"))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QStringLiteral("\"Sample Sensitive Fields (Auto-Redact)\"\t#page=1"))) << outline.toStdString();
    EXPECT_TRUE(outline.contains(QStringLiteral("\"2. Organizer, OCR & Security Suite\"\t#page=2"))) << outline.toStdString();

    // The outline is read back from the reopened file: each destination has a page index and a
    // point, where y 792 is the top of a letter page and 420 lies lower on the first page.
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    const std::optional<PDFOutline> root = reopened->outlineRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->children.size(), 2u);
    const PDFOutline& welcome = root->children[0];
    EXPECT_EQ(welcome.label, QStringLiteral("1. Welcome & Interactive Sandbox"));
    EXPECT_EQ(welcome.destination->pageIndex, 0);
    EXPECT_EQ(welcome.destination->point, QPointF(0, 792));
    ASSERT_EQ(welcome.children.size(), 1u);
    EXPECT_EQ(welcome.children[0].label, QStringLiteral("Sample Sensitive Fields (Auto-Redact)"));
    EXPECT_EQ(welcome.children[0].destination->pageIndex, 0);
    EXPECT_EQ(welcome.children[0].destination->point, QPointF(0, 420));
    EXPECT_EQ(root->children[1].label, QStringLiteral("2. Organizer, OCR & Security Suite"));
    EXPECT_EQ(root->children[1].destination->pageIndex, 1);
    EXPECT_EQ(root->children[1].destination->point, QPointF(0, 792));

    const QString text = runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // Besides the exact contact line, the extracted text must match a general address pattern.
    const QRegularExpression email(QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}"));
    EXPECT_TRUE(text.contains(QStringLiteral("Primary Contact: tovik.quillem@quorvane.example")));
    EXPECT_TRUE(email.match(text).hasMatch());
    for (const char* sample : {"(512) 555-0194", "123-45-6789", "$48,750.00", "Page 1 of 2 \u00B7 TrelkPDF", "Page 2 of 2 \u00B7 TrelkPDF",
                               "TrelkPDF \u2014 Native desktop PDF Workspace", "Organizer, OCR, Redaction & Security Guide",
                               "AUTHORIZED SIGNATURE LINE:"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(sample))) << sample;
    // The signature line stays on one line.
    const QString signatureLine = QString(52, QLatin1Char('_')) + QStringLiteral("     Date: ") + QString(22, QLatin1Char('_'));
    const QString firstPage = reopened->pageAtIndex(0).string();
    EXPECT_TRUE(firstPage.simplified().contains(signatureLine.simplified())) << firstPage.toStdString();
    // The title fits its one line.
    const std::vector<PDFSelection> title = reopened->findString(QStringLiteral("Native desktop PDF Workspace"));
    ASSERT_EQ(title.size(), 1u);
    EXPECT_GT(title.front().boundsForPage(reopened->pageAtIndex(0)).top(), 692);
}

// Checks the page bodies as data before layout. Splitting on newlines gives 18 and 13 lines; a
// trailing newline would add an empty nineteenth. Fixed indices are blank, bulleted with "• " or
// indented by exactly three spaces.
TEST(PDFDocumentBuilders, StarterPagesFollowTheirLineStructure)
{
    const std::vector<PDFDocumentEngine::TextPage> pages = PDFDocumentEngine::starterWelcomePages();
    ASSERT_EQ(pages.size(), 2u);
    const QStringList first = pages[0].body.split(QLatin1Char('\n'));
    const QStringList second = pages[1].body.split(QLatin1Char('\n'));
    EXPECT_EQ(first.size(), 18);
    EXPECT_EQ(second.size(), 13);
    EXPECT_FALSE(pages[0].body.endsWith(QLatin1Char('\n')));
    for (int index : {1, 3, 9, 15})
        EXPECT_TRUE(first[index].isEmpty()) << index;
    for (int index : {5, 6, 7, 8})
        EXPECT_TRUE(first[index].startsWith(QStringLiteral("\u2022 "))) << index;
    EXPECT_EQ(first[17], QString(52, QLatin1Char('_')) + QStringLiteral("     Date: ") + QString(22, QLatin1Char('_')));
    for (int index : {3, 6, 9, 12})
        EXPECT_TRUE(second[index].startsWith(QStringLiteral("   ")) && !second[index].startsWith(QStringLiteral("    "))) << index;
}

TEST(PDFDocumentBuilders, ImageRectKeepsTheAspectInsideTheMargin)
{
    struct Case {
        QSize pixels;
        QSizeF page;
        QRectF rect;
    };
    // A wider picture gets a 792 x 612 page. 4000 x 3000 inside 744 x 564 scales by min(0.186,
    // 0.188) to 744 x 558, centred at y (612 − 558) / 2 = 27. A square 1000 x 1000 on 612 x 792
    // becomes 564 x 564 at y (792 − 564) / 2 = 114.
    const Case cases[] = {
        {QSize(4000, 3000), QSizeF(792, 612), QRectF(24, 27, 744, 558)},
        {QSize(1000, 1000), QSizeF(612, 792), QRectF(24, 114, 564, 564)},
        {QSize(3000, 4000), QSizeF(612, 792), QRectF(27, 24, 558, 744)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PDFDocumentEngine::pageSizeForImage(c.pixels), c.page);
        const QRectF rect = PDFDocumentEngine::imageRectForPage(c.pixels, c.page);
        EXPECT_NEAR(rect.x(), c.rect.x(), 1e-9);
        EXPECT_NEAR(rect.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(rect.height(), c.rect.height(), 1e-9);
    }
}

namespace {

// A picture whose upper-left quarter is red and the rest blue, so orientation can be checked.
QImage markedImage(const QSize& size)
{
    // The red block covers x below width / 2 and y below height / 2, a quarter of the picture at
    // its upper left in image rows.
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 200));
    for (int y = 0; y < size.height() / 2; ++y)
        for (int x = 0; x < size.width() / 2; ++x)
            image.setPixelColor(x, y, QColor(220, 30, 30));
    return image;
}

// Encodes into memory with Qt's writer for the named format. The transformation is written as an
// orientation flag, not applied to the pixels, and for png the quality is set to 90. A failed
// write leaves the bytes empty, which the tests assert against.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transformation);
    if (QByteArray(format) == "png")
        writer.setQuality(90);
    writer.write(image);
    return bytes;
}

QByteArray heicOf(const QImage& source)
{
    // RGB888 holds three bytes per pixel in the same order as libheif's interleaved RGB plane, so
    // rows can be copied as they are.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    QByteArray result;
    // Each step runs only if the previous one returned heif_error_Ok; any failure skips the rest
    // and leaves result empty, which the test then reports.
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok
        && heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture).code
               == heif_error_Ok
        && heif_image_add_plane(picture, heif_channel_interleaved, image.width(), image.height(), 8).code == heif_error_Ok) {
        int stride = 0;
        uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(plane + y * stride, image.constScanLine(y), static_cast<size_t>(image.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 90);
        if (heif_context_encode_image(context, picture, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{};
            writer.writer_api_version = 1;
            // A lambda without captures converts to the plain function pointer libheif expects;
            // the target it receives is &result, given to heif_context_write below, so every chunk
            // is appended to the returned bytes.
            writer.write = [](heif_context*, const void* data, size_t size, void* target) {
                static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), static_cast<qsizetype>(size));
                return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            };
            heif_context_write(context, &writer, &result);
        }
    }
    // Releases whatever was allocated, whichever step failed; the context always exists, so it is
    // always freed.
    if (picture)
        heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return result;
}

QByteArray convertedWithImageMagick(const QImage& image, const QString& format, const QTemporaryDir& folder)
{
    // ImageMagick picks the output format from the target's extension; a nonzero exit code gives
    // empty bytes.
    const QString source = folder.filePath(QStringLiteral("source.png"));
    image.save(source, "PNG");
    const QString target = folder.filePath(QStringLiteral("converted.") + format);
    int exitCode = -1;
    runTool(QStringLiteral("convert"), {source, target}, &exitCode);
    return exitCode == 0 ? readFile(target) : QByteArray();
}

// name is both the file extension and the suffix of the test instance's name. The bytes are made
// inside each test's own folder, and pageSize is the page the picture should land on.
struct ImageFileCase {
    const char* name;
    std::function<QByteArray(const QTemporaryDir&)> bytes;
    QSizeF pageSize;
};

class ImageFileFormatTest : public ::testing::TestWithParam<ImageFileCase> {};

} // namespace

TEST_P(ImageFileFormatTest, BecomesOneUprightPage)
{
    QTemporaryDir folder;
    const ImageFileCase& c = GetParam();
    const QByteArray bytes = c.bytes(folder);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = writeFile(folder.filePath(QStringLiteral("picture.%1").arg(QString::fromLatin1(c.name))), bytes);
    auto document = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
    ASSERT_EQ(document->pageCount(), 1);
    const PDFPage page = document->pageAtIndex(0);
    EXPECT_EQ(page.boundsForBox().size(), c.pageSize);
    EXPECT_EQ(document->documentAttributes().title, QStringLiteral("Imported Images"));
    EXPECT_EQ(document->documentAttributes().creator, QStringLiteral("TrelkPDF"));
    // The red quarter shows at the upper left, blue elsewhere, white in the margin.
    const QRectF rect = page.boundsForBox().adjusted(24, 24, -24, -24);
    // The picture is 4:3 either way round. On a landscape page it fills the 744-point width and is
    // 558 tall, centred at y 306, so from y 27 to 585; a portrait page is the same turned.
    const QRectF image = c.pageSize.width() > c.pageSize.height() ? QRectF(rect.left(), rect.center().y() - rect.width() * 0.375, rect.width(), rect.width() * 0.75)
                                                                   : QRectF(rect.center().x() - rect.height() * 0.375, rect.top(), rect.height() * 0.75, rect.height());
    // For QRectF, bottom is the largest y, which in page coordinates is the visual top, so this
    // point is in the picture's upper-left quarter and lowerRight in its lower-right one.
    const QPointF upperLeft(image.left() + image.width() / 4, image.bottom() - image.height() / 4);
    const QPointF lowerRight(image.right() - image.width() / 4, image.top() + image.height() / 4);
    EXPECT_TRUE(isNear(pixelAt(page, upperLeft), QColor(220, 30, 30), 40)) << pixelAt(page, upperLeft).name().toStdString();
    EXPECT_TRUE(isNear(pixelAt(page, lowerRight), QColor(30, 60, 200), 40)) << pixelAt(page, lowerRight).name().toStdString();
    // (10, 10) lies inside the 24-point margin, which must stay white.
    EXPECT_EQ(pixelAt(page, QPointF(10, 10)), QColor(Qt::white));
}

TEST_P(ImageFileFormatTest, ReadsAsUprightPixels)
{
    QTemporaryDir folder;
    const ImageFileCase& c = GetParam();
    const QByteArray bytes = c.bytes(folder);
    ASSERT_FALSE(bytes.isEmpty());
    const QString path = writeFile(folder.filePath(QStringLiteral("picture.%1").arg(QString::fromLatin1(c.name))), bytes);
    // readImageFile must already return the picture upright: 400 x 300 for a landscape case, 300 x
    // 400 for a portrait one, with red at the upper-left quarter.
    const QImage image = PDFDocumentEngine::readImageFile(path);
    ASSERT_FALSE(image.isNull());
    const bool landscape = c.pageSize.width() > c.pageSize.height();
    EXPECT_EQ(image.size(), landscape ? QSize(400, 300) : QSize(300, 400));
    const QColor upperLeft = image.pixelColor(image.width() / 4, image.height() / 4);
    const QColor lowerRight = image.pixelColor(image.width() * 3 / 4, image.height() * 3 / 4);
    EXPECT_TRUE(isNear(upperLeft, QColor(220, 30, 30), 40)) << upperLeft.name().toStdString();
    EXPECT_TRUE(isNear(lowerRight, QColor(30, 60, 200), 40)) << lowerRight.name().toStdString();
}

// PNG, JPEG and BMP come from Qt's writers, GIF and TIFF from ImageMagick and HEIC from libheif.
// The last lambda names each instance after its format.
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFileFormatTest,
    ::testing::Values(
        ImageFileCase{"png", [](const QTemporaryDir&) { return encoded(markedImage(QSize(400, 300)), "png"); }, QSizeF(792, 612)},
        ImageFileCase{"jpg", [](const QTemporaryDir&) { return encoded(markedImage(QSize(300, 400)), "jpeg"); }, QSizeF(612, 792)},
        ImageFileCase{"bmp", [](const QTemporaryDir&) { return encoded(markedImage(QSize(400, 300)), "bmp"); }, QSizeF(792, 612)},
        ImageFileCase{"gif", [](const QTemporaryDir& folder) { return convertedWithImageMagick(markedImage(QSize(400, 300)), QStringLiteral("gif"), folder); },
                      QSizeF(792, 612)},
        ImageFileCase{"tiff", [](const QTemporaryDir& folder) { return convertedWithImageMagick(markedImage(QSize(300, 400)), QStringLiteral("tiff"), folder); },
                      QSizeF(612, 792)},
        ImageFileCase{"heic", [](const QTemporaryDir&) { return heicOf(markedImage(QSize(400, 300))); }, QSizeF(792, 612)}),
    [](const ::testing::TestParamInfo<ImageFileCase>& info) { return std::string(info.param.name); });

TEST(PDFDocumentBuilders, LargePhotoKeepsFullResolutionOnALandscapePage)
{
    QTemporaryDir folder;
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 90));
    // A 4000 x 3000 PNG on a landscape page; pdfimages must list the embedded image at 4000 x
    // 3000, so it is not scaled down.
    const QString path = writeFile(folder.filePath(QStringLiteral("photo.png")), encoded(photo, "png"));
    auto document = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->pageAtIndex(0).boundsForBox(), QRectF(0, 0, 792, 612));
    const QString pdf = savedCopy(*document, folder, QStringLiteral("photo.pdf"));
    const QString list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_TRUE(list.contains(QRegularExpression(QStringLiteral("\\b4000\\s+3000\\b")))) << list.toStdString();
    // Drawn 744 x 558 at (24, 27): edges of the picture against the white margin.
    const PDFPage page = document->pageAtIndex(0);
    const QImage rendered = page.render(1.0);
    const auto at = [&](const QPointF& point) {
        const QPointF pixel = page.pageToImageTransform(1.0).map(point);
        return rendered.pixelColor(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
    };
    // y 25 lies between the margin line at 24 and the picture's lower edge at 27, so it is white;
    // x 770 is past its right edge at 768. Points 29 and (766, 583) fall just inside.
    EXPECT_EQ(at(QPointF(300, 25)), QColor(Qt::white));
    EXPECT_TRUE(isNear(at(QPointF(300, 29)), QColor(40, 120, 90)));
    EXPECT_TRUE(isNear(at(QPointF(766, 583)), QColor(40, 120, 90)));
    EXPECT_EQ(at(QPointF(770, 300)), QColor(Qt::white));
}

TEST(PDFDocumentBuilders, JPEGIsEmbeddedUnchangedAndTurnedUprightByItsOrientation)
{
    QTemporaryDir folder;
    // Stored 400 x 300 with the flag "turn clockwise": shown 300 x 400, portrait.
    const QByteArray jpeg = encoded(markedImage(QSize(400, 300)), "jpeg", QImageIOHandler::TransformationRotate90);
    const QString path = writeFile(folder.filePath(QStringLiteral("turned.jpg")), jpeg);
    auto document = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
    ASSERT_EQ(document->pageCount(), 1);
    const PDFPage page = document->pageAtIndex(0);
    EXPECT_EQ(page.boundsForBox(), QRectF(0, 0, 612, 792));
    // Turning the stored picture clockwise puts its red upper-left quarter at the upper right.
    EXPECT_TRUE(isNear(pixelAt(page, QPointF(306 + 140, 768 - 186)), QColor(220, 30, 30), 40));
    EXPECT_TRUE(isNear(pixelAt(page, QPointF(306 - 140, 768 - 186)), QColor(30, 60, 200), 40));

    const QString pdf = savedCopy(*document, folder, QStringLiteral("turned.pdf"));
    const QString list = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_TRUE(list.contains(QStringLiteral("jpeg"))) << list.toStdString();
    int exitCode = -1;
    // pdfimages -j writes JPEG streams out as they are stored, so byte equality with the input
    // shows the file was embedded without decoding or re-encoding.
    runTool(QStringLiteral("pdfimages"), {QStringLiteral("-j"), pdf, folder.filePath(QStringLiteral("extracted"))}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("extracted-000.jpg"))), jpeg);
}

namespace {

// A CMYK JPEG as Adobe's applications write it: libjpeg adds the APP14 "Adobe" marker to CMYK files,
// and the samples are stored inverted (255 is no ink).
QByteArray adobeCMYKJPEG(const QSize& size, const std::array<int, 4>& ink)
{
    // libjpeg compresses into a buffer that jpeg_mem_dest allocates and grows; the buffer and its
    // length are filled in when compression finishes.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(size.width());
    info.image_height = static_cast<JDIMENSION>(size.height());
    // Four components in JCS_CMYK, so jpeg_set_defaults picks a CMYK output, which carries the
    // Adobe marker the test looks for.
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(size.width()) * 4);
    // One row repeats the four inks for every pixel, each stored as 255 minus the ink, and that
    // same row is written for every scan line, so the whole picture is one colour.
    for (size_t i = 0; i < row.size(); ++i)
        row[i] = static_cast<JSAMPLE>(255 - ink[i % 4]);
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied before the compressor is destroyed and the buffer freed; the returned
    // array does not depend on libjpeg's memory.
    const QByteArray result(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(length));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return result;
}

QColor mutoolPixelAt(const QString& pdfPath, const PDFPage& page, const QPointF& pagePoint)
{
    // mutool renders page 1 at 72 dpi, one pixel per point, so the transform of our own page at
    // scale 1 locates the same pixel; a failed render gives an invalid colour.
    const QImage image = renderWithMuTool(pdfPath, 1, 72);
    const QPointF pixel = page.pageToImageTransform(1.0).map(pagePoint);
    return image.isNull() ? QColor() : image.pixelColor(static_cast<int>(pixel.x()), static_cast<int>(pixel.y()));
}

} // namespace

TEST(PDFDocumentBuilders, AdobeCMYKJPEGKeepsItsColours)
{
    QTemporaryDir folder;
    // Magenta and yellow ink make red; read without the inversion it comes out near black.
    const QByteArray jpeg = adobeCMYKJPEG(QSize(300, 400), {0, 255, 255, 0});
    ASSERT_TRUE(jpeg.contains("Adobe"));
    const QString path = writeFile(folder.filePath(QStringLiteral("cmyk.jpg")), jpeg);
    auto document = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
    ASSERT_EQ(document->pageCount(), 1);
    const PDFPage page = document->pageAtIndex(0);
    const QPointF middle(306, 396);
    // The same colour is required from the built-in renderer and from mutool on the saved file,
    // within a tolerance of 60 per channel.
    EXPECT_TRUE(isNear(pixelAt(page, middle), QColor(237, 28, 36), 60)) << pixelAt(page, middle).name().toStdString();

    const QString pdf = savedCopy(*document, folder, QStringLiteral("cmyk.pdf"));
    const QColor drawn = mutoolPixelAt(pdf, page, middle);
    EXPECT_TRUE(isNear(drawn, QColor(237, 28, 36), 60)) << drawn.name().toStdString();
    // Still the file's own bytes, not a re-encoding.
    int exitCode = -1;
    runTool(QStringLiteral("pdfimages"), {QStringLiteral("-j"), pdf, folder.filePath(QStringLiteral("extracted"))}, &exitCode);
    ASSERT_EQ(exitCode, 0);
    EXPECT_EQ(readFile(folder.filePath(QStringLiteral("extracted-000.jpg"))), jpeg);
}

TEST(PDFDocumentBuilders, TIFFIsTurnedUprightByItsOrientationTag)
{
    // Stored 400 x 300 with the red quarter at the upper left; shown 300 x 400 on a portrait page
    // (image 558 x 744 centred, 24 points from the top and bottom).
    const struct {
        const char* orient;
        QPointF red;
        QPointF blue;
    } cases[] = {
        // Exif 6: turn clockwise, the red quarter goes to the upper right.
        {"RightTop", QPointF(306 + 140, 768 - 186), QPointF(306 - 140, 768 - 186)},
        // Exif 8: turn counter-clockwise, it goes to the lower left.
        {"LeftBottom", QPointF(306 - 140, 24 + 186), QPointF(306 + 140, 24 + 186)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orient);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("source.png"));
        ASSERT_TRUE(markedImage(QSize(400, 300)).save(source, "PNG"));
        const QString path = folder.filePath(QStringLiteral("turned.tiff"));
        int exitCode = -1;
        // -orient sets the TIFF's orientation tag without turning the pixels, and -compress none
        // writes uncompressed samples.
        runTool(QStringLiteral("convert"), {source, QStringLiteral("-compress"), QStringLiteral("none"), QStringLiteral("-orient"),
                                            QString::fromLatin1(c.orient), path},
                &exitCode);
        ASSERT_EQ(exitCode, 0);
        auto document = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
        ASSERT_EQ(document->pageCount(), 1);
        const PDFPage page = document->pageAtIndex(0);
        EXPECT_EQ(page.boundsForBox(), QRectF(0, 0, 612, 792));
        EXPECT_TRUE(isNear(pixelAt(page, c.red), QColor(220, 30, 30), 40)) << pixelAt(page, c.red).name().toStdString();
        EXPECT_TRUE(isNear(pixelAt(page, c.blue), QColor(30, 60, 200), 40)) << pixelAt(page, c.blue).name().toStdString();
        const QString pdf = savedCopy(*document, folder, QStringLiteral("turned.pdf"));
        EXPECT_TRUE(isNear(mutoolPixelAt(pdf, page, c.red), QColor(220, 30, 30), 40));
    }
}

TEST(PDFDocumentBuilders, UnreadableImageFilesReadAsNothing)
{
    QTemporaryDir folder;
    // The first file starts with a real PNG signature followed by junk; together with an empty
    // file and a path that does not exist, all three must read as a null image, not throw.
    const QString broken = writeFile(folder.filePath(QStringLiteral("broken.png")), "\x89PNG\r\n\x1a\nnot really a png");
    const QString empty = writeFile(folder.filePath(QStringLiteral("empty.jpg")), QByteArray());
    for (const QString& path : {broken, empty, folder.filePath(QStringLiteral("missing.png"))})
        EXPECT_TRUE(PDFDocumentEngine::readImageFile(path).isNull()) << path.toStdString();
}

TEST(PDFDocumentBuilders, ImagesInOrderAndTheFirstUnreadableFileStopsEverything)
{
    QTemporaryDir folder;
    const QString good = writeFile(folder.filePath(QStringLiteral("good.png")), encoded(markedImage(QSize(300, 400)), "png"));
    const QString wide = writeFile(folder.filePath(QStringLiteral("wide.png")), encoded(markedImage(QSize(400, 300)), "png"));
    const QString broken = writeFile(folder.filePath(QStringLiteral("broken.png")), QByteArray("\x89PNG not really an image", 24));
    // Never read: it does not even exist.
    const QString other = folder.filePath(QStringLiteral("other.png"));

    // Pages follow the order of the URLs, each sized by its own image: portrait first, then
    // landscape.
    auto two = PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(good), QUrl::fromLocalFile(wide)});
    ASSERT_EQ(two->pageCount(), 2);
    EXPECT_EQ(two->pageAtIndex(0).boundsForBox().size(), QSizeF(612, 792));
    EXPECT_EQ(two->pageAtIndex(1).boundsForBox().size(), QSizeF(792, 612));

    // The broken second file ends the import with failedToLoadImage, and the description names
    // only the file, not its folder; the third path is never opened, so its absence does not
    // matter.
    try {
        PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(good), QUrl::fromLocalFile(broken), QUrl::fromLocalFile(other)});
        FAIL() << "a broken file must stop the import";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.kind(), PDFEngineError::Kind::failedToLoadImage);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Could not load image at broken.png."));
    }
}

TEST(PDFDocumentBuilders, NoUsableImageIsReported)
{
    // Runs a builder call and requires the noImagesProvided error with its exact text; returning
    // normally fails the test.
    const auto expectNoImages = [](const std::function<void()>& build) {
        try {
            build();
            FAIL() << "expected noImagesProvided";
        } catch (const PDFEngineError& error) {
            EXPECT_EQ(error.kind(), PDFEngineError::Kind::noImagesProvided);
            EXPECT_EQ(error.errorDescription(), QStringLiteral("No valid images were provided for PDF conversion."));
        }
    };
    expectNoImages([] { PDFDocumentEngine::createPDFFromImageURLs({}); });
    expectNoImages([] { PDFDocumentEngine::createPDFFromImages({}); });
    // A list of only null images counts as no images.
    expectNoImages([] { PDFDocumentEngine::createPDFFromImages({QImage(), QImage()}); });

    // A null image next to a valid one is skipped, leaving one page.
    auto document = PDFDocumentEngine::createPDFFromImages({QImage(), markedImage(QSize(50, 80))});
    EXPECT_EQ(document->pageCount(), 1);
}
