// Every kind of mark made on the canvas stands upright as the page is seen, on pages turned by 90,
// 180 and 270 degrees, in other readers too: the saved file, drawn by pdftoppm and by mutool, shows
// each mark on a turned page as it shows the same mark made at the same place on an upright page.

#include "Drawing/PDFPageDrawing.h"
#include "Drawing/PageTurn.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"
#include "Theme/TrelkFonts.h"
#include "Views/CanvasTestHarness.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>

using namespace trelk;
using trelk::test::CanvasHarness;

namespace {

// Every page is this size as seen: landscape, whatever its turn.
constexpr QSizeF seenPageSize(400, 300);
constexpr std::array<int, 4> pageTurns{0, 90, 180, 270};
const QString pageWords = QStringLiteral("Quarterly totals by region");
// Where the page's own words are, as seen (y up from the bottom edge).
constexpr QRectF pageWordsRect(40, 250, 300, 24);

// Four pages that look the same as seen, each turned by one of pageTurns: their words are drawn
// upright as the page is seen.
std::shared_ptr<PDFDocument> turnedPagesDocument()
{
    std::vector<QSizeF> sizes;
    for (int turn : pageTurns)
        sizes.push_back(PageTurn(turn).pageSize(seenPageSize));
    const QByteArray bytes = PDFDocumentEngine::renderPDFData(sizes, [](QPainter& painter, int index, const QRectF& pageRect) {
        const PageTurn turn(pageTurns[static_cast<size_t>(index)]);
        const QPointF seenOrigin = turn.seenRect(pageRect).topLeft();
        painter.setWorldTransform(QTransform::fromTranslate(seenOrigin.x(), seenOrigin.y()) * turn.toSeen().inverted()
                                  * painter.worldTransform());
        PDFPageDrawing::drawText(painter, pageWords, pageWordsRect, TrelkFonts::pageFont(16), Qt::black);
    });
    auto document = PDFDocument::fromData(bytes);
    for (size_t index = 0; index < pageTurns.size(); ++index)
        document->pageAtIndex(static_cast<int>(index)).setRotation(pageTurns[index]);
    return document;
}

// A point given as seen (from the bottom-left corner of the page as seen, y up) in page space.
QPointF pagePointAsSeen(const PDFPage& page, const QPointF& seen)
{
    const PageTurn turn(page.rotation());
    return turn.pagePoint(turn.seenRect(page.boundsForBox()).topLeft() + seen);
}

// An image whose halves differ: upside down or turned, it is no longer itself.
QImage lopsidedSignature()
{
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkBlue, 10));
    painter.drawLine(20, 90, 120, 10);
    painter.drawLine(120, 10, 380, 80);
    painter.fillRect(QRect(20, 20, 40, 30), Qt::darkBlue);
    return image;
}

struct MarkKind {
    const char* name;
    MarkupTool tool;
    // Makes the mark on the harness's page; `at` gives page points for points as seen.
    std::function<void(CanvasHarness&, const std::function<QPointF(QPointF)>& at)> make;
    // The mark is wider than high as seen.
    bool wide;
};

std::vector<MarkKind> markKinds()
{
    const auto drag = [](std::vector<QPointF> seen) {
        return [seen](CanvasHarness& h, const std::function<QPointF(QPointF)>& at) {
            std::vector<QPointF> points;
            for (const QPointF& point : seen)
                points.push_back(at(point));
            h.drag(points);
        };
    };
    const auto clickAndType = [](QPointF seen, QString text) {
        return [seen, text](CanvasHarness& h, const std::function<QPointF(QPointF)>& at) {
            h.click(at(seen));
            h.typeIntoPopoverAndApply(text);
        };
    };
    const auto click = [](QPointF seen) {
        return [seen](CanvasHarness& h, const std::function<QPointF(QPointF)>& at) { h.click(at(seen)); };
    };
    // Across the page's words, from the start of the first to inside the last.
    const std::vector<QPointF> acrossWords{{pageWordsRect.left() + 2, pageWordsRect.center().y()},
                                           {pageWordsRect.left() + 150, pageWordsRect.center().y()}};
    return {
        {"TextBox", MarkupTool::freeText, clickAndType({60, 150}, QStringLiteral("Checked by Ann")), true},
        {"StickyNote", MarkupTool::stickyNote, clickAndType({200, 150}, QStringLiteral("Look")), false},
        {"Callout", MarkupTool::callout,
         [](CanvasHarness& h, const std::function<QPointF(QPointF)>& at) {
             h.drag({at({60, 60}), at({180, 110})});
             h.typeIntoPopoverAndApply(QStringLiteral("See the total"));
         },
         true},
        {"Stamp", MarkupTool::stamp, click({200, 150}), true},
        {"Signature", MarkupTool::signature, click({200, 150}), true},
        {"Redaction", MarkupTool::redact, drag({{100, 100}, {250, 160}}), true},
        {"Rectangle", MarkupTool::rectangle, drag({{100, 100}, {250, 160}}), true},
        {"Circle", MarkupTool::circle, drag({{100, 100}, {250, 160}}), true},
        {"Line", MarkupTool::line, drag({{80, 80}, {300, 140}}), true},
        {"Arrow", MarkupTool::arrow, drag({{80, 80}, {300, 140}}), true},
        {"Ink", MarkupTool::ink, drag({{80, 80}, {120, 160}, {180, 90}, {260, 150}, {300, 100}}), true},
        {"Highlight", MarkupTool::highlight, drag(acrossWords), true},
        {"Underline", MarkupTool::underline, drag(acrossWords), true},
        {"StrikeOut", MarkupTool::strikethrough, drag(acrossWords), true},
    };
}

