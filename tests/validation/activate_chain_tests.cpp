// Building, extending and reorganising a regtest chain through the node's own
// entry points, with what the notification hub reports on the way.
#include "activate_fixture.h"

#include <coins/coins.h>
#include <consensus/tx_verify.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/connect.h>
#include <validation/fatal_error.h>
#include <validation/flush.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace activate_test;
using chain_test::BlockSpec;
using Events = std::vector<std::string>;

namespace {

class ActivateChain : public ActivateFixture
{
protected:
    // Tells whether a block's effects are in the coin set by looking for the first output of its
    // coinbase. The block is read from disk, so this works for disconnected blocks too, but its
    // data must be stored and that output must not have been spent since.
    bool HasCoinbaseOf(const CBlockIndex* entry)
    {
        CBlock block;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_TRUE(ReadBlockFromDisk(block, entry, Consensus()));
        return pcoinsTip->HaveCoin(COutPoint(block.vtx[0]->GetHash(), 0));
    }
    uint32_t Status(const CBlockIndex* e)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return e->nStatus;
    }
};

TEST_F(ActivateChain, NewTipGivesOneConnectedAndOneTipNotification)
{
    bool isNew = false;
    CBlockIndex* b1 = Submit(MakeBlock(Tip()), true, &isNew);
    // Waits for queued notifications. Without it Take could run before the events have arrived.
    Sync();
    EXPECT_TRUE(isNew);
    EXPECT_EQ(Tip(), b1);
    EXPECT_EQ(m_events.Take(), (Events{"connected 1", "tip 1 fork 0"}));
    EXPECT_TRUE(HasCoinbaseOf(b1));
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(pcoinsTip->GetBestBlock(), b1->GetBlockHash());
    }

    // The same block again: stored already, nothing new, nothing to announce.
    CBlock again;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ASSERT_TRUE(ReadBlockFromDisk(again, b1, Consensus()));
    }
    // isNew is still true from the first call, so finding it false below proves that this call
    // wrote it.
    EXPECT_EQ(Submit(again, true, &isNew), b1);
    Sync();
    EXPECT_FALSE(isNew);
    EXPECT_TRUE(m_events.Take().empty());

    // Nothing better known: true at once, without notifications.
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    Sync();
    EXPECT_TRUE(m_events.Take().empty());
}

TEST_F(ActivateChain, ReorganisationDisconnectsToTheForkAndConnectsTheHeavierBranch)
{
    CBlockIndex* a = Genesis();
    std::vector<CBlockIndex*> mainBranch;
    for (int i = 0; i < 3; ++i) mainBranch.push_back(a = Mine(a));
    Sync();
    // Throws away the events of building the first branch, so later comparisons cover the
    // reorganisation alone.
    m_events.Take();

    // An equal-work branch does not move the tip; one more block does.
    CBlockIndex* b = Genesis();
    std::vector<CBlockIndex*> side;
    for (int i = 0; i < 3; ++i) side.push_back(b = Mine(b));
    Sync();
    EXPECT_EQ(Tip(), mainBranch.back());
    EXPECT_TRUE(m_events.Take().empty());

    // The side branch now has four blocks against three. The switch undoes all three old blocks
    // and connects four, yet announces a single tip, because the chain is not better than before
    // until the fourth is in.
    side.push_back(Mine(side.back()));
    Sync();
    EXPECT_EQ(Tip(), side.back());
    EXPECT_EQ(m_events.Take(), (Events{"disconnected", "disconnected", "disconnected", "connected 1", "connected 2",
                                       "connected 3", "connected 4", "tip 4 fork 0"}));
    for (CBlockIndex* e : mainBranch) EXPECT_FALSE(HasCoinbaseOf(e));
    for (CBlockIndex* e : side) EXPECT_TRUE(HasCoinbaseOf(e));
}

TEST_F(ActivateChain, InvalidBlockInTheMiddleOfABranchKeepsTheBlocksBelowIt)
{
    std::vector<CBlockIndex*> branch;
    CBlockIndex* e = Genesis();
    for (int i = 1; i <= 5; ++i) {
        BlockSpec spec;
        if (i == 3) spec.reward = GetBlockSubsidy(3, Consensus()) + 1; // caught only when connected
        // Store keeps the block without activating it, so the whole branch, including two blocks
        // above the bad one, is waiting when ActivateBestChain starts.
        branch.push_back(e = Store(e, spec));
    }
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    Sync();
    // An invalid block is not a failure of the call: activation drops it, settles on the best
    // chain left and returns true with a clean state.
    EXPECT_TRUE(state.IsValid());
    EXPECT_EQ(Tip(), branch[1]);
    EXPECT_TRUE(Status(branch[2]) & BLOCK_FAILED_VALID);
    EXPECT_EQ(m_events.Take(), (Events{"connected 1", "tip 1 fork 0", "connected 2", "tip 2 fork 1"}));
    EXPECT_EQ(m_events.TakeRejects(), (std::vector<std::string>{"bad-cb-amount"}));
    EXPECT_TRUE(HasCoinbaseOf(branch[1]));
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Blocks 4 and 5 descend from the failed block 3. They must leave the candidate set with
        // it, or they would be picked as the best tip again.
        for (CBlockIndex* c : g_chainstate.setBlockIndexCandidates) EXPECT_LE(c->nHeight, 2);
    }
}

