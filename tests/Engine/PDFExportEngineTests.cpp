/*
 * Tests PDFExportEngine: encrypted copies, compression that redraws each page as one image,
 * stripping of private metadata, and export of pages as image files. Results are checked with
 * outside tools (qpdf, pdfinfo, pdfimages, mutool, exiftool) and by reopening them with
 * PDFDocument. richDocument gives a three-page document with a rotated page, an annotation, an
 * outline and a title, so each test can tell what an export keeps and what it drops.
 * pdfWithPrivateMetadata and pdfWithEmbeddedMetadata write raw PDF bytes by hand, so the fixtures
 * carry metadata of the kinds other programs leave in files.
 */
#include "Engine/PDFExportEngine.h"
#include "Engine/VisionOCREngine.h"
#include "Support/HandMadePDF.h"
#include "Support/OutputSearch.h"
#include "Support/PageImages.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

const QString qpdf = QStringLiteral("qpdf");

// Three pages; page 2 turned a quarter, a note on page 1, an outline and a title.
std::shared_ptr<PDFDocument> richDocument()
{
    // Page 2 (index 1) gets a quarter turn, so exports can be checked for keeping the rotation or
    // drawing it into the page.
    auto document = PDFDocument::fromData(makeTextPDF({{"Page one text"}, {"Page two text"}, {"Page three text"}}));
    document->pageAtIndex(1).setRotation(90);
    PDFAnnotation note(QRectF(100, 600, 140, 40), PDFAnnotationSubtype::square);
    note.setColor(Qt::red);
    PDFPage first = document->pageAtIndex(0);
    first.addAnnotation(note);
    PDFOutline root;
    PDFOutline chapter;
    chapter.label = QStringLiteral("Chapter");
    chapter.destination = PDFDestination{2, QPointF(0, 792)};
    root.children.push_back(chapter);
    document->setOutlineRoot(root);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly Report");
    document->setDocumentAttributes(attributes);
    return document;
}

// Files in the system temp folder that match the encryption temporary-file pattern, hidden ones
// included; comparing this list before and after a save shows whether the save left a file behind.
QStringList encryptionTempFiles()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("trelkpdf-enc-*")}, QDir::Files | QDir::Hidden);
}

// The password lets qpdf read an encrypted file and print its revision and permission lines, which
// the encryption test searches.
QString showEncryption(const QString& path, const QString& password)
{
    return runTool(qpdf, {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path});
}

struct ImageRow {
    int page;
    int width;
    int height;
    QString encoding;
};

// The rows of `pdfimages -list`.
std::vector<ImageRow> listImages(const QString& path)
{
    std::vector<ImageRow> rows;
    const QStringList lines = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'));
    // pdfimages -list prints a header line and a dashed rule before the rows, hence mid(2); the
    // row columns begin page, num, type, width, height, color, comp, bpc, enc, so fields 0, 3, 4
    // and 8 are page, width, height and encoding.
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        // Short lines, such as the empty last line of the output, are skipped.
        if (fields.size() > 9)
            rows.push_back({fields[0].toInt(), fields[3].toInt(), fields[4].toInt(), fields[8]});
    }
    return rows;
}

// A one-page PDF written by another program: an information dictionary with every usual entry and
// an XMP metadata stream that repeats the author.
QByteArray pdfWithPrivateMetadata(const QString& title)
{
    // The XMP packet repeats the author, so stripping must remove the metadata stream and not only
    // the information dictionary.
    const QByteArray xmp = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                           "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                           "<rdf:Description xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq>"
                           "<rdf:li>Jane Secretagent</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>"
                           "<?xpacket end='w'?>";
    // Objects are numbered 1 to 5 by position (catalog, page tree, page, metadata stream,
    // information dictionary), which matches the references inside them and in the trailer.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Metadata /Subtype /XML /Length " + QByteArray::number(xmp.size()) + " >>\nstream\n" + xmp + "\nendstream",
        "<< /Title (" + title.toLatin1() + ") /Author (Jane Secretagent) /Subject (Merger plans) /Keywords (alpha, beta) "
        "/Creator (Internal Tool) /Producer (Producer Name) /CreationDate (D:20200102030405Z) "
        "/ModDate (D:20210102030405Z) /Company (Acme Hidden Corp) >>",
    };
    QByteArray pdf = "%PDF-1.7\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so the xref entry points at the start
        // of "N 0 obj".
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // startxref must give the byte offset of the "xref" keyword, so it is taken before the table
    // is written.
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list with generation 65535; each entry after it is a
    // 10-digit zero-padded offset with generation 00000, the fixed layout a reader expects.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QString pdfinfo(const QString& path, const QStringList& extra = {})
{
    // Extra options go before the file path.
    return runTool(QStringLiteral("pdfinfo"), extra + QStringList{path});
}

} // namespace

