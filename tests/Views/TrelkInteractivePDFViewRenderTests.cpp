// A file marked up on the canvas with every tool, saved and rendered by another reader (pdftoppm):
// each mark shows up where it was drawn and nowhere else. And a screenshot of such a page.

#include "Support/TestDocuments.h"
#include "Views/CanvasTestHarness.h"
#include "Views/InlineAnnotationTextPopover.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trelk;
using trelk::test::CanvasHarness;

namespace {

// Renders one page at 72 dpi with the external pdftoppm tool into prefix.png and loads it as
// RGB32, so two renders can be compared pixel by pixel; if no PNG is written the loaded image is
// null, which the caller checks.
QImage pdftoppmPage(const QString& path, int pageNumber, const QString& prefix)
{
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                               QString::number(pageNumber), QStringLiteral("-l"), QString::number(pageNumber),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), path, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// Two pixels differ when their red, green and blue gaps add up to more than 60; white
// (255,255,255) against (235,235,235) sums to exactly 60 and does not count, so faint
// anti-aliasing shifts are ignored.
bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
}

// Draws one mark of every tool on the harness's page; gives the page-space areas they cover.
std::vector<QRectF> markUpWithEveryTool(CanvasHarness& harness)
{
    TrelkDocumentSession& session = harness.session();
    // A transparent 400x100 image with one thick diagonal stroke, so the signature tool has a
    // visible image to place.
    QImage signature(400, 100, QImage::Format_ARGB32_Premultiplied);
    signature.fill(Qt::transparent);
    {
        QPainter painter(&signature);
        painter.setPen(QPen(Qt::darkBlue, 8));
        painter.drawLine(20, 80, 380, 20);
    }
    // Registered before any clicks, because the signature tool is used last and needs this entry
    // to place.
    harness.workspace()->signatureVault()->addSignature(QStringLiteral("Jane Roe"), SignatureKind::signature, signature);
    auto use = [&](MarkupTool tool) { session.setActiveTool(tool); };
    // Points are view positions, and each tool works at its own spot on the page so that every
    // mark has its own area to check.
    use(MarkupTool::rectangle);
    harness.drag({{80, 700}, {180, 640}});
    use(MarkupTool::circle);
    harness.drag({{220, 700}, {320, 640}});
    use(MarkupTool::line);
    harness.drag({{360, 700}, {460, 640}});
    use(MarkupTool::arrow);
    harness.drag({{480, 640}, {560, 700}});
    use(MarkupTool::ink);
    harness.drag({{80, 560}, {110, 600}, {140, 540}, {170, 590}, {200, 550}});
    use(MarkupTool::redact);
    harness.drag({{240, 540}, {340, 600}});
    use(MarkupTool::freeText);
    // The text box, sticky note and callout each open a popover that is filled and applied before
    // the next tool is picked.
    harness.click({380, 570});
    harness.typeIntoPopoverAndApply(QStringLiteral("Checked"));
    use(MarkupTool::stickyNote);
    harness.click({90, 470});
    harness.typeIntoPopoverAndApply(QStringLiteral("A note"));
    use(MarkupTool::callout);
    harness.drag({{150, 420}, {200, 450}});
    harness.typeIntoPopoverAndApply(QStringLiteral("Look"));
    use(MarkupTool::stamp);
    harness.click({450, 440});
    use(MarkupTool::signature);
    harness.click({200, 300});
    std::vector<QRectF> areas;
    // One area per annotation, in the order page().annotations() returns them, which is the index
    // shown when a mark check fails.
    for (const PDFAnnotation& annotation : harness.page().annotations()) {
        QRectF area = annotation.bounds();
        // Readers keep a note's icon upright on a turned page, turned about a corner of its box.
        if (annotation.type() == PDFAnnotationSubtype::text)
            area.adjust(-area.width(), -area.height(), area.width(), area.height());
        areas.push_back(area);
    }
    return areas;
}

class CanvasRenderTest : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(CanvasRenderTest, SavedMarksRenderWhereTheyWereDrawn)
{
    const int pageIndex = GetParam();
    // Parameter 0 is the upright page and 1 the turned page of the same test document.
    CanvasHarness harness(test::uprightAndTurnedDocument(), pageIndex);
    // Serialised before any marking, so the plain render is the same file without the marks.
    const QByteArray before = harness.session().document()->dataRepresentation();
    const std::vector<QRectF> areas = markUpWithEveryTool(harness);
    // One annotation for each of the eleven tools used.
    ASSERT_EQ(areas.size(), 11u);

