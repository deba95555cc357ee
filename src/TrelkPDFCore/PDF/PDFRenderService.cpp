#include "PDF/PDFRenderService.h"

#include "Memory/BudgetedCache.h"
#include "PDF/PDFLayerInternal.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace trelk {

namespace {

struct Job {
    quint64 ticket = 0;
    quint64 generation = 0;
    // A clone of the context the display list was made in, made on the document's thread: the
    // render thread draws with it and drops it.
    std::shared_ptr<MuPDFContext> context;
    // A reference of the job's own, dropped by the render thread.
    fz_display_list* list = nullptr;
    fz_matrix matrix = fz_identity;
    QSize size;
    fz_cookie cookie = {};
};

struct Result {
    quint64 ticket = 0;
    quint64 generation = 0;
    QImage image;
    QString error;
    bool aborted = false;
};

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

// The render threads and what they share with the service. Jobs go in already in priority order;
// the service keeps at most one more job queued than there are threads, so that a request of
// higher priority never waits behind a long queue.
struct PDFRenderService::Workers {
    PDFRenderService* service = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Job>> jobs;
    std::vector<Result> results;
    bool stopping = false;
    bool deliveryPosted = false;
    std::vector<std::thread> threads;
    // The job each thread draws, for cancelling.
    std::vector<std::shared_ptr<Job>> running;

    void run(size_t index)
    {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || !jobs.empty(); });
                if (stopping)
                    break;
                job = std::move(jobs.front());
                jobs.pop_front();
                running[index] = job;
            }
            Result result;
            result.ticket = job->ticket;
            result.generation = job->generation;
            fz_context* ctx = job->context->get();
            try {
                result.image = drawToImage(ctx, job->size, [&](fz_device* device) {
                    fz_run_display_list(ctx, job->list, device, job->matrix, fz_infinite_rect, &job->cookie);
                });
            } catch (const PDFError& error) {
                result.error = QString::fromUtf8(error.what());
            } catch (const std::bad_alloc&) {
                result.error = QStringLiteral("Not enough memory to draw the page.");
            }
            result.aborted = __atomic_load_n(&job->cookie.abort, __ATOMIC_RELAXED) != 0;
            fz_drop_display_list(ctx, job->list);
            job->list = nullptr;
            std::lock_guard lock(mutex);
            running[index].reset();
            job.reset();
            results.push_back(std::move(result));
            if (!deliveryPosted) {
                deliveryPosted = true;
                QMetaObject::invokeMethod(service, &PDFRenderService::deliverResults, Qt::QueuedConnection);
            }
        }
    }

    // Cancels a job that is queued or being drawn; the engine stops at its next check.
    void abort(quint64 ticket)
    {
        std::lock_guard lock(mutex);
        for (auto it = jobs.begin(); it != jobs.end(); ++it) {
            if ((*it)->ticket == ticket) {
                __atomic_store_n(&(*it)->cookie.abort, 1, __ATOMIC_RELAXED);
                return;
            }
        }
        for (auto& job : running) {
            if (job && job->ticket == ticket)
                __atomic_store_n(&job->cookie.abort, 1, __ATOMIC_RELAXED);
        }
    }
};

PDFRenderService::PDFRenderService(std::shared_ptr<PDFDocument> document, int renderThreads, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_displayLists(std::make_unique<DisplayLists>()),
      m_workers(std::make_shared<Workers>())
{
    if (renderThreads <= 0)
        renderThreads = std::clamp(QThread::idealThreadCount() - 1, 1, 8);
    m_workers->service = this;
    m_workers->running.resize(static_cast<size_t>(renderThreads));
    for (size_t i = 0; i < static_cast<size_t>(renderThreads); ++i)
        m_workers->threads.emplace_back([workers = m_workers.get(), i] { workers->run(i); });
}

PDFRenderService::~PDFRenderService()
{
    {
        std::lock_guard lock(m_workers->mutex);
        m_workers->stopping = true;
        for (auto& job : m_workers->jobs)
            __atomic_store_n(&job->cookie.abort, 1, __ATOMIC_RELAXED);
    }
    m_workers->wake.notify_all();
    for (std::thread& thread : m_workers->threads)
        thread.join();
    for (auto& job : m_workers->jobs)
        fz_drop_display_list(job->context->get(), job->list);
    m_workers->jobs.clear();
}

int PDFRenderService::renderThreadCount() const
{
    return static_cast<int>(m_workers->threads.size());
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
    ++m_generation;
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
    if (m_drawing.erase(ticket))
        m_workers->abort(ticket);
}

void PDFRenderService::cancelAll()
{
    m_waiting.clear();
    for (const auto& [ticket, pending] : m_drawing)
        m_workers->abort(ticket);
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
    const size_t capacity = m_workers->threads.size() + 1;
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
        if (dispatch(ticket, pending, madeDisplayList))
            m_drawing.emplace(ticket, pending);
        // Display lists are made on this (the document's) thread: one per turn of the event loop,
        // so that painting and input come between them.
        if (madeDisplayList) {
            if (!m_waiting.empty())
                schedulePump();
            return;
        }
    }
}

bool PDFRenderService::dispatch(quint64 ticket, const Pending& pending, bool& madeDisplayList)
{
    const Request& request = pending.request;
    if (!m_document || request.pageIndex < 0 || request.pageIndex >= m_document->pageCount()) {
        emit failed(ticket, request, QStringLiteral("The page does not exist."));
        return false;
    }
    // The page changed after the request: the view asks again for the new look.
    if (m_document->pageRevision(request.pageIndex) != pending.pageRevision)
        return false;
    const PDFPage page = m_document->pageAtIndex(request.pageIndex);
    const auto& handle = PDFLayerAccess::handle(page);
    PDFDocumentCore& core = *PDFLayerAccess::core(*m_document);
    fz_context* ctx = core.ctx();
    auto job = std::make_shared<Job>();
    job->ticket = ticket;
    job->generation = m_generation;
    try {
        const std::optional<PageRaster> raster = pageRaster(ctx, handle->object, request.pageRect, request.scale,
                                                            PDFPage::defaultMaximumPixels);
        if (!raster) {
            emit failed(ticket, request, QStringLiteral("The page cannot be drawn at this size."));
            return false;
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
        return false;
    }
    {
        std::lock_guard lock(m_workers->mutex);
        m_workers->jobs.push_back(job);
    }
    m_workers->wake.notify_one();
    return true;
}

void PDFRenderService::deliverResults()
{
    std::vector<Result> results;
    {
        std::lock_guard lock(m_workers->mutex);
        results.swap(m_workers->results);
        m_workers->deliveryPosted = false;
    }
    for (Result& result : results) {
        auto it = m_drawing.find(result.ticket);
        if (it == m_drawing.end() || result.generation != m_generation)
            continue;
        const Pending pending = it->second;
        m_drawing.erase(it);
        if (result.aborted)
            continue;
        if (!m_document || m_document->pageRevision(pending.request.pageIndex) != pending.pageRevision)
            continue;
        if (!result.error.isEmpty() || result.image.isNull())
            emit failed(result.ticket, pending.request,
                        result.error.isEmpty() ? QStringLiteral("The page could not be drawn.") : result.error);
        else
            emit rendered(result.ticket, pending.request, pending.pageRevision, result.image);
    }
    schedulePump();
}

} // namespace trelk
