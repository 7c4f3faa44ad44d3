// Tip bookkeeping: the unexpected-version warning at its count, the holding
// pool of disconnected transactions (order, size limit) and its return to
// the pool, transaction lookup with and without the index, lock points,
// the activation-step trace, choosing the most-work chain past a failed
// block, and a rewind with nothing to rewind.
#include "connect_fixture.h"

#include <consensus/tx_verify.h>
#include <storage/txdb_blocktree.h>
#include <util/warnings.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/disconnect.h>
#include <validation/tip.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace connect_test;

namespace {

// Records what the chain state asks of the pool; offers succeed unless refused.
struct PoolRecorder {
    std::vector<uint256> removed;
    std::vector<uint256> offered;
    std::set<uint256> refuse;
    std::set<uint256> inPool;
    unsigned bumps = 0;
    int upkeep = 0;

    void Install()
    {
        ChainPoolHooks hooks;
        hooks.bumpUpdateCounter = [this](unsigned n) { bumps += n; };
        hooks.findTx = [this](const uint256& id) -> CTransactionHandle {
            return inPool.count(id) ? MakeTransactionHandle(CMutableTransaction()) : nullptr;
        };
        hooks.removeWithDescendantsForReorg = [this](const CTransaction& tx) { removed.push_back(tx.GetHash()); };
        hooks.acceptAfterReorg = [this](const CTransactionHandle& tx) {
            offered.push_back(tx->GetHash());
            if (refuse.count(tx->GetHash())) return false;
            inPool.insert(tx->GetHash());
            return true;
        };
        hooks.relinkReaddedTxs = [this](const std::vector<uint256>&) { ++upkeep; };
        hooks.removeInvalidAfterReorg = [this](int, int flags) { upkeep += flags == 3 ? 1 : 100; };
        hooks.enforceLimits = [this]() { ++upkeep; };
        SetChainPoolHooks(hooks);
    }
    ~PoolRecorder() { SetChainPoolHooks({}); }
};

class TipBookkeeping : public ConnectFixture
{
protected:
    void TearDown() override
    {
        nMaxTipAge = DEFAULT_MAX_TIP_AGE;
        TEST_ResetInitialDownloadLatch();
        SetGeneralWarning("");
        ConnectFixture::TearDown();
    }
};

} // namespace

TEST_F(TipBookkeeping, UnexpectedVersionsWarnAboveFiftyOfTheLastHundred)
{
    nMaxTipAge = 1LL << 40; // the fixture's blocks are old; leave initial download
    TEST_ResetInitialDownloadLatch();
    const int32_t unknownBit = 0x20000000 | (1 << 27);
    auto mine = [&](int32_t version) {
        chain_test::BlockSpec spec;
        spec.version = version;
        CBlockIndex* entry = StoreBlock(MakeBlock(Tip(), spec));
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(ActivateTo(entry));
    };
    for (int i = 0; i < 50; ++i) mine(0x20000000);
    for (int i = 0; i < 50; ++i) mine(unknownBit);
    EXPECT_NE(Log().find("warning='50 of last 100 blocks have unexpected version'"), std::string::npos);
    EXPECT_EQ(GetWarnings("statusbar").find("Unknown block versions"), std::string::npos);
    mine(unknownBit);
    EXPECT_NE(Log().find("51 of last 100 blocks have unexpected version"), std::string::npos);
    EXPECT_NE(GetWarnings("statusbar").find("Unknown block versions being mined"), std::string::npos);
}

