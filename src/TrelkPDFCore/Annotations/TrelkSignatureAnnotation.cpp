/*
 * Makes and redraws signature stamps whose look is an image stretched into the bounds. The image
 * is held only in this object. The annotation keeps the tag, label and icon name, and, when an
 * image is given, its aspect ratio under the program's number key. Redraw installs an appearance
 * drawn from the held image. Without an image, draw paints nothing and setBounds skips redraw, so
 * the existing appearance is left for the layer to scale.
 */
#include "Annotations/TrelkSignatureAnnotation.h"

#include "Annotations/TrelkAnnotationAppearance.h"
#include "Annotations/TrelkAnnotationTag.h"
#include "Drawing/PDFPageDrawing.h"

#include <QPainter>

namespace trelk {

const QString TrelkSignatureAnnotation::iconName = QStringLiteral("TrelkSignature");

namespace {

const QString imageAspectKey = QStringLiteral("TrelkImageAspect");

} // namespace

TrelkSignatureAnnotation::TrelkSignatureAnnotation(const QRectF& bounds, const QImage& image, const QString& label,
                                                   int pageRotation)
    : m_annotation(bounds, PDFAnnotationSubtype::stamp), m_image(image)
{
    m_annotation.setRotation(pageRotation);
    m_annotation.setUserName(TrelkAnnotationTag::signature);
    m_annotation.setContents(label);
    m_annotation.setIconName(iconName);
    // The aspect is stored only for a non-null image, so a null image leaves imageAspect empty.
    if (!image.isNull())
        m_annotation.setProgramNumber(imageAspectKey, double(image.width()) / image.height());
    redraw();
}

std::optional<double> TrelkSignatureAnnotation::imageAspect() const
{
    const std::optional<double> aspect = m_annotation.programNumber(imageAspectKey);
    // A stored value that is zero or negative counts as absent, and so does NaN, because the
    // negated comparison is true for it.
    if (!aspect || !(*aspect > 0))
        return std::nullopt;
    return aspect;
}

std::optional<TrelkSignatureAnnotation> TrelkSignatureAnnotation::fromAnnotation(const PDFAnnotation& annotation)
{
    if (annotation.isNull() || annotation.type() != PDFAnnotationSubtype::stamp
        || annotation.userName() != TrelkAnnotationTag::signature)
        return std::nullopt;
    return TrelkSignatureAnnotation(annotation);
}

void TrelkSignatureAnnotation::setSignatureImage(const QImage& image)
{
    m_image = image;
    redraw();
}

void TrelkSignatureAnnotation::setBounds(const QRectF& bounds)
{
    m_annotation.setBounds(bounds);
    // Without the image the layer's scaling of the drawn look is the same stretch.
    if (m_image)
        redraw();
}

void TrelkSignatureAnnotation::redraw()
{
    TrelkAnnotationAppearance::install(m_annotation, [this](QPainter& painter, const PageTurn& turn) { draw(painter, turn); });
}

void TrelkSignatureAnnotation::draw(QPainter& painter, const PageTurn& turn) const
{
    if (m_image)
        draw(painter, turn.seenRect(bounds()), *m_image);
}

void TrelkSignatureAnnotation::draw(QPainter& painter, const QRectF& bounds, const QImage& image)
{
    PDFPageDrawing::drawImage(painter, image, bounds);
}

} // namespace trelk
