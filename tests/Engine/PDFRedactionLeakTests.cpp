// Burn-in checked from outside: nothing marked may be recovered from the output by text extraction,
// a raw look at every object, or recognition of every image the file holds.

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Engine/VisionOCREngine.h"
#include "Engine/PDFRedactionScanner.h"
#include "Support/HandMadePDF.h"
#include "Support/ImagePDFs.h"
#include "Support/OutputSearch.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QFont>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// What the fixture marks, and where (page index, page-space box).
struct Secret {
    QString text;
    int pageIndex;
    QRectF bounds;
};

const QString scannedSecret = QStringLiteral("987-65-4320");

const std::vector<Secret>& secrets()
{
    static const std::vector<Secret> list = {
        {QStringLiteral("123-45-6789"), 0, QRectF(70, 690, 250, 30)},    // page text
        {QStringLiteral("222-33-4444"), 0, QRectF(70, 590, 250, 30)},    // text inside a shared form
        {scannedSecret, 0, QRectF(72, 400, 400, 100)},                   // a scanned image
        {QStringLiteral("321-54-9876"), 0, QRectF(300, 100, 250, 50)},   // an annotation's look
        {QStringLiteral("444-55-6666"), 3, QRectF(150, 490, 250, 30)},   // text of a cropped page
    };
    return list;
}

QByteArray jpegOfText(const QString& text, QSize* size)
{
    QImage image(900, 150, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(95);
    writer.write(image);
    *size = image.size();
    return bytes;
}

QByteArray text(double x, double y, double size, const QString& line)
{
    return "BT /F1 " + QByteArray::number(size) + " Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td ("
         + line.toLatin1() + ") Tj ET\n";
}

// Four pages sharing one resource dictionary (inherited from the page tree by pages 1, 2 and 4,
// referenced directly by page 3) that holds a scan, a form with marked text and a hidden layer.
// Page 1 carries the marked text, form, scan and an annotation whose look holds marked text. Page 2
// draws its own text, a small form (carrying an editor's private copy of marked text), a tiling
// pattern, a soft-masked fill and a Type 3 glyph (all with the shared resources) and text in the
// hidden layer, and has a hidden annotation with page 1's look. Page 3 is turned a quarter and
// cropped; page 4 is cropped and carries marked text.
QByteArray adversarialPDF()
{
    QSize scanSize;
    const QByteArray scan = jpegOfText(QStringLiteral("SSN ") + scannedSecret, &scanSize);
    const QByteArray secretForm = text(72, 600, 14, QStringLiteral("Form holds 222-33-4444"));
    const QByteArray annotationLook = "q 0.9 g 0 0 250 50 re f Q " + text(5, 20, 14, QStringLiteral("Memo 321-54-9876"));
    const QByteArray page1 = text(72, 700, 14, QStringLiteral("Employee SSN 123-45-6789")) + "/Secret Do\n"
                           + "q 400 0 0 100 72 400 cm /Scan Do Q\n" + text(72, 300, 14, QStringLiteral("Page one unmarked line"));
    const QByteArray page2 = text(72, 700, 14, QStringLiteral("Unmarked page keeps this text")) + "q 100 0 0 20 72 500 cm /Logo Do Q\n"
                           + "q /Pattern cs /Tiles scn 72 550 100 20 re f Q\n" + "q /Masked gs 0 0 1 rg 300 550 50 20 re f Q\n"
                           + "q 0 0 1 rg BT /Boxes 20 Tf 400 550 Td (a) Tj ET Q\n"
                           + "/OC /Layer BDC " + text(72, 300, 30, QStringLiteral("HIDDENLAYER")) + "EMC\n";
    const QByteArray page3 = text(100, 600, 14, QStringLiteral("Cropped page text"));
    const QByteArray page4 = text(150, 500, 14, QStringLiteral("Account 444-55-6666")) + text(150, 400, 14, QStringLiteral("Visible remark"))
                           + text(20, 20, 14, QStringLiteral("Outside crop"));

    std::vector<QByteArray> objects = {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R] /D << /OFF [10 0 R] /Order [10 0 R] >> >> >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /Resources 7 0 R /MediaBox [0 0 612 792] >>",
        /* 3 */ "<< /Type /Page /Parent 2 0 R /Contents 14 0 R /Annots [17 0 R] >>",
        /* 4 */ "<< /Type /Page /Parent 2 0 R /Contents 15 0 R /Annots [18 0 R] >>",
        /* 5 */ "<< /Type /Page /Parent 2 0 R /Contents 16 0 R /Resources 7 0 R /Rotate 90 /CropBox [50 50 562 742] >>",
        /* 6 */ "<< /Type /Page /Parent 2 0 R /Contents 19 0 R /CropBox [100 100 512 692] >>",
        /* 7 */ "<< /Font << /F1 8 0 R /Boxes 22 0 R >> /XObject << /Scan 11 0 R /Secret 12 0 R /Logo 13 0 R >> /Properties << /Layer 10 0 R >>"
                " /Pattern << /Tiles 20 0 R >> /ExtGState << /Masked << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 21 0 R >> >> >> >>",
        /* 8 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        /* 9 */ streamObject("/Type /XObject /Subtype /Form /BBox [0 0 250 50] /Resources 7 0 R", annotationLook),
        /* 10 */ "<< /Type /OCG /Name (Draft notes) >>",
        /* 11 */ streamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(scanSize.width()) + " /Height "
                                  + QByteArray::number(scanSize.height()) + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                              scan),
        /* 12 */ streamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources 7 0 R", secretForm),
        /* 13 */ streamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /PieceInfo << /Editor << /Private (Employee SSN 123-45-6789) >> >>",
                              "0 0 1 rg 0 0 1 1 re f"),
        /* 14 */ streamObject("", page1),
        /* 15 */ streamObject("", page2),
        /* 16 */ streamObject("", page3),
        /* 17 */ "<< /Type /Annot /Subtype /FreeText /Rect [300 100 550 150] /DA (/Helv 12 Tf 0 g) /AP << /N 9 0 R >> /P 3 0 R >>",
        /* 18 */ "<< /Type /Annot /Subtype /FreeText /Rect [300 100 550 150] /F 2 /DA (/Helv 12 Tf 0 g) /AP << /N 9 0 R >> /P 4 0 R >>",
        /* 19 */ streamObject("", page4),
        /* 20 */ streamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources 7 0 R",
                              "0 0 1 rg 0 0 10 10 re f"),
        /* 21 */ streamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency /CS /DeviceGray >> /Resources 7 0 R",
                              "1 g 0 0 612 792 re f"),
        /* 22 */ "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /box 23 0 R >>"
                 " /Encoding << /Type /Encoding /Differences [97 /box] >> /FirstChar 97 /LastChar 97 /Widths [1000] /Resources 7 0 R >>",
        /* 23 */ streamObject("", "1000 0 d0 0 0 1000 1000 re f"),
    };
    return assemblePDF(objects);
}

