/*
 * Runs one smart-redaction scan on a worker thread over a snapshot of the session's document, then
 * handles the outcome back on the owner's thread. The constructor records the document and its
 * revision, and markCandidates later compares both against the session before placing anything. If
 * a sheet is still attached, the outcome goes to it through the finished signal. If
 * continueWithoutSheet left a one-click scan alone, finish marks the candidates itself and reports
 * through the session's status line. unreadPagesNotes and pageList turn per-page failures into
 * readable lines.
 */
#include "Sheets/SmartRedactionScan.h"

#include "Document/TrelkDocumentSession.h"
#include "Document/TrelkUndoRecord.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"

#include <algorithm>

namespace trelk {

namespace {

// "Page 3", "Pages 2 and 5", "Pages 1, 4–7 and 9": ascending one-based numbers, runs of three or
// more as a range.
QString pageList(std::vector<int> numbers)
{
    // Sorting and dropping duplicates makes the run search below see ascending, distinct numbers,
    // so a page that failed twice is named once.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList parts;
    // Each pass grows one run of consecutive numbers. For {1,4,5,6,7,9}: the first pass gives "1";
    // the next spans 4 to 7, where last - first is 3, so it gives "4–7"; the last gives "9".
    for (size_t first = 0; first < numbers.size();) {
        size_t last = first;
        while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1)
            ++last;
        // A run of two, such as 2 and 3 (last - first is 1), is written as two numbers, not as a
        // range.
        if (last - first >= 2) {
            parts << QStringLiteral("%1\u2013%2").arg(numbers[first]).arg(numbers[last]);
        } else {
            for (size_t index = first; index <= last; ++index)
                parts << QString::number(numbers[index]);
        }
        first = last + 1;
    }
    // This counts numbers, not parts, so a single range "4–7" still reads "Pages".
    const bool several = numbers.size() > 1;
    // Expects at least one number; the only caller calls it only with a non-empty list.
    QString listed = parts.takeLast();
    if (!parts.isEmpty())
        listed = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + listed;
    return (several ? QStringLiteral("Pages ") : QStringLiteral("Page ")) + listed;
}

} // namespace

SmartRedactionScan::SmartRedactionScan(TrelkDocumentSession& session, std::vector<int> pages, const SmartRedactOptions& options,
                                       bool marksWhenDone)
    : QObject(&session)
    , m_session(&session)
    , m_document(session.document())
    , m_revision(session.documentRevision())
    , m_marksWhenDone(marksWhenDone)
{
    // The scan reads bytes taken now; edits made meanwhile do not reach it (marking checks for them).
    const std::shared_ptr<PDFDocument> document = session.document();
    // With no document the snapshot is empty; the worker then throws pageRenderFailed, so the
    // outcome carries an error rather than a scan of nothing.
    const PDFDocumentSnapshot snapshot = document ? PDFDocumentSnapshot::capture(*document) : PDFDocumentSnapshot();
    // The worker gets its own copies of the snapshot, pages and options, so it never touches the
    // live document.
    m_work.start([this, snapshot, pages = std::move(pages), options](SheetBackgroundWork::Run& run) {
        Outcome outcome;
        try {
            if (snapshot.isEmpty())
                throw VisionOCRError::pageRenderFailed(snapshot.failure());
            const int count = int(pages.size());
            outcome.scannedPageCount = count;
            // The callback runs on the worker, so progressed is emitted through run.post on the
            // owner's thread; page 0 is not reported, and the second argument is ignored.
            outcome.result = PDFRedactionEngine::detectSensitiveEntities(snapshot, pages, options, [this, &run, count](int page, int) {
                if (page > 0)
                    run.post([this, page, count] { emit progressed(page, count); });
            });
        } catch (const WorkCancelled&) {
            // A cancelled run posts nothing, so neither finished nor finish runs.
            return;
        } catch (const TrelkError& error) {
            outcome.error = error.descriptionWithCause();
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        }
        // m_work.finish runs before finish so the work is closed before the outcome is acted on.
        run.post([this, outcome] {
            m_work.finish();
            finish(outcome);
        });
    });
}

void SmartRedactionScan::continueWithoutSheet()
{
    if (m_marksWhenDone) {
        m_alone = true;
        return;
    }
    m_work.cancel();
    deleteLater();
}

