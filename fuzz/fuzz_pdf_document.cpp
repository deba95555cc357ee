// Arbitrary bytes opened as a PDF through the PDF layer, then used as the program uses a document.
#include "FuzzSupport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto document = trelk::PDFDocument::fromData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (document)
        trelk::fuzz::exerciseDocument(*document);
    return 0;
}
