#pragma once

// Internal to the PDF layer: reading pages of a document on other threads than its own.

#include "PDF/PDFLayerInternal.h"

#include <memory>
#include <optional>
#include <stop_token>

namespace trelk {

// A document of its own, opened read-only on a document's source (the same bytes, or the same open
// file), in which render threads make the display lists of pages that still look as they did when
// the document was opened. A document belongs to its one thread, and making the display list of a
// dense page takes far longer than a frame: making it here keeps that thread free.
//
// Every reader's document, and every list made from one, belongs to one engine family of its own
// (family()), with its own store. One thread at a time works on the readers' documents, the one
// holding the family's turn (one list is made at a time, as the document's thread made them); the
// lists made are drawn on any number of threads.
class PDFSourceReader {
public:
    // A reader of `core`'s source, opened when first needed. On the document's thread.
    explicit PDFSourceReader(const PDFDocumentCore& core);
    // Lets go of the reader's document: at once while no other thread works on the readers' documents,
    // otherwise when that thread's turn ends. Never waits.
    ~PDFSourceReader();
    PDFSourceReader(const PDFSourceReader&) = delete;
    PDFSourceReader& operator=(const PDFSourceReader&) = delete;

    // The rotation and boxes of a page in the document, for the source to draw the page in.
    struct PageFrame {
        int rotation = 0;
        fz_rect mediaBox = fz_empty_rect;
        fz_rect cropBox = fz_empty_rect;
    };
    // What of a page can be read from the document's source, which draws the document as it was
    // opened (or unlocked): the whole page while its look has not changed since, its contents while
    // only its annotations changed; in the frame the page has now, when that changed.
    struct Reading {
        enum class What { nothing, contents, wholePage } what = What::nothing;
        std::optional<PageFrame> frame;
        // Names the frame: 0 while it is the page's frame in the source.
        quint64 frameStamp = 0;
    };
    // On the document's thread. Throws PDFError.
    static Reading reading(const PDFDocumentCore& core, pdf_obj* pageObject);
    // The reader of `core`, made on first use. On the document's thread.
    static std::shared_ptr<PDFSourceReader> of(PDFDocumentCore& core);

    // The engine family of the readers' documents.
    static EngineFamily& family();
    // The calling thread's context of the readers' family: the one to keep, draw and drop the lists
    // they make with, on that thread.
    static fz_context* contextOfThisThread();
    // What the engine holds in memory for the readers' documents and the lists made from them.
    static qint64 familyBytes();
    // Lets the readers' store drop the pictures and fonts that only it still holds (those of lists
    // let go of), without waiting for another thread's turn. Any thread.
    static void letStoreGoOfUnusedItems();

    // Makes the display list of the page whose object number is `pageNumber`, with or without its
    // annotations (whose missing looks are drawn as the document's thread draws them), in `frame`
    // if given, on the calling thread. Gives a new reference, for contextOfThisThread(); null when `cookie` was
    // aborted, or `stop` stopped the wait for another thread's list. Throws PDFError.
    fz_display_list* makeDisplayList(int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame, fz_cookie* cookie,
                                     const std::stop_token& stop);

private:
    fz_display_list* make(const EngineTurn& turn, int pageNumber, bool withAnnotations, const std::optional<PageFrame>& frame,
                          fz_cookie* cookie);

    const DocumentSource m_source;
    const QByteArray m_password;
    // Opened on first use, and used only by the thread holding the family's turn.
    std::unique_ptr<PDFDocumentCore> m_document;
};

} // namespace trelk
