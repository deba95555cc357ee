/*
 * Tests PDFView on its own: page layout and scrolling in each display mode, fitting and zooming,
 * conversion between page and view coordinates, text selection and copying, links, search
 * highlights and navigation. Documents come from TestDocuments, or from pagesWith and
 * linkedDocument, which assemble raw PDF objects so that page boxes, rotation and link annotations
 * are exact. Each test calls show() first and then usually sets an explicit scale, so page sizes
 * in pixels are known. Input reaches the viewport as Qt Test mouse and key events and as wheel
 * events built by sendWheel.
 */
#include "PDF/PDFDocument.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Views/PDFView.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace trelk;

namespace {

// Receives the addresses that the view hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the desktop, in the order received.
    QList<QUrl> opened;
public slots:
    // Registered below as the handler slot, by name, through QDesktopServices::setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

class PDFViewTest : public ::testing::Test {
protected:
    // Waits only for the window to be exposed, not for page images, since these tests check
    // geometry, input and the painted overlay.
    void show(const std::shared_ptr<PDFDocument>& document, const QSize& size = QSize(700, 500))
    {
        view = std::make_unique<PDFView>();
        view->resize(size);
        view->setDocument(document);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    QWidget* viewport() const { return view->viewport(); }

    std::unique_ptr<PDFView> view;
};

// Sends a wheel event straight to the widget. `delta` is in eighths of a degree, 120 being one
// notch; a positive value turns the wheel away from the user.
void sendWheel(QWidget* target, const QPointF& at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// A page of the given box and rotation, as the only page or as every page.
std::shared_ptr<PDFDocument> pagesWith(const QList<QByteArray>& pageEntries)
{
    // The catalog is object 1 and the page tree object 2, so the page objects pushed after them
    // are numbered 3 onward, matching the Kids references built below.
    std::vector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    QByteArray kids;
    for (int i = 0; i < pageEntries.size(); ++i)
        kids += QByteArray::number(3 + i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageEntries.size()) + " >>");
    for (const QByteArray& entries : pageEntries)
        objects.push_back("<< /Type /Page /Parent 2 0 R " + entries + " >>");
    return PDFDocument::fromData(test::assemblePDF(objects));
}

} // namespace

TEST_F(PDFViewTest, ContinuousModeStacksPagesAndScrollingChangesTheCurrentPage)
{
    show(TestDocuments::numberedDocument(5));
    // At scale 0.5, a letter page is 306 pixels wide.
    view->setScaleFactor(0.5);
    QSignalSpy pageChanged(view.get(), &PDFView::pageChanged);
    const QRectF first = view->pageRectInView(0);
    const QRectF second = view->pageRectInView(1);
    EXPECT_NEAR(first.width(), 306, 1e-6);
    // Pages are stacked with PDFPageLayout::pageGap between them and share a left edge.
    EXPECT_NEAR(second.top() - first.bottom(), PDFPageLayout::pageGap, 1e-6);
    EXPECT_NEAR(second.left(), first.left(), 1e-6);
    // Centred in the view.
    EXPECT_NEAR(first.center().x(), viewport()->width() / 2.0, 0.5);

    // Scrolling to page 2's top makes it current and emits pageChanged.
    view->verticalScrollBar()->setValue(static_cast<int>(view->pageLayout().pageRect(2).top()));
    EXPECT_EQ(view->currentPageIndex(), 2);
    EXPECT_FALSE(pageChanged.isEmpty());
}

TEST_F(PDFViewTest, EachDisplayModeShowsTheExpectedPages)
{
    show(TestDocuments::numberedDocument(9), QSize(1400, 900));
    view->setScaleFactor(0.5);
    // Page 3 is made current before the mode switches, so single-page mode then shows only page 3.
    view->goToPageIndex(3);

    view->setDisplayMode(PageDisplayMode::singlePage);
    EXPECT_TRUE(view->pageRectInView(2).isEmpty());
    EXPECT_FALSE(view->pageRectInView(3).isEmpty());
    EXPECT_EQ(view->currentPageIndex(), 3);

    view->setDisplayMode(PageDisplayMode::twoUpContinuous);
    const QRectF left = view->pageRectInView(2);
    // In continuous two-up, pages 2 and 3 share a row, pageGap apart, with page 0's row above it.
    const QRectF right = view->pageRectInView(3);
    EXPECT_NEAR(left.top(), right.top(), 1e-6);
    EXPECT_NEAR(right.left() - left.right(), PDFPageLayout::pageGap, 1e-6);
    EXPECT_LT(view->pageRectInView(0).top(), left.top());
    // The mode switch keeps the scale and the page.
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 0.5);
    EXPECT_EQ(view->currentPageIndex(), 3);
    // The view still starts at the row of page 3, within 20 pixels of the top.
    EXPECT_LE(right.top(), 20);
}

