#pragma once

#include "Background/BackgroundExecutor.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFSelection.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace trelk {

// One search of a document's text, case-insensitive, in document order (as PDFDocument::findString).
// Pages whose text the document keeps are searched at once; when many pages have not been read
// yet, they are read by jobs of the search on the background executor, each with its own engine
// context on a snapshot of the document, and the matches arrive on the document's thread, in
// document order, as the pages come in. A page changed after the search started is searched as it
// is when its turn comes; a page removed meanwhile gives no matches. Lives on the document's thread.
class PDFTextSearch : public QObject {
    Q_OBJECT
public:
    // At least this many unread pages go to background threads; fewer are read at once.
    static constexpr int minimumBackgroundPages = 16;
    // Pages whose text is at hand are searched on the document's thread, at least this many in one
    // turn of its event loop; past them, a turn ends after half a frame and the rest follow in the
    // next turns.
    static constexpr int minimumPagesPerTurn = 64;

    // threadCount <= 0: as many as the background executor runs at once at this priority, at most 8.
    PDFTextSearch(std::shared_ptr<PDFDocument> document, const QString& query, int threadCount = 0,
                  QObject* parent = nullptr);
    // Cancels the search; its jobs stop after the page they are reading, without being waited for.
    ~PDFTextSearch() override;

    // Searches what can be searched at once, in a turn of the event loop (see minimumPagesPerTurn);
    // when that was everything, isFinished() is true on return and no signal is sent. Otherwise
    // (when pages go to background threads, or take more than the turn) the rest arrives through
    // matchesFound() and finished().
    void start();
    // No further signal is sent.
    void cancel();
    bool isFinished() const { return m_finished; }
    bool isCancelled() const;
    // The matches found so far, in document order.
    const std::vector<PDFSelection>& matches() const { return m_matches; }
    // Pages read on background threads by this search.
    int backgroundPageCount() const;
    // Blocks until the background jobs have ended; their matches arrive with the next turn of the
    // event loop. For tests.
    void waitUntilRead() { m_work.waitUntilIdle(); }

signals:
    // The matches of further pages, following every earlier match.
    void matchesFound(const std::vector<trelk::PDFSelection>& matches);
    void finished();

private:
    struct Entry;
    struct Run;

    // Searches the pages in order while their text is at hand (`takeBackgroundPages`: including
    // pages read in the background), for one turn of the event loop. Runs on the document's thread.
    std::vector<PDFSelection> advance(bool takeBackgroundPages);
    void deliver();
    static void readPages(PDFTextSearch* search, const std::shared_ptr<Run>& run, const Job& job);

    std::shared_ptr<PDFDocument> m_document;
    QString m_query;
    int m_threadCount = 0;
    std::vector<Entry> m_entries;
    size_t m_cursor = 0;
    quint64 m_startRevision = 0;
    bool m_finished = false;
    bool m_cancelled = false;
    std::vector<PDFSelection> m_matches;
    std::shared_ptr<Run> m_run;
    // Last: destroyed first, so that its jobs stop before anything they might post to goes.
    WorkOwner m_work;
};

} // namespace trelk
