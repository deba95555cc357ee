// Burn-in of content that a marked page shares with another page: whatever kind of object holds
// what lay under the mark (an image drawn directly or through a form, the tile of a pattern, the
// group of a soft mask, a Type 3 glyph, an inline image or text inside a form, the page's content
// stream itself), nothing of it may stay in the output, also where the other page hides that part
// by clipping or its crop box. An object whose marked part can be taken out (an image's pixels)
// is cleaned and the other page stays as it was; otherwise the other page becomes a picture too.
// The output is searched as a reader would: pdftotext, the raw objects, recognition of every image
// it holds, of every content stream drawn alone without its clipping, and of every page as drawn.

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Support/HandMadePDF.h"
#include "Support/OutputSearch.h"
#include "Support/ScannedWords.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

using namespace trelk;
using namespace trelk::test;

namespace {

// Page 1 draws the shared object over 0...612 × 250...700: the marked word at the top, another
// word below it. Page 2 draws the same object with only the lower word showing.
const QString markedWord = QStringLiteral("PELICAN");
const QString sharedWord = QStringLiteral("OTTER");
const QRectF mark(50, 550, 500, 120);

QByteArray text(double x, double y, const QString& word, const QByteArray& font = "/F1")
{
    return "BT " + font + " 40 Tf " + QByteArray::number(x) + " " + QByteArray::number(y) + " Td (" + word.toLatin1() + ") Tj ET\n";
}

// The picture both words are in, 612 × 450 points, placed at (0, 250).
struct Scan {
    QByteArray jpeg;
    QSize pixels;
};

const Scan& scan()
{
    static const Scan made = [] {
        Scan result;
        result.jpeg = scanOfWords(QSizeF(612, 450), {{markedWord, QRectF(60, 310, 480, 100)}, {sharedWord, QRectF(60, 50, 480, 100)}},
                                  &result.pixels);
        return result;
    }();
    return made;
}

QByteArray imageDictionary()
{
    return "/Width " + QByteArray::number(scan().pixels.width()) + " /Height " + QByteArray::number(scan().pixels.height())
         + " /BitsPerComponent 8";
}

const QByteArray clipAbove450 = "0 0 612 450 re W n ";

// One kind of object that holds drawing. Its objects are numbered from 12 on; object 11 is the
// scan and object 6 the text font, for any kind to use.
struct SharedKind {
    const char* name;
    std::function<std::vector<QByteArray>()> objects;
    // Entries of the resource dictionary both pages use (with /F1 for the pages' own text).
    QByteArray resources;
    // How page 1 draws it, and how page 2 does (only the lower word showing).
    QByteArray draw;
    QByteArray drawHidingTheMarkedPart;
    // The object can be cleaned of the marked part: page 2 stays as it was, with its text.
    bool cleanable;
    // Page 2 draws page 1's very content stream, cropped to its lower part, instead of a drawing of its own.
    bool sharesPageOnesContentStream = false;
};

std::vector<QByteArray> noObjects()
{
    return {};
}

QByteArray formWith(const QByteArray& resources, const QByteArray& content)
{
    return streamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + resources + " >>", content);
}

const QByteArray drawScan = "q 612 0 0 450 0 250 cm /Scan Do Q";
const QByteArray bothWordsAsText = text(72, 580, markedWord) + text(72, 320, sharedWord);

