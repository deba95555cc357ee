#include "App/TrelkPDFAppDelegate.h"

#include "Sheets/QuickGuideWindow.h"

#include <QTimer>
#include <QWidget>

namespace trelk {

TrelkPDFAppDelegate::TrelkPDFAppDelegate(AppWorkspaceState* workspace, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace)
    , m_window(window)
{
}

void TrelkPDFAppDelegate::openFiles(const QStringList& files)
{
    if (!m_running) {
        m_pendingFiles.append(files);
        return;
    }
    if (m_workspace && !files.isEmpty())
        m_workspace->openFiles(files);
    activate();
}

void TrelkPDFAppDelegate::applicationDidFinishLaunching()
{
    m_running = true;
    if (!m_pendingFiles.isEmpty()) {
        const QStringList files = m_pendingFiles;
        m_pendingFiles.clear();
        if (m_workspace)
            m_workspace->openFiles(files);
    }
    activate();
    m_guideScheduled = QuickGuidePreferences::shouldShowOnLaunch();
    if (m_guideScheduled) {
        QTimer::singleShot(quickGuideDelayMilliseconds, this, [this] {
            QuickGuideWindowController::shared().show();
            emit quickGuideShown();
        });
    }
    emit launchFinished();
}

void TrelkPDFAppDelegate::activate()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace trelk