TEST_F(TipBookkeeping, UnknownRuleLockedInIsReportedThenActiveIsWarned)
{
    nMaxTipAge = 1LL << 40;
    TEST_ResetInitialDownloadLatch();
    const Consensus::Params& c = Consensus();
    const int window = static_cast<int>(c.nVersionBitsWindow);
    const int32_t unknownBit = 0x20000000 | (1 << 27);
    const std::string text = "Warning: unknown new rules activated (versionbit 27)";
    bool sawLockedIn = false;
    // Signal through the second window only: locked in after it, active one
    // window later, when the last hundred blocks no longer look unexpected.
    for (int i = 0; i < 3 * window + 1; ++i) {
        chain_test::BlockSpec spec;
        const int height = Tip()->nHeight + 1;
        spec.version = height >= window && height < 2 * window ? unknownBit : 0x20000000;
        ASSERT_TRUE(ActivateTo(StoreBlock(MakeBlock(Tip(), spec))));
        if (!sawLockedIn && Log().find(text) != std::string::npos) {
            sawLockedIn = true;
            // Locked in: only in the tip line, not yet the warning.
            EXPECT_EQ(GetWarnings("statusbar").find(text), std::string::npos);
            EXPECT_LT(Tip()->nHeight, 3 * window);
        }
    }
    EXPECT_TRUE(sawLockedIn);
    EXPECT_NE(GetWarnings("statusbar").find(text), std::string::npos);
}

TEST_F(TipBookkeeping, DuringInitialDownloadTheTipLineHasNoWarnings)
{
    const int32_t unknownBit = 0x20000000 | (1 << 27);
    for (int i = 0; i < 60; ++i) {
        chain_test::BlockSpec spec;
        spec.version = unknownBit;
        ASSERT_TRUE(ActivateTo(StoreBlock(MakeBlock(Tip(), spec))));
    }
    ASSERT_TRUE(InInitialBlockDownload());
    EXPECT_EQ(Log().find("unexpected version"), std::string::npos);
    EXPECT_NE(Log().find("UpdateTip: new best="), std::string::npos);
}

TEST(DisconnectedTxPoolTest, KeepsInsertionOrderAndCountsMemory)
{
    DisconnectedTxPool pool;
    std::vector<CTransactionHandle> txs;
    for (int i = 0; i < 3; ++i) {
        CMutableTransaction m;
        m.vin.emplace_back(COutPoint(uint256(), static_cast<uint32_t>(i)));
        m.vout.emplace_back(i, Anyone());
        txs.push_back(MakeTransactionHandle(std::move(m)));
    }
    for (const auto& tx : txs) pool.Add(tx);
    pool.Add(txs[1]); // held once
    EXPECT_EQ(pool.Size(), 3u);
    uint64_t expect = 0;
    for (const auto& tx : txs) expect += 80 + DisconnectedTxMemoryEstimate(*tx) + 160;
    EXPECT_EQ(pool.MemoryEstimate(), expect);
    EXPECT_EQ(pool.PopOldest(), txs[0]);
    EXPECT_EQ(pool.InOrder().front(), txs[1]);
    pool.Clear();
    EXPECT_EQ(pool.MemoryEstimate(), 0u);
}

TEST_F(TipBookkeeping, DisconnectedTransactionsGoBackToThePoolOldestBlockFirst)
{
    for (int i = 0; i < COINBASE_MATURITY + 1; ++i) ASSERT_NE(MineAndConnect(), nullptr);
    COutPoint c1, c2;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        c1 = CoinbaseOut(chainActive.AtHeight(1));
        c2 = CoinbaseOut(chainActive.AtHeight(2));
    }
    const CTransactionHandle a = SpendAnyone({c1}, {{Anyone(), 49 * COIN}});
    const CTransactionHandle b = SpendAnyone({c2}, {{Anyone(), 49 * COIN}});
    CBlockIndex* base = Tip();
    CBlockIndex* first = MineAndConnect({a});
    CBlockIndex* second = MineAndConnect({b});
    ASSERT_NE(second, nullptr);
    const CBlock blockFirst = ReadBlock(first), blockSecond = ReadBlock(second);

    PoolRecorder pool;
    pool.Install();
    pool.refuse.insert(b->GetHash());
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    DisconnectedTxPool held;
    CValidationState state;
    ASSERT_TRUE(DisconnectTip(g_chainstate, state, Params(), &held));
    ASSERT_TRUE(DisconnectTip(g_chainstate, state, Params(), &held));
    EXPECT_EQ(chainActive.Tip(), base);
    EXPECT_EQ(pool.bumps, 2u);
    RefillPoolAfterReorg(held, true);
    EXPECT_TRUE(held.Empty());
    // Offered oldest block first; coinbases never offered, but removed.
    EXPECT_EQ(pool.offered, (std::vector<uint256>{a->GetHash(), b->GetHash()}));
    EXPECT_EQ(pool.removed, (std::vector<uint256>{blockFirst.vtx[0]->GetHash(), blockSecond.vtx[0]->GetHash(),
                                                  b->GetHash()}));
    EXPECT_EQ(pool.upkeep, 3);

    // Without re-admission every transaction leaves the pool.
    pool.removed.clear();
    pool.offered.clear();
    held.Add(a);
    held.Add(blockFirst.vtx[0]);
    RefillPoolAfterReorg(held, false);
    EXPECT_TRUE(pool.offered.empty());
    EXPECT_EQ(pool.removed.size(), 2u);
    g_chainstate.setBlockIndexCandidates.insert(chainActive.Tip());
}