const std::vector<SharedKind>& sharedKinds()
{
    static const std::vector<SharedKind> kinds = {
        {"ImageXObject", noObjects, "/XObject << /Scan 11 0 R >>", drawScan, "q " + clipAbove450 + drawScan + " Q", true},
        {"ImageInAForm", [] { return std::vector<QByteArray>{formWith("/XObject << /Scan 11 0 R >>", drawScan)}; },
         "/XObject << /Form 12 0 R >>", "/Form Do", "q " + clipAbove450 + "/Form Do Q", true},
        {"PatternTile",
         [] {
             return std::vector<QByteArray>{streamObject("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 450]"
                                                         " /XStep 612 /YStep 450 /Matrix [1 0 0 1 0 250] /Resources << /XObject << /Scan 11 0 R >> >>",
                                                         "q 612 0 0 450 0 0 cm /Scan Do Q")};
         },
         "/Pattern << /Tiles 12 0 R >>", "q /Pattern cs /Tiles scn 0 250 612 450 re f Q", "q /Pattern cs /Tiles scn 0 250 612 200 re f Q",
         true},
        // The scan as a luminosity mask: white paint shows where the scan is white, over black.
        {"SoftMaskGroup",
         [] {
             return std::vector<QByteArray>{streamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency"
                                                         " /CS /DeviceGray >> /Resources << /XObject << /Scan 11 0 R >> >>",
                                                         drawScan)};
         },
         "/ExtGState << /Masked << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 12 0 R >> >> >>",
         "q 0 g 0 250 612 450 re f /Masked gs 1 g 0 250 612 450 re f Q",
         "q " + clipAbove450 + "0 g 0 250 612 450 re f /Masked gs 1 g 0 250 612 450 re f Q", true},
        // A coloured glyph that is the picture, one glyph unit to a point at 1000 points.
        {"Type3Glyph",
         [] {
             return std::vector<QByteArray>{
                 "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 612 450] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /picture 13 0 R >>"
                 " /Encoding << /Type /Encoding /Differences [97 /picture] >> /FirstChar 97 /LastChar 97 /Widths [612]"
                 " /Resources << /XObject << /Scan 11 0 R >> >> >>",
                 streamObject("", "612 0 d0 q 612 0 0 450 0 0 cm /Scan Do Q")};
         },
         "/Font << /F1 6 0 R /Pictures 12 0 R >>", "BT /Pictures 1000 Tf 0 250 Td (a) Tj ET",
         "q " + clipAbove450 + "BT /Pictures 1000 Tf 0 250 Td (a) Tj ET Q", true},
        {"InlineImageInAForm",
         [] {
             return std::vector<QByteArray>{formWith("", "q 612 0 0 450 0 250 cm BI /W " + QByteArray::number(scan().pixels.width()) + " /H "
                                                             + QByteArray::number(scan().pixels.height())
                                                             + " /CS /RGB /BPC 8 /F /DCT ID " + scan().jpeg + "\nEI Q")};
         },
         "/XObject << /Form 12 0 R >>", "/Form Do", "q " + clipAbove450 + "/Form Do Q", false},
        {"TextInAForm", [] { return std::vector<QByteArray>{formWith("/Font << /F1 6 0 R >>", bothWordsAsText)}; },
         "/XObject << /Form 12 0 R >>", "/Form Do", "q " + clipAbove450 + "/Form Do Q", false},
        {"TextInTheContentStream", noObjects, "", bothWordsAsText, "", false, true},
    };
    return kinds;
}

// Page 1 (marked) and page 2 (unmarked): each shows a word of its own as text, and page 1 the kind's
// object; page 2 also draws it when `shared`.
QByteArray twoPages(const SharedKind& kind, bool shared)
{
    QByteArray pageTwoContents = "[8 0 R]";
    QByteArray pageTwoEntries;
    if (shared && kind.sharesPageOnesContentStream) {
        pageTwoContents = "[8 0 R 9 0 R]";
        pageTwoEntries = "/CropBox [0 0 612 450]";
    } else if (shared) {
        pageTwoContents = "[8 0 R 10 0 R]";
    }
    std::vector<QByteArray> objects = {
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Resources 5 0 R >>",
        /* 3 */ "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 9 0 R] >>",
        /* 4 */ "<< /Type /Page /Parent 2 0 R /Contents " + pageTwoContents + " " + pageTwoEntries + " >>",
        /* 5 */ "<< " + (kind.resources.contains("/Font") ? QByteArray() : QByteArray("/Font << /F1 6 0 R >> ")) + kind.resources + " >>",
        /* 6 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        /* 7 */ streamObject("", text(72, 150, QStringLiteral("WALNUT"))),
        /* 8 */ streamObject("", text(72, 150, QStringLiteral("GIRAFFE"))),
        /* 9 */ streamObject("", kind.draw),
        /* 10 */ streamObject("", kind.drawHidingTheMarkedPart),
        /* 11 */ streamObject("/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /Filter /DCTDecode " + imageDictionary(), scan().jpeg),
    };
    for (const QByteArray& object : kind.objects())
        objects.push_back(object);
    return assemblePDF(objects);
}

