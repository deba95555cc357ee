/*
 * Builds the pieces that the sheets share: a Helvetica-metric interface font where one is
 * installed, tinted icons, themed labels and error lines, the header band, form fields, a slim
 * progress bar and a few text helpers. frame chains the steps of a sheet: title, modality, font
 * and the size keeper, then the header, a hairline and a padded body layout that the caller fills.
 * FixedSizeKeeper is a child and event filter of its sheet and keeps the sheet fixed at the larger
 * of its design size and its layout's minimum. SheetChoiceRow and BusyIndicator paint themselves:
 * a radio-like card whose selection its owner sets, and an arc that turns on a timer only while
 * shown.
 */
#include "Widgets/SheetParts.h"

#include "Document/TrelkDocumentSession.h"
#include "Files/FileAccess.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "TrelkError.h"
#include "Widgets/TrelkWidgets.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace trelk {

namespace {

using TrelkWidgets::css;

QColor withOpacity(QColor color, double opacity)
{
    // Scales the colour's own alpha rather than replacing it: 0.5 with opacity 0.65 gives 0.325.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QString labelStyleSheet(const QColor& color)
{
    // label and setTextColor write this same rule, so recolouring a label replaces its colour
    // rather than adding a second one.
    return QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(color));
}

} // namespace

namespace SheetParts {

namespace {

// Keeps a sheet at its design size, wider or taller where its content needs more room.
class FixedSizeKeeper : public QObject {
public:
    // A child of the sheet, so it is deleted with the sheet and needs no other owner.
    FixedSizeKeeper(QDialog* sheet, const QSize& designSize) : QObject(sheet), m_sheet(sheet), m_designSize(designSize)
    {
        sheet->setFixedSize(designSize);
        sheet->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // LayoutRequest follows changes of content, such as an error line shown or hidden. Polish
        // and Show catch the first layout in the real font. Returning false lets the sheet still
        // handle every event.
        if (watched == m_sheet && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Polish
                                   || event->type() == QEvent::Show))
            fit();
        return false;
    }

private:
    void fit()
    {
        QLayout* layout = m_sheet->layout();
        if (!layout)
            return;
        // Width first, then the height needed at that width, so that wrapping labels report their
        // height at the final width. Example: design 420×300, minimum width 460, wrapped height
        // 320 gives 460×320.
        const int width = std::max(m_designSize.width(), layout->totalMinimumSize().width());
        const int needed = layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(width)
                                                       : layout->totalMinimumSize().height();
        const QSize size(width, std::max(m_designSize.height(), needed));
        // Only a changed size is applied.
        if (m_sheet->minimumSize() != size || m_sheet->maximumSize() != size)
            m_sheet->setFixedSize(size);
    }

    QDialog* m_sheet;
    QSize m_designSize;
};

QString interfaceFamily()
{
    // Looked up once per process: the first installed candidate, else the application font's
    // family.
    static const QString family = [] {
        for (const QString& candidate : {QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica"),
                                         QStringLiteral("Arial")}) {
            if (QFontDatabase::hasFamily(candidate))
                return candidate;
        }
        return QApplication::font().family();
    }();
    return family;
}

} // namespace

QFont font(double pixels, QFont::Weight weight)
{
    QFont result = QApplication::font();
    result.setFamily(interfaceFamily());
    // Rounded to the nearest pixel and never below 1: 11.5 gives 12 and 0.2 gives 1.
    result.setPixelSize(std::max(1, int(std::lround(pixels))));
    result.setWeight(weight);
    return result;
}

void useInterfaceFont(QWidget* sheet)
{
    // 13 logical pixels is the base size for every child without a font of its own.
    sheet->setFont(font(13));
}

void useInterfaceFontOnButtons(QWidget* sheet)
{
    // A button whose style sheet sets a size takes the application's face, not its parent's.
    for (QPushButton* button : sheet->findChildren<QPushButton*>()) {
        // Only the family changes; each button keeps the size and weight it already has.
        QFont face = button->font();
        face.setFamily(interfaceFamily());
        button->setFont(face);
    }
}