    QTemporaryDir folder;
    const QString plainPath = test::writeFile(folder.filePath("plain.pdf"), before);
    const QString markedPath = folder.filePath("marked.pdf");
    ASSERT_TRUE(harness.session().saveAs(markedPath));
    // pdftoppm counts pages from 1, the harness from 0.
    const QImage plain = pdftoppmPage(plainPath, pageIndex + 1, folder.filePath("plain"));
    const QImage marked = pdftoppmPage(markedPath, pageIndex + 1, folder.filePath("marked"));
    ASSERT_FALSE(plain.isNull());
    // Equal sizes are needed so that pixel (x, y) means the same spot in both renders.
    ASSERT_EQ(plain.size(), marked.size());

    // Page space to pixels of the upright 72-dpi raster, as every reader turns the page.
    const QTransform toPixels = harness.page().pageToImageTransform(1.0);
    std::vector<QRect> pixelAreas;
    for (const QRectF& area : areas)
        pixelAreas.push_back(toPixels.mapRect(area).toAlignedRect().adjusted(-2, -2, 2, 2));
    // Each mark must change more than 20 pixels inside its own area; intersecting with the image
    // keeps the loops inside it for an area that reaches past the edge.
    for (size_t i = 0; i < areas.size(); ++i) {
        int changed = 0;
        const QRect area = pixelAreas[i].intersected(marked.rect());
        // QRect's bottom and right are inclusive, hence the <= bounds.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                changed += differs(plain.pixel(x, y), marked.pixel(x, y));
        EXPECT_GT(changed, 20) << "mark " << i << " at " << ::testing::PrintToString(areas[i]);
    }
    // Every changed pixel must lie in some mark's area; stray pixels are counted and their
    // bounding box is kept for the failure message.
    int stray = 0;
    QRect strayArea;
    for (int y = 0; y < marked.height(); ++y) {
        for (int x = 0; x < marked.width(); ++x) {
            if (!differs(plain.pixel(x, y), marked.pixel(x, y)))
                continue;
            const bool inside = std::any_of(pixelAreas.begin(), pixelAreas.end(), [&](const QRect& r) { return r.contains(x, y); });
            stray += !inside;
            if (!inside)
                strayArea = strayArea.united(QRect(x, y, 1, 1));
        }
    }
    EXPECT_EQ(stray, 0) << "changed pixels outside the marks in " << strayArea.x() << "," << strayArea.y() << " "
                        << strayArea.width() << "x" << strayArea.height();
}

// Names the two instances Upright and Turned.
INSTANTIATE_TEST_SUITE_P(UprightAndTurned, CanvasRenderTest, ::testing::Values(0, 1),
                         [](const auto& info) { return std::string(info.param == 0 ? "Upright" : "Turned"); });

// The look of a marked-up page with a selection and the popover open. Writes the picture to
// $TRELK_SCREENSHOT_DIR when set (the documentation's screenshot), else to a temporary folder.
TEST(CanvasScreenshotTest, MarkedPageWithSelectionAndPopover)
{
    CanvasHarness harness(test::uprightAndTurnedDocument(), 0);
    // A fixed canvas size gives the screenshot a known size; processing events lets the resize
    // take effect before marks are drawn.
    harness.canvas()->resize(760, 820);
    QApplication::processEvents();
    markUpWithEveryTool(harness);
    harness.session().setActiveTool(MarkupTool::select);
    // This click lands inside the rectangle dragged from (80,700) to (180,640), so the select tool
    // picks it.
    harness.click({130, 670});
    ASSERT_FALSE(harness.view()->selectedAnnotation().isNull());
    // A sticky-note click opens the text popover for a new note.
    harness.session().setActiveTool(MarkupTool::stickyNote);
    harness.click({420, 160});
    ASSERT_NE(harness.view()->textPopover(), nullptr);
    // Typed but not applied, so the popover is still open and filled when the canvas is grabbed.
    QTest::keyClicks(harness.view()->textPopover()->editor(), QStringLiteral("Ask legal about clause 4"));
    // Wait for the page raster.
    for (int i = 0; i < 200 && harness.view()->pendingRenderCount() > 0; ++i)
        QTest::qWait(20);
    QApplication::processEvents();
    const QImage shot = harness.canvas()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString folder = qEnvironmentVariableIsSet("TRELK_SCREENSHOT_DIR") ? qEnvironmentVariable("TRELK_SCREENSHOT_DIR") : QDir::tempPath();
    EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("canvas-marks.png"))));
    // Cancelling discards the unapplied note once the picture has been taken.
    harness.view()->textPopover()->cancel();
}
