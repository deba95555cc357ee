/*
 * Lets the user export pages of the session's document as PNG or JPG images: scope rows pick the
 * current, selected or all pages, format chips and a resolution picker set the rest, and every
 * change calls refresh, which redraws the whole sheet from its state. performExport either saves
 * one page to a path chosen in a save panel or renders several pages into a folder the user picks.
 * Both paths capture a document snapshot on the sheet's side and render from it in
 * SheetBackgroundWork, posting progress back through run.post. They end in exportFinished, which
 * keeps the sheet open with the error or flashes a status and accepts.
 */
#include "Sheets/ExportImagesSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace trelk {

namespace {

// The uppercased form of the format's file extension, used in panel titles and the finished status
// text.
QString upperExtension(ImageExportFormat format)
{
    return fileExtension(format).toUpper();
}

// "Report-Page-007.png" when that name is free, else "Report-Page-007 (2).png", "... (3)" and on.
QString freeNameCandidate(const QString& name, int attempt)
{
    // Attempt 1 keeps the name; later attempts put the number before the last suffix, so attempt 3
    // on "Report-Page-007.png" gives "Report-Page-007 (3).png".
    if (attempt <= 1)
        return name;
    const QFileInfo info(name);
    return info.completeBaseName() + QStringLiteral(" (%1).").arg(attempt) + info.suffix();
}

// Moves a finished image from the staging folder into the destination under the first free name.
// A rename never replaces an existing file, so a file that appears meanwhile is not overwritten.
QString moveToFreeName(const QString& stagedPath, const QDir& destination)
{
    // Names that already exist are skipped without trying. If a rename fails and the target now
    // exists, another file took that name meanwhile and the next number is tried. If the target
    // still does not exist, the failure has some other cause, so the loop stops and the error
    // below is thrown; it is also thrown after 9999 attempts.
    const QString name = QFileInfo(stagedPath).fileName();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString target = destination.filePath(freeNameCandidate(name, attempt));
        if (QFileInfo::exists(target))
            continue;
        if (QFile::rename(stagedPath, target))
            return target;
        if (!QFileInfo::exists(target))
            break;
    }
    throw ImageWriteError(destination.filePath(name), QStringLiteral("the file could not be moved into the folder."));
}

} // namespace