TEST_F(PDFViewTest, FitWidthFollowsResizing)
{
    show(TestDocuments::numberedDocument(3));
    QSignalSpy scaleChanged(view.get(), &PDFView::scaleChanged);
    view->setAutoScales(true);
    // Fitting scales the 612-point page to fill the viewport width less two margins.
    const double fitted = (viewport()->width() - 2 * PDFPageLayout::margin) / 612.0;
    EXPECT_NEAR(view->scaleFactor(), fitted, 1e-9);
    EXPECT_NEAR(view->pageRectInView(0).width(), viewport()->width() - 2 * PDFPageLayout::margin, 1e-6);

    view->resize(1000, 500);
    QApplication::processEvents();
    EXPECT_NEAR(view->scaleFactor(), (viewport()->width() - 2 * PDFPageLayout::margin) / 612.0, 1e-9);
    // At least two scale changes: one when fitting is turned on and one after the resize.
    EXPECT_GE(scaleChanged.count(), 2);

    // An explicit zoom ends fitting.
    view->setScaleFactor(1.0);
    // After setScaleFactor, a resize must leave the scale at 1.0.
    view->resize(800, 500);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view->scaleFactor(), 1.0);
}

TEST_F(PDFViewTest, ControlWheelZoomsAroundThePointer)
{
    show(TestDocuments::numberedDocument(3));
    // Wide enough that the pages stay wider than the view, so nothing recentres them.
    view->setScaleFactor(1.5);
    // The scroll puts the pointer over the page, away from its corner; the page point under the
    // pointer is recorded before zooming.
    view->verticalScrollBar()->setValue(300);
    view->horizontalScrollBar()->setValue(100);
    const QPointF pointer(220, 180);
    const PDFPage page = view->pageForPoint(pointer, true);
    const QPointF pagePoint = view->convertPointToPage(pointer, page);

    // One notch up multiplies the scale by 1.2 (1.5 to 1.8) and keeps the recorded page point
    // under the pointer to within a pixel.
    sendWheel(viewport(), pointer, 120, Qt::ControlModifier);
    EXPECT_NEAR(view->scaleFactor(), 1.8, 1e-9);
    const QPointF after = view->convertPointFromPage(pagePoint, page);
    EXPECT_NEAR(after.x(), pointer.x(), 1.0);
    EXPECT_NEAR(after.y(), pointer.y(), 1.0);

    // Two notches down divide by 1.2 twice, that is by 1.44, again keeping the page point under
    // the pointer.
    sendWheel(viewport(), pointer, -240, Qt::ControlModifier);
    EXPECT_NEAR(view->scaleFactor(), 1.8 / 1.44, 1e-9);
    const QPointF back = view->convertPointFromPage(pagePoint, page);
    EXPECT_NEAR(back.x(), pointer.x(), 1.0);
    EXPECT_NEAR(back.y(), pointer.y(), 1.0);
}

