#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace trelk {

class TrelkPDFAppDelegate;
class TrelkPDFMainWindow;

// Writes what the program shows into a JSON file, for tests that drive the real binary (see
// TrelkPDFApp::stateReportVariable): the tabs and the window; of the active tab its pages, the
// current and selected pages, what the page view and the thumbnail strip have laid out and drawn,
// the status bar's page text and the selected mark; whether text recognition runs and how far it
// is; and where on the screen the buttons of the program's windows are, so that a test can click
// them. Written on every change of the workspace and a few times a second besides, since drawing
// ends on its own time.
class StateReporter : public QObject {
public:
    StateReporter(const QString& path, TrelkPDFMainWindow* window, TrelkPDFAppDelegate* delegate);

    void write();

private:
    QString m_path;
    TrelkPDFMainWindow* m_window;
    TrelkPDFAppDelegate* m_delegate;
    QTimer m_timer;
};

} // namespace trelk
