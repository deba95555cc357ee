#pragma once

#include "Drawing/PageTurn.h"
#include "PDF/PDFAnnotation.h"

#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace trelk {

// A business stamp: a title (and optionally a date line under it) in a double rounded frame.
// A view over a PDF Stamp annotation whose user name is the stamp prefix and the title; its fields
// live in the annotation (title in the user name, date line in the contents, colour in /C), so a
// stamp read back from a saved file is a full stamp again. Its look is its own appearance stream.
class TrelkStampAnnotation {
public:
    // A new stamp, on no page yet (add it with PDFPage::addAnnotation). `pageRotation` is the
    // rotation of the page it goes on: the stamp reads upright as that page is seen.
    TrelkStampAnnotation(const QRectF& bounds, const QString& title, const std::optional<QString>& dateLine,
                         const QColor& color, int pageRotation = 0);
    // The stamp behind an annotation this program placed; nullopt for any other annotation.
    static std::optional<TrelkStampAnnotation> fromAnnotation(const PDFAnnotation& annotation);

    const PDFAnnotation& annotation() const { return m_annotation; }
    PDFAnnotation& annotation() { return m_annotation; }

    // The title as drawn (callers pass it upper-cased).
    QString stampTitle() const;
    // A second line under the title; none when the stamp has no date line.
    std::optional<QString> stampDateLine() const;
    QColor stampColor() const;
    // Each setter stores the field (with the user name, contents or colour that carry it) and
    // draws the look again.
    void setStampTitle(const QString& title);
    void setStampDateLine(const std::optional<QString>& dateLine);
    void setStampColor(const QColor& color);

    QRectF bounds() const { return m_annotation.bounds(); }
    // Moves or resizes the stamp; the look is drawn again at the new size.
    void setBounds(const QRectF& bounds);

    // Draws the stamp onto a painter that works in the page as seen through `turn` (y up);
    // the static form takes the bounds as seen.
    void draw(QPainter& painter, const PageTurn& turn) const;
    static void draw(QPainter& painter, const QRectF& bounds, const QString& title, const std::optional<QString>& dateLine,
                     const QColor& color);

    // Font sizes for a stamp whose inner frame is `innerHeight` points high.
    static double titleFontSize(double innerHeight, bool hasDateLine);
    static double dateFontSize(double innerHeight);

    // The /Name of the program's stamps: not one of the standard stamp names, so no PDF software
    // replaces the drawn look with a generic stamp of its own.
    static const QString iconName;

private:
    explicit TrelkStampAnnotation(PDFAnnotation annotation) : m_annotation(std::move(annotation)) {}
    static QString contentsFor(const QString& title, const std::optional<QString>& dateLine);
    void redraw();

    PDFAnnotation m_annotation;
};

} // namespace trelk
