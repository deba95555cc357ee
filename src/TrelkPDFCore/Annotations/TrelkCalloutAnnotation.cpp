/*
 * Keeps a callout's text, font size, ink colour, target and box inside a FreeText annotation, and
 * draws its look from them. The target and box are stored relative to the bounds' top-left corner,
 * as the callout line and the inner rectangle. The box is also stored in page space under the
 * program's own key. Each read turns the stored values back into page space from the current
 * bounds. Every setter stores its field and then calls redraw, which installs a fresh appearance;
 * resize and move read the target and box before they change the bounds.
 */
#include "Annotations/TrelkCalloutAnnotation.h"

#include "Annotations/TrelkAnnotationAppearance.h"
#include "Annotations/TrelkAnnotationTag.h"
#include "Drawing/PDFPageDrawing.h"
#include "Theme/TrelkFonts.h"
#include "Theme/TrelkTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace trelk {

namespace {

// The standard font resource named in /DA; the look itself is drawn with the page font.
const QString defaultAppearanceFont = QStringLiteral("Helv");

// The whole text box. /RD holds only the part inside the bounds, so a callout made smaller than its
// box and then larger again gets its whole box back from here.
const QString boxKey = QStringLiteral("TrelkCalloutBox");

} // namespace

// The bounds come from boundsFor before any geometry is stored, because storeGeometry measures its
// offsets from the bounds' top-left corner.
TrelkCalloutAnnotation::TrelkCalloutAnnotation(const QPointF& targetPoint, const QRectF& boxRect, const QString& text,
                                               double fontSize, const QColor& inkColor, int pageRotation)
    : m_annotation(boundsFor(targetPoint, boxRect), PDFAnnotationSubtype::freeText)
{
    m_annotation.setRotation(pageRotation);
    m_annotation.setUserName(TrelkAnnotationTag::callout);
    m_annotation.setContents(text);
    m_annotation.setFont(defaultAppearanceFont, fontSize);
    m_annotation.setFontColor(inkColor);
    storeGeometry(targetPoint, boxRect);
    redraw();
}

// Both the FreeText subtype and the exact callout user name are required; a missing user name
// compares unequal to the tag.
std::optional<TrelkCalloutAnnotation> TrelkCalloutAnnotation::fromAnnotation(const PDFAnnotation& annotation)
{
    if (annotation.isNull() || annotation.type() != PDFAnnotationSubtype::freeText
        || annotation.userName() != TrelkAnnotationTag::callout)
        return std::nullopt;
    return TrelkCalloutAnnotation(annotation);
}

// Example: target (100,100) and box (150,80,60,40) give the square (90,90,20,20). Their union is
// (90,80,120,40), and the 4-point margin makes it (86,76,128,48).
QRectF TrelkCalloutAnnotation::boundsFor(const QPointF& targetPoint, const QRectF& boxRect)
{
    const QRectF targetSquare(targetPoint - QPointF(10, 10), QSizeF(20, 20));
    return boxRect.normalized().united(targetSquare).adjusted(-4, -4, 4, 4);
}

QString TrelkCalloutAnnotation::calloutText() const
{
    return m_annotation.contents();
}

double TrelkCalloutAnnotation::calloutFontSize() const
{
    return m_annotation.fontSize();
}

QColor TrelkCalloutAnnotation::calloutInkColor() const
{
    return m_annotation.fontColor();
}

// The first callout-line point is relative to the bounds' top-left, so adding that corner back
// gives page space. With no callout line the result is a default (0,0) point.
QPointF TrelkCalloutAnnotation::targetPoint() const
{
    const std::vector<QPointF> line = m_annotation.calloutLinePoints();
    return line.empty() ? QPointF() : bounds().topLeft() + line.front();
}

QRectF TrelkCalloutAnnotation::boxRect() const
{
    const QRectF outer = bounds();
    const QRectF inner = m_annotation.innerRect().translated(outer.topLeft());
    const std::optional<QRectF> whole = m_annotation.programRect(boxKey);
    if (!whole)
        return inner;
    // Trust the stored box only while it agrees with /RD: other software moves /RD, not our key.
    const QRectF visible = whole->intersected(outer);
    // Each edge may differ by under half a point. An empty visible part, with the stored box
    // wholly outside the bounds, still keeps the stored box.
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.5; };
    if (visible.isEmpty() || (near(visible.left(), inner.left()) && near(visible.top(), inner.top())
                              && near(visible.right(), inner.right()) && near(visible.bottom(), inner.bottom())))
        return *whole;
    return inner;
}

void TrelkCalloutAnnotation::setCalloutText(const QString& text)
{
    m_annotation.setContents(text);
    redraw();
}

void TrelkCalloutAnnotation::setCalloutFontSize(double size)
{
    m_annotation.setFont(defaultAppearanceFont, size);
    redraw();
}

