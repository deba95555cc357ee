#include "PDF/PDFSourceReader.h"

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace trelk {

namespace {

// The engine family of the readers, and whose turn it is to work on their documents.
class ReaderFamily {
public:
    // Never destroyed: contexts of threads that end after the program's statics refer to it.
    static ReaderFamily& shared()
    {
        static ReaderFamily* family = new ReaderFamily;
        return *family;
    }

    // A context of the family for the calling thread. The root context is only ever cloned, one
    // clone at a time, so no thread uses it meanwhile.
    std::shared_ptr<MuPDFContext> clone()
    {
        const std::lock_guard lock(m_cloning);
        return m_root->clone();
    }

    qint64 bytes() const { return m_root->familyBytes(); }

    // Waits until no other thread works on a reader's document; false when `stop` ended the wait.
    bool takeTurn(const std::stop_token& stop)
    {
        std::unique_lock lock(m_turnMutex);
        if (!m_turnFreed.wait(lock, stop, [&] { return !m_turnTaken; }))
            return false;
        m_turnTaken = true;
        return true;
    }

    // Drops the documents of readers that went meanwhile, and what the store was asked to let go of,
    // then lets the next thread have its turn.
    void giveTurnBack()
    {
        std::unique_lock lock(m_turnMutex);
        while (!m_documentsToDrop.empty() || m_storeToShrink) {
            std::vector<std::unique_ptr<PDFDocumentCore>> documents = std::move(m_documentsToDrop);
            const bool shrink = std::exchange(m_storeToShrink, false);
            lock.unlock();
            dropDocuments(documents);
            if (shrink)
                shrinkStore();
            lock.lock();
        }
        m_turnTaken = false;
        lock.unlock();
        m_turnFreed.notify_one();
    }

    // Drops the document of a reader that goes now, or, while another thread works on a document of
    // the family, when that thread's turn ends: the thread letting go of a reader (the document's,
    // closing a tab) does not wait for another document's list.
    void dropWhenFree(std::unique_ptr<PDFDocumentCore> document)
    {
        {
            const std::lock_guard lock(m_turnMutex);
            if (m_turnTaken) {
                m_documentsToDrop.push_back(std::move(document));
                return;
            }
            m_turnTaken = true;
        }
        std::vector<std::unique_ptr<PDFDocumentCore>> documents;
        documents.push_back(std::move(document));
        dropDocuments(documents);
        giveTurnBack();
    }

    // Lets the store drop what only it holds, now or, while another thread works on a document of
    // the family, when that thread's turn ends.
    void shrinkStoreWhenFree()
    {
        {
            const std::lock_guard lock(m_turnMutex);
            if (m_turnTaken) {
                m_storeToShrink = true;
                return;
            }
            m_turnTaken = true;
        }
        shrinkStore();
        giveTurnBack();
    }

    static const std::shared_ptr<MuPDFContext>& contextOfThisThread()
    {
        thread_local const std::shared_ptr<MuPDFContext> context = shared().clone();
        return context;
    }

private:
    ReaderFamily() : m_root(std::make_shared<MuPDFContext>(MuPDFContext::applicationStoreSize())) {}

    static void dropDocuments(std::vector<std::unique_ptr<PDFDocumentCore>>& documents)
    {
        for (std::unique_ptr<PDFDocumentCore>& document : documents) {
            document->moveToCurrentThread(contextOfThisThread());
            document.reset();
        }
    }

    // Items still in use elsewhere (the fonts and pictures of lists kept) stay.
    static void shrinkStore() { fz_shrink_store(contextOfThisThread()->get(), 0); }

    const std::shared_ptr<MuPDFContext> m_root;
    std::mutex m_cloning;
    std::mutex m_turnMutex;
    std::condition_variable_any m_turnFreed;
    bool m_turnTaken = false;
    std::vector<std::unique_ptr<PDFDocumentCore>> m_documentsToDrop;
    bool m_storeToShrink = false;
};

} // namespace

PDFSourceReader::PDFSourceReader(const PDFDocumentCore& core)
    : m_source{core.sourceBytes, core.sourceFile, std::nullopt}, m_password(core.password)
{
}

PDFSourceReader::~PDFSourceReader()
{
    if (m_document)
        ReaderFamily::shared().dropWhenFree(std::move(m_document));
}

PDFSourceReader::Reading PDFSourceReader::reading(const PDFDocumentCore& core, pdf_obj* pageObject)
{
    Reading reading;
    if (core.isLocked || !core.sourceDrawsOpenedPages || core.everyPageChangedSinceOpening || (core.sourceBytes.isEmpty() && !core.sourceFile))
        return reading;
    fz_context* ctx = core.ctx();
    const int number = pdf_to_num(ctx, pageObject);
    if (number <= 0 || core.pagesChangedSinceOpening.contains(number))
        return reading;
    reading.what = core.pagesWithAnnotationsChangedSinceOpening.contains(number) ? Reading::What::contents : Reading::What::wholePage;
    if (const auto framed = core.pageFramesChangedSinceOpening.find(number); framed != core.pageFramesChangedSinceOpening.end()) {
        PageFrame frame;
        runGuarded(ctx, [&] {
            frame.rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(Rotate)));
            frame.mediaBox = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(MediaBox)));
            pdf_obj* cropBox = pdf_dict_get_inheritable(ctx, pageObject, PDF_NAME(CropBox));
            frame.cropBox = cropBox ? pdf_to_rect(ctx, cropBox) : frame.mediaBox;
        });
        reading.frame = frame;
        reading.frameStamp = framed->second;
    }
    return reading;
}