// Builds the sheet's widgets once. The labels and enabled states are left empty or default here
// and filled by the refresh call at the end.
ExportImagesSheet::ExportImagesSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent), m_workspace(workspace), m_session(session)
{
    QVBoxLayout* stack = SheetParts::frame(this,
                                           {QStringLiteral("image-x-generic"), 18, QStringLiteral("Export Pages as HiDPI Images"),
                                            QStringLiteral("Render crisp high-DPI PNG or JPG images from your PDF pages"),
                                            QStringLiteral("Cancel")},
                                           QSize(480, 370));
    stack->setSpacing(14);

    auto* pages = new QVBoxLayout;
    pages->setSpacing(6);
    pages->addWidget(SheetParts::caption(QStringLiteral("Pages to Export")));
    SheetChoiceRow::Look rowLook;
    rowLook.titlePixels = 12.5;
    rowLook.titleWeight = QFont::Normal;
    rowLook.padding = 9;
    rowLook.cornerRadius = 7;
    rowLook.selectedWashOpacity = 0.6;
    rowLook.selectedBorderWidth = 1;
    // Rows are created without titles because scopeLabel needs the session's current counts, which
    // refresh reads each time.
    for (const ExportPageScope scope : {ExportPageScope::currentPage, ExportPageScope::selectedPages, ExportPageScope::allPages}) {
        auto* row = new SheetChoiceRow(QString(), QString(), rowLook);
        row->setObjectName(QStringLiteral("scopeRow"));
        connect(row, &SheetChoiceRow::clicked, this, [this, scope] {
            m_scope = scope;
            refresh();
        });
        pages->addWidget(row);
        m_scopeRows.emplace_back(scope, row);
    }
    stack->addLayout(pages);

    auto* options = new QHBoxLayout;
    options->setSpacing(10);
    auto* formatColumn = new QVBoxLayout;
    formatColumn->setSpacing(6);
    formatColumn->addWidget(SheetParts::caption(QStringLiteral("Image Format")));
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    // Each chip shows the format's raw value; its look for chosen or not is set in refresh, not
    // here.
    for (const ImageExportFormat format : allCases<ImageExportFormat>()) {
        auto* chip = new QPushButton(rawValue(format));
        chip->setObjectName(QStringLiteral("formatChip"));
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, format] {
            m_format = format;
            refresh();
        });
        chips->addWidget(chip);
        m_formatChips.emplace_back(format, chip);
    }
    formatColumn->addLayout(chips);
    options->addLayout(formatColumn);
    options->addStretch(1);
    auto* resolutionColumn = new QVBoxLayout;
    resolutionColumn->setSpacing(6);
    m_resolutionHeading = SheetParts::caption(QString());
    m_resolutionHeading->setObjectName(QStringLiteral("resolutionHeading"));
    resolutionColumn->addWidget(m_resolutionHeading);
    m_resolutionPicker = new QComboBox;
    m_resolutionPicker->setObjectName(QStringLiteral("resolutionPicker"));
    m_resolutionPicker->setFixedWidth(155);
    m_resolutionPicker->setFont(SheetParts::font(12.5));
    // Each entry carries its DPI as item data, which the slot below reads back into m_dpi.
    m_resolutionPicker->addItem(QStringLiteral("144 DPI (2x HiDPI)"), 144.0);
    m_resolutionPicker->addItem(QStringLiteral("216 DPI (3x HiDPI)"), 216.0);
    m_resolutionPicker->addItem(QStringLiteral("300 DPI (Print)"), 300.0);
    // Index 1 is chosen before the connection below exists, so this does not change m_dpi; m_dpi
    // keeps its own initial value until the user picks an entry.
    m_resolutionPicker->setCurrentIndex(1);
    connect(m_resolutionPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_dpi = m_resolutionPicker->itemData(index).toDouble();
        refresh();
    });
    resolutionColumn->addWidget(m_resolutionPicker);
    options->addLayout(resolutionColumn);
    stack->addLayout(options);

    m_progressRow = new QWidget;
    m_progressRow->setObjectName(QStringLiteral("progressRow"));
    auto* progressLine = new QHBoxLayout(m_progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    progressLine->setSpacing(10);
    m_progress = SheetParts::progressBar(120);
    progressLine->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_progressText = SheetParts::label(QString(), 12, QFont::Normal, TrelkTheme::charcoalInk());
    m_progressText->setObjectName(QStringLiteral("progressText"));
    progressLine->addWidget(m_progressText, 1);
    stack->addWidget(m_progressRow);

    m_errorLine = SheetParts::plainLabel(QString(), 12, QFont::Normal, TrelkTheme::redactCrimson());
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    stack->addWidget(m_errorLine);

    m_lockedNotice = SheetParts::label(QStringLiteral("This document is locked. Unlock it before exporting its pages."), 12,
                                       QFont::Medium, TrelkTheme::redactCrimson());
    m_lockedNotice->setObjectName(QStringLiteral("lockedNotice"));
    stack->addWidget(m_lockedNotice);

    stack->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_exportButton = new QPushButton;
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(m_exportButton);
    connect(m_exportButton, &QPushButton::clicked, this, &ExportImagesSheet::performExport);
    buttons->addWidget(m_exportButton);
    stack->addLayout(buttons);

    SheetParts::useInterfaceFontOnButtons(this);
    // Refreshing on every session change keeps the page counts, the button text and the locked
    // notice in step with the document while the sheet is open.
    if (m_session)
        connect(m_session, &TrelkDocumentSession::changed, this, &ExportImagesSheet::refresh);
    refresh();
}

ExportImagesSheet::~ExportImagesSheet() = default;

