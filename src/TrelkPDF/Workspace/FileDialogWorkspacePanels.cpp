/*
 * Shows the workspace's file panels as QFileDialogs built on the stack over the parent window.
 * applyCommonSettings gives every dialog the same title, size, column layout, modality, prompt,
 * filters and starting folder; each method then sets its accept and file modes. exec blocks until
 * the user answers, and a cancelled dialog yields an empty result.
 */
#include "Workspace/FileDialogWorkspacePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTreeView>
#include <QScreen>

namespace trelk {

namespace {

// Wide enough for the columns of the file list (name, size, type, date) without cutting them.
constexpr QSize panelSize{900, 560};

void applyCommonSettings(QFileDialog& dialog, const FilePanelRequest& request)
{
    dialog.setWindowTitle(request.title);
    // At least 900 by 560 but capped to the screen's available area: on an 800 by 600 screen area
    // the dialog is 800 by 560.
    QSize size = dialog.sizeHint().expandedTo(panelSize);
    if (const QScreen* screen = dialog.parentWidget() ? dialog.parentWidget()->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    dialog.resize(size);
    // The file list's columns (name, size, type, date) show whole: the name takes the room left.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        // Columns 1 onward fit their contents; column 0, the name, stretches into the room left.
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // Application-modal, so no other window of the program takes input while the panel is up.
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        // The first filter is selected so the list starts filtered by it.
        dialog.selectNameFilter(request.nameFilters.front());
    }
    if (!request.directory.isEmpty())
        dialog.setDirectory(request.directory);
}

} // namespace

QStringList FileDialogWorkspacePanels::chooseFilesToOpen(const FilePanelRequest& request)
{
    QFileDialog dialog(m_parent);
    applyCommonSettings(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile and ExistingFiles both accept only files that already exist.
    dialog.setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString FileDialogWorkspacePanels::chooseFileToSave(const FilePanelRequest& request)
{
    QFileDialog dialog(m_parent);
    applyCommonSettings(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Appended when the user types a name without a suffix.
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog with no selection is treated like a cancelled one.
    return files.isEmpty() ? QString() : files.front();
}

QString FileDialogWorkspacePanels::chooseFolder(const FilePanelRequest& request)
{
    QFileDialog dialog(m_parent);
    applyCommonSettings(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    // Only folders are listed, not files.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList folders = dialog.selectedFiles();
    return folders.isEmpty() ? QString() : folders.front();
}

} // namespace trelk
