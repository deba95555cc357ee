#pragma once

#include "Background/BackgroundExecutor.h"
#include "PDF/PDFDocument.h"

#include <QImage>
#include <QObject>
#include <QRectF>
#include <functional>
#include <map>
#include <set>
#include <stop_token>
#include <tuple>
#include <memory>

namespace trelk {

// Renders pages of one document as jobs of the service on the background executor. Lives on the
// document's thread (the main thread); answers arrive there through rendered(). Each page is drawn
// from its display list, kept for the page's next requests. The jobs make the list of a page that
// still looks as the document's source draws it, from the source (PDFSourceReader), so that a dense
// page never holds up the document's thread; that thread makes the list of a page changed since
// opening (after bringing annotation appearances up to date), one per turn of its event loop.
// Destroying the service aborts the work through the engine's cookie.
class PDFRenderService : public QObject {
    Q_OBJECT
public:
    struct Request {
        int pageIndex = 0;
        // Device pixels per point (zoom x devicePixelRatio), like PDFPage::render.
        double scale = 1.0;
        // Region of the page in page space (points, y up); a null rect means the whole page. The
        // image is the upright raster of that region, as PDFPage::renderRegion draws it.
        QRectF pageRect;
        bool withAnnotations = true;
        // Higher first.
        int priority = 0;
    };

    // renderThreads: pages drawn at once at most; <= 0, a count chosen from the machine's cores.
    explicit PDFRenderService(std::shared_ptr<PDFDocument> document, int renderThreads = 0, QObject* parent = nullptr);
    ~PDFRenderService() override;

    // Replaces the document (after an undo that swapped it, or a new tab content). Pending requests
    // of the old document are dropped.
    void setDocument(std::shared_ptr<PDFDocument> document);

    // Queues a request; returns a ticket (never 0).
    quint64 request(const Request& request);
    void cancel(quint64 ticket);
    void cancelAll();

    // For tests, which cannot see the engine: told on the drawing thread as a job begins to draw a
    // request (with the job's stop token, before the job listens to it), and as it returns, how far
    // the engine got (its progress count). Set while no job runs.
    struct DrawingProbe {
        std::function<void(quint64 ticket, const std::stop_token& stop)> began;
        std::function<void(quint64 ticket, int engineSteps)> returned;
    };
    static void setDrawingProbe(DrawingProbe probe);

    int renderThreadCount() const;
    // Requests waiting or being drawn.
    int pendingCount() const;
    // Display lists kept for pages drawn lately; they are charged to the memory budget.
    int displayListCount() const;

signals:
    // `revision` is the page's revision (PDFDocument::pageRevision) the image was drawn from. A
    // result whose page changed after the request was queued is dropped, not delivered.
    void rendered(quint64 ticket, const trelk::PDFRenderService::Request& request, quint64 revision, const QImage& image);
    void failed(quint64 ticket, const trelk::PDFRenderService::Request& request, const QString& message);

private:
    struct Pending {
        Request request;
        quint64 pageRevision = 0;
        // The job drawing it, once dispatched, and whether that job reads the page's list from the
        // document's source.
        WorkOwner::JobId job = 0;
        bool readsSource = false;
    };
    struct Dispatched {
        // 0 (after emitting failed) when the request cannot be drawn.
        WorkOwner::JobId job = 0;
        // The page's display list was made here, on the document's thread (the costly part).
        bool madeDisplayList = false;
        bool readsSource = false;
    };
    // Page index, page revision, with annotations: one look of one page, one display list.
    using PageLook = std::tuple<int, quint64, bool>;
    struct DisplayLists;

    void schedulePump();
    void pump();
    void deliver(quint64 ticket, const QImage& image, const QString& error);
    // Starts a job drawing the request.
    Dispatched dispatch(quint64 ticket, const Pending& pending);
    // Whether the request being drawn under `ticket` still asks for the page as it is.
    bool isCurrent(quint64 ticket) const;
    static PageLook lookOf(const Pending& pending);
    void finishDrawing(std::map<quint64, Pending>::iterator drawing);

    std::shared_ptr<PDFDocument> m_document;
    quint64 m_lastTicket = 0;
    bool m_pumpScheduled = false;
    std::map<quint64, Pending> m_waiting;
    std::map<quint64, Pending> m_drawing;
    // Looks whose lists jobs are reading from the source: requests for them wait for those lists.
    std::set<PageLook> m_looksBeingRead;
    std::unique_ptr<DisplayLists> m_displayLists;
    int m_renderThreads = 1;
    // Last: destroyed first, so that its jobs are stopped before the display lists go.
    WorkOwner m_work;
};

// Views key caches on (document identity, pageIndex, PDFDocument::pageRevision, scale).

} // namespace trelk

Q_DECLARE_METATYPE(trelk::PDFRenderService::Request)