bool differs(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
}

// Where the marked page differs from the plain one.
QRect changedArea(const QImage& plain, const QImage& marked)
{
    QRect area;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x)
            if (differs(plain.pixel(x, y), marked.pixel(x, y)))
                area = area.united(QRect(x, y, 1, 1));
    return area;
}

// Mean difference per channel of two images, the second scaled to the first's size.
double meanDifference(const QImage& a, const QImage& b)
{
    return test::compareImages(a, b.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).mean;
}

QImage pdftoppmPage(const QString& path, int pageNumber, const QString& prefix)
{
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"),
                                               QString::number(pageNumber), QStringLiteral("-l"), QString::number(pageNumber),
                                               QStringLiteral("-png"), QStringLiteral("-singlefile"), path, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_ARGB32);
}

class TurnedPageMarks : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(TurnedPageMarks, StandUprightAsThePageIsSeenInOtherReaders)
{
    const MarkKind kind = markKinds()[static_cast<size_t>(GetParam())];
    std::shared_ptr<PDFDocument> document = turnedPagesDocument();
    QTemporaryDir folder;
    const QString plainPath = test::writeFile(folder.filePath(QStringLiteral("plain.pdf")), document->dataRepresentation());
    for (int index = 0; index < int(pageTurns.size()); ++index) {
        CanvasHarness harness(document, index);
        harness.workspace()->signatureVault()->addSignature(QStringLiteral("Ann Lee"), SignatureKind::signature, lopsidedSignature());
        harness.session().setActiveTool(kind.tool);
        const PDFPage page = harness.page();
        kind.make(harness, [&](QPointF seen) { return pagePointAsSeen(page, seen); });
        ASSERT_EQ(page.annotations().size(), 1u) << "page turned by " << pageTurns[static_cast<size_t>(index)];
    }
    const QString markedPath = test::writeFile(folder.filePath(QStringLiteral("marked.pdf")), document->dataRepresentation());

    struct Reader {
        const char* name;
        std::function<QImage(const QString& path, int pageNumber, const QString& prefix)> render;
    };
    const Reader readers[] = {
        {"pdftoppm", pdftoppmPage},
        {"mutool draw", [](const QString& path, int pageNumber, const QString&) { return test::renderWithMuTool(path, pageNumber, 72); }},
    };
    for (const Reader& reader : readers) {
        std::vector<QImage> marks;
        for (int index = 0; index < int(pageTurns.size()); ++index) {
            SCOPED_TRACE(std::string(reader.name) + ", page turned by " + std::to_string(pageTurns[static_cast<size_t>(index)]));
            const QString prefix = folder.filePath(QStringLiteral("page%1").arg(index));
            const QImage plain = reader.render(plainPath, index + 1, prefix + QStringLiteral("-plain"));
            const QImage marked = reader.render(markedPath, index + 1, prefix + QStringLiteral("-marked"));
            ASSERT_FALSE(plain.isNull());
            // Every page is drawn landscape, as seen.
            ASSERT_EQ(plain.size(), QSize(400, 300));
            ASSERT_EQ(marked.size(), plain.size());
            const QRect area = changedArea(plain, marked);
            ASSERT_FALSE(area.isEmpty()) << "the mark is not drawn";
            if (kind.wide) {
                EXPECT_GT(area.width(), area.height()) << "the mark stands on its side: " << area.width() << " x " << area.height();
            }
            marks.push_back(marked.copy(area));
        }
        // Each turned page's mark is the upright page's mark as it stands, not turned by a quarter or a half.
        const QImage& upright = marks.front();
        for (size_t index = 1; index < marks.size(); ++index) {
            SCOPED_TRACE(std::string(reader.name) + ", page turned by " + std::to_string(pageTurns[index]));
            const QImage& mark = marks[index];
            EXPECT_NEAR(mark.width(), upright.width(), 3);
            EXPECT_NEAR(mark.height(), upright.height(), 3);
            std::array<double, 4> differences{};
            for (int quarter = 0; quarter < 4; ++quarter)
                differences[static_cast<size_t>(quarter)] = meanDifference(upright, mark.transformed(QTransform().rotate(90 * quarter)));
            const double best = *std::min_element(differences.begin(), differences.end());
            // A mark alike every way round (a rectangle) may match a turned copy as well, never better.
            EXPECT_LE(differences[0], best + 1.5) << "as drawn " << differences[0] << ", turned by a quarter "
                                                  << differences[1] << ", a half " << differences[2] << ", three quarters "
                                                  << differences[3];
            // Edges fall on other pixels on a turned page: a small mark differs by its anti-aliasing.
            EXPECT_LT(differences[0], 24) << "the mark looks different from the upright page's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, TurnedPageMarks, ::testing::Range(0, static_cast<int>(markKinds().size())),
                         [](const auto& info) { return std::string(markKinds()[static_cast<size_t>(info.param)].name); });