// Blocks until the background export has finished.
void ExportImagesSheet::waitForBackgroundWork()
{
    m_work.waitForDone();
}

void ExportImagesSheet::done(int result)
{
    // Any running export is cancelled and the flag cleared whatever the result code, so closing
    // the sheet by Cancel also stops the work.
    m_work.cancel();
    m_exporting = false;
    QDialog::done(result);
}

// The pages the chosen scope covers, as 0-based indices; empty without a session. Selected pages
// come from a std::set, so they are ascending and without duplicates. With nothing selected, that
// scope falls back to the current page. All pages with a page count of 3 gives {0, 1, 2}, and a
// negative count gives none.
std::vector<int> ExportImagesSheet::targetIndices() const
{
    if (!m_session)
        return {};
    switch (m_scope) {
    case ExportPageScope::currentPage:
        return {m_session->currentPageIndex()};
    case ExportPageScope::selectedPages: {
        const std::set<int>& selected = m_session->selectedPageIndices();
        if (selected.empty())
            return {m_session->currentPageIndex()};
        return std::vector<int>(selected.begin(), selected.end());
    }
    case ExportPageScope::allPages: {
        std::vector<int> all(static_cast<size_t>(std::max(0, m_session->pageCount())));
        for (size_t index = 0; index < all.size(); ++index)
            all[index] = static_cast<int>(index);
        return all;
    }
    }
    return {};
}

// Page numbers are shown 1-based: a current index of 6 reads "Current Page (Page 7)".
QString ExportImagesSheet::scopeLabel(ExportPageScope scope) const
{
    if (!m_session)
        return {};
    switch (scope) {
    case ExportPageScope::currentPage:
        return QStringLiteral("Current Page (Page %1)").arg(m_session->currentPageIndex() + 1);
    case ExportPageScope::selectedPages:
        return QStringLiteral("Selected Pages (%1 selected)").arg(m_session->selectedPageIndices().size());
    case ExportPageScope::allPages:
        return QStringLiteral("All Pages (%1 total)").arg(m_session->pageCount());
    }
    return {};
}

void ExportImagesSheet::performExport()
{
    // The old error is cleared and shown cleared before the guard, so a stale message disappears
    // even when the export does not start.
    m_errorMessage.reset();
    refresh();
    if (!m_session || m_exporting || m_session->isLocked())
        return;
    const std::vector<int> targets = targetIndices();
    const QString baseName = SheetParts::deletingPathExtension(m_session->displayName());
    // Only a single target that is a real page takes the save-panel path. No targets, or one index
    // with no page, go to the folder path, whose validation reports the empty selection.
    if (targets.size() == 1 && m_session->document()->pageAtIndex(targets.front()))
        exportSinglePage(targets.front(), baseName);
    else
        exportIntoFolder(targets, baseName);
}

