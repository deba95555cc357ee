/*
 * Writes the files the workspace tests open, and each writer returns a path that the caller can
 * open or link to.
 */
#include "Workspace/WorkspaceTestFiles.h"

#include "Engine/PDFExportEngine.h"
#include "Support/ImagePDFs.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QColor>
#include <QImage>

namespace trelk::test {

QString writeTextPDF(const QString& path, const std::vector<QStringList>& pages)
{
    return writeFile(path, TestDocuments::textPDF(pages));
}

QString writeDocument(const QString& path, const PDFDocument& document)
{
    return writeFile(path, document.dataRepresentation());
}

QString writeLockedPDF(const QString& path)
{
    const auto document = TestDocuments::textDocument({{QStringLiteral("Behind a password")}});
    // Encrypted with the user password secret and the owner password owner; the two trailing flags
    // are passed as true.
    return writeFile(path, PDFExportEngine::encryptedPDFData(*document, QStringLiteral("secret"), QStringLiteral("owner"), true, true));
}

QString writeImage(const QString& path, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    // QImage::save picks the format from the extension, so .png gives PNG and .jpg gives JPEG.
    image.save(path);
    return path;
}

std::shared_ptr<PDFDocument> scannedDocument(const QString& word, int pageCount)
{
    std::vector<QStringList> pages;
    for (int number = 1; number <= pageCount; ++number)
        pages.push_back({QStringLiteral("%1 PAGE %2").arg(word).arg(number)});
    return makeImageOnlyDocument(pages);
}

} // namespace trelk::test
