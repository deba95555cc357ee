#include "Annotations/TrelkAnnotationTag.h"

#include "PDF/PDFAnnotation.h"

namespace trelk {

bool TrelkAnnotationTag::isRedaction(const PDFAnnotation& annotation)
{
    // A popup carries its annotation's user name but is no mark of its own.
    const std::optional<QString> name = annotation.userName();
    return name && *name == redaction && annotation.type() != PDFAnnotationSubtype::popup;
}

} // namespace trelk