// The proposed name joins the document's name without extension, the 1-based page number and the
// format extension: base "Report" and index 6 give "Report-Page-7." plus the extension.
void ExportImagesSheet::exportSinglePage(int index, const QString& baseName)
{
    const QString extension = fileExtension(m_format);
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::exportPageImage;
    request.title = QStringLiteral("Export Page %1 as %2").arg(index + 1).arg(upperExtension(m_format));
    request.nameFilters = {m_format == ImageExportFormat::png ? QStringLiteral("PNG Image (*.png)")
                                                              : QStringLiteral("JPEG Image (*.jpg *.jpeg)")};
    request.proposedName = baseName + QStringLiteral("-Page-%1.").arg(index + 1) + extension;
    request.defaultSuffix = extension;
    request.directory = SheetParts::saveFolder(*m_session);
    const QString path = m_workspace.panels().chooseFileToSave(request);
    // m_session is checked again because the session can go away while the modal panel is open.
    if (path.isEmpty() || !m_session)
        return;

    // The snapshot is taken here so the background run works on its own copy of the document, not
    // on the session's live document.
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*m_session->document());
    if (snapshot.isEmpty()) {
        exportFinished(SheetParts::errorDescription(PDFEngineError::exportFailed(snapshot.failure())), {});
        return;
    }
    m_exporting = true;
    // A range of 0 to 1 left at 0 shows one step to go until exportFinished closes the sheet.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progressText->setText(QStringLiteral("Exporting page %1...").arg(index + 1));
    refresh();
    // Format and DPI are copied so that changing the chips or the picker during the run does not
    // affect it.
    const ImageExportFormat format = m_format;
    const double dpi = m_dpi;
    m_work.start([this, snapshot, index, path, format, dpi](SheetBackgroundWork::Run& run) {
        std::optional<QString> error;
        try {
            const std::shared_ptr<PDFDocument> document = PDFExportEngine::openSnapshot(snapshot);
            const PDFPage page = document->pageAtIndex(index);
            if (!page)
                throw PDFEngineError::exportFailed(QStringLiteral("The document has no page %1.").arg(index + 1));
            const QByteArray bytes = PDFExportEngine::exportPageAsImageData(page, format, dpi);
            // Checked after the slow rendering, so a cancelled run neither writes the file nor
            // posts an outcome.
            if (run.isStopped())
                return;
            // The save panel asked before a file of that name is replaced.
            PDFExportEngine::writeFileAtomically(path, bytes);
        } catch (const std::exception& failure) {
            error = SheetParts::errorDescription(failure);
        }
        // Errors and success both go back through run.post to exportFinished; the status names
        // only the file, not the folder.
        run.post([this, error, path] { exportFinished(error, QStringLiteral("Exported ") + QFileInfo(path).fileName()); });
    });
}

void ExportImagesSheet::exportIntoFolder(const std::vector<int>& targets, const QString& baseName)
{
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::chooseImageExportFolder;
    request.title = QStringLiteral("Choose Destination Folder for %1 Images").arg(targets.size());
    request.prompt = QStringLiteral("Export Here");
    request.directory = SheetParts::saveFolder(*m_session);
    const QString folder = m_workspace.panels().chooseFolder(request);
    if (folder.isEmpty() || !m_session)
        return;

    // The set drops out-of-range indices and duplicates and sorts the rest: targets {5, 2, 9} with
    // 8 pages become pages {2, 5}.
    std::set<int> valid;
    for (int index : targets) {
        if (index >= 0 && index < m_session->pageCount())
            valid.insert(index);
    }
    // With no valid page, the error is shown without starting any background work.
    if (valid.empty()) {
        exportFinished(PDFEngineError::emptySelection().errorDescription(), {});
        return;
    }
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*m_session->document());
    if (snapshot.isEmpty()) {
        exportFinished(SheetParts::errorDescription(PDFEngineError::exportFailed(snapshot.failure())), {});
        return;
    }
    const std::vector<int> pages(valid.begin(), valid.end());
    m_exporting = true;
    // The bar counts finished pages, so its maximum is the number of pages to export.
    m_progress->setRange(0, int(pages.size()));
    m_progress->setValue(0);
    m_progressText->setText(QStringLiteral("Exporting page 1 of %1...").arg(pages.size()));
    refresh();

    const ImageExportFormat format = m_format;
    const double dpi = m_dpi;
    m_work.start([this, snapshot, pages, folder, baseName, format, dpi](SheetBackgroundWork::Run& run) {
        std::optional<QString> error;
        int written = 0;
        const int total = int(pages.size());
        try {
            const std::shared_ptr<PDFDocument> document = PDFExportEngine::openSnapshot(snapshot);
            const QDir destination(folder);
            // The engine writes each batch into a staging folder beside the images, from where they
            // move under names that are still free: nothing in the folder is replaced.
            QTemporaryDir staging(destination.filePath(QStringLiteral(".trelkpdf-export-XXXXXX")));
            if (!staging.isValid())
                throw ImageWriteError(destination.filePath(baseName), staging.errorString());
            // Batches as large as the engine can work on at once keep progress and stopping prompt.
            const size_t batch = size_t(std::max(1, QThread::idealThreadCount()));
            for (size_t start = 0; start < pages.size(); start += batch) {
                // Stopping between batches returns without posting an outcome, leaving the images
                // already moved in the folder.
                if (run.isStopped())
                    return;
                const std::vector<int> part(pages.begin() + long(start), pages.begin() + long(std::min(pages.size(), start + batch)));
                const QStringList staged = PDFExportEngine::exportPagesAsImages(*document, part, staging.path(), baseName, format, dpi);
                // written counts only images moved into the destination. If a move throws, the
                // count is for the files moved so far, but the error is shown instead of the
                // status.
                for (const QString& path : staged) {
                    moveToFreeName(path, destination);
                    ++written;
                }
                // After the first of those batches the bar reads 4 and the text "Exporting page 5
                // of 10..."; once all pages are written, the text is left as it was.
                run.post([this, written, total] {
                    m_progress->setValue(written);
                    if (written < total)
                        m_progressText->setText(QStringLiteral("Exporting page %1 of %2...").arg(written + 1).arg(total));
                });
            }
        } catch (const std::exception& failure) {
            error = SheetParts::errorDescription(failure);
        }
        // Built on failure too, but exportFinished uses the status only when there is no error.
        const QString status = QStringLiteral("Exported %1 HiDPI %2 images").arg(written).arg(upperExtension(format));
        run.post([this, error, status] { exportFinished(error, status); });
    });
}

