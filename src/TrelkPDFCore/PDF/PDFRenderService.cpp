#include "PDF/PDFRenderService.h"

#include "Memory/BudgetedCache.h"
#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSourceReader.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace trelk {

namespace {

// One page drawn by a job of the service, from one or two display lists.
struct DrawJob {
    // Drawn first: the page, or its contents, as the document's source draws it, with a reference
    // of the job's own in the readers' engine family. Null until the job made it, when it reads it
    // from the source through `reader`.
    fz_display_list* sourceList = nullptr;
    std::shared_ptr<PDFSourceReader> reader;
    int pageNumber = 0;
    bool sourceWithAnnotations = false;
    std::optional<PDFSourceReader::PageFrame> frame;
    // Drawn over it: the page, its contents or its annotations as the document draws them, with a
    // reference of the job's own, and a clone of the document's context made on the document's
    // thread, which the job draws with and drops.
    fz_display_list* documentList = nullptr;
    std::shared_ptr<MuPDFContext> documentContext;
    fz_matrix matrix = fz_identity;
    QSize size;
    // Its abort flag is raised when the job is stopped (a cancel, or the service going away).
    fz_cookie cookie = {};

    ~DrawJob()
    {
        if (sourceList)
            fz_drop_display_list(PDFSourceReader::contextOfThisThread(), sourceList);
        if (documentList)
            fz_drop_display_list(documentContext->get(), documentList);
    }
};

// A display list with a reference of its own, dropped in a context of the family it belongs to.
using KeptList = std::shared_ptr<fz_display_list>;

KeptList keepSourceList(fz_display_list* list)
{
    return KeptList(list, [](fz_display_list* kept) { fz_drop_display_list(PDFSourceReader::contextOfThisThread(), kept); });
}

// A list that mostly holds pictures is not kept once its page is drawn: keeping it keeps each
// picture's data as read (9 MB for a page of a colour scan), while reading the page again costs little
// next to decoding its pictures, which most drawings do again anyway. Pictures already in memory
// when the list was made (another list holds them) count too: this list would keep them on.
constexpr qint64 smallPictureBytes = 1 << 20;

bool worthKeeping(fz_context* ctx, fz_display_list* list, qint64 madeBytes)
{
    const qint64 pictureBytes = displayListImageBytes(ctx, list);
    return pictureBytes < smallPictureBytes || pictureBytes * 2 < madeBytes;
}

PDFRenderService::DrawingProbe& drawingProbe()
{
    static PDFRenderService::DrawingProbe probe;
    return probe;
}

struct DrawResult {
    QImage image;
    QString error;
    // The list the job read from the document's source, for the service to keep, and what making it
    // left allocated.
    KeptList madeList;
    qint64 madeBytes = 0;
};

DrawResult draw(DrawJob& job, const std::stop_token& stop)
{
    DrawResult result;
    try {
        QImage image(job.size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            throw std::bad_alloc();
        image.fill(Qt::white);
        const auto run = [&](fz_context* ctx, fz_display_list* list) {
            drawOntoImage(ctx, image, [&](fz_device* device) {
                fz_run_display_list(ctx, list, device, job.matrix, fz_infinite_rect, &job.cookie);
            });
        };
        if (job.reader && !job.sourceList) {
            fz_context* ctx = PDFSourceReader::contextOfThisThread();
            const qint64 before = MuPDFContext::threadBytes();
            job.sourceList = job.reader->makeDisplayList(job.pageNumber, job.sourceWithAnnotations, job.frame, &job.cookie, stop);
            if (!job.sourceList)
                return result;
            result.madeBytes = MuPDFContext::threadBytes() - before;
            if (worthKeeping(ctx, job.sourceList, result.madeBytes))
                result.madeList = keepSourceList(fz_keep_display_list(ctx, job.sourceList));
        }
        if (job.sourceList)
            run(PDFSourceReader::contextOfThisThread(), job.sourceList);
        if (job.documentList)
            run(job.documentContext->get(), job.documentList);
        result.image = std::move(image);
        // A list made here and not kept takes its pictures with it, out of the store as well.
        if (job.reader && job.sourceList && !result.madeList) {
            fz_drop_display_list(PDFSourceReader::contextOfThisThread(), std::exchange(job.sourceList, nullptr));
            PDFSourceReader::letStoreGoOfUnusedItems();
        }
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
    // Document, page object number, read from the source or made by the document, page stamp (for
    // what the source draws, the stamp of the page's frame: PDFSourceReader::Reading::frameStamp),
    // what of the page.
    using Key = std::tuple<const PDFDocumentCore*, int, bool, quint64, PagePart>;

    static constexpr qint64 minimumBytes = 4096;

    BudgetedCache<Key, KeptList> lists{MemoryBudget::shared()};

    // Making a list can also free what the engine's store let go of meanwhile.
    void insert(const Key& key, KeptList list, qint64 madeBytes) { lists.insert(key, std::move(list), std::max(madeBytes, minimumBytes)); }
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

void PDFRenderService::setDrawingProbe(DrawingProbe probe)
{
    drawingProbe() = std::move(probe);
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
        finishDrawing(drawing);
    }
}

void PDFRenderService::cancelAll()
{
    m_waiting.clear();
    m_work.stopAll();
    m_drawing.clear();
    m_looksBeingRead.clear();
}

PDFRenderService::PageLook PDFRenderService::lookOf(const Pending& pending)
{
    return {pending.request.pageIndex, pending.pageRevision, pending.request.withAnnotations};
}

void PDFRenderService::finishDrawing(std::map<quint64, Pending>::iterator drawing)
{
    if (drawing->second.readsSource)
        m_looksBeingRead.erase(lookOf(drawing->second));
    m_drawing.erase(drawing);
    schedulePump();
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
    while (m_drawing.size() < capacity) {
        // Highest priority first, and among equals the oldest. A request for a page whose list a
        // job is reading waits for that list instead of reading it again.
        auto next = m_waiting.end();
        for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
            if (m_looksBeingRead.contains(lookOf(it->second)))
                continue;
            if (next == m_waiting.end() || it->second.request.priority > next->second.request.priority)
                next = it;
        }
        if (next == m_waiting.end())
            return;
        const quint64 ticket = next->first;
        Pending pending = next->second;
        m_waiting.erase(next);
        const Dispatched dispatched = dispatch(ticket, pending);
        if (dispatched.job) {
            pending.job = dispatched.job;
            pending.readsSource = dispatched.readsSource;
            if (pending.readsSource)
                m_looksBeingRead.insert(lookOf(pending));
            m_drawing.emplace(ticket, pending);
        }
        // Lists of pages changed since opening are made on this (the document's) thread: one per
        // turn of the event loop, so that painting and input come between them.
        if (dispatched.madeDisplayList) {
            if (!m_waiting.empty())
                schedulePump();
            return;
        }
    }
}

PDFRenderService::Dispatched PDFRenderService::dispatch(quint64 ticket, const Pending& pending)
{
    const Request& request = pending.request;
    if (!m_document || request.pageIndex < 0 || request.pageIndex >= m_document->pageCount()) {
        emit failed(ticket, request, QStringLiteral("The page does not exist."));
        return {};
    }
    // The page changed after the request: the view asks again for the new look.
    if (m_document->pageRevision(request.pageIndex) != pending.pageRevision)
        return {};
    const PDFPage page = m_document->pageAtIndex(request.pageIndex);
    const auto& handle = PDFLayerAccess::handle(page);
    const std::shared_ptr<PDFDocumentCore>& core = PDFLayerAccess::core(*m_document);
    fz_context* ctx = core->ctx();
    auto job = std::make_shared<DrawJob>();
    Dispatched dispatched;
    DisplayLists::Key sourceKey;
    try {
        const std::optional<PageRaster> raster = pageRaster(ctx, handle->object, request.pageRect, request.scale,
                                                            PDFPage::defaultMaximumPixels);
        if (!raster) {
            emit failed(ticket, request, QStringLiteral("The page cannot be drawn at this size."));
            return {};
        }
        job->matrix = raster->matrix;
        job->size = raster->size;
        const int pageNumber = pdf_to_num(ctx, handle->object);
        // What the document's source still draws is read from it off this thread: the whole page,
        // or its contents under the annotations as the document has them now.
        using What = PDFSourceReader::Reading::What;
        const PDFSourceReader::Reading reading = PDFSourceReader::reading(*core, handle->object);
        if (reading.what != What::nothing) {
            job->sourceWithAnnotations = request.withAnnotations && reading.what == What::wholePage;
            job->frame = reading.frame;
            sourceKey = {core.get(), pageNumber, true, reading.frameStamp, job->sourceWithAnnotations ? PagePart::whole : PagePart::contents};
            if (const KeptList* kept = m_displayLists->lists.find(sourceKey)) {
                job->sourceList = fz_keep_display_list(PDFSourceReader::contextOfThisThread(), kept->get());
            } else {
                job->reader = PDFSourceReader::of(*core);
                job->pageNumber = pageNumber;
                dispatched.readsSource = true;
            }
        }
        std::optional<PagePart> documentPart;
        if (reading.what == What::nothing)
            documentPart = request.withAnnotations ? PagePart::whole : PagePart::contents;
        else if (reading.what == What::contents && request.withAnnotations)
            documentPart = PagePart::annotations;
        if (documentPart) {
            job->documentContext = core->context->clone();
            const DisplayLists::Key key(core.get(), pageNumber, false, pending.pageRevision, *documentPart);
            if (const KeptList* kept = m_displayLists->lists.find(key)) {
                job->documentList = fz_keep_display_list(ctx, kept->get());
            } else {
                const qint64 before = MuPDFContext::threadBytes();
                fz_display_list* made = nullptr;
                withLoadedPage(*core, handle->object, [&](pdf_page* loaded) {
                    runGuarded(ctx, [&] { made = newPageDisplayList(ctx, loaded, *documentPart, nullptr); });
                });
                // The job's reference first: the budget may let go of the list as soon as it is kept.
                job->documentList = fz_keep_display_list(ctx, made);
                m_displayLists->insert(key, KeptList(made, [core](fz_display_list* kept) { fz_drop_display_list(core->ctx(), kept); }),
                                       MuPDFContext::threadBytes() - before);
                dispatched.madeDisplayList = true;
            }
        }
    } catch (const PDFError& error) {
        emit failed(ticket, request, QString::fromUtf8(error.what()));
        return {};
    }
    dispatched.job = m_work.start(
        [this, ticket, job, sourceKey](Job& work) {
            const DrawingProbe& probe = drawingProbe();
            if (probe.began)
                probe.began(ticket, work.stopToken());
            const std::stop_callback abort(work.stopToken(), [&job] { __atomic_store_n(&job->cookie.abort, 1, __ATOMIC_RELAXED); });
            DrawResult result = draw(*job, work.stopToken());
            if (probe.returned)
                probe.returned(ticket, job->cookie.progress);
            if (__atomic_load_n(&job->cookie.abort, __ATOMIC_RELAXED))
                return;
            work.post([this, ticket, sourceKey, result = std::move(result)] {
                // A list read from the source serves the page's next requests too.
                if (result.madeList && isCurrent(ticket))
                    m_displayLists->insert(sourceKey, result.madeList, result.madeBytes);
                deliver(ticket, result.image, result.error);
            });
        },
        BackgroundExecutor::drawingPriority);
    return dispatched;
}

bool PDFRenderService::isCurrent(quint64 ticket) const
{
    const auto drawing = m_drawing.find(ticket);
    return drawing != m_drawing.end() && m_document &&
           m_document->pageRevision(drawing->second.request.pageIndex) == drawing->second.pageRevision;
}

void PDFRenderService::deliver(quint64 ticket, const QImage& image, const QString& error)
{
    const bool current = isCurrent(ticket);
    const auto drawing = m_drawing.find(ticket);
    if (drawing == m_drawing.end())
        return;
    const Pending pending = drawing->second;
    finishDrawing(drawing);
    if (!current)
        return;
    if (!error.isEmpty() || image.isNull())
        emit failed(ticket, pending.request, error.isEmpty() ? QStringLiteral("The page could not be drawn.") : error);
    else
        emit rendered(ticket, pending.request, pending.pageRevision, image);
}

} // namespace trelk
