#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace trelk {

// One limit for everything the program keeps only to be quick later: page images and thumbnails,
// the engine's display lists, and its store of decoded images and fonts. Whoever keeps such things
// (a consumer) charges their size here; when the total passes the limit, the least recently used
// entry of all consumers goes first, whichever consumer holds it.
//
// Thread-safe. A consumer is used on the thread that made it and its entries are dropped on that
// thread only: going over the limit drops entries of the consumers of the thread that charged
// (all the program's caches live on the main thread), and the others' when they next charge.
class MemoryBudget {
public:
    // Names the variable that sets the limit in megabytes (at least minimumMegabytes).
    static constexpr const char* environmentVariable = "TRELK_MEMORY_BUDGET_MB";
    static constexpr qint64 minimumMegabytes = 32;
    static constexpr qint64 megabyte = 1024 * 1024;

    class Consumer {
    public:
        explicit Consumer(MemoryBudget& budget);
        virtual ~Consumer();
        Consumer(const Consumer&) = delete;
        Consumer& operator=(const Consumer&) = delete;

        MemoryBudget& budget() const { return m_budget; }
        qint64 chargedBytes() const { return m_charged.load(std::memory_order_relaxed); }

    protected:
        // Adds what a new entry keeps, then drops least recently used entries (of this consumer or
        // another one of this thread) while the total is over the limit. The entry must be in
        // place first: it can be the one dropped, when it is the oldest that may go.
        void charge(qint64 bytes);
        void release(qint64 bytes);
        // A stamp for an entry just used, later than every stamp given before.
        quint64 useStamp() { return m_budget.m_clock.fetch_add(1, std::memory_order_relaxed) + 1; }

    private:
        friend class MemoryBudget;
        // The use stamp of the entry that would go first; none when nothing may go.
        virtual std::optional<quint64> oldestUse() const = 0;
        // Drops that entry, releasing its bytes.
        virtual void dropOldest() = 0;

        MemoryBudget& m_budget;
        const std::thread::id m_thread = std::this_thread::get_id();
        std::atomic<qint64> m_charged{0};
    };

    explicit MemoryBudget(qint64 limitBytes);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // The process's budget: the environment's limit, or defaultLimit of the machine's memory.
    static MemoryBudget& shared();

    qint64 limit() const { return m_limit.load(std::memory_order_relaxed); }
    // Drops entries of this thread's consumers until the total fits.
    void setLimit(qint64 bytes);
    qint64 usedBytes() const { return m_used.load(std::memory_order_relaxed); }

    // A quarter of the machine's memory, at least minimumMegabytes and at most defaultMaximumMegabytes.
    static qint64 defaultLimit(qint64 physicalBytes);
    static constexpr qint64 defaultMaximumMegabytes = 64;
    // The limit the environment asks for (`value` of environmentVariable), none when it is unset or
    // not a whole number of megabytes; small values are raised to minimumMegabytes.
    static std::optional<qint64> limitFromEnvironment(const QByteArray& value);

private:
    void add(Consumer* consumer);
    void remove(Consumer* consumer);
    void fit();

    std::atomic<qint64> m_limit;
    std::atomic<qint64> m_used{0};
    std::atomic<quint64> m_clock{0};
    std::mutex m_mutex;
    std::vector<Consumer*> m_consumers;
};

} // namespace trelk
