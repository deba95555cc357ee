#include "PDF/PDFBackgroundOpening.h"

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSourceFile.h"

namespace trelk {

PDFBackgroundOpening::PDFBackgroundOpening(QString path)
    : m_path(std::move(path))
    , m_ownerContext(MuPDFContext::forCurrentThread())
    // The worker reads in a clone of the owner's context: the document's objects, fonts and images
    // then live in the owner's caches, and the owner can take the document over as it is.
    , m_workerContext(m_ownerContext->clone())
{
}

PDFBackgroundOpening::~PDFBackgroundOpening() = default;

void PDFBackgroundOpening::run()
{
    try {
        const std::shared_ptr<PDFSourceFile> file = PDFSourceFile::open(m_path);
        std::atomic_store(&m_file, std::shared_ptr<const PDFSourceFile>(file));
        // A cancel() that came before the file was known.
        if (m_cancelled.load())
            file->stopReading();
        m_document = openDocumentSource(m_workerContext, DocumentSource::fromFile(file), false, false);
    } catch (const TrelkError& error) {
        m_failure = error.errorDescription();
    }
    if (m_cancelled.load()) {
        m_document.reset();
        m_failure = QStringLiteral("Reading the file was stopped.");
    }
}

void PDFBackgroundOpening::cancel()
{
    m_cancelled.store(true);
    if (const std::shared_ptr<const PDFSourceFile> file = std::atomic_load(&m_file))
        file->stopReading();
}

double PDFBackgroundOpening::progress() const
{
    const std::shared_ptr<const PDFSourceFile> file = std::atomic_load(&m_file);
    if (!file || file->size() <= 0)
        return 0;
    return std::min(1.0, double(file->bytesRead()) / double(file->size()));
}

std::shared_ptr<PDFDocument> PDFBackgroundOpening::takeDocument()
{
    if (m_document)
        PDFLayerAccess::core(*m_document)->moveToCurrentThread(m_ownerContext);
    return std::move(m_document);
}

} // namespace trelk
