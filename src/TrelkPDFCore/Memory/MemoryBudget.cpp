/*
 * Keeps the shared byte total and the list of consumers, and evicts entries across consumers. A
 * consumer registers itself when it is built and unregisters when it is destroyed. charge adds
 * bytes to both the consumer's own count and the budget's total; when the total passes the limit,
 * fit asks each consumer made on the calling thread for the stamp of its oldest droppable entry
 * and drops from the one with the smallest stamp. The mutex guards only the consumer list; the
 * totals, the limit and the clock are relaxed atomics.
 */
#include "Memory/MemoryBudget.h"

#include <QtDebug>

#include <algorithm>
#include <unistd.h>

namespace trelk {

MemoryBudget::Consumer::Consumer(MemoryBudget& budget) : m_budget(budget)
{
    m_budget.add(this);
}

MemoryBudget::Consumer::~Consumer()
{
    m_budget.remove(this);
    // Only the budget's counter is lowered, since the consumer's own counter goes away with it.
    // BudgetedCache clears itself before this base destructor runs, so for it the amount here is
    // zero.
    m_budget.m_used.fetch_sub(chargedBytes(), std::memory_order_relaxed);
}

void MemoryBudget::Consumer::charge(qint64 bytes)
{
    m_charged.fetch_add(bytes, std::memory_order_relaxed);
    // fetch_add returns the total before the addition, so adding bytes gives the new total: with
    // 60 MB used, a 64 MB limit and 8 MB charged, 68 > 64 and fit runs.
    if (m_budget.m_used.fetch_add(bytes, std::memory_order_relaxed) + bytes > m_budget.limit())
        m_budget.fit();
}

void MemoryBudget::Consumer::release(qint64 bytes)
{
    m_charged.fetch_sub(bytes, std::memory_order_relaxed);
    m_budget.m_used.fetch_sub(bytes, std::memory_order_relaxed);
}

MemoryBudget::MemoryBudget(qint64 limitBytes) : m_limit(limitBytes) {}

MemoryBudget& MemoryBudget::shared()
{
    static MemoryBudget budget([] {
        const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        const QByteArray setting = qgetenv(environmentVariable);
        // An unset or empty variable is not an error, so it takes the default without a warning.
        if (setting.isEmpty())
            return defaultLimit(physical);
        if (const std::optional<qint64> limit = limitFromEnvironment(setting))
            return *limit;
        qWarning("%s=%s is not a number of megabytes; the memory budget stays at its default.", environmentVariable,
                 setting.constData());
        return defaultLimit(physical);
    }());
    return budget;
}

qint64 MemoryBudget::defaultLimit(qint64 physicalBytes)
{
    // With the 32 and 64 MB bounds, 16 GiB of memory gives 4 GiB, which is clamped down to 64 MB;
    // 64 MB of memory gives 16 MB, which is raised to 32 MB.
    return std::clamp(physicalBytes / 4, minimumMegabytes * megabyte, defaultMaximumMegabytes * megabyte);
}

std::optional<qint64> MemoryBudget::limitFromEnvironment(const QByteArray& value)
{
    bool ok = false;
    // The text is trimmed and then parsed in base 10, so " 256 " gives 256 MB while "256MB" fails.
    const qint64 megabytes = value.trimmed().toLongLong(&ok);
    // More than a terabyte is no budget but a typo.
    if (!ok || megabytes < 0 || megabytes > (qint64(1) << 20))
        return std::nullopt;
    // Zero and other small values are raised: "8" gives 32 MB, that is 33,554,432 bytes.
    return std::max(megabytes, minimumMegabytes) * megabyte;
}

void MemoryBudget::setLimit(qint64 bytes)
{
    m_limit.store(bytes, std::memory_order_relaxed);
    // Lowering the limit evicts at once, but only entries of consumers on the calling thread;
    // consumers on other threads shrink when they next charge.
    fit();
}

void MemoryBudget::add(Consumer* consumer)
{
    std::lock_guard lock(m_mutex);
    m_consumers.push_back(consumer);
}

void MemoryBudget::remove(Consumer* consumer)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_consumers, consumer);
}

void MemoryBudget::fit()
{
    // Only consumers made on this thread are candidates, because dropping runs their code and each
    // one is used only on its own thread.
    const std::thread::id thread = std::this_thread::get_id();
    while (usedBytes() > limit()) {
        // Consumers of this thread cannot go away meanwhile: only this thread destroys them.
        Consumer* victim = nullptr;
        {
            std::lock_guard lock(m_mutex);
            std::optional<quint64> oldest;
            for (Consumer* consumer : m_consumers) {
                if (consumer->m_thread != thread)
                    continue;
                const std::optional<quint64> use = consumer->oldestUse();
                // Only a strictly smaller stamp replaces the current choice, so on a tie the
                // consumer registered first wins; consumers that report no stamp are skipped.
                if (use && (!oldest || *use < *oldest)) {
                    oldest = use;
                    victim = consumer;
                }
            }
        }
        // Nothing on this thread may go, for example because every entry is in use, so the total
        // is left over the limit rather than spinning.
        if (!victim)
            return;
        const qint64 before = victim->chargedBytes();
        victim->dropOldest();
        // A drop that freed nothing would pick the same victim again and loop forever.
        if (victim->chargedBytes() >= before)
            return;
    }
}

} // namespace trelk
