// Burn-in reaches everything a mark covers and shows nothing the user did not see: an image that
// another page draws too, content beyond a crop box, annotations in layers that are off, another
// program's redactions, and the private entries of copied images. Each file is made here, burnt
// in, and searched the ways a reader would: pdftotext, the raw objects, recognition of every image
// the file holds and of every page as drawn.

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Support/HandMadePDF.h"
#include "Support/OutputSearch.h"
#include "Support/ScannedWords.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

QByteArray imageObject(const QByteArray& jpeg, const QSize& pixels, const QByteArray& extraEntries = {})
{
    return streamObject("/Type /XObject /Subtype /Image /Width " + QByteArray::number(pixels.width()) + " /Height "
                            + QByteArray::number(pixels.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode "
                            + extraEntries,
                        jpeg);
}

QByteArray text(double x, double y, const QString& line)
{
    return "BT /F1 40 Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td (" + line.toLatin1() + ") Tj ET\n";
}

// A form that shows one word, as an annotation's look.
QByteArray wordLook(const QString& word, const QByteArray& extraEntries = {})
{
    return streamObject("/Type /XObject /Subtype /Form /BBox [0 0 400 60] /Resources << /Font << /Helv 4 0 R >> >> " + extraEntries,
                        "BT /Helv 40 Tf 5 12 Td (" + word.toLatin1() + ") Tj ET");
}

const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

// A scanned book spread, 1224 × 792 points: two words on each half.
const QSizeF spreadSize(1224, 792);
const QRectF pelicanBox(60, 560, 480, 100);
const std::vector<Word> spreadWords = {{QStringLiteral("PELICAN"), pelicanBox},
                                       {QStringLiteral("WALNUT"), QRectF(60, 200, 480, 100)},
                                       {QStringLiteral("GIRAFFE"), QRectF(672, 560, 480, 100)},
                                       {QStringLiteral("OTTER"), QRectF(672, 200, 480, 100)}};

struct LeakFixture {
    QByteArray pdf;
    // The program's own marks to add: page index and page-space box.
    std::vector<std::pair<int, QRectF>> marks;
};

struct LeakCase {
    const char* name;
    std::function<LeakFixture()> make;
    int pendingMarks;
    // Found nowhere in the output.
    QStringList gone;
    // Not on that page (1-based) as it is drawn.
    std::vector<std::pair<int, QString>> unseen;
    // On that page as it is drawn.
    std::vector<std::pair<int, QString>> kept;
};

// The spread on two pages, each cropped to its half.
LeakFixture spreadSplitByCropBoxes()
{
    QSize pixels;
    const QByteArray scan = scanOfWords(spreadSize, spreadWords, &pixels);
    const QByteArray draw = "q 1224 0 0 792 0 0 cm /Scan Do Q";
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1224 792] /CropBox [0 0 612 792] /Resources << /XObject << /Scan 5 0 R >> >> /Contents 6 0 R >>",
                /* 4 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1224 792] /CropBox [612 0 1224 792] /Resources << /XObject << /Scan 5 0 R >> >> /Contents 7 0 R >>",
                /* 5 */ imageObject(scan, pixels),
                /* 6 */ streamObject("", draw),
                /* 7 */ streamObject("", draw),
            }),
            {{0, pelicanBox}}};
}

// The spread on two pages of half its width, each clipping it to itself; the first draws it through
// a form that scales it.
LeakFixture spreadSplitByClipping()
{
    QSize pixels;
    const QByteArray scan = scanOfWords(spreadSize, spreadWords, &pixels);
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Spread 8 0 R >> >> /Contents 6 0 R >>",
                /* 4 */ "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Scan 5 0 R >> >> /Contents 7 0 R >>",
                /* 5 */ imageObject(scan, pixels),
                /* 6 */ streamObject("", "q 0 0 612 792 re W n /Spread Do Q"),
                /* 7 */ streamObject("", "q 0 0 612 792 re W n 1224 0 0 792 -612 0 cm /Scan Do Q"),
                /* 8 */ streamObject("/Type /XObject /Subtype /Form /BBox [0 0 2448 1584] /Matrix [0.5 0 0 0.5 0 0] /Resources << /XObject << /Scan 5 0 R >> >>",
                                     "q 2448 0 0 1584 0 0 cm /Scan Do Q"),
            }),
            {{0, pelicanBox}}};
}

