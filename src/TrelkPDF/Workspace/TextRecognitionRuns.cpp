/*
 * Runs text recognition of one page or of all pages as a background job and keeps the properties
 * the sheet shows. run first stops the previous job and clears m_job, resets the result, sets the
 * title and first progress line, and shows the sheet. It then starts a job on a snapshot of the
 * document. The job posts page progress back to the main thread. Its text, placeholder or error
 * line reaches finish, which stores it and clears the running flag.
 */
#include "Workspace/TextRecognitionRuns.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFDocument.h"
#include "Workspace/WorkspaceJob.h"
#include "Workspace/WorkspaceProperty.h"
#include "Workspace/WorkspaceText.h"

#include <utility>

namespace trelk {

namespace {

// Stands in both for empty recognition output and for a current page outside the document.
const QString noTextPlaceholder = QStringLiteral("(No text detected on this page.)");

} // namespace

TextRecognitionRuns::TextRecognitionRuns(WorkOwner& work, std::function<void()> showResult, QObject* parent)
    : QObject(parent)
    , m_work(work)
    , m_showResult(std::move(showResult))
    , m_resultTitle(QStringLiteral("Tesseract OCR Results"))
{
}

void TextRecognitionRuns::setResultText(const QString& text)
{
    // Goes through assignProperty, so setting an equal text sends no signal.
    assignProperty(*this, m_resultText, text, &TextRecognitionRuns::resultTextChanged);
}

void TextRecognitionRuns::run(TrelkDocumentSession* session, bool allPages)
{
    if (!session)
        return;
    // A newer run replaces the one under way: its progress and result would show over this one's.
    m_work.stop(std::exchange(m_job, 0));
    const int pageCount = session->pageCount();
    const int pageIndex = session->currentPageIndex();

    assignProperty(*this, m_running, true, &TextRecognitionRuns::runningChanged);
    setResultText(QString());
    if (allPages) {
        // Example: a 12-page document gives the title "Tesseract OCR — Entire Document (12 pages)"
        // and the line "Recognizing page 1 of 12...".
        assignProperty(*this, m_resultTitle, QStringLiteral("Tesseract OCR \u2014 Entire Document (%1 pages)").arg(pageCount),
                       &TextRecognitionRuns::resultTitleChanged);
        assignProperty(*this, m_progressText, QStringLiteral("Recognizing page 1 of %1...").arg(pageCount),
                       &TextRecognitionRuns::progressTextChanged);
    } else {
        // Page numbers shown are one-based: index 0 shows as Page 1.
        assignProperty(*this, m_resultTitle, QStringLiteral("Tesseract OCR \u2014 Page %1").arg(pageIndex + 1),
                       &TextRecognitionRuns::resultTitleChanged);
        assignProperty(*this, m_progressText, QStringLiteral("Recognizing page %1...").arg(pageIndex + 1),
                       &TextRecognitionRuns::progressTextChanged);
    }
    // The sheet appears before any work starts, showing the empty result and the first progress
    // line.
    m_showResult();

    // A current page out of range, for example -1, ends the run at once with the placeholder and
    // starts no job.
    if (!allPages && (pageIndex < 0 || pageIndex >= pageCount)) {
        finish(noTextPlaceholder);
        return;
    }
    // The run reads a snapshot taken now: edits made meanwhile neither disturb it nor reach it.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*session->document());
    // The work holds its own copies of the snapshot, the flag and the index; the text reaches
    // finish only if this job was not stopped.
    m_job = startWorkspaceJob<QString>(
        m_work,
        [this, snapshot, allPages, pageIndex](const Job& job) -> QString {
            try {
                QString text;
                if (allPages) {
                    // The callback runs on the worker, so it only posts the change; the property
                    // and its signals are set on the main thread.
                    text = VisionOCREngine::recognizeText(snapshot, workspaceRasterDPI, [this, &job](int page, int count) {
                        // Runs on the main thread, while the run is the latest.
                        job.post([this, page, count] {
                            assignProperty(*this, m_progressText,
                                           QStringLiteral("Recognizing page %1 of %2...").arg(page).arg(count),
                                           &TextRecognitionRuns::progressTextChanged);
                        });
                    });
                } else {
                    text = VisionOCREngine::recognizePageText(snapshot, pageIndex, workspaceRasterDPI);
                }
                // Empty output becomes the placeholder, so the sheet never shows a blank result.
                return text.isEmpty() ? noTextPlaceholder : text;
            } catch (const WorkCancelled&) {
                // Rethrown so that startWorkspaceJob drops a stopped run instead of delivering it
                // as an error text.
                throw;
            } catch (const std::exception& error) {
                // Any other failure becomes the result: "OCR Error: " followed by the description
                // and, when one is known, a space and the cause.
                const QString cause = WorkspaceText::errorCause(error);
                return QStringLiteral("OCR Error: ") + WorkspaceText::errorDescription(error)
                    + (cause.isEmpty() ? QString() : QLatin1Char(' ') + cause);
            }
        },
        [this](QString text) { finish(text); });
}

void TextRecognitionRuns::finish(const QString& resultText)
{
    // Cleared first, so the next run has no finished job to stop.
    m_job = 0;
    setResultText(resultText);
    assignProperty(*this, m_running, false, &TextRecognitionRuns::runningChanged);
}

} // namespace trelk
