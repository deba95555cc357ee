#include "Sheets/SmartRedactionScan.h"

#include "Document/TrelkDocumentSession.h"
#include "Document/TrelkUndoRecord.h"
#include "Engine/PDFRedactionEngine.h"
#include "PDF/PDFDocument.h"

namespace trelk {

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
    const PDFDocumentSnapshot snapshot = document ? PDFDocumentSnapshot::capture(*document) : PDFDocumentSnapshot();
    m_work.start([this, snapshot, pages = std::move(pages), options](SheetBackgroundWork::Run& run) {
        Outcome outcome;
        try {
            if (snapshot.isEmpty())
                throw VisionOCRError::pageRenderFailed();
            const int count = int(pages.size());
            outcome.result = PDFRedactionEngine::detectSensitiveEntities(snapshot, pages, options, [this, &run, count](int page, int) {
                if (page > 0)
                    run.post([this, page, count] { emit progressed(page, count); });
            });
        } catch (const WorkCancelled&) {
            return;
        } catch (const TrelkError& error) {
            outcome.error = error.errorDescription();
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        }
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
    deleteLater();
    if (!m_alone) {
        emit finished(outcome);
        return;
    }
    if (!m_session)
        return;
    if (!outcome.error.isEmpty())
        m_session->flashStatus(QStringLiteral("The scan failed: %1").arg(outcome.error));
    else if (outcome.result.candidates.empty())
        m_session->flashStatus(QStringLiteral("No matching sensitive items found."));
    else if (!markCandidates(*m_session, outcome.result.candidates, m_document, m_revision))
        m_session->flashStatus(documentChangedText());
}

QString SmartRedactionScan::documentChangedText()
{
    return QStringLiteral("The document changed since the scan. Scan again before marking.");
}

bool SmartRedactionScan::markCandidates(TrelkDocumentSession& session, const std::vector<RedactionCandidate>& candidates,
                                        const std::weak_ptr<PDFDocument>& document, qint64 revision)
{
    const std::shared_ptr<PDFDocument> current = session.document();
    if (!current || document.lock() != current || revision != session.documentRevision())
        return false;
    const auto pairs = PDFRedactionEngine::markCandidates(candidates, *current);
    if (pairs.empty())
        return true;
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
