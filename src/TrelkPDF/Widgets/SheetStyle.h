#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QAbstractButton;
class QDialog;
class QFrame;
class QLabel;
class QTimer;

namespace trelk {

// What the sheets of this folder share beyond TrelkWidgets: their header, error line and
// frame.
namespace SheetStyle {

// A plain-text label in the font and colour.
QLabel* label(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
              QWidget* parent = nullptr);
void setTextColor(QWidget* widget, const QColor& color);
// A one-pixel line in the hairline colour.
QFrame* divider(Qt::Orientation orientation, QWidget* parent = nullptr);
// The red line in which a sheet reports what went wrong; hidden while empty.
QLabel* errorLine(QWidget* parent = nullptr);
void showError(QLabel* line, const QString& message);

// The header every sheet opens with: a tinted symbol, a title over a subtitle, and the closing button
// at the trailing edge, on the ivory surface, padded by 16.
struct Header {
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
};
Header header(const QString& iconName, const QColor& iconColor, const QString& title, double titlePixelSize,
              const QString& subtitle, QAbstractButton* closeButton, QWidget* parent);

// Fixed size and the light look of a sheet.
void prepareSheet(QDialog* sheet, const QString& windowTitle, int width, int height);

} // namespace SheetStyle

// An indeterminate circular progress indicator: a gold arc turning while the widget is visible.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    BusyIndicator(int diameter, const QColor& color, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter;
    QColor m_color;
    int m_angle = 0;
    QTimer* m_timer;
};

} // namespace trelk