TEST_F(TipBookkeeping, HoldingPoolOverItsLimitDropsTheEarliestInserted)
{
    PoolRecorder pool;
    pool.Install();
    DisconnectedTxPool held;
    // Big transactions: one output script of 1 MB each.
    std::vector<CTransactionHandle> txs;
    for (int i = 0; i < 25; ++i) {
        CMutableTransaction m;
        m.vin.emplace_back(COutPoint(uint256(), static_cast<uint32_t>(i)));
        const std::vector<unsigned char> big(1000000, 0x51);
        m.vout.emplace_back(1, CScript(big.begin(), big.end()));
        txs.push_back(MakeTransactionHandle(std::move(m)));
        held.Add(txs.back());
    }
    ASSERT_GT(held.MemoryEstimate(), MAX_DISCONNECTED_TX_POOL_BYTES);
    // The trimming DisconnectTip does after adding a block's transactions.
    while (held.MemoryEstimate() > MAX_DISCONNECTED_TX_POOL_BYTES) {
        GetChainPoolHooks().removeWithDescendantsForReorg(*held.PopOldest());
    }
    EXPECT_LE(held.MemoryEstimate(), MAX_DISCONNECTED_TX_POOL_BYTES);
    ASSERT_FALSE(pool.removed.empty());
    EXPECT_EQ(pool.removed.front(), txs[0]->GetHash());
    EXPECT_EQ(held.InOrder().front(), txs[pool.removed.size()]);
    held.Clear();
}

TEST_F(TipBookkeeping, TransactionLookupByIndexOrByUnspentOutput)
{
    for (int i = 0; i < COINBASE_MATURITY + 1; ++i) ASSERT_NE(MineAndConnect(), nullptr);
    COutPoint c1;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        c1 = CoinbaseOut(chainActive.AtHeight(1));
    }
    const CTransactionHandle spend = SpendAnyone({c1}, {{Anyone(), 49 * COIN}});
    CBlockIndex* holder = MineAndConnect({spend});
    ASSERT_NE(holder, nullptr);

    CTransactionHandle found;
    uint256 blockId;
    // Slow lookup: found while an output is unspent, by the block at its height.
    EXPECT_FALSE(GetTransaction(spend->GetHash(), found, Consensus(), blockId, false));
    ASSERT_TRUE(GetTransaction(spend->GetHash(), found, Consensus(), blockId, true));
    EXPECT_EQ(found->GetHash(), spend->GetHash());
    EXPECT_EQ(blockId, holder->GetBlockHash());
    // The coinbase of block 1 is spent: no unspent output points at its block.
    uint256 coinbaseId = c1.hash;
    EXPECT_FALSE(GetTransaction(coinbaseId, found, Consensus(), blockId, true));
    // With the block given it is found there.
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_TRUE(GetTransaction(coinbaseId, found, Consensus(), blockId, false, chainActive.AtHeight(1)));
    }

    // With the index on, positions come from it, and nothing falls back to scanning.
    fTxIndexEnabled = true;
    const CTransactionHandle spend2 = SpendAnyone({COutPoint(spend->GetHash(), 0)}, {{Anyone(), 48 * COIN}});
    CBlockIndex* holder2 = MineAndConnect({spend2});
    ASSERT_NE(holder2, nullptr);
    ASSERT_TRUE(GetTransaction(spend2->GetHash(), found, Consensus(), blockId, false));
    EXPECT_EQ(found->GetHash(), spend2->GetHash());
    EXPECT_EQ(blockId, holder2->GetBlockHash());
    const CBlock block2 = ReadBlock(holder2);
    ASSERT_TRUE(GetTransaction(block2.vtx[0]->GetHash(), found, Consensus(), blockId, false));
    // Written before the index was on: not found, even with the slow lookup.
    EXPECT_FALSE(GetTransaction(spend->GetHash(), found, Consensus(), blockId, true));
    fTxIndexEnabled = false;

    // The pool answers first.
    PoolRecorder pool;
    pool.Install();
    pool.inPool.insert(coinbaseId);
    uint256 untouched = coinbaseId;
    EXPECT_TRUE(GetTransaction(coinbaseId, found, Consensus(), untouched, false));
    EXPECT_EQ(untouched, coinbaseId);
}

