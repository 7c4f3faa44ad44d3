/*
 * Rebuilds the in-memory block index from the block tree database at start-up and tears it down
 * again. LoadBlockIndexDB drives the load: CChainState::LoadBlockIndex creates the entries and
 * recomputes what depends on ancestors, then the block file records are read, the files are
 * checked for presence and the stored flags are restored. A reindex, or a database without
 * entries, ends in the initialisation of the transaction index flag instead.
 * UnloadChainStateGlobals empties the shared globals and frees the entries under cs_main.
 */
#include <validation/loadindex.h>

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <consensus/versionbits.h>
#include <policy/txmempool.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <util/logging.h>
#include <validation/chainstate.h>
#include <validation/headers.h>
#include <validation/tip.h>

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

bool CChainState::LoadBlockIndex(const Consensus::Params& params, CBlockTreeDB& blockTree)
{
    if (!blockTree.LoadBlockIndexGuts(
            params, [this](const uint256& id, int32_t height) { return FindOrCreateIndexEntry(id, height); }))
        return false;
    boost::this_thread::interruption_point();

    std::vector<std::pair<int32_t, CBlockIndex*>> byHeight;
    byHeight.reserve(mapBlockIndex.size());
    for (const auto& item : mapBlockIndex) byHeight.emplace_back(item.second->nHeight, item.second);
    // Ascending height puts each parent before its children, so one pass can derive every entry
    // from finished parent values. The order among equal heights does not matter for this, as
    // siblings do not depend on each other.
    std::sort(byHeight.begin(), byHeight.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    for (const auto& item : byHeight) {
        CBlockIndex* e = item.second;
        CBlockIndex* p = e->pprev;
        e->nChainWork = (p ? p->nChainWork : arith_uint256(0)) + ComputeBlockWork(*e);
        // The running maximum never falls along a chain: a parent at 1000 and a block time of 990
        // give 1000.
        e->nMaxTime = p ? std::max(p->nMaxTime, e->nTime) : e->nTime;
        // nChainTx counts the transactions up to and including this block, and 0 means an
        // ancestor's are missing. A parent total of 40 and 3 own transactions give 43; a parent
        // total of 0 leaves 0 and files the entry under its parent in mapBlocksUnlinked.
        if (e->nTx > 0) {
            if (p == nullptr) {
                e->nChainTx = e->nTx;
            } else if (p->nChainTx != 0) {
                e->nChainTx = p->nChainTx + e->nTx;
            } else {
                e->nChainTx = 0;
                mapBlocksUnlinked.emplace(p, e);
            }
        }
        // Since parents come first, a failure reaches all descendants in this one pass. Changed
        // entries are marked dirty because their status now differs from the stored one.
        if (!(e->nStatus & BLOCK_FAILED_MASK) && p && (p->nStatus & BLOCK_FAILED_MASK)) {
            e->nStatus |= BLOCK_FAILED_ANCESTOR;
            setDirtyIndexEntries.insert(e);
        }
        // A candidate for the active tip needs the transactions of its whole ancestry, not just
        // its own; an entry without a parent has no ancestry to wait for.
        if (e->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && (e->nChainTx != 0 || p == nullptr))
            setBlockIndexCandidates.insert(e);
        // Remembers the failed entry with the most work; on a tie the one met first stays.
        if ((e->nStatus & BLOCK_FAILED_MASK) &&
            (pindexBestInvalid == nullptr || pindexBestInvalid->nChainWork < e->nChainWork))
            pindexBestInvalid = e;
        if (p) e->LinkSkipPointer();
        if (e->IsValidUpTo(BLOCK_VALID_LINKED) &&
            (pindexBestKnownHeader == nullptr || CBlockIndexWorkComparator()(pindexBestKnownHeader, e)))
            pindexBestKnownHeader = e;
    }
    return true;
}

bool LoadBlockIndexDB(const CChainParams& params)
{
    assert(pblocktree);
    CBlockTreeDB& db = *pblocktree;
    // During a reindex nothing is read from the old index, and control goes straight to the
    // initialisation at the end.
    if (!fReindexing) {
        if (!g_chainstate.LoadBlockIndex(params.GetConsensus(), db)) return false;

        {
            std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
            int32_t last = nCurrentBlockFile;
            if (db.ReadLastBlockFile(last)) nCurrentBlockFile = last;
            // The number is used as a vector index below, so it must not be negative.
            if (nCurrentBlockFile < 0) nCurrentBlockFile = 0;
            blockFileInfos.resize(static_cast<size_t>(nCurrentBlockFile) + 1);
            LogMessage("%s: last block file = %i\n", "LoadBlockIndexDB", nCurrentBlockFile);
            for (int32_t n = 0; n <= nCurrentBlockFile; ++n) (void)db.ReadFileInfo(n, blockFileInfos[n]);
            LogMessage("%s: last block file info: %s\n", "LoadBlockIndexDB",
                       blockFileInfos[nCurrentBlockFile].ToString());
            // Picks up records beyond the stored last file until the first gap, keeping vector
            // index and file number equal. With last file 3 and records 4 and 5 present, the
            // vector grows from 4 to 6.
            for (int32_t n = nCurrentBlockFile + 1;; ++n) {
                CBlockFileInfo info;
                if (!db.ReadFileInfo(n, info)) break;
                blockFileInfos.push_back(info);
            }
        }

        LogMessage("Checking all blk files are present...\n");
        // Only files that some entry claims to have data in must exist, and the set makes sure
        // each is opened just once.
        std::set<int32_t> files;
        for (const auto& item : mapBlockIndex) {
            if (item.second->nStatus & BLOCK_HAVE_DATA) files.insert(item.second->nFile);
        }
        for (int32_t n : files) {
            FILE* f = OpenBlockFile(CBlockDiskPos(n, 0), true);
            if (f == nullptr) return false;
            std::fclose(f);
        }

        bool pruned = fHavePruned;
        if (db.ReadNamedFlag("prunedblockfiles", pruned)) fHavePruned = pruned;
        if (fHavePruned) LogMessage("LoadBlockIndexDB(): Block files have previously been pruned\n");

        bool reindexing = false;
        (void)db.ReadReindexingFlag(reindexing);
        // The stored flag can only switch reindexing on, so a reindex that was interrupted resumes
        // at the next start.
        if (reindexing) fReindexing.store(true);

        bool txindex = fTxIndexEnabled;
        // For an existing index the stored choice wins; the -txindex argument is consulted only in
        // the initialisation below.
        if (db.ReadNamedFlag("txindex", txindex)) fTxIndexEnabled = txindex;
        LogMessage("%s: transaction index %s\n", "LoadBlockIndexDB", fTxIndexEnabled ? "enabled" : "disabled");

        // An empty index falls through and is initialised like a new database.
        if (!mapBlockIndex.empty()) return true;
    }

    LogMessage("Initializing databases...\n");
    fTxIndexEnabled = g_argStore.GetFlagArg("-txindex", false);
    try {
        (void)db.WriteNamedFlag("txindex", fTxIndexEnabled);
    } catch (const std::exception&) {
        // The flag is written again at the next start; nothing depends on it now.
    }
    return true;
}

void UnloadChainStateGlobals()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    chainActive.AssignTip(nullptr);
    pindexBestInvalid = nullptr;
    pindexBestKnownHeader = nullptr;
    // The pool's entries and the warning states refer to the chain being dropped.
    mempool.Clear();
    mapBlocksUnlinked.clear();
    {
        // cs_blockFiles is taken while cs_main is held; code needing both must keep this order to
        // avoid a deadlock.
        std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
        blockFileInfos.clear();
        nCurrentBlockFile = 0;
        setDirtyFileNumbers.clear();
    }
    setDirtyIndexEntries.clear();
    ClearDeploymentCaches(gVersionBitsCache);
    ClearVersionBitsWarningCaches();
    // The map owns its entries through raw pointers, so they are deleted before it is cleared, and
    // after the globals above have let go of them.
    for (auto& item : mapBlockIndex) delete item.second;
    mapBlockIndex.clear();
    g_chainstate.mapSeedBlocks.Clear();
    fHavePruned = false;
    g_chainstate.UnloadBlockIndex();
    ResetHeaderTipNotification();
}
