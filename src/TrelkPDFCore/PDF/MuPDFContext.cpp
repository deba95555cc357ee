#include "PDF/MuPDFContext.h"

#include "Memory/MemoryBudget.h"

#include <QCoreApplication>
#include <QThread>

#include <malloc.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace trelk {

namespace {
// Net engine allocations of this thread (see MuPDFContext::threadBytes). Initial-exec: this library
// is loaded with the program, and the allocator must not call into the dynamic linker.
__attribute__((tls_model("initial-exec"))) thread_local qint64 threadEngineBytes = 0;
} // namespace

// What a context and its clones share: the locks, the count of the engine's memory, and, for a
// family taking turns (EngineFamily), whose turn it is to work on its documents.
//
// The engine takes FZ_LOCK_ALLOC around every allocation and reference count change, for a few
// instructions each: a spin lock keeps threads that share it from sleeping in the kernel.
// The other locks guard longer work (font loading, glyph rendering) and block.
struct MuPDFFamily {
    MuPDFFamily(bool takesTurns, std::shared_ptr<std::atomic<qint64>> account) : bytes(std::move(account)), takesTurns(takesTurns) {}

    std::atomic_flag allocation = ATOMIC_FLAG_INIT;
    // Who holds `allocation`, and how many times over (read and written by that thread only).
    std::atomic<std::thread::id> allocationOwner;
    int allocationDepth = 0;
    std::mutex others[FZ_LOCK_MAX];
    // Shared with another family when this one's documents are handed over to it.
    const std::shared_ptr<std::atomic<qint64>> bytes;

    const bool takesTurns;
    std::mutex turnMutex;
    std::condition_variable_any turnFreed;
    bool turnTaken = false;
    std::atomic<std::thread::id> turnHolder;
    // Left to the end of the turn being held.
    std::vector<std::function<void(const EngineTurn&)>> atTurnEnd;

    void count(qint64 change)
    {
        bytes->fetch_add(change, std::memory_order_relaxed);
        threadEngineBytes += change;
    }

    // The engine's allocator, counting the usable size of each block.
    static void* allocate(void* user, size_t size)
    {
        void* block = std::malloc(size);
        if (block)
            static_cast<MuPDFFamily*>(user)->count(qint64(malloc_usable_size(block)));
        return block;
    }
    static void* reallocate(void* user, void* old, size_t size)
    {
        const qint64 before = old ? qint64(malloc_usable_size(old)) : 0;
        void* block = std::realloc(old, size);
        if (block)
            static_cast<MuPDFFamily*>(user)->count(qint64(malloc_usable_size(block)) - before);
        return block;
    }
    static void release(void* user, void* block)
    {
        if (!block)
            return;
        static_cast<MuPDFFamily*>(user)->count(-qint64(malloc_usable_size(block)));
        std::free(block);
    }

    static void lock(void* user, int which)
    {
        auto* locks = static_cast<MuPDFFamily*>(user);
        if (which == FZ_LOCK_ALLOC) {
            // The engine allocates while holding this lock in one place: comparing the keys of
            // the store (a key of another document makes it grow that document's table). The
            // thread that holds the lock may therefore take it again.
            if (locks->allocationOwner.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
                ++locks->allocationDepth;
                return;
            }
            while (locks->allocation.test_and_set(std::memory_order_acquire)) {
                while (locks->allocation.test(std::memory_order_relaxed))
                    __builtin_ia32_pause();
            }
            locks->allocationOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
            locks->allocationDepth = 1;
            return;
        }
        locks->others[which].lock();
    }
    static void unlock(void* user, int which)
    {
        auto* locks = static_cast<MuPDFFamily*>(user);
        if (which == FZ_LOCK_ALLOC) {
            if (--locks->allocationDepth > 0)
                return;
            locks->allocationOwner.store(std::thread::id(), std::memory_order_relaxed);
            locks->allocation.clear(std::memory_order_release);
            return;
        }
        locks->others[which].unlock();
    }
};

// The engine's text extraction takes its memory in blocks of one size (4 KB and a link) and gives
// them all back at the end of each page. The C library then returns them to the system, and takes
// them again for the next page, one page fault at a time: for a page of body text that costs more
// than the work the page is read for. A context used on one thread only keeps up to a dense page's
// worth of such blocks for its next page instead. Used by that thread alone, it takes no lock.
class EngineBlockReuse {
public:
    static constexpr size_t blockSize = sizeof(void*) + (4u << 10);
    static constexpr size_t keptBlocks = 128;

    EngineBlockReuse()
    {
        void* probe = std::malloc(blockSize);
        m_usableSize = probe ? malloc_usable_size(probe) : 0;
        std::free(probe);
    }
    ~EngineBlockReuse()
    {
        for (size_t i = 0; i < m_keptCount; ++i)
            std::free(m_kept[i]);
    }
    EngineBlockReuse(const EngineBlockReuse&) = delete;
    EngineBlockReuse& operator=(const EngineBlockReuse&) = delete;

