#include "App/SingleInstance.h"
#include "App/TrelkPDFApp.h"
#include "App/TrelkPDFAppDelegate.h"

#include "Sheets/QuickGuideWindow.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// The real program in a folder of its own: its own runtime folder (so its own single-instance
// socket), its own settings and a state report to read.
class ProgramUnderTest {
public:
    explicit ProgramUnderTest(bool hideGuide = false)
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(m_folder.path()).mkpath(QStringLiteral("config/TrelkPDF"));
        if (hideGuide) {
            QFile settings(m_folder.filePath(QStringLiteral("config/TrelkPDF/TrelkPDF.conf")));
            if (settings.open(QIODevice::WriteOnly))
                settings.write("[General]\nTrelkPDF.hideQuickGuideOnStartup=true\n");
        }
    }
    ~ProgramUnderTest()
    {
        for (QProcess* process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
            delete process;
        }
    }

    QString runtime() const { return m_folder.filePath(QStringLiteral("runtime")); }
    QString path(const QString& name) const { return m_folder.filePath(name); }

    QProcess* launch(const QStringList& arguments)
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(TrelkPDFApp::stateReportVariable), path(QStringLiteral("state.json")));
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(m_folder.path());
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(TRELK_PROGRAM_PATH), arguments);
        m_processes.append(process);
        return process;
    }

    QJsonObject state() const
    {
        QFile file(m_folder.filePath(QStringLiteral("state.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Waits (up to a generous deadline, for a busy machine) until the report satisfies `condition`.
    QJsonObject waitForState(const std::function<bool(const QJsonObject&)>& condition) const
    {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            const QJsonObject current = state();
            if (!current.isEmpty() && condition(current))
                return current;
            QTest::qWait(50);
        }
        return state();
    }

    static QStringList tabs(const QJsonObject& state)
    {
        QStringList names;
        for (const QJsonValue& value : state.value(QStringLiteral("tabs")).toArray())
            names.append(value.toString());
        return names;
    }

private:
    QTemporaryDir m_folder;
    QList<QProcess*> m_processes;
};

bool launched(const QJsonObject& state)
{
    return state.value(QStringLiteral("launchFinished")).toBool();
}

} // namespace

TEST(Launch, OpensTheWindowWithTheStarterAndShowsTheGuide)
{
    ProgramUnderTest program;
    QProcess* process = program.launch({});
    const QJsonObject state = program.waitForState(
        [](const QJsonObject& s) { return launched(s) && s.value(QStringLiteral("guideVisible")).toBool(); });
    EXPECT_EQ(process->state(), QProcess::Running);
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), QStringLiteral("TrelkPDF"));
    EXPECT_TRUE(state.value(QStringLiteral("windowVisible")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("windowWidth")).toInt(), 1340);
    EXPECT_EQ(state.value(QStringLiteral("windowHeight")).toInt(), 860);
    EXPECT_TRUE(state.value(QStringLiteral("guideVisible")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("guideTitle")).toString(), QStringLiteral("TrelkPDF Quick-Start & Features Guide"));
}

TEST(Launch, TheSettingKeepsTheGuideAway)
{
    ProgramUnderTest program(true);
    program.launch({});
    const QJsonObject state = program.waitForState(launched);
    EXPECT_TRUE(launched(state));
    EXPECT_FALSE(state.value(QStringLiteral("guideScheduled")).toBool());
    EXPECT_FALSE(state.value(QStringLiteral("guideVisible")).toBool());
}

TEST(Launch, FilesOpenInOrderAndASecondLaunchHandsItsFileToTheFirst)
{
    ProgramUnderTest program(true);
    writeDocument(program.path(QStringLiteral("first.pdf")), *TestDocuments::numberedDocument(2));
    writeDocument(program.path(QStringLiteral("second.pdf")), *TestDocuments::numberedDocument(3));
    writeDocument(program.path(QStringLiteral("third.pdf")), *TestDocuments::numberedDocument(1));
    // Relative paths are taken from the launch's own folder.
    QProcess* first = program.launch({QStringLiteral("first.pdf"), program.path(QStringLiteral("second.pdf"))});
    QJsonObject state = program.waitForState([](const QJsonObject& s) { return launched(s) && ProgramUnderTest::tabs(s).size() == 2; });
    EXPECT_EQ(ProgramUnderTest::tabs(state), (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}));

    QProcess* second = program.launch({program.path(QStringLiteral("third.pdf"))});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    state = program.waitForState([](const QJsonObject& s) { return ProgramUnderTest::tabs(s).size() == 3; });
    EXPECT_EQ(ProgramUnderTest::tabs(state),
              (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf"), QStringLiteral("third.pdf")}));
    EXPECT_EQ(state.value(QStringLiteral("active")).toString(), QStringLiteral("third.pdf"));

    // A launch without files only brings the running program forward.
    QProcess* third = program.launch({});
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(ProgramUnderTest::tabs(program.state()).size(), 3);
}

TEST(Launch, ADamagedFileOpensWithEveryPageAndAFileThatIsNoPDFSaysWhy)
{
    ProgramUnderTest program(true);
    const QString looped = writeFile(program.path(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(30));
    const QString letter = writeFile(program.path(QStringLiteral("letter.pdf")), "Dear reader,\nthis is a letter.\n");
    program.launch({looped, letter});
    const QJsonObject state = program.waitForState(
        [](const QJsonObject& s) { return launched(s) && !s.value(QStringLiteral("alert")).toString().isEmpty(); });
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("looped.pdf")});
    EXPECT_EQ(state.value(QStringLiteral("pageCounts")).toArray(), QJsonArray{30});
    EXPECT_EQ(state.value(QStringLiteral("alert")).toString(), QStringLiteral("Could not open PDF file: letter.pdf. It is not a PDF file."));
}

