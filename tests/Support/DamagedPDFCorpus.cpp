/*
 * Builds in-memory PDF byte strings for robustness tests. Small helpers compose hand-written
 * objects through assemblePDF and streamObject, and richDocument builds a fuller file through
 * PDFDocument. damagedPDFCorpus cuts, rewrites or replaces these bytes to make named cases, each
 * paired with the outcome fromData is expected to give. crossReferenceLoopPDF writes two update
 * sections whose /Prev entries point at each other. Random bytes come from fixed seeds, so they
 * repeat from run to run.
 */
#include "Support/DamagedPDFCorpus.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace trelk::test {

namespace {

// The shared pieces refer to objects 2 and 3, so they fit lists given to assemblePDF in the order
// catalog, page tree, page, content stream.
const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray onePageTree = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
// The font is registered as F1, which every content stream here selects with "/F1 24 Tf".
const QByteArray helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";

// `extra` goes inside the page dictionary after the resources, and the parent is always object 2.
QByteArray pageWith(const QByteArray& extra, const QByteArray& mediaBox = "[0 0 612 792]")
{
    return "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << " + helvetica + " >> " + extra + " >>";
}

// A four-object, one-page file: the catalog, the tree, a page whose contents are object 4, and the
// stream holding `content`.
QByteArray simplePage(const QByteArray& content, const QByteArray& mediaBox = "[0 0 612 792]")
{
    return assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R", mediaBox), streamObject({}, content)});
}

QByteArray helloContent()
{
    return "BT /F1 24 Tf 72 700 Td (Hello damaged world) Tj ET";
}

// The same seed always gives the same bytes. Each case passes its own seed (1 to 10) so no two
// cases share garbage.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(random.bounded(256));
    return bytes;
}

// A realistic file: text pages from QPdfWriter, annotations, an image page, compressed streams.
QByteArray richDocument()
{
    auto document = PDFDocument::fromData(makeTextPDF({{"First page", "with two lines"}, {"Second page"}, {"Third"}}));
    PDFPage page = document->pageAtIndex(0);
    PDFAnnotation square(QRectF(100, 100, 200, 100), PDFAnnotationSubtype::square);
    square.setColor(Qt::red);
    page.addAnnotation(square);
    PDFAnnotation note(QRectF(300, 500, 200, 40), PDFAnnotationSubtype::freeText);
    note.setContents(QStringLiteral("A note"));
    page.addAnnotation(note);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    document->insertImagePage(1, jpeg, QSizeF(300, 200));
    return document->dataRepresentation();
}

// Only the first match is replaced. If `from` does not occur, the bytes come back unchanged.
QByteArray replacedOnce(QByteArray bytes, const QByteArray& from, const QByteArray& to)
{
    const qsizetype at = bytes.indexOf(from);
    if (at >= 0)
        bytes.replace(at, from.size(), to);
    return bytes;
}

// For example, depth 3 gives "[[[]]]". Depth 20000 gives 40000 bytes of brackets.
QByteArray nested(const QByteArray& open, const QByteArray& close, int depth)
{
    return open.repeated(depth) + close.repeated(depth);
}

} // namespace

QByteArray crossReferenceLoopPDF(int pageCount)
{
    std::vector<QByteArray> objects{catalog, {}};
    QByteArray kids;
    for (int page = 0; page < pageCount; ++page) {
        // Objects are numbered from 1 in list order, so a page's number is the list size plus one
        // and its content stream is the next number. For example, the first page is 3 with content
        // 4, and the second is 5 with content 6.
        const int number = static_cast<int>(objects.size()) + 1;
        kids += QByteArray::number(number) + " 0 R ";
        objects.push_back(pageWith("/Contents " + QByteArray::number(number + 1) + " 0 R"));
        objects.push_back(streamObject({}, "BT /F1 24 Tf 72 700 Td (Looped page " + QByteArray::number(page + 1) + ") Tj ET"));
    }
    // Slot 1 was held empty until the kids list was complete. The tree is written only now.
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(pageCount) + " /Kids [" + kids + "] >>";
    QByteArray pdf = assemblePDF(objects);
    // /Size counts object 0 too. With 30 pages there are 62 objects, so /Size is 63.
    const QByteArray size = QByteArray::number(static_cast<qulonglong>(objects.size() + 1));
    // Offsets are padded to ten digits so every section has the same length whatever offsets it
    // names.
    const auto padded = [](qsizetype value) { return QByteArray::number(value).rightJustified(10, '0'); };
    // Two updates, each writing one object again, whose sections name each other as the previous one:
    // a reader that follows them never reaches the file's first table.
    const qsizetype catalogAgain = pdf.size();
    pdf += "1 0 obj\n" + catalog + "\nendobj\n";
    const qsizetype treeAgain = pdf.size();
    pdf += "2 0 obj\n" + objects[1] + "\nendobj\n";
    const auto section = [&](int number, qsizetype objectOffset, qsizetype previous) {
        return "xref\n0 1\n0000000000 65535 f \n" + QByteArray::number(number) + " 1\n" + padded(objectOffset)
            + " 00000 n \ntrailer\n<< /Size " + size + " /Root 1 0 R /Prev " + padded(previous) + " >>\n";
    };
    // Because lengths do not depend on /Prev, the second section's offset can be measured from a
    // section built with /Prev 0. The section at `first` then names `second` as previous, the one
    // at `second` names `first`, and startxref points at `second`, which closes the loop.
    const qsizetype first = pdf.size();
    const qsizetype second = first + section(1, catalogAgain, 0).size();
    pdf += section(1, catalogAgain, second) + section(2, treeAgain, first);
    pdf += "startxref\n" + QByteArray::number(second) + "\n%%EOF\n";
    return pdf;
}