    fz_alloc_context allocator() { return {this, &allocate, &reallocate, &release}; }

private:
    static void* allocate(void* user, size_t size)
    {
        auto* self = static_cast<EngineBlockReuse*>(user);
        if (size == blockSize && self->m_keptCount > 0)
            return self->m_kept[--self->m_keptCount];
        return std::malloc(size);
    }
    static void* reallocate(void*, void* block, size_t size) { return std::realloc(block, size); }
    static void release(void* user, void* block)
    {
        auto* self = static_cast<EngineBlockReuse*>(user);
        // Any block as large as the engine's can serve as one.
        if (block && self->m_keptCount < keptBlocks && malloc_usable_size(block) == self->m_usableSize) {
            self->m_kept[self->m_keptCount++] = block;
            return;
        }
        std::free(block);
    }

    size_t m_usableSize = 0;
    std::array<void*, keptBlocks> m_kept{};
    size_t m_keptCount = 0;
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

MuPDFContext::MuPDFContext(size_t storeSize) : MuPDFContext(storeSize, std::make_shared<MuPDFFamily>(false, std::make_shared<std::atomic<qint64>>(0)))
{
}

MuPDFContext::MuPDFContext(size_t storeSize, TakingTurns turns)
    : MuPDFContext(storeSize, std::make_shared<MuPDFFamily>(true, turns.countedWith && turns.countedWith->m_family
                                                                      ? turns.countedWith->m_family->bytes
                                                                      : std::make_shared<std::atomic<qint64>>(0)))
{
}

MuPDFContext::MuPDFContext(size_t storeSize, std::shared_ptr<MuPDFFamily> family) : m_family(std::move(family))
{
    const fz_alloc_context allocator{m_family.get(), &MuPDFFamily::allocate, &MuPDFFamily::reallocate, &MuPDFFamily::release};
    const fz_locks_context locks{m_family.get(), &MuPDFFamily::lock, &MuPDFFamily::unlock};
    m_context = fz_new_context(&allocator, &locks, storeSize);
    if (!m_context)
        throw PDFError("Could not start the PDF engine.");
    EngineMessageSink::install(m_context);
}

MuPDFContext::MuPDFContext(size_t storeSize, WithoutLocks) : m_blockReuse(std::make_unique<EngineBlockReuse>())
{
    const fz_alloc_context allocator = m_blockReuse->allocator();
    m_context = fz_new_context(&allocator, nullptr, storeSize);
    if (!m_context)
        throw PDFError("Could not start the PDF engine.");
    EngineMessageSink::install(m_context);
}

MuPDFContext::MuPDFContext(std::shared_ptr<const MuPDFContext> base) : m_family(base->m_family), m_base(std::move(base))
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

namespace {

// The calling thread's context, made on first use (see MuPDFContext::forCurrentThread).
thread_local std::shared_ptr<MuPDFContext> currentContext;

// The application's thread keeps decoded images and fonts of the open documents, and its render
// threads share them (applicationStoreSize). Background threads work through pages once, and many
// of them at a time, so each keeps little.
size_t storeSizeOfThisThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    const bool background = application && QThread::currentThread() != application->thread();
    return background ? MuPDFContext::backgroundStoreSize : MuPDFContext::applicationStoreSize();
}

// The clones of families that give each thread its own, by family.
thread_local std::vector<std::pair<quint64, std::shared_ptr<MuPDFContext>>> familyClonesOfThisThread;
std::atomic<quint64> lastFamilyIdentifier{0};

// The stores of the application's thread and of the pages read off it: a share of the memory budget
// that stays set aside for them.
class EngineStoreShare final : public MemoryBudget::Consumer {
public:
    EngineStoreShare(MemoryBudget& budget, qint64 bytes) : Consumer(budget) { charge(bytes); }

private:
    std::optional<quint64> oldestUse() const override { return std::nullopt; }
    void dropOldest() override {}
};

} // namespace

size_t MuPDFContext::applicationStoreSize()
{
    MemoryBudget& budget = MemoryBudget::shared();
    static const EngineStoreShare share(budget, budget.limit() / 4);
    return size_t(share.chargedBytes() / 2);
}

std::shared_ptr<MuPDFContext> MuPDFContext::forCurrentThread()
{
    if (!currentContext)
        currentContext = std::make_shared<MuPDFContext>(storeSizeOfThisThread());
    return currentContext;
}

MuPDFContext::EngineWorkOnThisThread::EngineWorkOnThisThread()
    : m_before(std::exchange(currentContext, std::shared_ptr<MuPDFContext>(new MuPDFContext(storeSizeOfThisThread(), WithoutLocks{}))))
{
}

