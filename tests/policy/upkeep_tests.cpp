/*
 * Tests how the pool follows the chain: removal after a connected block, cleanup after a
 * reorganisation and relinking after a disconnect. The fixture wires a pool to a recording fee
 * estimator, adjustable chain hooks and a coins cache, and logs each removal with its reason. The
 * pool does not update the coins itself, so tests that move transactions in or out of blocks
 * change the cache by hand before calling the pool.
 */
#include "pool_test_util.h"

#include <policy/txmempool.h>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using namespace pool_test;

// Records what the pool reports. Hashes are stored instead of entry pointers, because the entries
// are removed from the pool once their block is processed.
struct FakeEstimator : public CPoolFeeTracker {
    std::vector<std::pair<uint32_t, size_t>> blocks; // (height, entries seen)
    std::vector<uint256> seen;
    int tracked = 0;
    int untracked = 0;
    void TrackPoolTx(const CMemPoolEntry&, bool) override { ++tracked; }
    bool UntrackTx(const uint256&, bool inBlock) override
    {
        // The pool passes false even for mined transactions, which reach the estimator separately
        // through ProcessConnectedBlock.
        EXPECT_FALSE(inBlock);
        ++untracked;
        return true;
    }
    void ProcessConnectedBlock(uint32_t height, const std::vector<const CMemPoolEntry*>& entries) override
    {
        blocks.emplace_back(height, entries.size());
        for (const CMemPoolEntry* e : entries) seen.push_back(e->GetTx().GetHash());
    }
};

class UpkeepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool.SetChainHooks(chain.Hooks());
        pool.EntryRemoved.connect([this](CTransactionHandle tx, MemPoolRemovalReason r) {
            removed.emplace_back(tx->GetHash(), r);
        });
    }
    // Adds a pool transaction spending a fresh confirmed coin of 100000, split evenly after the
    // fee. The coinbase flag goes to both the coin and the entry, since the two have to agree.
    CTransactionHandle Root(CAmount fee = 1000, int outputs = 1, uint32_t height = 1, bool coinbase = false)
    {
        const COutPoint coin = coins.Fund(100000, height, coinbase);
        std::vector<CAmount> values(size_t(outputs), (100000 - fee) / outputs);
        CTransactionHandle tx = MakeTx({coin}, values);
        pool.AddEntryCollectingAncestors(tx->GetHash(), CMemPoolEntry(tx, fee, 0, 1, coinbase, 1, EntryLockPoints()));
        return tx;
    }
    // Spends output n of the parent. Its sigop cost is 2 against 1 for Root, so a mix-up between
    // the two shows in the totals.
    CTransactionHandle Child(const CTransactionHandle& parent, CAmount fee = 100, uint32_t n = 0)
    {
        CTransactionHandle tx = MakeTx({COutPoint(parent->GetHash(), n)}, {parent->vout[n].nValue - fee});
        Add(pool, tx, fee, 0, 2);
        return tx;
    }
    PoolTxIter It(const CTransactionHandle& tx) const { return pool.mapTx.find(tx->GetHash()); }
    void Check()
    {
        pool.SetCheckFrequency(std::numeric_limits<uint32_t>::max());
        pool.CheckConsistency(coins.cache);
    }
    /** Confirms tx in the coins (spends its inputs, adds its outputs). */
    void Confirm(const CTransaction& tx, int height = 2)
    {
        for (const CTxIn& in : tx.vin) coins.cache.MarkCoinSpent(in.prevout);
        InsertTxCoins(coins.cache, tx, height);
    }
    // Also returns Unknown for a transaction that was never removed, so it proves a removal only
    // when compared with another reason.
    MemPoolRemovalReason ReasonOf(const uint256& id) const
    {
        for (const auto& r : removed) {
            if (r.first == id) return r.second;
        }
        return MemPoolRemovalReason::Unknown;
    }

    // The estimator, chain and coins are declared before the pool, which takes the estimator's
    // address when constructed; members are destroyed in reverse order, so the pool goes first.
    FakeEstimator estimator;
    TestChain chain;
    CoinsFixture coins;
    CMemPool pool{&estimator};
    std::vector<std::pair<uint256, MemPoolRemovalReason>> removed;
};

