// The text layer of a page as search, selection and copy see it: where the engine's text ends up
// once kept (line by line, boxes packed), on text that is not plain left-to-right Latin.
#include "PDF/PDFDocument.h"
#include "PDF/PDFPageText.h"
#include "Support/GeometryExpectations.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// A piece of text drawn on a page, and where it should be found: `needle` in any case finds
// `found`, drawn as part of `text` after `before`.
struct DrawnText {
    QString text;
    QString before;
    QString found;
    QString needle;
    QRectF expected; // page space, from the font's own metrics
};

struct DrawnPage {
    QSizeF size;
    std::vector<DrawnText> texts;
};

// Draws `text` at `baseline` in the painter's current transform and notes where `found` lies.
DrawnText drawText(QPainter& painter, const QSizeF& pageSize, const QPointF& baseline, const QString& text,
                   const QString& found, const QString& needle)
{
    const QFontMetricsF metrics(painter.font(), painter.device());
    const qsizetype at = text.indexOf(found);
    const QString before = text.left(at);
    const QRectF drawn(baseline.x() + metrics.horizontalAdvance(before), baseline.y() - metrics.ascent(),
                       metrics.horizontalAdvance(found), metrics.ascent() + metrics.descent());
    painter.drawText(baseline, text);
    const QRectF onPage = painter.worldTransform().mapRect(drawn);
    // Painter space runs down from the top; page space up from the bottom.
    return {text, before, found, needle, QRectF(onPage.left(), pageSize.height() - onPage.bottom(), onPage.width(), onPage.height())};
}

QByteArray drawPages(std::vector<DrawnPage>& pages)
{
    return drawnPDF(pages.front().size, [&](QPainter& painter, QPdfWriter& writer) {
        for (size_t index = 0; index < pages.size(); ++index) {
            DrawnPage& page = pages[index];
            if (index > 0) {
                writer.setPageSize(QPageSize(page.size, QPageSize::Point));
                writer.newPage();
            }
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(14);
            painter.setFont(font);
            const auto draw = [&](const QPointF& at, const QString& text, const QString& found, const QString& needle) {
                page.texts.push_back(drawText(painter, page.size, at, text, found, needle));
            };
            switch (index) {
            case 0: // one byte per character once folded, ligatures, capitals
                draw({72, 100}, QStringLiteral("The Harbour Gate"), QStringLiteral("Harbour"), QStringLiteral("HARBOUR"));
                draw({72, 130}, QStringLiteral("a \uFB01nal \uFB02ow"), QStringLiteral("\uFB02ow"), QStringLiteral("\uFB02OW"));
                draw({72, 160}, QStringLiteral("caf\u00E9 CR\u00C8ME"), QStringLiteral("CR\u00C8ME"), QStringLiteral("cr\u00E8me"));
                break;
            case 1: // beyond Latin-1, right to left
                draw({72, 100}, QStringLiteral("\u03A9\u039C\u0388\u0393\u0391 and more"), QStringLiteral("\u03A9\u039C\u0388\u0393\u0391"),
                     QStringLiteral("\u03C9\u03BC\u03AD\u03B3\u03B1"));
                draw({72, 140}, QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"),
                     QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"),
                     QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD"));
                break;
            case 2: // lines that run down, up and backwards on the page
                painter.save();
                painter.translate(300, 100);
                painter.rotate(90);
                draw({0, 0}, QStringLiteral("Running down the page"), QStringLiteral("Running"), QStringLiteral("RUNNING"));
                painter.restore();
                painter.save();
                painter.translate(100, 700);
                painter.rotate(-90);
                draw({0, 0}, QStringLiteral("Climbing up the side"), QStringLiteral("Climbing"), QStringLiteral("climbing"));
                painter.restore();
                painter.save();
                painter.translate(500, 600);
                painter.rotate(180);
                draw({0, 0}, QStringLiteral("Upside down line"), QStringLiteral("Upside"), QStringLiteral("upside"));
                painter.restore();
                break;
            default: { // lines in more sizes than the packer keeps expected widths for
                double y = 20;
                for (int line = 0; line < 60; ++line) {
                    QFont sized = font;
                    sized.setPointSizeF(6 + line * 0.25);
                    painter.setFont(sized);
                    y += sized.pointSizeF() * 1.25;
                    const QString marker = QStringLiteral("zq%1").arg(line, 2, 10, QLatin1Char('0'));
                    draw({20, y}, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ ") + marker,
                         marker, marker.toUpper());
                }
                break;
            }
            }
        }
    });
}

} // namespace