QPixmap tintedIcon(const QString& themeName, const QColor& color, int pixels)
{
    // Drawn at the device pixel ratio, so it stays sharp on dense screens; without an application
    // the ratio is 1.
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = TrelkWidgets::tintedPixmap(themeName, color, pixels, scale);
    if (pixmap.isNull()) {
        // Keeps the layout when the theme lacks the icon.
        pixmap = QPixmap(QSize(pixels, pixels) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
    }
    return pixmap;
}

QLabel* label(const QString& text, double pixels, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    auto* result = new QLabel(text, parent);
    result->setFont(font(pixels, weight));
    // The colour is set through the style sheet, which takes precedence over the palette for this
    // label.
    result->setStyleSheet(labelStyleSheet(color));
    return result;
}

QLabel* plainLabel(const QString& text, double pixels, QFont::Weight weight, const QColor& color, QWidget* parent)
{
    QLabel* result = label(text, pixels, weight, color, parent);
    // Plain text keeps names and user input from being read as markup.
    result->setTextFormat(Qt::PlainText);
    return result;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
    // A label of this kit carries a style-sheet colour that would hide the palette, so its rule is
    // rewritten too.
    if (qobject_cast<QLabel*>(widget))
        widget->setStyleSheet(labelStyleSheet(color));
}

QLabel* caption(const QString& text)
{
    return label(text, 12, QFont::DemiBold, TrelkTheme::charcoalInk());
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent)
{
    return TrelkWidgets::dividerLine(TrelkTheme::hairlineBorder(), orientation, parent);
}

QLabel* errorLine(QWidget* parent)
{
    // Empty and hidden until showError fills it.
    QLabel* line = plainLabel(QString(), 12, QFont::Medium, TrelkTheme::redactCrimson(), parent);
    line->setWordWrap(true);
    line->setVisible(false);
    return line;
}

void showError(QLabel* line, const QString& message)
{
    line->setText(message);
    // An empty message hides the line again, and the sheet's layout then asks for less room.
    line->setVisible(!message.isEmpty());
}

Header header(const Heading& heading, QWidget* parent)
{
    auto* band = new QWidget(parent);
    band->setObjectName(QStringLiteral("sheetHeader"));
    TrelkWidgets::setBackground(band, TrelkTheme::ivorySurface());
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(8);

    auto* icon = new QLabel;
    // The icon is drawn 4 pixels larger than iconPixels: the default 18 gives 22.
    icon->setPixmap(tintedIcon(heading.iconName, heading.iconColor, int(std::lround(heading.iconPixels + 4))));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* title = plainLabel(heading.title, 16, QFont::Bold, TrelkTheme::charcoalInk());
    texts->addWidget(title);
    // Wraps rather than losing its end where the face is wider than the design's.
    auto* second = new QLabel(heading.subtitle);
    second->setTextFormat(Qt::PlainText);
    second->setWordWrap(true);
    second->setFont(font(11.5));
    second->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css(TrelkTheme::warmMutedInk())));
    second->setObjectName(QStringLiteral("headerSubtitle"));
    texts->addWidget(second);
    row->addLayout(texts, 1);

    auto* button = new QPushButton(heading.buttonTitle);
    // "Cancel" gives "cancelButton".
    button->setObjectName(heading.buttonTitle.toLower() + QStringLiteral("Button"));
    TrelkSecondaryButtonStyle(false).apply(button);
    // The button never becomes the dialog's default button, which Return would press from a field.
    button->setAutoDefault(false);
    row->addWidget(button, 0, Qt::AlignVCenter);
    // The icon, texts and button were made without parents; the band's layout adopts them.
    return {band, title, button};
}

void keepFixedSizeFittingContent(QDialog* sheet, const QSize& designSize)
{
    new FixedSizeKeeper(sheet, designSize);
}

void prepareSheet(QDialog* sheet, const QString& windowTitle, const QSize& designSize)
{
    sheet->setWindowTitle(windowTitle);
    useInterfaceFont(sheet);
    keepFixedSizeFittingContent(sheet, designSize);
    // The palette gives fields, texts, placeholders and selection their colours in every child
    // that inherits it.
    TrelkWidgets::setBackground(sheet, TrelkTheme::alabasterCanvas());
    QPalette palette = sheet->palette();
    palette.setColor(QPalette::Base, TrelkTheme::paperWhite());
    palette.setColor(QPalette::Text, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::WindowText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::PlaceholderText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Highlight, TrelkTheme::brushedGold());
    sheet->setPalette(palette);
}

