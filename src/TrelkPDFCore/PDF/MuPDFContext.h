#pragma once

// Internal to the PDF layer: the engine context of a thread and the guard that turns engine
// errors into C++ exceptions. Nothing outside PDF/ includes this file.

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "PDF/PDFError.h"

#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace trelk {

struct MuPDFFamily;
class EngineBlockReuse;
class EngineTurn;

// One engine context per thread. Documents keep the context they were made in alive, so a
// document must be used on the thread that made it: a thread's own context (forCurrentThread) and
// its clones work on the documents of that thread alone. Documents that pass from thread to thread
// belong to an EngineFamily and go with its turn.
class MuPDFContext : public std::enable_shared_from_this<MuPDFContext> {
public:
    // The engine's store (its cache of decoded images and fonts) of each background thread. Such a
    // thread works through pages once and lets its documents go when done, so its store is not
    // part of the memory budget; it holds the fonts a run of pages shares.
    static constexpr size_t backgroundStoreSize = 32u << 20;
    // The store of the application's thread, and the store of the pages read off it from their
    // files (PDFSourceReader): each half of a quarter of the memory budget, set aside for good (the
    // engine fixes a store's size when it makes it).
    static size_t applicationStoreSize();

    explicit MuPDFContext(size_t storeSize = FZ_STORE_DEFAULT);
    ~MuPDFContext();
    MuPDFContext(const MuPDFContext&) = delete;
    MuPDFContext& operator=(const MuPDFContext&) = delete;

    fz_context* get() const { return m_context; }
    static std::shared_ptr<MuPDFContext> forCurrentThread();
    // While it exists, the calling thread's context is one that takes no locks, for a job whose
    // engine work stays on its thread (nothing it opens is drawn or used elsewhere): the engine takes
    // a lock at every allocation and reference count, and even a lock no other thread wants costs
    // time. Such a context also keeps the blocks of the engine's text pools for the next page
    // (EngineBlockReuse), and cannot be cloned. The thread's context before it comes back after it:
    // the next job on the thread gets a context that takes locks. Everything the job opened must be
    // let go of before it ends.
    class EngineWorkOnThisThread {
    public:
        EngineWorkOnThisThread();
        ~EngineWorkOnThisThread();
        EngineWorkOnThisThread(const EngineWorkOnThisThread&) = delete;
        EngineWorkOnThisThread& operator=(const EngineWorkOnThisThread&) = delete;

    private:
        std::shared_ptr<MuPDFContext> m_before;
    };

    // A context for another thread that shares this one's caches and locks, so that it can draw
    // display lists made here. It keeps this context alive. Throws PDFError for a context that
    // takes no locks.
    std::shared_ptr<MuPDFContext> clone() const;

    // What the engine holds in memory for this context and its clones (documents, display lists,
    // the store, the glyph cache); zero for a context that takes no locks, which counts nothing.
    qint64 familyBytes() const;
    // What the engine allocated on the calling thread, less what it freed there, in any context
    // that takes locks: the difference across a call is what the call left allocated.
    static qint64 threadBytes();

    // Frees what the store keeps for images no one else holds any more, such as the decoded
    // pictures of a document just dropped. Never throws.
    void dropOrphansFromStore() const;

    // Whether the calling thread may work on documents made in this context: for a family taking
    // turns, whether it holds the family's turn; otherwise whether it is `owner`.
    bool mayWorkOnDocuments(std::thread::id owner) const;

private:
    friend class EngineFamily;
    friend class EngineTurn;

    struct WithoutLocks {};
    MuPDFContext(size_t storeSize, WithoutLocks);
    // The root of an EngineFamily, whose documents one thread at a time works on. With
    // `countedWith`, what it allocates counts as that context's family's memory.
    struct TakingTurns {
        const MuPDFContext* countedWith = nullptr;
    };
    MuPDFContext(size_t storeSize, TakingTurns turns);
    MuPDFContext(size_t storeSize, std::shared_ptr<MuPDFFamily> family);
    explicit MuPDFContext(std::shared_ptr<const MuPDFContext> base);

    // Declared first: the context gives its blocks back to it when dropped.
    std::unique_ptr<EngineBlockReuse> m_blockReuse;
    fz_context* m_context = nullptr;
    std::shared_ptr<MuPDFFamily> m_family; // null for a context that takes no locks
    std::shared_ptr<const MuPDFContext> m_base;
};

// A root engine context and its clones on other threads: they share one store (the engine's cache of
// fonts and pictures) and its locks. The store compares the keys of all documents of a family when
// it looks one up, reading (and growing) the other documents' tables, so one thread at a time works
// on the family's documents: the one holding the family's turn (EngineTurn), which is what gives the
// context to work on them with. Display lists made in the family can be drawn and dropped on any
// number of threads meanwhile (contextOfThisThread): drawing looks up nothing by document.
class EngineFamily {
public:
    // `clonePerThread`: every thread gets a clone of its own, kept for the thread's life, so that it
    // can draw the family's lists while another works on its documents; such a family lives as long
    // as the threads that used it. Otherwise the turn's holder uses the root context itself.
    EngineFamily(size_t storeSize, bool clonePerThread, const MuPDFContext* countedWith = nullptr);
    ~EngineFamily();
    EngineFamily(const EngineFamily&) = delete;
    EngineFamily& operator=(const EngineFamily&) = delete;

