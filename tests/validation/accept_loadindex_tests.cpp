// Loading the block index at start-up and storing the genesis block.
#include "chain_fixture.h"

#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <validation/chainstate.h>
#include <validation/flush.h>
#include <validation/headers.h>
#include <validation/loadindex.h>
#include <validation/tip.h>
#include <policy/txmempool.h>
#include <consensus/validation.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

using namespace chain_test;

namespace {

// Everything of the in-memory index that a restart must rebuild.
std::string Snapshot()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::map<std::string, std::string> rows;
    for (const auto& item : mapBlockIndex) {
        const CBlockIndex* e = item.second;
        std::ostringstream row;
        row << e->nHeight << " prev=" << (e->pprev ? e->pprev->GetBlockHash().HexText() : "-")
            << " skip=" << (e->pskip ? e->pskip->nHeight : -1) << " status=" << e->nStatus << " tx=" << e->nTx
            << " chaintx=" << e->nChainTx << " work=" << e->nChainWork.HexText() << " maxtime=" << e->nMaxTime
            << " file=" << e->nFile << "/" << e->nDataPos << "/" << e->nUndoPos << " bits=" << e->nBits
            << " header=" << e->BuildHeader().GetHash().HexText();
        rows[item.first.HexText()] = row.str();
    }
    std::ostringstream out;
    for (const auto& r : rows) out << r.first << ": " << r.second << "\n";
    out << "best header " << (pindexBestKnownHeader ? pindexBestKnownHeader->GetBlockHash().HexText() : "-") << "\n";
    out << "best invalid " << (pindexBestInvalid ? pindexBestInvalid->GetBlockHash().HexText() : "-") << "\n";
    std::set<std::string> unlinked;
    for (const auto& p : mapBlocksUnlinked)
        unlinked.insert(p.first->GetBlockHash().HexText() + ">" + p.second->GetBlockHash().HexText());
    for (const auto& u : unlinked) out << "unlinked " << u << "\n";
    std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
    out << "current file " << nCurrentBlockFile << "\n";
    for (const CBlockFileInfo& info : blockFileInfos) out << info.ToString() << "\n";
    return out.str();
}

class AcceptLoadIndex : public ChainFixture
{
protected:
    void SetUp() override
    {
        ChainFixture::SetUp();
        // A block-tree database on disk, so a restart reads what was written.
        UnloadChainStateGlobals();
        ResetBlockFileRegistry();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, true);
        ASSERT_TRUE(LoadBlockIndexDB(Params()));
        ASSERT_TRUE(LoadGenesisBlock(Params()));
        SetTip(Genesis());
    }

    void FlushAll()
    {
        CValidationState state;
        ASSERT_TRUE(FlushChainState(Params(), state, FLUSH_ALWAYS)) << state.GetRejectReason();
    }

    // Forgets everything in memory and opens the database again.
    bool Restart()
    {
        UnloadChainStateGlobals();
        ResetBlockFileRegistry();
        pblocktree.reset();
        pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, false);
        return LoadBlockIndexDB(Params()) && LoadGenesisBlock(Params());
    }
};

TEST_F(AcceptLoadIndex, RestartRebuildsAnIdenticalIndex)
{
    CBlockIndex* tip = Extend(Genesis(), 6);
    CBlockIndex* fork = Extend(tip->FindAncestor(3), 2);
    // A block whose parent is only a header waits in the unlinked map.
    const CBlock headerOnly = MakeBlock(tip);
    CValidationState s;
    CBlockIndex* h = AcceptHeader(headerOnly, s);
    ASSERT_NE(h, nullptr);
    CBlockIndex* waiting = AcceptBlockData(MakeBlock(h), s);
    ASSERT_NE(waiting, nullptr) << FormatValidationStateText(s);
    // A failed block with a valid child loaded later.
    CBlockIndex* child = AddBlock(fork);
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        fork->nStatus |= BLOCK_FAILED_VALID;
        setDirtyIndexEntries.insert(fork);
        pindexBestInvalid = fork;
    }
    FlushAll();
    const size_t entries = mapBlockIndex.size();
    // The old entries are gone after a restart: keep their ids.
    const uint256 childId = child->GetBlockHash(), waitingId = waiting->GetBlockHash(), tipId = tip->GetBlockHash();

    ASSERT_TRUE(Restart());
    EXPECT_EQ(mapBlockIndex.size(), entries);
    // Loading marks the failed block's child, and queues it for writing.
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        CBlockIndex* reloaded = LookupBlockIndex(childId);
        ASSERT_NE(reloaded, nullptr);
        EXPECT_TRUE(reloaded->nStatus & BLOCK_FAILED_ANCESTOR);
        EXPECT_EQ(setDirtyIndexEntries.count(reloaded), 1u);
        EXPECT_EQ(LookupBlockIndex(waitingId)->nChainTx, 0u);
        EXPECT_EQ(g_chainstate.setBlockIndexCandidates.count(LookupBlockIndex(waitingId)), 0u);
        EXPECT_EQ(g_chainstate.setBlockIndexCandidates.count(LookupBlockIndex(tipId)), 1u);
    }
    FlushAll();
    const std::string before = Snapshot();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(AcceptLoadIndex, GenesisIsStoredExactlyOnce)
{
    {
        std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
        EXPECT_EQ(GetBlockFileStats(0).nBlockCount, 1u);
    }
    const uint32_t bytes = GetBlockFileStats(0).nBlkBytes;
    EXPECT_TRUE(LoadGenesisBlock(Params()));
    EXPECT_EQ(GetBlockFileStats(0).nBlockCount, 1u);
    EXPECT_EQ(GetBlockFileStats(0).nBlkBytes, bytes);
    const CBlockIndex* g = Genesis();
    EXPECT_EQ(g->nChainTx, g->nTx);
    EXPECT_EQ(g_chainstate.setBlockIndexCandidates.count(const_cast<CBlockIndex*>(g)), 1u);

    FlushAll();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(GetBlockFileStats(0).nBlockCount, 1u);
    EXPECT_EQ(GetBlockFileStats(0).nBlkBytes, bytes);
}

