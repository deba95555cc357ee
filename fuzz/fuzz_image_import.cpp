// Arbitrary bytes imported as an image page (the path of scans and photos into a document).
#include "FuzzSupport.h"

#include "PDF/PDFError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    trelk::PDFDocument document;
    try {
        document.insertImagePage(0, bytes, QSizeF(612, 792));
    } catch (const trelk::PDFError&) {
        return 0;
    }
    trelk::fuzz::exerciseDocument(document);
    return 0;
}
