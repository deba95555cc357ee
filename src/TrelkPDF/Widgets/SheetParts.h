#pragma once

// Pieces shared by the sheets: fonts in logical pixels, tinted theme icons, the frame with its
// header and closing button, labels in the theme's colours, error lines, form rows, choice rows, a
// busy indicator and the texts that several sheets show. Colours as style-sheet values and
// backgrounds are TrelkWidgets'.

#include "Theme/TrelkTheme.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <exception>

class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace trelk {

class TrelkDocumentSession;

namespace SheetParts {

// The interface font at `pixels` logical pixels (the sizes of the design are logical pixels). The
// design's fixed sheet sizes fit a Helvetica-metric face; the desktop's usual sans face (DejaVu Sans)
// is a fifth wider, so a Helvetica-metric one is taken when installed.
QFont font(double pixels, QFont::Weight weight = QFont::Normal);
// Gives the sheet, and so every child without a font of its own, the interface face.
void useInterfaceFont(QWidget* sheet);
// The same for the sheet's push buttons, whose style sheets would take the application's face; call
// once the buttons are made.
void useInterfaceFontOnButtons(QWidget* sheet);
// A theme icon drawn in one colour, `pixels` square.
QPixmap tintedIcon(const QString& themeName, const QColor& color, int pixels);

QLabel* label(const QString& text, double pixels, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr);
// A label whose text is shown as it stands, never as rich text.
QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& color, QWidget* parent = nullptr);

// Gives a widget its text colour; a label of this kit keeps it over its style sheet.
void setTextColor(QWidget* widget, const QColor& color);

// A small bold heading over a group of controls.
QLabel* caption(const QString& text);

// A one-pixel line in the hairline colour.
QFrame* divider(Qt::Orientation orientation, QWidget* parent = nullptr);
// The red line in which a sheet reports what went wrong; hidden while empty.
QLabel* errorLine(QWidget* parent = nullptr);
void showError(QLabel* line, const QString& message);

// What the header band of a sheet shows: icon, title over subtitle, and the button at the trailing
// edge that ends the sheet ("Cancel", "Close" or "Done"). The title is the window's title too.
struct Heading {
    QString iconName;
    double iconPixels = 18;
    QString title;
    QString subtitle;
    QString buttonTitle;
    QColor iconColor = TrelkTheme::brushedGold();
};
// The header band every sheet opens with, on the ivory surface, padded by 16. Its button is named
// after its title ("cancelButton", "doneButton"); what it does is the sheet's to connect.
struct Header {
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QPushButton* button = nullptr;
};
Header header(const Heading& heading, QWidget* parent = nullptr);
// Fixes the sheet at its design size, made wider or taller whenever its content needs more room
// (the desktop's faces are wider than the design's, and an error line may come and go), so that no
// control or text is cut off.
void keepFixedSizeFittingContent(QDialog* sheet, const QSize& designSize);
// The light look of a sheet that lays out its own header and body: title, interface font, the
// canvas colour, paper-white fields, and its design size grown to fit the content.
void prepareSheet(QDialog* sheet, const QString& windowTitle, const QSize& designSize);
// Gives the sheet its title, interface font and fixed size, and lays out the header band, a hairline
// and the body on the canvas colour. The header's button rejects the sheet and is named after its
// title ("cancelButton", "closeButton"); the subtitle is shown as plain text. Returns the body's
// layout, inset by 16.
QVBoxLayout* frame(QDialog* sheet, const Heading& heading, const QSize& size);

// The line edit of a form row: plain white field with a hairline frame.
QLineEdit* textField(const QString& placeholder, double pixels);
// A form row added to `form`: the caption over a text field named `objectName`.
QLineEdit* fieldRow(QVBoxLayout* form, const QString& title, const QString& placeholder, const QString& objectName);
// A slim bar, `width` wide, that fills in gold as work goes on.
QProgressBar* progressBar(int width);

// "Report.final.pdf" gives "Report.final"; a name without an extension (or only a leading dot)
// stays whole.
QString deletingPathExtension(const QString& name);
// Where the sheets' file panels, which all write files, start: the folder of the session's file, or
// a folder the user can write when that one is not (FileAccess::folderForSaving); empty for a
// document without a file.
QString saveFolder(const TrelkDocumentSession& session);
QString pdfNameFilter();
// What the user is shown of an error thrown by an engine or a write: its description, followed by
// its cause when it is known.
QString errorDescription(const std::exception& error);

} // namespace SheetParts

// A selectable row of a sheet: a painted radio mark, a title and an optional subtitle, on a rounded
// card that turns gold when chosen. Clicking it emits clicked(); the owner decides what is chosen.
class SheetChoiceRow : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        double titlePixels = 13;
        QFont::Weight titleWeight = QFont::DemiBold;
        double padding = 11;
        double cornerRadius = 8;
        double selectedWashOpacity = 0.65;
        double selectedBorderWidth = 1.5;
    };

    SheetChoiceRow(const QString& title, const QString& subtitle, const Look& look, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setTitle(const QString& title);
    QString title() const { return m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    Look m_look;
    bool m_selected = false;
};

// An indeterminate circular progress indicator: an arc turning while the widget is visible.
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
