/*
 * Helpers for tests that write and inspect PDF files. They draw pages with QPainter into an
 * in-memory QPdfWriter at 72 dpi, run command-line tools through posix_spawnp and collect standard
 * output, and read or write whole files. One object sets PDFDocument's whole-file read limit to
 * zero while it lives, then restores the previous value.
 */
#include "Support/TestPDFs.h"

#include "PDF/PDFDocument.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace trelk::test {

QByteArray drawnPDF(const QSizeF& pageSize, const std::function<void(QPainter& painter, QPdfWriter& writer)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one painter unit is one point
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    // With no margins, painter coordinates start at the page's own corner.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    draw(painter, writer);
    // Ending the painter finishes the PDF, so the bytes are complete only after this call.
    painter.end();
    return bytes;
}

QByteArray makeTextPDF(const std::vector<QStringList>& pages, const QSizeF& pageSize)
{
    return drawnPDF(pageSize, [&](QPainter& painter, QPdfWriter& writer) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        painter.setFont(font);
        for (size_t index = 0; index < pages.size(); ++index) {
            if (index > 0)
                writer.newPage();
            // Baselines start 72 points from the top and step by 24 points, unlike textPDF's 28.
            double y = 72;
            for (const QString& line : pages[index]) {
                painter.drawText(QPointF(72, y), line);
                y += 24;
            }
        }
    });
}

// Started with posix_spawn rather than fork: the thread sanitizer loses track of what threads did
// before a fork of the test program (QProcess forks), and then reports races that are none.
QString runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    // Stays -1 when the tool cannot be started or is ended by a signal.
    if (exitCode)
        *exitCode = -1;
    std::vector<QByteArray> words{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument));
    // argv points into the arrays in `words`, which must outlive the spawn; data() on a non-const
    // QByteArray gives a writable char*.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    int output[2];
    // O_CLOEXEC keeps both ends out of the child, except for the dup2 copy on standard output,
    // which does not inherit the flag.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input reads from /dev/null, so a tool never waits on input; standard error is
    // discarded.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Looks the program up on PATH and returns an error number rather than setting errno.
    const int failed = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    QByteArray bytes;
    // The parent has closed its write end, so reading sees end of file once the child's output
    // closes. Reading before waiting keeps a tool with a lot of output from blocking on a full
    // pipe.
    if (failed == 0) {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(output[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            bytes.append(buffer, count);
        }
    }
    ::close(output[0]);
    if (failed != 0)
        return {};
    int status = 0;
    // Retried only while interrupted by a signal; the loop body is empty.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (exitCode && WIFEXITED(status))
        *exitCode = WEXITSTATUS(status);
    // Output is decoded as UTF-8; standard error is never captured.
    return QString::fromUtf8(bytes);
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failed open is silent, and the path is returned either way.
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    // Written beside the target, then renamed over it, so a reader sees the old file or the new
    // one and never a partly written one.
    const QString beside = writeFile(path + QStringLiteral(".new"), bytes);
    std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData());
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The earlier limit is saved before it is set to zero, and the destructor restores it; nested
// instances unwind in reverse order.
ReadingFilesAsPagesNeedThem::ReadingFilesAsPagesNeedThem() : m_limit(PDFDocument::wholeFileReadLimit())
{
    PDFDocument::setWholeFileReadLimit(0);
}

ReadingFilesAsPagesNeedThem::~ReadingFilesAsPagesNeedThem()
{
    PDFDocument::setWholeFileReadLimit(m_limit);
}

} // namespace trelk::test