// Two text pages cropped above their last line: the marked one and an unmarked one.
LeakFixture textBeyondTheCropBox()
{
    const QByteArray page = "/MediaBox [0 0 612 792] /CropBox [0 250 612 792] /Resources << /Font << /F1 4 0 R >> >>";
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R " + page + " /Contents 6 0 R >>",
                /* 4 */ helvetica,
                /* 5 */ "<< /Type /Page /Parent 2 0 R " + page + " /Contents 7 0 R >>",
                /* 6 */ streamObject("", text(72, 600, QStringLiteral("PELICAN")) + text(72, 450, QStringLiteral("WALNUT"))
                                             + text(72, 100, QStringLiteral("BADGER"))),
                /* 7 */ streamObject("", text(72, 600, QStringLiteral("GIRAFFE")) + text(72, 100, QStringLiteral("OTTER"))),
            }),
            {{0, QRectF(60, 585, 400, 60)}}};
}

// One unmarked page whose annotations sit in a layer that is off (named directly, through a
// membership dictionary, or by the look itself), one is flagged invisible, and one sits in a layer
// that is on.
LeakFixture annotationsInLayersThatAreOff()
{
    const auto freeText = [](int y, const QByteArray& entries, int look) {
        return "<< /Type /Annot /Subtype /FreeText /Rect [50 " + QByteArray::number(y) + " 450 " + QByteArray::number(y + 60)
             + "] /DA (/Helv 12 Tf 0 g) /AP << /N " + QByteArray::number(look) + " 0 R >> /P 3 0 R " + entries + " >>";
    };
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [10 0 R 11 0 R] /D << /OFF [10 0 R] /ON [11 0 R] >> >> >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R"
                        " /Annots [6 0 R 7 0 R 8 0 R 9 0 R 12 0 R] >>",
                /* 4 */ helvetica,
                /* 5 */ streamObject("", text(72, 700, QStringLiteral("WALNUT"))),
                /* 6 */ freeText(600, "/OC 10 0 R", 13),
                /* 7 */ freeText(500, "/OC << /Type /OCMD /OCGs [10 0 R] /P /AnyOn >>", 14),
                /* 8 */ freeText(400, "", 15),
                /* 9 */ freeText(300, "/F 1", 16),
                /* 10 */ "<< /Type /OCG /Name (Reviewer notes) >>",
                /* 11 */ "<< /Type /OCG /Name (Published) >>",
                /* 12 */ freeText(200, "/OC 11 0 R", 17),
                /* 13 */ wordLook(QStringLiteral("PELICAN")),
                /* 14 */ wordLook(QStringLiteral("BADGER")),
                /* 15 */ wordLook(QStringLiteral("OTTER"), "/OC 10 0 R"),
                /* 16 */ wordLook(QStringLiteral("HERON")),
                /* 17 */ wordLook(QStringLiteral("GIRAFFE")),
            }),
            {}};
}

// A standard redaction annotation left by another program, its quadrilateral over one word of a
// line and its rectangle over two lines.
LeakFixture anotherProgramsRedaction()
{
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R"
                        " /Annots [6 0 R] >>",
                /* 4 */ helvetica,
                /* 5 */ streamObject("", text(72, 600, QStringLiteral("WALNUT")) + text(300, 600, QStringLiteral("PELICAN"))
                                             + text(72, 500, QStringLiteral("GIRAFFE"))),
                /* 6 */ "<< /Type /Annot /Subtype /Redact /Rect [60 480 560 660] /QuadPoints [295 650 480 650 295 590 480 590]"
                        " /C [1 0 0] /P 3 0 R >>",
            }),
            {}};
}

// An unmarked page with a photo whose dictionary holds an editor's private entry, an alternate
// version and a reference to an outside file.
LeakFixture privateEntriesOfImages()
{
    QSize pixels;
    const QByteArray photo = scanOfWords(QSizeF(400, 200), {{QStringLiteral("GIRAFFE"), QRectF(0, 0, 400, 200)}}, &pixels);
    QSize alternatePixels;
    const QByteArray alternate = scanOfWords(QSizeF(400, 200), {{QStringLiteral("BADGER"), QRectF(0, 0, 400, 200)}}, &alternatePixels);
    return {assemblePDF({
                /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
                /* 2 */ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                /* 3 */ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Photo 5 0 R >> >> /Contents 4 0 R >>",
                /* 4 */ streamObject("", "q 400 0 0 200 100 500 cm /Photo Do Q"),
                /* 5 */ imageObject(photo, pixels,
                                    "/TrelkLedger (PELICAN account) /Alternates [<< /Image 6 0 R /DefaultForPrinting true >>]"
                                    " /OPI << /2.0 << /Type /OPI /Version 2.0 /F (OTTER.tif) /Inks /full >> >>"),
                /* 6 */ imageObject(alternate, alternatePixels),
            }),
            {}};
}