TEST_F(UpkeepTest, ConnectedBlockRemovesItsTransactionsAndConflicts)
{
    CTransactionHandle mined = Root(1000);
    CTransactionHandle orphaned = Child(mined); // stays: its parent is mined
    CTransactionHandle victim = Root(2000);
    CTransactionHandle victimChild = Child(victim);
    // A block transaction spending the victim's input: a conflict.
    CTransactionHandle rival = MakeTx({victim->vin[0].prevout}, {1});
    pool.PrioritiseTransaction(victim->GetHash(), 500);
    pool.PrioritiseTransaction(mined->GetHash(), 300);
    EXPECT_EQ(estimator.tracked, 4);

    // Read now, because the same entry is compared with its own size and cost after its parent has
    // gone.
    const uint64_t orphanSize = It(orphaned)->GetTxSize();
    const int64_t orphanSigops = It(orphaned)->GetSigOpCost();
    Confirm(*mined);
    Confirm(*rival);
    pool.RemoveForConnectedBlock({mined, rival}, 7);

    ASSERT_EQ(estimator.blocks.size(), 1u);
    // Only one entry is reported: the rival is in the block but was never in the pool.
    EXPECT_EQ(estimator.blocks[0], std::make_pair(uint32_t(7), size_t(1)));
    EXPECT_EQ(estimator.seen, std::vector<uint256>{mined->GetHash()});
    EXPECT_EQ(ReasonOf(mined->GetHash()), MemPoolRemovalReason::Block);
    EXPECT_EQ(ReasonOf(victim->GetHash()), MemPoolRemovalReason::Conflict);
    EXPECT_EQ(ReasonOf(victimChild->GetHash()), MemPoolRemovalReason::Conflict);
    EXPECT_EQ(removed.size(), 3u);
    EXPECT_EQ(estimator.untracked, 3);
    ASSERT_EQ(pool.Size(), 1u);
    // With its parent mined, the child's package shrinks to itself. Its modified fees with
    // ancestors drop from 1000 + 300 + 100 = 1400 to 100.
    EXPECT_EQ(It(orphaned)->GetCountWithAncestors(), 1u);
    EXPECT_EQ(It(orphaned)->GetSizeWithAncestors(), orphanSize);
    EXPECT_EQ(It(orphaned)->GetModFeesWithAncestors(), 100);
    EXPECT_EQ(It(orphaned)->GetSigOpCostWithAncestors(), orphanSigops);
    EXPECT_TRUE(pool.GetMemPoolParents(It(orphaned)).empty());
    // Both deltas are gone.
    CAmount amount = 0;
    // The call adds any recorded delta to amount, so a leftover 500 or 300 would show up in the
    // sum.
    pool.AddRecordedFeeDelta(victim->GetHash(), amount);
    pool.AddRecordedFeeDelta(mined->GetHash(), amount);
    EXPECT_EQ(amount, 0);
    EXPECT_TRUE(pool.BlockSeenSinceBump());
    Check();
}

TEST_F(UpkeepTest, BlockWithoutPoolTransactionsStillReachesTheEstimator)
{
    Root();
    // Raising the rolling minimum fee clears the block-seen flag, and the next connected block
    // sets it again, even one that shares no transaction with the pool.
    pool.RaiseRollingMinFee(CFeeRatePerKB(5000));
    EXPECT_FALSE(pool.BlockSeenSinceBump());
    pool.RemoveForConnectedBlock({MakeTx({COutPoint(coins_test::Hash(3), 0)}, {1})}, 9);
    ASSERT_EQ(estimator.blocks.size(), 1u);
    EXPECT_EQ(estimator.blocks[0], std::make_pair(uint32_t(9), size_t(0)));
    EXPECT_TRUE(pool.BlockSeenSinceBump());
    EXPECT_EQ(pool.Size(), 1u);
}

TEST_F(UpkeepTest, ImmatureCoinbaseSpendsLeaveAfterAReorganisation)
{
    CTransactionHandle spender = Root(1000, 1, 95, true);
    CTransactionHandle child = Child(spender);
    CTransactionHandle plain = Root();
    // The coinbase coin was created at height 95 and needs 100 blocks. At 195 the depth is exactly
    // 100 and the spender stays; at 194 it is 99 and the spender leaves.
    pool.RemoveInvalidAfterReorg(coins.cache, 195, POOL_REORG_LOCKTIME_FLAGS);
    EXPECT_EQ(pool.Size(), 3u);
    pool.RemoveInvalidAfterReorg(coins.cache, 194, POOL_REORG_LOCKTIME_FLAGS);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_EQ(ReasonOf(spender->GetHash()), MemPoolRemovalReason::Reorg);
    // The child spends no coinbase itself and goes only as a descendant.
    EXPECT_EQ(ReasonOf(child->GetHash()), MemPoolRemovalReason::Reorg);
    EXPECT_TRUE(pool.Exists(plain->GetHash()));
    Check();
}

