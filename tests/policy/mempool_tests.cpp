/*
 * Drives CMemPool and CMemPoolEntry through small hand-made cases: sizes and orderings, package
 * totals and limits, removal, fee deltas, the consistency check, and eviction with its rolling
 * minimum fee. Most tests build transaction graphs with Root and Child, which spend coins funded
 * in a shared CoinsFixture, then compare the pool's cached totals with sums worked out by hand.
 * Many end with Check, which replays the pool against those coins, so each spent outpoint must
 * exist there or in the pool. Tests of logging and time change global settings, which have to be
 * put back.
 */
#include "pool_test_util.h"

#include <policy/policy.h>
#include <policy/txmempool.h>
#include <util/logging.h>
#include <util/utiltime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace pool_test;

// Passed as a limit that no real count or size reaches. CollectAncestors takes its limits in the
// order ancestor count, ancestor size, descendant count, descendant size, so a test can leave just
// one of them active.
constexpr uint64_t NONE = std::numeric_limits<uint64_t>::max();

// chain is declared before pool and so is destroyed after it, which keeps the object behind the
// hooks alive for the pool's whole life. The pool gets its hooks in SetUp because a consistency
// check cannot run without them.
class PoolTest : public ::testing::Test
{
protected:
    void SetUp() override { pool.SetChainHooks(chain.Hooks()); }
    void TearDown() override { SetMockedTime(0); }

    /** A pool transaction spending a fresh confirmed coin. */
    CTransactionHandle Root(CAmount fee = 1000, int outputs = 1, int64_t time = 0)
    {
        const COutPoint coin = coins.Fund(100000);
        // The division drops any remainder, which would leave the true fee above the one recorded
        // in the entry, so the amount left after the fee should divide evenly: Root(1000, 2) gives
        // two outputs of (100000 - 1000) / 2 = 49500.
        std::vector<CAmount> values(size_t(outputs), (100000 - fee) / outputs);
        CTransactionHandle tx = MakeTx({coin}, values);
        Add(pool, tx, fee, time);
        return tx;
    }
    /** A pool transaction spending output n of each parent. */
    CTransactionHandle Child(const std::vector<CTransactionHandle>& parents, CAmount fee = 1000, uint32_t n = 0,
                             int64_t time = 0)
    {
        // Each parent must have more than n outputs, since vout[n] is indexed directly, and fee
        // must stay below the sum of those outputs. The single output takes the rest: a child of
        // Root(100) with fee 90000 pays 99900 - 90000 = 9900.
        std::vector<COutPoint> ins;
        CAmount in = 0;
        for (const auto& p : parents) {
            ins.emplace_back(p->GetHash(), n);
            in += p->vout[n].nValue;
        }
        CTransactionHandle tx = MakeTx(ins, {in - fee});
        Add(pool, tx, fee, time);
        return tx;
    }
    PoolTxIter It(const CTransactionHandle& tx) const
    {
        auto it = pool.mapTx.find(tx->GetHash());
        EXPECT_TRUE(it != pool.mapTx.end());
        return it;
    }
    void Check()
    {
        // Frequency 0 switches the check off and the maximum makes it run on the call below.
        // Without this line Check would test nothing, because a pool starts at 0.
        pool.SetCheckFrequency(std::numeric_limits<uint32_t>::max());
        pool.CheckConsistency(coins.cache);
    }

    TestChain chain;
    CoinsFixture coins;
    CMemPool pool;
};

TEST(PoolEntry, SizesWeightAndKeyValueOperation)
{
    CTransactionHandle tx = MakeTx({COutPoint(coins_test::Hash(1), 0)}, {5000});
    const CMemPoolEntry e = Entry(tx, 300, 10, 0);
    const uint64_t plain = tx_detail::TransactionSize(*tx, false);
    EXPECT_EQ(e.GetTxWeight(), 4 * plain);
    EXPECT_EQ(e.GetTxSize(), plain);
    EXPECT_EQ(Entry(tx, 300, 10, 100).GetTxSize(), 100u * 20 / 4); // the sigop cost dominates
    EXPECT_EQ(e.GetCountWithAncestors(), 1u);
    EXPECT_EQ(e.GetModFeesWithDescendants(), 300);
    EXPECT_FALSE(e.GetYeltOp().isYeltOp());

    const YeltBytes ns = coins_test::NamespaceId(7);
    const CScript put = CYeltScript::BuildPut(Payee(1), ns, coins_test::B("key"), coins_test::B("value"));
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(COutPoint(coins_test::Hash(2), 0));
    m.vout.emplace_back(1000, Payee(2));
    m.vout.emplace_back(1000000, put);
    const CMemPoolEntry kv = Entry(MakeTransactionHandle(m), 1);
    ASSERT_TRUE(kv.GetYeltOp().isYeltOp());
    EXPECT_EQ(kv.GetYeltOp().GetOpcode(), OP_YELT_PUT);
    EXPECT_EQ(kv.GetYeltOp().GetNamespaceArg(), ns);
    EXPECT_EQ(kv.GetYeltOp().GetKeyArg(), coins_test::B("key"));
    EXPECT_EQ(kv.GetYeltOp().GetValueArg(), coins_test::B("value"));
    EXPECT_EQ(kv.GetYeltOp().GetAddressScript(), Payee(1));

    m.nVersion = 1; // other versions are never parsed
    EXPECT_FALSE(Entry(MakeTransactionHandle(m), 1).GetYeltOp().isYeltOp());
}

