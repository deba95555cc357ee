// Moving and resizing annotations that another program made, with looks of its own: the look
// travels with the annotation (and is fitted to a new size), in the program and in the saved file
// as Poppler and MuPDF draw it; undo gives back the annotation exactly as it was.
#include "Engine/VisionOCREngine.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Views/CanvasTestHarness.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Where the annotation stands on the letter page, in page space.
const QRectF placed(200, 300, 120, 80);

struct ForeignKind {
    const char* name;
    // The annotation's own entries besides /Rect and its look.
    QByteArray entries;
    // Poppler draws text markup from its quadrilaterals and colour, whatever its look, also in the
    // file as another program wrote it.
    bool popplerDrawsTheLook = true;
};

void PrintTo(const ForeignKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// One letter page holding the annotation with a look of its own: green, with a magenta quarter at
// its bottom left, nothing the engine would draw for such an annotation from its entries.
QByteArray foreignLookPDF(const ForeignKind& kind)
{
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot " + kind.entries + " /Rect [200 300 320 380] /F 4 /NM (foreign) /AP << /N 5 0 R >> >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 120 80]", "0 0.6 0 rg 0 0 120 80 re f 1 0 1 rg 0 0 60 40 re f"),
    });
}

bool isGreen(QRgb pixel)
{
    return qGreen(pixel) > 100 && qRed(pixel) < 60 && qBlue(pixel) < 60;
}

bool isMagenta(QRgb pixel)
{
    return qRed(pixel) > 200 && qBlue(pixel) > 200 && qGreen(pixel) < 60;
}

// The pixel of a 72-dpi picture of the letter page at a page point.
QRgb pixelAt(const QImage& page, const QPointF& point)
{
    return page.pixel(static_cast<int>(point.x()), static_cast<int>(792 - point.y()));
}

// Whether the picture shows the annotation's own look filling `bounds`: green over it, magenta in
// its bottom-left quarter, white just outside it.
void expectLookFills(const QImage& page, const QRectF& bounds, const char* drawnBy)
{
    SCOPED_TRACE(drawnBy);
    const double w = bounds.width();
    const double h = bounds.height();
    EXPECT_TRUE(isGreen(pixelAt(page, bounds.topLeft() + QPointF(w * 0.75, h * 0.75))));
    EXPECT_TRUE(isGreen(pixelAt(page, bounds.topLeft() + QPointF(w * 0.9, h * 0.1))));
    EXPECT_TRUE(isMagenta(pixelAt(page, bounds.topLeft() + QPointF(w * 0.25, h * 0.25))));
    EXPECT_EQ(pixelAt(page, QPointF(bounds.right() + 6, bounds.center().y())), qRgb(255, 255, 255));
}

// The annotation as the saved file holds it: its dictionary and its look (dictionary and drawing),
// with references written as "R", whatever their numbers.
QString annotationAsSaved(const QString& path)
{
    // mutool counts array items from 1.
    const QString annotation = QStringLiteral("trailer/Root/Pages/Kids/1/Annots/1");
    const QString dictionary = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, annotation});
    const QString look = runTool(QStringLiteral("mutool"), {QStringLiteral("show"), QStringLiteral("-b"), path, annotation + QStringLiteral("/AP/N")});
    return QString(dictionary + look).replace(QRegularExpression(QStringLiteral("\\d+ 0 R")), QStringLiteral("R"));
}

class ForeignLookTest : public ::testing::TestWithParam<ForeignKind> {};

} // namespace

