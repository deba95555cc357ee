/*
 * Implements the three creation views of the vault sheet and the previews they paint on a shared
 * rounded white tile. The draw pad gathers mouse points into the active stroke while the left
 * button is held, moves that stroke to the finished ones on release, and repaints all of them as
 * smoothed paths. The typed view wires its name field to a preview that shrinks the script font to
 * fit, and keeps one chip per cursive font, styled to mark the selected one. The import preview
 * paints whatever setImage gives it, or a placeholder.
 */
#include "Sheets/SignatureCreationViews.h"

#include "Models/SignatureVaultStore.h"
#include "Widgets/TrelkWidgets.h"
#include "Widgets/TrelkWidgets.h"
#include "Theme/TrelkTheme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace trelk {

namespace {

constexpr double cornerRadius = 10;

void paintTile(QPainter& painter, const QRectF& bounds, Qt::PenStyle border = Qt::SolidLine)
{
    // Inset by half the 1.2 px pen, so the border is drawn wholly inside the widget instead of
    // being clipped at its edge.
    const QRectF tile = bounds.adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(shape, Qt::white);
    QPen pen(TrelkTheme::warmBorder(), 1.2);
    if (border == Qt::DashLine)
        pen.setDashPattern({5 / 1.2, 4 / 1.2});
    painter.setPen(pen);
    painter.drawPath(shape);
}

} // namespace

// MARK: Drawing pad

SignatureDrawPad::SignatureDrawPad(QWidget* parent) : QWidget(parent), m_inkColor(Qt::black)
{
    setFixedHeight(175);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::CrossCursor);
}

QSize SignatureDrawPad::sizeHint() const
{
    return {440, 175};
}

void SignatureDrawPad::setInkColor(const QColor& color)
{
    m_inkColor = color;
    update();
}

void SignatureDrawPad::clear()
{
    m_strokes.clear();
    m_activeStroke.clear();
    update();
    emit strokesChanged();
}

void SignatureDrawPad::addPoint(const QPointF& point)
{
    // Records the pad size with every point, so canvasSize() reports the size at which the latest
    // stroke was drawn; the vault sheet passes it along with the strokes when rendering.
    m_canvasSize = QSizeF(size());
    m_activeStroke.append(point);
    update();
}

void SignatureDrawPad::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts a stroke; other buttons get QWidget's default handling.
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_dragging = true;
    // Starts a fresh stroke whose first point is the press position.
    m_activeStroke.clear();
    addPoint(event->position());
}

void SignatureDrawPad::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    addPoint(event->position());
}

void SignatureDrawPad::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of another button, or one with no accepted press before it, does not end a stroke.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    m_dragging = false;
    // A press without movement leaves nothing behind.
    if (m_activeStroke.size() > 1)
        m_strokes.append(m_activeStroke);
    m_activeStroke.clear();
    update();
    // Emitted after every left release, even when a single-point press added no stroke.
    emit strokesChanged();
}