// savingsPercent is the rounded share of bytes saved, never below 0: 1000 to 995 saves 0.5%, which
// rounds up to 1; 996 saves 0.4%, which rounds to 0; growth (1005), a zero original or a negative
// original give 0; 200 to 50 gives 75; 3 to 0 gives 100.
TEST(CompressionResult, SavingsRoundHalvesAwayFromZeroAndNeverGoNegative)
{
    struct Case {
        qint64 original;
        qint64 compressed;
        int expected;
    };
    for (const Case& c : {Case{1000, 995, 1}, Case{1000, 996, 0}, Case{1000, 1005, 0}, Case{0, 10, 0}, Case{-5, 1, 0},
                          Case{200, 50, 75}, Case{1000, 1000, 0}, Case{3, 0, 100}}) {
        CompressionResult result;
        result.originalBytes = c.original;
        result.compressedBytes = c.compressed;
        EXPECT_EQ(result.savingsPercent(), c.expected) << c.original << " -> " << c.compressed;
    }
}

struct EncryptionCase {
    // Names the test instance; an empty userPassword gives a file that opens without a password
    // but still carries its restrictions.
    const char* name;
    QString userPassword;
    QString ownerPassword;
    bool allowPrinting;
    bool allowCopying;
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const EncryptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class EncryptedCopy : public ::testing::TestWithParam<EncryptionCase> {};

TEST_P(EncryptedCopy, IsRealAes256AndKeepsTheDocument)
{
    const EncryptionCase c = GetParam();
    auto document = richDocument();
    const QStringList tempBefore = encryptionTempFiles();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secured.pdf"));
    PDFExportEngine::saveEncryptedPDF(*document, path, c.userPassword, c.ownerPassword, c.allowPrinting, c.allowCopying);
    // Saving must remove every temporary file it made in the temp folder.
    EXPECT_EQ(encryptionTempFiles(), tempBefore);

    int status = -1;
    runTool(qpdf, {QStringLiteral("--requires-password"), path}, &status);
    EXPECT_EQ(status, c.userPassword.isEmpty() ? 3 : 0) << "0: needs a password, 3: opens without one";
    // Given the right open password, qpdf needs no other, so the exit status is 3.
    runTool(qpdf, {QStringLiteral("--requires-password"), QStringLiteral("--password=") + c.userPassword, path}, &status);
    EXPECT_EQ(status, 3);

    const QString encryption = showEncryption(path, c.userPassword);
    // Revision 6 of the standard security handler is the one used for AES-256.
    EXPECT_TRUE(encryption.contains(QStringLiteral("R = 6"))) << encryption.toStdString();
    // qpdf prints "not allowed" only for withheld permissions: printing is checked on its
    // high-resolution line and copying on the extract line.
    EXPECT_EQ(encryption.contains(QStringLiteral("print high resolution: not allowed")), !c.allowPrinting);
    EXPECT_EQ(encryption.contains(QStringLiteral("extract for any purpose: not allowed")), !c.allowCopying);
    // Without an owner password of its own the open password is the owner password: the author can
    // always lift the restrictions again.
    const QString json = runTool(qpdf, {QStringLiteral("--json"), QStringLiteral("--json-key=encrypt"),
                                        QStringLiteral("--password=") + c.userPassword, path});
    EXPECT_EQ(json.contains(QStringLiteral("\"ownerpasswordmatched\": true")), c.ownerPassword.isEmpty()) << json.toStdString();

    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    // isLocked depends only on the open password; the restrictions-only case opens unlocked.
    EXPECT_EQ(reopened->isLocked(), !c.userPassword.isEmpty());
    if (!c.userPassword.isEmpty()) {
        // A wrong password must fail before the right one succeeds.
        EXPECT_FALSE(reopened->unlock(QStringLiteral("wrong")));
        EXPECT_TRUE(reopened->unlock(c.userPassword));
    }
    // Pages, rotation, annotation, outline and title must all survive encryption, and the
    // permissions read back as they were set.
    ASSERT_EQ(reopened->pageCount(), 3);
    EXPECT_EQ(reopened->pageAtIndex(1).rotation(), 90);
    EXPECT_EQ(reopened->pageAtIndex(0).annotations().size(), 1u);
    ASSERT_TRUE(reopened->outlineRoot().has_value());
    EXPECT_EQ(reopened->outlineRoot()->children.at(0).label, QStringLiteral("Chapter"));
    EXPECT_EQ(reopened->documentAttributes().title, QStringLiteral("Quarterly Report"));
    EXPECT_EQ(reopened->allowsPrinting(), c.allowPrinting);
    EXPECT_EQ(reopened->allowsCopying(), c.allowCopying);
    // The source is not changed.
    EXPECT_FALSE(document->isEncrypted());
}

// The four cases cover everything allowed, printing withheld, non-ASCII open and owner passwords
// with copying withheld, and restrictions with no password at all; the lambda names each instance
// by its name field.
INSTANTIATE_TEST_SUITE_P(
    PDFExportEngine, EncryptedCopy,
    ::testing::Values(EncryptionCase{"everythingAllowed", QStringLiteral("secret"), QString(), true, true},
                      EncryptionCase{"printingWithheld", QStringLiteral("secret"), QString(), false, true},
                      EncryptionCase{"nonAsciiPasswords", QStringLiteral("p\u00E4ssw\u00F6rd\u2014\u65E5\u672C"),
                                     QStringLiteral("\u00D8wner"), true, false},
                      EncryptionCase{"restrictionsWithoutOpenPassword", QString(), QString(), false, false}),
    [](const ::testing::TestParamInfo<EncryptionCase>& info) { return std::string(info.param.name); });

TEST(PDFExportEngine, NoPasswordsAndNothingWithheldGivesAPlainCopy)
{
    auto document = richDocument();
    // With no password and nothing withheld, encryptedPDFData gives a copy without encryption
    // rather than one encrypted with empty passwords.
    const QByteArray bytes = PDFExportEngine::encryptedPDFData(*document, QString(), QString(), true, true);
    auto copy = PDFDocument::fromData(bytes);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEncrypted());
    EXPECT_EQ(copy->pageCount(), 3);
}