TEST_F(AcceptLoadIndex, CorruptIndexFailsTheLoad)
{
    Extend(Genesis(), 3);
    FlushAll();
    uint256 bogus = uint256S("0badc0de");
    pblocktree->WriteRecord(std::make_pair(CBlockTreeDB::KEY_BLOCK_INDEX, bogus), std::vector<unsigned char>{1});
    const size_t logBefore = Log().size();
    EXPECT_FALSE(Restart());
    EXPECT_NE(Log().substr(logBefore).find("ERROR: LoadBlockIndexGuts: failed to read value"), std::string::npos);
}

TEST_F(AcceptLoadIndex, MissingBlockFileFailsTheLoad)
{
    Extend(Genesis(), 2);
    FlushAll();
    std::filesystem::remove(BlockFilePath(CBlockDiskPos(0, 0), "blk").string());
    EXPECT_FALSE(Restart());
    EXPECT_NE(Log().find("Checking all blk files are present...\n"), std::string::npos);
}

TEST_F(AcceptLoadIndex, FlagsAndFileRecords)
{
    // An empty database: the transaction-index flag follows "-txindex".
    g_argStore.OverrideArg("-txindex", "1");
    UnloadChainStateGlobals();
    pblocktree.reset();
    pblocktree = std::make_unique<CBlockTreeDB>(1 << 20, false, true);
    const size_t logBefore = Log().size();
    ASSERT_TRUE(LoadBlockIndexDB(Params()));
    EXPECT_NE(Log().substr(logBefore).find("Initializing databases...\n"), std::string::npos);
    EXPECT_TRUE(fTxIndexEnabled);
    bool flag = false;
    EXPECT_TRUE(pblocktree->ReadNamedFlag("txindex", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(LoadGenesisBlock(Params()));
    SetTip(Genesis());
    Extend(Genesis(), 2);

    // File records past the last file number are read up to the first gap.
    CBlockFileInfo extra;
    extra.nBlockCount = 7;
    ASSERT_TRUE(pblocktree->WriteIndexBatch({{1, extra}, {2, extra}, {4, extra}}, 0, {}));
    pblocktree->SetReindexingFlag(true);
    FlushAll();
    ASSERT_TRUE(Restart());
    EXPECT_EQ(blockFileInfos.size(), 3u);
    EXPECT_EQ(GetBlockFileStats(2).nBlockCount, 7u);
    // A stored reindexing record sets the flag though the index loaded.
    EXPECT_TRUE(fReindexing);
    EXPECT_FALSE(mapBlockIndex.empty());

    // With a reindex pending the index is not read at all.
    g_argStore.OverrideArg("-txindex", "0");
    UnloadChainStateGlobals();
    ASSERT_TRUE(LoadBlockIndexDB(Params()));
    EXPECT_TRUE(mapBlockIndex.empty());
    EXPECT_FALSE(fTxIndexEnabled);
    EXPECT_TRUE(pblocktree->ReadNamedFlag("txindex", flag));
    EXPECT_FALSE(flag);
    fReindexing = false;
}

// Unloading forgets what refers to the dropped chain: the pool's entries
// and the version-bit warning states (keyed by block index entries that
// are deleted, so a new entry at the same address would inherit them).
TEST_F(AcceptLoadIndex, UnloadClearsThePoolAndTheWarningStates)
{
    CBlockIndex* tip = Extend(Genesis(), 3);
    const int64_t maxTipAge = nMaxTipAge;
    nMaxTipAge = int64_t{1} << 40; // test blocks are old; not catching up
    TEST_ResetInitialDownloadLatch();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        UpdateTip(tip, Params());
    }
    nMaxTipAge = maxTipAge;
    TEST_ResetInitialDownloadLatch();
    ASSERT_GT(TEST_CountWarningCacheEntries(), 0u);

    CMutableTransaction m;
    m.vin.emplace_back(COutPoint(uint256S("5eed"), 0));
    m.vout.emplace_back(COIN, CScript() << OP_1);
    const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
    ASSERT_TRUE(mempool.AddEntryCollectingAncestors(
        tx->GetHash(), CMemPoolEntry(tx, 1000, 0, 1, false, 1, EntryLockPoints())));
    ASSERT_EQ(mempool.Size(), 1u);

    UnloadChainStateGlobals();
    EXPECT_EQ(mempool.Size(), 0u);
    EXPECT_FALSE(mempool.Exists(tx->GetHash()));
    EXPECT_EQ(TEST_CountWarningCacheEntries(), 0u);
}

} // namespace
