#include "App/TrelkPDFApp.h"

#include "App/SingleInstance.h"
#include "App/StateReporter.h"
#include "App/TrelkPDFAppDelegate.h"
#include "Background/BackgroundExecutor.h"
#include "Theme/TrelkTheme.h"
#include "Window/TrelkPDFMainWindow.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

namespace trelk::TrelkPDFApp {

void configure(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("TrelkPDF"));
    QApplication::setOrganizationName(QStringLiteral("TrelkPDF"));
    // No display name: the platform would add it to every window title, and the titles (the main
    // window's "TrelkPDF", the guide's "TrelkPDF Quick-Start & Features Guide") name the program themselves.
    QApplication::setDesktopFileName(QStringLiteral("trelkpdf"));
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The light look whatever the desktop's colour scheme.
    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, TrelkTheme::alabasterCanvas());
    palette.setColor(QPalette::WindowText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Base, TrelkTheme::paperWhite());
    palette.setColor(QPalette::AlternateBase, TrelkTheme::ivorySurface());
    palette.setColor(QPalette::Text, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Button, TrelkTheme::paperWhite());
    palette.setColor(QPalette::ButtonText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::ToolTipBase, TrelkTheme::paperWhite());
    palette.setColor(QPalette::ToolTipText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Highlight, TrelkTheme::brushedGold());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, TrelkTheme::burnishedGold());
    palette.setColor(QPalette::PlaceholderText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::Text, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, TrelkTheme::subtleInk());
    QApplication::setPalette(palette);
    QIcon::setThemeName(QStringLiteral("breeze"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("application-pdf")));
}

QStringList filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    for (int index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-')))
            continue;
        if (argument.startsWith(QStringLiteral("file:"))) {
            const QUrl url(argument);
            if (url.isLocalFile())
                files.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
            continue;
        }
        if (argument.contains(QStringLiteral("://")))
            continue;
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

int run(QApplication& application)
{
    const QStringList files = filesFromArguments(QApplication::arguments());
    // A program already running takes the files (or comes to the front) and this launch ends.
    if (SingleInstance::forwardToRunningInstance(files))
        return 0;
    SingleInstance instance;
    instance.listen();

    configure(application);
    AppWorkspaceState* workspace = AppWorkspaceState::shared();
    TrelkPDFMainWindow window(workspace);
    workspace->setPanels(std::make_unique<FileDialogWorkspacePanels>(&window));
    workspace->setUnsavedChangesQuestion(std::make_unique<MessageBoxUnsavedChangesQuestion>(&window));
    workspace->setSaveQuestion(std::make_unique<MessageBoxSaveQuestion>(&window));
    workspace->setRunningCommandQuestion(std::make_unique<DialogRunningCommandQuestion>(&window));
    TrelkPDFAppDelegate delegate(workspace, &window);
    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, &TrelkPDFAppDelegate::openFiles);
    delegate.openFiles(files);

    std::unique_ptr<StateReporter> reporter;
    if (const QString path = qEnvironmentVariable(stateReportVariable); !path.isEmpty())
        reporter = std::make_unique<StateReporter>(path, &window, &delegate);

    // The program ends with its window, whatever other window (the guide) is still open; the next
    // launch opens the window where this one was.
    QObject::connect(&window, &TrelkPDFMainWindow::closed, &window, &TrelkPDFMainWindow::rememberGeometry);
    QObject::connect(&window, &TrelkPDFMainWindow::closed, &application, &QApplication::quit, Qt::QueuedConnection);
    window.placeOnScreen(TrelkPDFMainWindow::savedGeometry());
    window.show();
    QTimer::singleShot(0, &delegate, &TrelkPDFAppDelegate::applicationDidFinishLaunching);
    const int code = application.exec();
    // Work under way (a recognition of many pages, a burn-in) stops now rather than keeping the
    // process alive after its window has gone.
    BackgroundExecutor::shared().shutdown();
    reporter.reset();
    return code;
}

} // namespace trelk::TrelkPDFApp