TEST_P(ForeignLookTest, MoveAndResizeCarryTheLookAndUndoGivesBackTheAnnotationExactly)
{
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    CanvasHarness harness(PDFDocument::fromData(foreignLookPDF(GetParam())));
    TrelkDocumentSession& session = harness.session();
    PDFDocument& document = *session.document();
    const auto page = [&] { return VisionOCREngine::renderPageToImage(harness.page(), 72); };
    const auto save = [&] {
        EXPECT_NO_THROW(document.write(saved));
        return annotationAsSaved(saved);
    };
    const QString original = save();
    ASSERT_TRUE(original.contains(QStringLiteral("0 0.6 0 rg"))) << original.toStdString();
    expectLookFills(page(), placed, "the program, as opened");
    const PDFAnnotation annotation = harness.page().annotations().front();

    // Move: the look goes along, in the program and in the saved file.
    const QPointF grab = harness.landed(placed.center());
    const QPointF drop = harness.landed(placed.center() + QPointF(120, -150));
    harness.drag({placed.center(), placed.center() + QPointF(60, -70), placed.center() + QPointF(120, -150)});
    const QRectF moved = placed.translated(drop - grab);
    ASSERT_NEAR(annotation.bounds().left(), moved.left(), 0.01);
    ASSERT_NEAR(annotation.bounds().top(), moved.top(), 0.01);
    ASSERT_EQ(session.undoStack().size(), 1u);
    expectLookFills(page(), moved, "the program, moved");
    const QString movedFile = save();
    EXPECT_TRUE(movedFile.contains(QStringLiteral("0 0.6 0 rg"))) << movedFile.toStdString();
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(saved));
    const QString prefix = folder.filePath(QStringLiteral("poppler"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), QStringLiteral("-png"), saved, prefix});
    if (GetParam().popplerDrawsTheLook)
        expectLookFills(QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32), moved, "Poppler");
    const QString drawn = folder.filePath(QStringLiteral("mupdf.png"));
    runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-o"), drawn, saved, QStringLiteral("1")});
    expectLookFills(QImage(drawn).convertToFormat(QImage::Format_RGB32), moved, "MuPDF");

    // Undo: exactly as it was, and as saved.
    session.undo();
    EXPECT_EQ(save(), original);
    EXPECT_FALSE(session.isDirty());
    expectLookFills(page(), placed, "the program, move undone");
    session.redo();
    EXPECT_EQ(save(), movedFile);
    EXPECT_TRUE(session.isDirty());
    session.undo();

    // Resize by the handle at the bottom-right corner: the look is fitted to the new bounds.
    harness.click(placed.center());
    const QPointF corner = harness.landed(QPointF(placed.right() + 60, placed.top() - 40));
    harness.drag({QPointF(placed.right(), placed.top()), QPointF(placed.right() + 30, placed.top() - 20), QPointF(placed.right() + 60, placed.top() - 40)});
    const QRectF resized(placed.left(), corner.y(), corner.x() - placed.left(), placed.bottom() - corner.y());
    ASSERT_NEAR(annotation.bounds().width(), resized.width(), 0.01);
    ASSERT_NEAR(annotation.bounds().height(), resized.height(), 0.01);
    ASSERT_EQ(session.undoStack().size(), 1u);
    expectLookFills(page(), resized, "the program, resized");
    const QString resizedFile = save();
    EXPECT_TRUE(resizedFile.contains(QStringLiteral("0 0.6 0 rg"))) << resizedFile.toStdString();
    session.undo();
    EXPECT_EQ(save(), original);
    EXPECT_FALSE(session.isDirty());
    session.redo();
    EXPECT_EQ(save(), resizedFile);
    expectLookFills(page(), resized, "the program, resize redone");
}

INSTANTIATE_TEST_SUITE_P(
    TrelkInteractivePDFView, ForeignLookTest,
    ::testing::Values(ForeignKind{"Stamp", "/Subtype /Stamp /Name /Draft"},
                      ForeignKind{"FreeText", "/Subtype /FreeText /Contents (Foreign words) /DA (/Helv 12 Tf 0 0 1 rg)"},
                      ForeignKind{"Square", "/Subtype /Square /C [0 0 1] /BS << /W 2 >>"},
                      ForeignKind{"Circle", "/Subtype /Circle /C [0 0 1] /BS << /W 2 >>"},
                      ForeignKind{"Ink", "/Subtype /Ink /C [0 0 1] /InkList [[210 310 260 370 310 310]]"},
                      ForeignKind{"Line", "/Subtype /Line /C [0 0 1] /L [205 305 315 375]"},
                      ForeignKind{"Polygon", "/Subtype /Polygon /C [0 0 1] /Vertices [205 305 315 305 260 375]"},
                      ForeignKind{"Note", "/Subtype /Text /Name /Comment /Contents (A note)"},
                      ForeignKind{"Highlight", "/Subtype /Highlight /C [1 1 0] /QuadPoints [200 380 320 380 200 300 320 300]", false}),
    [](const auto& info) { return std::string(info.param.name); });