TEST(PDFExportEngine, UnusablePasswordFailsWithoutWritingAnything)
{
    auto document = richDocument();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("secured.pdf"));
    try {
        // 200 characters exceed the 127-byte limit that the error's cause names.
        PDFExportEngine::saveEncryptedPDF(*document, path, QString(200, QLatin1Char('x')), QString(), true, true);
        FAIL() << "expected an error";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.kind(), PDFEngineError::Kind::exportFailed);
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Failed to generate PDF output data."));
        EXPECT_EQ(error.cause(), QStringLiteral("Passwords may be at most 127 bytes long."));
    }
    // The folder must stay empty: no partial file is left when the password is refused.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(PDFExportEngine, CompressionRedrawsEveryPageAsOneJpegAndKeepsTheTitle)
{
    auto document = richDocument();
    std::vector<std::pair<int, int>> progress;
    std::mutex mutex;
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    // compress renders each page into one JPEG and builds a new PDF from the images; the progress
    // callback receives a 1-based page number and the page count, and the mutex keeps calls from
    // more than one thread from racing on the vector.
    const CompressionResult result = PDFExportEngine::compress(snapshot, CompressionPreset::balanced, [&](int page, int count) {
        const std::lock_guard lock(mutex);
        progress.emplace_back(page, count);
    });
    // Progress must arrive once per page, in page order.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    // The size of the document's saved form, whatever form the snapshot takes.
    EXPECT_EQ(result.originalBytes, document->dataRepresentation().size());
    EXPECT_EQ(result.compressedBytes, result.data.size());
    // Compressing a snapshot gives only bytes; result.document stays null, unlike the overload
    // that takes a document.
    EXPECT_EQ(result.document, nullptr);

    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("compressed.pdf")), result.data);
    const auto images = listImages(path);
    ASSERT_EQ(images.size(), 3u);
    // The balanced preset renders at 150 dpi: a 612 × 792 pt Letter page gives 612 / 72 × 150 =
    // 1275 by 792 / 72 × 150 = 1650 pixels, and page 2's quarter turn is drawn into its image, so
    // its width and height are swapped.
    const int expected[3][2] = {{1275, 1650}, {1650, 1275}, {1275, 1650}};
    for (size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].page, static_cast<int>(i) + 1);
        EXPECT_EQ(images[i].width, expected[i][0]);
        EXPECT_EQ(images[i].height, expected[i][1]);
        EXPECT_EQ(images[i].encoding, QStringLiteral("jpeg"));
    }
    EXPECT_TRUE(pdfinfo(path).contains(QRegularExpression(QStringLiteral("Title:\\s+Quarterly Report"))));

    auto compressed = PDFDocument::fromData(result.data);
    ASSERT_TRUE(compressed);
    // With the rotation drawn in, the page reads 0 and is 792 wide by 612 high; since each page is
    // only an image, annotations, text and outline are gone.
    EXPECT_EQ(compressed->pageAtIndex(1).rotation(), 0);
    EXPECT_EQ(compressed->pageAtIndex(1).boundsForBox().size(), QSizeF(792, 612));
    EXPECT_TRUE(compressed->pageAtIndex(0).annotations().empty());
    EXPECT_TRUE(compressed->pageAtIndex(0).string().trimmed().isEmpty());
    EXPECT_FALSE(compressed->outlineRoot().has_value());

    // One page at a time gives the same pages.
    const CompressionResult sequential = PDFExportEngine::compress(snapshot, CompressionPreset::balanced, {}, 1);
    EXPECT_EQ(PDFDocument::fromData(sequential.data)->pageCount(), 3);
}

