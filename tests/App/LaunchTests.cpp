/*
 * Tests of launching and early use. Most tests start the real program binary in a temporary folder
 * of its own, point its runtime, data and config folders and its JSON state report there through
 * environment variables, and poll that report until a condition holds. Opening files, handing a
 * second launch's files to the first over the single-instance socket, alerts, the quick guide and
 * the memory budget are checked that way. A few tests call TrelkPDFApp, TrelkPDFAppDelegate or
 * SingleInstance directly in this process. Tests needing real input start an Xvfb display,
 * optionally managed by openbox, drive it with xdotool using screen positions and X window ids
 * taken from the report, and skip when those tools are missing.
 */
#include "App/SingleInstance.h"
#include "App/TrelkPDFApp.h"
#include "App/TrelkPDFAppDelegate.h"
#include "Memory/MemoryBudget.h"

#include "Annotations/TrelkSignatureAnnotation.h"
#include "Models/SignatureVaultStore.h"

#include "Sheets/QuickGuideWindow.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/TestDocuments.h"
#include "Sheets/SheetTestSupport.h"
#include "Support/TestPDFs.h"
#include "Window/WindowTestSupport.h"
#include "Window/TrelkPDFMainWindow.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <functional>
#include <map>
#include <optional>
#include <unistd.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The real program in a folder of its own: its own runtime folder (so its own single-instance
// socket), its own settings and a state report to read.
class ProgramUnderTest {
public:
    // Creates the runtime folder restricted to its owner, as the XDG base directory rules require,
    // and the folder that holds the settings file. With `hideGuide`, a settings file that turns
    // the quick guide off is written before any launch reads it.
    explicit ProgramUnderTest(bool hideGuide = false)
    {
        QDir(m_folder.path()).mkpath(QStringLiteral("runtime"));
        // Read, write and execute for the owner only, i.e. mode 0700.
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QDir(m_folder.path()).mkpath(QStringLiteral("config/TrelkPDF"));
        if (hideGuide) {
            QFile settings(m_folder.filePath(QStringLiteral("config/TrelkPDF/TrelkPDF.conf")));
            if (settings.open(QIODevice::WriteOnly))
                settings.write("[General]\nTrelkPDF.hideQuickGuideOnStartup=true\n");
        }
    }
    // Every launched process is owned here: one still running is killed and given up to 10 s to
    // end before it is deleted, so no program outlives its temporary folder.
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
    QString dataHome() const { return m_folder.filePath(QStringLiteral("data")); }
    // Paths inside the private folder, which is also the working directory of every launch, so
    // relative file arguments resolve against it.
    QString path(const QString& name) const { return m_folder.filePath(name); }

