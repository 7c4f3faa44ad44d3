// The chain rescan (progress over 250 blocks, start and stop blocks, an
// unreadable block, abort, a shutdown request, the reservation, the start
// from a key time) and
// the smart time of new wallet transactions.
#include <consensus/chain.h>
#include <consensus/validation.h>
#include <script/standard.h>
#include <validation/shutdown.h>
#include <wallet/storage/db.h>
#include <wallet/wallet.h>
#include <wallet/walletdb.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wallet/wallet_chain_fixture.h"

namespace {

using wallet_test::WalletChainTest;

// Each test mines blocks while the wallet is disconnected from chain notifications, then runs a
// scan and checks the wallet's transactions, the returned block, the log and the percentages. The
// progress handler gathers those percentages in m_percents, and TakePercents empties it between
// scans, so a test that checks a second scan's progress must first have taken the first one's.
class Rescan : public WalletChainTest
{
protected:
    // The base set-up comes first because the handler is connected to a signal of m_wallet.
    void SetUp() override
    {
        WalletChainTest::SetUp();
        m_progress = m_wallet->ShowProgress.connect([this](const std::string& title, int percent) {
            EXPECT_EQ(title, "Rescanning...");
            std::lock_guard<std::mutex> lock(m_lock);
            m_percents.push_back(percent);
        });
    }
    // The handler is disconnected while the wallet still exists, and the statistics override is
    // cleared because it is set through a free function and would otherwise carry over into the
    // next test.
    void TearDown() override
    {
        m_progress.disconnect();
        TEST_SetRescanTxStats(std::nullopt);
        WalletChainTest::TearDown();
    }

    /** Mines n blocks the wallet does not follow; those in payAt pay a wallet key. Returns them all. */
    std::vector<CBlockIndex*> MineUnseen(int n, const std::vector<int>& payAt)
    {
        // The wallet must be off the notifications before the first block is mined; otherwise it
        // would record the payments itself and a later scan would prove nothing.
        DisconnectValidationListener(m_wallet.get());
        std::vector<CBlockIndex*> blocks;
        for (int i = 0; i < n; ++i) {
            chain_test::BlockSpec spec;
            // payAt holds zero-based positions in the returned vector, not heights: on a chain
            // that holds only the genesis block, position 10 is height 11.
            if (std::find(payAt.begin(), payAt.end(), i) != payAt.end()) spec.coinbaseOutput = NewScript();
            blocks.push_back(Mine(Tip(), spec));
        }
        // Notifications of the new blocks have to be dealt with before the wallet listens again,
        // or it could still learn of these blocks without a scan.
        Sync();
        ConnectValidationListener(m_wallet.get());
        return blocks;
    }

    // Returns what the scan returns: a block that could not be read, or null. Null also comes back
    // from an aborted scan, so it does not prove that the stop block or the tip was reached. The
    // reservation is released when this method returns, which lets a test call it repeatedly.
    const CBlockIndex* Scan(const CBlockIndex* start, const CBlockIndex* stop)
    {
        WalletRescanReservation reserver(*m_wallet);
        EXPECT_TRUE(reserver.reserve());
        return m_wallet->ScanChainForWalletTxs(start, stop, reserver, false);
    }

    // Looks for the block's first transaction, the coinbase, since that is where MineUnseen puts
    // the payment. The block is read back first, so it must be readable at that moment.
    bool Found(const CBlockIndex* block) { return m_wallet->LookupWalletTx(Read(block).vtx[0]->GetHash()) != nullptr; }

    std::vector<int> TakePercents()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_percents, {});
    }

    // As the first of these members it is destroyed last, after the lock and the vector its
    // handler uses; the explicit disconnect in TearDown is what ends the calls in time.
    boost::signals2::scoped_connection m_progress;
    std::mutex m_lock;
    std::vector<int> m_percents;
};

