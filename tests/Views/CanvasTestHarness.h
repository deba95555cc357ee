#pragma once

// A page canvas on screen (offscreen platform) over a session of a scripted workspace, driven with
// Qt Test's mouse and key events at page-space points.

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/WorkspaceSignatureSource.h"

#include <QPoint>
#include <QPointF>

#include <memory>
#include <vector>

namespace trelk::test {

// Two letter pages: page 0 upright, page 1 turned by 90 degrees with its media box starting at
// (30, 40), so that page space, shown space and view space all differ.
std::shared_ptr<PDFDocument> uprightAndTurnedDocument();

class CanvasHarness {
public:
    // Shows `pageIndex` alone at scale 1 in a canvas large enough for a whole page.
    explicit CanvasHarness(std::shared_ptr<PDFDocument> document, int pageIndex = 0);
    ~CanvasHarness();

    TrelkDocumentSession& session() const { return *m_session; }
    TrelkInteractivePDFView* view() const { return m_canvas->pdfView(); }
    PDFCanvasView* canvas() const { return m_canvas.get(); }
    AppWorkspaceState* workspace() const { return m_workspace.workspace.get(); }
    PDFPage page() const;

    // The viewport point (whole pixels, as events carry) nearest a page point, and the page point
    // that the event then lands on.
    QPoint viewPoint(const QPointF& pagePoint) const;
    QPointF landed(const QPointF& pagePoint) const;

    void press(const QPointF& pagePoint);
    void moveTo(const QPointF& pagePoint);
    void release(const QPointF& pagePoint);
    void click(const QPointF& pagePoint);
    void doubleClick(const QPointF& pagePoint);
    // Press at the first point, move through the others, release at the last.
    void drag(const std::vector<QPointF>& pagePoints);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Types into the open popover and applies it with Ctrl+Return.
    void typeIntoPopoverAndApply(const QString& text);

private:
    ScriptedWorkspace m_workspace;
    // The canvas places signatures from the workspace's vault, as in the window.
    WorkspaceSignatureSource m_signatures{m_workspace.workspace.get()};
    std::unique_ptr<TrelkDocumentSession> m_session;
    std::unique_ptr<PDFCanvasView> m_canvas;
    int m_pageIndex = 0;
};

} // namespace trelk::test