    // On `display` (an X display name) the program takes real mouse and keyboard input; without
    // one it runs offscreen. `extraEnvironment` is set last; the memory budget's variable is unset
    // unless it names it.
    QProcess* launch(const QStringList& arguments, const QString& display = {},
                     const std::map<QString, QString>& extraEnvironment = {})
    {
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A budget set in the tester's own environment would change what the program reports, so
        // it is removed; extraEnvironment can add it back.
        environment.remove(QString::fromLatin1(MemoryBudget::environmentVariable));
        if (display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        // All three XDG folders are redirected, so settings, stored signatures and the
        // single-instance socket belong to this object. Programs started by two different
        // ProgramUnderTest objects never find each other.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        // The program writes its state report to this path; state() and waitForState() read it.
        environment.insert(QString::fromLatin1(TrelkPDFApp::stateReportVariable), path(QStringLiteral("state.json")));
        for (const auto& [name, value] : extraEnvironment)
            environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(m_folder.path());
        // The program's standard error appears in the test output; its standard output stays in
        // the process object and is not read.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Started without waiting; callers wait on the report or on the process finishing instead.
        process->start(QStringLiteral(TRELK_PROGRAM_PATH), arguments);
        m_processes.append(process);
        return process;
    }

    // Empty when the report does not exist yet or does not parse, as when it is read mid-write:
    // fromJson then gives a null document, whose object() is empty.
    QJsonObject state() const
    {
        QFile file(m_folder.filePath(QStringLiteral("state.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Waits (up to a generous deadline, for a busy machine) until the report satisfies `condition`.
    QJsonObject waitForState(const std::function<bool(const QJsonObject&)>& condition, int timeoutMs = 60000) const
    {
        // Polls every 50 ms, and qWait keeps this process's event loop running between reads. On
        // timeout the last report is returned anyway, so the caller's expectations fail showing
        // what the program last said.
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            const QJsonObject current = state();
            if (!current.isEmpty() && condition(current))
                return current;
            QTest::qWait(50);
        }
        return state();
    }

    // The tab names in the report's order; an absent or non-array value gives an empty list.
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

// True once the report's launchFinished flag is set; an empty report counts as not launched.
bool launched(const QJsonObject& state)
{
    return state.value(QStringLiteral("launchFinished")).toBool();
}

// An X display of its own (Xvfb), on which the program takes real input sent with xdotool; with
// `windowManager`, managed by openbox as a desktop is (frames, placement, focus), and unavailable
// without it.
class VirtualDisplay {
public:
    // When a needed tool is missing or the server gives no number, m_name stays empty and
    // isAvailable() is false, which the tests turn into a skip.
    explicit VirtualDisplay(const QString& screen = QStringLiteral("1600x1000x24"), bool windowManager = false)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
            || (windowManager
                && (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
                    || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())))
            return;
        // The server picks a free display and writes its number on its standard output.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(10000))
            return;
        QDeadlineTimer deadline(30000);
        // Waits up to 30 s for the number line, stopping early if the server exits; a server that
        // exits without printing leaves an empty number.
        while (!deadline.hasExpired() && !m_server.canReadLine() && m_server.state() == QProcess::Running)
            m_server.waitForReadyRead(200);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        // A display number n becomes the display name ":n"; for example, 3 gives ":3".
        m_name = QStringLiteral(":") + QString::fromLatin1(number);
        // A requested window manager that does not come up makes the whole display unavailable
        // rather than leaving it unmanaged, since the tests that ask for one depend on its framing
        // and focus.
        if (windowManager && !startWindowManager())
            m_name.clear();
    }
    // The window manager, a client of the server, is stopped first. Each process is asked to
    // terminate, killed if still running after 5 s, and then waited on again.
    ~VirtualDisplay()
    {
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            if (!m_windowManager.waitForFinished(5000))
                m_windowManager.kill();
            m_windowManager.waitForFinished(5000);
        }
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    bool isAvailable() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }

    // Runs one xdotool command line (commands may be chained) on this display; gives what it printed.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        // A command that hangs is killed after 15 s; any output printed before that is still
        // returned.
        if (!tool.waitForFinished(15000))
            tool.kill();
        tool.waitForFinished(5000);
        // Trimmed, so an id printed with a trailing newline compares equal to the one in the
        // report; several ids stay separated by newlines.
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    void focus(const QString& windowId) const { xdotool({QStringLiteral("windowfocus"), windowId}); }
    // Focuses the window before the batch and pauses 150 ms after each key, so each key is handled
    // before the next one arrives.
    void keys(const QString& windowId, const QStringList& keys) const
    {
        focus(windowId);
        for (const QString& key : keys) {
            xdotool({QStringLiteral("key"), key});
            QTest::qWait(150);
        }
    }
    // Coordinates are screen pixels, rounded; the pause between moving and clicking lets the
    // pointer's arrival be handled before the press.
    void click(const QPointF& point) const
    {
        xdotool({QStringLiteral("mousemove"), QString::number(qRound(point.x())), QString::number(qRound(point.y())),
                 QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("1")});
    }
    // Presses at `from`, moves there through a few steps and releases at `to`.
    void drag(const QPointF& from, const QPointF& to) const
    {
        QStringList arguments{QStringLiteral("mousemove"), QString::number(qRound(from.x())), QString::number(qRound(from.y())),
                              QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mousedown"), QStringLiteral("1")};
        // Five intermediate moves, 50 ms apart: from (100, 50) to (500, 50) the pointer passes x
        // 180, 260, 340, 420 and 500, so the program sees a drag with movement rather than a
        // single jump.
        for (int step = 1; step <= 5; ++step) {
            const QPointF at = from + (to - from) * step / 5.0;
            arguments += {QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("mousemove"), QString::number(qRound(at.x())),
                          QString::number(qRound(at.y()))};
        }
        arguments += {QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("mouseup"), QStringLiteral("1")};
        xdotool(arguments);
    }

private:
    // The system environment with DISPLAY pointed at this server, for processes started on it.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_name);
        return environment;
    }
    // Starts openbox and waits until it manages the display (it names itself on the root window).
    bool startWindowManager()
    {
        m_windowManager.setProcessEnvironment(environment());
        // --sm-disable stops openbox from connecting to a session manager.
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_windowManager.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_windowManager.state() == QProcess::Running) {
            QProcess probe;
            probe.setProcessEnvironment(environment());
            // Once the manager has set _NET_SUPPORTING_WM_CHECK on the root window, xprop prints a
            // line naming a window id; until then the output lacks it. The check repeats every 100
            // ms for up to 30 s, or until openbox exits.
            probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            probe.waitForFinished(5000);
            if (probe.readAllStandardOutput().contains("window id"))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    QProcess m_server;
    QProcess m_windowManager;
    QString m_name;
};

// What the report says of the active tab.
QJsonObject activeTab(const QJsonObject& state)
{
    return state.value(QStringLiteral("activeTab")).toObject();
}

// A button the report lists under "buttons", keyed by its text, with its centre on screen (x, y)
// and the X window it is in (window); an unknown name gives an empty object.
QJsonObject button(const QJsonObject& state, const QString& name)
{
    return state.value(QStringLiteral("buttons")).toObject().value(name).toObject();
}

// (0, 0) when the button is not in the report, so callers wait for it to appear before clicking.
QPointF buttonCentre(const QJsonObject& state, const QString& name)
{
    const QJsonObject found = button(state, name);
    return QPointF(found.value(QStringLiteral("x")).toDouble(), found.value(QStringLiteral("y")).toDouble());
}

// Missing fields read as 0, so a missing object gives an empty rectangle at the origin.
QRectF rectOf(const QJsonObject& object)
{
    return QRectF(object.value(QStringLiteral("x")).toDouble(), object.value(QStringLiteral("y")).toDouble(),
                  object.value(QStringLiteral("width")).toDouble(), object.value(QStringLiteral("height")).toDouble());
}

// Entries that are not numbers read as 0; a non-array value gives an empty list.
std::vector<int> intList(const QJsonValue& value)
{
    std::vector<int> list;
    for (const QJsonValue& entry : value.toArray())
        list.push_back(entry.toInt());
    return list;
}

QString windowId(const QJsonObject& state)
{
    return state.value(QStringLiteral("windowId")).toString();
}

// One value from the active tab's pageView object; 0 when any level is missing.
int pageViewValue(const QJsonObject& state, const char* key)
{
    return activeTab(state).value(QStringLiteral("pageView")).toObject().value(QString::fromLatin1(key)).toInt();
}

// Whether the process has a library whose file name starts with `name` mapped.
bool hasLibraryLoaded(const QProcess& process, const std::string& name)
{
    // Read line by line: the file claims a size of zero.
    std::ifstream maps("/proc/" + std::to_string(process.processId()) + "/maps");
    // Each line of /proc/<pid>/maps ends with the mapped file's path. Searching for '/' followed
    // by the name anchors the match at the start of a file name, so "libtesseract.so" also matches
    // a versioned file such as libtesseract.so.5. An ended process leaves nothing to read, which
    // gives false.
    for (std::string line; std::getline(maps, line);) {
        if (line.find('/' + name) != std::string::npos)
            return true;
    }
    return false;
}

// Starts the program on the display with `pageCount` numbered pages in `name`, and waits until the
// page view has drawn them.
QJsonObject launchWithNumberedPages(ProgramUnderTest& program, const VirtualDisplay& display, const QString& name, int pageCount)
{
    // The numbered document is written into the program's folder first, and its path is the only
    // argument.
    program.launch({writeDocument(program.path(name), *TestDocuments::numberedDocument(pageCount))}, display.name());
    return program.waitForState([](const QJsonObject& s) { return launched(s) && pageViewValue(s, "drawnPages") > 0; });
}

} // namespace

// Started without hideGuide, so the guide's showing depends only on the program's default.
TEST(Launch, OpensTheWindowWithTheStarterAndShowsTheGuide)
{
    ProgramUnderTest program;
    // No file arguments, so the window opens with the starter document as its only tab.
    QProcess* process = program.launch({});
    const QJsonObject state = program.waitForState(
        [](const QJsonObject& s) { return launched(s) && s.value(QStringLiteral("guideVisible")).toBool(); });
    EXPECT_EQ(process->state(), QProcess::Running);
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    EXPECT_EQ(state.value(QStringLiteral("windowTitle")).toString(), QStringLiteral("TrelkPDF"));
    EXPECT_TRUE(state.value(QStringLiteral("windowVisible")).toBool());
    // 1340 x 860 where the screen has room for it; smaller otherwise (the window on a small screen
    // has a test of its own).
    const QRectF screen = rectOf(state.value(QStringLiteral("screenAvailable")).toObject());
    ASSERT_FALSE(screen.isEmpty());
    const int width = state.value(QStringLiteral("windowWidth")).toInt();
    const int height = state.value(QStringLiteral("windowHeight")).toInt();
    if (screen.width() >= 1340 && screen.height() >= 860) {
        EXPECT_EQ(width, 1340);
        EXPECT_EQ(height, 860);
    } else {
        EXPECT_LE(width, 1340);
        EXPECT_LE(height, 860);
    }
    EXPECT_TRUE(state.value(QStringLiteral("guideVisible")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("guideTitle")).toString(), QStringLiteral("TrelkPDF Quick-Start & Features Guide"));
}

// The memory budget the program runs with, from its environment; what is not a whole number of
// megabytes leaves the default.
TEST(Launch, TheMemoryBudgetComesFromTheEnvironment)
{
    // The expected default is the budget function applied to this machine's physical memory (page
    // count × page size) and given in megabytes; the program runs on the same machine.
    const qint64 defaultMegabytes = MemoryBudget::defaultLimit(qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE))
                                    / MemoryBudget::megabyte;
    // "300" is taken as given, "8" is raised to the minimum, and text or a negative number leaves
    // the default.
    const struct {
        std::optional<QString> value;
        qint64 megabytes;
    } cases[] = {
        {std::nullopt, defaultMegabytes},
        {QStringLiteral("300"), 300},
        {QStringLiteral("8"), MemoryBudget::minimumMegabytes},
        {QStringLiteral("lots"), defaultMegabytes},
        {QStringLiteral("-1"), defaultMegabytes},
    };
    for (const auto& c : cases) {
        // A fresh program per case, so each launch is a first instance with its own budget rather
        // than a handover to the previous one.
        ProgramUnderTest program(true);
        std::map<QString, QString> environment;
        if (c.value)
            environment[QString::fromLatin1(MemoryBudget::environmentVariable)] = *c.value;
        program.launch({}, {}, environment);
        const QJsonObject state = program.waitForState(launched);
        EXPECT_EQ(state.value(QStringLiteral("memoryBudgetMB")).toInteger(), c.megabytes)
            << c.value.value_or(QStringLiteral("unset")).toStdString();
    }
}

TEST(Launch, TheSettingKeepsTheGuideAway)
{
    ProgramUnderTest program(true);
    program.launch({});
    const QJsonObject state = program.waitForState(launched);
    EXPECT_TRUE(launched(state));
    // guideScheduled false means the guide's delayed showing was never set up, not merely not
    // shown yet.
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
    // Also waits for both tabs, not just launchFinished, so the tab check below runs only once the
    // second file has opened.
    QJsonObject state = program.waitForState([](const QJsonObject& s) { return launched(s) && ProgramUnderTest::tabs(s).size() == 2; });
    EXPECT_EQ(ProgramUnderTest::tabs(state), (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}));