    // The calling thread's context of the family, to draw, keep and drop the display lists made in
    // it; not for its documents. Only for a family with a clone per thread.
    const std::shared_ptr<MuPDFContext>& contextOfThisThread();
    // What the engine holds in memory for the family's documents and lists.
    qint64 bytes() const;
    // Runs `work` under the family's turn: at once on the calling thread while no other thread holds
    // the turn, otherwise on the thread that holds it when its turn ends. The calling thread never
    // waits for another's work. `work` must not throw.
    void whenFree(std::function<void(const EngineTurn&)> work);

private:
    friend class EngineTurn;
    const std::shared_ptr<MuPDFContext>& contextForTurn();

    const bool m_clonePerThread;
    const quint64 m_identifier;
    const std::shared_ptr<MuPDFContext> m_root;
    std::mutex m_cloning;
};

// The turn of an engine family (see EngineFamily), held by the calling thread while it exists. The
// work left to the turn's end (EngineFamily::whenFree) runs before it is given back.
class EngineTurn {
public:
    // Waits until no other thread holds the family's turn. Not held when `stop` ended the wait.
    explicit EngineTurn(EngineFamily& family, const std::stop_token& stop = {});
    ~EngineTurn();
    EngineTurn(const EngineTurn&) = delete;
    EngineTurn& operator=(const EngineTurn&) = delete;

    bool isHeld() const { return m_context != nullptr; }
    // The context to work on the family's documents with, on this thread, during the turn.
    const std::shared_ptr<MuPDFContext>& context() const { return m_context; }
    fz_context* ctx() const { return m_context->get(); }

private:
    friend class EngineFamily;
    // A turn the calling thread has just taken.
    EngineTurn(EngineFamily& family, std::shared_ptr<MuPDFContext> context);
    void giveBack();

    EngineFamily& m_family;
    std::shared_ptr<MuPDFContext> m_context;
};

// Collects what the engine reports on this thread (its warnings, and the messages of the errors it
// raises, also those it recovers from) while it exists; nested collectors leave the messages to the
// innermost. Each message is kept once, and at most `limit` of them.
class EngineMessages {
public:
    static constexpr int limit = 40;

    explicit EngineMessages(fz_context* context);
    ~EngineMessages();
    EngineMessages(const EngineMessages&) = delete;
    EngineMessages& operator=(const EngineMessages&) = delete;

    // The messages so far, oldest first.
    QStringList messages() const;

private:
    friend struct EngineMessageSink;
    void add(const char* message);

    fz_context* m_context;
    EngineMessages* m_outer;
    QStringList m_messages;
};

// Runs `body` inside the engine's error guard and throws PDFError when the engine fails.
// The body should call only engine functions and touch plain data: an engine error unwinds it
// without running destructors. A C++ exception from the body (a nested guard's PDFError, an
// allocation failure) is caught inside the guard and rethrown after it: unwinding through the
// guard would leave one slot of the engine's error stack in use for good, and once the stack is
// full every engine call on the thread fails.
template <typename Body>
void runGuarded(fz_context* context, Body&& body)
{
    volatile bool failed = false;
    char message[256] = {0};
    std::exception_ptr escaped;
    fz_try(context)
    {
        try {
            body();
        } catch (...) {
            escaped = std::current_exception();
        }
    }
    fz_catch(context)
    {
        failed = true;
        fz_strlcpy(message, fz_caught_message(context), sizeof message);
    }
    if (escaped)
        std::rethrow_exception(escaped);
    if (failed)
        throw PDFError(message[0] ? message : "The PDF engine reported an error.");
}

// Owning pointer for engine objects, dropped with the context they were made in.
template <typename T, void (*Drop)(fz_context*, T*)>
class EngineRef {
public:
    EngineRef(fz_context* context, T* object = nullptr) : m_context(context), m_object(object) {}
    ~EngineRef() { reset(); }
    EngineRef(const EngineRef&) = delete;
    EngineRef& operator=(const EngineRef&) = delete;
    T* get() const { return m_object; }
    T** out() { reset(); return &m_object; }
    void reset(T* object = nullptr)
    {
        if (m_object)
            Drop(m_context, m_object);
        m_object = object;
    }
    explicit operator bool() const { return m_object != nullptr; }

private:
    fz_context* m_context;
    T* m_object;
};

using PdfObjRef = EngineRef<pdf_obj, pdf_drop_obj>;
using FzBufferRef = EngineRef<fz_buffer, fz_drop_buffer>;
inline void dropLoadedPage(fz_context* ctx, pdf_page* page) { fz_drop_page(ctx, &page->super); }
using PdfPageRef = EngineRef<pdf_page, dropLoadedPage>;
using FzStextRef = EngineRef<fz_stext_page, fz_drop_stext_page>;
using PdfDocRef = EngineRef<pdf_document, pdf_drop_document>;

// The text of a PDF string object ("" for anything else). Throws PDFError.
QString textFromObject(fz_context* context, pdf_obj* object);

} // namespace trelk