TEST_F(ActivateChain, ReorganisationOntoABranchThatFailsGoesBackToTheOldTip)
{
    CBlockIndex* a = Genesis();
    for (int i = 0; i < 3; ++i) a = Mine(a);
    CBlockIndex* oldTip = a;
    Sync();
    m_events.Take();

    std::vector<CBlockIndex*> side;
    CBlockIndex* c = Genesis();
    for (int i = 1; i <= 4; ++i) {
        BlockSpec spec;
        if (i == 3) spec.reward = GetBlockSubsidy(3, Consensus()) + 1;
        // The side branch promises four blocks against three, but its third overpays. Activation
        // disconnects 3, 2 and 1, connects side blocks 1 and 2, fails on the third, disconnects
        // those two and reconnects the old three.
        side.push_back(c = Store(c, spec));
    }
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    Sync();
    EXPECT_EQ(Tip(), oldTip);
    EXPECT_TRUE(Status(side[2]) & BLOCK_FAILED_VALID);
    // No tip notification: the chain never ends worse than it began.
    EXPECT_EQ(m_events.Take(), (Events{"disconnected", "disconnected", "disconnected", "connected 1", "connected 2",
                                       "disconnected", "disconnected", "connected 1", "connected 2", "connected 3"}));
    EXPECT_TRUE(HasCoinbaseOf(oldTip));
    EXPECT_FALSE(HasCoinbaseOf(side[0]));
}

TEST_F(ActivateChain, FarTargetIsReachedOnePassPerBlock)
{
    CBlockIndex* e = Genesis();
    for (int i = 0; i < 40; ++i) e = Store(e);
    CValidationState state;
    // One call covers all 40 blocks. Each block improves on the tip before it, so each gets its
    // own tip notification with the fork one below.
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    Sync();
    EXPECT_EQ(Tip(), e);
    Events expected;
    for (int h = 1; h <= 40; ++h) {
        expected.push_back("connected " + std::to_string(h));
        expected.push_back("tip " + std::to_string(h) + " fork " + std::to_string(h - 1));
    }
    EXPECT_EQ(m_events.Take(), expected);
}

TEST_F(ActivateChain, StopAtHeightRequestsShutdownAfterThePassThatReachedIt)
{
    g_argStore.OverrideArg("-stopatheight", "3");
    CBlockIndex* e = Genesis();
    for (int i = 0; i < 6; ++i) e = Store(e);
    CValidationState state;
    EXPECT_TRUE(ActivateBestChain(state, Params()));
    Sync();
    // The argument store is global, so the limit is lifted before the checks; later tests would
    // otherwise stop at height 3 as well.
    g_argStore.OverrideArg("-stopatheight", "0");
    EXPECT_TRUE(IsShutdownRequested());
    EXPECT_EQ(H(Tip()), 3);
    EXPECT_EQ(m_events.Take(), (Events{"connected 1", "tip 1 fork 0", "connected 2", "tip 2 fork 1", "connected 3",
                                       "tip 3 fork 2"}));
}

TEST_F(ActivateChain, PreciousBlockWinsAmongEqualWorkTips)
{
    CBlockIndex* first = Mine(Genesis());
    CBlockIndex* second = Mine(Genesis());
    EXPECT_EQ(Tip(), first);
    CValidationState state;
    // With equal work the block that came first stays tip. Marking the other one overrides this,
    // and a later call overrides an earlier one, so the tip can be switched back.
    EXPECT_TRUE(MarkBlockPrecious(state, Params(), second));
    EXPECT_EQ(Tip(), second);
    EXPECT_TRUE(MarkBlockPrecious(state, Params(), first));
    EXPECT_EQ(Tip(), first);

    // Less work than the tip: nothing changes.
    CBlockIndex* higher = Mine(first);
    EXPECT_TRUE(MarkBlockPrecious(state, Params(), second));
    EXPECT_EQ(Tip(), higher);
}