    // Same runtime folder, so this second launch finds the first's single-instance socket, hands
    // over its file and exits with code 0 instead of opening a window.
    QProcess* second = program.launch({program.path(QStringLiteral("third.pdf"))});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    state = program.waitForState([](const QJsonObject& s) { return ProgramUnderTest::tabs(s).size() == 3; });
    EXPECT_EQ(ProgramUnderTest::tabs(state),
              (QStringList{QStringLiteral("first.pdf"), QStringLiteral("second.pdf"), QStringLiteral("third.pdf")}));
    // The handed-over file is appended after the existing tabs and becomes the active one.
    EXPECT_EQ(state.value(QStringLiteral("active")).toString(), QStringLiteral("third.pdf"));

    // A launch without files only brings the running program forward.
    QProcess* third = program.launch({});
    ASSERT_TRUE(third->waitForFinished(60000));
    EXPECT_EQ(third->exitCode(), 0);
    // The first program keeps running through both handovers, and the empty launch adds no tab.
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(ProgramUnderTest::tabs(program.state()).size(), 3);
}

// A gigabyte with a PDF header and nothing else (a sparse file: no disk space): the engine reads all
// of it looking for objects before it gives up, which takes seconds.
TEST(Launch, TheWindowShowsBeforeALargeFileHasBeenReadAndAFileThatFailsLeavesNoTab)
{
    ProgramUnderTest program(true);
    QFile file(program.path(QStringLiteral("huge.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.7\n");
    // resize extends the file to 2^30 = 1,073,741,824 bytes after the nine-byte header; the rest
    // reads as zeros.
    ASSERT_TRUE(file.resize(qint64(1) << 30));
    file.close();

    program.launch({program.path(QStringLiteral("huge.pdf"))});
    // Waits for the window and the tab rather than launchFinished, because both appear while the
    // file is still being read.
    QJsonObject state = program.waitForState([&](const QJsonObject& s) {
        return s.value(QStringLiteral("windowVisible")).toBool() && ProgramUnderTest::tabs(s) == QStringList{QStringLiteral("huge.pdf")};
    });
    EXPECT_TRUE(state.value(QStringLiteral("windowVisible")).toBool());
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("huge.pdf")});
    // Caught mid-read: the tab reports the reading state and shows an opening panel naming the
    // file.
    EXPECT_EQ(activeTab(state).value(QStringLiteral("loading")).toString(), QStringLiteral("reading"));
    EXPECT_TRUE(activeTab(state).value(QStringLiteral("openingPanelVisible")).toBool());
    EXPECT_TRUE(activeTab(state).value(QStringLiteral("openingPanelText")).toString().startsWith(QStringLiteral("Opening huge.pdf")));

    // It does not count: the alert says why, and the starter it took the place of is back.
    state = program.waitForState(
        [&](const QJsonObject& s) {
            // The wait allows up to 180 s, since reading the whole gigabyte can take long on a
            // slow machine; it ends when an alert is shown and the only tab is the starter again.
            return !s.value(QStringLiteral("alert")).toString().isEmpty()
                   && ProgramUnderTest::tabs(s) == QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")};
        },
        180000);
    EXPECT_EQ(state.value(QStringLiteral("alert")).toString(), QStringLiteral("Could not open PDF file: huge.pdf"));
    EXPECT_FALSE(state.value(QStringLiteral("alertInformativeText")).toString().isEmpty());
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    // The restored starter is fully loaded and no opening panel is left over.
    EXPECT_EQ(activeTab(state).value(QStringLiteral("loading")).toString(), QStringLiteral("loaded"));
    EXPECT_FALSE(activeTab(state).value(QStringLiteral("openingPanelVisible")).toBool());
}

// A file that is no PDF named first, a damaged one after it: the damaged one opens repaired with
// every page, in the place of the starter; the other leaves no tab, and the alert says why.
TEST(Launch, ADamagedFileOpensWithEveryPageAndAFileThatIsNoPDFSaysWhy)
{
    ProgramUnderTest program(true);
    // A damaged 30-page file; the repaired open must still find all 30 pages.
    const QString looped = writeFile(program.path(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(30));
    const QString letter = writeFile(program.path(QStringLiteral("letter.pdf")), "Dear reader,\nthis is a letter.\n");
    // The letter is named first, so its failure must not stop the damaged file after it from
    // opening.
    program.launch({letter, looped});
    const QJsonObject state = program.waitForState([](const QJsonObject& s) {
        return launched(s) && !s.value(QStringLiteral("alert")).toString().isEmpty()
               && ProgramUnderTest::tabs(s) == QStringList{QStringLiteral("looped.pdf")}
               && s.value(QStringLiteral("pageCounts")).toArray().first().toInt() == 30;
    });
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("looped.pdf")});
    EXPECT_EQ(state.value(QStringLiteral("pageCounts")).toArray().first().toInt(), 30);
    EXPECT_EQ(state.value(QStringLiteral("alert")).toString(), QStringLiteral("Could not open PDF file: letter.pdf"));
    EXPECT_EQ(state.value(QStringLiteral("alertInformativeText")).toString(), QStringLiteral("It is not a PDF file."));
    EXPECT_EQ(state.value(QStringLiteral("active")).toString(), QStringLiteral("looped.pdf"));
}

