#include "Engine/PDFRedactionEngine.h"

#include "PDF/PDFError.h"

namespace trelk::PDFRedactionEngine {

namespace {

// The user name that makes an annotation a pending redaction mark.
const QString pendingMarkUserName = QStringLiteral("TrelkPDF:Redaction");

} // namespace

bool isPendingRedactionMark(const PDFAnnotation& annotation)
{
    // Only the user name counts: a mark read back from a file is a plain square.
    // A popup repeats its mark's user name; the mark is what counts.
    const std::optional<QString> userName = annotation.userName();
    return userName && *userName == pendingMarkUserName && annotation.type() != PDFAnnotationSubtype::popup;
}

std::vector<PDFAnnotation> pendingRedactionAnnotations(const PDFPage& page)
{
    std::vector<PDFAnnotation> marks;
    for (const PDFAnnotation& annotation : page.annotations()) {
        if (isPendingRedactionMark(annotation))
            marks.push_back(annotation);
    }
    return marks;
}

int pendingRedactionCount(const PDFDocument& document)
{
    int total = 0;
    for (const PDFPage& page : document.pages()) {
        try {
            total += static_cast<int>(pendingRedactionAnnotations(page).size());
        } catch (const PDFError&) {
            // A page whose annotations cannot be read holds no mark the program can act on.
        }
    }
    return total;
}

} // namespace trelk::PDFRedactionEngine
