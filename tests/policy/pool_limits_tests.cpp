/*
 * Checks that EnforcePoolLimits expires old entries before it trims to a byte limit, and what each
 * step does to cached coins. FromBase prepares a coin in the base layer, a clean cached copy and a
 * pool transaction spending it. Run makes the call and returns the captured log, which the tests
 * read together with the remaining pool and cache contents.
 */
#include "pool_test_util.h"

#include <policy/pool_limits.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

namespace {

using namespace pool_test;

class PoolLimitsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetMockedTime(now); }
    void TearDown() override { SetMockedTime(0); }

    // A pool transaction spending a coin that the cache loaded, unmodified, from the base.
    CTransactionHandle FromBase(CAmount fee, int64_t time)
    {
        const COutPoint coin(coins_test::Hash(0x70), n++);
        coins.base.coins[coin] = CUnspentCoin(CTxOut(100000, Payee(1000 + n)), 1, false);
        // This lookup is what pulls the coin into the cache; without it, a later check that the
        // coin is gone would prove nothing.
        EXPECT_TRUE(coins.cache.HaveCoin(coin));
        EXPECT_TRUE(coins.cache.IsCoinCached(coin));
        CTransactionHandle tx = MakeTx({coin}, {100000 - fee});
        Add(pool, tx, fee, time);
        return tx;
    }
    std::string Run(uint64_t limit, int64_t age)
    {
        // The log settings are global, so they are saved here and put back after the call.
        const bool console = g_logToConsole;
        const uint32_t mask = g_logCategoryMask;
        g_logToConsole = true;
        g_logCategoryMask = static_cast<uint32_t>(LogCategory::Mempool);
        testing::internal::CaptureStdout();
        EnforcePoolLimits(pool, coins.cache, limit, age);
        g_logToConsole = console;
        g_logCategoryMask = mask;
        return testing::internal::GetCapturedStdout();
    }

    const int64_t now = 5000000;
    uint32_t n = 0;
    CoinsFixture coins;
    CMemPool pool;
};

TEST_F(PoolLimitsTest, ExpiryComesBeforeTheSizeLimit)
{
    // The old entry pays far more, so a trim by fee rate would not pick it first. With an age of
    // 500 the cutoff is 4999500: 4999000 expires and 4999990 stays.
    CTransactionHandle old = FromBase(90000, now - 1000);
    CTransactionHandle fresh = FromBase(100, now - 10);
    // Within the byte limit once the old entry left: nothing is trimmed.
    const std::string log = Run(pool.MemoryUsageBytes(), 500);
    EXPECT_NE(log.find("Expired 1 transactions from the memory pool"), std::string::npos) << log;
    EXPECT_EQ(log.find("rolling minimum fee"), std::string::npos);
    EXPECT_FALSE(pool.Exists(old->GetHash()));
    EXPECT_TRUE(pool.Exists(fresh->GetHash()));
    // Expiry leaves the cache alone; only trimming releases coins.
    EXPECT_TRUE(coins.cache.IsCoinCached(old->vin[0].prevout));
}

TEST_F(PoolLimitsTest, TrimmingReleasesTheCoinsOfEvictedTransactions)
{
    CTransactionHandle rich = FromBase(90000, now);
    CTransactionHandle poor = FromBase(100, now);
    // One byte under current usage forces a trim, and one eviction is enough. Both entries carry
    // the current time, so neither can expire.
    const std::string log = Run(pool.MemoryUsageBytes() - 1, 1000);
    EXPECT_EQ(log.find("Expired"), std::string::npos);
    EXPECT_FALSE(pool.Exists(poor->GetHash()));
    EXPECT_TRUE(pool.Exists(rich->GetHash()));
    EXPECT_FALSE(coins.cache.IsCoinCached(poor->vin[0].prevout));
    EXPECT_TRUE(coins.cache.IsCoinCached(rich->vin[0].prevout));
    // Still readable from the base: dropping a clean entry loses nothing.
    EXPECT_TRUE(coins.cache.HaveCoin(poor->vin[0].prevout));
}

TEST_F(PoolLimitsTest, NothingToDo)
{
    CTransactionHandle a = FromBase(1000, now);
    // Usage equal to the limit is not over it.
    EXPECT_EQ(Run(pool.MemoryUsageBytes(), 1000), "");
    EXPECT_TRUE(pool.Exists(a->GetHash()));
}

} // namespace