// Parsing asserts twice: an output with an operation may not follow one already found, and after
// the outputs one must have been found. EXPECT_DEATH runs its statement in a child process, so m
// survives the first crash and can be extended for the second.
TEST(PoolEntryDeathTest, KeyValueVersionNeedsExactlyOneOperation)
{
    const YeltBytes ns = coins_test::NamespaceId(7);
    CMutableTransaction m;
    m.nVersion = YELT_TX_VERSION;
    m.vin.emplace_back(COutPoint(coins_test::Hash(2), 0));
    m.vout.emplace_back(1000, Payee(2));
    EXPECT_DEATH(Entry(MakeTransactionHandle(m), 1), "yeltOp.isYeltOp()");
    m.vout.emplace_back(1000000, CYeltScript::BuildDelete(Payee(1), ns, coins_test::B("a")));
    m.vout.emplace_back(1000000, CYeltScript::BuildDelete(Payee(1), ns, coins_test::B("b")));
    EXPECT_DEATH(Entry(MakeTransactionHandle(m), 1), "!yeltOp.isYeltOp()");
}

TEST(PoolEntry, FeeDeltaReplacesThePreviousOne)
{
    CMemPoolEntry e = Entry(MakeTx({COutPoint(coins_test::Hash(1), 0)}, {5000}), 1000);
    e.SetFeeDelta(200);
    // The new delta stands for itself and is not added to the 200: 1000 + 500 = 1500, not 1700.
    // The totals must move only by the difference of 300, while GetFee keeps the paid fee.
    e.SetFeeDelta(500);
    EXPECT_EQ(e.GetModFeesWithAncestors(), 1500);
    EXPECT_EQ(e.GetModFeesWithDescendants(), 1500);
    EXPECT_EQ(e.GetModifiedFee(), 1500);
    EXPECT_EQ(e.GetFee(), 1000);
}

TEST(PoolEntryDeathTest, TotalsStayPositive)
{
    // A fresh entry counts just itself, so taking away one descendant or its own size brings a
    // total to zero, which is already refused. The sigop total may be zero but not negative. Each
    // death happens in a child process, so e is unchanged for the next line.
    CMemPoolEntry e = Entry(MakeTx({COutPoint(coins_test::Hash(1), 0)}, {5000}), 1000);
    EXPECT_DEATH(e.AdjustDescendantTotals(0, 0, -1), "int64_t\\(nCountWithDescendants\\) > 0");
    EXPECT_DEATH(e.AdjustAncestorTotals(-int64_t(e.GetTxSize()), 0, 0, 0), "int64_t\\(nSizeWithAncestors\\) > 0");
    EXPECT_DEATH(e.AdjustAncestorTotals(0, 0, 0, -2), "int\\(nSigOpCostWithAncestors\\) >= 0");
}

TEST(PoolEntry, MemoryEstimate)
{
    EXPECT_EQ(AllocationEstimate(0), 0u);
    EXPECT_EQ(AllocationEstimate(1), 32u);
    EXPECT_EQ(AllocationEstimate(16), 32u);
    // Estimates grow in steps of 16: 16 bytes still fit the smallest step of 32, and 17 move to
    // 48.
    EXPECT_EQ(AllocationEstimate(17), 48u);
    auto withScript = [](size_t bytes) {
        CMutableTransaction m;
        m.vin.emplace_back(COutPoint(coins_test::Hash(1), 0));
        const std::vector<unsigned char> b(bytes, OP_NOP);
        m.vout.emplace_back(1, CScript(b.begin(), b.end()));
        return CTransaction(m);
    };
    const CTransaction t28 = withScript(28);
    // A script of 28 bytes still lies inside the output object; from 29 on it needs a heap block,
    // and its capacity is charged on top of the base.
    const CTransaction t29 = withScript(29);
    const uint64_t base = 160 + AllocationEstimate(96) + AllocationEstimate(40);
    EXPECT_EQ(TransactionMemoryEstimate(t28), base);
    EXPECT_EQ(TransactionMemoryEstimate(t29), base + AllocationEstimate(t29.vout[0].scriptPubKey.capacity()));
}

TEST(PoolEntry, OrderingTies)
{
    // Two transactions of equal size and fee: equal rates under every order.
    CTransactionHandle a = MakeTx({COutPoint(coins_test::Hash(1), 0)}, {5000});
    CTransactionHandle b = MakeTx({COutPoint(coins_test::Hash(2), 0)}, {5000});
    ASSERT_EQ(Entry(a, 1).GetTxSize(), Entry(b, 1).GetTxSize());
    const CMemPoolEntry early = Entry(a, 700, 100);
    const CMemPoolEntry late = Entry(b, 700, 200);
    EXPECT_TRUE(DescendantScoreOrder()(late, early));
    EXPECT_FALSE(DescendantScoreOrder()(early, late));

    // The other two orders break ties by id, in opposite directions. Which id is smaller depends
    // on the hashes, so the roles are chosen at run time instead of being fixed to a and b.
    const bool aSmaller = a->GetHash() < b->GetHash();
    const CMemPoolEntry& small = aSmaller ? early : late;
    const CMemPoolEntry& large = aSmaller ? late : early;
    EXPECT_TRUE(AncestorScoreOrder()(small, large));
    EXPECT_FALSE(AncestorScoreOrder()(large, small));
    EXPECT_TRUE(ScoreOrder()(large, small));
    EXPECT_FALSE(ScoreOrder()(small, large));

    // Rates decide before ties: the higher fee is mined first and evicted last.
    const CMemPoolEntry rich = Entry(a, 5000, 100);
    EXPECT_TRUE(AncestorScoreOrder()(rich, late));
    EXPECT_TRUE(DescendantScoreOrder()(late, rich));
    EXPECT_TRUE(ScoreOrder()(rich, late));
}

