/*
 * Tests DocumentMetadata: `extract` reads a PDFDocument's text attributes plus page count, file
 * size, version and encryption into one flat value, and `apply` writes edits back, compared
 * against the value first shown. Each test builds a small PDF with makeTextPDF or assemblePDF and
 * sets PDFDocumentAttributes. It then extracts, edits fields and applies. Finally it checks
 * `documentAttributes()` or, through pdfinfo on a saved copy, what the file itself holds. Keywords
 * travel as one comma-separated line and are stored as a list. Empty creator and producer are
 * expected to vanish rather than be written as empty. The file size text must match
 * ByteCountFormatter's decimal file style.
 */
#include "Models/ByteCountFormatter.h"
#include "Models/DocumentMetadata.h"
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Every test document starts as the same one-page text PDF, so pageCount is known to be 1. It then
// gets the given attributes, so an empty set gives a document whose attributes the later isEmpty
// checks expect to be empty.
std::shared_ptr<PDFDocument> documentWithAttributes(const PDFDocumentAttributes& attributes)
{
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Quarterly report")}}));
    document->setDocumentAttributes(attributes);
    return document;
}

// The Info entries as pdfinfo reports them for the document saved to a file.
QString pdfinfoOf(const PDFDocument& document, QTemporaryDir& folder)
{
    // The check goes through dataRepresentation and a real file so it sees what any reader of the
    // saved PDF would see, not the in-memory attributes. The caller's QTemporaryDir must stay
    // alive while pdfinfo runs; it deletes the file when it goes out of scope.
    const QString path = writeFile(folder.filePath(QStringLiteral("metadata.pdf")), document.dataRepresentation());
    return runTool(QStringLiteral("pdfinfo"), {path});
}

} // namespace