TEST(Launch, AFolderOnTheCommandLineIsSaidToBeOne)
{
    ProgramUnderTest program(true);
    ASSERT_TRUE(QDir().mkpath(program.path(QStringLiteral("Reports"))));
    // Named as a shell completes it, with a slash at the end.
    program.launch({QStringLiteral("Reports/")});
    const QJsonObject state = program.waitForState(
        [](const QJsonObject& s) { return launched(s) && !s.value(QStringLiteral("alert")).toString().isEmpty(); });
    // The alert names the folder without the trailing slash the shell added.
    EXPECT_EQ(state.value(QStringLiteral("alert")).toString(), QStringLiteral("Could not open Reports."));
    EXPECT_EQ(state.value(QStringLiteral("alertInformativeText")).toString(), QStringLiteral("It is a folder, not a file."));
    EXPECT_EQ(ProgramUnderTest::tabs(state), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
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
    // The first argument is the program's own name and is skipped. Relative names become absolute
    // against the current folder, and options starting with "--" are dropped. A file URL becomes
    // its decoded local path (%20 becomes a space), and a remote URL is dropped. Image files pass
    // through as well as PDFs.
    for (const Case& c : cases)
        EXPECT_EQ(TrelkPDFApp::filesFromArguments(c.arguments), c.files) << c.arguments.join(' ').toStdString();
}

TEST(Launch, FilesHandedOverBeforeLaunchingWaitAndOpenInOneRequest)
{
    // In-process: the delegate works on the fixture's workspace, with a plain QWidget as its
    // window.
    WindowFixture fixture;
    QWidget window;
    TrelkPDFAppDelegate delegate(fixture.workspace.workspace.get(), &window);
    const QString a = writeDocument(fixture.workspace.path(QStringLiteral("a.pdf")), *TestDocuments::numberedDocument(1));
    const QString b = writeDocument(fixture.workspace.path(QStringLiteral("b.pdf")), *TestDocuments::numberedDocument(1));
    // Before applicationDidFinishLaunching the files are only queued, in arrival order, and the
    // workspace still shows the starter.
    delegate.openFiles({a});
    delegate.openFiles({b});
    EXPECT_EQ(delegate.pendingFiles(), (QStringList{a, b}));
    EXPECT_EQ(fixture.workspace.tabNames(), QStringList{QStringLiteral("Welcome to TrelkPDF.pdf")});
    // Finishing the launch empties the queue and opens every queued file.
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.pendingFiles().isEmpty());
    // One request: the first PDF replaces the clean starter.
    EXPECT_EQ(fixture.workspace.tabNames(), (QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}));
    const QString c = writeDocument(fixture.workspace.path(QStringLiteral("c.pdf")), *TestDocuments::numberedDocument(1));
    // After launch, openFiles opens the file at once, adding a third tab.
    delegate.openFiles({c});
    EXPECT_EQ(fixture.workspace.tabNames().size(), 3);
    // The guide was scheduled or not by the setting; either way nothing waits.
    QTest::qWait(TrelkPDFAppDelegate::quickGuideDelayMilliseconds + 100);
    // The guide controller is shared across tests, so a guide this test caused is closed before
    // the next test runs.
    if (QWidget* guide = QuickGuideWindowController::shared().window())
        guide->close();
}

TEST(Launch, TheInstanceSocketIsForItsUserOnly)
{
    // The socket is created under XDG_RUNTIME_DIR. The variable points at an owner-only temporary
    // folder for this test and is then restored, or unset if it was unset before.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    {
        // The inner scope ends the instance before the environment is restored and the temporary
        // folder removed.
        SingleInstance instance;
        ASSERT_TRUE(instance.listen());
        EXPECT_TRUE(instance.socketPath().startsWith(runtime.path()));
        const QFileInfo socket(instance.socketPath());
        EXPECT_TRUE(socket.exists());
        // Group and others are checked for both read and write; only the owner's bits may be set.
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
    // TRELK_DESKTOP_FILE is the desktop entry's path, given at build time.
    QFile file(QStringLiteral(TRELK_DESKTOP_FILE));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.front(), QStringLiteral("[Desktop Entry]"));
    QMap<QString, QString> entry;
    // Each line is split at its first '='. Lines with no '=' or starting with one, such as the
    // group header, are skipped, and a repeated key keeps its last value.
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0)
            entry.insert(line.left(equals), line.mid(equals + 1));
    }
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(entry.value(QStringLiteral("Name")), QStringLiteral("TrelkPDF"));
    // %F asks the desktop to pass any number of selected local files, which filesFromArguments
    // then turns into absolute paths.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("TrelkPDF %F"));
    EXPECT_FALSE(entry.value(QStringLiteral("Icon")).isEmpty());
    // MimeType is a ';'-separated list that normally ends with ';', so empty parts are skipped.
    const QStringList mimeTypes = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const char* type : {"application/pdf", "image/png", "image/jpeg", "image/heic", "image/tiff"})
        EXPECT_TRUE(mimeTypes.contains(QString::fromLatin1(type))) << type;
}

TEST(Launch, TheGuideWaitsUntilTheAlertOrThePasswordQuestionIsAnswered)
{
    // The guide is forced to show on launch and the setting is put back at the end, so later tests
    // read it unchanged.
    const bool guideWasShown = QuickGuidePreferences::shouldShowOnLaunch();
    QuickGuidePreferences::setHideOnStartup(false);
    struct Case {
        const char* what;
        std::function<QString(const WindowFixture&)> file;
    };
    const Case cases[] = {
        {"a file that did not open",
         [](const WindowFixture& f) { return writeFile(f.workspace.path(QStringLiteral("broken.pdf")), "%PDF-1.7\nnothing else"); }},
        {"a locked file",
         [](const WindowFixture& f) {
             const QString path = f.workspace.path(QStringLiteral("locked.pdf"));
             lockedDocument(path, QStringLiteral("pw"), 2);
             return path;
         }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        // A guide left open by an earlier case or test would confuse the visibility checks, so it
        // is closed first.
        if (QWidget* guide = QuickGuideWindowController::shared().window())
            guide->close();
        WindowFixture fixture;
        fixture.show();
        TrelkPDFAppDelegate delegate(fixture.workspace.workspace.get(), fixture.window.get());
        QSignalSpy guideShown(&delegate, &TrelkPDFAppDelegate::quickGuideShown);
        delegate.openFiles({entry.file(fixture)});
        delegate.applicationDidFinishLaunching();
        // The file opens in the background; once that work is done, the broken file's alert or the
        // locked file's password question is the active modal dialog.
        fixture.workspace->waitForBackgroundWork();
        QApplication::processEvents();
        auto* question = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr) << "the alert or the password question is open";
        // Well past the guide's delay, the question is still the one in front.
        EXPECT_FALSE(guideShown.wait(TrelkPDFAppDelegate::quickGuideDelayMilliseconds + 400));
        QWidget* guide = QuickGuideWindowController::shared().window();
        // Having no guide window at all also passes.
        EXPECT_TRUE(!guide || !guide->isVisible());
        EXPECT_TRUE(question->isVisible());
        // Answered, the guide follows.
        question->reject();
        EXPECT_TRUE(guideShown.wait(5000));
        guide = QuickGuideWindowController::shared().window();
        ASSERT_NE(guide, nullptr);
        EXPECT_TRUE(guide->isVisible());
        guide->close();
    }
    // shouldShowOnLaunch and hide-on-startup are opposites, so the saved value is restored
    // negated.
    QuickGuidePreferences::setHideOnStartup(!guideWasShown);
}

