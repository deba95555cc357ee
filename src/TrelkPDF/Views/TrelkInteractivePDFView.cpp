#include "Views/TrelkInteractivePDFView.h"

#include "Document/TrelkDocumentSession.h"
#include "Views/PDFCanvasView.h"

namespace trelk {

TrelkInteractivePDFView::TrelkInteractivePDFView(QWidget* parent)
    : PDFView(parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

} // namespace trelk