TEST_F(Rescan, ProgressOver250Blocks)
{
    // Statistics that make the progress grow along the chain.
    TEST_SetRescanTxStats(ChainTxStats{0, 0, 1e-6});
    // The paying blocks are at heights 11, 121 and 250, so they fall in different stretches
    // between progress steps and the last is the tip itself.
    const std::vector<CBlockIndex*> blocks = MineUnseen(250, {10, 120, 249});
    ASSERT_EQ(blocks.back()->nHeight, 250);
    EXPECT_EQ(m_wallet->mapWallet.size(), 0u);
    EXPECT_EQ(Scan(Genesis(), nullptr), nullptr);
    const std::vector<int> percents = TakePercents();
    // 0, then one step at heights 0, 100 and 200, then 100.
    ASSERT_EQ(percents.size(), 5u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // Only the three middle values are examined. The first of them is already above 0 by the lower
    // bound, so the comparison with its predecessor starts at the second.
    for (size_t i = 1; i + 1 < percents.size(); ++i) {
        EXPECT_GE(percents[i], 1);
        EXPECT_LE(percents[i], 99);
        if (i > 1) {
            EXPECT_GT(percents[i], percents[i - 1]);
        }
    }
    for (int i : {10, 120, 249}) EXPECT_TRUE(Found(blocks[i])) << i;
    EXPECT_EQ(m_wallet->mapWallet.size(), 3u);
    // Depth counts the block itself: height 11 under a tip at 250 gives 250 - 11 + 1 = 240.
    EXPECT_EQ(Depth(Read(blocks[10]).vtx[0]->GetHash()), 240);

    // Without statistics the progress does not move: only 0 and 100.
    TEST_SetRescanTxStats(std::nullopt);
    EXPECT_EQ(Scan(Genesis(), nullptr), nullptr);
    EXPECT_EQ(TakePercents(), (std::vector<int>{0, 100}));
}

TEST_F(Rescan, StartAndStopBlocks)
{
    // Two neighbouring blocks pay, so a scan that runs one block too far shows up as an extra
    // transaction.
    const std::vector<CBlockIndex*> blocks = MineUnseen(4, {1, 2});
    CBlockIndex* offChain = Store(blocks[2]); // beside blocks[3], never on the active chain

    // A null start still reports 0 and 100, although no block is handled.
    EXPECT_EQ(Scan(nullptr, nullptr), nullptr); // nothing to scan
    EXPECT_EQ(TakePercents(), (std::vector<int>{0, 100}));
    EXPECT_EQ(m_wallet->mapWallet.size(), 0u);

    // The stop block is inclusive: with start and stop equal, its payment is found and the next
    // block's is not.
    EXPECT_EQ(Scan(blocks[1], blocks[1]), nullptr); // exactly that block
    EXPECT_TRUE(Found(blocks[1]));
    EXPECT_FALSE(Found(blocks[2]));

    EXPECT_EQ(Scan(blocks[2], offChain), nullptr); // a stop never met: up to the tip
    EXPECT_TRUE(Found(blocks[2]));
}

TEST_F(Rescan, AnUnreadableBlockIsReportedAndTheScanGoesOn)
{
    // The only payment lies after the block that will be broken, so finding it proves that the
    // scan went past the failure.
    const std::vector<CBlockIndex*> blocks = MineUnseen(4, {3});
    CBlockIndex* broken = blocks[1];
    uint32_t saved;
    {
        // The index entry is changed under cs_main, both here and when the position is put back.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        saved = broken->nDataPos;
        broken->nDataPos = saved + 7; // the read no longer finds the block
    }
    {
        // The inner scope ends this reservation before the one further down is requested; two
        // cannot be held at once.
        WalletRescanReservation reserver(*m_wallet);
        ASSERT_TRUE(reserver.reserve());
        EXPECT_EQ(m_wallet->ScanChainForWalletTxs(Genesis(), nullptr, reserver, false), broken);
        EXPECT_TRUE(Found(blocks[3])); // the blocks after it were scanned
        // From a key time: the failed block's maximum time plus two hours and a second.
        const int64_t start = Genesis()->GetBlockTime();
        EXPECT_EQ(m_wallet->RescanFromTime(start, reserver, false), broken->GetBlockTimeMax() + 7201);
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        broken->nDataPos = saved;
    }
    WalletRescanReservation reserver(*m_wallet);
    ASSERT_TRUE(reserver.reserve());
    const int64_t start = blocks[0]->GetBlockTime();
    // With the block readable again, getting the requested time back unchanged means that nothing
    // failed.
    EXPECT_EQ(m_wallet->RescanFromTime(start, reserver, false), start);
    // A time after every block: nothing to scan, no progress shown.
    TakePercents();
    // The log keeps growing during a test, so the search starts from its present length and cannot
    // match an earlier scan's line.
    const size_t logStart = Log().size();
    // 7201 seconds are two hours plus one second, just far enough past the tip's maximum time that
    // no block is selected. Unlike a direct scan with a null start, this path reports no
    // percentages at all.
    const int64_t late = Tip()->GetBlockTimeMax() + 7201;
    EXPECT_EQ(m_wallet->RescanFromTime(late, reserver, false), late);
    EXPECT_TRUE(TakePercents().empty());
    EXPECT_NE(Log().find("RescanFromTime: Rescanning last 0 blocks", logStart), std::string::npos);
}

TEST_F(Rescan, AnAbortStopsBeforeTheNextBlock)
{
    const std::vector<CBlockIndex*> blocks = MineUnseen(4, {1, 2});
    const uint256 first = Read(blocks[1]).vtx[0]->GetHash();
    // Asked while the block that pays the wallet is handled.
    boost::signals2::scoped_connection abort =
        m_wallet->NotifyTransactionChanged.connect([this, first](CWallet*, const uint256& id, ChangeType) {
            if (id == first) m_wallet->fRescanAbortRequested = true;
        });
    const size_t logStart = Log().size();
    // The abort is not reported through the return value; a caller has to look at
    // fRescanAbortRequested, which stays set afterwards.
    EXPECT_EQ(Scan(Genesis(), nullptr), nullptr);
    EXPECT_TRUE(m_wallet->fRescanAbortRequested);
    EXPECT_TRUE(Found(blocks[1]));
    EXPECT_FALSE(Found(blocks[2]));
    // The line names the first block left out, here height 3, not the last one handled.
    EXPECT_NE(Log().find("Rescan aborted at block " + std::to_string(blocks[2]->nHeight) + ". Progress=", logStart),
              std::string::npos);
    EXPECT_EQ(TakePercents().back(), 100);
    // Left connected, the handler would ask for another abort if the same transaction were
    // notified again in the next scan.
    abort.disconnect();

    // An abort asked before the scan starts is forgotten by it.
    WalletRescanReservation reserver(*m_wallet);
    ASSERT_TRUE(reserver.reserve());
    // Set after the reservation is taken, so it is the scan itself, not reserve(), that has to
    // clear it.
    m_wallet->fRescanAbortRequested = true;
    EXPECT_EQ(m_wallet->ScanChainForWalletTxs(Genesis(), nullptr, reserver, false), nullptr);
    EXPECT_TRUE(Found(blocks[2]));
    EXPECT_FALSE(m_wallet->fRescanAbortRequested);
}

TEST_F(Rescan, AShutdownRequestStopsBeforeTheNextBlockAndLeavesItForTheNextStart)
{
    const std::vector<CBlockIndex*> blocks = MineUnseen(5, {1, 2, 4});
    const uint256 first = Read(blocks[1]).vtx[0]->GetHash();
    // Reads the mark from the wallet file rather than from memory, with -1 for no record, the same
    // value the wallet's field uses for none.
    const auto storedMark = [this] {
        CDB db(*m_wallet->pwalletdbFile, "r");
        int32_t height = -1;
        return db.Read(walletrecord::FIRSTUNSCANNED, height) ? height : -1;
    };
    struct Case {
        int32_t markBefore; // -1: none
        int32_t markAfter;  // a lower mark stays
    };
    // The scan stops before height 3. No mark becomes 3, a mark at 5 drops to 3, and a mark at 1
    // stays, because raising it would lose the blocks from 1 on.
    const Case cases[] = {
        {-1, blocks[2]->nHeight},
        {blocks[4]->nHeight, blocks[2]->nHeight},
        {blocks[0]->nHeight, blocks[0]->nHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markBefore);
        // The mark lives both in memory and in the file, so both are set to the case's starting
        // state; the file handle is closed again before the scan.
        m_wallet->nFirstUnscannedHeight = c.markBefore;
        {
            CWalletDB db(*m_wallet->pwalletdbFile, "r+");
            if (c.markBefore >= 0) {
                ASSERT_TRUE(db.StoreFirstUnscanned(c.markBefore));
            } else {
                (void)db.RemoveFirstUnscanned();
            }
        }
        // Asked (by a signal, a stop command) while the block that pays the wallet is handled.
        boost::signals2::scoped_connection stop =
            m_wallet->NotifyTransactionChanged.connect([first](CWallet*, const uint256& id, ChangeType) {
                if (id == first) RequestShutdown();
            });
        const size_t logStart = Log().size();
        const CBlockIndex* unscanned = nullptr;
        const CBlockIndex* result;
        {
            WalletRescanReservation reserver(*m_wallet);
            ASSERT_TRUE(reserver.reserve());
            // The fourth argument is true here, unlike in the other tests. From the second case
            // on, the transaction of blocks[1] is already in the wallet, and the stop request
            // depends on its being notified again.
            result = m_wallet->ScanChainForWalletTxs(Genesis(), nullptr, reserver, true, &unscanned);
        }
        stop.disconnect();
        // The request outlives the scan; uncleared, it would still be pending when the next case
        // starts its own.
        TEST_ClearShutdownRequest();
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(unscanned, blocks[2]);
        EXPECT_TRUE(Found(blocks[1]));
        EXPECT_FALSE(Found(blocks[2]));
        EXPECT_FALSE(Found(blocks[4]));
        // The callers that tell an aborted scan see one.
        EXPECT_TRUE(m_wallet->fRescanAbortRequested);
        EXPECT_NE(Log().find("Rescan stopped at block " + std::to_string(blocks[2]->nHeight) + " by the shutdown.",
                             logStart),
                  std::string::npos);
        EXPECT_EQ(Log().find("Rescan aborted", logStart), std::string::npos);
        EXPECT_EQ(TakePercents().back(), 100);
        // What the next start scans from.
        EXPECT_EQ(m_wallet->nFirstUnscannedHeight, c.markAfter);
        EXPECT_EQ(storedMark(), c.markAfter);
    }
}

TEST_F(Rescan, OneReservationAtATime)
{
    // Held by pointer so that it can be destroyed in mid-test, which is what gives the reservation
    // back.
    auto first = std::make_unique<WalletRescanReservation>(*m_wallet);
    EXPECT_FALSE(first->isReserved());
    ASSERT_TRUE(first->reserve());
    EXPECT_TRUE(first->isReserved());
    WalletRescanReservation second(*m_wallet);
    EXPECT_FALSE(second.reserve());
    EXPECT_FALSE(second.isReserved());
    first.reset();
    EXPECT_FALSE(m_wallet->fRescanInProgress);
    WalletRescanReservation third(*m_wallet);
    EXPECT_TRUE(third.reserve());
}

// For a transaction in a block, the expected values equal the larger of the newest usable history
// time and the smaller of block time and receive time. With block 900, received 1000 and history
// 950, that is max(950, min(900, 1000)) = 950.
TEST_F(Rescan, SmartTime)
{
    CBlockIndex* block = MineEmpty(1);
    const int64_t blockTime = block->GetBlockTime();
    struct Entry {
        int64_t time;
        bool account; // an accounting entry rather than a transaction
    };
    struct Case {
        const char* name;
        bool inBlock;
        int64_t received;
        int64_t blockAt;            // the block's time in the case's own clock
        std::vector<Entry> history; // oldest first
        int64_t smart;
    };
    // The tolerance is measured from the receive time: an entry 250 seconds later counts, while
    // one 400 seconds later is skipped and the search goes on to the older entry.
    const Case cases[] = {
        {"unconfirmed", false, 1000, 0, {{950, false}}, 1000},
        {"old block, later history", true, 1000, 900, {{950, false}}, 950},
        {"new block, no history", true, 1000, 2000, {}, 1000},
        {"history within tolerance", true, 1000, 1200, {{1250, false}}, 1250},
        {"history beyond tolerance passed over", true, 1000, 1200, {{900, false}, {1400, false}}, 1000},
        {"older entry below the block", true, 1000, 800, {{900, false}, {1400, false}}, 900},
        {"accounting entry", true, 1000, 900, {{960, true}}, 960},
    };
    // Gives each transaction its own input, and so its own hash, across all cases.
    uint32_t salt = 0;
    for (const Case& c : cases) {
        // Each case's clock is shifted so that its block time is the real block's.
        const int64_t shift = c.inBlock ? blockTime - c.blockAt : 0;
        // cs_main is taken before the wallet's lock, here and again after the loop; keep that
        // order.
        std::lock_guard<std::recursive_mutex> mainLock(cs_main);
        std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
        // The ordered items hold pointers to account entries, so they are emptied before the list
        // that owns those entries.
        m_wallet->mapOrderedItems.clear();
        m_wallet->mapWallet.clear();
        m_wallet->listAccountEntries.clear();
        int64_t position = 0;
        for (const Entry& e : c.history) {
            if (e.account) {
                m_wallet->listAccountEntries.emplace_back();
                CAccountEntry& entry = m_wallet->listAccountEntries.back();
                entry.nEntryTime = e.time + shift;
                entry.nOrderPosition = position;
                // Account entries are put into the order by hand with a null transaction pointer,
                // while transactions go through LoadWalletTx. Both draw from one position counter,
                // which keeps the history oldest first.
                m_wallet->mapOrderedItems.emplace(position++, std::make_pair(nullptr, &entry));
                continue;
            }
            CWalletTx wtx(nullptr, PayFrom(COutPoint(uint256S("99"), ++salt), {{CScript() << OP_1, COIN}}));
            wtx.nOrderPosition = position++;
            wtx.nReceivedTime = static_cast<uint32_t>(e.time + shift);
            ASSERT_TRUE(m_wallet->LoadWalletTx(wtx));
        }
        CWalletTx subject(nullptr, PayFrom(COutPoint(uint256S("98"), ++salt), {{CScript() << OP_1, COIN}}));
        // The subject takes the position after all history, so every entry counts as older in
        // order, even one with a later time.
        subject.nOrderPosition = position;
        subject.nReceivedTime = static_cast<uint32_t>(c.received + shift);
        if (c.inBlock) subject.SetContainingBlock(block, 0);
        ASSERT_TRUE(m_wallet->LoadWalletTx(subject));
        // Computed on the wallet's stored transaction, found by hash, not on the local object.
        EXPECT_EQ(m_wallet->ComputeTimeSmart(WalletTx(subject.GetHash())), static_cast<uint32_t>(c.smart + shift))
            << c.name;
    }

    // A block the index does not hold: the receive time, with a log line.
    std::lock_guard<std::recursive_mutex> mainLock(cs_main);
    std::lock_guard<WalletStateMutex> lock(m_wallet->cs_walletState);
    // This one is never loaded into the wallet; its block hash alone leads to the failed index
    // lookup.
    CWalletTx unknown(m_wallet.get(), PayFrom(COutPoint(uint256S("97"), 1), {{CScript() << OP_1, COIN}}));
    unknown.hashBlock = uint256S("5150");
    unknown.nBlockPosition = 0;
    unknown.nReceivedTime = 4321;
    const size_t logStart = Log().size();
    EXPECT_EQ(m_wallet->ComputeTimeSmart(unknown), 4321u);
    EXPECT_NE(Log().find("ComputeTimeSmart: found " + unknown.GetHash().HexText() + " in block " +
                             unknown.hashBlock.HexText() + " not in index",
                         logStart),
              std::string::npos);
}

} // namespace