// The launches below take real input on a display of their own, as a user gives it.

// The right password in the unlock sheet brings the pages on screen at once: the page view and the
// thumbnails draw them, for files qpdf encrypted with AES-256 and AES-128.
TEST(Launch, UnlockingDrawsThePagesAtOnce)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program(true);
    const QString plain = writeDocument(program.path(QStringLiteral("plain.pdf")), *TestDocuments::numberedDocument(3));
    const QStringList files{program.path(QStringLiteral("aes256.pdf")), program.path(QStringLiteral("aes128.pdf"))};
    // qpdf --encrypt takes the user password, the owner password and the key length; 256-bit keys
    // use AES already, while a 128-bit key needs --use-aes=y.
    const QStringList encryptions[] = {{QStringLiteral("256")}, {QStringLiteral("128"), QStringLiteral("--use-aes=y")}};
    for (size_t index = 0; index < files.size(); ++index) {
        int status = -1;
        // plain.pdf is encrypted into each target file; a non-zero status means qpdf failed, and
        // the test stops there.
        runTool(QStringLiteral("qpdf"), QStringList{QStringLiteral("--encrypt"), QStringLiteral("secret"), QStringLiteral("owner")}
                                            + encryptions[index] + QStringList{QStringLiteral("--"), plain, files[index]},
                &status);
        ASSERT_EQ(status, 0);
    }
    for (const QString& file : files) {
        // The trace names the file, so a failure tells the two encryptions apart.
        SCOPED_TRACE(QFileInfo(file).fileName().toStdString());
        // The first file starts the program, the second is handed to it.
        program.launch({file}, display.name());
        // Waits until the file is the active tab and the unlock sheet is on screen in an X window
        // of its own.
        QJsonObject state = program.waitForState([&](const QJsonObject& s) {
            return launched(s) && s.value(QStringLiteral("active")).toString() == QFileInfo(file).fileName()
                && button(s, QStringLiteral("Unlock PDF")).contains(QStringLiteral("window"));
        });
        ASSERT_TRUE(activeTab(state).value(QStringLiteral("locked")).toBool());
        // A locked tab shows no pages in the page view.
        EXPECT_EQ(activeTab(state).value(QStringLiteral("pageView")).toObject().value(QStringLiteral("pages")).toInt(), 0);
        const QString sheet = button(state, QStringLiteral("Unlock PDF")).value(QStringLiteral("window")).toString();
        // The keys go to the sheet once it has the keyboard.
        for (int attempt = 0; attempt < 20 && program.state().value(QStringLiteral("activeWindowId")).toString() != sheet; ++attempt) {
            // Without a window manager, focus may not take at once. Focusing is retried up to 20
            // times, each waiting 500 ms for the report to name the sheet as the active window.
            display.focus(sheet);
            program.waitForState([&](const QJsonObject& s) { return s.value(QStringLiteral("activeWindowId")).toString() == sheet; }, 500);
        }
        ASSERT_EQ(program.state().value(QStringLiteral("activeWindowId")).toString(), sheet);
        // Typed with 30 ms between characters into the sheet that now has the keyboard.
        display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("secret")});
        // Return is sent through keys(), which focuses the sheet again first.
        display.keys(sheet, {QStringLiteral("Return")});
        state = program.waitForState([](const QJsonObject& s) {
            const QJsonObject tab = activeTab(s);
            const QJsonObject view = tab.value(QStringLiteral("pageView")).toObject();
            // toBool(true) makes a missing locked value count as locked, so a partial report does
            // not end the wait early.
            return !tab.value(QStringLiteral("locked")).toBool(true) && view.value(QStringLiteral("drawnPages")).toInt() > 0
                && tab.value(QStringLiteral("strip")).toObject().value(QStringLiteral("thumbnails")).toInt() > 0;
        });
        const QJsonObject tab = activeTab(state);
        EXPECT_FALSE(tab.value(QStringLiteral("locked")).toBool(true));
        EXPECT_EQ(tab.value(QStringLiteral("pageView")).toObject().value(QStringLiteral("pages")).toInt(), 3);
        EXPECT_GT(tab.value(QStringLiteral("pageView")).toObject().value(QStringLiteral("drawnPages")).toInt(), 0);
        // The thumbnail strip has one cell per page, and at least one thumbnail has been drawn.
        EXPECT_EQ(tab.value(QStringLiteral("strip")).toObject().value(QStringLiteral("cells")).toInt(), 3);
        EXPECT_GT(tab.value(QStringLiteral("strip")).toObject().value(QStringLiteral("thumbnails")).toInt(), 0);
        EXPECT_EQ(tab.value(QStringLiteral("statusPageText")).toString(), QStringLiteral("Page 1 of 3"));
        // Unlocking alone does not mark the document as changed; a missing dirty value counts as
        // dirty here.
        EXPECT_FALSE(tab.value(QStringLiteral("dirty")).toBool(true));
    }
}

