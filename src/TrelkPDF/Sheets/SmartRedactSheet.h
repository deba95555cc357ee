#pragma once

#include "Engine/PDFRedactionScanner.h"
#include "Models/SmartRedactOptions.h"
#include "Sheets/SheetBackgroundWork.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace trelk {

class AppWorkspaceState;
class PDFDocument;
class TrelkDocumentSession;

// One of the four detector switches of the smart-redaction sheet: symbol, title and a check mark on a
// rounded tile, crimson and white while on, muted while off.
class RedactionCategoryToggle : public QAbstractButton {
    Q_OBJECT

public:
    RedactionCategoryToggle(const QString& title, const QString& iconName, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
};

// The one-click smart redaction: chooses the detectors and the pages, scans them in the background
// (recognition and the text layer) and marks what it found as pending redaction marks, in one undoable
// step. A scan belongs to the sheet: closing the sheet cancels it and drops its late result. A failed
// scan reports its error; marks are placed only while the document is still the one that was scanned.
// Pages the scan could not read in full (too blurred to read reliably, say) are named under the list,
// and a one-click scan that met one lists what it found instead of marking it unseen.
class SmartRedactSheet : public QDialog {
    Q_OBJECT

public:
    // Whole rows the result list shows before it scrolls.
    static constexpr int listVisibleRows = 5;

    SmartRedactSheet(TrelkDocumentSession* session, AppWorkspaceState& workspace, QWidget* parent = nullptr);
    ~SmartRedactSheet() override;

    // The actions of "Preview Matches" (false) and "1-Click Scan & Mark Redactions" (true).
    void runScan(bool markImmediately);
    // The action of the mark button: marks the listed candidates and closes, unless refused.
    void markListedCandidates();

    const SmartRedactOptions& options() const { return m_options; }
    const std::vector<RedactionCandidate>& candidates() const { return m_candidates; }
    bool isScanning() const { return m_isScanning; }
    // Waits for the scan's worker, cancelled or not, and delivers what it queued (tests).
    void waitForBackgroundWork() { m_scan.waitForDone(); }
    bool hasScanned() const { return m_hasScanned; }

    // For tests and screenshots.
    RedactionCategoryToggle* categoryToggle(int index) const { return m_toggles.at(index); }
    QCheckBox* allPagesCheckBox() const { return m_allPages; }
    QPushButton* previewButton() const { return m_previewButton; }
    QPushButton* markButton() const { return m_markButton; }
    QPushButton* oneClickButton() const { return m_oneClickButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* resultHeading() const { return m_heading; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* scanningLabel() const { return m_scanningText; }
    // Texts of the listed rows: "<kind>|<matched text>|Page <n>".
    QStringList listedRows() const;
    // The middle section shown: "none", "scanning" or "result".
    QString middleSection() const;

    void done(int result) override;

signals:
    // A scan ended and its outcome is shown (tests wait for it).
    void scanFinished();

private:
    struct ScanOutcome {
        RedactionScanResult result;
        int scannedPageCount = 0;
        QString error; // not empty: the scan failed
    };

    void refresh();
    void rebuildList();
    static QWidget* candidateRow(const RedactionCandidate& candidate, QWidget* parent);
    void finishScan(const ScanOutcome& outcome, bool markImmediately);
    // Marks the candidates; false (with the reason shown) when the document is no longer the one they
    // were found in.
    bool commitCandidates(const std::vector<RedactionCandidate>& candidates);
    void cancelScan();

    QPointer<TrelkDocumentSession> m_session;
    AppWorkspaceState& m_workspace;
    SmartRedactOptions m_options{true, true, true, true, true};
    bool m_isScanning = false;
    bool m_hasScanned = false;
    bool m_lastScanFailed = false;
    // Of the last scan that ended: how many pages it scanned, and on how many it could not read
    // everything.
    int m_scannedPageCount = 0;
    int m_unreadPageCount = 0;
    std::vector<RedactionCandidate> m_candidates;
    // The document and its revision when the listed candidates were scanned.
    std::weak_ptr<PDFDocument> m_candidatesDocument;
    qint64 m_candidatesRevision = -1;
    // Of the scan under way.
    std::weak_ptr<PDFDocument> m_scanDocument;
    qint64 m_scanRevision = -1;

    QList<RedactionCategoryToggle*> m_toggles;
    QCheckBox* m_allPages = nullptr;
    QStackedWidget* m_middle = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_scanningPage = nullptr;
    QWidget* m_resultPage = nullptr;
    QLabel* m_scanningText = nullptr;
    QLabel* m_heading = nullptr;
    QWidget* m_listContent = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_markButton = nullptr;
    QPushButton* m_oneClickButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    // Last: destroyed first, so that no call of the scan reaches a half-destroyed sheet.
    SheetBackgroundWork m_scan;
};

} // namespace trelk