TEST(PoolEntry, EmptySummary)
{
    // An unknown id yields a default summary instead of an error; the null tx is what tells it
    // from a real entry whose values happen to be zero.
    CMemPool pool;
    const PoolTxInfo info = pool.EntryInfo(coins_test::Hash(9));
    EXPECT_EQ(info.tx, nullptr);
    EXPECT_EQ(info.entryTime, 0);
    EXPECT_EQ(info.feeRate.FeePerK(), 0);
    EXPECT_EQ(info.prioritisationDelta, 0);
    EXPECT_EQ(pool.FindTx(coins_test::Hash(9)), nullptr);
}

TEST_F(PoolTest, ChildTotalsAndOneLinkPerParent)
{
    CTransactionHandle p = Root(1000, 2);
    CTransactionHandle q = Root(2000);
    // Spends both outputs of p and the output of q.
    CTransactionHandle c = MakeTx({COutPoint(p->GetHash(), 0), COutPoint(p->GetHash(), 1), COutPoint(q->GetHash(), 0)},
                                  {p->vout[0].nValue + p->vout[1].nValue + q->vout[0].nValue - 500});
    // The sigop cost is 3 here and 1 by default, which gives 1 + 1 + 3 = 5 below. c spends two
    // outputs of p, yet p must be counted once: fees come to 1000 + 2000 + 500 = 3500, and a
    // second link would add p's 1000 again.
    Add(pool, c, 500, 0, 3);
    EXPECT_EQ(pool.GetMemPoolParents(It(c)).size(), 2u);
    EXPECT_EQ(pool.GetMemPoolChildren(It(p)).size(), 1u);
    EXPECT_EQ(It(p)->GetCountWithDescendants(), 2u);
    EXPECT_EQ(It(p)->GetSizeWithDescendants(), It(p)->GetTxSize() + It(c)->GetTxSize());
    EXPECT_EQ(It(p)->GetModFeesWithDescendants(), 1500);
    EXPECT_EQ(It(c)->GetCountWithAncestors(), 3u);
    EXPECT_EQ(It(c)->GetModFeesWithAncestors(), 3500);
    EXPECT_EQ(It(c)->GetSigOpCostWithAncestors(), 5);
    EXPECT_EQ(It(c)->GetSizeWithAncestors(), It(p)->GetTxSize() + It(q)->GetTxSize() + It(c)->GetTxSize());
    EXPECT_EQ(pool.TotalTxSize(), It(p)->GetTxSize() + It(q)->GetTxSize() + It(c)->GetTxSize());
    EXPECT_TRUE(pool.IsOutpointSpent(COutPoint(p->GetHash(), 1)));
    EXPECT_FALSE(pool.IsOutpointSpent(COutPoint(c->GetHash(), 0)));
    Check();
}

TEST_F(PoolTest, AncestorAndDescendantLimitTexts)
{
    // A chain of 24: the 25th fits, a 26th has 25 ancestors through one parent.
    std::vector<CTransactionHandle> chainTxs{Root()};
    for (int i = 1; i < 24; ++i) chainTxs.push_back(Child({chainTxs.back()}, 100));
    std::string err;
    EntrySet anc;
    CTransactionHandle next = MakeTx({COutPoint(chainTxs.back()->GetHash(), 0)}, {1000});
    // Counts include the transaction itself, so 24 in the pool plus the new one make 25 and pass;
    // anc holds only the 24 ancestors.
    EXPECT_TRUE(pool.CollectAncestors(Entry(next, 100), anc, 25, NONE, 25, NONE, err));
    EXPECT_EQ(anc.size(), 24u);
    chainTxs.push_back(Child({chainTxs.back()}, 100));
    anc.clear();
    CTransactionHandle over = MakeTx({COutPoint(chainTxs.back()->GetHash(), 0)}, {1000});
    EXPECT_FALSE(pool.CollectAncestors(Entry(over, 100), anc, 25, NONE, 25, NONE, err));
    EXPECT_EQ(err, "too many unconfirmed ancestors [limit: 25]");

    // Sizes: the limits are inclusive.
    const uint64_t size = Entry(over, 1).GetTxSize();
    const uint64_t total = It(chainTxs.back())->GetSizeWithAncestors() + size;
    anc.clear();
    EXPECT_TRUE(pool.CollectAncestors(Entry(over, 100), anc, NONE, total, NONE, NONE, err));
    anc.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(over, 100), anc, NONE, total - 1, NONE, NONE, err));
    EXPECT_EQ(err, "exceeds ancestor size limit [limit: " + std::to_string(total - 1) + "]");
    // In a straight chain the ancestors of the last entry and the descendants of the first are the
    // same 25 transactions, so rootDesc equals total; only the position of the argument selects
    // the rule. One byte less fails at the root alone, as every later entry has fewer descendants,
    // which fixes the id in the message.
    const uint64_t rootDesc = It(chainTxs.front())->GetSizeWithDescendants() + size;
    anc.clear();
    EXPECT_TRUE(pool.CollectAncestors(Entry(over, 100), anc, NONE, NONE, NONE, rootDesc, err));
    anc.clear();
    EXPECT_FALSE(pool.CollectAncestors(Entry(over, 100), anc, NONE, NONE, NONE, rootDesc - 1, err));
    EXPECT_EQ(err, "exceeds descendant size limit for tx " + chainTxs.front()->GetHash().HexText() +
                       " [limit: " + std::to_string(rootDesc - 1) + "]");
    Check();
}