TEST(Launch, ArgumentsBecomeAbsoluteLocalFiles)
{
    const QString here = QDir::currentPath();
    struct Case {
        QStringList arguments;
        QStringList files;
    };
    const Case cases[] = {
        {{"TrelkPDF"}, {}},
        {{"TrelkPDF", "a.pdf", "/tmp/b.png"}, {QDir(here).filePath("a.pdf"), "/tmp/b.png"}},
        {{"TrelkPDF", "--some-option", "file:///tmp/c%20d.pdf"}, {"/tmp/c d.pdf"}},
        {{"TrelkPDF", "https://example.com/remote.pdf"}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrelkPDFApp::filesFromArguments(c.arguments), c.files) << c.arguments.join(' ').toStdString();
}

TEST(Launch, FilesHandedOverBeforeLaunchingWaitAndOpenInOneRequest)
{
    WindowFixture fixture;
    QWidget window;
    TrelkPDFAppDelegate delegate(fixture.workspace.workspace.get(), &window);
    const QString a = writeDocument(fixture.workspace.path(QStringLiteral("a.pdf")), *TestDocuments::numberedDocument(1));
    const QString b = writeDocument(fixture.workspace.path(QStringLiteral("b.pdf")), *TestDocuments::numberedDocument(1));
    delegate.openFiles({a});
    delegate.openFiles({b});
    EXPECT_EQ(delegate.pendingFiles(), (QStringList{a, b}));
    EXPECT_EQ(fixture.workspace.tabNames(), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.pendingFiles().isEmpty());
    // One request: the first PDF replaces the clean starter.
    EXPECT_EQ(fixture.workspace.tabNames(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    const QString c = writeDocument(fixture.workspace.path(QStringLiteral("c.pdf")), *TestDocuments::numberedDocument(1));
    delegate.openFiles({c});
    EXPECT_EQ(fixture.workspace.tabNames().size(), 3);
    // The guide was scheduled or not by the setting; either way nothing waits.
    QTest::qWait(TrelkPDFAppDelegate::quickGuideDelayMilliseconds + 100);
    if (QWidget* guide = QuickGuideWindowController::shared().window())
        guide->close();
}

TEST(Launch, TheInstanceSocketIsForItsUserOnly)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        SingleInstance instance;
        ASSERT_TRUE(instance.listen());
        EXPECT_TRUE(instance.socketPath().startsWith(runtime.path()));
        const QFileInfo socket(instance.socketPath());
        EXPECT_TRUE(socket.exists());
        EXPECT_FALSE(socket.permission(QFileDevice::ReadGroup | QFileDevice::WriteGroup));
        EXPECT_FALSE(socket.permission(QFileDevice::ReadOther | QFileDevice::WriteOther));
    }
    if (previous.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", previous);
}

TEST(Launch, DesktopEntryOpensPDFsAndImagesWithTheProgram)
{
    QFile file(QStringLiteral(TRELK_DESKTOP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.front(), QStringLiteral("[Desktop Entry]"));
    QMap<QString, QString> entry;
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("TrelkPDF"));
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("TrelkPDF %F"));
    EXPECT_FALSE(entry.value(QStringLiteral("Icon")).isEmpty());
    const QStringList mimeTypes = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type : {"application/pdf", "image/png", "image/jpeg", "image/heic", "image/tiff"})
        EXPECT_TRUE(mimeTypes.contains(QString::fromLatin1(type))) << type;
}

TEST(Launch, TheGuideDoesNotHideTheAlertAboutAFileThatDidNotOpen)
{
    const bool guideWasShown = QuickGuidePreferences::shouldShowOnLaunch();
    QuickGuidePreferences::setHideOnStartup(false);
    {
        WindowFixture fixture;
        fixture.show();
        TrelkPDFAppDelegate delegate(fixture.workspace.workspace.get(), fixture.window.get());
        QSignalSpy guideShown(&delegate, &TrelkPDFAppDelegate::quickGuideShown);
        delegate.openFiles({writeFile(fixture.workspace.path(QStringLiteral("broken.pdf")), "%PDF-1.7\nnothing else")});
        delegate.applicationDidFinishLaunching();
        QMessageBox* alert = fixture.window->workspaceView()->alertBox();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Could not open PDF file: broken.pdf. The file is damaged and could not be repaired "
                                                "(the PDF engine reports: no objects found)."));
        ASSERT_TRUE(guideShown.wait(5000));
        QWidget* guide = QuickGuideWindowController::shared().window();
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(guide->isVisible());
        EXPECT_TRUE(alert->isVisible());
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), alert);
        guide->close();
    }
    QuickGuidePreferences::setHideOnStartup(!guideWasShown);
}
