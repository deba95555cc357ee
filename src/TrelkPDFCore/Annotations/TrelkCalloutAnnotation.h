#pragma once

#include "Drawing/PageTurn.h"
#include "PDF/PDFAnnotation.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace trelk {

// A callout: a rounded text box with a gold leader line and arrowhead pointing at a spot on the
// page. A view over a PDF FreeText annotation with the callout tag as user name. Its fields live in
// the annotation as PDF callouts keep them: the text in the contents, font size and ink colour in
// the default appearance (/DA), the target as the first point of the callout line (/CL) and the
// box as the inner rectangle (/RD, with the whole box kept under the program's own key for the
// time the bounds are smaller than it); a callout read back from a saved file is a full callout again.
class TrelkCalloutAnnotation {
public:
    // A new callout, on no page yet. Its bounds cover the box and a 20-point square around the
    // target, grown by 4 points on every side. `pageRotation` is the rotation of the page it goes
    // on: the text reads upright as that page is seen.
    TrelkCalloutAnnotation(const QPointF& targetPoint, const QRectF& boxRect, const QString& text, double fontSize,
                           const QColor& inkColor, int pageRotation = 0);
    // The callout behind an annotation this program placed; nullopt for any other annotation.
    static std::optional<TrelkCalloutAnnotation> fromAnnotation(const PDFAnnotation& annotation);

    static QRectF boundsFor(const QPointF& targetPoint, const QRectF& boxRect);

    const PDFAnnotation& annotation() const { return m_annotation; }
    PDFAnnotation& annotation() { return m_annotation; }

    QString calloutText() const;
    double calloutFontSize() const;
    QColor calloutInkColor() const;
    QPointF targetPoint() const;
    QRectF boxRect() const;
    // Each setter stores the field and draws the look again; the bounds stay as they are.
    void setCalloutText(const QString& text);
    void setCalloutFontSize(double size);
    void setCalloutInkColor(const QColor& color);
    void setTargetPoint(const QPointF& point);
    void setBoxRect(const QRectF& rect);

    QRectF bounds() const { return m_annotation.bounds(); }
    // A resize: only the bounds change, box and target stay where they are on the page (the part of
    // the box outside the new bounds is not shown, and shows again when the bounds grow back).
    void setBounds(const QRectF& bounds);
    // A move: bounds, box and target move together.
    void moveBy(const QPointF& offset);

    // Draws onto a painter that works in the page as seen through `turn` (y up); the static form
    // takes the target and box as seen.
    void draw(QPainter& painter, const PageTurn& turn) const;
    static void draw(QPainter& painter, const QPointF& targetPoint, const QRectF& boxRect, const QString& text,
                     double fontSize, const QColor& inkColor);
    // Where the leader leaves the box: the point of the box nearest the target.
    static QPointF leaderStart(const QPointF& targetPoint, const QRectF& boxRect);

private:
    explicit TrelkCalloutAnnotation(PDFAnnotation annotation) : m_annotation(std::move(annotation)) {}
    void storeGeometry(const QPointF& targetPoint, const QRectF& boxRect);
    void redraw();

    PDFAnnotation m_annotation;
};

} // namespace trelk