void SignatureDrawPad::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintTile(painter, rect());

    // The dashed guide sits at 76 % of the height: 133 px on the 175 px pad, 24 px in from each
    // side.
    const double baselineY = 0.76 * height();
    QPen baseline(TrelkTheme::hairlineBorder(), 1);
    baseline.setDashPattern({4, 4});
    painter.setPen(baseline);
    painter.drawLine(QPointF(24, baselineY), QPointF(width() - 24, baselineY));

    painter.setPen(QPen(m_inkColor, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Painting a copy with the active stroke appended shows the stroke still being drawn, without
    // adding it to m_strokes.
    QList<QList<QPointF>> shown = m_strokes;
    if (!m_activeStroke.isEmpty())
        shown.append(m_activeStroke);
    for (const QList<QPointF>& stroke : std::as_const(shown)) {
        // A single point has no segment to draw.
        if (stroke.size() < 2)
            continue;
        QPainterPath path(stroke.front());
        for (qsizetype index = 1; index < stroke.size(); ++index)
            path.quadTo(stroke.at(index - 1), (stroke.at(index - 1) + stroke.at(index)) * 0.5);
        path.lineTo(stroke.back());
        painter.drawPath(path);
    }
}

// MARK: Typed preview

TypedSignaturePreview::TypedSignaturePreview(QWidget* parent) : QWidget(parent), m_inkColor(Qt::black)
{
    setFixedHeight(108);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TypedSignaturePreview::setText(const QString& text)
{
    m_text = text;
    update();
}

void TypedSignaturePreview::setFontName(const QString& fontName)
{
    m_fontName = fontName;
    update();
}

void TypedSignaturePreview::setInkColor(const QColor& color)
{
    m_inkColor = color;
    update();
}

QString TypedSignaturePreview::shownText() const
{
    return m_text.isEmpty() ? QStringLiteral("Your Signature") : m_text;
}

QFont TypedSignaturePreview::fittedFont() const
{
    // 36 px is the 18 px margin on each side that paintEvent leaves; the floor of 1 keeps the
    // division below away from zero or a negative width.
    const double available = std::max(1, width() - 36);
    QFont font = SignatureVaultStore::signatureFont(m_fontName, fontPixelSize);
    const double natural = QFontMetricsF(font).horizontalAdvance(shownText());
    // Example: 364 px available and a natural width of 500 give a scale of 0.728 and a 33 px font
    // (floor of 33.49). A natural width of 2000 would give 0.182, so the scale stops at 0.45 and
    // the font at 20 px.
    if (natural > available) {
        const double scale = std::max(minimumScale, available / natural);
        font = SignatureVaultStore::signatureFont(m_fontName, std::floor(fontPixelSize * scale));
    }
    return font;
}

void TypedSignaturePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    paintTile(painter, rect());
    const QFont font = fittedFont();
    painter.setFont(font);
    painter.setPen(m_inkColor);
    const QRectF area = QRectF(rect()).adjusted(18, 0, -18, 0);
    // Elision handles whatever still overflows at the minimum scale.
    const QString text = QFontMetricsF(font).elidedText(shownText(), Qt::ElideRight, area.width());
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// MARK: Typed view

const QStringList& TypedSignatureView::cursiveFonts()
{
    // One shared list, so the chips and refreshChips read the fonts in the same order; a chip's
    // index is its font's index here.
    static const QStringList fonts{QStringLiteral("Snell Roundhand"), QStringLiteral("Bradley Hand"),
                                   QStringLiteral("Savoye LET"), QStringLiteral("Zapfino"), QStringLiteral("Georgia-Italic")};
    return fonts;
}

TypedSignatureView::TypedSignatureView(QWidget* parent) : QWidget(parent), m_selectedFontName(cursiveFonts().front())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_field = new QLineEdit(sampleFullName(), this);
    m_field->setPlaceholderText(QStringLiteral("Type your full name or initials"));
    m_field->setFont(TrelkWidgets::uiFont(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                          " border-radius: 6px; padding: 7px; }")
                               .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::charcoalInk()),
                                    TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    column->addWidget(m_field);

    m_preview = new TypedSignaturePreview(this);
    // The field is filled before the connection below exists, so the preview is given the sample
    // name directly.
    m_preview->setText(m_field->text());
    m_preview->setFontName(m_selectedFontName);
    column->addWidget(m_preview);
    connect(m_field, &QLineEdit::textChanged, m_preview, &TypedSignaturePreview::setText);

    auto* chipsArea = new QScrollArea(this);
    chipsArea->setFrameShape(QFrame::NoFrame);
    chipsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsArea->setWidgetResizable(true);
    auto* chips = new QWidget(chipsArea);
    TrelkWidgets::setBackground(chips, TrelkTheme::alabasterCanvas());
    auto* row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const QString& fontName : cursiveFonts()) {
        // The chip shows the font name without "-Italic", set in its own face at 16 px.
        auto* chip = new QPushButton(QString(fontName).remove(QStringLiteral("-Italic")), chips);
        chip->setFont(SignatureVaultStore::signatureFont(fontName, 16));
        chip->setCursor(Qt::PointingHandCursor);
        // Not auto-default, so a focused chip does not become the dialog's default button for
        // Enter.
        chip->setAutoDefault(false);
        // Script faces differ widely in line height; the chips keep one height.
        chip->setFixedHeight(34);
        // Captures the full font name, so selecting passes "Georgia-Italic" rather than the chip's
        // shortened label.
        connect(chip, &QPushButton::clicked, this, [this, fontName] { selectFont(fontName); });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addStretch(1);
    chipsArea->setWidget(chips);
    // 36 px holds the 34 px chips in a single row.
    chipsArea->setFixedHeight(36);
    column->addWidget(chipsArea);
    refreshChips();
}

QString TypedSignatureView::typedText() const
{
    return m_field->text();
}

void TypedSignatureView::setTypedText(const QString& text)
{
    m_field->setText(text);
}

void TypedSignatureView::selectFont(const QString& fontName)
{
    m_selectedFontName = fontName;
    m_preview->setFontName(fontName);
    refreshChips();
}

void TypedSignatureView::setInkColor(const QColor& color)
{
    m_preview->setInkColor(color);
}

void TypedSignatureView::refreshChips()
{
    for (qsizetype index = 0; index < m_chips.size(); ++index) {
        // Relies on m_chips having been built in cursiveFonts() order, one chip per font.
        const bool selected = cursiveFonts().at(index) == m_selectedFontName;
        m_chips.at(index)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background-color: %2; border: 1px solid %3; border-radius: 6px;"
                           " padding: 0px 10px; }")
                .arg(TrelkWidgets::css(TrelkTheme::charcoalInk()),
                     TrelkWidgets::css(selected ? TrelkTheme::softGoldWash() : TrelkTheme::paperWhite()),
                     TrelkWidgets::css(selected ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder())));
    }
}

// MARK: Import preview

ImportedImagePreview::ImportedImagePreview(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ImportedImagePreview::setImage(const std::optional<QImage>& image)
{
    m_image = image;
    update();
}

void ImportedImagePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    paintTile(painter, rect(), Qt::DashLine);
    // An empty optional and a null image both fall through to the placeholder.
    if (m_image && !m_image->isNull()) {
        const QRectF area = QRectF(rect()).adjusted(14, 14, -14, -14);
        QSizeF size = m_image->deviceIndependentSize();
        // Fits the image inside the 14 px inset, keeping its aspect ratio, and centres it;
        // deviceIndependentSize divides by the image's device pixel ratio, so a 2x image is sized
        // by its logical pixels.
        size.scale(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.drawImage(target, *m_image);
        return;
    }
    const QPixmap icon = TrelkWidgets::tintedPixmap(QStringLiteral("insert-image"), TrelkTheme::brushedGold(), 30,
                                                  devicePixelRatioF());
    const QFont font = TrelkWidgets::uiFont(12.5);
    const double textHeight = QFontMetricsF(font).height();
    // Centres the 30 px icon, an 8 px gap and one line of text as one block; the text starts at
    // top + 38, the icon height plus the gap.
    const double top = (height() - (30 + 8 + textHeight)) / 2;
    painter.drawPixmap(QPointF((width() - 30) / 2.0, top), icon);
    painter.setFont(font);
    painter.setPen(TrelkTheme::warmMutedInk());
    painter.drawText(QRectF(0, top + 38, width(), textHeight), Qt::AlignCenter,
                     QStringLiteral("Import a transparent PNG signature or initials image"));
}

} // namespace trelk
