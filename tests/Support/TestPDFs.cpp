#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>

#include <cstdio>

namespace trelk::test {

QByteArray drawnPDF(const QSizeF& pageSize, const std::function<void(QPainter& painter, QPdfWriter& writer)>& draw)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // one painter unit is one point
    writer.setPageSize(QPageSize(pageSize, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    draw(painter, writer);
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
            double y = 72;
            for (const QString& line : pages[index]) {
                painter.drawText(QPointF(72, y), line);
                y += 24;
            }
        }
    });
}

QString runTool(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    const QString beside = writeFile(path + QStringLiteral(".new"), bytes);
    std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData());
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace trelk::test