TEST(PDFExportEngine, CompressionOfADocumentOpensTheResultOnTheCallingThread)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Small"}}));
    // The overload that takes a document opens the compressed result itself and returns it in
    // result.document.
    const CompressionResult result = PDFExportEngine::compress(*document, CompressionPreset::emailCompact);
    ASSERT_TRUE(result.document);
    // Unchanged since it was read, the document is compressed from its file; the original size is
    // still that of its saved form.
    ASSERT_TRUE(PDFDocumentSnapshot::capture(*document).isUnchangedFile());
    EXPECT_EQ(result.originalBytes, document->dataRepresentation().size());
    EXPECT_EQ(result.document->pageCount(), 1);
    // Exported at 72 dpi, one pixel per point, the compressed Letter page is 612 × 792 pixels.
    EXPECT_EQ(QImage::fromData(PDFExportEngine::exportPageAsImageData(result.document->pageAtIndex(0), ImageExportFormat::png, 72)).size(),
              QSize(612, 792));
}

TEST(PDFExportEngine, CompressionOfACroppedPageKeepsTheMediaBoxAndTheContentInPlace)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Cropped content stays put", "Second line of the page"}}));
    PDFPage page = document->pageAtIndex(0);
    // The crop box is set smaller than the page, yet the 72-dpi render is still 612 × 792, as the
    // assertion below checks.
    page.setBoundsForBox(QRectF(40, 300, 400, 460), PDFDisplayBox::cropBox);
    const QImage before = VisionOCREngine::renderPageToImage(page, 72);
    ASSERT_EQ(before.size(), QSize(612, 792));

    const CompressionResult result = PDFExportEngine::compress(*document, CompressionPreset::highClarity);
    const PDFPage compressed = result.document->pageAtIndex(0);
    // Compression keeps the full media box, so the page keeps its size instead of shrinking to the
    // crop box.
    EXPECT_EQ(compressed.boundsForBox().size(), QSizeF(612, 792));
    const ImageDifference difference = compareImages(before, VisionOCREngine::renderPageToImage(compressed, 72));
    // The thresholds allow small differences from JPEG encoding but not content that has moved or
    // been scaled.
    EXPECT_LT(difference.mean, 4);
    EXPECT_LT(difference.strongShare, 0.01);
}

