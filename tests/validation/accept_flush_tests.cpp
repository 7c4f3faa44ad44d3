// Flushing by mode, automatic and manual pruning, and the low-disk stop.
#include "chain_fixture.h"

#include <coins/coins.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/warnings.h>
#include <validation/chainstate.h>
#include <validation/fatal_error.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/validationinterface.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

using namespace chain_test;

namespace {

// Counts best-chain notifications, so that a flush can be judged by whether the count moved.
class BestChainCounter : public CValidationInterface
{
public:
    void SetBestChain(const CBlockLocator&) override { ++count; }
    int count = 0;
};

// The shutdown hook and the message box receiver write to the same list, which makes their
// relative order visible.
std::vector<std::string> g_events;
void RecordShutdown() { g_events.push_back("shutdown"); }

class AcceptFlush : public ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        ConnectValidationListener(&m_listener);
        // The hook reads m_now at each call, so a test moves the flush clock just by changing the
        // field.
        SetFlushClockHook([this] { return m_now; });
        g_events.clear();
    }
    void TearDown() override
    {
        SetShutdownRequestHook(nullptr);
        // The budget is a global that tests lower; left that way, it could make flushes in later
        // tests write unexpectedly.
        nCoinCacheBudget = m_savedBudget;
        ChainFixture::TearDown();
    }

    // What a flush did, read from the state it left: no dirty index entries, no cached coins, and
    // a changed notification count.
    struct Observed {
        bool indexWritten;
        bool coinsFlushed;
        bool notified;
        bool operator==(const Observed& o) const
        {
            return indexWritten == o.indexWritten && coinsFlushed == o.coinsFlushed && notified == o.notified;
        }
    };

    // Something for each of the three writes to do: a dirty entry and a cached coin.
    void MakeWork()
    {
        AddBlock(Tip());
        CTxOut out(COIN, CScript() << OP_1);
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The growing output number keeps the outpoints distinct even if the tip stays the same.
        pcoinsTip->InsertCoin(COutPoint(Tip()->GetBlockHash(), m_salt++), CUnspentCoin(out, 1, false), false);
    }

    // The result means something only after MakeWork: with nothing dirty and nothing cached, the
    // first two fields are true even if the flush wrote nothing.
    Observed Flush(FlushMode mode, bool expectOk = true)
    {
        const int before = m_listener.count;
        CValidationState state;
        EXPECT_EQ(FlushChainState(Params(), state, mode), expectOk);
        // Notifications are queued, so they have to be delivered before the count is compared.
        AccessMainSignals().DrainCallbackQueue();
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return {setDirtyIndexEntries.empty(), pcoinsTip->EntryCount() == 0, m_listener.count != before};
    }

    int64_t m_savedBudget = nCoinCacheBudget;
    // In microseconds; ModeMatrix multiplies its seconds by 1000000 before adding them.
    int64_t m_now = 1000000000;
    uint32_t m_salt = 0;
    BestChainCounter m_listener;
};

TEST_F(AcceptFlush, ModeMatrix)
{
    g_argStore.OverrideArg("-maxmempool", "0"); // the whole budget is nCoinCacheBudget
    struct Row {
        const char* name;
        FlushMode mode;
        int64_t advanceSeconds;
        int64_t budgetOverCache; // budget - cache usage in bytes
        Observed expect;
    };
    // 2^40 bytes, far above what the cache holds here, so in rows using it size cannot trigger a
    // flush and only mode and clock count.
    const int64_t big = int64_t{1} << 40;
    // The rows sit on both sides of each limit. Usage equal to the budget does not flush, one byte
    // more does; 3600 seconds is not yet due, 3601 is. Past an hour only the index is written and
    // the coins stay cached; past a day the coins go too.
    const std::vector<Row> rows = {
        {"none", FLUSH_NONE, 0, big, {false, false, false}},
        {"none, a day later", FLUSH_NONE, 2 * 86400, big, {false, false, false}},
        {"if needed, within budget", FLUSH_IF_NEEDED, 0, 0, {false, false, false}},
        {"if needed, over budget", FLUSH_IF_NEEDED, 0, -1, {true, true, true}},
        {"periodic, nothing due", FLUSH_PERIODIC, 0, big, {false, false, false}},
        {"periodic, an hour", FLUSH_PERIODIC, 3600, big, {false, false, false}},
        {"periodic, past an hour", FLUSH_PERIODIC, 3601, big, {true, false, true}},
        {"periodic, past a day", FLUSH_PERIODIC, 86401, big, {true, true, true}},
        {"always", FLUSH_ALWAYS, 0, big, {true, true, true}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The clock only moves forward from row to row, so without a reset the time added by
        // earlier rows would count in this one.
        ResetFlushClocks();
        nCoinCacheBudget = big;
        Flush(FLUSH_NONE); // starts the clocks
        MakeWork();
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            // The budget can be set only now, because the usage is known once the coin is in the
            // cache. With -1 the cache is one byte over budget.
            nCoinCacheBudget = static_cast<int64_t>(pcoinsTip->CacheMemoryBytes()) + r.budgetOverCache;
        }
        m_now += r.advanceSeconds * 1000000;
        EXPECT_TRUE(Flush(r.mode) == r.expect);
        // Writes out whatever the row left pending, so that the next row sees only its own work.
        Flush(FLUSH_ALWAYS);
    }
}

