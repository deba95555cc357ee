#include "PDF/MuPDFContext.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace trelk {

// The engine takes FZ_LOCK_ALLOC around every allocation and reference count change, for a few
// instructions each: a spin lock keeps threads that share it from sleeping in the kernel.
// The other locks guard longer work (font loading, glyph rendering) and block.
struct MuPDFLocks {
    std::atomic_flag allocation = ATOMIC_FLAG_INIT;
    std::mutex others[FZ_LOCK_MAX];

    static void lock(void* user, int which)
    {
        auto* locks = static_cast<MuPDFLocks*>(user);
        if (which == FZ_LOCK_ALLOC) {
            while (locks->allocation.test_and_set(std::memory_order_acquire)) {
                while (locks->allocation.test(std::memory_order_relaxed))
                    __builtin_ia32_pause();
            }
            return;
        }
        locks->others[which].lock();
    }
    static void unlock(void* user, int which)
    {
        auto* locks = static_cast<MuPDFLocks*>(user);
        if (which == FZ_LOCK_ALLOC) {
            locks->allocation.clear(std::memory_order_release);
            return;
        }
        locks->others[which].unlock();
    }
};

namespace {
thread_local EngineMessages* currentCollector = nullptr;
} // namespace

// The engine reports every error and warning on stderr, even caught ones. Here they go to the
// collector of the thread, if any (errors reach the program as exceptions as well).
struct EngineMessageSink {
    static void receive(void*, const char* message)
    {
        if (currentCollector)
            currentCollector->add(message);
    }
    static void install(fz_context* context)
    {
        fz_set_error_callback(context, receive, nullptr);
        fz_set_warning_callback(context, receive, nullptr);
    }
};

EngineMessages::EngineMessages(fz_context* context) : m_context(context), m_outer(currentCollector)
{
    currentCollector = this;
}

EngineMessages::~EngineMessages()
{
    // A repeated warning waiting to be counted belongs to this collector.
    fz_flush_warnings(m_context);
    currentCollector = m_outer;
}

QStringList EngineMessages::messages() const
{
    fz_flush_warnings(m_context);
    return m_messages;
}

void EngineMessages::add(const char* message)
{
    const QString text = QString::fromUtf8(message).trimmed();
    if (text.isEmpty() || m_messages.size() >= limit || m_messages.contains(text))
        return;
    m_messages.append(text);
}

MuPDFContext::MuPDFContext(size_t storeSize) : m_locks(std::make_shared<MuPDFLocks>())
{
    const fz_locks_context locks{m_locks.get(), &MuPDFLocks::lock, &MuPDFLocks::unlock};
    m_context = fz_new_context(nullptr, &locks, storeSize);
    if (!m_context)
        throw PDFError("Could not start the PDF engine.");
    EngineMessageSink::install(m_context);
}

MuPDFContext::MuPDFContext(std::shared_ptr<const MuPDFContext> base) : m_locks(base->m_locks), m_base(std::move(base))
{
    m_context = fz_clone_context(m_base->m_context);
    if (!m_context)
        throw PDFError("Could not start the PDF engine.");
    EngineMessageSink::install(m_context);
}

MuPDFContext::~MuPDFContext()
{
    fz_drop_context(m_context);
}

std::shared_ptr<MuPDFContext> MuPDFContext::forCurrentThread()
{
    // The application's thread keeps decoded images and fonts of the open documents; background
    // threads work through pages once, and many of them at a time, so each keeps little.
    thread_local std::shared_ptr<MuPDFContext> context = [] {
        const QCoreApplication* application = QCoreApplication::instance();
        const bool background = application && QThread::currentThread() != application->thread();
        return std::make_shared<MuPDFContext>(background ? backgroundStoreSize : FZ_STORE_DEFAULT);
    }();
    return context;
}

std::shared_ptr<MuPDFContext> MuPDFContext::clone() const
{
    return std::shared_ptr<MuPDFContext>(new MuPDFContext(shared_from_this()));
}

QString textFromObject(fz_context* context, pdf_obj* object)
{
    if (!object)
        return {};
    // Decoding allocates, and the engine throws when that fails.
    const char* text = nullptr;
    runGuarded(context, [&] { text = pdf_to_text_string(context, object); });
    return QString::fromUtf8(text);
}

} // namespace trelk
