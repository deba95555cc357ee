/*
 * Turns a list of page sizes and a drawing callback into PDF bytes through QPdfWriter, and offers
 * text and image helpers that draw upright on the y-up painter the callback receives.
 * renderPDFData gives each page a fresh painter state whose world transform flips y, so page space
 * starts at the lower-left corner. The helpers stack a second flip, local to their rectangle or
 * point, on top of that transform, because Qt lays out text and images with y down. Pages whose
 * sizes are not whole points are written rounded up, then trimmed by reopening the bytes as a
 * PDFDocument.
 */
#include "Drawing/PDFPageDrawing.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace trelk {

namespace {

// The PDF writer keeps page sizes in whole points; pages are written that large and get their
// exact media box afterwards.
QSizeF writtenSize(const QSizeF& size)
{
    // Example: 595.28 x 841.89 becomes 596 x 842; a zero or negative side becomes 1.
    return QSizeF(std::max(std::ceil(size.width()), 1.0), std::max(std::ceil(size.height()), 1.0));
}

QPageLayout pageLayoutFor(const QSizeF& size)
{
    // An exact custom size: a fuzzy match would turn 792 x 612 into portrait Letter.
    return QPageLayout(QPageSize(writtenSize(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

bool isWholePoints(const QSizeF& size)
{
    return writtenSize(size) == size;
}

// Within `rect`, maps y downwards from the rectangle's visual top, so Qt's text and image drawing
// (which assume y down) come out upright on a page-space painter.
QTransform upright(const QPainter& painter, const QRectF& rect)
{
    // Maps local y to top + bottom - y: for a rect spanning y 78 to 112, local 78 lands at 112
    // (the visual top) and local 112 lands at 78.
    return QTransform(1, 0, 0, -1, 0, rect.top() + rect.bottom()) * painter.worldTransform();
}

} // namespace

QByteArray PDFDocumentEngine::renderPDFData(const std::vector<QSizeF>& pageSizes, const PDFPageDrawer& drawPage)
{
    // With no pages, an empty document is serialized and the writer is never started.
    if (pageSizes.empty())
        return PDFDocument().dataRepresentation();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    if (!writer.setPageLayout(pageLayoutFor(pageSizes.front())))
        return {};
    QPainter painter;
    if (!painter.begin(&writer))
        return {};
    for (std::size_t i = 0; i < pageSizes.size(); ++i) {
        const QSizeF size = pageSizes[i];
        if (i > 0) {
            writer.setPageLayout(pageLayoutFor(size));
            if (!writer.newPage()) {
                painter.end();
                return {};
            }
        }
        painter.save();
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // Flips y about the written page height, so (0, 0) is the lower-left corner the drawer
        // expects.
        painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, writer.pageLayout().fullRectPoints().height()));
        if (drawPage)
            drawPage(painter, static_cast<int>(i), QRectF(QPointF(0, 0), size));
        painter.restore();
    }
    if (!painter.end())
        return {};
    buffer.close();
    if (std::all_of(pageSizes.begin(), pageSizes.end(), isWholePoints))
        return bytes;
    try {
        auto document = PDFDocument::fromData(bytes);
        if (document->pageCount() != static_cast<int>(pageSizes.size()))
            return {};
        for (std::size_t i = 0; i < pageSizes.size(); ++i)
            document->pageAtIndex(static_cast<int>(i)).setBoundsForBox(QRectF(QPointF(0, 0), pageSizes[i]));
        return document->dataRepresentation();
    } catch (const PDFError&) {
        return {};
    }
}

QSizeF PDFPageDrawing::measureText(const QPainter& painter, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font, painter.device());
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

void PDFPageDrawing::drawText(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font,
                              const QColor& color, Qt::Alignment alignment, double lineSpacing)
{
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    painter.save();
    painter.setWorldTransform(upright(painter, rect));
    painter.setPen(color);
    painter.setFont(font);
    // Only the horizontal bits are kept, so vertical alignment flags have no effect and lines
    // always start at the top.
    QTextOption option(alignment & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // 0.01 of slack keeps a line that exactly fills the remaining height from being dropped by
    // rounding.
    const double bottom = rect.top() + rect.height() + 0.01;
    double y = rect.top();
    bool full = false;
    // y carries over between paragraphs, and lineSpacing is added after every line, so a paragraph
    // break adds it too.
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font, painter.device());
        layout.setTextOption(option);
        layout.beginLayout();
        int fitting = 0;
        while (!full) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(rect.width());
            // The first line that overflows ends layout for this paragraph and, through full, for
            // all later paragraphs.
            if (y + line.height() > bottom) {
                full = true;
                break;
            }
            line.setPosition(QPointF(rect.left(), y));
            y += line.height() + lineSpacing;
            ++fitting;
        }
        layout.endLayout();
        // Only positioned lines are drawn; the overflowing line was created but never placed.
        for (int i = 0; i < fitting; ++i)
            layout.lineAt(i).draw(&painter, QPointF(0, 0));
        if (full)
            break;
    }
    painter.restore();
}

void PDFPageDrawing::drawTextAtPoint(QPainter& painter, const QString& text, const QPointF& origin, const QFont& font,
                                     const QColor& color)
{
    if (text.isEmpty())
        return;
    const QFontMetricsF metrics(font, painter.device());
    painter.save();
    painter.setWorldTransform(QTransform(1, 0, 0, -1, origin.x(), origin.y()) * painter.worldTransform());
    painter.setPen(color);
    painter.setFont(font);
    // With a descent of 2.5, the baseline sits 2.5 points above origin.y, so descenders end on
    // origin.
    painter.drawText(QPointF(0, -metrics.descent()), text);
    painter.restore();
}

void PDFPageDrawing::drawImage(QPainter& painter, const QImage& image, const QRectF& rect)
{
    if (image.isNull() || rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // In the flipped local space, the image's first row goes to the rect's visual top.
    painter.setWorldTransform(upright(painter, rect));
    painter.drawImage(rect, image);
    painter.restore();
}

} // namespace trelk