// Cases with no outcome given default to mayOpen, meaning either a document or null is accepted.
std::vector<DamagedPDF> damagedPDFCorpus()
{
    std::vector<DamagedPDF> corpus;
    const auto add = [&](std::string name, QByteArray bytes, DamagedOutcome outcome = DamagedOutcome::mayOpen) {
        corpus.push_back({std::move(name), std::move(bytes), outcome});
    };
    const QByteArray rich = richDocument();
    const QByteArray hello = simplePage(helloContent());

    // Truncated at many points, from the header to just before the end.
    for (int percent : {1, 5, 10, 25, 40, 50, 60, 75, 90, 95, 99})
        add("Truncated" + std::to_string(percent) + "Percent", rich.left(rich.size() * percent / 100));
    // Keeps everything up to, but not including, the last %%EOF marker.
    add("TruncatedBeforeEOFMarker", rich.left(rich.lastIndexOf("%%EOF")));

    // Cross-reference damage: the engine rebuilds the table by scanning the file.
    const qsizetype xref = hello.lastIndexOf("xref\n");
    add("XrefMissing", hello.left(xref) + "trailer\n<< /Root 1 0 R >>\n%%EOF\n", DamagedOutcome::opens);
    add("XrefOffsetsShifted", replacedOnce(hello, "0000000015 00000 n", "0000000099 00000 n"), DamagedOutcome::opens);
    add("XrefGarbage", hello.left(xref) + "xref\n0 5\n" + randomBytes(100, 1) + "\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n",
        DamagedOutcome::opens);
    // The original offset digits still follow the inserted 99999999, so an offset of 500 would
    // read 99999999500.
    add("StartxrefBeyondEnd", replacedOnce(hello, "startxref\n", "startxref\n99999999") , DamagedOutcome::opens);
    add("XrefHugeCount", replacedOnce(hello, "xref\n0 5", "xref\n0 2000000000"));
    add("XrefSectionsInALoop", crossReferenceLoopPDF(30), DamagedOutcome::opens);
    // The catalog is found by reading the bytes.
    add("TrailerWithoutRoot", replacedOnce(hello, "/Root 1 0 R", ""), DamagedOutcome::opens);
    // The catalog slot holds the integer 42, so there is no document to open.
    add("RootNotADictionary", assemblePDF({"42", onePageTree, pageWith("/Contents 4 0 R"), streamObject({}, helloContent())}),
        DamagedOutcome::fails);

    // Missing objects.
    add("PagesTreeMissing", assemblePDF({"<< /Type /Catalog /Pages 9 0 R >>"}));
    // /Count claims two kids, but object 9 does not exist.
    add("KidMissing", assemblePDF({catalog, "<< /Type /Pages /Count 2 /Kids [3 0 R 9 0 R] >>", pageWith("/Contents 4 0 R"),
                                   streamObject({}, helloContent())}),
        DamagedOutcome::opens);
    add("ContentsMissing", assemblePDF({catalog, onePageTree, pageWith("/Contents 9 0 R")}), DamagedOutcome::opens);
    add("FontMissing", assemblePDF({catalog, onePageTree,
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 9 0 R >> >> /Contents 4 0 R >>",
                                    streamObject({}, helloContent())}),
        DamagedOutcome::opens);
    add("AnnotationMissing", assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Annots [9 0 R 10 0 R]"),
                                          streamObject({}, helloContent())}),
        DamagedOutcome::opens);

    // Garbage streams.
    add("ContentRandomBytes", simplePage(randomBytes(4000, 2)), DamagedOutcome::opens);
    add("ContentBadFlate", assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R"),
                                        streamObject("/Filter /FlateDecode", randomBytes(2000, 3))}),
        DamagedOutcome::opens);
    const QByteArray length = "/Length " + QByteArray::number(helloContent().size());
    // If this exact /Length text is not in the file, replacedOnce leaves the two cases identical
    // to `hello`.
    add("ContentLengthTooLarge", replacedOnce(hello, length, "/Length 4900000"), DamagedOutcome::opens);
    add("ContentLengthNegative", replacedOnce(hello, length, "/Length -49"), DamagedOutcome::opens);
    add("ContentDeeplyNested", simplePage(nested("[", "]", 20000)), DamagedOutcome::opens);
    // 100000 saves of graphics state with no matching restore, placed before the text.
    add("ContentDeepSaveRestore", simplePage(QByteArray("q ").repeated(100000) + helloContent()), DamagedOutcome::opens);
    add("ImageGarbageJPEG",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >>"),
                     streamObject({}, "q 500 0 0 500 50 50 cm /Im0 Do Q"),
                     streamObject("/Type /XObject /Subtype /Image /Width 300 /Height 300 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8 /Filter /DCTDecode",
                                  "\xFF\xD8\xFF\xE0" + randomBytes(3000, 4))}),
        DamagedOutcome::opens);
    // The image claims a million by a million pixels, but its stream has only 1000 bytes.
    add("ImageClaimsGigapixels",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >>"),
                     streamObject({}, "q 500 0 0 500 50 50 cm /Im0 Do Q"),
                     streamObject("/Type /XObject /Subtype /Image /Width 1000000 /Height 1000000 /ColorSpace /DeviceRGB "
                                  "/BitsPerComponent 8",
                                  randomBytes(1000, 5))}),
        DamagedOutcome::opens);
    add("FontProgramGarbage",
        assemblePDF({catalog, onePageTree,
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                     streamObject({}, helloContent()),
                     "<< /Type /Font /Subtype /TrueType /BaseFont /Broken /FirstChar 32 /LastChar 126 /FontDescriptor 6 0 R >>",
                     "<< /Type /FontDescriptor /FontName /Broken /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                     "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
                     streamObject({}, randomBytes(5000, 6))}),
        DamagedOutcome::opens);
    add("AnnotationAppearanceGarbage",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Annots [5 0 R]"), streamObject({}, helloContent()),
                     "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /AP << /N 6 0 R >> >>",
                     streamObject("/Type /XObject /Subtype /Form /BBox [0 0 100 100]", randomBytes(500, 7))}),
        DamagedOutcome::opens);
    // Rectangles made of names, strings and null, ink lists mixing arrays and strings, and
    // coordinates near the float limits.
    add("AnnotationRectNotNumbers",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Annots [5 0 R 6 0 R]"), streamObject({}, helloContent()),
                     "<< /Type /Annot /Subtype /Ink /Rect [/a (b) null] /InkList [[1 2 3] (x) [1e38 -1e38 5 5]] >>",
                     "<< /Type /Annot /Subtype /Highlight /Rect [0 0 1e30 1e30] /QuadPoints [1 2 3] >>"}),
        DamagedOutcome::opens);
    add("AnnotsNotAnArray", assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Annots 42"),
                                         streamObject({}, helloContent())}),
        DamagedOutcome::opens);

    // Encrypted with a password nobody here knows.
    {
        // The file is saved encrypted with passwords the tests never supply. The truncated copy
        // drops its last 300 bytes and may open or not.
        auto document = PDFDocument::fromData(hello);
        PDFWriteOptions options;
        options.encrypt = true;
        options.userPassword = QStringLiteral("a password nobody knows");
        options.ownerPassword = QStringLiteral("another one");
        add("EncryptedUnknownPassword", document->dataRepresentation(options), DamagedOutcome::opensLocked);
        add("EncryptedTruncated", document->dataRepresentation(options).chopped(300));
    }

    // No pages.
    add("ZeroPages", assemblePDF({catalog, "<< /Type /Pages /Count 0 /Kids [] >>"}), DamagedOutcome::opens);
    // /Count claims three pages, but there is no /Kids array at all.
    add("PagesWithoutKids", assemblePDF({catalog, "<< /Type /Pages /Count 3 >>"}), DamagedOutcome::opens);

    // Absurd page boxes.
    add("MediaBoxHuge", simplePage(helloContent(), "[0 0 14400000 14400000]"), DamagedOutcome::opens);
    add("MediaBoxFloatMax", simplePage(helloContent(), "[-3e38 -3e38 3e38 3e38]"), DamagedOutcome::opens);
    add("MediaBoxEmpty", simplePage(helloContent(), "[0 0 0 0]"), DamagedOutcome::opens);
    add("MediaBoxInverted", simplePage(helloContent(), "[612 792 0 0]"), DamagedOutcome::opens);
    add("MediaBoxNotNumbers", simplePage(helloContent(), "[/a (b) null true]"), DamagedOutcome::opens);
    add("MediaBoxTiny", simplePage(helloContent(), "[0 0 0.001 0.001]"), DamagedOutcome::opens);
    add("RotateOdd", assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Rotate 45"), streamObject({}, helloContent())}),
        DamagedOutcome::opens);
    // The largest 32-bit int, far from any multiple of 90.
    add("RotateHuge",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R /Rotate 2147483647"), streamObject({}, helloContent())}),
        DamagedOutcome::opens);

    // Broken structure elsewhere.
    add("PageTreeCycle", assemblePDF({catalog, "<< /Type /Pages /Count 2 /Kids [2 0 R 3 0 R] >>", pageWith("/Contents 4 0 R"),
                                      streamObject({}, helloContent())}),
        DamagedOutcome::opens);
    // The chain is 300 levels deep: level L is object L+2 and points at L+3, so the last level,
    // object 301, points at the page, 302, whose contents are 303.
    add("PageTreeDeep", [&] {
        std::vector<QByteArray> objects{catalog};
        const int depth = 300;
        for (int level = 0; level < depth; ++level)
            objects.push_back("<< /Type /Pages /Count 1 /Kids [" + QByteArray::number(level + 3) + " 0 R] >>");
        objects.push_back(pageWith("/Contents " + QByteArray::number(depth + 3) + " 0 R"));
        objects.push_back(streamObject({}, helloContent()));
        return assemblePDF(objects);
    }());
    // Item 6 names itself as its own first child and item 7 as its next, item 7 names 6 as its
    // next again, and item 7's destination is the missing object 99.
    add("OutlineCycle",
        assemblePDF({"<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>", onePageTree, pageWith("/Contents 4 0 R"),
                     streamObject({}, helloContent()), "<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 2 >>",
                     "<< /Title (One) /Parent 5 0 R /Next 7 0 R /First 6 0 R /Dest [3 0 R /XYZ 0 0 0] >>",
                     "<< /Title (Two) /Parent 5 0 R /Next 6 0 R /Dest [99 0 R /Fit] >>"}),
        DamagedOutcome::opens);
    // The extra argument names object 5 as /Info. Its values are malformed strings, an impossible
    // date and a number where text is expected.
    add("InfoGarbage", assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R"), streamObject({}, helloContent()),
                                    "<< /Title <FEFF00> /CreationDate (D:99999999999999+99'99) /Keywords 5 /Author (\\377\\376) >>"},
                                   "/Info 5 0 R"),
        DamagedOutcome::opens);
    // The object stream claims a million objects in 300 bytes of random data.
    add("ObjectStreamGarbage",
        assemblePDF({catalog, onePageTree, pageWith("/Contents 4 0 R"), streamObject({}, helloContent()),
                     streamObject("/Type /ObjStm /N 1000000 /First 5", randomBytes(300, 8))}),
        DamagedOutcome::opens);

    // Not a PDF at all.
    add("Empty", QByteArray(), DamagedOutcome::fails);
    add("HeaderOnly", QByteArray("%PDF-1.7\n"));
    add("RandomBytes", randomBytes(20000, 9));
    add("RandomAfterHeader", "%PDF-1.4\n" + randomBytes(20000, 10));
    add("PNGFile", QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"), DamagedOutcome::fails);

    // Bit flips across a realistic file.
    QRandomGenerator random(11);
    // The bytes are a copy of the rich file. Variant v flips 1 + 4v bits, from 1 for variant 0 up
    // to 45 for variant 11, each at a random offset. Two flips can land on the same bit and cancel
    // out.
    for (int variant = 0; variant < 12; ++variant) {
        QByteArray flipped = rich;
        for (int flip = 0; flip < 1 + variant * 4; ++flip)
            flipped[random.bounded(static_cast<int>(flipped.size()))] ^= static_cast<char>(1 << random.bounded(8));
        add("BitFlips" + std::to_string(variant), flipped);
    }
    return corpus;
}

} // namespace trelk::test
