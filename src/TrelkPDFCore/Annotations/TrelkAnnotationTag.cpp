#include "Annotations/TrelkAnnotationTag.h"

#include "PDF/PDFAnnotation.h"

namespace trelk {

bool TrelkAnnotationTag::isRedaction(const PDFAnnotation& annotation)
{
    const std::optional<QString> name = annotation.userName();
    return name && *name == redaction;
}

} // namespace trelk
