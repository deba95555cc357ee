// Arbitrary bytes imported as an image file (PNG, JPEG, HEIC or anything the readers take) through
// the program's image-to-PDF builder, and straight into an image page of the PDF layer; each
// resulting document is then used as the program uses one.
#include "FuzzSupport.h"

#include "Engine/PDFDocumentBuilders.h"
#include "Engine/PDFEngineError.h"
#include "PDF/PDFError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the file name's extension, which readers may go by; the rest is the file.
    static const char* extensions[] = {"png", "jpg", "heic", "tif", "gif", "bmp"};
    const QString path = QDir(folder->path()).filePath(QStringLiteral("image.%1").arg(QLatin1String(extensions[data[0] % 6])));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 0;
    }
    try {
        auto document = trelk::PDFDocumentEngine::createPDFFromImageURLs({QUrl::fromLocalFile(path)});
        if (document)
            trelk::fuzz::exerciseDocument(*document);
    } catch (const trelk::PDFEngineError&) {
    }
    QFile::remove(path);

    trelk::PDFDocument document;
    try {
        document.insertImagePage(0, bytes, QSizeF(612, 792));
    } catch (const trelk::PDFError&) {
        return 0;
    }
    trelk::fuzz::exerciseDocument(document);
    return 0;
}
