// Start-up on an existing coins database: replaying a flush that a crash cut
// off (coins and key-value records of both branches), and loading the tip.
#include "activate_fixture.h"

#include <consensus/tx_verify.h>
#include <storage/txdb_coins.h>
#include <util/args.h>
#include <validation/chainstate.h>
#include <validation/chaintipload.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace activate_test;

namespace {

// A type of its own lets EXPECT_THROW tell the injected crash from any other error during the
// flush.
struct CutFlush : std::runtime_error {
    CutFlush() : std::runtime_error("flush cut off") {}
};

/** A view over the database that reports the given heads and can refuse writes. */
class HeadsView : public CCoinsViewBacked
{
public:
    // Only the list of heads is made up; reads still go to base, so the replay works on the real
    // coins.
    HeadsView(CCoinsView* base, std::vector<uint256> heads, bool failWrites)
        : CCoinsViewBacked(base), m_heads(std::move(heads)), m_failWrites(failWrites)
    {
    }
    std::vector<uint256> ListHeadBlocks() const override { return m_heads; }
    bool WriteChanges(CCachedCoinMap& coins, const uint256& best, const CYeltCache& yelt) override
    {
        // Refuses before anything is passed on, which leaves the database as it was.
        if (m_failWrites) return false;
        return CCoinsViewBacked::WriteChanges(coins, best, yelt);
    }

private:
    std::vector<uint256> m_heads;
    bool m_failWrites;
};

class ActivateReplay : public ActivateFixture
{
protected:
    void SetUp() override
    {
        ActivateFixture::SetUp();
        // The key-value check flushes the tip cache; these tests decide when it is flushed.
        g_argStore.OverrideArg("-checkyeltdb", "-1");
    }
    void TearDown() override
    {
        // Repeated here so that a test which ends early cannot leave a throwing hook or a tiny
        // batch size to the next one.
        SetCoinsFlushStepHook({});
        g_argStore.OverrideArg("-dbbatchsize", std::to_string(DEFAULT_DB_BATCH_SIZE));
        ActivateFixture::TearDown();
    }

    void FlushTipCache()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // A failed ASSERT_TRUE returns from this helper only; the calling test is marked as failed
        // but goes on.
        ASSERT_TRUE(pcoinsTip->FlushToBase());
    }

    /** Flushes the tip cache with a crash after the first partial batch, then starts a new cache. */
    void CrashingFlush()
    {
        // With a limit of one byte a partial batch is written almost at once, so the hook runs,
        // and throws, while most of the flush is still to come.
        g_argStore.OverrideArg("-dbbatchsize", "1");
        SetCoinsFlushStepHook([](size_t) { throw CutFlush(); });
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_THROW((void)pcoinsTip->FlushToBase(), CutFlush);
        // The hook and the batch size must be back to normal before the replay, whose own flush
        // would otherwise be cut off too.
        SetCoinsFlushStepHook({});
        g_argStore.OverrideArg("-dbbatchsize", std::to_string(DEFAULT_DB_BATCH_SIZE));
        // Dropping the old cache loses all changes that had not reached the database, as a real
        // crash would.
        pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    }

    std::vector<bool> HaveCoins(const CCoinsView& view, const std::vector<COutPoint>& outs)
    {
        // Holding the lock over the whole loop makes all answers describe one state. They come in
        // the order of outs.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        std::vector<bool> have;
        for (const COutPoint& o : outs) have.push_back(view.HaveCoin(o));
        return have;
    }
};