TEST_F(PoolTest, DescendantCountAndParentCountTexts)
{
    CTransactionHandle root = Root(1000, 25);
    for (uint32_t i = 0; i < 24; ++i) Child({root}, 100, i);
    ASSERT_EQ(It(root)->GetCountWithDescendants(), 25u);
    std::string err;
    EntrySet anc;
    CTransactionHandle extra = MakeTx({COutPoint(root->GetHash(), 24)}, {1000});
    // extra has just one ancestor, so the ancestor limits cannot be what stops it: root would go
    // from 25 to 26 descendants, itself included.
    EXPECT_FALSE(pool.CollectAncestors(Entry(extra, 100), anc, 25, NONE, 25, NONE, err));
    EXPECT_EQ(err, "too many descendants for tx " + root->GetHash().HexText() + " [limit: 25]");
    anc.clear();
    EXPECT_TRUE(pool.CollectAncestors(Entry(extra, 100), anc, 25, NONE, 26, NONE, err));

    // 25 distinct pool parents fail in the parent search.
    std::vector<COutPoint> ins;
    // All 25 parents are unrelated roots, so each adds one direct parent. With the transaction
    // itself that makes 26, one too many; after pop_back 24 + 1 = 25 fits.
    for (int i = 0; i < 25; ++i) ins.emplace_back(Root()->GetHash(), 0);
    anc.clear();
    CTransactionHandle wide = MakeTx(ins, {1000});
    EXPECT_FALSE(pool.CollectAncestors(Entry(wide, 100), anc, 25, NONE, 25, NONE, err));
    EXPECT_EQ(err, "too many unconfirmed parents [limit: 25]");
    ins.pop_back();
    anc.clear();
    EXPECT_TRUE(pool.CollectAncestors(Entry(MakeTx(ins, {1000}), 100), anc, 25, NONE, 25, NONE, err));
    Check();
}

// Records the pool's signals in the order they arrive. The handlers hold a pointer to this object,
// so it must stay in place and live as long as the pool can still add or remove entries.
struct RemovalLog {
    std::vector<std::pair<uint256, MemPoolRemovalReason>> removed;
    std::vector<uint256> added;
    void Attach(CMemPool& pool)
    {
        pool.EntryRemoved.connect([this](CTransactionHandle tx, MemPoolRemovalReason r) {
            removed.emplace_back(tx->GetHash(), r);
        });
        pool.EntryAdded.connect([this, &pool](CTransactionHandle tx) {
            added.push_back(tx->GetHash());
            EXPECT_FALSE(pool.Exists(tx->GetHash())); // seen before it is in the pool
        });
    }
};

TEST_F(PoolTest, RemoveWithDescendantsInIdOrder)
{
    RemovalLog log;
    log.Attach(pool);
    CTransactionHandle a = Root(1000, 2);
    CTransactionHandle b = Child({a}, 100, 0);
    CTransactionHandle c = Child({a}, 100, 1);
    // d is reachable through both b and c, so a removal that walked each path separately would
    // report it twice; four records are expected, one per transaction.
    CTransactionHandle d = Child({b, c}, 100);
    CTransactionHandle other = Root();
    EXPECT_EQ(log.added.size(), 5u);
    pool.RemoveWithDescendants(*a, MemPoolRemovalReason::Unknown);
    std::vector<uint256> expected{a->GetHash(), b->GetHash(), c->GetHash(), d->GetHash()};
    // Signals come in order of id, not of dependency, so a listener may see a child leave before
    // its parent.
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(log.removed.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.removed[i].first, expected[i]);
        EXPECT_EQ(log.removed[i].second, MemPoolRemovalReason::Unknown);
    }
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.Exists(other->GetHash()));
    Check();
}

TEST_F(PoolTest, RemoveWithDescendantsOfAbsentTransactionTakesItsSpenders)
{
    CTransactionHandle gone = MakeTx({coins.Fund(100000)}, {50000, 49000});
    CTransactionHandle s0 = MakeTx({COutPoint(gone->GetHash(), 0)}, {40000});
    CTransactionHandle s1 = MakeTx({COutPoint(gone->GetHash(), 1)}, {40000});
    Add(pool, s0, 100);
    Add(pool, s1, 100);
    CTransactionHandle keep = Root();
    // gone was never in the pool, so no entry leads to s0 and s1. They are found by looking up who
    // spends each of its outputs.
    pool.RemoveWithDescendants(*gone, MemPoolRemovalReason::Reorg);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.Exists(keep->GetHash()));
}

TEST_F(PoolTest, WitnessHashesFollowRemoval)
{
    CTransactionHandle a = Root(), b = Root(), c = Root();
    ASSERT_EQ(pool.witnessHashes.size(), 3u);
    // Taking out the first of three leaves a gap that another element must fill. Any entry that
    // moves has to get its new witnessHashIndex, or a later removal would touch the wrong element.
    pool.RemoveWithDescendants(*a, MemPoolRemovalReason::Unknown);
    ASSERT_EQ(pool.witnessHashes.size(), 2u);
    for (size_t i = 0; i < pool.witnessHashes.size(); ++i) {
        EXPECT_EQ(pool.witnessHashes[i].second->witnessHashIndex, i);
        EXPECT_EQ(pool.witnessHashes[i].first, pool.witnessHashes[i].second->GetTx().WitnessHash());
    }
    pool.RemoveWithDescendants(*b, MemPoolRemovalReason::Unknown);
    pool.RemoveWithDescendants(*c, MemPoolRemovalReason::Unknown);
    EXPECT_TRUE(pool.witnessHashes.empty());
}

TEST_F(PoolTest, ClearKeepsFeeDeltas)
{
    CTransactionHandle a = Root();
    const uint32_t before = pool.UpdateCounter();
    pool.Clear();
    EXPECT_EQ(pool.Size(), 0u);
    EXPECT_EQ(pool.TotalTxSize(), 0u);
    EXPECT_EQ(pool.CachedInnerUsage(), 0u);
    EXPECT_EQ(pool.UpdateCounter(), before + 1);
    CTransactionHandle t = MakeTx({coins.Fund(100000)}, {99000});
    pool.PrioritiseTransaction(t->GetHash(), 777);
    // Deltas are kept by id apart from the entries, so this one outlives the clear and applies
    // when t arrives: 1000 + 777 = 1777.
    pool.Clear();
    Add(pool, t, 1000);
    EXPECT_EQ(It(t)->GetModifiedFee(), 1777);
    EXPECT_EQ(It(t)->GetFee(), 1000);
    Check();
}

