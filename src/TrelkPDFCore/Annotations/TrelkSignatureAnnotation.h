#pragma once

#include "Drawing/PageTurn.h"
#include "PDF/PDFAnnotation.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace trelk {

// A placed signature or set of initials: the saved image stretched into the bounds. A view over a
// PDF Stamp annotation with the signature tag as user name and the item's name as contents.
//
// The image lives on in the annotation's appearance stream, not as a field of the file: a
// signature read back from a saved file has no image of its own, and keeps its drawn look, which
// moving and resizing scale exactly as drawing the image into the new bounds would.
class TrelkSignatureAnnotation {
public:
    // A new signature, on no page yet. An image that is null draws nothing; the signature still has
    // its bounds and can be selected and moved. `pageRotation` is the rotation of the page it goes
    // on: the image stands upright as that page is seen.
    TrelkSignatureAnnotation(const QRectF& bounds, const QImage& image, const QString& label, int pageRotation = 0);
    // The signature behind an annotation this program placed; nullopt for any other annotation.
    static std::optional<TrelkSignatureAnnotation> fromAnnotation(const PDFAnnotation& annotation);

    const PDFAnnotation& annotation() const { return m_annotation; }
    PDFAnnotation& annotation() { return m_annotation; }

    // The image drawn, when this signature was made or given one in this run.
    std::optional<QImage> signatureImage() const { return m_image; }
    void setSignatureImage(const QImage& image);

    // The image's width over its height (as seen, upright), kept with the annotation (and in the
    // saved file) from the placement on: resizing keeps it, whatever shape the box had before. Empty for a signature
    // placed without an image, or by a version of the program that did not keep it.
    std::optional<double> imageAspect() const;

    QRectF bounds() const { return m_annotation.bounds(); }
    // Moves or resizes the signature; the image fills the new bounds.
    void setBounds(const QRectF& bounds);

    // Draws onto a painter that works in the page as seen through `turn` (y up); the static form
    // takes the bounds as seen.
    void draw(QPainter& painter, const PageTurn& turn) const;
    static void draw(QPainter& painter, const QRectF& bounds, const QImage& image);

    // Not a standard stamp name, so no PDF software puts a generic stamp in place of the image.
    static const QString iconName;

private:
    explicit TrelkSignatureAnnotation(PDFAnnotation annotation) : m_annotation(std::move(annotation)) {}
    void redraw();

    PDFAnnotation m_annotation;
    std::optional<QImage> m_image;
};

} // namespace trelk
