#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QString>

class QFrame;
class QMessageBox;
class QWidget;

namespace trelk {

// Small helpers the window's widgets share: the design's sizes are logical pixels, its symbols are
// Breeze icons tinted in the design's colour, and every text from a document is plain text.
namespace TrelkWidgets {

// The interface font at a size in logical pixels.
QFont uiFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// The interface font's monospaced twin at a size in logical pixels.
QFont monospacedFont(double pixelSize, QFont::Weight weight = QFont::Normal);

// A themed icon drawn in one colour (the Breeze glyph used as a mask); empty when the theme lacks it.
QIcon tintedIcon(const QString& iconName, const QColor& color, int pixelSize = 16);
QPixmap tintedPixmap(const QString& iconName, const QColor& color, int pixelSize, qreal devicePixelRatio = 1.0);

// A colour as a style-sheet value, with alpha when not opaque.
QString css(const QColor& color, double opacity = 1.0);

// A label that never interprets its text as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
void setPlainText(QLabel* label, const QString& text);

// The message box's informative text, never interpreted as rich text (the box's own text format
// does not reach it).
void setPlainInformativeText(QMessageBox* box, const QString& text);

// The text with every "&" doubled, so buttons and menu items show it instead of taking a mnemonic.
QString mnemonicFree(QString text);

// A one-pixel horizontal or vertical line in the colour.
QFrame* dividerLine(const QColor& color, Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

// Fills the widget's background with the colour.
void setBackground(QWidget* widget, const QColor& color);

} // namespace TrelkWidgets

} // namespace trelk
