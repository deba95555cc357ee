#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

class QPainter;

namespace trelk {

namespace PDFDocumentEngine {

// Draws one page. The painter works in the page's own space: points, origin at the lower-left
// corner, y upwards; `pageRect` is (0, 0, width, height).
using PDFPageDrawer = std::function<void(QPainter& painter, int pageIndex, const QRectF& pageRect)>;

// Writes one page per size, in order, each drawn by `drawPage`, into an in-memory PDF. Text drawn
// with the helpers below stays text (searchable, selectable). An empty list gives a valid PDF
// without pages. Empty bytes when the writer cannot be set up.
QByteArray renderPDFData(const std::vector<QSizeF>& pageSizes, const PDFPageDrawer& drawPage);

} // namespace PDFDocumentEngine

// Text and images on a painter that works in page space (y upwards), drawn upright.
namespace PDFPageDrawing {

// Width and height of `text` on one line (letter spacing included) on the painter's device.
QSizeF measureText(const QPainter& painter, const QString& text, const QFont& font);

// Lays `text` out from the top edge of `rect` downwards, wrapped to its width (at word boundaries,
// inside a word only when it is wider than the rectangle); a line feed starts a new line.
// `lineSpacing` is added between lines. Lines that do not fit into the rectangle entirely are not
// drawn. `alignment` is the horizontal alignment of each line.
void drawText(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft, double lineSpacing = 0);

// One line of text whose line box has its lower-left corner at `origin`.
void drawTextAtPoint(QPainter& painter, const QString& text, const QPointF& origin, const QFont& font,
                     const QColor& color);

// The image stretched into `rect`, upright, with smooth interpolation.
void drawImage(QPainter& painter, const QImage& image, const QRectF& rect);

} // namespace PDFPageDrawing

} // namespace trelk