TEST_F(PoolTest, QueriesInDepthAndScoreOrder)
{
    CTransactionHandle parent = Root(100);
    // The child pays the most by far, so only its depth can place it last.
    CTransactionHandle child = Child({parent}, 90000);
    CTransactionHandle lone = Root(5000);
    const std::vector<PoolTxInfo> snap = pool.SnapshotEntries();
    ASSERT_EQ(snap.size(), 3u);
    // Depth first: both roots before the child, the richer root first.
    EXPECT_EQ(snap[0].tx->GetHash(), lone->GetHash());
    EXPECT_EQ(snap[1].tx->GetHash(), parent->GetHash());
    EXPECT_EQ(snap[2].tx->GetHash(), child->GetHash());
    // The leftover id must vanish, which shows that ListTxids replaces the contents of the vector
    // instead of appending.
    std::vector<uint256> ids{coins_test::Hash(1)};
    pool.ListTxids(ids);
    EXPECT_EQ(ids, (std::vector<uint256>{lone->GetHash(), parent->GetHash(), child->GetHash()}));

    EXPECT_TRUE(pool.IsBeforeInDepthAndScore(parent->GetHash(), child->GetHash()));
    EXPECT_FALSE(pool.IsBeforeInDepthAndScore(child->GetHash(), parent->GetHash()));
    // Ids not in the pool sort after those that are, and of two unknown ids neither comes before
    // the other.
    EXPECT_FALSE(pool.IsBeforeInDepthAndScore(coins_test::Hash(1), coins_test::Hash(2)));
    EXPECT_FALSE(pool.IsBeforeInDepthAndScore(coins_test::Hash(1), parent->GetHash()));
    EXPECT_TRUE(pool.IsBeforeInDepthAndScore(parent->GetHash(), coins_test::Hash(2)));

    EXPECT_FALSE(pool.SpendsNoPoolOutputs(*child));
    EXPECT_TRUE(pool.SpendsNoPoolOutputs(*parent));
    EXPECT_EQ(pool.FindTx(child->GetHash()), child);
    const PoolTxInfo info = pool.EntryInfo(lone->GetHash());
    EXPECT_EQ(info.feeRate, CFeeRatePerKB(5000, It(lone)->GetTxSize()));
}

TEST_F(PoolTest, WithinChainLimit)
{
    std::vector<CTransactionHandle> txs{Root()};
    for (int i = 0; i < 24; ++i) txs.push_back(Child({txs.back()}, 10));
    EXPECT_EQ(It(txs.back())->GetCountWithAncestors(), 25u);
    // The limit is exclusive, unlike those of CollectAncestors: a count of 25 passes only under
    // 26. The first entry has no ancestor but itself, yet 25 descendants, so either total alone
    // can fail the test. An unknown id passes.
    EXPECT_FALSE(pool.IsWithinChainLimit(txs.back()->GetHash(), 25));
    EXPECT_TRUE(pool.IsWithinChainLimit(txs.back()->GetHash(), 26));
    EXPECT_FALSE(pool.IsWithinChainLimit(txs.front()->GetHash(), 25));
    EXPECT_TRUE(pool.IsWithinChainLimit(coins_test::Hash(3), 1));
}

TEST_F(PoolTest, PrioritisationSaturatesAtTheMoneyRange)
{
    // Repeated huge deltas (prioritisetransaction over RPC) must neither wrap
    // the recorded delta nor the package totals built from it.
    CTransactionHandle parent = Root(1000);
    CTransactionHandle child = Child({parent}, 500);
    // The recorded delta is held within plus and minus MAX_AMOUNT at each call. The totals have to
    // follow the change actually made, not the one asked for: the parent ends at 1000 + 500 +
    // MAX_AMOUNT after all three calls.
    for (int i = 0; i < 3; ++i) pool.PrioritiseTransaction(child->GetHash(), std::numeric_limits<CAmount>::max());
    EXPECT_EQ(pool.EntryInfo(child->GetHash()).prioritisationDelta, MAX_AMOUNT);
    EXPECT_EQ(It(child)->GetModifiedFee(), 500 + MAX_AMOUNT);
    EXPECT_EQ(It(parent)->GetModFeesWithDescendants(), 1500 + MAX_AMOUNT);
    EXPECT_EQ(It(child)->GetModFeesWithAncestors(), 1500 + MAX_AMOUNT);
    // From +MAX_AMOUNT the sum would fall far below the lower bound, so it stops at -MAX_AMOUNT
    // and the totals drop by exactly 2 * MAX_AMOUNT.
    pool.PrioritiseTransaction(child->GetHash(), std::numeric_limits<CAmount>::min());
    EXPECT_EQ(pool.EntryInfo(child->GetHash()).prioritisationDelta, -MAX_AMOUNT);
    EXPECT_EQ(It(parent)->GetModFeesWithDescendants(), 1500 - MAX_AMOUNT);
    // A transaction not in the pool yet keeps a saturated record as well.
    pool.PrioritiseTransaction(coins_test::Hash(7), std::numeric_limits<CAmount>::max());
    pool.PrioritiseTransaction(coins_test::Hash(7), std::numeric_limits<CAmount>::max());
    CAmount amount = 0;
    pool.AddRecordedFeeDelta(coins_test::Hash(7), amount);
    EXPECT_EQ(amount, MAX_AMOUNT);
    Check();
}

