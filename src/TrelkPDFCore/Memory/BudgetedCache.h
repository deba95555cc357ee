#pragma once

#include "Memory/MemoryBudget.h"

#include <list>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace trelk {

// A map whose entries are charged to a memory budget: the budget drops them least recently used
// first, across every cache that shares it. Entries the owner marks as in use (shown, or about to
// be) never go to make room, so that what is on screen is not dropped and asked for again in a
// loop. Used on the thread that made it.
template <typename Key, typename Value>
class BudgetedCache final : public MemoryBudget::Consumer {
public:
    struct Entry {
        Value value;
        qint64 bytes = 0;
        quint64 lastUse = 0;
        typename std::list<Key>::iterator age;
    };
    using Entries = std::map<Key, Entry>;

    explicit BudgetedCache(MemoryBudget& budget) : Consumer(budget) {}
    ~BudgetedCache() override { clear(); }

    int count() const { return static_cast<int>(m_entries.size()); }
    qint64 byteCount() const { return chargedBytes(); }
    // In key order, for lookups by range; reading them does not count as a use.
    const Entries& entries() const { return m_entries; }
    bool contains(const Key& key) const { return m_entries.contains(key); }

    // The value, marked as just used; null when absent. Valid until the cache next changes.
    const Value* find(const Key& key)
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return nullptr;
        m_ages.splice(m_ages.end(), m_ages, it->second.age);
        it->second.lastUse = useStamp();
        return &it->second.value;
    }

    // Adds or replaces an entry keeping `bytes`; one larger than the whole budget is not kept.
    void insert(const Key& key, Value value, qint64 bytes)
    {
        erase(key);
        if (bytes > budget().limit())
            return;
        m_ages.push_back(key);
        m_entries.emplace(key, Entry{std::move(value), bytes, useStamp(), std::prev(m_ages.end())});
        charge(bytes);
    }

    void erase(const Key& key)
    {
        if (const auto it = m_entries.find(key); it != m_entries.end())
            eraseEntry(it);
    }

    template <typename Predicate>
    void eraseIf(Predicate predicate)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (predicate(it->first))
                eraseEntry(it++);
            else
                ++it;
        }
    }

    void clear()
    {
        while (!m_entries.empty())
            eraseEntry(m_entries.begin());
    }

    // Replaces the set of keys in use; their entries, present or to come, stay until it changes.
    void setInUse(std::set<Key> keys) { m_inUse = std::move(keys); }

private:
    void eraseEntry(typename Entries::iterator it)
    {
        const qint64 bytes = it->second.bytes;
        m_ages.erase(it->second.age);
        // The value goes before its bytes are released, so that the budget never counts less than is kept.
        m_entries.erase(it);
        release(bytes);
    }

    typename std::list<Key>::const_iterator oldestDroppable() const
    {
        auto it = m_ages.begin();
        while (it != m_ages.end() && m_inUse.contains(*it))
            ++it;
        return it;
    }

    std::optional<quint64> oldestUse() const override
    {
        const auto it = oldestDroppable();
        if (it == m_ages.end())
            return std::nullopt;
        return m_entries.at(*it).lastUse;
    }

    void dropOldest() override
    {
        const auto it = oldestDroppable();
        if (it != m_ages.end())
            eraseEntry(m_entries.find(*it));
    }

    Entries m_entries;
    std::list<Key> m_ages; // least recently used first
    std::set<Key> m_inUse;
};

} // namespace trelk