// In Single Page mode Page Down, the arrow keys and the wheel turn the page, the status bar and the
// strip follow, and Rotate turns the page shown.
TEST(Launch, InSinglePageModeTheCurrentPageIsThePageShown)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program(true);
    QJsonObject state = launchWithNumberedPages(program, display, QStringLiteral("six.pdf"), 6);
    // View menu, last item but one: Single Page.
    display.keys(windowId(state), {QStringLiteral("alt+v"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Return")});
    state = program.waitForState(
        [](const QJsonObject& s) { return activeTab(s).value(QStringLiteral("displayMode")).toString() == QStringLiteral("Single Page"); });
    ASSERT_EQ(activeTab(state).value(QStringLiteral("displayMode")).toString(), QStringLiteral("Single Page"));
    // The page view's place on screen, from the report; clicking its centre gives the view the
    // keyboard.
    const QRectF pageView = rectOf(activeTab(state).value(QStringLiteral("pageView")).toObject().value(QStringLiteral("screenRect")).toObject());
    display.click(pageView.center());

    const auto currentPage = [](const QJsonObject& s) { return activeTab(s).value(QStringLiteral("currentPage")).toInt(); };
    struct Turn {
        const char* name;
        std::function<void()> step;
    };
    // xdotool's key name Next is Page Down, and mouse button 5 is one downward wheel step in X.
    const Turn turns[] = {
        {"Page Down", [&] { display.xdotool({QStringLiteral("key"), QStringLiteral("Next")}); }},
        {"Right arrow", [&] { display.xdotool({QStringLiteral("key"), QStringLiteral("Right")}); }},
        {"Down arrow", [&] { display.xdotool({QStringLiteral("key"), QStringLiteral("Down")}); }},
        {"wheel", [&] { display.xdotool({QStringLiteral("mousemove"), QString::number(qRound(pageView.center().x())),
                                         QString::number(qRound(pageView.center().y())), QStringLiteral("click"), QStringLiteral("5")}); }},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.name);
        const int before = currentPage(program.state());
        // A single step may be lost, so it is repeated, up to 40 times with a 400 ms wait after
        // each, until the current page changes.
        for (int step = 0; step < 40 && currentPage(program.state()) == before; ++step) {
            turn.step();
            program.waitForState([&](const QJsonObject& s) { return currentPage(s) != before; }, 400);
        }
        // Then waits until the tab and the page view agree on the page, and the strip marks that
        // page alone.
        state = program.waitForState([&](const QJsonObject& s) {
            const QJsonObject tab = activeTab(s);
            return currentPage(s) != before && pageViewValue(s, "currentPage") == currentPage(s)
                && intList(tab.value(QStringLiteral("strip")).toObject().value(QStringLiteral("markedPages"))) == std::vector<int>{currentPage(s)};
        });
        const int shown = pageViewValue(state, "currentPage");
        // Each turn moves exactly one page forward. The current page counts from 0 and the status
        // bar from 1, hence shown + 1.
        EXPECT_EQ(shown, before + 1);
        EXPECT_EQ(currentPage(state), shown);
        EXPECT_EQ(intList(activeTab(state).value(QStringLiteral("selectedPages"))), std::vector<int>{shown});
        EXPECT_EQ(intList(activeTab(state).value(QStringLiteral("strip")).toObject().value(QStringLiteral("markedPages"))),
                  std::vector<int>{shown});
        EXPECT_EQ(activeTab(state).value(QStringLiteral("statusPageText")).toString(), QStringLiteral("Page %1 of 6").arg(shown + 1));
    }

    // Rotate Right turns the page shown, and only it.
    const int shown = currentPage(program.state());
    // Ctrl+Alt+R is Rotate Right.
    display.keys(windowId(state), {QStringLiteral("ctrl+alt+r")});
    state = program.waitForState([&](const QJsonObject& s) {
        // Rotations are listed per page index, in degrees.
        return intList(activeTab(s).value(QStringLiteral("pageRotations"))).at(static_cast<size_t>(shown)) == 90;
    });
    std::vector<int> expected(6, 0);
    expected[static_cast<size_t>(shown)] = 90;
    // All six rotations are compared, so a rotation of any other page fails the check.
    EXPECT_EQ(intList(activeTab(state).value(QStringLiteral("pageRotations"))), expected);
}

// After Duplicate and Undo, Delete Selected Page(s) removes the page shown, in the saved file too.
TEST(Launch, DeleteAfterDuplicateAndUndoRemovesThePageShown)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program(true);
    QJsonObject state = launchWithNumberedPages(program, display, QStringLiteral("six.pdf"), 6);
    const QString file = program.path(QStringLiteral("six.pdf"));
    const auto tabValue = [](const QJsonObject& s, const char* key) { return activeTab(s).value(QString::fromLatin1(key)); };
    // Two Next Page clicks from page 0 make index 2, the third page, current; each click is waited
    // for before the next.
    for (int page = 1; page <= 2; ++page) {
        display.click(buttonCentre(state, QStringLiteral("Next Page")));
        state = program.waitForState([&](const QJsonObject& s) { return tabValue(s, "currentPage").toInt() == page; });
    }
    display.click(buttonCentre(state, QStringLiteral("Duplicate Current Page")));
    // Duplicating inserts the copy after the current page and makes the copy current: index 3 of 7
    // pages.
    state = program.waitForState([&](const QJsonObject& s) { return tabValue(s, "pageCount").toInt() == 7; });
    ASSERT_EQ(tabValue(state, "currentPage").toInt(), 3);
    // Undo removes the copy and returns to index 2, which is the only page selected and marked in
    // the strip.
    display.keys(windowId(state), {QStringLiteral("ctrl+z")});
    state = program.waitForState([&](const QJsonObject& s) { return tabValue(s, "pageCount").toInt() == 6; });
    EXPECT_EQ(tabValue(state, "currentPage").toInt(), 2);
    EXPECT_EQ(intList(tabValue(state, "selectedPages")), std::vector<int>{2});
    EXPECT_EQ(intList(tabValue(state, "strip").toObject().value(QStringLiteral("markedPages"))), std::vector<int>{2});
    EXPECT_FALSE(state.value(QStringLiteral("dirtyTabs")).toArray().at(0).toBool(true)) << "undone back to the file as opened";

    // Deleting the selection, page index 2, leaves five pages; Ctrl+S saves them and clears the
    // dirty flag the next wait looks for.
    display.click(buttonCentre(state, QStringLiteral("Delete Selected Page(s)")));
    state = program.waitForState([&](const QJsonObject& s) { return tabValue(s, "pageCount").toInt() == 5; });
    display.keys(windowId(state), {QStringLiteral("ctrl+s")});
    program.waitForState([](const QJsonObject& s) { return !s.value(QStringLiteral("dirtyTabs")).toArray().at(0).toBool(true); });
    // The saved text lacks "Page 3", the page at index 2.
    EXPECT_EQ(TestDocuments::extractedText(file), QStringLiteral("Page 1 Page 2 Page 4 Page 5 Page 6"));
}