TEST_F(AcceptFlush, PeriodicCacheThresholdIsStrict)
{
    g_argStore.OverrideArg("-maxmempool", "0");
    ResetFlushClocks();
    Flush(FLUSH_NONE);
    MakeWork();
    int64_t cache;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        cache = static_cast<int64_t>(pcoinsTip->CacheMemoryBytes());
    }
    // Budgets whose threshold max(9 t / 10, t - 10 MiB) is exactly the usage, then one byte below it.
    auto budgetFor = [](int64_t threshold) {
        // Searches upward for the smallest budget with the wanted threshold. For a threshold of
        // 900 it stops at 1000, since 9 * 999 / 10 is 899 and 9 * 1000 / 10 is 900. The threshold
        // grows by at most one per step, so no value is skipped and the loop ends.
        for (int64_t t = threshold;; ++t)
            if (std::max<int64_t>(9 * t / 10, t - COINS_CACHE_SLACK_BYTES) == threshold) return t;
    };
    nCoinCacheBudget = budgetFor(cache);
    // Usage equal to the threshold is not enough. Nothing is written, so the usage is unchanged
    // for the second budget, which puts it one byte above.
    EXPECT_TRUE(Flush(FLUSH_PERIODIC) == (Observed{false, false, false}));
    nCoinCacheBudget = budgetFor(cache - 1);
    EXPECT_TRUE(Flush(FLUSH_PERIODIC) == (Observed{true, true, true}));
}

TEST_F(AcceptFlush, AlwaysWithoutBestBlockWritesIndexOnly)
{
    MakeWork();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // With a null best block the coins belong to no known chain state, so they stay in the
        // cache while the index is still written.
        pcoinsTip->SetBestBlockHash(uint256());
    }
    EXPECT_TRUE(Flush(FLUSH_ALWAYS) == (Observed{true, false, true}));
}

TEST_F(AcceptFlush, LowDiskSpaceStopsTheNodeInOrder)
{
    MakeWork();
    SetShutdownRequestHook(&RecordShutdown);
    boost::signals2::scoped_connection box = g_uiSignals.MessageBox.connect(
        [](const std::string& message, const std::string& caption, uint32_t style) {
            g_events.push_back("box:" + message + "|" + caption + "|" + std::to_string(style));
            return false;
        });
    // Exactly the minimum plus the requested 1000 bytes, which is still accepted; one byte less,
    // further down, is refused.
    uint64_t available = MIN_DISK_SPACE + 1000;
    // Captured by reference, so later changes to the variable are what the next check sees.
    SetAvailableDiskSpaceHook([&] { return available; });
    EXPECT_TRUE(EnsureDiskSpace(1000));
    EXPECT_TRUE(g_events.empty());
    available -= 1;
    EXPECT_FALSE(EnsureDiskSpace(1000));
    ASSERT_EQ(g_events.size(), 2u);
    // Nothing stands between the two bars because the caption is empty. The box comes before the
    // shutdown request, so the user learns the reason first.
    EXPECT_EQ(g_events[0], "box:Error: Disk space is low!||" + std::to_string(0x10000402));
    EXPECT_EQ(g_events[1], "shutdown");
    EXPECT_NE(Log().find("*** Disk space is low!\n"), std::string::npos);
    EXPECT_NE(GetWarnings("gui").find("Disk space is low!"), std::string::npos);

    // A flush with less than the minimum free fails before writing anything.
    available = MIN_DISK_SPACE - 1;
    CValidationState state;
    EXPECT_FALSE(FlushChainState(Params(), state, FLUSH_ALWAYS));
    EXPECT_TRUE(state.IsError());
    EXPECT_EQ(state.GetRejectReason(), "out of disk space");
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The pending entries and coins must still be in memory, since they did not reach the disk.
    EXPECT_FALSE(setDirtyIndexEntries.empty());
    EXPECT_NE(pcoinsTip->EntryCount(), 0u);
}

