// Inputs found by fuzzing that once exhausted memory or escaped as exceptions.
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "PDF/PDFImageReader.h"
#include "Support/HandMadePDF.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

TEST(PDFBadInput, ImagePageRefusesAHeaderClaimingGigapixels)
{
    // 60 bytes of PNG whose header claims 32 x 10,223,640 pixels: decoding it took gigabytes.
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000020009c00180802000000143168"
                                               "63000000097048597300000ec400000ec401952b0e1b0000020e4944");
    PDFDocument document;
    EXPECT_THROW(document.insertImagePage(0, png, QSizeF(612, 792)), PDFError);
    EXPECT_EQ(document.pageCount(), 0);
}

TEST(PDFBadInput, ImageReaderRefusesAHeaderClaimingGigapixels)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000020009c00180802000000143168"
                                               "63000000097048597300000ec400000ec401952b0e1b0000020e4944");
    EXPECT_TRUE(PDFImageReader::read(png).isNull());
}

TEST(PDFBadInput, ImagePageAcceptsALargeRealisticScan)
{
    QImage scan(2550, 3300, QImage::Format_Grayscale8); // letter at 300 dpi
    scan.fill(200);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    scan.save(&buffer, "JPEG", 30);
    PDFDocument document;
    EXPECT_NO_THROW(document.insertImagePage(0, jpeg, QSizeF(612, 792)));
    EXPECT_EQ(document.pageCount(), 1);
}

TEST(PDFBadInput, TextOfAPageWhoseContentCannotBeReadIsEmpty)
{
    // Arrays nested deeper than the engine's error stack make text extraction fail.
    const QByteArray content = QByteArray("[").repeated(20000) + QByteArray("]").repeated(20000);
    const QByteArray pdf = assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                                        streamObject({}, content)});
    auto document = PDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);
    EXPECT_TRUE(page.string().isEmpty());
    EXPECT_TRUE(page.selectionForRect(QRectF(0, 0, 612, 792)).isEmpty());
    EXPECT_TRUE(page.selectionFromPoint(QPointF(0, 792), QPointF(612, 0)).isEmpty());
    EXPECT_TRUE(document->findString(QStringLiteral("x")).empty());
}

TEST(PDFBadInput, EditsSurviveTheEngineRepairingABrokenCrossReference)
{
    // Two pages; the cross-reference entry of the second page's content points at the wrong offset.
    // The engine rebuilds the table when it first meets that object, and a rebuild in the middle of
    // editing used to drop what had been changed in memory.
    const QByteArray helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    QByteArray pdf = assemblePDF({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 2 /Kids [3 0 R 5 0 R] >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + helvetica
                                      + " >> /Contents 4 0 R >>",
                                  streamObject({}, "BT /F1 24 Tf 72 700 Td (Alpha) Tj ET"),
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + helvetica
                                      + " >> /Contents 6 0 R >>",
                                  streamObject({}, "BT /F1 24 Tf 72 700 Td (Bravo) Tj ET")});
    const qsizetype entry = pdf.lastIndexOf(" 00000 n \n"); // object 6, the last entry
    pdf.replace(entry - 10, 10, "0000000020");
    auto document = PDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    document->removePageAtIndex(0);
    document->pageAtIndex(0).setRotation(90);
    ASSERT_EQ(document->pageCount(), 1);
    EXPECT_FALSE(document->pageAtIndex(0).render(0.5).isNull());
    EXPECT_EQ(document->pageAtIndex(0).string().trimmed(), QStringLiteral("Bravo"));
    EXPECT_EQ(document->pageCount(), 1);
    EXPECT_EQ(document->pageAtIndex(0).rotation(), 90);
    auto saved = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pageCount(), 1);
    EXPECT_EQ(saved->pageAtIndex(0).rotation(), 90);
}

TEST(PDFBadInput, AFileWithNegativeStreamLengthsCanBeSaved)
{
    // Readers find such a stream's end by its "endstream"; saving copied it by /Length and failed.
    for (const QByteArray& length : {QByteArray("-49"), QByteArray("/NotANumber"), QByteArray("99 0 R")}) {
        SCOPED_TRACE(length.constData());
        const QByteArray pdf = assemblePDF(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
             "/Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R >>",
             "<< /Length " + length + " >>\nstream\nBT /F1 24 Tf 72 700 Td (Hello damaged world) Tj ET\nendstream"});
        auto document = PDFDocument::fromData(pdf);
        ASSERT_TRUE(document);
        const QByteArray saved = document->dataRepresentation();
        ASSERT_FALSE(saved.isEmpty());
        auto reopened = PDFDocument::fromData(saved);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->pageAtIndex(0).string().trimmed(), QStringLiteral("Hello damaged world"));
    }
}

TEST(PDFBadInput, ReferencesToMissingObjectsNeverNameObjectsAddedLater)
{
    // The outline entry points at object 8, which the file lacks; object 8 is also the next number
    // the program gives a new object (here, the repaired page tree). The outline reader then took
    // the page tree for an outline entry and rewired it, and the page lost its place.
    const QByteArray pdf = assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>", "<< /Type /Pages /Count 5 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>", streamObject({}, "0 0 m 10 10 l S"),
         "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>",
         "<< /Title (One) /Parent 5 0 R /Dest [3 0 R /XYZ 0 792 null] /First 8 0 R /Last 8 0 R /Count 1 >>",
         "<< /Producer (test) >>"});
    auto document = PDFDocument::fromData(pdf);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 1);
    const auto outline = document->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->children.size(), 1u);
    EXPECT_EQ(outline->children[0].label, QStringLiteral("One"));
    EXPECT_TRUE(outline->children[0].children.empty());
    EXPECT_EQ(document->pageAtIndex(0).index(), 0);
    EXPECT_EQ(document->pageCount(), 1);
    auto saved = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pageCount(), 1);
}