TEST_F(PoolTest, PrioritisationMovesPackageTotals)
{
    CTransactionHandle parent = Root(1000);
    CTransactionHandle child = Child({parent}, 500);
    const uint32_t counter = pool.UpdateCounter();
    const CFeeRatePerKB rateBefore = pool.EntryInfo(child->GetHash()).feeRate;
    // The delta runs in both directions from the child: up into the parent's descendant fees (1500
    // + 10000 = 11500) and into the child's own ancestor fees. The reported rate is built from the
    // paid fee and stays as it was.
    pool.PrioritiseTransaction(child->GetHash(), 10000);
    EXPECT_EQ(pool.UpdateCounter(), counter + 1);
    EXPECT_EQ(It(parent)->GetModFeesWithDescendants(), 11500);
    EXPECT_EQ(It(child)->GetModFeesWithAncestors(), 11500);
    EXPECT_EQ(It(child)->GetModifiedFee(), 10500);
    EXPECT_EQ(It(child)->GetFee(), 500);
    EXPECT_EQ(pool.EntryInfo(child->GetHash()).feeRate, rateBefore);
    EXPECT_EQ(pool.EntryInfo(child->GetHash()).prioritisationDelta, 10000);
    // Deltas accumulate; the parent's ancestor view is untouched.
    pool.PrioritiseTransaction(child->GetHash(), -300);
    EXPECT_EQ(It(child)->GetModifiedFee(), 10200);
    EXPECT_EQ(It(parent)->GetModFeesWithAncestors(), 1000);
    CAmount amount = 5;
    pool.AddRecordedFeeDelta(child->GetHash(), amount);
    // The record is added to the amount passed in: 5 + 10000 - 300 = 9705.
    EXPECT_EQ(amount, 9705);
    pool.ForgetFeeDelta(child->GetHash());
    amount = 5;
    pool.AddRecordedFeeDelta(child->GetHash(), amount);
    EXPECT_EQ(amount, 5);
    Check();
}

TEST_F(PoolTest, PrioritisingAnUnknownIdWaitsForIt)
{
    CTransactionHandle t = MakeTx({coins.Fund(100000)}, {99000});
    testing::internal::CaptureStdout();
    const bool console = g_logToConsole;
    g_logToConsole = true;
    pool.PrioritiseTransaction(t->GetHash(), 2500);
    g_logToConsole = console;
    const std::string out = testing::internal::GetCapturedStdout();
    // The log shows the delta divided by 100000000: 2500 becomes 0.000025. Searching for part of
    // the line leaves room for more digits after it.
    EXPECT_NE(out.find("PrioritiseTransaction: " + t->GetHash().HexText() + " feerate += 0.000025"), std::string::npos)
        << out;
    EXPECT_EQ(pool.Size(), 0u);
    Add(pool, t, 1000);
    EXPECT_EQ(It(t)->GetModifiedFee(), 3500);
    EXPECT_EQ(It(t)->GetModFeesWithDescendants(), 3500);
    Check();
}

TEST_F(PoolTest, CoinsViewSeesPoolOutputs)
{
    CTransactionHandle t = Root(1000, 2);
    // The base knows an outpoint of the same id beyond the pool transaction's outputs.
    coins.cache.InsertCoin(COutPoint(t->GetHash(), 5), CUnspentCoin(CTxOut(7, Payee(99)), 3, false), false);
    CCoinsViewMemPool view(&coins.cache, pool);
    CUnspentCoin coin;
    ASSERT_TRUE(view.LookupCoin(COutPoint(t->GetHash(), 1), coin));
    EXPECT_EQ(coin.out, t->vout[1]);
    // No block holds a pool coin yet, so it carries the largest signed 32-bit value in place of a
    // real height.
    EXPECT_EQ(coin.nHeight, 2147483647u);
    EXPECT_FALSE(coin.IsCoinBase());
    // t has outputs 0 and 1 only. For an id in the pool the pool alone answers, so the base's coin
    // at index 5 must not show through.
    EXPECT_FALSE(view.LookupCoin(COutPoint(t->GetHash(), 5), coin));
    // Not a pool transaction: the base answers.
    const COutPoint funded = coins.Fund(1234, 9, true);
    ASSERT_TRUE(view.LookupCoin(funded, coin));
    EXPECT_EQ(coin.nHeight, 9u);
    EXPECT_TRUE(coin.IsCoinBase());
    EXPECT_FALSE(view.LookupCoin(COutPoint(coins_test::Hash(0x77), 0), coin));
    // A cache over the pool view sees the pool coin as an input.
    CCoinsViewCache over(&view);
    EXPECT_TRUE(over.HasAllInputs(*MakeTx({COutPoint(t->GetHash(), 0), funded}, {1})));
}

TEST_F(PoolTest, ConsistencyCheckSampling)
{
    // Without the hooks a run would stop; frequency 0 never runs.
    CMemPool bare;
    // This pool has no hooks yet, and the call returns only because the frequency starts at 0.
    bare.CheckConsistency(coins.cache);
    bare.SetCheckFrequency(std::numeric_limits<uint32_t>::max());
    bare.SetChainHooks(chain.Hooks());
    bare.CheckConsistency(coins.cache); // empty pool passes
    Root();
    Check();
}

TEST_F(PoolTest, ConsistencyCheckLogsOnlyWhenItRuns)
{
    CTransactionHandle a = Root();
    Child({a}, 100);
    const bool console = g_logToConsole;
    const uint32_t mask = g_logCategoryMask;
    g_logToConsole = true;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Mempool);
    testing::internal::CaptureStdout();
    pool.SetCheckFrequency(0);
    pool.CheckConsistency(coins.cache);
    // Each run gets its own capture, so output from the first cannot be mistaken for that of the
    // second.
    const std::string off = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    pool.SetCheckFrequency(std::numeric_limits<uint32_t>::max());
    pool.CheckConsistency(coins.cache);
    const std::string on = testing::internal::GetCapturedStdout();
    g_logToConsole = console;
    g_logCategoryMask = mask;
    EXPECT_EQ(off, "");
    EXPECT_NE(on.find("Checking mempool with 2 transactions and 2 inputs"), std::string::npos) << on;
}

