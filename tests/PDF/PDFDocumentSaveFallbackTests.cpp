// A document that opens and shows its pages can be saved with its edits, even when some of its
// objects cannot be read.

#include "PDF/PDFDocument.h"
#include "Support/TestPDFs.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One page showing "Kept text", and the document information stored in a compressed object
// stream whose data is not what its filter says: the page opens and renders, the information
// cannot be read.
QByteArray fileWithUnreadableObjectStream()
{
    QByteArray pdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    const QByteArray content = "BT /F1 24 Tf 20 100 Td (Kept text) Tj ET";
    const std::vector<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /ObjStm /N 1 /First 4 /Filter /FlateDecode /Length 24 >>\nstream\nthis is not deflate data\nendstream",
    };
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(static_cast<qulonglong>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // A cross-reference stream: object 7 (the information) is the first object of stream 6.
    const qsizetype xref = pdf.size();
    QByteArray rows;
    const auto row = [&](int type, qint64 field2, int field3) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field2 >> shift) & 0xFF);
        rows += static_cast<char>((field3 >> 8) & 0xFF);
        rows += static_cast<char>(field3 & 0xFF);
    };
    row(0, 0, 65535);
    for (qsizetype offset : offsets)
        row(1, offset, 0);
    row(2, 6, 0);
    row(1, xref, 0);
    pdf += "8 0 obj\n<< /Type /XRef /Size 9 /W [1 4 2] /Root 1 0 R /Info 7 0 R /Length " + QByteArray::number(rows.size())
           + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

TEST(PDFDocumentSaveFallback, ADocumentWithUnreadableObjectsIsSavedWithItsEdits)
{
    auto document = PDFDocument::fromData(fileWithUnreadableObjectStream());
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->pageAtIndex(0).string().simplified(), QStringLiteral("Kept text"));
    document->insertBlankPage(1, QSizeF(300, 200));
    document->pageAtIndex(0).setRotation(90);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(document->write(path));
    int check = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &check);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified(), QStringLiteral("Kept text"));
    const QString info = runTool(QStringLiteral("pdfinfo"), {path});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2")))) << info.toStdString();
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->pageCount(), 2);
    EXPECT_EQ(reopened->pageAtIndex(0).rotation(), 90);
    EXPECT_FALSE(reopened->dataRepresentation().isEmpty());
}
