/*
 * Checks how coin caches layered over a base view record additions and spends and hand them down
 * on a flush. The flag tables seed one shared outpoint in a cache, run a single operation and read
 * back the resulting value and flags, with negative amounts standing for absent, spent and
 * throwing states. Further tests cover failed and empty flushes, memory accounting, transaction
 * helpers and read errors, and a random run compares three stacked caches with a plain map. Each
 * cache is built on a pointer to the view beneath it, so the lower view has to be created first
 * and outlive the upper one.
 */
#include "coins_test_util.h"

#include <coins/coins.h>
#include <util/ui_interface.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <stdexcept>
#include <string>

using namespace coins_test;

namespace {

// CHANGED marks an entry that a flush must pass down; unmarked entries are skipped. FRESH says the
// view below holds no unspent coin for the outpoint, so spending such an entry can erase it
// without passing anything down.
constexpr unsigned char C = CCachedCoin::CHANGED;
constexpr unsigned char F = CCachedCoin::FRESH;

// Values that mark the states of the flag tables.
constexpr CAmount ABSENT = -2;
// The markers are negative so that they cannot collide with the amounts 5 and 10 used in the rows.
// SPENT means an entry exists and holds a spent coin, unlike ABSENT, where the map has no entry.
constexpr CAmount SPENT = -1;
constexpr CAmount FAIL = -3;  // the operation throws

// Parent and child entries in the tables share this outpoint, so a flush has to merge them.
const COutPoint OUT(Hash(7), 3);

// Exposes the entries, so a test can set up any flag combination.
class TestCache : public CCoinsViewCache
{
public:
    using CCoinsViewCache::CCoinsViewCache;
    CCachedCoinMap& Entries() { return coinEntries; }
    size_t CoinBytes() const { return coinMemoryBytes; }

    // Writes the entry directly and so bypasses the flag rules of InsertCoin and MarkCoinSpent,
    // allowing states those methods would not produce. The coins carry an empty script without
    // heap memory, so the byte counter needs no update.
    void Put(CAmount value, unsigned char flags)
    {
        // Must return before the map's operator[] runs, as that would create an entry and turn
        // "absent" into "spent".
        if (value == ABSENT) return;
        CCachedCoin& e = coinEntries[OUT];
        e.coin = value == SPENT ? CUnspentCoin() : CUnspentCoin(CTxOut(value, CScript()), 1, false);
        e.flags = flags;
    }
    void Read(CAmount& value, unsigned char& flags)
    {
        // Searches the map itself rather than calling LookupCoin, which could fetch a coin from
        // the view below and so alter the state being checked.
        auto it = coinEntries.find(OUT);
        if (it == coinEntries.end()) {
            value = ABSENT;
            flags = 0;
            return;
        }
        value = it->second.coin.IsSpent() ? SPENT : it->second.coin.out.nValue;
        flags = it->second.flags;
    }
};

// Builds a script of the given length from raw bytes: firstByte, then zeros. The length decides
// whether the script needs heap memory, and the first byte can make the output unspendable.
CUnspentCoin Coin(CAmount value, uint32_t height = 1, size_t scriptBytes = 0, unsigned char firstByte = 0x51)
{
    CScript script;
    for (size_t i = 0; i < scriptBytes; ++i) script.push_back(i == 0 ? firstByte : 0x00);
    return CUnspentCoin(CTxOut(value, script), height, false);
}

} // namespace