TEST_F(PoolTest, ConsistencyCheckWaitsForParents)
{
    // Many chains: some child sorts before its parent in the hashed id index.
    for (int i = 0; i < 20; ++i) {
        // The check applies each transaction to a scratch view of the coins, so a child met first
        // has to be put aside until its parent's outputs exist. Chains of three make the wait pass
        // through more than one level.
        CTransactionHandle p = Root();
        CTransactionHandle c = Child({p}, 100);
        Child({c}, 100);
    }
    Check();
}

TEST_F(PoolTest, ConsistencyCheckStopsOnMissingCoin)
{
    Root();
    CTransactionHandle orphan = MakeTx({COutPoint(coins_test::Hash(0x66), 0)}, {1});
    // Adding does not look the coin up, so the pool takes it; the valid Root beside it means that
    // the missing coin is what stops the check.
    Add(pool, orphan, 1);
    EXPECT_DEATH(Check(), "pcoins->HaveCoin\\(txin.prevout\\)");
}

TEST_F(PoolTest, ConsistencyCheckStopsOnInvalidInputs)
{
    // Outputs above the inputs: the input check of the scratch replay fails.
    CTransactionHandle greedy = MakeTx({coins.Fund(1000)}, {5000});
    // The recorded fee of 1 does not match the amounts, 1000 in against 5000 out. The coin exists,
    // so the check gets past the lookup and stops at the validation of the inputs.
    Add(pool, greedy, 1);
    EXPECT_DEATH(Check(), "fCheckResult");
}

// ---------------------------------------------------------------------------
// Size limit, expiry and the rolling minimum fee.

TEST_F(PoolTest, MemoryUsageFormula)
{
    CTransactionHandle a = Root();
    CTransactionHandle b = Child({a}, 100);
    pool.PrioritiseTransaction(coins_test::Hash(5), 1);
    // The vector is charged by its capacity, not its size, so reserved room counts as used memory.
    const uint64_t expected = 336 * 2 + 64 * 2 + 96 * 1 + 160 * 2 + AllocationEstimate(pool.witnessHashes.capacity() * 40) +
                              It(a)->GetUsageBytes() + It(b)->GetUsageBytes() + 2 * 64;
    EXPECT_EQ(pool.MemoryUsageBytes(), expected);
}

TEST_F(PoolTest, TrimEvictsTheCheapestPackageAndRaisesTheRollingFee)
{
    SetMockedTime(1000000);
    pool.Clear();
    // A parent at 1000 per kB and a child of the same size at 3000: the parent's package rate is
    // exactly 2000, the lowest best rate of the pool, so the two leave together.
    CTransactionHandle cheapTx = MakeTx({coins.Fund(100000)}, {90000});
    // A fee equal to the size in bytes is a rate of 1000 per kB, so the fees below can be given as
    // multiples of the size. Together the two pay 4 * size for 2 * size bytes, which is 2000.
    const uint64_t size = Entry(cheapTx, 0).GetTxSize();
    Add(pool, cheapTx, CAmount(size), 10);
    CTransactionHandle cheapChild = MakeTx({COutPoint(cheapTx->GetHash(), 0)}, {80000});
    ASSERT_EQ(Entry(cheapChild, 0).GetTxSize(), size);
    Add(pool, cheapChild, CAmount(3 * size), 11);
    CTransactionHandle rich = Root(50000);
    std::vector<COutPoint> released;
    testing::internal::CaptureStdout();
    const bool console = g_logToConsole;
    const uint32_t mask = g_logCategoryMask;
    g_logToConsole = true;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Mempool);
    // One byte under the current use forces an eviction, and removing one package is enough to get
    // below it.
    pool.TrimToSizeLimit(pool.MemoryUsageBytes() - 1, &released);
    g_logToConsole = console;
    g_logCategoryMask = mask;
    const std::string log = testing::internal::GetCapturedStdout();
    // The new minimum is the evicted package's rate plus the incremental fee: 2000 + 1000 = 3000,
    // printed as 0.00003000. What comes in next must thus pay more than what was just thrown out.
    EXPECT_NE(log.find("Removed 2 txn, rolling minimum fee bumped to 0.00003000 YQC/kB"), std::string::npos) << log;
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.Exists(rich->GetHash()));
    // Every input whose funding transaction is not in the pool any more.
    std::sort(released.begin(), released.end());
    // The child's input is listed too, since its parent was evicted with it.
    std::vector<COutPoint> expected{cheapTx->vin[0].prevout, COutPoint(cheapTx->GetHash(), 0)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(released, expected);
    EXPECT_EQ(pool.RollingMinFeeRate(1).FeePerK(), 3000);
    EXPECT_FALSE(pool.BlockSeenSinceBump());

    // Frozen until a block: no decay and no floor, however long.
    SetMockedTime(1000000 + 100000);
    EXPECT_EQ(pool.RollingMinFeeRate(1).FeePerK(), 3000);

    // Nothing over the limit: nothing evicted, nothing logged.
    testing::internal::CaptureStdout();
    g_logToConsole = true;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::Mempool);
    // A use equal to the limit is allowed, and a null pointer means that the caller does not want
    // the released outpoints.
    pool.TrimToSizeLimit(pool.MemoryUsageBytes(), nullptr);
    g_logToConsole = console;
    g_logCategoryMask = mask;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pool.Size(), 1u);
    Check();
}