TEST(PDFBadInput, DictionaryEntriesWithAnEmptyKeyDoNotBreakTheSavedFile)
{
    // "/" alone is an empty name. Written back before a value such as null, it became "/null", a key
    // without a value, and the saved file no longer opened.
    for (const QByteArray& entry : {QByteArray("/ 9 0 R"), QByteArray("/ null"), QByteArray("/\x00\x00 33 0 R", 10)}) {
        SCOPED_TRACE(entry.toHex().constData());
        const QByteArray pdf = assemblePDF({"<< /Type /Catalog /Pages 2 0 R " + entry + " >>",
                                            "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
        auto document = PDFDocument::fromData(pdf);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->pageCount(), 1);
        auto saved = PDFDocument::fromData(document->dataRepresentation());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->pageCount(), 1);
    }
}

TEST(PDFBadInput, DeletingAPageOfAnOutlineThatLoopsFinishes)
{
    // Entry 6 is its own parent's only child and the next of its child 7, which points back at it:
    // each walk of /First and /Next from one entry used to start over, without end.
    const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>";
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
    auto document = PDFDocument::fromData(assemblePDF(
        {catalog, "<< /Type /Pages /Count 2 /Kids [3 0 R 8 0 R] >>", page, streamObject({}, "0 0 m 9 9 l S"),
         "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
         "<< /Title (One) /Parent 5 0 R /Next 7 0 R /First 7 0 R /Last 7 0 R /Dest [3 0 R /Fit] >>",
         "<< /Title (Two) /Parent 6 0 R /Next 6 0 R /First 6 0 R /Last 6 0 R /Dest [8 0 R /Fit] >>", page}));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->pageCount(), 2);
    document->removePageAtIndex(0);
    EXPECT_EQ(document->pageCount(), 1);
    // "One" led to the deleted page and lost its destination; "Two" still leads to the page left.
    const std::optional<PDFOutline> outline = document->outlineRoot();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->children.size(), 1u);
    EXPECT_FALSE(outline->children[0].destination);
    ASSERT_EQ(outline->children[0].children.size(), 1u);
    ASSERT_TRUE(outline->children[0].children[0].destination);
    EXPECT_EQ(outline->children[0].children[0].destination->pageIndex, 0);
}

TEST(PDFBadInput, CopyingPagesWhoseFieldsAndLayersLoopFinishes)
{
    // The widget's field is its own grandparent; the layer panel's order holds itself; the radio
    // groups and locks are no arrays; the annotation list holds junk.
    const QByteArray pdf = assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /DR 5 >> /OCProperties << /OCGs [8 0 R 9] /D << /Order 10 0 R "
         "/OFF [8 0 R 8 0 R] /RBGroups 3 /Locked (no) >> >> >>",
         "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [5 0 R null 11 0 R 5 0 R] /Resources "
         "<< /Properties << /L 8 0 R >> >> >>",
         streamObject({}, "/OC /L BDC 0 0 m 10 10 l S EMC"),
         "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 0 10 10] >>",
         "<< /T (a) /FT /Tx /Parent 7 0 R /Kids [5 0 R] >>",
         "<< /T (b) /Parent 6 0 R /Kids [6 0 R] >>",
         "<< /Type /OCG /Name (Layer) >>",
         "7",
         "[(Label) 8 0 R 10 0 R]",
         "<< /Type /Annot /Subtype /Text /Rect [20 20 40 40] /Parent 11 0 R /Popup 11 0 R >>"});
    auto source = PDFDocument::fromData(pdf);
    ASSERT_TRUE(source);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto target = PDFDocument::fromData(pdf);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->insertPages(*source, 1), 1);
        EXPECT_EQ(target->insertPages(*source, {0, 0, 7}, 0), 2);
        PDFPage page = target->pageAtIndex(0);
        target->insertPage(page, 1);
        ASSERT_EQ(target->pageCount(), 5);
        // The original (fourth) lists its widget twice; each copy lists it once, and the note.
        std::vector<size_t> annotations;
        for (const PDFPage& each : target->pages())
            annotations.push_back(each.annotations().size());
        EXPECT_EQ(annotations, (std::vector<size_t>{2, 2, 2, 3, 2}));
        auto saved = PDFDocument::fromData(target->dataRepresentation());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->pageCount(), 5);
    }
}

TEST(PDFBadInput, DeletingAPageOfLoopingTreesFinishes)
{
    // Structure elements, name and number trees and fields that contain themselves, all pointing at page 1.
    const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /StructParents 0 ";
    auto document = PDFDocument::fromData(assemblePDF(
        {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /Names << /Dests 8 0 R >> /AcroForm << /Fields [9 0 R] /CO 3 >> >>",
         "<< /Type /Pages /Count 2 /Kids [3 0 R 11 0 R] >>", page + "/Annots [10 0 R] >>", streamObject({}, "0 0 m 9 9 l S"),
         "<< /Type /StructTreeRoot /K 6 0 R /ParentTree 7 0 R >>",
         "<< /Type /StructElem /S /P /Pg 3 0 R /K [0 6 0 R << /Type /MCR /Pg 3 0 R /MCID 1 >> << /Type /OBJR /Obj 10 0 R >>] >>",
         "<< /Nums [0 [6 0 R]] /Kids [7 0 R] >>", "<< /Names [(one) [3 0 R /Fit]] /Kids [8 0 R] >>",
         "<< /T (f) /FT /Tx /Kids [9 0 R 10 0 R] >>", "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [0 0 9 9] >>",
         page + ">>"}));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 2);
    document->removePageAtIndex(0);
    EXPECT_EQ(document->pageCount(), 1);
    auto saved = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pageCount(), 1);
}
