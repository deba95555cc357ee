#include "PDF/PDFBackgroundOpening.h"

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSourceFile.h"

namespace trelk {

PDFBackgroundOpening::PDFBackgroundOpening(QString path)
    : m_path(std::move(path))
    , m_ownerContext(MuPDFContext::forCurrentThread())
    // What the worker allocates counts as the owner's from the start: the document's memory moves
    // to the owner with it.
    , m_family(std::make_shared<EngineFamily>(MuPDFContext::backgroundStoreSize, false, m_ownerContext.get()))
{
}

PDFBackgroundOpening::~PDFBackgroundOpening()
{
    // A document never taken back (its tab closed first) goes in the family it was read in.
    if (m_document) {
        const EngineTurn turn(*m_family);
        PDFLayerAccess::core(*m_document)->moveToCurrentThread(turn.context());
        m_document.reset();
    }
}

void PDFBackgroundOpening::run()
{
    const EngineTurn turn(*m_family);
    try {
        const std::shared_ptr<PDFSourceFile> file = PDFSourceFile::open(m_path);
        std::atomic_store(&m_file, std::shared_ptr<const PDFSourceFile>(file));
        // A cancel() that came before the file was known.
        if (m_cancelled.load())
            file->stopReading();
        m_document = openDocumentSource(turn.context(), DocumentSource::fromFile(file), false, false);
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
    if (m_document) {
        const std::shared_ptr<PDFDocumentCore>& core = PDFLayerAccess::core(*m_document);
        {
            const EngineTurn turn(*m_family);
            // The store keys what it holds by the objects of the documents it was filled for: the
            // document's objects go on where that store is never looked up again.
            fz_empty_store(turn.ctx());
        }
        core->moveToCurrentThread(m_ownerContext);
        core->familyReadIn = m_family;
    }
    return std::move(m_document);
}

} // namespace trelk