TEST(PDFExportEngine, CompressionFailsForNoPagesAndForPagesThatCannotBeRasterised)
{
    PDFDocument empty;
    // A document with no pages has nothing to render and throws.
    EXPECT_THROW(PDFExportEngine::compress(empty, CompressionPreset::balanced), PDFEngineError);

    PDFDocument huge;
    huge.insertBlankPage(0, QSizeF(612, 792));
    huge.insertBlankPage(1, QSizeF(14400, 14400)); // 200 inches square: 400 megapixels at 150 dpi
    try {
        // The 14400 pt page would need 30000 pixels a side at 150 dpi; compress refuses it with
        // exportFailed instead of rendering it.
        PDFExportEngine::compress(huge, CompressionPreset::balanced);
        FAIL() << "expected an error";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.kind(), PDFEngineError::Kind::exportFailed);
    }
}

TEST(PDFExportEngine, StrippedMetadataLeavesNothingBehindInTheSavedFile)
{
    // Both with a title and without one: stripping keeps a title that exists and leaves none when
    // there was none, while author, keywords, dates, other keys and the XMP stream are all
    // removed.
    for (const QString& title : {QStringLiteral("Keep This Title"), QString()}) {
        auto document = PDFDocument::fromData(pdfWithPrivateMetadata(title));
        ASSERT_TRUE(document);
        ASSERT_EQ(document->documentAttributes().author, QStringLiteral("Jane Secretagent"));
        ASSERT_TRUE(document->hasXMPMetadata()) << "the fixture should carry XMP";

        PDFExportEngine::stripPrivateMetadata(*document);
        const PDFDocumentAttributes stripped = document->documentAttributes();
        // A missing title stays absent instead of becoming an empty string.
        EXPECT_EQ(stripped.title, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
        EXPECT_EQ(stripped.author, QString());
        EXPECT_EQ(stripped.keywords, QStringList());
        EXPECT_FALSE(stripped.creationDate.has_value());
        EXPECT_TRUE(stripped.otherEntries.isEmpty());
        EXPECT_FALSE(document->hasXMPMetadata());

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("stripped.pdf"));
        ASSERT_NO_THROW(document->write(path));
        const QString info = pdfinfo(path);
        // The pattern matches only an Author line with visible text after it, so an empty Author
        // line passes.
        EXPECT_FALSE(info.contains(QRegularExpression(QStringLiteral("Author:[ \\t]*\\S")))) << info.toStdString();
        EXPECT_FALSE(info.contains(QStringLiteral("CreationDate"))) << info.toStdString();
        EXPECT_FALSE(info.contains(QStringLiteral("ModDate"))) << info.toStdString();
        EXPECT_EQ(info.contains(QStringLiteral("Keep This Title")), !title.isEmpty());
        // pdfinfo -meta prints the document's XMP stream; empty output means none remains.
        EXPECT_TRUE(pdfinfo(path, {QStringLiteral("-meta")}).trimmed().isEmpty());
        // qpdf --qdf with object streams disabled writes every object as readable text to standard
        // output ("-"), so the raw search also finds strings that compressed or packed objects
        // would hide.
        const QString raw = runTool(qpdf, {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, QStringLiteral("-")});
        for (const QString& gone : {QStringLiteral("Secretagent"), QStringLiteral("Merger"), QStringLiteral("Acme Hidden"),
                                    QStringLiteral("Internal Tool"), QStringLiteral("x:xmpmeta")})
            EXPECT_FALSE(raw.contains(gone)) << gone.toStdString();
    }
}

