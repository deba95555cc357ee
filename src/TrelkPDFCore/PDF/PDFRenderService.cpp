#include "PDF/PDFRenderService.h"

#include "Memory/BudgetedCache.h"
#include "PDF/PDFLayerInternal.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace trelk {

namespace {

// One page drawn by a job of the service.
struct DrawJob {
    // A clone of the context the display list was made in, made on the document's thread: the
    // job draws with it and drops it.
    std::shared_ptr<MuPDFContext> context;
    // A reference of the job's own, dropped by the job.
    fz_display_list* list = nullptr;
    fz_matrix matrix = fz_identity;
    QSize size;
    // Its abort flag is raised when the job is stopped (a cancel, or the service going away).
    fz_cookie cookie = {};

    ~DrawJob()
    {
        if (list)
            fz_drop_display_list(context->get(), list);
    }
};

struct DrawResult {
    QImage image;
    QString error;
};

DrawResult draw(DrawJob& job)
{
    DrawResult result;
    fz_context* ctx = job.context->get();
    try {
        result.image = drawToImage(ctx, job.size, [&](fz_device* device) {
            fz_run_display_list(ctx, job.list, device, job.matrix, fz_infinite_rect, &job.cookie);
        });
    } catch (const PDFError& error) {
        result.error = QString::fromUtf8(error.what());
    } catch (const std::bad_alloc&) {
        result.error = QStringLiteral("Not enough memory to draw the page.");
    }
    return result;
}

} // namespace

// Display lists of pages drawn lately, charged to the memory budget with what making each one left
// allocated (the list, and the images and fonts it holds): a page view asks for the same page at a
// new zoom, in tiles, and as a thumbnail, and each of those replays the one list.
struct PDFRenderService::DisplayLists {
    // Document, page object number, page stamp, with annotations.
    using Key = std::tuple<const PDFDocumentCore*, int, quint64, bool>;
    // The list with a reference of its own, dropped with the document it was made from.
    using KeptList = std::shared_ptr<fz_display_list>;

    static constexpr qint64 minimumBytes = 4096;

    BudgetedCache<Key, KeptList> lists{MemoryBudget::shared()};

    static KeptList keep(std::shared_ptr<PDFDocumentCore> core, fz_display_list* list)
    {
        return KeptList(list, [core = std::move(core)](fz_display_list* kept) { fz_drop_display_list(core->ctx(), kept); });
    }
};

PDFRenderService::PDFRenderService(std::shared_ptr<PDFDocument> document, int renderThreads, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_displayLists(std::make_unique<DisplayLists>()),
      m_renderThreads(renderThreads > 0 ? renderThreads : std::clamp(QThread::idealThreadCount() - 1, 1, 8))
{
}

// Jobs drawing now are stopped through their cookies, so the wait is only until the engine's next
// check, not for the page; afterwards nothing of the document (its display lists, the pictures they
// hold) is kept alive by a job.
PDFRenderService::~PDFRenderService()
{
    m_work.stopAll();
    m_work.waitUntilIdle();
}

int PDFRenderService::renderThreadCount() const
{
    return m_renderThreads;
}

int PDFRenderService::displayListCount() const
{
    return m_displayLists->lists.count();
}

int PDFRenderService::pendingCount() const
{
    return static_cast<int>(m_waiting.size() + m_drawing.size());
}

void PDFRenderService::setDocument(std::shared_ptr<PDFDocument> document)
{
    cancelAll();
    m_displayLists->lists.clear();
    m_document = std::move(document);
}

quint64 PDFRenderService::request(const Request& request)
{
    const quint64 ticket = ++m_lastTicket;
    Pending pending{request, m_document ? m_document->pageRevision(request.pageIndex) : 0};
    m_waiting.emplace(ticket, pending);
    schedulePump();
    return ticket;
}

void PDFRenderService::cancel(quint64 ticket)
{
    if (m_waiting.erase(ticket))
        return;
    if (const auto drawing = m_drawing.find(ticket); drawing != m_drawing.end()) {
        m_work.stop(drawing->second.job);
        m_drawing.erase(drawing);
    }
}

void PDFRenderService::cancelAll()
{
    m_waiting.clear();
    m_work.stopAll();
    m_drawing.clear();
}

void PDFRenderService::schedulePump()
{
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    QTimer::singleShot(0, this, &PDFRenderService::pump);
}

void PDFRenderService::pump()
{
    m_pumpScheduled = false;
    // Requests wait here, not in the executor's queue, so that a request of higher priority never
    // waits behind requests already handed over.
    const size_t capacity = static_cast<size_t>(m_renderThreads);
    while (!m_waiting.empty() && m_drawing.size() < capacity) {
        // Highest priority first, and among equals the oldest.
        auto next = m_waiting.begin();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (it->second.request.priority > next->second.request.priority)
                next = it;
        }
        const quint64 ticket = next->first;
        const Pending pending = next->second;
        m_waiting.erase(next);
        bool madeDisplayList = false;
        if (const WorkOwner::JobId job = dispatch(ticket, pending, madeDisplayList))
            m_drawing.emplace(ticket, Pending{pending.request, pending.pageRevision, job});
        // Display lists are made on this (the document's) thread: one per turn of the event loop,
        // so that painting and input come between them.
        if (madeDisplayList) {
            if (!m_waiting.empty())
                schedulePump();
            return;
        }
    }
}

