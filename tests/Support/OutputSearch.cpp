#include "Support/OutputSearch.h"

#include "Engine/VisionOCREngine.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace trelk::test {

QString extractedText(const QString& pdfPath, int pageNumber)
{
    QStringList arguments;
    if (pageNumber > 0)
        arguments << QStringLiteral("-f") << QString::number(pageNumber) << QStringLiteral("-l") << QString::number(pageNumber);
    return runTool(QStringLiteral("pdftotext"), arguments << pdfPath << QStringLiteral("-"));
}

QString rawObjects(const QString& pdfPath)
{
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdfPath, QStringLiteral("-")});
}

QString recognisedImageText(const QString& pdfPath)
{
    QTemporaryDir folder;
    runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && mutool extract '%2' >/dev/null 2>&1").arg(folder.path(), pdfPath)});
    QString all;
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.pnm"),
                                                            QStringLiteral("*.pam"), QStringLiteral("*.tif")},
                                                           QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QImage image(folder.filePath(file));
        if (!image.isNull())
            all += VisionOCREngine::recognizeText(image) + QLatin1Char('\n');
    }
    return all;
}

QString recognisedPageText(const QString& pdfPath, int pageNumber, int dpi)
{
    const QImage page = renderWithMuTool(pdfPath, pageNumber, dpi);
    return page.isNull() ? QString() : VisionOCREngine::recognizeText(page);
}

} // namespace trelk::test