void SmartRedactionScan::finish(const Outcome& outcome)
{
    // Scheduling deletion first covers every return below; the object lives on until the event
    // loop deletes it, so the emit still reaches the sheet.
    deleteLater();
    if (!m_alone) {
        emit finished(outcome);
        return;
    }
    // If the session is gone, there is nothing to mark and nowhere to report.
    if (!m_session)
        return;
    if (!outcome.error.isEmpty()) {
        m_session->flashStatus(QStringLiteral("The scan failed: %1").arg(outcome.error));
        return;
    }
    const QStringList unread = unreadPagesNotes(outcome.result);
    if (outcome.result.candidates.empty()) {
        // Finding nothing on a page that could not be read proves nothing.
        m_session->flashStatus(unread.isEmpty() ? QStringLiteral("No matching sensitive items found.") : unread.join(QLatin1Char(' ')));
        return;
    }
    if (!markCandidates(*m_session, outcome.result.candidates, m_document, m_revision)) {
        m_session->flashStatus(documentChangedText());
        return;
    }
    // The marks were placed with no sheet to show them: the pages it could not read are named after.
    if (!unread.isEmpty())
        m_session->flashStatus(m_session->statusMessage().value_or(QString()) + QLatin1Char(' ') + unread.join(QLatin1Char(' ')));
}

QStringList SmartRedactionScan::unreadPagesNotes(const RedactionScanResult& result)
{
    std::vector<int> unreliablePages;
    QStringList notes;
    // Low-confidence pages are gathered into one note; every other failure gets its own note with
    // its reason. The +1 turns zero-based indexes into page numbers.
    for (const RedactionScanFailure& failure : result.failures) {
        if (failure.kind == RedactionScanFailure::Kind::unreliableReading)
            unreliablePages.push_back(failure.pageIndex + 1);
        else
            notes << QStringLiteral("Page %1 could not be read in full: %2").arg(failure.pageIndex + 1).arg(failure.reason);
    }
    if (!unreliablePages.empty()) {
        notes.prepend(QStringLiteral("%1 could not be read reliably \u2014 check %2 by eye.")
                          .arg(pageList(unreliablePages), unreliablePages.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")));
    }
    // Identical notes (same page and same reason) appear once.
    notes.removeDuplicates();
    return notes;
}

int SmartRedactionScan::unreadPageCount(const RedactionScanResult& result)
{
    // Counts distinct pages across all failure kinds: failures on indexes 2, 2 and 5 give 2.
    std::vector<int> pages;
    for (const RedactionScanFailure& failure : result.failures)
        pages.push_back(failure.pageIndex);
    std::sort(pages.begin(), pages.end());
    return int(std::unique(pages.begin(), pages.end()) - pages.begin());
}

QString SmartRedactionScan::documentChangedText()
{
    return QStringLiteral("The document changed since the scan. Scan again before marking.");
}

bool SmartRedactionScan::markCandidates(TrelkDocumentSession& session, const std::vector<RedactionCandidate>& candidates,
                                        const std::weak_ptr<PDFDocument>& document, qint64 revision)
{
    const std::shared_ptr<PDFDocument> current = session.document();
    // If the scanned document is gone, lock() yields null, which never equals a live current
    // document. The same check refuses another document or any later revision.
    if (!current || document.lock() != current || revision != session.documentRevision())
        return false;
    const auto pairs = PDFRedactionEngine::markCandidates(candidates, *current);
    // An empty result still counts as success: the document matched and there was nothing to undo.
    if (pairs.empty())
        return true;
    // A single undo record holds every new mark, so one undo removes them all.
    session.pushUndo(TrelkUndoRecord::addedAnnotations(pairs));
    if (DocumentPageView* view = session.pageView())
        view->setNeedsDisplay();
    const int count = int(pairs.size());
    session.flashStatus((count == 1 ? QStringLiteral("Marked %1 sensitive region \u2014 review & click Apply Redactions & Flatten")
                                    : QStringLiteral("Marked %1 sensitive regions \u2014 review & click Apply Redactions & Flatten"))
                            .arg(count));
    return true;
}

} // namespace trelk