WorkOwner::JobId PDFRenderService::dispatch(quint64 ticket, const Pending& pending, bool& madeDisplayList)
{
    const Request& request = pending.request;
    if (!m_document || request.pageIndex < 0 || request.pageIndex >= m_document->pageCount()) {
        emit failed(ticket, request, QStringLiteral("The page does not exist."));
        return 0;
    }
    // The page changed after the request: the view asks again for the new look.
    if (m_document->pageRevision(request.pageIndex) != pending.pageRevision)
        return 0;
    const PDFPage page = m_document->pageAtIndex(request.pageIndex);
    const auto& handle = PDFLayerAccess::handle(page);
    PDFDocumentCore& core = *PDFLayerAccess::core(*m_document);
    fz_context* ctx = core.ctx();
    auto job = std::make_shared<DrawJob>();
    try {
        const std::optional<PageRaster> raster = pageRaster(ctx, handle->object, request.pageRect, request.scale,
                                                            PDFPage::defaultMaximumPixels);
        if (!raster) {
            emit failed(ticket, request, QStringLiteral("The page cannot be drawn at this size."));
            return 0;
        }
        job->matrix = raster->matrix;
        job->size = raster->size;
        const DisplayLists::Key key(&core, pdf_to_num(ctx, handle->object), pending.pageRevision, request.withAnnotations);
        DisplayLists::KeptList list;
        if (const DisplayLists::KeptList* kept = m_displayLists->lists.find(key))
            list = *kept;
        if (!list) {
            const qint64 before = MuPDFContext::threadBytes();
            fz_display_list* made = nullptr;
            withLoadedPage(core, handle->object, [&](pdf_page* loaded) {
                runGuarded(ctx, [&] {
                    made = request.withAnnotations ? fz_new_display_list_from_page(ctx, &loaded->super)
                                                   : fz_new_display_list_from_page_contents(ctx, &loaded->super);
                });
            });
            list = DisplayLists::keep(PDFLayerAccess::core(*m_document), made);
            // Making the list can also free what the engine's store let go of meanwhile.
            const qint64 bytes = std::max(MuPDFContext::threadBytes() - before, DisplayLists::minimumBytes);
            m_displayLists->lists.insert(key, list, bytes);
            madeDisplayList = true;
        }
        job->context = core.context->clone();
        job->list = fz_keep_display_list(ctx, list.get());
    } catch (const PDFError& error) {
        emit failed(ticket, request, QString::fromUtf8(error.what()));
        return 0;
    }
    return m_work.start(
        [this, ticket, job](Job& work) {
            const std::stop_callback abort(work.stopToken(), [&job] { __atomic_store_n(&job->cookie.abort, 1, __ATOMIC_RELAXED); });
            DrawResult result = draw(*job);
            if (__atomic_load_n(&job->cookie.abort, __ATOMIC_RELAXED))
                return;
            work.post([this, ticket, result = std::move(result)] { deliver(ticket, result.image, result.error); });
        },
        BackgroundExecutor::interactivePriority);
}

void PDFRenderService::deliver(quint64 ticket, const QImage& image, const QString& error)
{
    const auto drawing = m_drawing.find(ticket);
    if (drawing == m_drawing.end())
        return;
    const Pending pending = drawing->second;
    m_drawing.erase(drawing);
    schedulePump();
    if (!m_document || m_document->pageRevision(pending.request.pageIndex) != pending.pageRevision)
        return;
    if (!error.isEmpty() || image.isNull())
        emit failed(ticket, pending.request, error.isEmpty() ? QStringLiteral("The page could not be drawn.") : error);
    else
        emit rendered(ticket, pending.request, pending.pageRevision, image);
}

} // namespace trelk
