#pragma once

#include "Document/TrelkDocumentSession.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFPage.h"
#include "Views/PDFView.h"

#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <vector>

namespace trelk {

class PDFCanvasViewCoordinator;

// The page view of the document area, where the user marks up pages. The bridge links it to its
// session and workspace; the drag and selection state below belongs to the canvas tools.
class TrelkInteractivePDFView : public PDFView {
    Q_OBJECT

public:
    explicit TrelkInteractivePDFView(QWidget* parent = nullptr);

    TrelkDocumentSession* session() const { return m_session; }
    void setSession(TrelkDocumentSession* session) { m_session = session; }
    // The workspace (signature vault and its sheet flag).
    QObject* workspace() const { return m_workspace; }
    void setWorkspace(QObject* workspace) { m_workspace = workspace; }
    PDFCanvasViewCoordinator* interactionDelegate() const { return m_interactionDelegate; }
    void setInteractionDelegate(PDFCanvasViewCoordinator* delegate) { m_interactionDelegate = delegate; }

    // The view takes the keyboard focus when clicked, so it receives key events.
    bool acceptsFirstResponder() const { return true; }

private:
    // Held weakly: the view never keeps its session or workspace alive.
    QPointer<TrelkDocumentSession> m_session;
    QPointer<QObject> m_workspace;
    QPointer<PDFCanvasViewCoordinator> m_interactionDelegate;

    // Drawing, moving and resizing marks; points in the page space of `m_dragPage` or of the
    // selected annotation's page.
    PDFPage m_dragPage;
    QPointF m_dragStartPoint;
    QPointF m_dragCurrentPoint;
    std::vector<QPointF> m_inkPoints;
    bool m_isDrawingNewAnnotation = false;
    PDFAnnotation m_selectedAnnotation;
    PDFPage m_selectedAnnotationPage;
    QRectF m_annotationOriginalBounds;
    QPointF m_annotationDragOffset;
    bool m_isResizingSelectedAnnotation = false;
    bool m_isMovingSelectedAnnotation = false;
};

} // namespace trelk
