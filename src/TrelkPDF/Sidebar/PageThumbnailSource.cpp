/*
 * Supplies page-card pictures rendered on a PDFRenderService and kept in a PDFPageImageCache. Each
 * public call first runs syncDocument, which follows the session's current document. When that
 * document changes, it cancels outstanding renders and empties every store under a fresh document
 * serial. requestPages queues renders for the visible range plus a margin and withdraws the rest.
 * onRendered files finished images under their look key and emits thumbnailReady, and thumbnail()
 * reads the cache, falling back to the last picture given for that position.
 */
#include "Sidebar/PageThumbnailSource.h"

#include "Document/TrelkDocumentSession.h"

#include <algorithm>

namespace trelk {

namespace {
// Each newly followed document gets a new number, so cache keys and late render results from an
// earlier document never match the current one.
quint64 nextDocumentSerial()
{
    static quint64 serial = 0;
    return ++serial;
}
} // namespace

PageThumbnailSource::PageThumbnailSource(TrelkDocumentSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
}

PageThumbnailSource::~PageThumbnailSource()
{
    // Stops queued renders so that no result is delivered for this object after it is gone.
    if (m_service)
        m_service->cancelAll();
}

void PageThumbnailSource::setSession(TrelkDocumentSession* session)
{
    if (session == m_session)
        return;
    m_session = session;
    syncDocument();
}

bool PageThumbnailSource::syncDocument()
{
    const std::shared_ptr<PDFDocument> document = m_session ? m_session->document() : nullptr;
    // The weak pointer is compared through lock(), so the same live document keeps its cache and
    // queued renders.
    if (document && document == m_document.lock())
        return true;
    if (m_service)
        m_service->cancelAll();
    m_pending.clear();
    m_lastGiven.clear();
    m_cache.clear();
    m_document = document;
    m_documentSerial = nextDocumentSerial();
    if (!document) {
        // The service holds its document: let a closed tab's document go.
        m_service.reset();
        return false;
    }
    if (!m_service) {
        m_service = std::make_unique<PDFRenderService>(document, renderThreads);
        connect(m_service.get(), &PDFRenderService::rendered, this, &PageThumbnailSource::onRendered);
        // A failed render only forgets its ticket; the page counts as not asked, so the next
        // requestPages asks for it again.
        connect(m_service.get(), &PDFRenderService::failed, this,
                [this](quint64 ticket, const PDFRenderService::Request&, const QString&) { m_pending.erase(ticket); });
    } else {
        // The service is created once and then pointed at each new document, keeping its threads.
        m_service->setDocument(document);
    }
    return true;
}

std::optional<PageThumbnailSource::Look> PageThumbnailSource::lookOf(int index, double devicePixelRatio) const
{
    const std::shared_ptr<PDFDocument> document = m_document.lock();
    if (!document || index < 0 || index >= document->pageCount())
        return std::nullopt;
    const PDFPage page = document->pageAtIndex(index);
    const QSizeF size = page ? page.displayedCropSize() : QSizeF();
    if (size.isEmpty())
        return std::nullopt;
    // Fits the page's displayed crop box inside 136 by 170 logical pixels, keeping its shape, then
    // scales for the screen. A 612 by 792 page gives min(0.222, 0.215) = 0.215, or 0.429 at a
    // pixel ratio of 2.
    const double scale = std::min(maximumWidth / size.width(), maximumHeight / size.height()) * devicePixelRatio;
    return Look{document->pageRevision(index), PDFPageImageCache::Key::scaleKey(scale)};
}

PDFPageImageCache::Key PageThumbnailSource::keyOf(const Look& look) const
{
    // The stamp names one look of one page wherever it stands, so the position is left out.
    return PDFPageImageCache::Key{m_documentSerial, 0, look.scale, look.stamp, QRect()};
}

void PageThumbnailSource::requestPages(int first, int last, int ahead, double devicePixelRatio)
{
    if (!syncDocument())
        return;
    const int count = m_document.lock()->pageCount();
    std::set<PDFPageImageCache::Key> wanted;
    std::set<PDFPageImageCache::Key> asked;
    // Keys already in flight, so a page is not queued twice.
    for (const auto& [ticket, key] : m_pending)
        asked.insert(key);
    const int from = std::max(0, first - ahead);
    const int to = std::min(count - 1, last + ahead);
    for (int index = from; index <= to; ++index) {
        const std::optional<Look> look = lookOf(index, devicePixelRatio);
        if (!look)
            continue;
        const PDFPageImageCache::Key key = keyOf(*look);
        wanted.insert(key);
        if (m_cache.contains(key) || asked.contains(key))
            continue;
        PDFRenderService::Request request;
        request.pageIndex = index;
        // The Look holds the scale as an integer key; dividing it by 1000 gives the render scale.
        request.scale = static_cast<double>(look->scale) / 1000;
        const bool inSight = index >= first && index <= last;
        // Visible pages get 100 down to 1, counted from the top of the range. Pages ahead get
        // minus their distance from it. With first 10 and last 20, page 10 gets 100, page 15 gets
        // 95, page 8 gets -2 and page 23 gets -3.
        request.priority = inSight ? 100 - std::min(index - first, 99) : -std::abs(index < first ? first - index : index - last);
        m_pending[m_service->request(request)] = key;
        asked.insert(key);
    }
    // Tells the cache which keys the current view needs.
    m_cache.setInUse(wanted);
    // Renders for pages that have left the wanted set are cancelled and forgotten.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!wanted.contains(it->second)) {
            m_service->cancel(it->first);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    // Fallback pictures are kept only for positions still inside the range just asked for.
    for (auto it = m_lastGiven.begin(); it != m_lastGiven.end();)
        it = (it->first < from || it->first > to) ? m_lastGiven.erase(it) : std::next(it);
}

std::optional<QImage> PageThumbnailSource::thumbnail(int index, double devicePixelRatio)
{
    if (!syncDocument())
        return std::nullopt;
    if (const std::optional<Look> look = lookOf(index, devicePixelRatio)) {
        if (std::optional<QImage> image = m_cache.find(keyOf(*look))) {
            // Remembered so this position can keep showing it while a later look of the page
            // renders.
            m_lastGiven[index] = *image;
            return image;
        }
    }
    const auto last = m_lastGiven.find(index);
    // The fallback may be an older look of the page, or the picture of a page that sat at this
    // index before a move.
    if (last != m_lastGiven.end())
        return last->second;
    return std::nullopt;
}

bool PageThumbnailSource::hasCurrentThumbnail(int index, double devicePixelRatio)
{
    if (!syncDocument())
        return false;
    const std::optional<Look> look = lookOf(index, devicePixelRatio);
    // Unlike thumbnail(), this does not count the fallback picture.
    return look && m_cache.contains(keyOf(*look));
}

void PageThumbnailSource::onRendered(quint64 ticket, const PDFRenderService::Request& request, quint64 revision,
                                     const QImage& image)
{
    const auto it = m_pending.find(ticket);
    // Tickets cancelled in requestPages or cleared by syncDocument are no longer present, so their
    // results are ignored.
    if (it == m_pending.end())
        return;
    PDFPageImageCache::Key key = it->second;
    m_pending.erase(it);
    // A result from an earlier document serial, or an empty image, is not cached.
    if (key.document != m_documentSerial || image.isNull())
        return;
    // The key takes the revision that the render reports for the page.
    key.revision = revision;
    m_cache.insert(key, image);
    ++m_renderedCount;
    emit thumbnailReady(request.pageIndex);
}

} // namespace trelk
