#pragma once

#include "Engine/PDFRedactionScanner.h"
#include "Models/SmartRedactOptions.h"
#include "Sheets/SmartRedactionScan.h"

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
// step. A scan belongs to the session it scans (SmartRedactionScan): closing the sheet during a
// one-click scan leaves it to mark what it finds; a preview stops. A failed scan reports its error;
// marks are placed only while the document is still the one that was scanned. Pages the scan could
// not read in full (too blurred to read reliably, say) are named under the list, and a one-click
// scan that met one lists what it found instead of marking it unseen.
class SmartRedactSheet : public QDialog {
    Q_OBJECT

public:
    // The sheet's size, and the result list's height: whole rows fit it, one row and its spacing
    // apart (rows are drawn this high).
    static constexpr QSize sheetSize{560, 430};
    static constexpr int listHeight = 150;
    static constexpr int listRowSpacing = 5;
    static constexpr int listVisibleRows = 5;
    static constexpr int listRowHeight = (listHeight - (listVisibleRows - 1) * listRowSpacing) / listVisibleRows;
    // The desktop's faces are taller than the design's: the gaps around the tiles and sections are
    // tighter than its 16, 14 and 10, and the tiles' padding than its 10, so that the whole sheet,
    // with its 150-point list, keeps the design's 430 points.
    static constexpr int contentMargin = 13;
    static constexpr int contentSpacing = 6;
    static constexpr int tileRowSpacing = 6;
    static constexpr int tilePadding = 8;

    SmartRedactSheet(TrelkDocumentSession* session, AppWorkspaceState& workspace, QWidget* parent = nullptr);
    ~SmartRedactSheet() override;

    // The actions of "Preview Matches" (false) and "1-Click Scan & Mark Redactions" (true).
    void runScan(bool markImmediately);
    // The action of the mark button: marks the listed candidates and closes, unless refused.
    void markListedCandidates();

    const SmartRedactOptions& options() const { return m_options; }
    const std::vector<RedactionCandidate>& candidates() const { return m_candidates; }
    bool isScanning() const { return m_isScanning; }
    // Waits for the scan's worker and delivers what it queued (tests).
    void waitForBackgroundWork()
    {
        if (m_runningScan)
            m_runningScan->waitForDone();
    }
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
    using ScanOutcome = SmartRedactionScan::Outcome;

    void refresh();
    void rebuildList();
    static QWidget* candidateRow(const RedactionCandidate& candidate, QWidget* parent);
    void finishScan(const ScanOutcome& outcome, bool markImmediately);
    // Marks the candidates; false (with the reason shown) when the document is no longer the one they
    // were found in.
    bool commitCandidates(const std::vector<RedactionCandidate>& candidates);
    // The sheet is closing: the scan under way goes on without it, or stops (a preview).
    void leaveScan();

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
    // The scan under way.
    QPointer<SmartRedactionScan> m_runningScan;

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
};

} // namespace trelk