void TrelkCalloutAnnotation::setCalloutInkColor(const QColor& color)
{
    m_annotation.setFontColor(color);
    redraw();
}

// The current box is read before storing, so only the target and the leader change.
void TrelkCalloutAnnotation::setTargetPoint(const QPointF& point)
{
    storeGeometry(point, boxRect());
    redraw();
}

void TrelkCalloutAnnotation::setBoxRect(const QRectF& rect)
{
    storeGeometry(targetPoint(), rect);
    redraw();
}

// Target and box are read while the old origin still holds. Storing them after setBounds expresses
// the same page positions against the new top-left.
void TrelkCalloutAnnotation::setBounds(const QRectF& newBounds)
{
    const QPointF target = targetPoint();
    const QRectF box = boxRect();
    m_annotation.setBounds(newBounds);
    storeGeometry(target, box);
    redraw();
}

// Target, box and bounds all shift by the same offset, so the relative values keep their numbers
// while the page-space box key follows the move.
void TrelkCalloutAnnotation::moveBy(const QPointF& offset)
{
    const QPointF target = targetPoint() + offset;
    const QRectF box = boxRect().translated(offset);
    m_annotation.setBounds(bounds().translated(offset));
    storeGeometry(target, box);
    redraw();
}

// The callout line runs from the target to where the leader leaves the box. The program key holds
// the whole normalized box in page space, unlike the relative /CL and /RD values.
void TrelkCalloutAnnotation::storeGeometry(const QPointF& targetPoint, const QRectF& boxRect)
{
    const QPointF origin = bounds().topLeft();
    m_annotation.setCalloutLinePoints({targetPoint - origin, leaderStart(targetPoint, boxRect) - origin});
    m_annotation.setInnerRect(boxRect.normalized().translated(-origin));
    m_annotation.setProgramRect(boxKey, boxRect.normalized());
}

void TrelkCalloutAnnotation::redraw()
{
    TrelkAnnotationAppearance::install(m_annotation, [this](QPainter& painter, const PageTurn& turn) { draw(painter, turn); });
}

// Target and box are converted into the page as seen through the turn, so the look is laid out
// upright on a turned page.
void TrelkCalloutAnnotation::draw(QPainter& painter, const PageTurn& turn) const
{
    draw(painter, turn.seenPoint(targetPoint()), turn.seenRect(boxRect()), calloutText(), calloutFontSize(), calloutInkColor());
}

// Clamping each coordinate gives the box's nearest point. A target inside the box is its own
// start, which gives a zero-length leader. Example: target (300,100) with box (150,80,60,40)
// starts at (210,100).
QPointF TrelkCalloutAnnotation::leaderStart(const QPointF& targetPoint, const QRectF& boxRect)
{
    const QRectF box = boxRect.normalized();
    return QPointF(std::clamp(targetPoint.x(), box.left(), box.right()), std::clamp(targetPoint.y(), box.top(), box.bottom()));
}

void TrelkCalloutAnnotation::draw(QPainter& painter, const QPointF& targetPoint, const QRectF& boxRect, const QString& text,
                                  double fontSize, const QColor& inkColor)
{
    const QColor& gold = TrelkTheme::nsBrushedGold();
    painter.save();
    const QPointF start = leaderStart(targetPoint, boxRect);
    TrelkAnnotationAppearance::setStroke(painter, gold, 1.8);
    painter.drawLine(start, targetPoint);

    // The arrowhead is a triangle 9 points long, its sides 0.42 radians either side of the leader
    // direction, with its tip on the target. A zero-length leader gives angle 0.
    const double angle = std::atan2(targetPoint.y() - start.y(), targetPoint.x() - start.x());
    const QPointF p1 = targetPoint - 9 * QPointF(std::cos(angle - 0.42), std::sin(angle - 0.42));
    const QPointF p2 = targetPoint - 9 * QPointF(std::cos(angle + 0.42), std::sin(angle + 0.42));
    QPainterPath arrowhead;
    arrowhead.moveTo(targetPoint);
    arrowhead.lineTo(p1);
    arrowhead.lineTo(p2);
    arrowhead.closeSubpath();
    arrowhead.setFillRule(Qt::WindingFill);
    painter.fillPath(arrowhead, gold);

    QPainterPath box;
    box.addRoundedRect(boxRect.normalized(), 6, 6);
    painter.fillPath(box, QColor::fromRgbF(0.992f, 0.986f, 0.972f, 0.97f));
    TrelkAnnotationAppearance::setStroke(painter, gold, 1.4);
    painter.drawPath(box);

    // Text is inset 8 points horizontally and 6 vertically inside the box.
    PDFPageDrawing::drawText(painter, text, boxRect.normalized().adjusted(8, 6, -8, -6),
                             TrelkFonts::pageFont(fontSize, QFont::Medium), inkColor, Qt::AlignLeft);
    painter.restore();
}

} // namespace trelk