TEST(PDFTextLayer, MatchesAreWhereTheirTextWasDrawnAndKeepItsLetters)
{
    std::vector<DrawnPage> pages{{QSizeF(612, 792), {}}, {QSizeF(612, 792), {}}, {QSizeF(612, 792), {}}, {QSizeF(612, 1200), {}}};
    const auto document = PDFDocument::fromData(drawPages(pages));
    ASSERT_TRUE(document);
    for (const int rotation : {0, 90}) {
        for (size_t index = 0; index < pages.size(); ++index) {
            PDFPage page = document->pageAtIndex(int(index));
            // Page space is the unrotated page: a /Rotate changes none of it.
            page.setRotation(rotation);
            const PDFPageText text = page.text();
            for (const DrawnText& drawn : pages[index].texts) {
                SCOPED_TRACE(QStringLiteral("page %1 rotated %2: %3").arg(index).arg(rotation).arg(drawn.text).toStdString());
                EXPECT_TRUE(text.string().contains(drawn.text));
                const std::vector<PDFSelection> matches = text.find(drawn.needle);
                ASSERT_EQ(matches.size(), 1u);
                ASSERT_EQ(matches[0].lines().size(), 1u);
                EXPECT_EQ(matches[0].string(), drawn.found);
                expectRectNear(matches[0].lines()[0].bounds, drawn.expected, 1.0);
                // The same characters, selected by their place.
                const QRectF& found = matches[0].lines()[0].bounds;
                EXPECT_EQ(page.selectionForRect(found.adjusted(0.5, 0.5, -0.5, -0.5)).string(), drawn.found);
            }
        }
    }
}

TEST(PDFTextLayer, CharactersOfTwoUnitsAndCharactersWithoutSize)
{
    // Helvetica at 20 points: "x", U+1D400 (a surrogate pair, mapped from "A" by the font's
    // /ToUnicode) and "y before", then "hidden" at size 0, each letter of which the engine takes for
    // a line of its own with a box of no size, then " after".
    const QByteArray cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def\n"
                            "1 begincodespacerange <00> <FF> endcodespacerange\n"
                            "2 beginbfrange <20> <40> <0020> <42> <7E> <0042> endbfrange\n"
                            "1 beginbfchar <41> <D835DC00> endbfchar\n"
                            "endcmap CMapName currentdict /CMap defineresource pop end end";
    const auto document = PDFDocument::fromData(assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding /ToUnicode 6 0 R >>",
        streamObject("", "BT /F1 20 Tf 72 700 Td (xAy before ) Tj /F1 0 Tf (hidden) Tj /F1 20 Tf ( after) Tj ET"),
        streamObject("", cmap),
    }));
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);
    const QString bold = QString::fromUcs4(U"\U0001D400");
    EXPECT_EQ(page.string(), QStringLiteral("x%1y before \nh\ni\nd\nd\ne\nn\n after").arg(bold));

    // Helvetica's widths: x 10, U+1D400 (drawn as A) 13.34, y 10, space 5.56, b 11.12, e 11.12,
    // f 5.56, o 11.12, r 6.66, a 11.12, t 5.56; its boxes run from 70.5 to 97.98 below the top.
    const double bottom = 792 - 97.98;
    const double height = 97.98 - 70.5;
    struct Case {
        QString needle;
        std::vector<QString> pieces;
        std::vector<QRectF> bounds;
    };
    const Case cases[] = {
        {bold + QStringLiteral("Y"), {bold + QStringLiteral("y")}, {QRectF(82, bottom, 23.34, height)}},
        {QStringLiteral("y b"), {QStringLiteral("y b")}, {QRectF(95.34, bottom, 26.68, height)}},
        {QStringLiteral("BEFORE"), {QStringLiteral("before")}, {QRectF(110.9, bottom, 56.7, height)}},
        {QStringLiteral("after"), {QStringLiteral("after")}, {QRectF(178.72, bottom, 40.02, height)}},
        // Lines joined by blanks: a match over two of the size-less ones has a piece on each.
        {QStringLiteral("d e"), {QStringLiteral("d"), QStringLiteral("e")}, {QRectF(173.16, 700, 0, 0), QRectF(173.16, 700, 0, 0)}},
        {QStringLiteral("hidden"), {}, {}},
    };
    const PDFPageText text = page.text();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.needle.toStdString());
        const std::vector<PDFSelection> matches = text.find(c.needle);
        if (c.pieces.empty()) {
            EXPECT_TRUE(matches.empty());
            continue;
        }
        ASSERT_EQ(matches.size(), 1u);
        ASSERT_EQ(matches[0].lines().size(), c.pieces.size());
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(matches[0].lines()[i].text, c.pieces[i]);
            expectRectNear(matches[0].lines()[i].bounds, c.bounds[i], 0.01);
        }
    }
    const PDFSelection all = page.selectionForRect(page.boundsForBox());
    EXPECT_EQ(all.lines().size(), 8u);
    EXPECT_EQ(all.string(), page.string());
    EXPECT_EQ(page.selectionFromPoint(QPointF(84, 705), QPointF(120, 705)).string(), QStringLiteral("%1y b").arg(bold));
}

TEST(PDFTextLayer, PagesWithoutTextGiveNothing)
{
    const auto document = PDFDocument::fromData(makeTextPDF({{}, {QStringLiteral("Text after an empty page")}}));
    ASSERT_TRUE(document);
    const PDFPage empty = document->pageAtIndex(0);
    EXPECT_TRUE(empty.string().isEmpty());
    EXPECT_TRUE(empty.text().find(QStringLiteral("text")).empty());
    EXPECT_TRUE(empty.selectionForRect(empty.boundsForBox()).isEmpty());
    EXPECT_TRUE(empty.selectionFromPoint(QPointF(0, 792), QPointF(612, 0)).isEmpty());
    const std::vector<PDFSelection> found = document->findString(QStringLiteral("TEXT"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pages().front().index(), 1);
    EXPECT_EQ(found[0].string(), QStringLiteral("Text"));
}