TEST_F(UpkeepTest, NonFinalAndLockedTransactionsLeaveWithDescendants)
{
    CTransactionHandle a = Root();
    CTransactionHandle aChild = Child(a);
    CTransactionHandle b = Root();
    CTransactionHandle bChild = Child(b);
    CTransactionHandle c = Root();
    // Each root fails a different check, a finality and b sequence locks, while c passes both and
    // stays.
    chain.notFinal.insert(a->GetHash());
    chain.failSequence.insert(b->GetHash());
    pool.RemoveInvalidAfterReorg(coins.cache, 300, POOL_REORG_LOCKTIME_FLAGS);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.Exists(c->GetHash()));
    EXPECT_EQ(ReasonOf(aChild->GetHash()), MemPoolRemovalReason::Reorg);
    EXPECT_EQ(ReasonOf(bChild->GetHash()), MemPoolRemovalReason::Reorg);
}

TEST_F(UpkeepTest, StaleLockPointsAreRecomputedAndKept)
{
    CTransactionHandle a = Root();
    chain.staleLockPoints = 0; // fresh entries carry height 0: stale
    chain.recomputedHeight = 42;
    pool.RemoveInvalidAfterReorg(coins.cache, 300, POOL_REORG_LOCKTIME_FLAGS);
    ASSERT_TRUE(pool.Exists(a->GetHash()));
    // The hook writes 42 only when told not to use cached lock points, so this shows that the pool
    // asked for a recomputation and stored the result in the entry.
    EXPECT_EQ(It(a)->GetLockPoints().height, 42);
}

TEST_F(UpkeepTest, RelinkAfterDisconnectCountsEachPairOnce)
{
    // A block held p and q (q spends p); the pool holds c, spending p, and d, spending q.
    const COutPoint fund = coins.Fund(100000);
    // The amounts give p, q, c and d a fee of 1000 each, so the package fees below are simply 1000
    // times the count.
    CTransactionHandle p = MakeTx({fund}, {50000, 49000});
    CTransactionHandle q = MakeTx({COutPoint(p->GetHash(), 1)}, {48000});
    Confirm(*p);
    Confirm(*q);
    CTransactionHandle c = MakeTx({COutPoint(p->GetHash(), 0)}, {49000});
    CTransactionHandle d = MakeTx({COutPoint(q->GetHash(), 0)}, {47000});
    // At this point p and q are confirmed, so c and d enter without pool parents.
    Add(pool, c, 1000);
    Add(pool, d, 1000);
    // Disconnect: the coins go back, and p and q return to the pool in block order.
    coins.cache.MarkCoinSpent(COutPoint(p->GetHash(), 0));
    coins.cache.MarkCoinSpent(COutPoint(p->GetHash(), 1));
    coins.cache.MarkCoinSpent(COutPoint(q->GetHash(), 0));
    coins.cache.InsertCoin(fund, CUnspentCoin(CTxOut(100000, Payee(0)), 1, false), true);
    Add(pool, p, 1000);
    Add(pool, q, 1000);
    // Adding q links it to p, which is already in the pool, but adding p did not look for existing
    // spenders such as c.
    EXPECT_EQ(It(p)->GetCountWithDescendants(), 2u); // only q so far
    pool.RelinkAfterDisconnect({p->GetHash(), q->GetHash()});

    // Counts p, q, c and d. Although d is reachable only through q, it must be included here, and
    // once only.
    EXPECT_EQ(It(p)->GetCountWithDescendants(), 4u);
    EXPECT_EQ(It(q)->GetCountWithDescendants(), 2u);
    EXPECT_EQ(It(c)->GetCountWithAncestors(), 2u);
    EXPECT_EQ(It(d)->GetCountWithAncestors(), 3u);
    EXPECT_EQ(It(p)->GetModFeesWithDescendants(), 4000);
    EXPECT_EQ(It(d)->GetModFeesWithAncestors(), 3000);
    EXPECT_EQ(It(p)->GetSizeWithDescendants(),
              It(p)->GetTxSize() + It(q)->GetTxSize() + It(c)->GetTxSize() + It(d)->GetTxSize());
    // Direct links only: p has q and c as children, while d hangs below q.
    EXPECT_EQ(pool.GetMemPoolChildren(It(p)).size(), 2u);
    EXPECT_EQ(pool.GetMemPoolParents(It(d)).size(), 1u);
    Check();
}

} // namespace