// A child flush into its parent, for every state of both entries.
TEST(CoinCacheFlags, WriteChangesTable)
{
    // The first four fields set up both entries; the last two are the parent's state after the
    // flush. In the row 10 with F, child 5 with C, the parent ends at 5 with C | F: its FRESH
    // describes the view below it, which the child's write does not change.
    struct Row {
        CAmount parent;
        unsigned char parentFlags;
        CAmount child;
        unsigned char childFlags;
        CAmount result;
        unsigned char resultFlags;
    };
    // A spend is kept as a spent entry unless the parent's own base is known to lack the coin.
    // Dropping it for a parent entry of 10 without FRESH would leave the coin unspent further
    // down.
    const Row rows[] = {
        // Child entries without CHANGED are skipped.
        {ABSENT, 0, 5, 0, ABSENT, 0},
        {ABSENT, 0, 5, F, ABSENT, 0},
        {10, C, 5, F, 10, C},
        // No parent entry: copied with CHANGED, FRESH only when the child was fresh.
        {ABSENT, 0, 5, C, 5, C},
        {ABSENT, 0, 5, C | F, 5, C | F},
        {ABSENT, 0, SPENT, C, SPENT, C},
        {ABSENT, 0, SPENT, C | F, ABSENT, 0},  // never reached a parent: dropped
        // A fresh child over an unspent parent coin is a logic error.
        {10, 0, 5, C | F, FAIL, 0},
        {10, C, SPENT, C | F, FAIL, 0},
        {10, C | F, 5, C | F, FAIL, 0},
        // A fresh child over a spent parent entry: the child's FRESH is not copied.
        {SPENT, 0, 5, C | F, 5, C},
        {SPENT, C, 5, C | F, 5, C},
        {SPENT, F, 5, C | F, 5, C | F},
        // Fresh parent entry spent by the child: erased.
        {10, F, SPENT, C, ABSENT, 0},
        {10, C | F, SPENT, C, ABSENT, 0},
        {SPENT, C | F, SPENT, C, ABSENT, 0},
        // Otherwise the child's coin replaces the parent's, marked CHANGED.
        {10, 0, 5, C, 5, C},
        {10, C, 5, C, 5, C},
        {10, F, 5, C, 5, C | F},
        {10, 0, SPENT, C, SPENT, C},
        {10, C, SPENT, C, SPENT, C},
        {SPENT, 0, 5, C, 5, C},
        {SPENT, 0, SPENT, C, SPENT, C},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "parent " << r.parent << "/" << int(r.parentFlags) << " child " << r.child
                                        << "/" << int(r.childFlags));
        CCoinsView empty;
        TestCache parent(&empty);
        TestCache child(&parent);
        parent.Put(r.parent, r.parentFlags);
        child.Put(r.child, r.childFlags);
        CAmount value;
        unsigned char flags;
        if (r.result == FAIL) {
            try {
                child.FlushToBase();
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& e) {
                // The exact text is compared, so another logic_error thrown on the way cannot pass
                // for the expected one.
                EXPECT_STREQ(e.what(), "FRESH flag misapplied to cache entry for base transaction with spendable outputs");
            }
            EXPECT_EQ(child.EntryCount(), 1u);  // the failing entry was not consumed
            continue;
        }
        EXPECT_TRUE(child.FlushToBase());
        EXPECT_EQ(child.EntryCount(), 0u);
        parent.Read(value, flags);
        EXPECT_EQ(value, r.result);
        // Cast to int because a failure message would otherwise print the flags as characters.
        EXPECT_EQ(int(flags), int(r.resultFlags));
    }
}

TEST(CoinCacheFlags, InsertCoinTable)
{
    // An entry gains FRESH only if overwrite is false and it was not CHANGED; a FRESH it already
    // has survives in both modes. With a spend still pending, new FRESH would be harmful: spending
    // the coin again would erase the entry, and the parent would never learn of the first spend.
    struct Row {
        CAmount before;
        unsigned char beforeFlags;
        bool overwrite;
        CAmount result;
        unsigned char resultFlags;
    };
    const Row rows[] = {
        {ABSENT, 0, false, 5, C | F},
        {ABSENT, 0, true, 5, C},
        {SPENT, 0, false, 5, C | F},
        {SPENT, F, false, 5, C | F},
        {SPENT, C, false, 5, C},  // a spend still owed to the parent: not fresh
        {SPENT, C | F, false, 5, C | F},
        {SPENT, 0, true, 5, C},
        {SPENT, F, true, 5, C | F},
        {10, 0, false, FAIL, 0},
        {10, C, false, FAIL, 0},
        {10, 0, true, 5, C},
        {10, F, true, 5, C | F},
        {10, C | F, true, 5, C | F},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.before << "/" << int(r.beforeFlags) << " overwrite " << r.overwrite);
        CCoinsView empty;
        TestCache cache(&empty);
        cache.Put(r.before, r.beforeFlags);
        CAmount value;
        unsigned char flags;
        // Replacing an unspent coin needs overwrite set to true. Without it the insert throws,
        // whatever flags the entry carries.
        if (r.result == FAIL) {
            try {
                cache.InsertCoin(OUT, Coin(5), r.overwrite);
                ADD_FAILURE() << "no exception";
            } catch (const std::logic_error& e) {
                EXPECT_STREQ(e.what(), "Adding new coin that replaces non-pruned entry");
            }
            continue;
        }
        cache.InsertCoin(OUT, Coin(5), r.overwrite);
        cache.Read(value, flags);
        EXPECT_EQ(value, r.result);
        EXPECT_EQ(int(flags), int(r.resultFlags));
    }
}