QVBoxLayout* frame(QDialog* sheet, const Heading& heading, const QSize& size)
{
    sheet->setWindowTitle(heading.title);
    // A sheet already modal keeps this modality in ModalQueue::present, which only changes
    // non-modal dialogs.
    sheet->setModal(true);
    useInterfaceFont(sheet);
    keepFixedSizeFittingContent(sheet, size);

    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Built without a parent; the column puts it in the sheet.
    const Header band = header(heading);
    column->addWidget(band.widget);
    // Rejecting the sheet ends it, as any other way of finishing it does.
    QObject::connect(band.button, &QPushButton::clicked, sheet, &QDialog::reject);
    column->addWidget(TrelkWidgets::dividerLine(TrelkTheme::hairlineBorder()));

    auto* body = new QWidget;
    TrelkWidgets::setBackground(body, TrelkTheme::alabasterCanvas());
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(16, 16, 16, 16);
    // Stretch 1: the body takes the height that the size keeper adds.
    column->addWidget(body, 1);
    return stack;
}

QLineEdit* textField(const QString& placeholder, double pixels)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFont(font(pixels));
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                        " padding: 4px 7px; }")
                             .arg(css(TrelkTheme::charcoalInk()), css(TrelkTheme::paperWhite()), css(TrelkTheme::hairlineBorder())));
    return field;
}

QLineEdit* fieldRow(QVBoxLayout* form, const QString& title, const QString& placeholder, const QString& objectName)
{
    auto* row = new QVBoxLayout;
    row->setSpacing(3);
    row->addWidget(caption(title));
    QLineEdit* field = textField(placeholder, 13);
    field->setObjectName(objectName);
    row->addWidget(field);
    form->addLayout(row);
    return field;
}

QProgressBar* progressBar(int width)
{
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    // A height of 6 with a radius of 3 makes both ends fully round.
    bar->setFixedSize(width, 6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                           .arg(css(TrelkTheme::hairlineBorder()), css(TrelkTheme::brushedGold())));
    return bar;
}

QString deletingPathExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character: ".hidden" stays whole, "notes." gives "notes",
    // and a name without a dot gives -1 and stays whole.
    return dot > 0 ? name.left(dot) : name;
}

QString saveFolder(const TrelkDocumentSession& session)
{
    // A document without a file path gives an empty folder.
    return session.filePath().isEmpty() ? QString() : FileAccess::folderForSaving(session.filePath());
}

QString pdfNameFilter()
{
    return QStringLiteral("PDF Documents (*.pdf)");
}

QString errorDescription(const std::exception& error)
{
    // Errors of the app's own type add their cause; any other exception shows what() read as
    // UTF-8.
    if (const auto* known = dynamic_cast<const TrelkError*>(&error))
        return known->descriptionWithCause();
    return QString::fromUtf8(error.what());
}

} // namespace SheetParts

