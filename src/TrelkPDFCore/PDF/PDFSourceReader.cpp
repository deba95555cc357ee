#include "PDF/PDFSourceReader.h"

#include <atomic>

namespace trelk {

namespace {

// The engine family of the readers' documents and of the lists made from them, with a store of its own.
// Never destroyed: contexts of threads that end after the program's statics refer to it.
EngineFamily& readerFamily()
{
    static EngineFamily* family = new EngineFamily(MuPDFContext::applicationStoreSize(), true);
    return *family;
}

// Asked for when a list of pictures was let go of: one letting go at the end of the current turn
// does for all the askings meanwhile.
std::atomic<bool> storeShrinkAskedFor{false};

} // namespace

PDFSourceReader::PDFSourceReader(const PDFDocumentCore& core)
    : m_source{core.sourceBytes, core.sourceFile, std::nullopt}, m_password(core.password)
{
}

PDFSourceReader::~PDFSourceReader()
{
    if (!m_document)
        return;
    // The calling thread (the document's, closing a tab) does not wait for another thread's list.
    readerFamily().whenFree([document = std::shared_ptr<PDFDocumentCore>(std::move(m_document))](const EngineTurn& turn) mutable {
        document->moveToCurrentThread(turn.context());
        document.reset();
    });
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

EngineFamily& PDFSourceReader::family()
{
    return readerFamily();
}

fz_context* PDFSourceReader::contextOfThisThread()
{
    return readerFamily().contextOfThisThread()->get();
}

qint64 PDFSourceReader::familyBytes()
{
    return readerFamily().bytes();
}

void PDFSourceReader::letStoreGoOfUnusedItems()
{
    if (storeShrinkAskedFor.exchange(true))
        return;
    readerFamily().whenFree([](const EngineTurn& turn) {
        storeShrinkAskedFor.store(false);
        // Items still in use elsewhere (the fonts and pictures of lists kept) stay.
        fz_shrink_store(turn.ctx(), 0);
    });
}

fz_display_list* PDFSourceReader::makeDisplayList(int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame,
                                                  fz_cookie* cookie, const std::stop_token& stop)
{
    const EngineTurn turn(readerFamily(), stop);
    if (!turn.isHeld())
        return nullptr;
    return make(turn, pageNumber, withAnnotations, frame, cookie);
}

fz_display_list* PDFSourceReader::make(const EngineTurn& turn, int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame,
                                       fz_cookie* cookie)
{
    const std::shared_ptr<MuPDFContext>& context = turn.context();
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