TEST(CoinCacheFlags, MarkCoinSpentTable)
{
    // FRESH alone decides the outcome for an existing entry: with it the entry is erased, without
    // it the entry stays as spent and CHANGED. found reports that an entry was there, not that its
    // coin was unspent, so a spent entry also gives true.
    struct Row {
        CAmount before;
        unsigned char beforeFlags;
        bool found;
        CAmount result;
        unsigned char resultFlags;
    };
    const Row rows[] = {
        {ABSENT, 0, false, ABSENT, 0}, {SPENT, 0, true, SPENT, C}, {SPENT, F, true, ABSENT, 0},
        {10, 0, true, SPENT, C},       {10, C, true, SPENT, C},    {10, F, true, ABSENT, 0},
        {10, C | F, true, ABSENT, 0},
    };
    for (const Row& r : rows) {
        CCoinsView empty;
        TestCache cache(&empty);
        cache.Put(r.before, r.beforeFlags);
        CUnspentCoin moved;
        EXPECT_EQ(cache.MarkCoinSpent(OUT, &moved), r.found);
        // The old coin has to be moved out before the entry is cleared or erased, so the caller
        // receives its value in both cases.
        if (r.before == 10) { EXPECT_EQ(moved.out.nValue, 10); }
        CAmount value;
        unsigned char flags;
        cache.Read(value, flags);
        EXPECT_EQ(value, r.result) << r.before << "/" << int(r.beforeFlags);
        EXPECT_EQ(int(flags), int(r.resultFlags)) << r.before << "/" << int(r.beforeFlags);
    }
}

namespace {

// A layer that answers true with a spent coin.
class SpentAnswerView : public CCoinsView
{
public:
    // Returning true while handing back a spent coin separates "found" from "unspent", two things
    // the cache must not treat as the same.
    bool LookupCoin(const COutPoint& out, CUnspentCoin& coin) const override
    {
        if (out != OUT) return false;
        coin = CUnspentCoin();
        return true;
    }
};

} // namespace

TEST(CoinCache, FetchKeepsSpentCoinsFromBelowAsFresh)
{
    SpentAnswerView base;
    TestCache cache(&base);
    CUnspentCoin coin = Coin(99);
    // The lookup is false because the coin is spent, yet the answer is still cached. FRESH is
    // right for it, since the base has no unspent coin: a later add and spend can cancel out
    // within the cache.
    EXPECT_FALSE(cache.LookupCoin(OUT, coin));
    EXPECT_TRUE(coin.IsSpent());  // copied out although spent
    CAmount value;
    unsigned char flags;
    cache.Read(value, flags);
    EXPECT_EQ(value, SPENT);
    EXPECT_EQ(flags, F);

    // An outpoint the base lacks adds nothing and leaves the caller's coin alone.
    coin = Coin(99);
    EXPECT_FALSE(cache.LookupCoin(COutPoint(Hash(8), 0), coin));
    EXPECT_EQ(coin.out.nValue, 99);
    EXPECT_EQ(cache.EntryCount(), 1u);
}

