#include "Memory/BudgetedCache.h"
#include "Memory/MemoryBudget.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

using namespace trelk;

namespace {

using Cache = BudgetedCache<int, int>;

} // namespace

TEST(MemoryBudget, DropsTheLeastRecentlyUsedEntryWhicheverCacheHoldsIt)
{
    MemoryBudget budget(100);
    Cache images(budget);
    Cache lists(budget);
    images.insert(1, 0, 40);
    lists.insert(1, 0, 40);
    ASSERT_TRUE(images.find(1)); // now the list is the oldest entry
    images.insert(2, 0, 40);
    EXPECT_FALSE(lists.contains(1));
    EXPECT_TRUE(images.contains(1));
    EXPECT_TRUE(images.contains(2));
    EXPECT_EQ(budget.usedBytes(), 80);

    lists.insert(2, 0, 40);
    EXPECT_FALSE(images.contains(1));
    EXPECT_TRUE(images.contains(2));
    EXPECT_TRUE(lists.contains(2));
    EXPECT_EQ(budget.usedBytes(), images.byteCount() + lists.byteCount());

    // Replacing an entry charges only its new size; one larger than the whole budget is not kept.
    lists.insert(2, 0, 10);
    EXPECT_EQ(budget.usedBytes(), 50);
    lists.insert(3, 0, 101);
    EXPECT_FALSE(lists.contains(3));
    EXPECT_EQ(budget.usedBytes(), 50);
}

TEST(MemoryBudget, EntriesInUseStayAndGoFirstOnceTheyAreNot)
{
    MemoryBudget budget(100);
    Cache shown(budget);
    Cache other(budget);
    other.insert(1, 0, 30);
    shown.setInUse({1, 2, 3});
    for (int key : {1, 2, 3})
        shown.insert(key, 0, 30);
    // Everything else went to make room; what is in use stays even over the limit.
    EXPECT_FALSE(other.contains(1));
    EXPECT_EQ(shown.count(), 3);
    EXPECT_EQ(budget.usedBytes(), 90);
    shown.insert(4, 0, 30);
    EXPECT_FALSE(shown.contains(4));
    EXPECT_EQ(budget.usedBytes(), 90);

    // Scrolled on: page 1 is no longer shown and is the first to go.
    shown.setInUse({2, 3, 4});
    shown.insert(4, 0, 30);
    EXPECT_FALSE(shown.contains(1));
    EXPECT_EQ(budget.usedBytes(), 90);
}

TEST(MemoryBudget, ALowerLimitOrAGoneCacheFreesAtOnce)
{
    MemoryBudget budget(1000);
    Cache kept(budget);
    auto closed = std::make_unique<Cache>(budget);
    for (int key = 0; key < 4; ++key) {
        kept.insert(key, 0, 100);
        closed->insert(key, 0, 100);
    }
    EXPECT_EQ(budget.usedBytes(), 800);
    closed.reset();
    EXPECT_EQ(budget.usedBytes(), 400);
    budget.setLimit(250);
    EXPECT_EQ(budget.usedBytes(), 200);
    EXPECT_FALSE(kept.contains(1));
    EXPECT_TRUE(kept.contains(2));
    EXPECT_TRUE(kept.contains(3));
}

TEST(MemoryBudget, CachesOfAnotherThreadAreLeftToThatThread)
{
    MemoryBudget budget(1000);
    std::promise<void> charged;
    std::promise<void> chargedHere;
    std::thread other([&] {
        Cache elsewhere(budget);
        elsewhere.insert(1, 0, 600);
        charged.set_value();
        chargedHere.get_future().wait();
        // The oldest entry of all, yet still here: only this thread may drop it.
        EXPECT_TRUE(elsewhere.contains(1));
        elsewhere.insert(2, 0, 100);
        EXPECT_FALSE(elsewhere.contains(1));
    });
    charged.get_future().wait();
    Cache here(budget);
    here.setInUse({1});
    here.insert(1, 0, 600);
    EXPECT_TRUE(here.contains(1));
    EXPECT_EQ(budget.usedBytes(), 1200);
    chargedHere.set_value();
    other.join();
    EXPECT_EQ(budget.usedBytes(), 600);

    // Charges from many threads at once add up exactly.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&budget] {
            Cache cache(budget);
            for (int key = 0; key < 1000; ++key)
                cache.insert(key % 10, 0, 1);
            EXPECT_EQ(cache.byteCount(), 10);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(budget.usedBytes(), 600);
}

TEST(MemoryBudget, LimitFromTheEnvironmentAndTheMachine)
{
    constexpr qint64 mb = MemoryBudget::megabyte;
    const struct {
        const char* value;
        std::optional<qint64> limit;
    } settings[] = {
        {"256", 256 * mb},
        {" 100\n", 100 * mb},
        {"4096", 4096 * mb},
        {"8", 32 * mb}, // raised to the least that holds a screen of pages
        {"0", 32 * mb},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"512MB", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& setting : settings)
        EXPECT_EQ(MemoryBudget::limitFromEnvironment(setting.value), setting.limit) << '"' << setting.value << '"';

    const struct {
        qint64 physical;
        qint64 limit;
    } machines[] = {
        {64 * mb, 32 * mb},
        {200 * mb, 50 * mb},
        {24 * 1024 * mb, 64 * mb},
    };
    for (const auto& machine : machines)
        EXPECT_EQ(MemoryBudget::defaultLimit(machine.physical), machine.limit) << machine.physical;
}