namespace {

// An XMP packet that names `creator` as the author.
QByteArray xmpNaming(const QByteArray& creator)
{
    return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
           "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:creator><rdf:Seq><rdf:li>"
        + creator + "</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// The packets' authors, one for each kind of object another program leaves XMP on.
const QStringList embeddedCreators = {QStringLiteral("Catalog Creator"), QStringLiteral("Page Creator"),
                                      QStringLiteral("Image Creator"), QStringLiteral("Form Creator"),
                                      QStringLiteral("Look Creator"), QStringLiteral("Font Creator")};

// One page as an illustration program saves it: XMP on the catalog, the page, an image, a form, an
// annotation's look and a font, and its private data (/PieceInfo) on the page and the form.
QByteArray pdfWithEmbeddedMetadata()
{
    // The content draws the image, the form and a line of text, so a render shows whether
    // stripping touched anything that is drawn.
    const QByteArray content = "q 60 0 0 60 20 20 cm /Im1 Do Q /Fm1 Do BT /F1 12 Tf 20 170 Td (Visible words) Tj ET";
    // The references assume objects numbered from 1 in list order: 9 is the private stream, 10 to
    // 13 are the catalog, page, image and form packets, 14 is the annotation's look, 15 the font
    // packet and 16 the look's packet.
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /Metadata 10 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Metadata 11 0 R /Annots [7 0 R]"
        " /Resources << /XObject << /Im1 5 0 R /Fm1 6 0 R >> /Font << /F1 8 0 R >> >>"
        " /PieceInfo << /Illustrator << /LastModified (D:20200101000000Z) /Private 9 0 R >> >> /LastModified (D:20200101000000Z) >>",
        streamObject("", content),
        streamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Metadata 12 0 R",
                     QByteArray(1, '\0')),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Metadata 13 0 R"
                     " /PieceInfo << /Illustrator << /Private 9 0 R >> >>",
                     "0 0 1 rg 100 20 60 60 re f"),
        "<< /Type /Annot /Subtype /Square /Rect [20 100 80 140] /AP << /N 14 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica"
        " /Flags 32 /Metadata 15 0 R >> >>",
        streamObject("", "Private illustration data: Secret Plan"),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Catalog Creator")),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Page Creator")),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Image Creator")),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Form Creator")),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 60 40] /Metadata 16 0 R", "1 0 0 rg 0 0 60 40 re f"),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Font Creator")),
        streamObject("/Type /Metadata /Subtype /XML", xmpNaming("Look Creator")),
    });
}

} // namespace