TEST(CoinCache, UnspendableOutputsAreNotAdded)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    // A script opening with 0x6a, which is OP_RETURN, can never be spent, and neither can one
    // above 10000 bytes. InsertCoin ignores both without an error; 10000 bytes exactly is still
    // accepted, as is an empty script.
    cache.InsertCoin(COutPoint(Hash(1), 0), Coin(5, 1, 3, 0x6a), false);
    cache.InsertCoin(COutPoint(Hash(1), 1), Coin(5, 1, 10001), false);
    cache.InsertCoin(COutPoint(Hash(1), 2), Coin(5, 1, 10000), false);
    cache.InsertCoin(COutPoint(Hash(1), 3), Coin(5, 1, 0), false);
    EXPECT_FALSE(cache.HaveCoin(COutPoint(Hash(1), 0)));
    EXPECT_FALSE(cache.HaveCoin(COutPoint(Hash(1), 1)));
    EXPECT_TRUE(cache.HaveCoin(COutPoint(Hash(1), 2)));
    EXPECT_TRUE(cache.HaveCoin(COutPoint(Hash(1), 3)));
}

TEST(CoinCache, FlushWithoutChangesLeavesBaseAlone)
{
    MemoryView base;
    CCoinsViewCache cache(&base);
    EXPECT_TRUE(cache.FlushToBase());
    EXPECT_EQ(base.writeCalls, 0);

    // Key-value changes alone still reach the base.
    cache.SetBestBlockHash(uint256());
    cache.SetYeltKeyValue(NamespaceId(1), B("k"), Record("v"));
    EXPECT_TRUE(cache.FlushToBase());
    EXPECT_EQ(base.writeCalls, 1);
    EXPECT_EQ(base.keys.size(), 1u);
}

TEST(CoinCache, FailedFlushStillEmptiesTheCache)
{
    MemoryView base;
    base.failWrites = true;
    CCoinsViewCache cache(&base);
    cache.SetBestBlockHash(Hash(1));
    cache.InsertCoin(OUT, Coin(5), false);
    cache.SetYeltKeyValue(NamespaceId(1), B("k"), Record("v"));
    // False does not mean the changes are still pending: both the coins and the key-value changes
    // are gone from the cache. A second flush could not send them again, so a caller cannot
    // recover by retrying.
    EXPECT_FALSE(cache.FlushToBase());
    EXPECT_EQ(cache.EntryCount(), 0u);
    EXPECT_TRUE(cache.YeltChanges().IsEmpty());
    EXPECT_EQ(cache.GetBestBlock(), Hash(1));  // the flush keeps the best block
}

TEST(CoinCache, DropCleanEntryKeepsModifiedOnes)
{
    MemoryView base;
    base.coins[OUT] = Coin(5);
    base.coins[COutPoint(Hash(9), 0)] = Coin(6);
    CCoinsViewCache cache(&base);
    // The lookup copies the coin from the base into the cache with no change recorded, which is
    // the kind of entry that may be dropped: the base can supply it again.
    EXPECT_TRUE(cache.HaveCoin(OUT));
    EXPECT_TRUE(cache.IsCoinCached(OUT));
    cache.DropCleanEntry(OUT);
    EXPECT_FALSE(cache.IsCoinCached(OUT));
    cache.InsertCoin(COutPoint(Hash(9), 1), Coin(7), false);  // CHANGED | FRESH
    // The spend first fetches the coin from the base, so the entry is not FRESH and stays as a
    // spent record. Dropping it would bring the coin back at the next lookup.
    ASSERT_TRUE(cache.MarkCoinSpent(COutPoint(Hash(9), 0)));   // CHANGED, spent
    cache.DropCleanEntry(COutPoint(Hash(9), 1));
    cache.DropCleanEntry(COutPoint(Hash(9), 0));
    EXPECT_EQ(cache.EntryCount(), 2u);
}