MuPDFContext::EngineWorkOnThisThread::~EngineWorkOnThisThread()
{
    currentContext = std::move(m_before);
}

qint64 MuPDFContext::familyBytes() const
{
    return m_family ? m_family->bytes->load(std::memory_order_relaxed) : 0;
}

bool MuPDFContext::mayWorkOnDocuments(std::thread::id owner) const
{
    if (m_family && m_family->takesTurns)
        return m_family->turnHolder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    return owner == std::this_thread::get_id();
}

qint64 MuPDFContext::threadBytes()
{
    return threadEngineBytes;
}

void MuPDFContext::dropOrphansFromStore() const
{
    // The store looks for entries whose image only it still holds when an image is let go of with
    // its store keys left, not when it drops an image itself (as it does for the pictures of a
    // dropped document). A one-pixel image with a store key of its own, let go of, starts that look.
    fz_context* ctx = m_context;
    fz_pixmap* pixel = nullptr;
    fz_image* probe = nullptr;
    fz_var(pixel);
    fz_var(probe);
    fz_try(ctx)
    {
        pixel = fz_new_pixmap(ctx, nullptr, 1, 1, nullptr, 1);
        probe = fz_new_image_from_pixmap(ctx, pixel, nullptr);
        fz_keep_image_store_key(ctx, probe);
        fz_drop_image(ctx, probe);
        fz_drop_image_store_key(ctx, probe);
        probe = nullptr;
    }
    fz_always(ctx) fz_drop_pixmap(ctx, pixel);
    fz_catch(ctx) fz_drop_image(ctx, probe);
}

std::shared_ptr<MuPDFContext> MuPDFContext::clone() const
{
    if (!m_family)
        throw PDFError("This document's engine context belongs to one thread only.");
    return std::shared_ptr<MuPDFContext>(new MuPDFContext(shared_from_this()));
}

EngineFamily::EngineFamily(size_t storeSize, bool clonePerThread, const MuPDFContext* countedWith)
    : m_clonePerThread(clonePerThread), m_identifier(++lastFamilyIdentifier),
      m_root(new MuPDFContext(storeSize, MuPDFContext::TakingTurns{countedWith}))
{
}

EngineFamily::~EngineFamily() = default;

const std::shared_ptr<MuPDFContext>& EngineFamily::contextOfThisThread()
{
    for (const auto& [family, clone] : familyClonesOfThisThread) {
        if (family == m_identifier)
            return clone;
    }
    // The root is only ever cloned, one clone at a time, so no thread uses it meanwhile.
    const std::lock_guard lock(m_cloning);
    familyClonesOfThisThread.emplace_back(m_identifier, m_root->clone());
    return familyClonesOfThisThread.back().second;
}

const std::shared_ptr<MuPDFContext>& EngineFamily::contextForTurn()
{
    return m_clonePerThread ? contextOfThisThread() : m_root;
}

qint64 EngineFamily::bytes() const
{
    return m_root->familyBytes();
}

void EngineFamily::whenFree(std::function<void(const EngineTurn&)> work)
{
    std::shared_ptr<MuPDFContext> context = contextForTurn();
    MuPDFFamily& state = *m_root->m_family;
    {
        const std::lock_guard lock(state.turnMutex);
        if (state.turnTaken) {
            state.atTurnEnd.push_back(std::move(work));
            return;
        }
        state.turnTaken = true;
        state.turnHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    const EngineTurn turn(*this, std::move(context));
    work(turn);
    // What the work holds goes in the turn too.
    work = nullptr;
}

EngineTurn::EngineTurn(EngineFamily& family, const std::stop_token& stop) : m_family(family)
{
    std::shared_ptr<MuPDFContext> context = family.contextForTurn();
    MuPDFFamily& state = *family.m_root->m_family;
    std::unique_lock lock(state.turnMutex);
    if (!state.turnFreed.wait(lock, stop, [&] { return !state.turnTaken; }))
        return;
    state.turnTaken = true;
    state.turnHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_context = std::move(context);
}

EngineTurn::EngineTurn(EngineFamily& family, std::shared_ptr<MuPDFContext> context) : m_family(family), m_context(std::move(context)) {}

EngineTurn::~EngineTurn()
{
    if (isHeld())
        giveBack();
}

void EngineTurn::giveBack()
{
    MuPDFFamily& state = *m_family.m_root->m_family;
    std::unique_lock lock(state.turnMutex);
    while (!state.atTurnEnd.empty()) {
        const std::vector<std::function<void(const EngineTurn&)>> work = std::exchange(state.atTurnEnd, {});
        lock.unlock();
        for (const auto& item : work)
            item(*this);
        lock.lock();
    }
    state.turnTaken = false;
    state.turnHolder.store(std::thread::id(), std::memory_order_relaxed);
    lock.unlock();
    state.turnFreed.notify_one();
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