// A placed signature keeps its image's proportions through resizes, also after the smallest size
// squeezed it, and the saved file keeps them.
TEST(Launch, ASignatureKeepsItsImageProportionsWhenResized)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program(true);
    {
        // The vault the program will read, with one signature of a 400 × 100 image.
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        // The vault store finds its folder through XDG_DATA_HOME, so the variable points at the
        // program's data folder while the store is made and is then restored.
        qputenv("XDG_DATA_HOME", program.dataHome().toLocal8Bit());
        SignatureVaultStore vault(SignatureVaultStore::defaultStorageDirectory());
        if (previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previous);
        // 400 × 100 gives an aspect of 4 (width over height).
        QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::darkBlue);
        ASSERT_TRUE(vault.addSignature(QStringLiteral("Wide"), SignatureKind::signature, image));
    }
    QJsonObject state = launchWithNumberedPages(program, display, QStringLiteral("one.pdf"), 1);
    const QString file = program.path(QStringLiteral("one.pdf"));
    // Tools menu, last item: the vault; its Place button arms the signature tool.
    display.keys(windowId(state), {QStringLiteral("alt+t"), QStringLiteral("Up"), QStringLiteral("Return")});
    state = program.waitForState([](const QJsonObject& s) { return button(s, QStringLiteral("Place")).contains(QStringLiteral("x")); });
    display.click(buttonCentre(state, QStringLiteral("Place")));
    // A short pause, so the tool is armed before the click on the page.
    QTest::qWait(300);
    const QRectF pageView = rectOf(activeTab(state).value(QStringLiteral("pageView")).toObject().value(QStringLiteral("screenRect")).toObject());
    display.click(pageView.center());
    const auto mark = [](const QJsonObject& s) { return activeTab(s).value(QStringLiteral("selectedMark")).toObject(); };
    // A selected mark with resize-handle coordinates in the report means the signature has been
    // placed and selected.
    state = program.waitForState([&](const QJsonObject& s) { return mark(s).contains(QStringLiteral("handleX")); });
    ASSERT_TRUE(mark(state).contains(QStringLiteral("handleX")));
    // Placed 168 points wide; the report gives bounds in page points.
    EXPECT_NEAR(rectOf(mark(state).value(QStringLiteral("bounds")).toObject()).width(), 168, 0.01);
    EXPECT_NEAR(mark(state).value(QStringLiteral("imageAspect")).toDouble(), 4.0, 1e-4);

    const auto handle = [&](const QJsonObject& s) {
        return QPointF(mark(s).value(QStringLiteral("handleX")).toDouble(), mark(s).value(QStringLiteral("handleY")).toDouble());
    };
    const auto bounds = [&](const QJsonObject& s) { return rectOf(mark(s).value(QStringLiteral("bounds")).toObject()); };
    // Squeezed to the smallest size, then widened again.
    display.drag(handle(state), handle(state) - QPointF(400, 0));
    // The handle was dragged 400 pixels left, more than the mark is wide, so it stops at the
    // minimum size of 28 × 18, which is not 4:1.
    state = program.waitForState([&](const QJsonObject& s) { return bounds(s).width() < 30; });
    EXPECT_NEAR(bounds(state).width(), 28, 0.01);
    EXPECT_NEAR(bounds(state).height(), 18, 0.01);
    // Widening from that minimum by 250 pixels must bring back the image's 4:1 proportions, not
    // keep the squeezed ones.
    display.drag(handle(state), handle(state) + QPointF(250, 0));
    state = program.waitForState([&](const QJsonObject& s) { return bounds(s).width() > 100; });
    const QRectF grown = bounds(state);
    EXPECT_NEAR(grown.height(), grown.width() / 4, 0.01) << grown.width() << " × " << grown.height();

    display.keys(windowId(state), {QStringLiteral("ctrl+s")});
    program.waitForState([](const QJsonObject& s) { return !s.value(QStringLiteral("dirtyTabs")).toArray().at(0).toBool(true); });
    // qpdfCheckPasses checks the saved file's structure with qpdf; the reopened annotation is then
    // read with the program's own classes.
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(file));
    const std::shared_ptr<PDFDocument> saved = PDFDocument::openFile(file);
    ASSERT_TRUE(saved);
    const std::vector<PDFAnnotation> marks = saved->pageAtIndex(0).annotations();
    ASSERT_EQ(marks.size(), 1u);
    const auto signature = TrelkSignatureAnnotation::fromAnnotation(marks.front());
    // The reopened signature still carries its image aspect of 4, and its bounds keep height =
    // width / 4.
    ASSERT_TRUE(signature && signature->imageAspect());
    EXPECT_NEAR(*signature->imageAspect(), 4.0, 1e-4);
    EXPECT_NEAR(marks.front().bounds().height(), marks.front().bounds().width() / 4, 0.01);
}

// Quitting while a whole document is being recognised ends the program at once: the recognition
// stops with it instead of running on behind a closed window.
TEST(Launch, QuittingDuringRecognitionOfAWholeDocumentEndsTheProgram)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program(true);
    // 100 pages full of text: recognising them takes far longer than the test waits.
    std::vector<QStringList> pages(100);
    for (size_t page = 0; page < pages.size(); ++page) {
        for (int line = 1; line <= 30; ++line)
            pages[page] << QStringLiteral("Page %1 line %2 of the quarterly report on recognition").arg(page + 1).arg(line);
    }
    // The document is written and its path passed in one expression; the display gives the program
    // real input.
    QProcess* process = program.launch({writeDocument(program.path(QStringLiteral("report.pdf")), *TestDocuments::textDocument(pages))},
                                       display.name());
    QJsonObject state =
        program.waitForState([](const QJsonObject& s) { return launched(s) && pageViewValue(s, "drawnPages") > 0; });
    ASSERT_TRUE(launched(state));
    // The recogniser and the HEIC decoder (and the forty libraries they bring) are opened when first
    // needed, not at launch.
    EXPECT_FALSE(hasLibraryLoaded(*process, "libtesseract.so"));
    EXPECT_FALSE(hasLibraryLoaded(*process, "libheif.so"));

    // Tools menu, second item: OCR Entire PDF.
    display.keys(windowId(state), {QStringLiteral("alt+t"), QStringLiteral("Down"), QStringLiteral("Return")});
    const auto progress = [](const QJsonObject& s) { return s.value(QStringLiteral("recognitionProgress")).toString(); };
    // Waits until the run is past page 1, so recognition is under way, and the sheet's Done button
    // is on screen.
    state = program.waitForState([&](const QJsonObject& s) {
        return s.value(QStringLiteral("recognitionRunning")).toBool() && progress(s).endsWith(QStringLiteral(" of 100..."))
            && progress(s) != QStringLiteral("Recognizing page 1 of 100...") && button(s, QStringLiteral("Done")).contains(QStringLiteral("x"));
    });
    ASSERT_TRUE(state.value(QStringLiteral("recognitionRunning")).toBool()) << progress(state).toStdString();
    ASSERT_TRUE(progress(state).endsWith(QStringLiteral(" of 100..."))) << progress(state).toStdString();
    // Pages are counted as they are handed to the recognisers, which open Tesseract as they start.
    QTRY_VERIFY_WITH_TIMEOUT(hasLibraryLoaded(*process, "libtesseract.so"), 10000);

    // The sheet goes (the run goes on), then the program is quit.
    display.click(buttonCentre(state, QStringLiteral("Done")));
    state = program.waitForState([](const QJsonObject& s) { return !button(s, QStringLiteral("Done")).contains(QStringLiteral("x")); });
    // The run must still be going when the quit is sent, or the test would show nothing about
    // stopping it.
    ASSERT_TRUE(state.value(QStringLiteral("recognitionRunning")).toBool()) << "the run ended before the quit";
    // Ctrl+Q goes to the main window, which is focused first.
    display.focus(windowId(state));
    display.xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    // 3 s is far less than recognising the remaining pages would take, so finishing in time means
    // the run stopped with the program.
    EXPECT_TRUE(process->waitForFinished(3000)) << "still running 3 s after quitting, at " << progress(program.state()).toStdString();
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
}

