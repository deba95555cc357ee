#include "PDF/PDFTextSearch.h"

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFTextLayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

namespace trelk {

namespace {
constexpr std::chrono::milliseconds wakeInterval(16);
// What one turn of the document's thread spends searching pages whose text is at hand, once it has
// searched minimumPagesPerTurn of them: half a frame, so that the window still draws in that frame.
constexpr std::chrono::milliseconds turnBudget(8);
} // namespace

// A page read in the background: its text, and the query's matches on it as each one's pieces,
// without the page (which belongs to the document's thread).
struct ReadPage {
    std::shared_ptr<const PDFTextLayer> layer; // null when unreadable
    std::vector<std::vector<PDFSelectionLine>> matches;
};

struct PDFTextSearch::Entry {
    PDFPage page;
    // The page's look when the search started, which a layer read on the snapshot shows.
    quint64 stamp = 0;
    ReadPage read;
    // Its place among the pages read in the background; -1 for a page read here.
    int position = -1;
};

// What the background jobs share with the search; they keep it while they run.
struct PDFTextSearch::Run {
    PDFDocumentSnapshot snapshot;
    QString query;
    std::vector<int> pageIndices; // pages of the snapshot to read, in document order
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::vector<ReadPage> read; // by position
    std::vector<char> done;     // by position
    size_t doneCount = 0;
    // Whether the document's thread has been asked to take what is done, and when it last was.
    bool wakePosted = false;
    std::chrono::steady_clock::time_point lastWake;
};

PDFTextSearch::PDFTextSearch(std::shared_ptr<PDFDocument> document, const QString& query, int threadCount, QObject* parent)
    : QObject(parent), m_document(std::move(document)), m_query(query), m_threadCount(threadCount)
{
    if (m_threadCount <= 0)
        m_threadCount = std::clamp(BackgroundExecutor::shared().threadCount() - 1, 1, 8);
}

PDFTextSearch::~PDFTextSearch() = default;

bool PDFTextSearch::isCancelled() const
{
    return m_cancelled;
}

int PDFTextSearch::backgroundPageCount() const
{
    return m_run ? static_cast<int>(m_run->pageIndices.size()) : 0;
}

void PDFTextSearch::start()
{
    if (m_finished || m_cancelled || m_run)
        return;
    if (!m_document || m_query.isEmpty()) {
        m_finished = true;
        return;
    }
    PDFDocumentCore& core = *PDFLayerAccess::core(*m_document);
    m_startRevision = core.revision;
    std::vector<int> unread;
    try {
        const std::vector<PDFPage> pages = m_document->pages();
        m_entries.reserve(pages.size());
        for (const PDFPage& page : pages) {
            pdf_obj* object = PDFLayerAccess::handle(page)->object;
            Entry entry{page, pageStamp(core, object), {keptTextLayer(core, object), {}}, -1};
            if (!entry.read.layer)
                unread.push_back(static_cast<int>(m_entries.size()));
            m_entries.push_back(std::move(entry));
        }
    } catch (const PDFError&) {
        m_entries.clear();
        unread.clear();
    }

    if (static_cast<int>(unread.size()) >= minimumBackgroundPages) {
        auto run = std::make_shared<Run>();
        run->snapshot = PDFDocumentSnapshot::capture(*m_document);
        run->query = m_query;
        if (!run->snapshot.isEmpty()) {
            run->pageIndices = unread;
            run->read.resize(unread.size());
            run->done.resize(unread.size(), 0);
            for (size_t position = 0; position < unread.size(); ++position)
                m_entries[static_cast<size_t>(unread[position])].position = static_cast<int>(position);
            m_run = std::move(run);
            const int jobs = std::min<int>(m_threadCount, static_cast<int>(unread.size()));
            for (int i = 0; i < jobs; ++i)
                m_work.start([this, run = m_run](Job& job) { readPages(this, run, job); },
                             BackgroundExecutor::interactivePriority);
        }
    }
    // Only what was at hand: pages read in the background always arrive through signals.
    m_matches = advance(false);
    m_finished = m_cursor >= m_entries.size();
}

void PDFTextSearch::cancel()
{
    m_cancelled = true;
    // Pages read meanwhile, and matches already on their way, go nowhere.
    m_work.stopAll();
}

std::vector<PDFSelection> PDFTextSearch::advance(bool takeBackgroundPages)
{
    std::vector<PDFSelection> found;
    PDFDocumentCore& core = *PDFLayerAccess::core(*m_document);
    const auto turnStart = std::chrono::steady_clock::now();
    for (int searched = 0; m_cursor < m_entries.size(); ++m_cursor, ++searched) {
        if (searched >= minimumPagesPerTurn && std::chrono::steady_clock::now() - turnStart >= turnBudget) {
            // The rest in the next turns, after the window has drawn.
            QMetaObject::invokeMethod(this, &PDFTextSearch::deliver, Qt::QueuedConnection);
            break;
        }
        Entry& entry = m_entries[m_cursor];
        const bool readHere = entry.position < 0;
        if (!readHere && !entry.read.layer) {
            if (!takeBackgroundPages)
                break;
            const std::lock_guard lock(m_run->mutex);
            const auto position = static_cast<size_t>(entry.position);
            if (!m_run->done[position])
                break;
            entry.read = std::move(m_run->read[position]);
        }
        pdf_obj* object = PDFLayerAccess::handle(entry.page)->object;
        try {
            // Pages may have gone, moved or changed since the search started.
            if (core.revision != m_startRevision && m_document->indexForPage(entry.page) < 0)
                continue;
            ReadPage read = std::move(entry.read);
            std::vector<std::vector<PDFSelectionLine>> matches;
            if (read.layer && pageStamp(core, object) == entry.stamp) {
                if (readHere) {
                    matches = read.layer->search(entry.page, m_query);
                } else {
                    keepTextLayer(core, object, entry.stamp, read.layer);
                    matches = std::move(read.matches);
                    for (auto& pieces : matches) {
                        for (PDFSelectionLine& piece : pieces)
                            piece.page = entry.page;
                    }
                }
            } else {
                matches = textLayerOf(core, object)->search(entry.page, m_query);
            }
            for (auto& pieces : matches)
                found.emplace_back(std::move(pieces));
        } catch (const PDFError&) {
            // A page whose text cannot be read has no matches.
        }
    }
    return found;
}

void PDFTextSearch::deliver()
{
    if (m_run) {
        const std::lock_guard lock(m_run->mutex);
        m_run->wakePosted = false;
    }
    if (m_finished || m_cancelled)
        return;
    std::vector<PDFSelection> found = advance(true);
    m_matches.insert(m_matches.end(), found.begin(), found.end());
    m_finished = m_cursor >= m_entries.size();
    const bool finishedNow = m_finished;
    if (!found.empty())
        emit matchesFound(found);
    // A receiver of the matches may have cancelled the search.
    if (finishedNow && !m_cancelled)
        emit finished();
}

// A background job: opens the snapshot in an engine context of its own and reads the next unread
// page until none is left, or until drawing waits for its thread: it then reads on later, on the
// next thread free. A page it cannot read is left to the document's thread.
void PDFTextSearch::readPages(PDFTextSearch* search, const std::shared_ptr<Run>& shared, const Job& job)
{
    Run& run = *shared;
    // Only plain text leaves this thread.
    const MuPDFContext::EngineWorkOnThisThread lockless;
    std::shared_ptr<PDFDocument> document;
    std::vector<PDFPage> pages;
    try {
        document = run.snapshot.openOrThrow();
        pages = document->pages();
    } catch (const TrelkError&) {
        // Every page is left to the document's thread.
        pages.clear();
    }
    for (;;) {
        if (job.isStopped())
            break;
        const size_t position = run.next++;
        if (position >= run.pageIndices.size())
            break;
        const auto index = static_cast<size_t>(run.pageIndices[position]);
        ReadPage read;
        if (index < pages.size()) {
            try {
                // The snapshot is this thread's own: its page list is what it is.
                read.layer = readTextLayerAt(*PDFLayerAccess::core(*document), int(index), PDFLayerAccess::handle(pages[index])->object);
                // Searched here rather than on the document's thread, which only has to add the page.
                read.matches = read.layer->search(PDFPage(), run.query);
            } catch (const PDFError&) {
                read = {};
            }
        }
        bool wake = false;
        {
            const std::lock_guard lock(run.mutex);
            run.read[position] = std::move(read);
            run.done[position] = 1;
            ++run.doneCount;
            // The document's thread is woken for the first page (which shows the first matches)
            // and the last, and in between at most once a frame: a wake for every page costs it
            // (and a reader sharing its core) more than the page's matches do.
            const auto now = std::chrono::steady_clock::now();
            wake = !run.wakePosted
                   && (position == 0 || run.doneCount == run.pageIndices.size() || now - run.lastWake >= wakeInterval);
            if (wake) {
                run.wakePosted = true;
                run.lastWake = now;
            }
        }
        // Dropped when the search is gone or cancelled by then.
        if (wake)
            job.post([search] { search->deliver(); });
        if (run.next < run.pageIndices.size() && job.shouldYield()) {
            job.continueLater([search, shared](Job& rest) { readPages(search, shared, rest); });
            return;
        }
    }
}

} // namespace trelk
