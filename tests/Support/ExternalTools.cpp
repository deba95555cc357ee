/*
 * Runs command-line tools as child processes with fixed time limits, for tests that compare
 * results against outside programs. renderWithMuTool builds on runTool, having mutool draw one
 * page into a temporary folder and loading the PNG it writes.
 */
#include "Support/ExternalTools.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace trelk::test {

ToolOutput runTool(const QString& program, const QStringList& arguments)
{
    ToolOutput output;
    QProcess process;
    process.start(program, arguments);
    // On a start or finish timeout, the default output is returned: exit code -1 and no text.
    if (!process.waitForStarted(10'000))
        return output;
    if (!process.waitForFinished(60'000)) {
        // The process is killed and waited for so it is not left running when QProcess is
        // destroyed.
        process.kill();
        process.waitForFinished();
        return output;
    }
    // A crash also reports -1, but its collected output is still kept.
    output.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    output.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    output.standardError = QString::fromUtf8(process.readAllStandardError());
    return output;
}

bool hasTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QImage renderWithMuTool(const QString& pdfPath, int pageNumber, int dpi)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return {};
    const QString target = folder.filePath(QStringLiteral("page.png"));
    const ToolOutput result = runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                                                  QString::number(dpi), QStringLiteral("-o"), target, pdfPath,
                                                                  QString::number(pageNumber)});
    if (result.exitCode != 0)
        return {};
    // The image is loaded before the temporary folder is removed, and the ARGB32 conversion gives
    // comparisons a fixed format. A missing file gives a null image.
    return QImage(target).convertToFormat(QImage::Format_ARGB32);
}

} // namespace trelk::test
