#pragma once

#include <QString>
#include <QStringList>

namespace trelk {

// What the workspace asks of an open or save panel. The file dialog shows these texts; a scripted
// implementation (tests) answers from a list and records what it was asked.
struct FilePanelRequest {
    enum class Kind {
        openFiles,
        importImages,
        mergePDF,
        saveAs,
        saveFlattenedCopy,
        // The sheets' own panels.
        exportOCRText,
        importSignatureImage,
    };

    Kind kind = Kind::openFiles;
    QString title;
    // Text of the accept button; empty leaves the panel's own.
    QString prompt;
    // Open panels: whether several files may be chosen.
    bool allowsMultipleSelection = false;
    // File-type filters in the file dialog's form, "Name (*.a *.b)"; the first is selected.
    QStringList nameFilters;
    // Save panels: the file name proposed in the name field.
    QString proposedName;
    // Save panels: the extension added to a name typed without one.
    QString defaultSuffix = QStringLiteral("pdf");
    // Where the panel starts; empty leaves it to the panel.
    QString directory;
};

// The modal open and save panels of the workspace. Each call returns only when the user has
// answered; cancelling gives an empty answer.
class WorkspacePanels {
public:
    virtual ~WorkspacePanels() = default;

    // The chosen files as local paths, in the panel's order; empty when cancelled.
    virtual QStringList chooseFilesToOpen(const FilePanelRequest& request) = 0;
    // The chosen local path; empty when cancelled.
    virtual QString chooseFileToSave(const FilePanelRequest& request) = 0;
};

} // namespace trelk
