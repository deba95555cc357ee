#pragma once

#include "Models/ImageExportFormat.h"
#include "Sheets/SheetBackgroundWork.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace trelk {

class AppWorkspaceState;
class SheetChoiceRow;
class TrelkDocumentSession;

// Which pages the image export writes.
enum class ExportPageScope {
    currentPage,
    selectedPages,
    allPages,
};

// "Export Pages as HiDPI Images": writes pages of the active document as PNG or JPEG images at
// 144, 216 or 300 dpi. One page goes through a save panel into one file; any other choice goes
// into a chosen folder, one file per page, without replacing a file already there (a number is
// added to the name instead). Rendering and writing run in the background with progress; closing
// the sheet stops them. A locked document is not exported until it is unlocked.
class ExportImagesSheet : public QDialog {
    Q_OBJECT
public:
    ExportImagesSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent = nullptr);
    ~ExportImagesSheet() override;

    ExportPageScope scope() const { return m_scope; }
    ImageExportFormat format() const { return m_format; }
    double dpi() const { return m_dpi; }
    bool isExporting() const { return m_exporting; }
    // The zero-based pages the current choice exports.
    std::vector<int> targetIndices() const;
    // Waits for the export under way and delivers its outcome (tests).
    void waitForBackgroundWork();

    void done(int result) override;

private:
    QString scopeLabel(ExportPageScope scope) const;
    void performExport();
    void exportSinglePage(int index, const QString& baseName);
    void exportIntoFolder(const std::vector<int>& targets, const QString& baseName);
    void exportFinished(const std::optional<QString>& error, const QString& status);
    void refresh();

    AppWorkspaceState& m_workspace;
    QPointer<TrelkDocumentSession> m_session;
    SheetBackgroundWork m_work;

    ExportPageScope m_scope = ExportPageScope::currentPage;
    ImageExportFormat m_format = ImageExportFormat::png;
    double m_dpi = 216;
    std::optional<QString> m_errorMessage;
    bool m_exporting = false;

    std::vector<std::pair<ExportPageScope, SheetChoiceRow*>> m_scopeRows;
    std::vector<std::pair<ImageExportFormat, QPushButton*>> m_formatChips;
    QLabel* m_resolutionHeading = nullptr;
    QComboBox* m_resolutionPicker = nullptr;
    QWidget* m_progressRow = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_lockedNotice = nullptr;
    QPushButton* m_exportButton = nullptr;
};

} // namespace trelk