TEST_F(ActivateChain, BlockFailingItsOwnChecksIsReportedAndNotStored)
{
    CBlock bad = MakeBlock(Tip());
    bad.hashMerkleRoot.begin()[0] ^= 1;
    // Changing the root changed the header hash, so the block is solved again. Otherwise it would
    // fail on proof of work before the root is compared.
    Solve(bad, uint256());
    EXPECT_EQ(Submit(bad, false), nullptr);
    Sync();
    EXPECT_EQ(m_events.TakeRejects(), (std::vector<std::string>{"bad-txnmrklroot"}));
    EXPECT_NE(Log().find("ProcessNewBlock: AcceptBlock FAILED (hashMerkleRoot mismatch)"), std::string::npos);
    EXPECT_EQ(H(Tip()), 0);
}

TEST_F(ActivateChain, KeyValueEventsOfABlockArriveBeforeItsConnectedNotification)
{
    CBlockIndex* first = Mine(Genesis());
    CBlock firstBlock;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        ASSERT_TRUE(ReadBlockFromDisk(firstBlock, first, Consensus()));
    }
    CBlockIndex* e = first;
    // The first block's coinbase is spent below, and it may be spent only after this many blocks
    // have been built on it.
    for (int i = 0; i < COINBASE_MATURITY; ++i) e = Mine(e);
    Sync();
    m_events.Take();

    YeltBytes ns;
    // RegisterTx fills in ns, which the put and the record lookup below then use.
    const CTransactionHandle reg = RegisterTx(COutPoint(firstBlock.vtx[0]->GetHash(), 0), 49 * COIN, ns, "n");
    BlockSpec spec;
    spec.txs = {reg};
    CBlockIndex* regBlock = Mine(e, spec);
    Sync(); // the next block's key-value events are synchronous
    // The put spends the output of the registration, so it has to go into a block after the
    // registration is known.
    spec.txs = {PutTx(COutPoint(reg->GetHash(), 0), 48 * COIN, ns, "k", "v")};
    CBlockIndex* putBlock = Mine(regBlock, spec);
    Sync();
    ASSERT_EQ(Tip(), putBlock);
    const std::string h1 = std::to_string(regBlock->nHeight), h2 = std::to_string(putBlock->nHeight);
    // Each key-value event must come before the connected event of the block that carries it.
    EXPECT_EQ(m_events.Take(), (Events{"namespace " + h1, "connected " + h1,
                                       "tip " + h1 + " fork " + std::to_string(e->nHeight), "put k=v " + h2,
                                       "connected " + h2, "tip " + h2 + " fork " + h1}));
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CYeltRecord record;
    ASSERT_TRUE(pcoinsTip->GetYeltKey(ns, YeltBytes{'k'}, record));
    EXPECT_EQ(record.value, YeltBytes{'v'});
    EXPECT_EQ(record.nHeight, putBlock->nHeight);
}

} // namespace

namespace {

// Kept at namespace scope because the hook is a plain function, which cannot capture a local
// counter.
int g_haltRequests = 0;
void CountHalt() { ++g_haltRequests; }

TEST_F(ActivateChain, StorageFailureWhileConnectingStopsWithTheTipUnmoved)
{
    CBlockIndex* b1 = Mine(Genesis());
    Sync();
    m_events.Take();

    // The coins cache must be written after the next block, and the disk is full.
    g_argStore.OverrideArg("-maxmempool", "0");
    // With no budget, the cache counts as too large as soon as a block is connected, which forces
    // a write; the hook below then reports no free space.
    nCoinCacheBudget = 0;
    g_haltRequests = 0;
    SetShutdownRequestHook(&CountHalt);
    SetAvailableDiskSpaceHook([] { return uint64_t{0}; });
    CBlockIndex* b2 = Submit(MakeBlock(b1), false);
    // Both hooks are global and are removed before the first ASSERT, which could leave the test
    // early.
    SetAvailableDiskSpaceHook({});
    SetShutdownRequestHook(nullptr);
    Sync();

    ASSERT_NE(b2, nullptr); // stored, not connected
    EXPECT_EQ(Tip(), b1);
    EXPECT_EQ(g_haltRequests, 1);
    EXPECT_TRUE(m_events.Take().empty());
    EXPECT_NE(Log().find("ProcessNewBlock: ActivateBestChain failed"), std::string::npos);
    // A full disk says nothing about the block, so it must not be marked failed; it stays eligible
    // for a later attempt.
    EXPECT_FALSE(Status(b2) & BLOCK_FAILED_MASK);
}

} // namespace
