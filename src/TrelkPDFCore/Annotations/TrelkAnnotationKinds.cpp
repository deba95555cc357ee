#include "Annotations/TrelkAnnotationKinds.h"

#include "Annotations/TrelkCalloutAnnotation.h"
#include "Annotations/TrelkRedactionAnnotation.h"
#include "Annotations/TrelkStampAnnotation.h"

namespace trelk {

void TrelkAnnotationKinds::setBounds(PDFAnnotation& annotation, const QRectF& bounds)
{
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