TEST_F(PoolTest, TrimReportsNoOutpointOfAPoolTransaction)
{
    CTransactionHandle rich = Root(50000);
    CTransactionHandle poorChild = Child({rich}, 10);
    std::vector<COutPoint> released;
    pool.TrimToSizeLimit(pool.MemoryUsageBytes() - 1, &released);
    EXPECT_FALSE(pool.Exists(poorChild->GetHash()));
    EXPECT_TRUE(pool.Exists(rich->GetHash()));
    // The child's only input belongs to rich, which stays in the pool and still provides that
    // coin, so it is not reported.
    EXPECT_TRUE(released.empty());
    Check();
}

TEST_F(PoolTest, RollingFeeDecaysAfterABlock)
{
    const int64_t t0 = 2000000;
    SetMockedTime(t0);
    CTransactionHandle keep = Root(90000);
    const uint64_t usage = pool.MemoryUsageBytes();
    // Half of usage * 3 is above usage and a quarter of it is below, so it decays with the 6-hour
    // half-life. A quarter of usage * 4 + 4 is usage + 1, just over the use, which selects 3
    // hours: after 21600 seconds 3000 is halved twice to 750 and raised to 1000. Five seconds are
    // too short for any decay, and 36 hours at the 12-hour half-life give 375, which becomes 0.
    struct Case {
        uint64_t limit; // relative to the pool's usage
        int64_t elapsed;
        CAmount expected;
    };
    // Above half of the limit: 12 hours; below a half: 6 hours; below a quarter: 3 hours.
    const Case cases[] = {
        {usage, 43200, 1500},         {usage, 5, 3000},             {usage * 3, 21600, 1500},
        {usage * 4 + 4, 10800, 1500}, {usage * 4 + 4, 21600, 1000}, {usage, 43200 * 3, 0},
    };
    for (const Case& c : cases) {
        pool.RaiseRollingMinFee(CFeeRatePerKB(3000));
        SetMockedTime(t0);
        // A connected block, even an empty one, unfreezes the fee and starts the clock of the
        // decay, so the time must be back at t0 before this call.
        pool.RemoveForConnectedBlock({}, 10);
        EXPECT_TRUE(pool.BlockSeenSinceBump());
        SetMockedTime(t0 + c.elapsed);
        EXPECT_EQ(pool.RollingMinFeeRate(c.limit).FeePerK(), c.expected) << c.limit << " " << c.elapsed;
        // Reset for the next case.
        pool.Clear();
        Add(pool, keep, 90000);
        pool.RaiseRollingMinFee(CFeeRatePerKB(0));
    }

    // 3000 -> 1500 after 12 hours; within 10 seconds no further decay; at 6000 -> 750 shows the floor
    // of the incremental fee (1000); below 500 it snaps to 0 and stays there.
    pool.Clear();
    Add(pool, keep, 90000);
    pool.RaiseRollingMinFee(CFeeRatePerKB(3000));
    SetMockedTime(t0);
    pool.RemoveForConnectedBlock({}, 10);
    SetMockedTime(t0 + 43200);
    EXPECT_EQ(pool.RollingMinFeeRate(usage).FeePerK(), 1500);
    SetMockedTime(t0 + 43200 + 10);
    // The skipped query must not move the time of the last update: 750.0 below is exact only if
    // the full 43200 seconds since the 12-hour query count.
    EXPECT_EQ(pool.RollingMinFeeRate(usage).FeePerK(), 1500);
    EXPECT_DOUBLE_EQ(pool.RollingMinFeeValue(), 1500.0);
    SetMockedTime(t0 + 43200 * 2);
    EXPECT_EQ(pool.RollingMinFeeRate(usage).FeePerK(), 1000); // 750 raised to the floor
    // The floor applies only to the rate returned. The stored value keeps falling beneath it,
    // otherwise it would never reach the point where it snaps to zero.
    EXPECT_DOUBLE_EQ(pool.RollingMinFeeValue(), 750.0);
    SetMockedTime(t0 + 43200 * 3);
    EXPECT_EQ(pool.RollingMinFeeRate(usage).FeePerK(), 0); // 375 < 500
    EXPECT_EQ(pool.RollingMinFeeValue(), 0.0);
    SetMockedTime(t0 + 43200 * 4);
    EXPECT_EQ(pool.RollingMinFeeRate(usage).FeePerK(), 0);
}

TEST_F(PoolTest, ExpiryTakesYoungerDescendants)
{
    CTransactionHandle old = Root(1000, 1, 100);
    // Time 500 alone would keep this entry, but it cannot stay once the parent it spends is gone.
    CTransactionHandle young = Child({old}, 100, 0, 500);
    CTransactionHandle other = Root(1000, 1, 400);
    RemovalLog log;
    log.Attach(pool);
    EXPECT_EQ(pool.ExpireOlderThan(300), 2);
    EXPECT_EQ(pool.Size(), 1u);
    EXPECT_TRUE(pool.Exists(other->GetHash()));
    for (const auto& r : log.removed) EXPECT_EQ(r.second, MemPoolRemovalReason::Expiry);
    // An entry of exactly the given time is not older than it, so other with time 400 stays.
    EXPECT_EQ(pool.ExpireOlderThan(400), 0);
    EXPECT_EQ(pool.ExpireOlderThan(1000000), 1);
    Check();
}

TEST_F(PoolTest, ZeroLimitEmptiesThePool)
{
    Root();
    Child({Root()}, 10);
    pool.TrimToSizeLimit(0);
    EXPECT_EQ(pool.Size(), 0u);
    // Storage that witnessHashes still reserves counts as use, so the pool may stay above a limit
    // of 0. Trimming has to stop when the pool is empty, not only when the limit is met.
    EXPECT_EQ(pool.MemoryUsageBytes(), AllocationEstimate(pool.witnessHashes.capacity() * 40));
}

} // namespace