// Stripping takes every XMP packet out of the file, wherever another program left one, and the
// applications' private data; the page looks as it did, and undo puts everything back.
TEST(PDFExportEngine, StrippingRemovesEveryXMPPacketAndThePrivateData)
{
    QTemporaryDir folder;
    // Writes the document, checks the file with qpdf and returns its path.
    const auto saved = [&](const PDFDocument& document, const QString& name) {
        const QString path = folder.filePath(name);
        EXPECT_NO_THROW(document.write(path));
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
        return path;
    };
    const QString original = folder.filePath(QStringLiteral("original.pdf"));
    ASSERT_FALSE(writeFile(original, pdfWithEmbeddedMetadata()).isEmpty());
    // exiftool -a -ee also reads duplicate and embedded metadata; the assertion shows the
    // fixture's page packet is visible to it before stripping.
    const QString everything = runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-ee"), original});
    ASSERT_TRUE(everything.contains(QStringLiteral("Page Creator"))) << "exiftool should read the page's XMP";

    auto document = PDFDocument::openFile(original);
    ASSERT_TRUE(document);
    const QImage before = VisionOCREngine::renderPageToImage(document->pageAtIndex(0), 72);
    // recordEdit runs the strip as one undoable edit and returns its id; a nonzero id means an
    // edit was recorded, and revertEdit undoes it later.
    const quint64 strip = document->recordEdit([&] { PDFExportEngine::stripPrivateMetadata(*document); });
    ASSERT_NE(strip, 0u);

    const QString stripped = saved(*document, QStringLiteral("stripped.pdf"));
    const QString exif = runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-ee"), QStringLiteral("-G1"), stripped});
    const QString raw = rawObjects(stripped);
    for (const QString& creator : embeddedCreators) {
        EXPECT_FALSE(exif.contains(creator)) << creator.toStdString() << "\n" << exif.toStdString();
        EXPECT_FALSE(raw.contains(creator)) << creator.toStdString();
    }
    // Besides the authors, no XMP packet, /Metadata key, /PieceInfo entry or /LastModified, and
    // none of the private stream's contents, may remain.
    for (const QString& gone : {QStringLiteral("x:xmpmeta"), QStringLiteral("/Metadata"), QStringLiteral("/PieceInfo"),
                                QStringLiteral("/LastModified"), QStringLiteral("Secret Plan")})
        EXPECT_FALSE(raw.contains(gone)) << gone.toStdString();
    // mutool reads the page through the trailer path on its own, apart from qpdf, to confirm the
    // page dictionary lost its /PieceInfo.
    const QString show = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), stripped, QStringLiteral("trailer/Root/Pages/Kids/1")});
    EXPECT_TRUE(show.contains(QStringLiteral("/Type /Page"))) << show.toStdString();
    EXPECT_FALSE(show.contains(QStringLiteral("PieceInfo"))) << show.toStdString();
    // The page itself is untouched: its image, form, text and the annotation's look still draw.
    const auto reopened = PDFDocument::openFile(stripped);
    ASSERT_TRUE(reopened);
    // Exact equality: stripping must leave what is drawn the same pixel for pixel.
    EXPECT_EQ(VisionOCREngine::renderPageToImage(reopened->pageAtIndex(0), 72), before);
    EXPECT_TRUE(reopened->pageAtIndex(0).string().contains(QStringLiteral("Visible words")));

    // Reverting the recorded edit must bring every packet and the private stream back into the
    // next saved file.
    ASSERT_NO_THROW(document->revertEdit(strip));
    const QString restored = rawObjects(saved(*document, QStringLiteral("restored.pdf")));
    for (const QString& creator : embeddedCreators)
        EXPECT_TRUE(restored.contains(creator)) << creator.toStdString();
    EXPECT_TRUE(restored.contains(QStringLiteral("Secret Plan")));
}

TEST(PDFExportEngine, PageImagesHaveThePixelSizeOfTheirResolution)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Picture me"}}));
    const PDFPage page = document->pageAtIndex(0);
    struct Case {
        double dpi;
        QSize size;
    };
    // Pixel size is the page size in points times dpi / 72: Letter at 144 dpi gives 1224 × 1584,
    // and at 300 dpi 2550 × 3300, in both PNG and JPEG.
    for (const Case& c : {Case{144, QSize(1224, 1584)}, Case{216, QSize(1836, 2376)}, Case{300, QSize(2550, 3300)}}) {
        for (ImageExportFormat format : {ImageExportFormat::png, ImageExportFormat::jpg}) {
            QByteArray bytes = PDFExportEngine::exportPageAsImageData(page, format, c.dpi);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer);
            EXPECT_EQ(reader.format(), format == ImageExportFormat::png ? QByteArray("png") : QByteArray("jpeg"));
            EXPECT_EQ(reader.size(), c.size) << c.dpi;
        }
    }
    PDFDocument huge;
    const PDFPage hugePage = huge.insertBlankPage(0, QSizeF(14400, 14400));
    // A 14400 pt page at 300 dpi would be 60000 pixels a side, so the export throws instead of
    // rendering.
    EXPECT_THROW(PDFExportEngine::exportPageAsImageData(hugePage, ImageExportFormat::png, 300), PDFEngineError);
}