TEST_F(PDFViewTest, WheelAndKeysScroll)
{
    show(TestDocuments::numberedDocument(4));
    view->setScaleFactor(1.0);
    QScrollBar* bar = view->verticalScrollBar();
    // A negative delta scrolls down.
    sendWheel(viewport(), QPointF(100, 100), -120, Qt::NoModifier);
    EXPECT_GT(bar->value(), 0);

    bar->setValue(0);
    // The Down arrow steps the scroll bar down, and Up returns it to exactly 0.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_GT(bar->value(), 0);
    QTest::keyClick(view.get(), Qt::Key_Up);
    EXPECT_EQ(bar->value(), 0);
    // PageDown moves more than half a viewport; Space then moves further down by the same kind of
    // step, and Shift+Space undoes it exactly.
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_GT(bar->value(), viewport()->height() / 2);
    const int afterPage = bar->value();
    QTest::keyClick(view.get(), Qt::Key_Space);
    EXPECT_GT(bar->value(), afterPage);
    QTest::keyClick(view.get(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(bar->value(), afterPage);
    // End and Home reach the scroll bar's extremes and make the last and first page current.
    QTest::keyClick(view.get(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(view->currentPageIndex(), 3);
    QTest::keyClick(view.get(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(view->currentPageIndex(), 0);
}

TEST_F(PDFViewTest, SinglePageModeTurnsPagesAtItsEnds)
{
    show(TestDocuments::numberedDocument(3), QSize(700, 400));
    view->setDisplayMode(PageDisplayMode::singlePage);
    view->setScaleFactor(0.3); // the whole page fits
    // With the whole page visible in single-page mode, PageDown and Right turn to the next page.
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->currentPageIndex(), 1);
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(view->currentPageIndex(), 2);
    // PageDown on the last page stays there, and one wheel notch up turns back a page.
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    EXPECT_EQ(view->currentPageIndex(), 2);
    sendWheel(viewport(), QPointF(100, 100), 120, Qt::NoModifier);
    EXPECT_EQ(view->currentPageIndex(), 1);
}

struct ConversionCase {
    const char* name;
    QByteArray pageEntries;
};

// Combines the view fixture with a parameter that gives the second page's entries.
class PDFViewConversions : public PDFViewTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(PDFViewConversions, PointsAndRectsRoundTripAndLandOnTheRightCorner)
{
    // Page 0 is a plain letter page; page 1 carries the case's boxes and rotation and is the page
    // converted.
    show(pagesWith({"/MediaBox [0 0 612 792]", GetParam().pageEntries}), QSize(900, 700));
    view->setScaleFactor(0.75);
    view->goToPageIndex(1);
    const PDFPage page = view->document()->pageAtIndex(1);
    const QRectF crop = page.boundsForBox(PDFDisplayBox::cropBox);
    const QRectF shown = view->pageRectInView(1);

    // Three points: the centre of the crop box and points just inside two of its opposite corners.
    for (const QPointF& pagePoint : {crop.center(), crop.topLeft() + QPointF(12, 30), crop.bottomRight() + QPointF(-40, -7)}) {
        const QPointF viewPoint = view->convertPointFromPage(pagePoint, page);
        // Each point must land inside the shown rectangle (with 0.01 of slack), be found on the
        // same page by pageForPoint, and convert back to within 1e-6.
        EXPECT_TRUE(shown.adjusted(-0.01, -0.01, 0.01, 0.01).contains(viewPoint));
        EXPECT_EQ(view->pageForPoint(viewPoint, false), page);
        const QPointF back = view->convertPointToPage(viewPoint, page);
        EXPECT_NEAR(back.x(), pagePoint.x(), 1e-6);
        EXPECT_NEAR(back.y(), pagePoint.y(), 1e-6);
    }
    // The whole crop box covers exactly the page as shown.
    const QRectF mapped = view->convertRectFromPage(crop, page);
    EXPECT_NEAR(mapped.left(), shown.left(), 1e-6);
    EXPECT_NEAR(mapped.top(), shown.top(), 1e-6);
    EXPECT_NEAR(mapped.width(), shown.width(), 1e-6);
    EXPECT_NEAR(mapped.height(), shown.height(), 1e-6);
    const QRectF rect(crop.left() + 20, crop.top() + 50, 100, 40);
    // A rectangle offset from the crop box's corner must come back unchanged after a trip through
    // view space.
    const QRectF round = view->convertRectToPage(view->convertRectFromPage(rect, page), page);
    EXPECT_NEAR(round.left(), rect.left(), 1e-6);
    EXPECT_NEAR(round.top(), rect.top(), 1e-6);
    EXPECT_NEAR(round.width(), rect.width(), 1e-6);
    EXPECT_NEAR(round.height(), rect.height(), 1e-6);

    // The page's top left corner as it is seen, per rotation: where the crop box corner lands.
    const int turn = page.rotation();
    // Only the x of this corner is used; y is chosen below. The points checked are (left, larger
    // y) for 0, (left, smaller y) for 90, (right, smaller y) for 180 and (right, larger y) for
    // 270. Each must appear at the shown page's top left.
    const QPointF expectedTopLeftCorner = turn == 0 ? crop.topLeft() : turn == 90 ? crop.bottomLeft()
                                        : turn == 180                  ? crop.bottomRight()
                                                                       : crop.topRight();
    // QRectF's "top" is the smaller y, which is the bottom of the page in page space.
    const QPointF cornerInView = view->convertPointFromPage(
        QPointF(expectedTopLeftCorner.x(), turn == 0 || turn == 270 ? crop.bottom() : crop.top()), page);
    EXPECT_NEAR(cornerInView.x(), shown.left(), 1e-6);
    EXPECT_NEAR(cornerInView.y(), shown.top(), 1e-6);
}

// The cases cover both quarter turns, a media box away from the origin with and without a turn,
// and a crop box with a user unit.
INSTANTIATE_TEST_SUITE_P(Pages, PDFViewConversions,
                         ::testing::Values(ConversionCase{"Rotated90", "/MediaBox [0 0 612 792] /Rotate 90"},
                                           ConversionCase{"Rotated270", "/MediaBox [0 0 612 792] /Rotate 270"},
                                           ConversionCase{"OffsetMediaBox", "/MediaBox [100 200 500 800]"},
                                           ConversionCase{"OffsetMediaBoxRotated90", "/MediaBox [-300 150 100 750] /Rotate 90"},
                                           ConversionCase{"CropBoxAndUserUnit", "/MediaBox [0 0 612 792] /CropBox [30 40 330 440] /UserUnit 1.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PDFViewTest, PagesAreLaidOutAtTheirShownSize)
{
    show(pagesWith({"/MediaBox [0 0 612 792] /Rotate 90", "/MediaBox [0 0 612 792] /CropBox [0 0 300 400]",
                    "/MediaBox [0 0 200 100] /UserUnit 3"}),
         QSize(1000, 700));
    view->setScaleFactor(0.5);
    // Shown sizes at scale 0.5: a turned 612 × 792 page is 792 × 612, giving 396 × 306. The 300 ×
    // 400 crop box gives 150 × 200. A 200 × 100 box at user unit 3 is 600 × 300, giving 300 × 150.
    EXPECT_EQ(view->pageLayout().pageRect(0).size(), QSizeF(396, 306));
    EXPECT_EQ(view->pageLayout().pageRect(1).size(), QSizeF(150, 200));
    EXPECT_EQ(view->pageLayout().pageRect(2).size(), QSizeF(300, 150));
}

TEST_F(PDFViewTest, DraggingOverTextSelectsItAndControlCCopiesIt)
{
    show(TestDocuments::textDocument({{QStringLiteral("alpha beta gamma"), QStringLiteral("delta epsilon zeta")}}));
    view->setScaleFactor(1.0);
    const PDFPage page = view->document()->pageAtIndex(0);
    // lineBand(0) is the page-space band of the first text line that TestDocuments writes.
    const QRectF firstLine = TestDocuments::lineBand(0);
    // From the start of "alpha" to inside "beta" on the first line.
    const QPoint from = view->convertPointFromPage(QPointF(firstLine.left() + 1, firstLine.center().y()), page).toPoint();
    // The drag ends 60 points into the line, inside "beta"; toPoint rounds to the whole pixels
    // that events carry.
    const QPoint to = view->convertPointFromPage(QPointF(firstLine.left() + 60, firstLine.center().y()), page).toPoint();
    QSignalSpy selectionChanged(view.get(), &PDFView::selectionChanged);
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(), from + QPoint(10, 0));
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(view->currentSelection());
    const QString selected = view->currentSelection()->string();
    EXPECT_TRUE(selected.startsWith(QStringLiteral("alpha b"))) << selected.toStdString();
    EXPECT_FALSE(selected.contains(QStringLiteral("delta")));
    EXPECT_FALSE(selectionChanged.isEmpty());
    // On desktops with a primary selection (X11), the mouse selection is it, ready for a middle click.
    if (QApplication::clipboard()->supportsSelection())
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection), selected);

    // Clearing the clipboard first shows that the text comes from Ctrl+C and not from an earlier
    // copy.
    QApplication::clipboard()->clear();
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), selected);

    // A plain click clears it.
    QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(view->currentSelection());
}

TEST_F(PDFViewTest, DragOverTwoPagesSelectsAcrossThem)
{
    // Two pages at scale 0.5 in a 900-high view, so both first lines are on screen.
    show(TestDocuments::textDocument({{QStringLiteral("alpha page words")}, {QStringLiteral("omega page words")}}), QSize(700, 900));
    view->setScaleFactor(0.5);
    const PDFPage first = view->document()->pageAtIndex(0);
    const PDFPage second = view->document()->pageAtIndex(1);
    const QRectF line = TestDocuments::lineBand(0);
    const QPoint from = view->convertPointFromPage(QPointF(line.left() + 1, line.center().y()), first).toPoint();
    // The drag runs from the start of page 0's first line to 50 points into page 1's first line.
    const QPoint to = view->convertPointFromPage(QPointF(line.left() + 50, line.center().y()), second).toPoint();
    QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(viewport(), from + QPoint(10, 10));
    QTest::mouseMove(viewport(), to);
    QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(view->currentSelection());
    const QString text = view->currentSelection()->string();
    EXPECT_TRUE(text.startsWith(QStringLiteral("alpha page words"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("omega"))) << text.toStdString();
    // The selection must record both pages.
    EXPECT_EQ(view->currentSelection()->pages().size(), 2u);
}

namespace {

std::shared_ptr<PDFDocument> linkedDocument()
{
    // The first page's Annots refer to objects 6 to 9, the four links; objects 3 to 5 are the
    // three pages.
    const QByteArray first = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R] >>";
    // Each link gets a 20-point-high rectangle at y 700, 600, 500 and 400. The first link goes to
    // object 5, the third page, at its top; the others are URI actions.
    return PDFDocument::fromData(test::assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        first,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 200 720] /Dest [5 0 R /XYZ 0 792 null] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 600 200 620] /A << /S /URI /URI (javascript:alert(1)) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 500 200 520] /A << /S /URI /URI (file:///etc/passwd) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 400 200 420] /A << /S /URI /URI (https://example.org/) >> >>",
    }));
}

} // namespace