const std::vector<LeakCase>& leakCases()
{
    static const std::vector<LeakCase> cases = {
        {"SpreadSplitByCropBoxes", spreadSplitByCropBoxes, 1, {QStringLiteral("PELICAN")},
         {{1, QStringLiteral("GIRAFFE")}, {1, QStringLiteral("OTTER")}, {2, QStringLiteral("WALNUT")}},
         {{1, QStringLiteral("WALNUT")}, {2, QStringLiteral("GIRAFFE")}, {2, QStringLiteral("OTTER")}}},
        {"SpreadSplitByClipping", spreadSplitByClipping, 1, {QStringLiteral("PELICAN")},
         {{1, QStringLiteral("GIRAFFE")}, {2, QStringLiteral("WALNUT")}},
         {{1, QStringLiteral("WALNUT")}, {2, QStringLiteral("GIRAFFE")}, {2, QStringLiteral("OTTER")}}},
        {"TextBeyondTheCropBox", textBeyondTheCropBox, 1, {QStringLiteral("PELICAN"), QStringLiteral("BADGER")},
         {{2, QStringLiteral("OTTER")}},
         {{1, QStringLiteral("WALNUT")}, {2, QStringLiteral("GIRAFFE")}}},
        {"AnnotationsInLayersThatAreOff", annotationsInLayersThatAreOff, 0,
         {QStringLiteral("PELICAN"), QStringLiteral("BADGER"), QStringLiteral("OTTER"), QStringLiteral("HERON")},
         {},
         {{1, QStringLiteral("WALNUT")}, {1, QStringLiteral("GIRAFFE")}}},
        {"AnotherProgramsRedaction", anotherProgramsRedaction, 1, {QStringLiteral("PELICAN")}, {},
         {{1, QStringLiteral("WALNUT")}, {1, QStringLiteral("GIRAFFE")}}},
        {"PrivateEntriesOfImages", privateEntriesOfImages, 0, {QStringLiteral("PELICAN"), QStringLiteral("BADGER"), QStringLiteral("OTTER")},
         {},
         {{1, QStringLiteral("GIRAFFE")}}},
    };
    return cases;
}

// Letters only, in capitals: recognition's blanks and stray marks do not hide a word.
QString letters(const QString& text)
{
    QString result;
    for (const QChar c : text) {
        if (c.isLetter())
            result += c.toUpper();
    }
    return result;
}

void PrintTo(const LeakCase& leak, std::ostream* out)
{
    *out << leak.name;
}

class PDFRedactionReach : public testing::TestWithParam<LeakCase> {};

} // namespace

TEST_P(PDFRedactionReach, MarkedContentIsGoneAndWhatWasShownStays)
{
    const LeakCase& leak = GetParam();
    const LeakFixture fixture = leak.make();
    auto document = PDFDocument::fromData(fixture.pdf);
    ASSERT_TRUE(document);
    for (const auto& [pageIndex, box] : fixture.marks) {
        PDFPage page = document->pageAtIndex(pageIndex);
        TrelkRedactionAnnotation mark(box, QStringLiteral("Redaction"));
        page.addAnnotation(mark.annotation());
    }
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), leak.pendingMarks);

    const RedactionBurnInResult result = PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
    EXPECT_EQ(result.redactedCount, leak.pendingMarks);
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("burnt-in.pdf")), result.data);
    const QString raw = rawObjects(path);
    ASSERT_FALSE(raw.isEmpty());
    const QString extracted = letters(extractedText(path));
    const QString images = letters(recognisedImageText(path));
    std::vector<QString> drawn;
    for (int page = 1; page <= result.document->pageCount(); ++page)
        drawn.push_back(letters(recognisedPageText(path, page)));

    for (const QString& word : leak.gone) {
        EXPECT_FALSE(extracted.contains(word)) << "pdftotext: " << word.toStdString();
        EXPECT_FALSE(raw.contains(word)) << "raw objects: " << word.toStdString();
        EXPECT_FALSE(images.contains(word)) << "extracted images: " << word.toStdString();
        for (size_t page = 0; page < drawn.size(); ++page)
            EXPECT_FALSE(drawn[page].contains(word)) << "page " << page + 1 << ": " << word.toStdString();
    }
    for (const auto& [page, word] : leak.unseen)
        EXPECT_FALSE(drawn.at(static_cast<size_t>(page - 1)).contains(word)) << "page " << page << ": " << word.toStdString();
    for (const auto& [page, word] : leak.kept)
        EXPECT_TRUE(drawn.at(static_cast<size_t>(page - 1)).contains(word))
            << "page " << page << ": " << word.toStdString() << " in " << drawn.at(static_cast<size_t>(page - 1)).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, PDFRedactionReach, testing::ValuesIn(leakCases()),
                         [](const testing::TestParamInfo<LeakCase>& info) { return std::string(info.param.name); });
