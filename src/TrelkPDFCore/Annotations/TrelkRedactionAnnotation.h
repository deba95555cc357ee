#pragma once

#include "Drawing/PageTurn.h"
#include "PDF/PDFAnnotation.h"

#include <QLineF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace trelk {

// A pending redaction mark: a translucent crimson box with 45-degree hatching and a crimson frame.
// A view over a PDF Square annotation whose user name is exactly the redaction tag; the contents
// say why the area is marked ("Redaction" by hand, "SSN: 123-45-6789" from a scan).
class TrelkRedactionAnnotation {
public:
    // A new mark, on no page yet. `pageRotation` is the rotation of the page it goes on: the
    // hatching rises as that page is seen.
    TrelkRedactionAnnotation(const QRectF& bounds, const QString& reason, int pageRotation = 0);
    // The mark behind any annotation whose user name is exactly the redaction tag; nullopt otherwise.
    static std::optional<TrelkRedactionAnnotation> fromAnnotation(const PDFAnnotation& annotation);

    const PDFAnnotation& annotation() const { return m_annotation; }
    PDFAnnotation& annotation() { return m_annotation; }

    QString reason() const { return m_annotation.contents(); }

    QRectF bounds() const { return m_annotation.bounds(); }
    // Moves or resizes the mark; hatching and frame are drawn again at the new size.
    void setBounds(const QRectF& bounds);

    // Draws onto a painter that works in the page as seen through `turn` (y up); the static form
    // takes the bounds as seen.
    void draw(QPainter& painter, const PageTurn& turn) const;
    static void draw(QPainter& painter, const QRectF& bounds);
    // The hatching before clipping: segments rising at 45 degrees, 8 points apart.
    static std::vector<QLineF> hatchingSegments(const QRectF& bounds);

private:
    explicit TrelkRedactionAnnotation(PDFAnnotation annotation) : m_annotation(std::move(annotation)) {}
    void redraw();

    PDFAnnotation m_annotation;
};

} // namespace trelk
