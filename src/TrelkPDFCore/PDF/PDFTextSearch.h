#pragma once

#include "PDF/PDFDocument.h"
#include "PDF/PDFSelection.h"

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

namespace trelk {

// One search of a document's text, case-insensitive, in document order (as PDFDocument::findString).
// Pages whose text the document keeps are searched at once; when many pages have not been read
// yet, they are read on background threads, each with its own engine context on a snapshot of the
// document, and the matches arrive on the document's thread, in document order, as the pages come
// in. A page changed after the search started is searched as it is when its turn comes; a page
// removed meanwhile gives no matches. Lives on the document's thread.
class PDFTextSearch : public QObject {
    Q_OBJECT
public:
    // At least this many unread pages go to background threads; fewer are read at once.
    static constexpr int minimumBackgroundPages = 16;

    // threadCount <= 0: one per core, at most 8.
    PDFTextSearch(std::shared_ptr<PDFDocument> document, const QString& query, int threadCount = 0,
                  QObject* parent = nullptr);
    // Cancels the search and waits for each background thread to finish the page it is reading.
    ~PDFTextSearch() override;

    // Searches what can be searched at once; when that was everything, isFinished() is true on return
    // and no signal is sent. Otherwise (when pages go to background threads) the rest arrives
    // through matchesFound() and finished().
    void start();
    // No further signal is sent.
    void cancel();
    bool isFinished() const { return m_finished; }
    bool isCancelled() const;
    // The matches found so far, in document order.
    const std::vector<PDFSelection>& matches() const { return m_matches; }
    // Pages read on background threads by this search.
    int backgroundPageCount() const;

signals:
    // The matches of further pages, following every earlier match.
    void matchesFound(const std::vector<trelk::PDFSelection>& matches);
    void finished();

private:
    struct Entry;
    struct Run;

    // Searches the pages in order while their text is at hand (`takeBackgroundPages`: including
    // pages read in the background). Runs on the document's thread.
    std::vector<PDFSelection> advance(bool takeBackgroundPages);
    void deliver();
    void stopThreads();
    static void readPages(PDFTextSearch* search, Run& run);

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
};

} // namespace trelk