TEST(CoinCache, MemoryAccountingFollowsEveryChange)
{
    CCoinsView empty;
    TestCache cache(&empty);
    // 28 script bytes fit inline; more go to the heap, rounded as an allocation.
    CUnspentCoin small = Coin(1, 1, 28);
    EXPECT_EQ(small.DynamicMemoryUsage(), 0u);
    CUnspentCoin big = Coin(1, 1, 100);
    // Read before the move below, which takes the script's buffer away. Capacity counts rather
    // than size, because it is what was allocated.
    const size_t cap = big.out.scriptPubKey.capacity();
    ASSERT_GE(cap, 100u);
    // Adds 31 and clears the low four bits, so a capacity of 100 counts as 131 rounded down to
    // 128.
    EXPECT_EQ(big.DynamicMemoryUsage(), (cap + 31) & ~size_t(15));

    cache.InsertCoin(COutPoint(Hash(1), 0), std::move(big), false);
    cache.InsertCoin(COutPoint(Hash(1), 1), std::move(small), false);
    EXPECT_EQ(cache.CoinBytes(), (cap + 31) & ~size_t(15));
    const size_t buckets = cache.Entries().bucket_count();
    // Counts 128 bytes for each of the two entries, then the bucket array at 8 bytes a bucket with
    // the same rounding, then the script memory. With 13 buckets the array would count as 104 + 31
    // = 135, rounded down to 128. The bucket count is read from the map because it depends on the
    // standard library.
    EXPECT_EQ(cache.CacheMemoryBytes(), 128 * 2 + ((8 * buckets + 31) & ~size_t(15)) + cache.CoinBytes());

    // Replacing, spending and merging keep the sum exact.
    cache.InsertCoin(COutPoint(Hash(1), 1), Coin(2, 1, 50), true);
    // The sum is recomputed from the entries after each operation, because the counter is kept
    // incrementally: a replacement must subtract the old script's bytes as well as add the new
    // ones.
    size_t expect = 0;
    for (const auto& [out, e] : cache.Entries()) expect += e.coin.DynamicMemoryUsage();
    EXPECT_EQ(cache.CoinBytes(), expect);
    // This coin was inserted as FRESH, so spending it erases the entry, and its heap bytes have to
    // leave the counter with it.
    ASSERT_TRUE(cache.MarkCoinSpent(COutPoint(Hash(1), 0)));
    expect = 0;
    for (const auto& [out, e] : cache.Entries()) expect += e.coin.DynamicMemoryUsage();
    EXPECT_EQ(cache.CoinBytes(), expect);
    TestCache child(&cache);
    // Inserting with overwrite leaves the child entry without FRESH. With FRESH, the flush would
    // throw, since the parent already holds an unspent coin here.
    child.InsertCoin(COutPoint(Hash(1), 1), Coin(3, 1, 200), true);
    ASSERT_TRUE(child.FlushToBase());
    expect = 0;
    for (const auto& [out, e] : cache.Entries()) expect += e.coin.DynamicMemoryUsage();
    EXPECT_EQ(cache.CoinBytes(), expect);
}

TEST(CoinCache, InputSums)
{
    MemoryView base;
    base.coins[COutPoint(Hash(1), 0)] = Coin(30);
    base.coins[COutPoint(Hash(1), 1)] = Coin(12);
    CCoinsViewCache cache(&base);

    CMutableTransaction mtx;
    mtx.vin.emplace_back(COutPoint(Hash(1), 0));
    mtx.vin.emplace_back(COutPoint(Hash(1), 1));
    EXPECT_TRUE(cache.HasAllInputs(CTransaction(mtx)));
    EXPECT_EQ(cache.SumInputValues(CTransaction(mtx)), 42);
    mtx.vin.emplace_back(COutPoint(Hash(1), 2));
    EXPECT_FALSE(cache.HasAllInputs(CTransaction(mtx)));
    // 30 + 12 - 1 = 41: a missing coin adds its value of -1 instead of raising an error. The sum
    // means something only after HasAllInputs has returned true.
    EXPECT_EQ(cache.SumInputValues(CTransaction(mtx)), 41);  // -1 for the missing coin

    CMutableTransaction none;
    EXPECT_TRUE(cache.HasAllInputs(CTransaction(none)));
    CMutableTransaction coinbase;
    // A single input with a null outpoint makes this a coinbase. It has no previous coin to look
    // up, so it passes the input check and sums to 0.
    coinbase.vin.emplace_back(COutPoint());
    coinbase.vout.emplace_back(50, CScript());
    EXPECT_TRUE(cache.HasAllInputs(CTransaction(coinbase)));
    EXPECT_EQ(cache.SumInputValues(CTransaction(coinbase)), 0);
}

