#pragma once

#include "Workspace/WorkspacePanels.h"

#include <QPointer>
#include <QWidget>

namespace trelk {

// The workspace's panels as modal QFileDialogs over the given window (none: application-modal).
class FileDialogWorkspacePanels : public WorkspacePanels {
public:
    explicit FileDialogWorkspacePanels(QWidget* parent = nullptr) : m_parent(parent) {}

    void setParentWidget(QWidget* parent) { m_parent = parent; }

    QStringList chooseFilesToOpen(const FilePanelRequest& request) override;
    QString chooseFileToSave(const FilePanelRequest& request) override;
    QString chooseFolder(const FilePanelRequest& request) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace trelk