// On a 1366 x 768 screen (the most common laptop's) the window opens inside the screen's available
// area, frame and status bar included; it opens where the last run closed it, and a place that no
// longer fits the screen is brought back onto it.
TEST(Launch, TheWindowFitsALaptopScreenAndComesBackOntoIt)
{
    // A 1366 × 768 screen with openbox, which frames and places windows as a desktop does.
    VirtualDisplay display(QStringLiteral("1366x768x24"), true);
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb, xdotool, openbox and xprop";
    ProgramUnderTest program(true);
    const auto frame = [](const QJsonObject& s) { return rectOf(s.value(QStringLiteral("windowFrame")).toObject()); };
    const auto available = [](const QJsonObject& s) { return rectOf(s.value(QStringLiteral("screenAvailable")).toObject()); };
    // Framed by the window manager and settled inside the screen (or the deadline passed).
    const auto settled = [&](const QJsonObject& s) {
        // A frame taller than the window's own height shows that the window manager has added its
        // decorations.
        return launched(s) && s.value(QStringLiteral("windowVisible")).toBool() && frame(s).height() > s.value(QStringLiteral("windowHeight")).toInt()
            && available(s).contains(frame(s));
    };
    const auto expectOnScreen = [&](const QJsonObject& state) {
        const QRectF screen = available(state);
        ASSERT_FALSE(screen.isEmpty());
        EXPECT_TRUE(screen.contains(frame(state))) << "frame " << ::testing::PrintToString(frame(state)) << " on "
                                                   << ::testing::PrintToString(screen);
        // The window is as large as the screen lets it be: the height of the screen, the default width.
        EXPECT_EQ(state.value(QStringLiteral("windowWidth")).toInt(), 1340);
        // Two pixels of slack on the frame's height.
        EXPECT_GE(frame(state).height(), screen.height() - 2);
        // The status bar's page buttons are on the screen.
        for (const QString& name : {QStringLiteral("Next Page"), QStringLiteral("Previous Page")}) {
            const QPointF centre = buttonCentre(state, name);
            EXPECT_TRUE(screen.contains(centre)) << name.toStdString() << " at " << ::testing::PrintToString(centre);
        }
    };

    QProcess* first = program.launch({}, display.name());
    QJsonObject state = program.waitForState(settled);
    {
        SCOPED_TRACE("first launch");
        expectOnScreen(state);
    }
    // Quit: the place is kept.
    display.keys(windowId(state), {QStringLiteral("ctrl+q")});
    // The process may already have ended by the time this is checked.
    ASSERT_TRUE(first->state() == QProcess::NotRunning || first->waitForFinished(30000));
    const QString settingsPath = program.path(QStringLiteral("config/TrelkPDF/TrelkPDF.conf"));
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        // On quitting, the program stores the window's place in its INI settings under
        // geometryKey.
        EXPECT_TRUE(settings.value(QString::fromLatin1(TrelkPDFMainWindow::geometryKey)).toRect().isValid());
    }
    // A place from a larger screen: below and right of this one, and taller than it.
    {
        // Written while no program runs, so the next launch reads it: a 1340 × 1100 place at
        // (1500, 900) lies wholly off the 1366 × 768 screen and is taller than it.
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QString::fromLatin1(TrelkPDFMainWindow::geometryKey), QRect(1500, 900, 1340, 1100));
    }
    // A fresh launch with the same folders, so it reads the edited settings.
    program.launch({}, display.name());
    state = program.waitForState(settled);
    SCOPED_TRACE("a saved place off the screen");
    expectOnScreen(state);
}

// The guide's title says the program's name itself, as the desktop shows it; nothing is added to
// the titles of the windows.
TEST(Launch, TheGuideIsTitledWithTheProgramsName)
{
    VirtualDisplay display;
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramUnderTest program;
    program.launch({}, display.name());
    const QJsonObject state = program.waitForState(
        [](const QJsonObject& s) { return launched(s) && s.value(QStringLiteral("guideVisible")).toBool(); });
    ASSERT_TRUE(state.value(QStringLiteral("guideVisible")).toBool());
    // xdotool search prints one id per matching window, one per line; the first is used.
    const QString guide =
        display.xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Quick-Start & Features Guide")});
    ASSERT_FALSE(guide.isEmpty());
    EXPECT_EQ(display.xdotool({QStringLiteral("getwindowname"), guide.split(QLatin1Char('\n')).front()}),
              QStringLiteral("TrelkPDF Quick-Start & Features Guide"));
    // The main window's title is the program's name alone.
    EXPECT_EQ(display.xdotool({QStringLiteral("getwindowname"), windowId(state)}), QStringLiteral("TrelkPDF"));
}

// Started with a file that cannot be read and a locked one: the alert comes first, alone, with the
// keyboard (Return answers it); then the password question, with the keyboard: the password typed
// and Return unlock the file, without a click.
TEST(Launch, TheAlertAndThePasswordQuestionComeOneAtATimeWithTheKeyboard)
{
    // A window manager moves focus to each dialog as a desktop would, which the keyboard checks
    // below depend on.
    VirtualDisplay display(QStringLiteral("1600x1000x24"), true);
    if (!display.isAvailable())
        GTEST_SKIP() << "needs Xvfb, xdotool, openbox and xprop";
    ProgramUnderTest program(true);
    const QString broken = writeFile(program.path(QStringLiteral("broken.pdf")), "%PDF-1.7\nnothing else");
    const QString locked = program.path(QStringLiteral("locked.pdf"));
    lockedDocument(locked, QStringLiteral("secret"), 2);
    program.launch({broken, locked}, display.name());
    const auto windowOf = [](const QJsonObject& s, const QString& name) {
        return button(s, name).value(QStringLiteral("window")).toString();
    };
    const auto active = [](const QJsonObject& s) { return s.value(QStringLiteral("activeWindowId")).toString(); };

    // Waits until the alert is shown and has the keyboard, and the locked file's tab is already
    // open behind it.
    QJsonObject state = program.waitForState([&](const QJsonObject& s) {
        return launched(s) && !windowOf(s, QStringLiteral("OK")).isEmpty() && active(s) == windowOf(s, QStringLiteral("OK"))
            && activeTab(s).value(QStringLiteral("locked")).toBool();
    });
    ASSERT_FALSE(windowOf(state, QStringLiteral("OK")).isEmpty()) << "the alert shows";
    EXPECT_TRUE(state.value(QStringLiteral("alert")).toString().startsWith(QStringLiteral("Could not open PDF file: broken.pdf")));
    EXPECT_EQ(active(state), windowOf(state, QStringLiteral("OK"))) << "the alert has the keyboard";
    // The password question waits behind it.
    QTest::qWait(500);
    // Half a second later there is still no password question.
    EXPECT_TRUE(windowOf(program.state(), QStringLiteral("Unlock PDF")).isEmpty());

    // Return goes to whatever has the keyboard, here the alert's OK button.
    display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    state = program.waitForState([&](const QJsonObject& s) {
        return windowOf(s, QStringLiteral("OK")).isEmpty() && !windowOf(s, QStringLiteral("Unlock PDF")).isEmpty()
            && active(s) == windowOf(s, QStringLiteral("Unlock PDF"));
    });
    EXPECT_TRUE(state.value(QStringLiteral("alert")).toString().isEmpty());
    ASSERT_FALSE(windowOf(state, QStringLiteral("Unlock PDF")).isEmpty()) << "the password question follows";
    EXPECT_EQ(active(state), windowOf(state, QStringLiteral("Unlock PDF"))) << "the question has the keyboard";

    // No click or focus command: the typing and Return reach the question only if it took the
    // keyboard by itself.
    display.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("secret")});
    display.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    state = program.waitForState([](const QJsonObject& s) { return !activeTab(s).value(QStringLiteral("locked")).toBool(true); });
    EXPECT_FALSE(activeTab(state).value(QStringLiteral("locked")).toBool(true));
    // Both pages of the locked file are present after unlocking.
    EXPECT_EQ(activeTab(state).value(QStringLiteral("pageCount")).toInt(), 2);
}
