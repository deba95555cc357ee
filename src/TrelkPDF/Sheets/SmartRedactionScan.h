#pragma once

#include "Engine/PDFRedactionScanner.h"
#include "Models/SmartRedactOptions.h"
#include "Sheets/SheetBackgroundWork.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace trelk {

class PDFDocument;
class TrelkDocumentSession;

// One scan of the smart redaction sheet. It belongs to the session it scans (a child of it), not to
// the sheet: it goes on when the sheet that started it closes, so that a one-click scan still marks
// what it found, and it stops when its tab closes. It reads the document as it was when it started;
// marking checks that the document is still in that state.
class SmartRedactionScan : public QObject {
    Q_OBJECT

public:
    struct Outcome {
        RedactionScanResult result;
        int scannedPageCount = 0;
        QString error; // not empty: the scan failed
    };

    // Starts scanning `pages` of the session's document, as it is now, on a worker thread.
    // `marksWhenDone`: a one-click scan, which marks what it finds.
    SmartRedactionScan(TrelkDocumentSession& session, std::vector<int> pages, const SmartRedactOptions& options,
                       bool marksWhenDone);

    bool marksWhenDone() const { return m_marksWhenDone; }
    // The document the scan reads, and its revision then.
    std::weak_ptr<PDFDocument> document() const { return m_document; }
    qint64 revision() const { return m_revision; }

    // The sheet that started the scan has closed. A one-click scan goes on alone: it marks what it
    // finds, and its status text says so, or why it marked nothing. Any other scan stops, as nothing
    // would show its result.
    void continueWithoutSheet();

    // Marks the candidates, found in `document` at `revision`, as pending redaction marks on the
    // session: one undo step, with its status text. False, and nothing marked, when the session's
    // document is no longer in that state (its boxes could cover other words, or other pages).
    static bool markCandidates(TrelkDocumentSession& session, const std::vector<RedactionCandidate>& candidates,
                               const std::weak_ptr<PDFDocument>& document, qint64 revision);
    static QString documentChangedText();
    // What a scan could not read, as lines to show: pages read with too little confidence named
    // together ("Pages 2 and 5 could not be read reliably — check them by eye."), other failures one
    // by one. Empty when every page was read.
    static QStringList unreadPagesNotes(const RedactionScanResult& result);
    // On how many pages the scan could not read everything.
    static int unreadPageCount(const RedactionScanResult& result);

    // Waits for the worker and delivers what it queued (tests).
    void waitForDone() { m_work.waitForDone(); }

signals:
    // The scan has reached page `page` (1-based) of `count`.
    void progressed(int page, int count);
    // The scan ended. It deletes itself afterwards.
    void finished(const trelk::SmartRedactionScan::Outcome& outcome);

private:
    void finish(const Outcome& outcome);

    QPointer<TrelkDocumentSession> m_session;
    std::weak_ptr<PDFDocument> m_document;
    qint64 m_revision = -1;
    bool m_marksWhenDone = false;
    bool m_alone = false;
    // Last: destroyed first, so that no call of the worker reaches a half-destroyed scan.
    SheetBackgroundWork m_work;
};

} // namespace trelk