TEST_F(AcceptFlush, HugeRequestDoesNotWrap)
{
    SetShutdownRequestHook(&RecordShutdown);
    // The request alone would fit with 5 bytes to spare; it is the minimum on top that does not.
    // Adding the two in 64 bits would wrap to a small number and look like plenty of room.
    SetAvailableDiskSpaceHook([] { return UINT64_MAX - 5; });
    EXPECT_FALSE(EnsureDiskSpace(UINT64_MAX - 10));
}

// Pruning over a registry of five made-up files of 300 heights each (the
// last one current), filled from a real chain's entries.
class AcceptPrune : public AcceptFlush
{
protected:
    static constexpr int PER_FILE = 300;
    static constexpr uint32_t FILE_BYTES = 100 * 1048576;

    // Builds a chain of the given height from headers alone, then marks its entries as if their
    // blocks and undo data were stored. File n gets heights 300n to 300n + 299, and file 4
    // everything from 1200 up.
    void BuildChain(int height, uint64_t floor)
    {
        // The plain pointer is kept just long enough to set the floor; UseParams then takes
        // ownership.
        auto* params = new LowRandomXParams(Consensus().nRandomXHeight);
        params->SetPruneFloor(floor);
        UseParams(std::unique_ptr<CChainParams>(params));
        CValidationState s;
        ASSERT_TRUE(AcceptHeaderBatchForTest(height));
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
        blockFileInfos.assign(5, CBlockFileInfo());
        for (auto& item : mapBlockIndex) {
            CBlockIndex* e = item.second;
            const int file = std::min(e->nHeight / PER_FILE, 4);
            e->nFile = file;
            e->nDataPos = 8;
            e->nStatus |= BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA;
            CBlockFileInfo& info = blockFileInfos[file];
            // A file's size does not depend on how many entries it has, but a file without entries
            // stays at zero. A chain of height 1001 fills files 0 to 3, which makes 404 MiB with
            // undo data.
            info.nBlkBytes = FILE_BYTES;
            info.nRevBytes = 1048576;
            info.nLastHeight = std::max<uint32_t>(info.nLastHeight, static_cast<uint32_t>(e->nHeight));
        }
        nCurrentBlockFile = 4;
        std::filesystem::create_directories(NetDir() / "blocks");
        for (int n = 0; n < 5; ++n) {
            for (const char* prefix : {"blk", "rev"}) {
                // One byte will do, as the tests look only at whether the files exist.
                std::ofstream(BlockFilePath(CBlockDiskPos(n, 0), prefix).string()) << "x";
            }
        }
        fPruneMode = true;
    }

    bool AcceptHeaderBatchForTest(int height)
    {
        CValidationState s;
        const CBlockIndex* last = nullptr;
        if (!AcceptHeaderBatch(MakeHeaders(Genesis(), height), s, Params(), &last)) return false;
        // Makes the last header the tip directly, without connecting any block.
        SetTip(const_cast<CBlockIndex*>(last));
        return true;
    }

    std::set<int> Present()
    {
        std::set<int> out;
        for (int n = 0; n < 5; ++n)
            if (std::filesystem::exists(BlockFilePath(CBlockDiskPos(n, 0), "blk").string())) out.insert(n);
        return out;
    }
};

