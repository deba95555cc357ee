#pragma once

#include "Document/TrelkDocumentSession.h"
#include "Views/SignatureSource.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace trelk {

class PDFView;
class TrelkInteractivePDFView;

// Writes the page view's own page and zoom changes back into the session, after the event that
// caused them has been handled.
class PDFCanvasViewCoordinator : public QObject {
    Q_OBJECT

public:
    // Changes of the scale smaller than this are the view's rounding, not the user's zoom.
    static constexpr double scaleTolerance = 0.01;

    explicit PDFCanvasViewCoordinator(TrelkDocumentSession* session, QObject* parent = nullptr);

    TrelkDocumentSession* session() const { return m_session; }
    void setSession(TrelkDocumentSession* session) { m_session = session; }

    // Handlers of the page view's notifications; anything but a page view is ignored.
    void pageChanged(QObject* source);
    void scaleChanged(QObject* source);

private:
    QPointer<TrelkDocumentSession> m_session;
};

// The document area's page canvas: hosts one TrelkInteractivePDFView for one session, set up from
// the session and kept in step with it. The session's page-view link points at the view; the view's
// page and zoom changes come back to the session through the coordinator.
class PDFCanvasView : public QWidget {
    Q_OBJECT

public:
    using Coordinator = PDFCanvasViewCoordinator;

    // `signatures` gives the signature tool what it places (held weakly; null places nothing).
    PDFCanvasView(TrelkDocumentSession* session, SignatureSource* signatures, QWidget* parent = nullptr);
    ~PDFCanvasView() override;

    TrelkDocumentSession* session() const { return m_session; }
    // Shows another session in the same view (the bridge re-evaluated with a new session).
    void setSession(TrelkDocumentSession* session);
    TrelkInteractivePDFView* pdfView() const { return m_view; }
    Coordinator* coordinator() const { return m_coordinator; }

public slots:
    // Brings the page view in step with the session: document, display mode and page-view link.
    void updateView();

private:
    Coordinator* makeCoordinator();
    TrelkInteractivePDFView* makeView();
    void connectSession();

    QPointer<TrelkDocumentSession> m_session;
    QPointer<SignatureSource> m_signatures;
    Coordinator* m_coordinator = nullptr;
    TrelkInteractivePDFView* m_view = nullptr;
    QMetaObject::Connection m_sessionConnection;
};

} // namespace trelk
