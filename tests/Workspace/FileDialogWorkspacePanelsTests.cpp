/*
 * Opens the open panel and then the save panel on a temporary folder that holds one PDF with a
 * long name. While each modal dialog runs, it checks that every column after the name is wide
 * enough for its widest text.
 */
#include "Workspace/FileDialogWorkspacePanels.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace trelk;

// The open and save panels show the file list's columns whole: the longest size, type and date of
// the folder fit their columns.
TEST(FileDialogWorkspacePanels, ColumnsShowTheirTextsWhole)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("Quarterly report with a long name.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.7\n");
    file.close();
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        FileDialogWorkspacePanels panels;
        FilePanelRequest request;
        request.title = QStringLiteral("Open");
        request.directory = folder.path();
        request.nameFilters = {QStringLiteral("PDF Documents (*.pdf)")};
        QStringList cut;
        bool seen = false;
        // The timer fires once the panel's modal loop is running, because the call below blocks
        // until the dialog closes; the timer reads the dialog and then rejects it so that the call
        // returns.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            seen = true;
            // The detail list is found in Qt's own dialog by its object name treeView; if it is
            // not found, the failure is recorded as no file list.
            auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            dialog->setViewMode(QFileDialog::Detail);
            // Waits up to five seconds for the list to fill, since the folder's rows arrive in the
            // background.
            QTest::qWaitFor([list] { return list && list->model() && list->model()->rowCount(list->rootIndex()) > 0; }, 5000);
            QApplication::processEvents();
            if (list) {
                const QAbstractItemModel* model = list->model();
                for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                    // Column 0, the name, is skipped; the text of every other column is measured
                    // in the list's font against that section's width.
                    for (int column = 1; column < list->header()->count(); ++column) {
                        const QString text = model->index(row, column, list->rootIndex()).data().toString();
                        const int needed = list->fontMetrics().horizontalAdvance(text);
                        if (list->header()->sectionSize(column) < needed)
                            cut << QStringLiteral("%1: %2 < %3").arg(text).arg(list->header()->sectionSize(column)).arg(needed);
                    }
                }
            } else {
                cut << QStringLiteral("no file list");
            }
            dialog->reject();
        });
        if (save)
            panels.chooseFileToSave(request);
        else
            panels.chooseFilesToOpen(request);
        EXPECT_TRUE(seen);
        EXPECT_EQ(cut, QStringList());
    }
}
