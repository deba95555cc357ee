#include "Engine/PDFRedactionEngine.h"

#include "PDF/PDFError.h"

#include <algorithm>
#include <cmath>

namespace trelk::PDFRedactionEngine {

namespace {

// The user name that makes an annotation a pending redaction mark.
const QString pendingMarkUserName = QStringLiteral("TrelkPDF:Redaction");

} // namespace

bool isPendingRedactionMark(const PDFAnnotation& annotation)
{
    // Another program's redaction waits to be applied like the program's own marks: shown as a box,
    // it would otherwise leave what it covers in every burnt-in copy.
    const QString type = annotation.type();
    if (type == PDFAnnotationSubtype::redact)
        return true;
    // Otherwise only the user name counts: a mark read back from a file is a plain square.
    // A popup repeats its mark's user name; the mark is what counts.
    const std::optional<QString> userName = annotation.userName();
    return userName && *userName == pendingMarkUserName && type != PDFAnnotationSubtype::popup;
}

std::vector<QRectF> markedRegions(const PDFAnnotation& mark)
{
    const QRectF bounds = mark.bounds();
    std::vector<QRectF> regions;
    if (mark.type() == PDFAnnotationSubtype::redact) {
        const std::vector<QPointF> points = mark.quadrilateralPoints();
        for (size_t first = 0; first + 4 <= points.size(); first += 4) {
            double left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
            for (size_t corner = first; corner < first + 4; ++corner) {
                const QPointF point = bounds.topLeft() + points[corner];
                left = std::min(left, point.x());
                right = std::max(right, point.x());
                bottom = std::min(bottom, point.y());
                top = std::max(top, point.y());
            }
            // A quadrilateral that is no area on the page cannot be trusted to say what is covered.
            if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(bottom) || !std::isfinite(top)
                || right - left <= 0 || top - bottom <= 0)
                return {bounds};
            regions.push_back(QRectF(QPointF(left, bottom), QPointF(right, top)));
        }
    }
    if (regions.empty())
        regions.push_back(bounds);
    return regions;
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
