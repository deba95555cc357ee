#pragma once

#include "Models/CompressionPreset.h"
#include "Sheets/SheetBackgroundWork.h"

#include <QByteArray>
#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace trelk {

class AppWorkspaceState;
class PDFDocument;
class SheetChoiceRow;
class TrelkDocumentSession;

// "Compress & Optimize PDF": redraws every page of the active document as a JPEG at the chosen
// preset's resolution, in the background, then shows the sizes before and after (before: the size
// of the tab's file on disk, or, for a document without a file or with unsaved changes, of the
// document as it would be saved now, which the sheet then says). It says that the pages' text can
// no longer be selected afterwards, since every preset draws the pages as pictures. The result can
// replace the open document (one undoable step) or be saved as a separate file; for an encrypted
// document the sheet says that the saved copy has no password. A locked document is not
// compressed until it is unlocked.
class CompressPDFSheet : public QDialog {
    Q_OBJECT
public:
    CompressPDFSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~CompressPDFSheet() override;

    CompressionPreset preset() const { return m_preset; }
    bool isWorking() const { return m_working; }
    // Waits for the compression under way and delivers its outcome (tests).
    void waitForBackgroundWork();

    void done(int result) override;

private:
    struct Result {
        QByteArray data;
        std::shared_ptr<PDFDocument> document;
        // Before: the size of the tab's file on disk when the document is what the file holds,
        // else the size of the document as it would be saved now (beforeIsFileOnDisk false).
        qint64 originalBytes = 0;
        bool beforeIsFileOnDisk = false;
        qint64 compressedBytes = 0;
        int savingsPercent = 0;
        // The document the result was made from, as it was then; applying needs it unchanged.
        const PDFDocument* source = nullptr;
        qint64 sourceRevision = 0;
    };

    void choosePreset(CompressionPreset preset);
    void runCompression();
    void stopCompression();
    void applyToOpenTab();
    void saveCompressedCopy();
    void refresh();

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    SheetBackgroundWork m_work;

    CompressionPreset m_preset = CompressionPreset::balanced;
    bool m_working = false;
    std::optional<Result> m_result;
    std::optional<QString> m_errorText;
    int m_pagesDone = 0;

    std::vector<std::pair<CompressionPreset, SheetChoiceRow*>> m_rows;
    QWidget* m_workingRow = nullptr;
    QLabel* m_workingText = nullptr;
    QProgressBar* m_progress = nullptr;
    QWidget* m_resultCard = nullptr;
    QLabel* m_resultTitle = nullptr;
    QLabel* m_sizeLine = nullptr;
    QLabel* m_sizeNote = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_textLayerNotice = nullptr;
    QLabel* m_unprotectedNotice = nullptr;
    QLabel* m_lockedNotice = nullptr;
    QPushButton* m_analyzeButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_saveButton = nullptr;
};

} // namespace trelk