SheetChoiceRow::SheetChoiceRow(const QString& title, const QString& subtitle, const Look& look, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_subtitle(subtitle), m_look(look)
{
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab but not focused by a click; the painted border turns warmer while it has the
    // focus.
    setFocusPolicy(Qt::TabFocus);
    // Grows in width only; the height is always the size hint's.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button's text property follows the painted title.
    setText(title);
}

void SheetChoiceRow::setSelected(bool selected)
{
    // An unchanged state needs no repaint.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void SheetChoiceRow::setTitle(const QString& title)
{
    m_title = title;
    setText(title);
    // The size hint depends on the title's width.
    updateGeometry();
    update();
}

QSize SheetChoiceRow::sizeHint() const
{
    // Example: a title 80 wide and 16 high, without a subtitle, gives height max(16, 16) + 22 = 38
    // and width 80 + 16 + 10 + 22 = 128.
    const QFontMetricsF titleMetrics(SheetParts::font(m_look.titlePixels, m_look.titleWeight));
    double height = titleMetrics.height();
    double width = titleMetrics.horizontalAdvance(m_title);
    if (!m_subtitle.isEmpty()) {
        const QFontMetricsF subtitleMetrics(SheetParts::font(11.5));
        height += 2 + subtitleMetrics.height();
        width = std::max(width, subtitleMetrics.horizontalAdvance(m_subtitle));
    }
    const double mark = 16;
    height = std::max(height, mark);
    return QSize(int(std::ceil(width + mark + 10 + 2 * m_look.padding)), int(std::ceil(height + 2 * m_look.padding)));
}

QSize SheetChoiceRow::minimumSizeHint() const
{
    // Any width is accepted; a narrow row elides its texts when painted.
    return QSize(0, sizeHint().height());
}

void SheetChoiceRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = m_selected;
    const double borderWidth = chosen ? m_look.selectedBorderWidth : 1.0;
    // Inset by half the border, so the stroke stays inside the widget.
    const QRectF card = QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    QPainterPath shape;
    shape.addRoundedRect(card, m_look.cornerRadius, m_look.cornerRadius);
    painter.fillPath(shape, chosen ? withOpacity(TrelkTheme::softGoldWash(), m_look.selectedWashOpacity) : TrelkTheme::paperWhite());
    painter.setPen(QPen(chosen ? TrelkTheme::brushedGold() : (hasFocus() ? TrelkTheme::warmBorder() : TrelkTheme::hairlineBorder()),
                        borderWidth));
    painter.drawPath(shape);

    // The radio mark: a ring, with a filled centre when chosen.
    const double mark = 16;
    const QRectF markRect(m_look.padding, (height() - mark) / 2, mark, mark);
    if (chosen) {
        painter.setPen(QPen(TrelkTheme::brushedGold(), 1.6));
        painter.setBrush(Qt::NoBrush);
        // The ring is inset by half its pen, 1.6 / 2 = 0.8, so it is not clipped.
        painter.drawEllipse(markRect.adjusted(0.8, 0.8, -0.8, -0.8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(TrelkTheme::brushedGold());
        // The filled centre is 8 pixels, 4 inside each side of the 16-pixel mark.
        painter.drawEllipse(markRect.adjusted(4, 4, -4, -4));
    } else {
        painter.setPen(QPen(TrelkTheme::warmBorder(), 1.4));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(markRect.adjusted(0.7, 0.7, -0.7, -0.7));
    }

    // Ten pixels after the mark, the same gap that sizeHint counts.
    const double textLeft = markRect.right() + 10;
    const double textWidth = width() - textLeft - m_look.padding;
    const QFont titleFont = SheetParts::font(m_look.titlePixels, m_look.titleWeight);
    const QFontMetricsF titleMetrics(titleFont);
    double textHeight = titleMetrics.height();
    const QFont subtitleFont = SheetParts::font(11.5);
    const QFontMetricsF subtitleMetrics(subtitleFont);
    if (!m_subtitle.isEmpty())
        textHeight += 2 + subtitleMetrics.height();
    // The title, and the subtitle when there is one, are centred as one block.
    double top = (height() - textHeight) / 2;
    painter.setFont(titleFont);
    painter.setPen(TrelkTheme::charcoalInk());
    painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (!m_subtitle.isEmpty()) {
        top += titleMetrics.height() + 2;
        painter.setFont(subtitleFont);
        painter.setPen(TrelkTheme::warmMutedInk());
        painter.drawText(QRectF(textLeft, top, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textWidth));
    }
}

BusyIndicator::BusyIndicator(int diameter, const QColor& color, QWidget* parent)
    : QWidget(parent), m_diameter(diameter), m_color(color), m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms: a full turn in 12 ticks, or 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize BusyIndicator::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At least 2 pixels, otherwise a tenth of the diameter: 32 gives 3.2.
    const double penWidth = std::max(2.0, m_diameter / 10.0);
    // Inset by the pen width, so the stroke fits inside the widget.
    const QRectF circle = QRectF(rect()).adjusted(penWidth, penWidth, -penWidth, -penWidth);
    QColor track = m_color;
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, penWidth));
    painter.drawEllipse(circle);
    painter.setPen(QPen(m_color, penWidth, Qt::SolidLine, Qt::RoundCap));
    // Qt measures in sixteenths of a degree, counter-clockwise; a negative start makes the
    // 100-degree arc move clockwise as the angle grows.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The timer runs only while the widget is shown; hideEvent stops it.
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

} // namespace trelk
