#include "PDF/PDFRenderService.h"

#include "PDF/PDFLayerInternal.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace trelk {

namespace {

// Display lists kept for pages drawn lately: a page view asks for the same page at a new zoom, in
// tiles, and as a thumbnail, and each of those replays the one list.
constexpr size_t keptDisplayLists = 32;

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

struct PDFRenderService::DisplayLists {
    struct Entry {
        std::shared_ptr<PDFDocumentCore> core;
        int objectNumber = 0;
        quint64 stamp = 0;
        bool withAnnotations = true;
        fz_display_list* list = nullptr;
    };
    std::deque<Entry> entries; // least recently used first

    ~DisplayLists() { clear(); }

    fz_display_list* find(const PDFDocumentCore* core, int objectNumber, quint64 stamp, bool withAnnotations)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->core.get() == core && it->objectNumber == objectNumber && it->stamp == stamp
                && it->withAnnotations == withAnnotations) {
                Entry entry = *it;
                entries.erase(it);
                entries.push_back(entry);
                return entry.list;
            }
        }
        return nullptr;
    }
    void add(Entry entry)
    {
        entries.push_back(std::move(entry));
        while (entries.size() > keptDisplayLists) {
            drop(entries.front());
            entries.pop_front();
        }
    }
    void clear()
    {
        for (Entry& entry : entries)
            drop(entry);
        entries.clear();
    }
    static void drop(Entry& entry) { fz_drop_display_list(entry.core->ctx(), entry.list); }
};

PDFRenderService::PDFRenderService(std::shared_ptr<PDFDocument> document, int renderThreads, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_displayLists(std::make_unique<DisplayLists>()),
      m_renderThreads(renderThreads > 0 ? renderThreads : std::clamp(QThread::idealThreadCount() - 1, 1, 8))
{
}

// Jobs drawing now are stopped through their cookies and not waited for: each holds its own
// references to what it draws, and what it would deliver is dropped.
PDFRenderService::~PDFRenderService() = default;

int PDFRenderService::renderThreadCount() const
{
    return m_renderThreads;
}

int PDFRenderService::pendingCount() const
{
    return static_cast<int>(m_waiting.size() + m_drawing.size());
}

void PDFRenderService::setDocument(std::shared_ptr<PDFDocument> document)
{
    cancelAll();
    m_displayLists->clear();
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
        const int objectNumber = pdf_to_num(ctx, handle->object);
        const quint64 stamp = pending.pageRevision;
        fz_display_list* list = m_displayLists->find(&core, objectNumber, stamp, request.withAnnotations);
        if (!list) {
            withLoadedPage(core, handle->object, [&](pdf_page* loaded) {
                runGuarded(ctx, [&] {
                    list = request.withAnnotations ? fz_new_display_list_from_page(ctx, &loaded->super)
                                                   : fz_new_display_list_from_page_contents(ctx, &loaded->super);
                });
            });
            m_displayLists->add({PDFLayerAccess::core(*m_document), objectNumber, stamp, request.withAnnotations, list});
            madeDisplayList = true;
        }
        job->context = core.context->clone();
        job->list = fz_keep_display_list(ctx, list);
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
