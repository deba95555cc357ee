#include "App/TrelkPDFApp.h"

#include "App/SingleInstance.h"
#include "App/TrelkPDFAppDelegate.h"
#include "Sheets/QuickGuideWindow.h"
#include "Theme/TrelkTheme.h"
#include "Window/TrelkPDFMainWindow.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QSaveFile>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

namespace trelk::TrelkPDFApp {

void configure(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("TrelkPDF"));
    QApplication::setOrganizationName(QStringLiteral("TrelkPDF"));
    QApplication::setApplicationDisplayName(QStringLiteral("TrelkPDF"));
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

namespace {

// Writes the state for tests that drive the real binary (see stateReportVariable).
class StateReporter : public QObject {
public:
    StateReporter(const QString& path, AppWorkspaceState* workspace, QWidget* window, TrelkPDFAppDelegate* delegate)
        : m_path(path)
        , m_workspace(workspace)
        , m_window(window)
        , m_delegate(delegate)
    {
        connect(workspace, &AppWorkspaceState::changed, this, &StateReporter::write);
        connect(delegate, &TrelkPDFAppDelegate::launchFinished, this, &StateReporter::write);
        connect(delegate, &TrelkPDFAppDelegate::quickGuideShown, this, &StateReporter::write);
    }

    void write()
    {
        QJsonArray tabs;
        QJsonArray pageCounts;
        for (TrelkDocumentSession* session : m_workspace->tabs()) {
            tabs.append(session->displayName());
            pageCounts.append(session->pageCount());
        }
        const TrelkDocumentSession* active = m_workspace->activeSession();
        const QWidget* guide = QuickGuideWindowController::shared().window();
        const QJsonObject state{
            {QStringLiteral("tabs"), tabs},
            {QStringLiteral("pageCounts"), pageCounts},
            {QStringLiteral("alert"), m_workspace->alertMessage().value_or(QString())},
            {QStringLiteral("active"), active ? active->displayName() : QString()},
            {QStringLiteral("windowTitle"), m_window->windowTitle()},
            {QStringLiteral("windowVisible"), m_window->isVisible()},
            {QStringLiteral("windowWidth"), m_window->width()},
            {QStringLiteral("windowHeight"), m_window->height()},
            {QStringLiteral("launchFinished"), m_delegate->isRunning()},
            {QStringLiteral("guideScheduled"), m_delegate->isQuickGuideScheduled()},
            {QStringLiteral("guideVisible"), guide && guide->isVisible()},
            {QStringLiteral("guideTitle"), guide ? guide->windowTitle() : QString()},
        };
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(state).toJson());
            file.commit();
        }
    }

private:
    QString m_path;
    AppWorkspaceState* m_workspace;
    QWidget* m_window;
    TrelkPDFAppDelegate* m_delegate;
};

} // namespace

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
    TrelkPDFAppDelegate delegate(workspace, &window);
    QObject::connect(&instance, &SingleInstance::filesReceived, &delegate, &TrelkPDFAppDelegate::openFiles);
    delegate.openFiles(files);

    std::unique_ptr<StateReporter> reporter;
    if (const QString path = qEnvironmentVariable(stateReportVariable); !path.isEmpty())
        reporter = std::make_unique<StateReporter>(path, workspace, &window, &delegate);

    // The program ends with its window, whatever other window (the guide) is still open.
    QObject::connect(&window, &TrelkPDFMainWindow::closed, &application, &QApplication::quit, Qt::QueuedConnection);
    window.show();
    QTimer::singleShot(0, &delegate, &TrelkPDFAppDelegate::applicationDidFinishLaunching);
    const int code = application.exec();
    reporter.reset();
    return code;
}

} // namespace trelk::TrelkPDFApp