TEST(CoinCache, InsertTxCoinsOverwriteRules)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    CMutableTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint());
    coinbase.vout.emplace_back(50, CScript());
    const CTransaction cb(coinbase);
    InsertTxCoins(cache, cb, 1);
    InsertTxCoins(cache, cb, 2);  // a repeated coinbase id replaces without error
    EXPECT_EQ(cache.CoinOrEmpty(COutPoint(cb.GetHash(), 0)).nHeight, 2u);
    EXPECT_TRUE(cache.CoinOrEmpty(COutPoint(cb.GetHash(), 0)).IsCoinBase());

    CMutableTransaction plain;
    plain.vin.emplace_back(COutPoint(Hash(3), 0));
    plain.vout.emplace_back(7, CScript());
    const CTransaction tx(plain);
    InsertTxCoins(cache, tx, 1);
    // A transaction that is not a coinbase inserts without overwrite by default, so repeating it
    // over an unspent output throws. Passing true as the last argument allows the replacement.
    EXPECT_THROW(InsertTxCoins(cache, tx, 2), std::logic_error);
    InsertTxCoins(cache, tx, 3, true);
    EXPECT_EQ(cache.CoinOrEmpty(COutPoint(tx.GetHash(), 0)).nHeight, 3u);
}

TEST(CoinCache, FindUnspentByTxidStopsAtTheOutputLimit)
{
    EXPECT_EQ(OUTPUTS_PER_BLOCK_LIMIT, 166666u);
    MemoryView base;
    // The two coins sit on either side of the limit: index 166665 is the last one searched, and
    // 166666 is never tried. The second coin exists in the base, yet the search returns an empty
    // coin for it.
    base.coins[COutPoint(Hash(4), OUTPUTS_PER_BLOCK_LIMIT - 1)] = Coin(11);
    base.coins[COutPoint(Hash(5), OUTPUTS_PER_BLOCK_LIMIT)] = Coin(12);
    CCoinsViewCache cache(&base);
    EXPECT_EQ(FindUnspentByTxid(cache, Hash(4)).out.nValue, 11);
    EXPECT_TRUE(FindUnspentByTxid(cache, Hash(5)).IsSpent());
}

TEST(CoinCache, CursorAndIterationRules)
{
    CCoinsView empty;
    CCoinsViewCache cache(&empty);
    try {
        cache.OpenCoinCursor();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "CCoinsViewCache cursor iteration not supported.");
    }
    EXPECT_TRUE(cache.ValidateYeltDB());
    CCoinsViewErrorCatcher catcher(&cache);
    CCoinsViewCache top(&catcher);
    EXPECT_TRUE(top.ValidateYeltDB());
    CCoinsViewErrorCatcher overEmpty(&empty);
    EXPECT_EQ(overEmpty.OpenCoinCursor(), nullptr);
    CYeltRecord r;
    EXPECT_FALSE(top.ReservedLookup(1, r));
    const YeltBytes ns = NamespaceId(1);
    // The plain view ends the process here rather than returning an empty iterator. The death test
    // runs the call in a child process, so the remaining tests go on.
    EXPECT_DEATH((void)empty.IterateKeys(ns), "");
}