// m_work.finish runs before anything else. On error the sheet stays open with the message so the
// user can change options and try again; on success the status flashes on the session, if it still
// exists, and the sheet is accepted.
void ExportImagesSheet::exportFinished(const std::optional<QString>& error, const QString& status)
{
    m_work.finish();
    m_exporting = false;
    if (error) {
        m_errorMessage = error;
        refresh();
        return;
    }
    if (m_session)
        m_session->flashStatus(status);
    accept();
}

// Redraws every part from m_scope, m_format, m_dpi, m_exporting, m_errorMessage and the session,
// so it is safe to call after any change.
void ExportImagesSheet::refresh()
{
    for (auto& [scope, row] : m_scopeRows) {
        row->setTitle(scopeLabel(scope));
        row->setSelected(scope == m_scope);
    }
    for (auto& [format, chip] : m_formatChips) {
        const bool chosen = format == m_format;
        chip->setFont(SheetParts::font(12, chosen ? QFont::DemiBold : QFont::Medium));
        // The chosen chip gets white text on a gold fill with a gold border; the others get
        // charcoal text on white with a hairline border.
        chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                           " padding: 6px 12px; }")
                                .arg(chosen ? QStringLiteral("#ffffff") : TrelkWidgets::css(TrelkTheme::charcoalInk()),
                                     TrelkWidgets::css(chosen ? TrelkTheme::brushedGold() : TrelkTheme::paperWhite()),
                                     TrelkWidgets::css(chosen ? TrelkTheme::brushedGold() : TrelkTheme::hairlineBorder())));
    }
    m_resolutionHeading->setText(QStringLiteral("Resolution: %1 DPI").arg(qRound(m_dpi)));

    const std::size_t count = targetIndices().size();
    // The count uses the same targetIndices as the export: 1 gives "Export 1 Page..." and 3 gives
    // "Export 3 Pages...".
    m_exportButton->setText(QStringLiteral("Export %1 Page%2...").arg(count).arg(count == 1 ? QString() : QStringLiteral("s")));
    // A missing session counts as locked, which disables the button and shows the notice; the
    // button is also disabled while an export runs.
    const bool locked = !m_session || m_session->isLocked();
    m_exportButton->setEnabled(!locked && !m_exporting);
    m_lockedNotice->setVisible(locked);
    m_progressRow->setVisible(m_exporting);
    m_errorLine->setVisible(m_errorMessage.has_value());
    m_errorLine->setText(m_errorMessage.value_or(QString()));
}

} // namespace trelk
