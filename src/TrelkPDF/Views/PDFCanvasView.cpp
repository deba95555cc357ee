/*
 * Connects one session to one page view in both directions. Session changes reach the view through
 * updateView, connected to the session's changed signal. The view's own page and zoom changes
 * reach the session through the coordinator, applied from a queued call. The coordinator is made
 * before the view, because makeView hands it to the view as its interaction delegate and connects
 * the view's signals to it. setSession swaps the session and updates the view at once.
 */
#include "Views/PDFCanvasView.h"

#include "Document/TrelkDocumentSession.h"
#include "Theme/TrelkTheme.h"
#include "Views/TrelkInteractivePDFView.h"

#include <QApplication>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace trelk {

PDFCanvasViewCoordinator::PDFCanvasViewCoordinator(TrelkDocumentSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

void PDFCanvasViewCoordinator::pageChanged(QObject* source)
{
    // The source is taken as a PDFView; any other object leaves the session alone.
    const auto* view = qobject_cast<PDFView*>(source);
    if (!view)
        return;
    const PDFPage page = view->currentPage();
    const std::shared_ptr<PDFDocument>& document = view->document();
    if (!page || !document)
        return;
    const int index = document->indexForPage(page);
    // A page not found in the view's document gives a negative index and is ignored.
    if (index < 0)
        return;
    // After the current event: a change the session made itself comes back finding nothing to do.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
            // The session is checked again: the QPointer may have been cleared by the time the
            // queued call runs.
            if (!m_session || index == m_session->currentPageIndex())
                return;
            m_session->setCurrentPageIndex(index);
            // A selection that already includes the new page (for example several selected pages)
            // is kept; otherwise the selection becomes just that page.
            if (!m_session->selectedPageIndices().contains(index))
                m_session->setSelectedPageIndices({index});
        },
        Qt::QueuedConnection);
}

void PDFCanvasViewCoordinator::scaleChanged(QObject* source)
{
    const auto* view = qobject_cast<PDFView*>(source);
    if (!view)
        return;
    // Scale and fit mode are captured now, not when the queued call runs, so the session gets the
    // values this notification reported.
    const double scale = view->scaleFactor();
    const bool fitsWidth = view->autoScales();
    QMetaObject::invokeMethod(
        this,
        [this, scale, fitsWidth] {
            if (!m_session)
                return;
            // A zoom of the view's own (Ctrl+wheel) ends Fit to Width: the button goes out and a
            // resize no longer refits.
            if (!fitsWidth && m_session->autoScaleFitWidth())
                m_session->setAutoScaleFitWidth(false);
            // Example: session 1.0, view 1.004 differ by 0.004 and the session is left alone; view
            // 1.25 replaces it.
            if (std::abs(m_session->scaleFactor() - scale) > scaleTolerance)
                m_session->setScaleFactor(scale);
        },
        Qt::QueuedConnection);
}

PDFCanvasView::PDFCanvasView(TrelkDocumentSession* session, SignatureSource* signatures, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_signatures(signatures)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must come before makeView, which passes m_coordinator to the view.
    m_coordinator = makeCoordinator();
    m_view = makeView();
    layout->addWidget(m_view);
    connectSession();
}

PDFCanvasView::~PDFCanvasView() = default;

PDFCanvasView::Coordinator* PDFCanvasView::makeCoordinator()
{
    return new Coordinator(m_session, this);
}

TrelkInteractivePDFView* PDFCanvasView::makeView()
{
    auto* view = new TrelkInteractivePDFView(this);
    // Pages are paper: the light look whatever the desktop's scheme.
    view->setPalette(QApplication::style()->standardPalette());
    view->setBackgroundColor(TrelkTheme::nsViewerDesk());
    view->enablePageShadows(true);
    view->setDisplaysPageBreaks(true);
    view->setDisplaysAsBook(false);
    if (m_session) {
        view->setDisplayMode(pdfDisplayMode(m_session->displayMode()));
        view->setAutoScales(m_session->autoScaleFitWidth());
        // With Fit to Width on, the view works out its own scale, so the session's stored scale is
        // applied only when fitting is off.
        if (!m_session->autoScaleFitWidth())
            view->setScaleFactor(m_session->scaleFactor());
        // The page is only jumped to when pageAtIndex finds it, so an out-of-range stored index
        // leaves the view at its default page.
        view->setDocument(m_session->document());
        // A tab shown again opens where it was left.
        if (m_session->document() && m_session->document()->pageAtIndex(m_session->currentPageIndex()))
            view->goToPageIndex(m_session->currentPageIndex());
    }
    view->setSession(m_session);
    view->setSignatureSource(m_signatures);
    view->setInteractionDelegate(m_coordinator);
    if (m_session)
        m_session->setPageView(view);
    // Only this view's notifications reach this coordinator.
    connect(view, &PDFView::pageChanged, m_coordinator, [this, view] { m_coordinator->pageChanged(view); });
    // The coordinator is the connection context, so these connections end when the coordinator is
    // destroyed.
    connect(view, &PDFView::scaleChanged, m_coordinator, [this, view] { m_coordinator->scaleChanged(view); });
    return view;
}

void PDFCanvasView::connectSession()
{
    // Drops the previous session's connection first, so an old session's changes no longer update
    // this view.
    disconnect(m_sessionConnection);
    if (m_session)
        m_sessionConnection = connect(m_session, &TrelkDocumentSession::changed, this, &PDFCanvasView::updateView);
}

void PDFCanvasView::setSession(TrelkDocumentSession* session)
{
    m_session = session;
    connectSession();
    // Called at once so the view shows the new session without waiting for its next change.
    updateView();
}

void PDFCanvasView::updateView()
{
    // Done before the null check, so the view and coordinator also let go of a session that is now
    // null.
    m_view->setSession(m_session);
    m_coordinator->setSession(m_session);
    if (!m_session)
        return;
    const std::shared_ptr<PDFDocument>& document = m_session->document();
    // Compared by shared pointer identity: a new document object is set even if its content is the
    // same.
    if (!m_view->document() || m_view->document() != document) {
        // A document replaced behind the view's back (undo of a snapshot, page operations).
        m_view->setDocument(document);
        if (document && document->pageAtIndex(m_session->currentPageIndex()))
            m_view->goToPageIndex(m_session->currentPageIndex());
    }
    const PageDisplayMode mode = pdfDisplayMode(m_session->displayMode());
    if (m_view->displayMode() != mode)
        m_view->setDisplayMode(mode);
    // Compared through the base type the session stores. The link is reset only when it points
    // elsewhere, for example after setSession.
    if (m_session->pageView() != static_cast<DocumentPageView*>(m_view))
        m_session->setPageView(m_view);
    // Redraws on every session change, including ones that do not touch the document, mode or
    // link, such as edited annotations.
    m_view->setNeedsDisplay();
}

} // namespace trelk
