#pragma once

#include "Workspace/AppWorkspaceState.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QDialog;
class QWidget;

namespace trelk {

// Answers the desktop's requests: files handed over before the window is there wait in
// pendingFiles and are opened, in order and in one request, when launching has finished; files
// handed over later (a second launch) are opened at once and the window comes to the front. At
// the end of launching it shows the quick-start guide 0.35 s later unless the user turned that off;
// when an alert or a sheet of the window is open then (a file that did not open, a password
// question), the guide waits until the last of them has been answered.
class TrelkPDFAppDelegate : public QObject {
    Q_OBJECT

public:
    static constexpr int quickGuideDelayMilliseconds = 350;
    // How often the guide looks again while files named at launch are still being read.
    static constexpr int readingCheckMilliseconds = 100;

    TrelkPDFAppDelegate(AppWorkspaceState* workspace, QWidget* window, QObject* parent = nullptr);

    QStringList pendingFiles() const { return m_pendingFiles; }
    bool isRunning() const { return m_running; }
    // Whether the end of launching scheduled the guide.
    bool isQuickGuideScheduled() const { return m_guideScheduled; }

public slots:
    // Queues the files until launching has finished, then opens them in one request.
    void openFiles(const QStringList& files);
    void applicationDidFinishLaunching();
    // Brings the window to the front.
    void activate();

signals:
    void launchFinished();
    void quickGuideShown();

private:
    // A visible dialog of the window (alert or sheet), if any.
    QDialog* openQuestion() const;
    void showQuickGuideWhenNothingAsks();

    QPointer<AppWorkspaceState> m_workspace;
    QPointer<QWidget> m_window;
    QStringList m_pendingFiles;
    bool m_running = false;
    bool m_guideScheduled = false;
    QPointer<QDialog> m_waitingForQuestion;
};

} // namespace trelk
