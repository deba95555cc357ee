#include "Annotations/TrelkAnnotationKinds.h"

#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"

#include <cmath>

namespace trelk {

void TrelkAnnotationKinds::setBounds(PDFAnnotation& annotation, const QRectF& bounds)
{
    const QRectF current = annotation.bounds();
    if (std::abs(current.width() - bounds.width()) < 1e-4 && std::abs(current.height() - bounds.height()) < 1e-4) {
        // A move carries the drawn look, and a callout's box and target, along unchanged.
        if (auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation))
            callout->moveBy(bounds.topLeft() - current.topLeft());
        else
            annotation.setBounds(bounds);
        return;
    }
    if (auto stamp = TrelkStampAnnotation::fromAnnotation(annotation))
        stamp->setBounds(bounds);
    else if (auto mark = TrelkRedactionAnnotation::fromAnnotation(annotation))
        mark->setBounds(bounds);
    else if (auto callout = TrelkCalloutAnnotation::fromAnnotation(annotation))
        callout->setBounds(bounds);
    else
        annotation.setBounds(bounds); // a signature read back from a file has only its drawn look
}

} // namespace trelk
