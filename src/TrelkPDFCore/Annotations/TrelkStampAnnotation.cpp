/*
 * Makes and edits stamp annotations. The title lives in the user name after the stamp prefix, and
 * the contents hold the title joined to an optional date line by a dash separator. The getters
 * split those two strings back into title and date line, so the setters rebuild them together. The
 * constructor and every setter end in redraw, which installs an appearance drawn from these
 * fields. That drawing is a double rounded frame with the text centred in it, its size taken from
 * the inner height.
 */
#include "Annotations/TrelkStampAnnotation.h"

#include "Annotations/TrelkAnnotationAppearance.h"
#include "Annotations/TrelkAnnotationTag.h"
#include "Drawing/PDFPageDrawing.h"
#include "Theme/TrelkFonts.h"
#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace trelk {

namespace {

const QString dateSeparator = QStringLiteral(" \u2014 ");

} // namespace

const QString TrelkStampAnnotation::iconName = QStringLiteral("TrelkStamp");

TrelkStampAnnotation::TrelkStampAnnotation(const QRectF& bounds, const QString& title,
                                           const std::optional<QString>& dateLine, const QColor& color, int pageRotation)
    : m_annotation(bounds, PDFAnnotationSubtype::stamp)
{
    m_annotation.setRotation(pageRotation);
    m_annotation.setUserName(TrelkAnnotationTag::stampPrefix + title);
    m_annotation.setContents(contentsFor(title, dateLine));
    m_annotation.setColor(color);
    m_annotation.setIconName(iconName);
    redraw();
}

// Any Stamp whose user name starts with the prefix matches, so the title may be empty.
std::optional<TrelkStampAnnotation> TrelkStampAnnotation::fromAnnotation(const PDFAnnotation& annotation)
{
    if (annotation.isNull() || annotation.type() != PDFAnnotationSubtype::stamp)
        return std::nullopt;
    const std::optional<QString> name = annotation.userName();
    if (!name || !name->startsWith(TrelkAnnotationTag::stampPrefix))
        return std::nullopt;
    return TrelkStampAnnotation(annotation);
}

QString TrelkStampAnnotation::contentsFor(const QString& title, const std::optional<QString>& dateLine)
{
    return dateLine ? title + dateSeparator + *dateLine : title;
}

QString TrelkStampAnnotation::stampTitle() const
{
    // A missing user name falls back to the bare prefix, which gives an empty title.
    return m_annotation.userName().value_or(TrelkAnnotationTag::stampPrefix).mid(TrelkAnnotationTag::stampPrefix.size());
}

std::optional<QString> TrelkStampAnnotation::stampDateLine() const
{
    // The date line is whatever follows the title and separator. Contents that no longer start
    // with them give no date line.
    const QString contents = m_annotation.contents();
    const QString lead = stampTitle() + dateSeparator;
    if (!contents.startsWith(lead))
        return std::nullopt;
    return contents.mid(lead.size());
}

QColor TrelkStampAnnotation::stampColor() const
{
    const QColor color = m_annotation.color();
    // An invalid colour falls back to the theme's gold.
    return color.isValid() ? color : TrelkTheme::nsBrushedGold();
}

void TrelkStampAnnotation::setStampTitle(const QString& title)
{
    // The date line is read before the user name changes, because stampDateLine finds it by the
    // current title.
    const std::optional<QString> dateLine = stampDateLine();
    m_annotation.setUserName(TrelkAnnotationTag::stampPrefix + title);
    m_annotation.setContents(contentsFor(title, dateLine));
    redraw();
}

void TrelkStampAnnotation::setStampDateLine(const std::optional<QString>& dateLine)
{
    m_annotation.setContents(contentsFor(stampTitle(), dateLine));
    redraw();
}

void TrelkStampAnnotation::setStampColor(const QColor& color)
{
    m_annotation.setColor(color);
    redraw();
}

void TrelkStampAnnotation::setBounds(const QRectF& bounds)
{
    m_annotation.setBounds(bounds);
    redraw();
}

void TrelkStampAnnotation::redraw()
{
    TrelkAnnotationAppearance::install(m_annotation, [this](QPainter& painter, const PageTurn& turn) { draw(painter, turn); });
}

void TrelkStampAnnotation::draw(QPainter& painter, const PageTurn& turn) const
{
    draw(painter, turn.seenRect(bounds()), stampTitle(), stampDateLine(), stampColor());
}

// Example: an inner height of 40 gives 13.6 with a date line and 17.6 without. Sizes are held
// between 11 and 22 points.
double TrelkStampAnnotation::titleFontSize(double innerHeight, bool hasDateLine)
{
    return std::min(std::max(innerHeight * (hasDateLine ? 0.34 : 0.44), 11.0), 22.0);
}

// Height 40 gives 8. Height 60 would give 12, which is clamped to 11.
double TrelkStampAnnotation::dateFontSize(double innerHeight)
{
    return std::min(std::max(innerHeight * 0.2, 8.0), 11.0);
}

void TrelkStampAnnotation::draw(QPainter& painter, const QRectF& bounds, const QString& title,
                                const std::optional<QString>& dateLine, const QColor& color)
{
    painter.save();
    // The 2-point margin keeps the 2.4-point outer stroke inside the bounds, and the inner frame
    // sits another 4 points in.
    const QRectF outer = bounds.adjusted(2, 2, -2, -2);
    QPainterPath frame;
    frame.addRoundedRect(outer, 6, 6);
    painter.fillPath(frame, QColor::fromRgbF(1.0f, 0.995f, 0.985f, 0.88f));
    TrelkAnnotationAppearance::setStroke(painter, color, 2.4);
    painter.drawPath(frame);

    const QRectF inner = outer.adjusted(4, 4, -4, -4);
    QPainterPath innerFrame;
    innerFrame.addRoundedRect(inner, 4, 4);
    TrelkAnnotationAppearance::setStroke(painter, color, 0.9);
    painter.drawPath(innerFrame);

    const double h = inner.height();
    // The title size follows whether a date line is given, even an empty one, but the date is
    // drawn only when it is non-empty.
    QFont titleFont = TrelkFonts::pageFont(titleFontSize(h, dateLine.has_value()), QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    const double titleH = PDFPageDrawing::measureText(painter, title, titleFont).height();

    if (dateLine && !dateLine->isEmpty()) {
        QFont dateFont = TrelkFonts::monospacedPageFont(dateFontSize(h), QFont::DemiBold);
        dateFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        QColor dateColor = color;
        // The date colour keeps the stamp colour's own alpha, taken down to 85 percent of it.
        dateColor.setAlphaF(0.85f * color.alphaF());
        const double dateH = PDFPageDrawing::measureText(painter, *dateLine, dateFont).height();
        // The block is both text heights plus a 2-point gap, centred on the inner frame's middle.
        // Each line is inset 4 points on either side.
        const double block = titleH + dateH + 2;
        const double y0 = inner.center().y() - block / 2;
        PDFPageDrawing::drawText(painter, *dateLine, QRectF(inner.left() + 4, y0, inner.width() - 8, dateH + 2), dateFont,
                                 dateColor, Qt::AlignHCenter);
        PDFPageDrawing::drawText(painter, title, QRectF(inner.left() + 4, y0 + dateH + 2, inner.width() - 8, titleH + 2),
                                 titleFont, color, Qt::AlignHCenter);
    } else {
        PDFPageDrawing::drawText(painter, title,
                                 QRectF(inner.left() + 4, inner.center().y() - titleH / 2, inner.width() - 8, titleH + 2),
                                 titleFont, color, Qt::AlignHCenter);
    }
    painter.restore();
}

} // namespace trelk