TEST_F(AcceptPrune, AutomaticKeepsFloorAndRecentBlocks)
{
    // The log lines checked at the end need their category switched on; the old mask is put back
    // afterwards because it is global.
    const uint32_t mask = g_logCategoryMask;
    g_logCategoryMask = static_cast<uint32_t>(LogCategory::All);
    BuildChain(1000, 1000);
    nPruneTargetBytes = 150ull * 1048576;
    // A pending check makes the next flush look for files to prune, even in mode FLUSH_NONE.
    fPruneCheckPending = true;
    Flush(FLUSH_NONE);
    EXPECT_EQ(Present(), (std::set<int>{0, 1, 2, 3, 4})); // tip at the floor: nothing

    ResetChain();
    BuildChain(1001, 1000);
    nPruneTargetBytes = 150ull * 1048576;
    fPruneCheckPending = true;
    // Pruning forces the index out although the mode asks for no write. The limit is 1001 - 288 =
    // 713. Files 2 and 3 still take 202 MiB, above the target, so it is the height and not the
    // size that ends the pruning.
    EXPECT_TRUE(Flush(FLUSH_NONE).indexWritten);
    // Last prunable height 713: files ending at 299 and 599 go, 899 stays.
    EXPECT_EQ(Present(), (std::set<int>{2, 3, 4}));
    EXPECT_FALSE(fPruneCheckPending);
    EXPECT_TRUE(fHavePruned);
    bool flag = false;
    // The fact is also kept in the block tree database, where it outlasts the variable.
    EXPECT_TRUE(pblocktree->ReadNamedFlag("prunedblockfiles", flag));
    EXPECT_TRUE(flag);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // Height 450 was in file 1, so a file number of 0 shows that the position was reset; height
    // 913 below is in file 3, which stays.
    const CBlockIndex* pruned = Tip()->FindAncestor(450);
    EXPECT_FALSE(pruned->nStatus & (BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA));
    EXPECT_EQ(pruned->nFile, 0);
    EXPECT_EQ(pruned->nDataPos, 0u);
    EXPECT_TRUE(Tip()->FindAncestor(713 + 200)->nStatus & BLOCK_HAVE_DATA);
    EXPECT_EQ(GetBlockFileStats(1).nBlkBytes, 0u);
    EXPECT_NE(Log().find("removed 2 blk/rev pairs"), std::string::npos);
    EXPECT_NE(Log().find("Prune: UnlinkPrunedFiles deleted blk/rev (00000)"), std::string::npos);
    g_logCategoryMask = mask;
}

TEST_F(AcceptPrune, AutomaticAlwaysKeepsTheLast288)
{
    BuildChain(400, 0);
    {
        std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
        nCurrentBlockFile = 2; // file 1 (heights 300..399) may be pruned by size alone
    }
    // A target of one byte asks for every file to go, so whatever remains was kept by the height
    // rule.
    nPruneTargetBytes = 1;
    fPruneCheckPending = true;
    Flush(FLUSH_NONE);
    // Last prunable 112: file 0 ends at 299, so nothing goes.
    EXPECT_EQ(Present(), (std::set<int>{0, 1, 2, 3, 4}));

    ResetChain();
    BuildChain(200, 0); // a tip below 288 has nothing prunable
    nPruneTargetBytes = 1;
    fPruneCheckPending = true;
    Flush(FLUSH_NONE);
    EXPECT_EQ(Present(), (std::set<int>{0, 1, 2, 3, 4}));
}

TEST_F(AcceptPrune, ManualBelow288PrunesNothingAndHeightIsCapped)
{
    BuildChain(200, 0);
    // 200 - 288 gives the -88 in the log line; a negative limit matches no file.
    PruneBlockFilesToHeight(150);
    EXPECT_EQ(Present(), (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_NE(Log().find("Prune (Manual): prune_height=-88 removed 0 blk/rev pairs"), std::string::npos);

    ResetChain();
    BuildChain(1000, 0);
    PruneBlockFilesToHeight(900); // lowered to 712: only the file ending at 599 and below
    EXPECT_EQ(Present(), (std::set<int>{2, 3, 4}));
    EXPECT_NE(Log().find("Prune (Manual): prune_height=712 removed 2 blk/rev pairs"), std::string::npos);
}

TEST_F(AcceptPrune, ReleasedEntriesLeaveTheUnlinkedMap)
{
    BuildChain(700, 0);
    CBlockIndex* child;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        child = Tip()->FindAncestor(100);
        mapBlocksUnlinked.emplace(child->pprev, child);
        // Both children are filed under the same parent, but this one is in file 2 and the other
        // in file 0. Releasing file 0 must therefore pick entries by the child's file and not
        // erase the whole key.
        mapBlocksUnlinked.emplace(child->pprev, Tip()->FindAncestor(600));
    }
    ReleaseBlockFile(0);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    EXPECT_EQ(mapBlocksUnlinked.size(), 1u);
    EXPECT_EQ(mapBlocksUnlinked.begin()->second->nHeight, 600);
    // The changed entry and file record are marked dirty, so that the next index write includes
    // them.
    EXPECT_EQ(setDirtyIndexEntries.count(child), 1u);
    EXPECT_EQ(setDirtyFileNumbers.count(0), 1u);
    // The files themselves stay until the index no longer points at them.
    EXPECT_TRUE(std::filesystem::exists(BlockFilePath(CBlockDiskPos(0, 0), "blk").string()));
}

} // namespace
