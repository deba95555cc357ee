/*
 * Gives an annotation new bounds after normalizing them. If width and height each change by less
 * than 1e-4 points, the bounds are set directly. A real resize goes through the callout, stamp or
 * redaction view when the annotation is one of those, so its look is drawn again; anything else
 * just takes the bounds.
 */
#include "Annotations/TrelkAnnotationGeometry.h"

#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"
#include "PDF/PDFAnnotation.h"

#include <cmath>

namespace trelk::TrelkAnnotationGeometry {

namespace {

// Only sizes are compared, so bounds that differ by position alone count as the same size.
bool sameSize(const QRectF& a, const QRectF& b)
{
    return std::abs(a.width() - b.width()) < 1e-4 && std::abs(a.height() - b.height()) < 1e-4;
}

} // namespace

void setBounds(PDFAnnotation& annotation, const QRectF& bounds)
{
    if (annotation.isNull())
        return;
    const QRectF target = bounds.normalized();
    if (sameSize(annotation.bounds(), target)) {
        annotation.setBounds(target);
        return;
    }
    if (auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation)) {
        callout->setBounds(target);
    } else if (auto stamp = TrelkStampAnnotation::fromAnnotation(annotation)) {
        stamp->setBounds(target);
    } else if (auto mark = TrelkRedactionAnnotation::fromAnnotation(annotation)) {
        mark->setBounds(target);
    } else {
        annotation.setBounds(target);
    }
}

} // namespace trelk::TrelkAnnotationGeometry