TEST_F(ActivateReplay, InterruptedReorganisationFlushIsReplayedWithItsKeyValueRecords)
{
    CBlockIndex* first = Mine(Genesis());
    CBlockIndex* e = first;
    // The registration spends the coinbase of first, which has to mature before a block may spend
    // it.
    for (int i = 0; i < COINBASE_MATURITY; ++i) e = Mine(e);
    YeltBytes ns;
    const CTransactionHandle reg = RegisterTx(Out(first), 40 * COIN, ns, "shop");
    CBlockIndex* regBlock = MineTxs(e, {reg});
    const CTransactionHandle put1 = PutTx(COutPoint(reg->GetHash(), 0), 39 * COIN, ns, "a", "1");
    CBlockIndex* fork = MineTxs(regBlock, {put1});

    // Main branch, flushed: a=2.
    CBlockIndex* oldTip = MineTxs(fork, {PutTx(COutPoint(put1->GetHash(), 0), 38 * COIN, ns, "a", "2")});
    FlushTipCache();

    // The heavier branch replaces it in the cache only: b=3, then a deleted.
    const CTransactionHandle putB = PutTx(COutPoint(put1->GetHash(), 0), 37 * COIN, ns, "b", "3");
    CBlockIndex* b1 = MineTxs(fork, {putB});
    // The branch needs this second block: b1 only reaches the height of oldTip, and newTip makes
    // the branch longer and so the active one.
    CBlockIndex* newTip = MineTxs(b1, {DeleteTx(COutPoint(putB->GetHash(), 0), 36 * COIN, ns, "a")});
    ASSERT_EQ(Tip(), newTip);

    const std::vector<COutPoint> outs = {Out(first), Out(oldTip), Out(oldTip, 1), Out(b1), Out(b1, 1),
                                         Out(newTip), Out(newTip, 1), COutPoint(put1->GetHash(), 0)};
    const std::vector<bool> expectedCoins = HaveCoins(*pcoinsTip, outs);
    // The outputs of oldTip are gone with its branch. On the new branch both coinbases remain,
    // putB's output was spent by the delete, and only the delete's own output is left. The coins
    // of first and put1 were spent on the way.
    EXPECT_EQ(expectedCoins, (std::vector<bool>{false, false, false, true, false, true, true, false}));
    RecordDump expectedRecords;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        expectedRecords = DumpRecords(*pcoinsTip, {ns});
    }
    // Leaving oldTip turns a from 2 back to 1, then the new branch adds b and deletes a.
    ASSERT_EQ(expectedRecords[ns].size(), 2u); // the display name and b
    EXPECT_EQ(expectedRecords[ns][YeltBytes{'b'}].first, YeltBytes{'3'});

    CrashingFlush();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The interrupted flush is marked by two heads, the state being written first and the
        // state it started from second.
        ASSERT_EQ(pcoinsdbview->ListHeadBlocks(), (std::vector<uint256>{newTip->GetBlockHash(), oldTip->GetBlockHash()}));
    }

    // Has to undo oldTip down to the fork and then apply b1 and newTip, on a database that already
    // holds part of the new state.
    ASSERT_TRUE(ReplayBlocks(Params(), pcoinsdbview.get()));
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // An empty list means that no flush is left unfinished.
    EXPECT_TRUE(pcoinsdbview->ListHeadBlocks().empty());
    EXPECT_EQ(pcoinsdbview->GetBestBlock(), newTip->GetBlockHash());
    EXPECT_EQ(HaveCoins(*pcoinsdbview, outs), expectedCoins);
    // Compares values and heights, so a record restored with the right value but the wrong height
    // would fail as well.
    EXPECT_EQ(DumpRecords(*pcoinsdbview, {ns}), expectedRecords);
    const std::string log = Log();
    EXPECT_NE(log.find("Rolling back " + oldTip->GetBlockHash().HexText() + " (" + std::to_string(oldTip->nHeight) + ")"),
              std::string::npos);
    EXPECT_NE(log.find("Rolling forward " + newTip->GetBlockHash().HexText()), std::string::npos);

    // The loaded tip follows the database.
    pcoinsTip = std::make_unique<CCoinsViewCache>(pcoinsdbview.get());
    // Moves the chain in memory back to genesis, so the load has to find the tip through the best
    // block in the database.
    chainActive.AssignTip(Genesis());
    EXPECT_TRUE(LoadChainTip(Params()));
    EXPECT_EQ(chainActive.Tip(), newTip);
    EXPECT_NE(Log().find("Loaded best chain: hashBestChain=" + newTip->GetBlockHash().HexText() + " height=" +
                         std::to_string(newTip->nHeight)),
              std::string::npos);
}