TEST(DocumentMetadata, ExtractsTheTextFieldsAndTheDocumentFacts)
{
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly report");
    attributes.author = QStringLiteral("Tovik Quillem");
    attributes.subject = QStringLiteral("Numbers");
    attributes.keywords = QStringList{QStringLiteral("PDFKit"), QStringLiteral("Vision OCR"), QStringLiteral("Redaction")};
    attributes.creator = QStringLiteral("Writer");
    attributes.producer = QStringLiteral("Press");
    auto document = documentWithAttributes(attributes);

    // The second argument is not measured from the document but passed through: 48'500 comes back
    // unchanged as fileSizeBytes.
    const DocumentMetadata metadata = DocumentMetadata::extract(*document, 48'500);
    EXPECT_EQ(metadata.title, QStringLiteral("Quarterly report"));
    EXPECT_EQ(metadata.author, QStringLiteral("Tovik Quillem"));
    EXPECT_EQ(metadata.subject, QStringLiteral("Numbers"));
    // The three stored keywords come back joined with a comma and one space, as a single editable
    // line.
    EXPECT_EQ(metadata.keywords, QStringLiteral("PDFKit, Vision OCR, Redaction"));
    EXPECT_EQ(metadata.creator, QStringLiteral("Writer"));
    EXPECT_EQ(metadata.producer, QStringLiteral("Press"));
    EXPECT_EQ(metadata.pageCount, 1);
    EXPECT_EQ(metadata.fileSizeBytes, 48'500);
    // The version is expected as major.minor taken from the document itself, so the test holds
    // whatever version the writer chose.
    EXPECT_EQ(metadata.pdfVersion, QStringLiteral("%1.%2").arg(document->majorVersion()).arg(document->minorVersion()));
    EXPECT_FALSE(metadata.isEncrypted);

    // Applying the line read (as a change from nothing) gives back the same three keywords.
    metadata.apply(*document, DocumentMetadata());
    EXPECT_EQ(document->documentAttributes().keywords, attributes.keywords);
}

TEST(DocumentMetadata, ApplyWritesKeywordsAsCleanListAndDropsEmptyCreatorAndProducer)
{
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Old title");
    attributes.creator = QStringLiteral("Old creator");
    attributes.producer = QStringLiteral("Old producer");
    attributes.creationDate = QDateTime(QDate(2024, 3, 5), QTime(9, 30, 15), Qt::UTC);
    attributes.modificationDate = QDateTime(QDate(2025, 1, 2), QTime(17, 0, 0), Qt::UTC);
    attributes.otherEntries.insert(QStringLiteral("Company"), QStringLiteral("Quorvane"));
    auto document = documentWithAttributes(attributes);

    // `shown` is the baseline the edit is compared against; apply writes only the fields of
    // `metadata` that differ from it.
    const DocumentMetadata shown = DocumentMetadata::extract(*document, 0);
    DocumentMetadata metadata = shown;
    metadata.title = QString();
    metadata.author = QStringLiteral("Tovik Quillem");
    // The padding around each piece and the blank pieces between doubled commas must be dropped,
    // leaving exactly alpha, beta, gamma.
    metadata.keywords = QStringLiteral(" alpha, , beta ,,gamma ");
    // Empty creator and producer must remove those entries outright, while the emptied title is
    // written as an empty string; the expectations below tell the two apart.
    metadata.creator = QString();
    metadata.producer = QString();
    metadata.apply(*document, shown);

    const PDFDocumentAttributes written = document->documentAttributes();
    EXPECT_EQ(written.title, QString());
    EXPECT_EQ(written.author, QStringLiteral("Tovik Quillem"));
    EXPECT_FALSE(written.subject.has_value()) << "a field left as it was is not written";
    EXPECT_EQ(written.keywords, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    EXPECT_FALSE(written.creator.has_value());
    EXPECT_FALSE(written.producer.has_value());
    // Dates and extra Info entries are not fields of DocumentMetadata, so apply must leave them
    // exactly as they were.
    EXPECT_EQ(written.creationDate, attributes.creationDate);
    EXPECT_EQ(written.modificationDate, attributes.modificationDate);
    EXPECT_EQ(written.otherEntries.value(QStringLiteral("Company")), QStringLiteral("Quorvane"));

    QTemporaryDir folder;
    const QString info = pdfinfoOf(*document, folder);
    // pdfinfo pads each label to a fixed column, so the exact run of spaces is part of the
    // expected text.
    EXPECT_TRUE(info.contains(QStringLiteral("Keywords:        alpha, beta, gamma\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Author:          Tovik Quillem\n"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Creator:"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Producer:"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("CreationDate:"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("ModDate:"))) << info.toStdString();
}

TEST(DocumentMetadata, KeywordLinesSplitAtEveryComma)
{
    struct Case {
        QString line;
        QStringList stored;
    };
    // One case per rule: blanks and doubled commas vanish, a line of only separators stores an
    // empty list, a comma inside a phrase always splits it in two, and tabs and newlines are
    // trimmed like spaces.
    const Case cases[] = {
        {QStringLiteral(" alpha, , beta ,,gamma "), {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}},
        {QStringLiteral(" , ,, "), {}},
        {QStringLiteral("one keyword, with a comma"), {QStringLiteral("one keyword"), QStringLiteral("with a comma")}},
        {QStringLiteral("\ttabbed\n,\nlines\t"), {QStringLiteral("tabbed"), QStringLiteral("lines")}},
    };
    // Each case starts from a fresh empty document with an empty DocumentMetadata as baseline, so
    // the keyword line always differs and is always written.
    for (const Case& c : cases) {
        auto document = documentWithAttributes({});
        DocumentMetadata metadata;
        metadata.keywords = c.line;
        metadata.apply(*document, DocumentMetadata());
        EXPECT_EQ(document->documentAttributes().keywords, c.stored) << c.line.toStdString();
    }
}

TEST(DocumentMetadata, DocumentWithoutAttributesExtractsEmptyAndAnUnchangedValueWritesNothing)
{
    auto document = documentWithAttributes({});
    const DocumentMetadata metadata = DocumentMetadata::extract(*document, 10);
    for (const QString& field : {metadata.title, metadata.author, metadata.subject, metadata.keywords, metadata.creator, metadata.producer})
        EXPECT_TRUE(field.isEmpty());
    // The test expects recordEdit to return 0 when the closure changed nothing, so applying a
    // value against itself must touch no attribute at all.
    const quint64 edit = document->recordEdit([&] { metadata.apply(*document, metadata); });
    EXPECT_EQ(edit, 0u) << "nothing changed";
    EXPECT_TRUE(document->documentAttributes().isEmpty());

    // Only the edited field is written.
    DocumentMetadata edited = metadata;
    edited.subject = QStringLiteral("Only this");
    // Against the unedited baseline only subject differs, so subject is the only entry that may
    // appear.
    edited.apply(*document, metadata);
    PDFDocumentAttributes expected;
    expected.subject = QStringLiteral("Only this");
    const PDFDocumentAttributes written = document->documentAttributes();
    EXPECT_EQ(written.subject, expected.subject);
    // Each attribute is optional; testing it as a bool is true only when the entry was written.
    EXPECT_FALSE(written.title || written.author || written.keywords || written.creator || written.producer);
}

TEST(DocumentMetadata, EncryptedDocumentAndVersionAreReported)
{
    auto source = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Secret")}}));
    PDFWriteOptions options;
    options.encrypt = true;
    options.userPassword = QStringLiteral("open");
    options.ownerPassword = QStringLiteral("owner");
    // The text PDF is re-saved encrypted and reopened from those bytes, so the new document is
    // read as an encrypted file.
    auto encrypted = PDFDocument::fromData(source->dataRepresentation(options));
    ASSERT_TRUE(encrypted);
    // Extraction needs the document unlocked with the user password; isEncrypted is still expected
    // true afterwards.
    ASSERT_TRUE(encrypted->unlock(QStringLiteral("open")));
    const DocumentMetadata metadata = DocumentMetadata::extract(*encrypted, 1);
    EXPECT_TRUE(metadata.isEncrypted);
    EXPECT_EQ(metadata.pageCount, 1);
    EXPECT_EQ(metadata.pdfVersion, QStringLiteral("%1.%2").arg(encrypted->majorVersion()).arg(encrypted->minorVersion()));
    // The test fixes only the major.minor form, not a particular number, since the version comes
    // from the encrypted copy.
    EXPECT_TRUE(metadata.pdfVersion.contains(QLatin1Char('.')));
}

TEST(DocumentMetadata, ValuesDifferingOnlyInFileSizeAreNotEqual)
{
    DocumentMetadata a;
    a.title = QStringLiteral("Same");
    DocumentMetadata b = a;
    EXPECT_EQ(a, b);
    // fileSizeBytes takes part in equality, so two values that differ only in size compare
    // unequal.
    b.fileSizeBytes = 1;
    EXPECT_NE(a, b);
}

TEST(DocumentMetadata, FileSizeIsShownInDecimalFileStyle)
{
    // Decimal units at steps of 1000, rounded: 48'500 shows as 49 KB, 999'999 rounds up to 1 MB
    // rather than 1000 KB, and 1'234'567 keeps one decimal as 1.2 MB. Zero has its own wording,
    // and a single byte is singular.
    const std::pair<qint64, const char*> cases[] = {
        {0, "Zero KB"},           {1, "1 byte"},           {999, "999 bytes"},        {1000, "1 KB"},
        {48'500, "49 KB"},        {999'499, "999 KB"},     {999'999, "1 MB"},         {1'234'567, "1.2 MB"},
        {2'000'000, "2 MB"},      {3'250'000'000, "3.25 GB"}, {1'500'000'000'000, "1.5 TB"},
    };
    for (const auto& [bytes, text] : cases) {
        DocumentMetadata metadata;
        metadata.fileSizeBytes = bytes;
        EXPECT_EQ(metadata.formattedFileSize(), QString::fromLatin1(text)) << bytes;
        // The model's own text and the shared formatter must give the same string for every size.
        EXPECT_EQ(ByteCountFormatter::fileStyle(bytes), QString::fromLatin1(text)) << bytes;
    }
}

// Keywords another program stored as "alpha,beta" show as stored, and stay so in the file when the
// properties are saved with other fields changed.
TEST(DocumentMetadata, KeywordsShowAndStayAsStored)
{
    // Object 4 is named as the Info dictionary, and its keywords have no space after the comma, a
    // spelling that apply's own ", " join would not produce.
    auto document = PDFDocument::fromData(assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>", "<< /Title (Report) /Keywords (alpha,beta) >>"},
        "/Info 4 0 R"));
    ASSERT_TRUE(document);
    const DocumentMetadata shown = DocumentMetadata::extract(*document, 0);
    EXPECT_EQ(shown.keywords, QStringLiteral("alpha,beta"));
    DocumentMetadata edited = shown;
    edited.title = QStringLiteral("Annual report");
    // Keywords are left as shown, so apply must not rewrite them; the checks below expect the
    // stored text unchanged in the file and on the next extract.
    edited.apply(*document, shown);
    QTemporaryDir folder;
    const QString info = pdfinfoOf(*document, folder);
    // A regular expression lets pdfinfo's padding after the label be any width.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Keywords:\\s+alpha,beta\\n")))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Annual report"))) << info.toStdString();
    EXPECT_EQ(DocumentMetadata::extract(*document, 0).keywords, QStringLiteral("alpha,beta"));
}
