#pragma once

// Pieces shared by the sheets: fonts in logical pixels, tinted theme icons, the frame with its
// header and closing button, labels in the theme's colours, form rows, choice rows and the texts
// that several sheets show. Colours as style-sheet values and backgrounds are Window/TrelkWidgets'.

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>

#include <exception>

class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QVBoxLayout;
class QWidget;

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

// A small bold heading over a group of controls.
QLabel* caption(const QString& text);

// What the header band of a sheet shows: icon, title over subtitle, and the button at the trailing
// edge that closes the sheet ("Cancel" or "Close"). The title is the window's title too.
struct Heading {
    QString iconName;
    double iconPixels = 18;
    QString title;
    QString subtitle;
    QString buttonTitle;
};
// Fixes the sheet at its design size, made wider or taller whenever its content needs more room
// (the desktop's faces are wider than the design's, and an error line may come and go), so that no
// control or text is cut off.
void keepFixedSizeFittingContent(QDialog* sheet, const QSize& designSize);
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
// The folder of the session's file, where file panels start; empty for a document without a file.
QString documentFolder(const TrelkDocumentSession& session);
QString pdfNameFilter();
// What the user is shown of an error thrown by an engine or a write.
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

} // namespace trelk