TEST_F(TipBookkeeping, LockPointsAndTheStepTrace)
{
    CBlockIndex* a = MineAndConnect();
    CBlockIndex* b = MineAndConnect();
    ASSERT_NE(b, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CSequenceLockPoints none;
    EXPECT_TRUE(LockPointsStillValid(&none));
    CSequenceLockPoints onChain;
    onChain.maxInputBlock = b;
    EXPECT_TRUE(LockPointsStillValid(&onChain));
    chainActive.AssignTip(a);
    EXPECT_FALSE(LockPointsStillValid(&onChain));
    chainActive.AssignTip(b);

    ConnectTrace trace;
    const auto tx = MakeTransactionHandle(CMutableTransaction());
    trace.NotifyEntryRemoved(tx, MemPoolRemovalReason::Conflict);
    trace.NotifyEntryRemoved(tx, MemPoolRemovalReason::Reorg);
    trace.BlockConnected(b, std::make_shared<const CBlock>());
    const auto& blocks = trace.GetBlocksConnected();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].pindex, b);
    EXPECT_EQ(blocks[0].conflictedTxs->size(), 1u);
}

TEST_F(TipBookkeeping, MostWorkChainSkipsAFailedBranch)
{
    CBlockIndex* base = MineAndConnect();
    ASSERT_NE(base, nullptr);
    // Two branches above the tip; the longer one has a failed block.
    CBlockIndex* shortTip = Store(base);
    CBlockIndex* longMid = Store(base);
    CBlockIndex* longTip = Store(longMid);
    ASSERT_NE(longTip, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(FindMostWorkChain(g_chainstate), longTip);
    longMid->nStatus |= BLOCK_FAILED_VALID;
    g_chainstate.setFailedBlocks.insert(longMid);
    g_chainstate.setBlockIndexCandidates.erase(longMid);
    EXPECT_EQ(FindMostWorkChain(g_chainstate), shortTip);
    EXPECT_TRUE(longTip->nStatus & BLOCK_FAILED_ANCESTOR);
    EXPECT_EQ(pindexBestInvalid, longTip);
    EXPECT_EQ(g_chainstate.setBlockIndexCandidates.count(longTip), 0u);
    CheckIndex();
    // Reconsidering clears the marks and makes the branch a candidate again.
    ASSERT_TRUE(ResetFailureFlags(g_chainstate, longMid));
    EXPECT_EQ(longTip->nStatus & BLOCK_FAILED_MASK, 0u);
    EXPECT_EQ(pindexBestInvalid, nullptr);
    EXPECT_EQ(FindMostWorkChain(g_chainstate), longTip);
    CheckIndex();
}

TEST_F(TipBookkeeping, RewindWithNothingToRewindKeepsTheChain)
{
    for (int i = 0; i < 3; ++i) ASSERT_NE(MineAndConnect(), nullptr);
    CBlockIndex* tip = Tip();
    const std::string before = DumpDatabase();
    ASSERT_TRUE(RewindBlockIndex(g_chainstate, Params()));
    EXPECT_EQ(Tip(), tip);
    EXPECT_EQ(DumpDatabase(), before);
    CheckIndex();
}
