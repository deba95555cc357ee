// Layers (optional content groups) told apart by object: two layers whose dictionaries are the same
// (two files' "Notes" after a merge) each keep their own state when the page is drawn, merged,
// extracted and flattened, as Poppler shows them.

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PDFDocumentEngine.h"
#include "Engine/PDFRedactionBurnIn.h"
#include "Support/PageContextPDFs.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace trelk;

namespace {

constexpr int dpi = 36;

// The share of the pixels inside `box` (page space) of a letter page drawn at 36 dpi that are dark,
// a margin of two pixels left out.
double darkShare(const QImage& page, const QRectF& box)
{
    const double scale = dpi / 72.0;
    const QRect pixels = QRectF(box.left() * scale, (792 - box.bottom()) * scale, box.width() * scale, box.height() * scale)
                             .toAlignedRect()
                             .adjusted(2, 2, -2, -2);
    int dark = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 100)
                ++dark;
        }
    }
    return static_cast<double>(dark) / (pixels.width() * pixels.height());
}

// The layer that is on shows its box; the one that is off shows nothing.
void expectLayersAsSet(const QImage& page, const char* reader)
{
    SCOPED_TRACE(reader);
    ASSERT_FALSE(page.isNull());
    ASSERT_EQ(page.size(), QSize(306, 396));
    EXPECT_GT(darkShare(page, test::layerPairShownBox), 0.95) << "the layer that is on is drawn";
    EXPECT_EQ(darkShare(page, test::layerPairHiddenBox), 0.0) << "the layer that is off is not";
}

std::shared_ptr<PDFDocument> opened(test::LayerPair pair)
{
    return PDFDocument::fromData(test::layerPairPDF(pair));
}

// `target` with every page of `source` merged in after its first page, as the Merge command does;
// the target's page is drawn first, as the page view had drawn it before the merge.
std::shared_ptr<PDFDocument> merged(test::LayerPair source, test::LayerPair target)
{
    auto sourceDocument = opened(source);
    auto targetDocument = opened(target);
    if (!sourceDocument || !targetDocument)
        return nullptr;
    targetDocument->pageAtIndex(0).render(dpi / 72.0);
    if (PDFDocumentEngine::mergeDocument(*sourceDocument, *targetDocument, 0) != 1)
        return nullptr;
    return targetDocument;
}

// A file with twin layers whose page is duplicated, then marked for redaction on its first page
// (away from both boxes), burnt in: the first page becomes a raster, the second keeps its layers.
std::shared_ptr<PDFDocument> burntIn(test::LayerPair pair)
{
    auto document = opened(pair);
    if (!document || !PDFDocumentEngine::duplicatePage(*document, 0))
        return nullptr;
    PDFPage first = document->pageAtIndex(0);
    TrelkRedactionAnnotation mark(QRectF(350, 100, 150, 40), QStringLiteral("Redaction"));
    first.addAnnotation(mark.annotation());
    return PDFRedactionEngine::applyRedactionsAndFlatten(*document, dpi).document;
}

} // namespace

TEST(PDFLayerTwins, EachLayerKeepsItsOwnStateInViewingMergingAndFlattening)
{
    using test::LayerPair;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PDFDocument>()> make;
        // The first page whose layers in the written file are copies the program made (merged,
        // extracted, flattened): the copies are apart by content as well, so from that page on mutool,
        // which tells layers apart by content, draws them right too.
        int firstPageOfCopies;
    };
    const int none = 2;
    const std::vector<Case> cases = {
        {"a file with twins, /OFF naming the second", [] { return opened(LayerPair::twinsOffNamesTheSecond); }, none},
        {"a file with twins, /ON naming the second against a base state of off",
         [] { return opened(LayerPair::twinsOnNamesTheSecond); }, none},
        {"a file merged into one with the same layers, which it turns into twins",
         [] { return merged(LayerPair::distinct, LayerPair::distinct); }, 0},
        {"a file with twins merged into itself", [] { return merged(LayerPair::twinsOffNamesTheSecond, LayerPair::twinsOffNamesTheSecond); },
         1},
        {"a file with twins merged into one whose twins are listed the other way round",
         [] { return merged(LayerPair::twinsOnNamesTheSecond, LayerPair::twinsOffNamesTheSecond); }, 1},
        {"the page of a file with twins extracted",
         [] {
             auto source = opened(LayerPair::twinsOffNamesTheSecond);
             return source ? PDFDocumentEngine::extractPages(*source, {0}) : nullptr;
         },
         0},
        {"a burn-in of a file with twins, /OFF naming the second", [] { return burntIn(LayerPair::twinsOffNamesTheSecond); }, 0},
        {"a burn-in of a file with twins, /ON naming the second", [] { return burntIn(LayerPair::twinsOnNamesTheSecond); }, 0},
        {"a flattened copy of a file with twins, made from a snapshot as Save Flattened Copy makes it",
         [] {
             auto source = opened(LayerPair::twinsOffNamesTheSecond);
             return source ? PDFRedactionEngine::applyRedactionsAndFlatten(PDFDocumentSnapshot::capture(*source), dpi).document : nullptr;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::shared_ptr<PDFDocument> document = c.make();
        ASSERT_TRUE(document);
        const QString path = folder.filePath(QStringLiteral("written.pdf"));
        ASSERT_NO_THROW(document->write(path));
        const std::shared_ptr<PDFDocument> reopened = PDFDocument::openFile(path);
        ASSERT_EQ(reopened->pageCount(), document->pageCount());
        for (int index = 0; index < document->pageCount(); ++index) {
            SCOPED_TRACE(index);
            const QImage poppler = test::renderWithPoppler(path, index + 1, dpi);
            expectLayersAsSet(poppler, "Poppler");
            const QImage program = document->pageAtIndex(index).render(dpi / 72.0);
            expectLayersAsSet(program, "the program");
            EXPECT_LT(test::compareImages(program, poppler).strongShare, 0.01) << "the program draws the page as Poppler does";
            expectLayersAsSet(reopened->pageAtIndex(index).render(dpi / 72.0), "the program, the written file");
            if (index >= c.firstPageOfCopies)
                expectLayersAsSet(test::renderWithMuTool(path, index + 1, dpi), "mutool");
        }
    }
}

TEST(PDFLayerTwins, TellingTwinsApartChangesNothingInTheDocument)
{
    // Which twin is on is the engine's reading of the file, not an edit: an unchanged file stays
    // the file, and its snapshot (and so a plain save) its own bytes.
    const QByteArray file = test::layerPairPDF(test::LayerPair::twinsOffNamesTheSecond);
    QTemporaryDir folder;
    const QString path = test::writeFile(folder.filePath(QStringLiteral("twins.pdf")), file);
    const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
    const quint64 revision = document->revision();
    expectLayersAsSet(document->pageAtIndex(0).render(dpi / 72.0), "the program");
    EXPECT_EQ(document->revision(), revision);
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    EXPECT_TRUE(snapshot.isUnchangedFile());
    EXPECT_EQ(snapshot.data(), file);
}
