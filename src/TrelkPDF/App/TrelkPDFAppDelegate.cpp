#include "App/TrelkPDFAppDelegate.h"

#include "Sheets/QuickGuideWindow.h"

#include <QApplication>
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
            raiseOpenDialogs();
            emit quickGuideShown();
        });
    }
    emit launchFinished();
}

void TrelkPDFAppDelegate::raiseOpenDialogs()
{
    // An alert about a file that did not open, or its password question, must not hide behind the
    // guide that comes up after it.
    if (!m_window)
        return;
    QWidget* top = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isModal() && widget->parentWidget() && widget->parentWidget()->window() == m_window) {
            widget->raise();
            top = widget;
        }
    }
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        top = modal;
    if (top)
        top->activateWindow();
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