TEST(PDFExportEngine, PageImageFilesAreNamedByPageInPageOrder)
{
    PDFDocument document;
    for (int i = 0; i < 5; ++i)
        document.insertBlankPage(i, QSizeF(612, 792));
    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("Q3-Report-Page-004.jpg")), "old bytes");
    // Invalid and repeated indices are dropped and files are written in page order with 1-based
    // numbers: {3, 1, 1, 99, -1} writes pages 2 and 4; the "/" in the base name becomes "-", so no
    // subfolder is made.
    const QStringList written = PDFExportEngine::exportPagesAsImages(document, {3, 1, 1, 99, -1}, folder.path(),
                                                                     QStringLiteral("Q3/Report"), ImageExportFormat::jpg, 72);
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(QFileInfo(written[0]).fileName(), QStringLiteral("Q3-Report-Page-002.jpg"));
    EXPECT_EQ(QFileInfo(written[1]).fileName(), QStringLiteral("Q3-Report-Page-004.jpg"));
    // The existing Page-004 file is overwritten with a real 612 × 792 image at 72 dpi, and the
    // folder still holds only two files.
    EXPECT_EQ(QImage(written[1]).size(), QSize(612, 792));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    try {
        // No valid index among five pages throws the emptySelection text and writes nothing.
        PDFExportEngine::exportPagesAsImages(document, {5, 99, -1}, folder.path(), QStringLiteral("None"), ImageExportFormat::png, 72);
        FAIL() << "expected an error";
    } catch (const PDFEngineError& error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Please select at least one page."));
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 2);

    // A folder that does not exist makes writing fail with ImageWriteError.
    EXPECT_THROW(PDFExportEngine::exportPagesAsImages(document, {0}, folder.filePath(QStringLiteral("missing/folder")),
                                                      QStringLiteral("Report"), ImageExportFormat::png, 72),
                 ImageWriteError);
}

TEST(PDFExportEngine, PageNumbersArePaddedToThreeDigitsButNeverCut)
{
    PDFDocument document;
    for (int i = 0; i < 1000; ++i)
        document.insertBlankPage(i, QSizeF(72, 72));
    QTemporaryDir folder;
    // Numbers are zero-padded to three digits, but page 1000 keeps all four; "%1" in the base name
    // stays literal and is not treated as a placeholder.
    const QStringList written = PDFExportEngine::exportPagesAsImages(document, {999, 0, 41}, folder.path(),
                                                                     QStringLiteral("Big %1 Book"), ImageExportFormat::png, 72);
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(QFileInfo(written[0]).fileName(), QStringLiteral("Big %1 Book-Page-001.png"));
    EXPECT_EQ(QFileInfo(written[1]).fileName(), QStringLiteral("Big %1 Book-Page-042.png"));
    EXPECT_EQ(QFileInfo(written[2]).fileName(), QStringLiteral("Big %1 Book-Page-1000.png"));
}

TEST(PDFExportEngine, PageImagesMadeOnEveryCoreAreThoseOfThePagesOneByOne)
{
    auto document = richDocument();
    // Nine blank pages of different heights give twelve pages of mixed sizes to spread over the
    // workers; each file must match that page exported alone.
    for (int i = 0; i < 9; ++i)
        document->insertBlankPage(document->pageCount(), QSizeF(300, 200 + 10 * i));
    std::vector<int> all;
    for (int i = 0; i < document->pageCount(); ++i)
        all.push_back(i);
    for (const ImageExportFormat format : {ImageExportFormat::png, ImageExportFormat::jpg}) {
        QTemporaryDir folder;
        const QStringList written = PDFExportEngine::exportPagesAsImages(*document, all, folder.path(), QStringLiteral("Rich"), format, 60);
        ASSERT_EQ(written.size(), document->pageCount());
        for (int i = 0; i < document->pageCount(); ++i) {
            SCOPED_TRACE(written[i].toStdString());
            const QByteArray alone = PDFExportEngine::exportPageAsImageData(document->pageAtIndex(i), format, 60);
            const QByteArray file = readFile(written[i]);
            // JPEG bytes must be identical; PNG is compared by pixels after conversion, so
            // differences in encoding don't count.
            if (format == ImageExportFormat::jpg) {
                EXPECT_EQ(file, alone);
                continue;
            }
            const QImage image = QImage::fromData(file, "PNG");
            EXPECT_FALSE(image.hasAlphaChannel());
            // The PNG must carry its resolution: 60 dpi is 60 / 0.0254 ≈ 2362 dots per metre.
            EXPECT_EQ(image.dotsPerMeterX(), qRound(60 / 0.0254));
            EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), QImage::fromData(alone, "PNG").convertToFormat(QImage::Format_RGB32));
        }
        // Letter size at 60 dpi.
        const QImage first(written[0]);
        // 612 × 60 / 72 = 510 and 792 × 60 / 72 = 660.
        EXPECT_EQ(first.size(), QSize(510, 660));
    }
}