std::shared_ptr<PDFSourceReader> PDFSourceReader::of(PDFDocumentCore& core)
{
    core.checkThread();
    if (!core.sourceReader)
        core.sourceReader = std::make_shared<PDFSourceReader>(core);
    return core.sourceReader;
}

fz_context* PDFSourceReader::contextOfThisThread()
{
    return ReaderFamily::contextOfThisThread()->get();
}

qint64 PDFSourceReader::familyBytes()
{
    return ReaderFamily::shared().bytes();
}

void PDFSourceReader::letStoreGoOfUnusedItems()
{
    ReaderFamily::shared().shrinkStoreWhenFree();
}

fz_display_list* PDFSourceReader::makeDisplayList(int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame,
                                                  fz_cookie* cookie, const std::stop_token& stop)
{
    ReaderFamily& family = ReaderFamily::shared();
    if (!family.takeTurn(stop))
        return nullptr;
    struct TurnEnd {
        ReaderFamily& family;
        ~TurnEnd() { family.giveTurnBack(); }
    } turnEnd{family};
    return make(pageNumber, withAnnotations, frame, cookie);
}

fz_display_list* PDFSourceReader::make(int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame, fz_cookie* cookie)
{
    const std::shared_ptr<MuPDFContext>& context = ReaderFamily::contextOfThisThread();
    fz_context* ctx = context->get();
    if (!m_document) {
        pdf_document* opened = nullptr;
        runGuarded(ctx, [&] {
            pdf_document* document = m_source.openDocument(ctx);
            fz_try(ctx)
            {
                if (pdf_needs_password(ctx, document) && !pdf_authenticate_password(ctx, document, m_password.constData()))
                    fz_throw(ctx, FZ_ERROR_GENERIC, "The document's password no longer unlocks its file.");
            }
            fz_catch(ctx)
            {
                pdf_drop_document(ctx, document);
                fz_rethrow(ctx);
            }
            opened = document;
        });
        readLayerStates(ctx, opened);
        m_document = std::make_unique<PDFDocumentCore>(context, opened);
    }
    PDFDocumentCore& document = *m_document;
    document.moveToCurrentThread(context);
    int index = -1;
    {
        PdfObjRef page(ctx);
        runGuarded(ctx, [&] {
            page.reset(pdf_new_indirect(ctx, document.document, pageNumber, 0));
            index = document.indexOfPageObject(page.get());
            // This document is the reader's own: the page takes the frame it has in the document.
            if (index >= 0 && frame) {
                pdf_dict_put_int(ctx, page.get(), PDF_NAME(Rotate), frame->rotation);
                pdf_dict_put_rect(ctx, page.get(), PDF_NAME(MediaBox), frame->mediaBox);
                pdf_dict_put_rect(ctx, page.get(), PDF_NAME(CropBox), frame->cropBox);
            }
        });
    }
    if (index < 0)
        throw PDFError("The page is not part of its document.");
    fz_display_list* list = nullptr;
    withLoadedPageAt(document, index, [&](pdf_page* page) {
        runGuarded(ctx, [&] { list = newPageDisplayList(ctx, page, withAnnotations ? PagePart::whole : PagePart::contents, cookie); });
    });
    // A list cut short is not the page.
    if (__atomic_load_n(&cookie->abort, __ATOMIC_RELAXED)) {
        fz_drop_display_list(ctx, list);
        return nullptr;
    }
    return list;
}

} // namespace trelk