TEST_F(ActivateReplay, InjectedHeads)
{
    CBlockIndex* e = Genesis();
    for (int i = 0; i < 3; ++i) e = Mine(e);
    FlushTipCache();
    uint256 unknown;
    unknown.begin()[0] = 0x42;
    const uint256 tip = e->GetBlockHash();
    const uint256 none;

    struct Case {
        std::vector<uint256> heads;
        bool failWrites;
        bool ok;
        std::string logged;
    };
    // Heads are listed as new tip, then old tip. None means nothing to do, and the lists of one
    // and three show that only a pair is accepted. The chain has three blocks, so tip is at height
    // 3 and its grandparent at height 1.
    const Case cases[] = {
        {{}, false, true, ""},
        {{tip}, false, false, "ReplayBlocks(): unknown inconsistent state"},
        {{tip, tip, tip}, false, false, "ReplayBlocks(): unknown inconsistent state"},
        {{unknown, tip}, false, false, "ReplayBlocks(): reorganization to unknown block requested"},
        {{tip, unknown}, false, false, "ReplayBlocks(): reorganization from unknown block requested"},
        // The first flush ever: no old tip, everything from height 1 on is replayed.
        {{tip, none}, false, true, "Rolling forward " + e->pprev->pprev->GetBlockHash().HexText() + " (1)"},
        // Below the new head on one branch: nothing rolled back.
        {{tip, e->pprev->GetBlockHash()}, false, true, "Rolling forward " + tip.HexText() + " (3)"},
        // A flush that fails is a failure.
        {{tip, none}, true, false, "ReplayBlocks(): writing the replayed coins failed"},
    };
    for (const Case& c : cases) {
        // The log grows over all cases, so each one looks only at the text added since this point;
        // an earlier case could otherwise supply the expected message.
        const size_t before = Log().size();
        HeadsView view(pcoinsdbview.get(), c.heads, c.failWrites);
        EXPECT_EQ(ReplayBlocks(Params(), &view), c.ok) << c.logged;
        const std::string logged = Log().substr(before);
        if (c.logged.empty()) {
            EXPECT_TRUE(logged.empty()) << logged;
        } else {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
            // No case has an old tip on another branch, so there is never a block to undo.
            EXPECT_EQ(logged.find("Rolling back"), std::string::npos) << logged;
        }
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Holds for successes and failures alike: a replay ends at tip, where the database already
        // was, and a refused one writes nothing.
        EXPECT_EQ(pcoinsdbview->GetBestBlock(), tip);
    }
}

TEST_F(ActivateReplay, ChainTipLoad)
{
    CBlockIndex* e = Mine(Mine(Genesis()));
    FlushTipCache();
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Puts the chain behind the coins, which stand at height 2, so that the first load has work to
    // do and the second has none.
    chainActive.AssignTip(Genesis());
    ASSERT_TRUE(LoadChainTip(Params()));
    EXPECT_EQ(chainActive.Tip(), e);
    const size_t before = Log().size();
    EXPECT_TRUE(LoadChainTip(Params())); // nothing to do, nothing logged
    EXPECT_EQ(Log().size(), before);

    uint256 unknown;
    unknown.begin()[5] = 7;
    // Changes the best block in the cache only. The load then finds no index entry for it and must
    // fail without a message and without moving the active tip.
    pcoinsTip->SetBestBlockHash(unknown);
    EXPECT_FALSE(LoadChainTip(Params()));
    EXPECT_EQ(Log().size(), before);
    EXPECT_EQ(chainActive.Tip(), e);
}

} // namespace