// Random adds and spends on a stack of three caches against a plain map.
TEST(CoinCache, StackedCachesMatchAModel)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    MemoryView base;
    std::map<COutPoint, CAmount> model;  // unspent coins as the top sees them
    // Each layer keeps a pointer to the one beneath, so they are built from the bottom up, and as
    // locals they are destroyed from the top down.
    auto bottom = std::make_unique<CCoinsViewCache>(&base);
    auto middle = std::make_unique<CCoinsViewCache>(bottom.get());
    auto top = std::make_unique<CCoinsViewCache>(middle.get());
    std::vector<COutPoint> outs;
    // Just 40 outpoints over five transaction ids keep the operations hitting the same coins, so
    // coins get re-added after a spend and overwritten while entries are pending in several
    // layers.
    for (uint32_t i = 0; i < 40; ++i) outs.emplace_back(Hash(static_cast<unsigned char>(i % 5)), i);
    for (int step = 0; step < 20000; ++step) {
        const COutPoint& out = outs[rng() % outs.size()];
        // Out of 100: 40 inserts, 35 spends, 15 lookups, 5 flushes of the top, 3 of the upper two
        // layers and 2 of all three. The partial flushes leave the layers holding different states
        // of one coin.
        const int op = rng() % 100;
        if (op < 40) {
            const CAmount v = 1 + rng() % 1000;
            // Taken from the model because the cache needs a truthful answer: false for a coin
            // that is live anywhere in the stack would either throw or wrongly mark the entry
            // FRESH.
            const bool overwrite = model.count(out) != 0;
            // About a third of the scripts have 40 bytes, more than fits inline, so coins with and
            // without heap memory are mixed.
            top->InsertCoin(out, Coin(v, 1, rng() % 3 == 0 ? 40 : 0), overwrite);
            model[out] = v;
        } else if (op < 75) {
            // The result is ignored because the coin may not exist; in that case the model's erase
            // does nothing either.
            top->MarkCoinSpent(out);
            model.erase(out);
        } else if (op < 90) {
            CUnspentCoin c;
            const bool have = top->LookupCoin(out, c);
            ASSERT_EQ(have, model.count(out) != 0) << "step " << step;
            if (have) { ASSERT_EQ(c.out.nValue, model[out]); }
        } else if (op < 95) {
            top->SetBestBlockHash(Hash(static_cast<unsigned char>(step)));
            ASSERT_TRUE(top->FlushToBase());
        } else if (op < 98) {
            ASSERT_TRUE(top->FlushToBase());
            ASSERT_TRUE(middle->FlushToBase());
        } else {
            // Drop and rebuild the top layer after flushing all the way down.
            top->SetBestBlockHash(Hash(1));
            ASSERT_TRUE(top->FlushToBase());
            ASSERT_TRUE(middle->FlushToBase());
            ASSERT_TRUE(bottom->FlushToBase());
            // The old top can be discarded because its flush has emptied it. The new one starts
            // with nothing cached and must fetch through the middle layer.
            top = std::make_unique<CCoinsViewCache>(middle.get());
            // After a full flush the base must hold exactly the live coins. A larger count means a
            // lost spend, a smaller one a coin that never came down.
            ASSERT_EQ(base.coins.size(), model.size());
        }
    }
    // This hash is set only in the top layer, so finding it in the base at the end shows that each
    // flush passes the best block on.
    top->SetBestBlockHash(Hash(2));
    ASSERT_TRUE(top->FlushToBase());
    ASSERT_TRUE(middle->FlushToBase());
    ASSERT_TRUE(bottom->FlushToBase());
    ASSERT_EQ(base.coins.size(), model.size());
    for (const auto& [out, v] : model) {
        ASSERT_TRUE(base.coins.count(out));
        EXPECT_EQ(base.coins[out].out.nValue, v);
    }
    EXPECT_EQ(base.best, Hash(2));
}

namespace {

class ThrowingView : public CCoinsView
{
public:
    // Plays the part of a database read that fails, as opposed to a coin that is not found, which
    // would return false.
    bool LookupCoin(const COutPoint&, CUnspentCoin&) const override { throw std::runtime_error("corrupt entry"); }
};

// The count is global because the handler is a plain function that captures nothing.
int g_failures = 0;
void CountFailure() { ++g_failures; }

} // namespace

TEST(CoinErrorCatcher, ReportsAndStops)
{
    ThrowingView bad;
    CCoinsViewErrorCatcher catcher(&bad);
    std::string shown;
    uint32_t style = 0;
    auto conn = g_uiSignals.MessageBox.connect([&](const std::string& m, const std::string& caption, uint32_t s) {
        shown = m;
        EXPECT_EQ(caption, "");
        style = s;
        return false;
    });
    // Replaces the handler that ends the process, so control returns to the catcher, and its
    // LookupCoin can be seen to return false after the message was shown.
    SetCoinReadFailureHandler(&CountFailure);
    CUnspentCoin coin;
    EXPECT_FALSE(catcher.LookupCoin(OUT, coin));
    // Null brings back the default handler, which the exit check below depends on. The signal is
    // disconnected as well, because the lambda refers to locals of this test.
    SetCoinReadFailureHandler(nullptr);
    conn.disconnect();
    EXPECT_EQ(g_failures, 1);
    EXPECT_EQ(shown, "Error reading from database, shutting down.");
    EXPECT_EQ(style, 0x10000402u);

    // The real handler ends the process at once.
    EXPECT_EXIT(
        {
            CUnspentCoin c;
            catcher.LookupCoin(OUT, c);
        },
        testing::ExitedWithCode(1), "");
}