// Digits only, so that recognition's blanks and dashes do not hide a match.
QString digits(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isDigit())
            result += c;
    }
    return result;
}

bool isDark(const QColor& color)
{
    return color.red() < 80 && color.green() < 80 && color.blue() < 80;
}

} // namespace

TEST(PDFRedactionLeaks, NothingMarkedSurvivesInTextObjectsOrImages)
{
    const QByteArray sourceBytes = adversarialPDF();
    auto document = PDFDocument::fromData(sourceBytes);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 4);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Adversarial");
    document->setDocumentAttributes(attributes);
    std::vector<QSizeF> sizes;
    std::vector<QSizeF> cropSizes;
    std::vector<QRectF> cropBoxes;
    for (int i = 0; i < 4; ++i) {
        sizes.push_back(document->pageAtIndex(i).displaySize());
        cropSizes.push_back(document->pageAtIndex(i).displayedCropSize());
        cropBoxes.push_back(document->pageAtIndex(i).boundsForBox(PDFDisplayBox::cropBox));
    }
    for (const Secret& secret : secrets()) {
        PDFPage page = document->pageAtIndex(secret.pageIndex);
        TrelkRedactionAnnotation mark(secret.bounds, QStringLiteral("Redaction"));
        page.addAnnotation(mark.annotation());
    }

    QTemporaryDir folder;
    const QString sourcePath = writeFile(folder.filePath(QStringLiteral("source.pdf")), sourceBytes);
    // The checks can see each secret in the source.
    const QString sourceRaw = rawObjects(sourcePath);
    ASSERT_TRUE(sourceRaw.contains(QStringLiteral("222-33-4444")));
    ASSERT_TRUE(digits(recognisedImageText(sourcePath)).contains(digits(scannedSecret)));

    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
    EXPECT_EQ(result.redactedCount, static_cast<int>(secrets().size()));
    const QString path = writeFile(folder.filePath(QStringLiteral("redacted.pdf")), result.data);

    const QString extracted = extractedText(path);
    const QString raw = rawObjects(path);
    ASSERT_FALSE(raw.isEmpty());
    const QString recognised = digits(recognisedImageText(path));
    for (const Secret& secret : secrets()) {
        EXPECT_FALSE(extracted.contains(secret.text)) << secret.text.toStdString();
        EXPECT_FALSE(raw.contains(secret.text)) << secret.text.toStdString();
        EXPECT_FALSE(recognised.contains(digits(secret.text))) << secret.text.toStdString();
    }
    EXPECT_FALSE(raw.contains(QStringLiteral("Form holds")));
    EXPECT_FALSE(raw.contains(QStringLiteral("Memo")));

    // Unmarked text stays text; the document information is kept.
    EXPECT_TRUE(extracted.contains(QStringLiteral("Unmarked page keeps this text")));
    EXPECT_TRUE(extracted.contains(QStringLiteral("Cropped page text")));
    EXPECT_EQ(result.document->documentAttributes().title, QStringLiteral("Adversarial"));

    // Every page keeps its size (the media box, upright) and its crop box.
    ASSERT_EQ(result.document->pageCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(result.document->pageAtIndex(i).boundsForBox().size(), sizes[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(result.document->pageAtIndex(i).displayedCropSize(), cropSizes[static_cast<size_t>(i)]) << i;
    }

    // Black boxes land on the marked rectangles and the rest stays where it was (72 dpi: pixel =
    // point; the crop box's top left corner is the raster's origin).
    for (const Secret& secret : secrets()) {
        const QRectF crop = cropBoxes[static_cast<size_t>(secret.pageIndex)];
        const QImage drawn = renderWithMuTool(path, secret.pageIndex + 1, 72);
        ASSERT_EQ(drawn.size(), crop.size().toSize());
        for (const QPointF& point : {secret.bounds.center(), secret.bounds.topLeft() + QPointF(2, 2), secret.bounds.bottomRight() - QPointF(2, 2)})
            EXPECT_TRUE(isDark(drawn.pixelColor(QPoint(qRound(point.x() - crop.left()), qRound(crop.bottom() - point.y())))))
                << secret.text.toStdString();
    }
    const QImage cropped = renderWithMuTool(path, 4, 72);
    bool remarkDrawn = false;
    for (int x = 150; x < 240 && !remarkDrawn; ++x)
        for (int y = 692 - 412; y < 692 - 398; ++y)
            remarkDrawn = remarkDrawn || isDark(cropped.pixelColor(x - 100, y));
    EXPECT_TRUE(remarkDrawn);

    // The hidden layer stays hidden on the unmarked page; its visible text and form are drawn.
    const QImage second = renderWithMuTool(path, 2, 72);
    for (int x = 72; x < 300; x += 3)
        for (int y = 792 - 325; y < 792 - 295; y += 3)
            ASSERT_EQ(second.pixelColor(x, y), QColor(Qt::white)) << x << "," << y;
    for (const QPoint& blue : {QPoint(120, 792 - 510), QPoint(120, 792 - 560), QPoint(325, 792 - 560), QPoint(410, 792 - 560)})
        EXPECT_EQ(second.pixelColor(blue), QColor(Qt::blue)) << blue.x() << "," << blue.y();
}

TEST(PDFRedactionLeaks, SidewaysTextOnATurnedScanIsLocatedAndBurntIn)
{
    // A scan stored upright but shown turned a quarter: drawn upright, its text runs sideways.
    auto document = makeImageOnlyDocument({{QStringLiteral("Phone (512) 555-0194"), QStringLiteral("Account holder Jordan")}});
    PDFPage page = document->pageAtIndex(0);
    page.setRotation(90);
    const auto readsNumber = [](const QImage& upright) {
        for (int turn : {0, 90, 270}) {
            const QImage turned = upright.transformed(QTransform().rotate(turn));
            if (digits(VisionOCREngine::recognizeText(turned)).contains(QStringLiteral("5125550194")))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(readsNumber(VisionOCREngine::renderPageToImage(page, 216)));

    SmartRedactOptions options;
    options.redactPhones = true;
    const RedactionScanResult scan = PDFRedactionEngine::detectSensitiveEntities(*document, {0}, options);
    EXPECT_TRUE(scan.failures.empty()) << (scan.failures.empty() ? std::string() : scan.failures[0].reason.toStdString());
    ASSERT_FALSE(scan.candidates.empty());
    for (const RedactionCandidate& candidate : scan.candidates) {
        EXPECT_GE(candidate.bounds.width(), 20);
        EXPECT_GE(candidate.bounds.height(), 20);
    }
    PDFRedactionEngine::markCandidates(scan.candidates, *document);

    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
    const PDFPage redacted = result.document->pageAtIndex(0);
    EXPECT_EQ(redacted.boundsForBox().size(), QSizeF(792, 612));
    EXPECT_FALSE(readsNumber(VisionOCREngine::renderPageToImage(redacted, 216)));
    // The rest of the scan is still there.
    const QImage kept = VisionOCREngine::renderPageToImage(redacted, 216).transformed(QTransform().rotate(270));
    EXPECT_TRUE(VisionOCREngine::recognizeText(kept).contains(QStringLiteral("Jordan")));
}