TEST_F(PDFViewTest, LinksFollowTheSchemeRule)
{
    UrlCatcher catcher;
    // Every scheme that the links use gets the catcher as its handler, so any link the view opens
    // is recorded here instead of reaching the desktop.
    for (const char* scheme : {"javascript", "file", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    show(linkedDocument());
    view->setScaleFactor(1.0);
    const PDFPage page = view->document()->pageAtIndex(0);
    // Clicks at page x 100 and the given y, converted to whole viewport pixels; each y falls
    // inside one link's rectangle.
    auto click = [&](double pageY) {
        const QPoint at = view->convertPointFromPage(QPointF(100, pageY), page).toPoint();
        QTest::mouseClick(viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    click(610); // javascript:
    click(510); // file:
    // Neither the javascript: nor the file: link is handed to the desktop, and neither moves the
    // view.
    EXPECT_TRUE(catcher.opened.isEmpty());
    EXPECT_EQ(view->currentPageIndex(), 0);
    click(410);
    // Only the https link reaches its handler.
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.front(), QUrl(QStringLiteral("https://example.org/")));
    click(710); // to the third page
    EXPECT_EQ(view->currentPageIndex(), 2);
    // The destination point at the top of the third page lands at the viewport top.
    EXPECT_NEAR(view->pageRectInView(2).top(), 0, 1.0);
    // Handlers are removed, so that later tests get the desktop's default handling again.
    for (const char* scheme : {"javascript", "file", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST_F(PDFViewTest, SearchHighlightsAreDrawnAtTheMatches)
{
    show(TestDocuments::textDocument({{QStringLiteral("needle in the hay"), QStringLiteral("more hay here")}}));
    view->setScaleFactor(1.0);
    // "hay" occurs once on each of the two lines.
    const std::vector<PDFSelection> matches = view->document()->findString(QStringLiteral("hay"));
    ASSERT_EQ(matches.size(), 2u);
    view->setHighlightedSelections(matches);
    const QImage shot = view->viewport()->grab().toImage();
    const double dpr = shot.devicePixelRatio();
    const PDFPage page = view->document()->pageAtIndex(0);
    // A highlighted pixel has blue at least 40 below both red and green. Grabbed pixels are device
    // pixels, so view points are scaled by the device pixel ratio.
    auto isTinted = [&](const QPointF& at) {
        const QColor color = shot.pixelColor((at * dpr).toPoint());
        return color.blue() < color.red() - 40 && color.blue() < color.green() - 40;
    };
    for (const PDFSelection& match : matches) {
        const QRectF rect = view->convertRectFromPage(match.lines().front().bounds, page);
        // Corners of the match, just inside: glyphs do not reach there.
        EXPECT_TRUE(isTinted(rect.topLeft() + QPointF(1, 1)));
        EXPECT_TRUE(isTinted(rect.bottomRight() - QPointF(1, 1)));
        // Right beside it the page stays white.
        EXPECT_FALSE(isTinted(QPointF(rect.right() + 30, rect.center().y())));
    }
    view->setHighlightedSelections({});
    const QImage cleared = view->viewport()->grab().toImage();
    const QRectF rect = view->convertRectFromPage(matches.front().lines().front().bounds, page);
    const QColor color = cleared.pixelColor(((rect.topLeft() + QPointF(1, 1)) * dpr).toPoint());
    // With the highlights cleared, the same spot is back to the page colour, which has high blue.
    EXPECT_GT(color.blue(), 200);
}

TEST_F(PDFViewTest, GoToSelectionScrollsTheMatchIntoView)
{
    // Six pages of filler, with the target word only on page 4, far below the first screen.
    std::vector<QStringList> pages(6, QStringList{QStringLiteral("filler")});
    pages[4] = {QStringLiteral("the target word")};
    show(TestDocuments::textDocument(pages));
    view->setScaleFactor(1.0);
    const auto matches = view->document()->findString(QStringLiteral("target"));
    ASSERT_EQ(matches.size(), 1u);
    view->goToSelection(matches.front());
    const QRectF rect = view->convertRectFromPage(matches.front().lines().front().bounds, matches.front().lines().front().page);
    // The match's whole rectangle must lie inside the viewport, and its page becomes current.
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(viewport()->size())).contains(rect));
    EXPECT_EQ(view->currentPageIndex(), 4);
}

TEST_F(PDFViewTest, GoToDestinationPutsThePointAtTheTop)
{
    show(TestDocuments::numberedDocument(4));
    view->setScaleFactor(1.0);
    // The destination point (0, 500) on page 2 is scrolled to the viewport top.
    view->goToDestination(PDFDestination{2, QPointF(0, 500)});
    EXPECT_EQ(view->currentPageIndex(), 2);
    const QPointF at = view->convertPointFromPage(QPointF(0, 500), view->document()->pageAtIndex(2));
    EXPECT_NEAR(at.y(), 0, 1.0);
    // A four-page document has no page 9, so the view stays on page 2.
    view->goToDestination(PDFDestination{9, std::nullopt});
    EXPECT_EQ(view->currentPageIndex(), 2);
}

#include "PDFViewTests.moc"
