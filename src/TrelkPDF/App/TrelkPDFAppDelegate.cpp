#include "App/TrelkPDFAppDelegate.h"

#include "Sheets/QuickGuideWindow.h"

#include <QApplication>
#include <QDialog>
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
        QTimer::singleShot(quickGuideDelayMilliseconds, this, &TrelkPDFAppDelegate::showQuickGuideWhenNothingAsks);
    }
    emit launchFinished();
}

QDialog* TrelkPDFAppDelegate::openQuestion() const
{
    if (!m_window)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible() && dialog->parentWidget() && dialog->parentWidget()->window() == m_window)
            return dialog;
    }
    return nullptr;
}

void TrelkPDFAppDelegate::showQuickGuideWhenNothingAsks()
{
    // An alert about a file that did not open, or the password question of a locked one, is
    // answered first: under a window manager the guide would come up in front of it. The guide
    // follows once the last of them has closed. Files still being read may yet ask.
    if (m_workspace && m_workspace->isReadingFiles()) {
        QTimer::singleShot(readingCheckMilliseconds, this, &TrelkPDFAppDelegate::showQuickGuideWhenNothingAsks);
        return;
    }
    if (QDialog* question = openQuestion()) {
        m_waitingForQuestion = question;
        connect(question, &QDialog::finished, this, [this, question] {
            if (m_waitingForQuestion != question)
                return;
            m_waitingForQuestion = nullptr;
            // After the dialog has gone, and after anything it set off has shown its own.
            QMetaObject::invokeMethod(this, &TrelkPDFAppDelegate::showQuickGuideWhenNothingAsks, Qt::QueuedConnection);
        });
        return;
    }
    QuickGuideWindowController::shared().show();
    emit quickGuideShown();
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