// Letters only, in capitals: recognition's blanks and stray marks do not hide a word.
QString letters(const QString& found)
{
    QString result;
    for (const QChar c : found) {
        if (c.isLetter())
            result += c.toUpper();
    }
    return result;
}

void PrintTo(const SharedKind& kind, std::ostream* out)
{
    *out << kind.name;
}

using SharedCase = std::tuple<SharedKind, bool>;

class PDFRedactionSharedContent : public testing::TestWithParam<SharedCase> {};

// The file burnt in with one redaction mark over `mark` on its first page.
RedactionBurnInResult burntInWithMarkOnFirstPage(const QByteArray& source)
{
    auto document = PDFDocument::fromData(source);
    if (!document)
        return {};
    PDFPage page = document->pageAtIndex(0);
    TrelkRedactionAnnotation redaction(mark, QStringLiteral("Redaction"));
    page.addAnnotation(redaction.annotation());
    return PDFRedactionEngine::applyRedactionsAndFlatten(*document, 216);
}

} // namespace

TEST_P(PDFRedactionSharedContent, NothingUnderTheMarkSurvivesAndOnlyPagesThatCannotBeCleanedBecomePictures)
{
    const auto& [kind, shared] = GetParam();
    const QByteArray source = twoPages(kind, shared);
    QTemporaryDir folder;
    if (shared) {
        // The checks below find the marked word in the shared object of the source.
        const QString sourcePath = writeFile(folder.filePath(QStringLiteral("source.pdf")), source);
        const QString streams = recognisedContentStreamText(sourcePath);
        ASSERT_FALSE(streams.isNull());
        const QString found = letters(rawObjects(sourcePath) + recognisedImageText(sourcePath) + streams);
        ASSERT_TRUE(found.contains(markedWord)) << found.toStdString();
    }

    const RedactionBurnInResult result = burntInWithMarkOnFirstPage(source);
    ASSERT_TRUE(result.document);
    EXPECT_EQ(result.redactedCount, 1);
    EXPECT_EQ(result.otherPagesFlattened, shared && !kind.cleanable ? 1 : 0);
    ASSERT_EQ(result.document->pageCount(), 2);

    const QString path = writeFile(folder.filePath(QStringLiteral("burnt-in.pdf")), result.data);
    const QString raw = rawObjects(path);
    ASSERT_FALSE(raw.isEmpty());
    const QString streams = recognisedContentStreamText(path);
    ASSERT_FALSE(streams.isNull());
    const std::vector<std::pair<const char*, QString>> readings = {
        {"pdftotext", letters(extractedText(path))},
        {"raw objects", letters(raw)},
        {"extracted images", letters(recognisedImageText(path))},
        {"content streams drawn alone", letters(streams)},
        {"page 1 as drawn", letters(recognisedPageText(path, 1))},
        {"page 2 as drawn", letters(recognisedPageText(path, 2))},
    };
    for (const auto& [how, found] : readings)
        EXPECT_FALSE(found.contains(markedWord)) << how << ": " << found.toStdString();

    // What was not marked still shows: on page 1 around the black box, on page 2 all of it.
    const QString pageOne = readings[4].second;
    const QString pageTwo = readings[5].second;
    EXPECT_TRUE(pageOne.contains(QStringLiteral("WALNUT"))) << pageOne.toStdString();
    EXPECT_TRUE(pageOne.contains(sharedWord)) << pageOne.toStdString();
    EXPECT_TRUE(pageTwo.contains(QStringLiteral("GIRAFFE"))) << pageTwo.toStdString();
    if (shared) {
        EXPECT_TRUE(pageTwo.contains(sharedWord)) << pageTwo.toStdString();
    }
    // A page that was not made a picture keeps its text as text.
    EXPECT_EQ(letters(extractedText(path, 2)).contains(QStringLiteral("GIRAFFE")), result.otherPagesFlattened == 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PDFRedactionSharedContent, testing::Combine(testing::ValuesIn(sharedKinds()), testing::Bool()),
                         [](const testing::TestParamInfo<SharedCase>& info) {
                             return std::string(std::get<0>(info.param).name)
                                  + (std::get<1>(info.param) ? "SharedWithAnUnmarkedPage" : "DrawnOnce");
                         });

// What every page shares without anything of it under the mark: a letterhead form and a logo drawn
// at the top of each page, a font, and an uncoloured Type 3 font (shapes of letters, like any
// font's) that page 1 also uses under the mark. No other page becomes a picture.
TEST(PDFRedactionUnrelatedSharing, PagesThatShareNothingMarkedKeepTheirText)
{
    QSize logoPixels;
    const QByteArray logo = scanOfWords(QSizeF(200, 50), {{QStringLiteral("ACME"), QRectF(0, 0, 200, 50)}}, &logoPixels);
    const QByteArray top = "/Letterhead Do q 200 0 0 50 380 730 cm /Logo Do Q\n";
    const QByteArray boxes = "BT /Boxes 30 Tf 72 585 Td (aaa) Tj ET\n";
    const QByteArray source = assemblePDF({
        /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
        /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] /Resources 6 0 R >>",
        /* 3 */ "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>",
        /* 4 */ "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>",
        /* 5 */ "<< /Type /Page /Parent 2 0 R /Contents 13 0 R >>",
        /* 6 */ "<< /Font << /F1 7 0 R /Boxes 8 0 R >> /XObject << /Letterhead 10 0 R /Logo 14 0 R >> >>",
        /* 7 */ "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        /* 8 */ "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << /box 9 0 R >>"
                " /Encoding << /Type /Encoding /Differences [97 /box] >> /FirstChar 97 /LastChar 97 /Widths [1000] >>",
        /* 9 */ streamObject("", "1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f"),
        /* 10 */ formWith("/Font << /F1 7 0 R >>", text(72, 740, QStringLiteral("LETTERHEAD"))),
        /* 11 */ streamObject("", top + text(72, 600, markedWord) + boxes + text(72, 150, QStringLiteral("WALNUT"))),
        /* 12 */ streamObject("", top + boxes + text(72, 150, QStringLiteral("GIRAFFE"))),
        /* 13 */ streamObject("", top + text(72, 150, sharedWord)),
        /* 14 */ streamObject("/Type /XObject /Subtype /Image /ColorSpace /DeviceRGB /Filter /DCTDecode /BitsPerComponent 8 /Width "
                                  + QByteArray::number(logoPixels.width()) + " /Height " + QByteArray::number(logoPixels.height()),
                              logo),
    });
    const RedactionBurnInResult result = burntInWithMarkOnFirstPage(source);
    ASSERT_TRUE(result.document);
    EXPECT_EQ(result.otherPagesFlattened, 0);
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("burnt-in.pdf")), result.data);
    EXPECT_FALSE(letters(rawObjects(path)).contains(markedWord));
    const QString pageTwo = letters(extractedText(path, 2));
    const QString pageThree = letters(extractedText(path, 3));
    EXPECT_TRUE(pageTwo.contains(QStringLiteral("LETTERHEAD")) && pageTwo.contains(QStringLiteral("GIRAFFE"))) << pageTwo.toStdString();
    EXPECT_TRUE(pageThree.contains(QStringLiteral("LETTERHEAD")) && pageThree.contains(sharedWord)) << pageThree.toStdString();
    EXPECT_TRUE(letters(recognisedImageText(path)).contains(QStringLiteral("ACME")));
}
