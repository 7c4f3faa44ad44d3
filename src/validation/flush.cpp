/*
 * Decides when chain state held in memory must reach the disk, and which old block files can be
 * given up. FlushChainState drives it: it selects files to prune, weighs the coins cache and the
 * elapsed time against the mode, then writes and finally tells listeners the best chain. Selecting
 * a file only detaches it from the index in memory; its deletion waits until that index is
 * written. Failed writes and low disk space end in HaltNode, which requests shutdown. Pool usage,
 * free space and time come through replaceable hooks.
 */
#include <validation/flush.h>

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/fatal_error.h>
#include <validation/validationinterface.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

uint64_t nPruneTargetBytes = 0;
int64_t nCoinCacheBudget = 1500000;

namespace {

std::mutex g_hookMutex;
std::function<int64_t()> g_poolUsage;
std::function<uint64_t()> g_available;
std::function<int64_t()> g_clock;

// Microsecond times of the last index write, coins flush and best-chain notice, used under
// cs_main. Zero means the interval has not started.
int64_t g_lastWrite = 0;
int64_t g_lastFlush = 0;
int64_t g_lastNotify = 0;

// Returns a copy so that the caller runs the hook after g_hookMutex is released; a slow hook, or
// one that installs another hook, then cannot block on it.
template <typename Fn>
Fn CopyHook(const Fn& fn)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return fn;
}

uint64_t AvailableDiskBytes()
{
    const auto hook = CopyHook(g_available);
    if (hook) return hook();
    boost::system::error_code ec;
    const boost::filesystem::space_info info = boost::filesystem::space(DataDirectory(), ec);
    // Nothing measurable: let the write itself fail.
    return ec ? UINT64_MAX : static_cast<uint64_t>(info.available);
}

int64_t NowMicros()
{
    const auto hook = CopyHook(g_clock);
    return hook ? hook() : CurrentTimeMicros();
}

} // namespace

void SetPoolMemoryUsageHook(std::function<int64_t()> usage)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_poolUsage = std::move(usage);
}

void SetAvailableDiskSpaceHook(std::function<uint64_t()> available)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_available = std::move(available);
}

void SetFlushClockHook(std::function<int64_t()> clock)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_clock = std::move(clock);
}

void ResetFlushClocks()
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    g_lastWrite = g_lastFlush = g_lastNotify = 0;
}

bool HaltNode(const std::string& message, const std::string& userMessage)
{
    return AbortOnFatalError(message, userMessage);
}

bool HaltNode(CValidationState& state, const std::string& message, const std::string& userMessage)
{
    HaltNode(message, userMessage);
    return state.Error(message);
}

bool EnsureDiskSpace(uint64_t additionalBytes)
{
    const uint64_t available = AvailableDiskBytes();
    // Compared without adding to the available side, so huge requests cannot wrap.
    if (available < MIN_DISK_SPACE || available - MIN_DISK_SPACE < additionalBytes)
        return HaltNode("Disk space is low!", TranslateString("Error: Disk space is low!"));
    return true;
}

void InstallBlockStoreFlushHooks()
{
    BlockStoreHooks hooks;
    hooks.ensureDiskSpace = [](uint64_t additional) { return EnsureDiskSpace(additional); };
    hooks.haltNode = [](const std::string& message, const std::string& user) { HaltNode(message, user); };
    SetBlockStoreHooks(std::move(hooks));
}

// Scans the whole block index, so each call costs time in proportion to its size. Callers here
// hold cs_main already; cs_blockFiles is recursive, so taking it again is fine.
void ReleaseBlockFile(int32_t n)
{
    std::lock_guard<std::recursive_mutex> lock(cs_blockFiles);
    for (auto& item : mapBlockIndex) {
        CBlockIndex* e = item.second;
        if (e->nFile != n) continue;
        e->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
        e->nFile = 0;
        e->nDataPos = 0;
        e->nUndoPos = 0;
        // Marked dirty so that the next index batch records the loss of the data before the files
        // are deleted.
        setDirtyIndexEntries.insert(e);
        if (e->pprev == nullptr) continue;
        // The multimap is keyed by parent and may hold siblings of e, so only the pair naming e is
        // erased; erase returns the next iterator, which keeps the loop valid.
        const auto range = mapBlocksUnlinked.equal_range(e->pprev);
        for (auto it = range.first; it != range.second;) {
            if (it->second == e) {
                it = mapBlocksUnlinked.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (n >= 0 && static_cast<size_t>(n) < blockFileInfos.size()) blockFileInfos[n].SetNull();
    setDirtyFileNumbers.insert(n);
}

void UnlinkPrunedFiles(const std::set<int32_t>& files)
{
    for (int32_t n : files) {
        const CBlockDiskPos pos(n, 0);
        boost::system::error_code ec;
        // The error_code form does not throw, so a file that cannot be removed does not stop the
        // rest of the set.
        boost::filesystem::remove(BlockFilePath(pos, "blk"), ec);
        boost::filesystem::remove(BlockFilePath(pos, "rev"), ec);
        LogMessage("Prune: %s deleted blk/rev (%05u)\n", "UnlinkPrunedFiles", static_cast<unsigned>(n));
    }
}

void SelectFilesToPrune(std::set<int32_t>& selected, uint64_t floorHeight)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
    if (chainActive.Tip() == nullptr || nPruneTargetBytes == 0) return;
    const int tipHeight = chainActive.Height();
    if (static_cast<uint64_t>(tipHeight) <= floorHeight) return;

    // The last MIN_BLOCKS_TO_KEEP blocks always stay, whatever the floor.
    const int64_t lastPrunable = static_cast<int64_t>(tipHeight) - MIN_BLOCKS_TO_KEEP;
    uint64_t usage = GetBlockFilesDiskUsage();
    int count = 0;
    // Pruning aims below the target by the buffer: with a target of 576716800 bytes it starts at a
    // usage of 558891008 and stops once usage falls under that.
    if (lastPrunable >= 0 && usage + PRUNE_BUFFER_BYTES >= nPruneTargetBytes) {
        // The bound leaves out nCurrentBlockFile, the file still being written.
        for (int32_t n = 0; n < nCurrentBlockFile && static_cast<size_t>(n) < blockFileInfos.size(); ++n) {
            const CBlockFileInfo& info = blockFileInfos[n];
            if (info.nBlkBytes == 0) continue;
            if (usage + PRUNE_BUFFER_BYTES < nPruneTargetBytes) break;
            // Skips instead of stopping, because blocks are stored in order of arrival and a later
            // file may hold only lower heights.
            if (static_cast<int64_t>(info.nLastHeight) > lastPrunable) continue;
            // Read before the release: info refers to the very record that ReleaseBlockFile
            // resets.
            const uint64_t bytes = static_cast<uint64_t>(info.nBlkBytes) + info.nRevBytes;
            ReleaseBlockFile(n);
            selected.insert(n);
            usage -= bytes;
            ++count;
        }
    }
    LogCategoryMessage(LogCategory::Prune,
                       "Prune: target=%dMiB actual=%dMiB diff=%dMiB max_prune_height=%d removed %d blk/rev pairs\n",
                       nPruneTargetBytes / 1048576, usage / 1048576,
                       (static_cast<int64_t>(nPruneTargetBytes) - static_cast<int64_t>(usage)) / 1048576,
                       lastPrunable, count);
}

void SelectFilesToPruneManual(std::set<int32_t>& selected, int manualHeight)
{
    assert(fPruneMode && manualHeight > 0);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::lock_guard<std::recursive_mutex> files(cs_blockFiles);
    if (chainActive.Tip() == nullptr) return;
    // Signed: a tip below MIN_BLOCKS_TO_KEEP leaves nothing to prune.
    const int64_t lastPrunable =
        std::min<int64_t>(manualHeight, static_cast<int64_t>(chainActive.Height()) - MIN_BLOCKS_TO_KEEP);
    int count = 0;
    if (lastPrunable >= 0) {
        for (int32_t n = 0; n < nCurrentBlockFile && static_cast<size_t>(n) < blockFileInfos.size(); ++n) {
            const CBlockFileInfo& info = blockFileInfos[n];
            // The file's highest block decides, so a file that straddles the limit is kept whole.
            // Disk usage plays no part here, unlike in the automatic selection.
            if (info.nBlkBytes == 0 || static_cast<int64_t>(info.nLastHeight) > lastPrunable) continue;
            ReleaseBlockFile(n);
            selected.insert(n);
            ++count;
        }
    }
    LogMessage("Prune (Manual): prune_height=%d removed %d blk/rev pairs\n", lastPrunable, count);
}

bool FlushChainState(const CChainParams& params, CValidationState& state, FlushMode mode, int manualPruneHeight)
{
    // Called before cs_main is taken, so that any lock the hook needs is not nested inside it.
    const auto poolHook = CopyHook(g_poolUsage);
    const int64_t poolUsage = poolHook ? poolHook() : 0;

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    std::unique_lock<std::recursive_mutex> files(cs_blockFiles);
    try {
        std::set<int32_t> pruned;
        bool pruneFlush = false;
        if (fPruneMode && !fReindexing && (fPruneCheckPending || manualPruneHeight > 0)) {
            if (manualPruneHeight > 0) {
                SelectFilesToPruneManual(pruned, manualPruneHeight);
            } else {
                SelectFilesToPrune(pruned, params.PruneFloorHeight());
                // Cleared even when no file qualified; the check runs again only after the flag is
                // set anew. A manual prune leaves the flag as it was.
                fPruneCheckPending = false;
            }
            if (!pruned.empty()) {
                pruneFlush = true;
                if (!fHavePruned) {
                    if (pblocktree) pblocktree->WriteNamedFlag("prunedblockfiles", true);
                    fHavePruned = true;
                }
            }
        }

        const int64_t now = NowMicros();
        // The first call starts the intervals instead of finding them expired, so a periodic index
        // write comes at the earliest an hour later.
        if (g_lastWrite == 0) g_lastWrite = now;
        if (g_lastFlush == 0) g_lastFlush = now;
        if (g_lastNotify == 0) g_lastNotify = now;

        const int64_t maxPool = g_argStore.GetInt64Arg("-maxmempool", DEFAULT_MAX_MEMPOOL_MB) * 1000000;
        // Memory the pool leaves unused is lent to the coins cache. With a budget of 1500000,
        // -maxmempool=300 and 100000000 bytes in use, total is 201500000. The clamp at 0 keeps an
        // overfull pool from cutting into the budget.
        const int64_t total = nCoinCacheBudget + std::max<int64_t>(maxPool - poolUsage, 0);
        const int64_t cache = pcoinsTip ? static_cast<int64_t>(pcoinsTip->CacheMemoryBytes()) : 0;

        // The larger limit wins: a total of 201500000 gives 191014240 (total less the slack),
        // while 50000000 gives 45000000 (nine tenths).
        const bool cacheLarge =
            mode == FLUSH_PERIODIC && cache > std::max<int64_t>(9 * total / 10, total - COINS_CACHE_SLACK_BYTES);
        const bool cacheCritical = mode == FLUSH_IF_NEEDED && cache > total;
        const bool periodicWrite = mode == FLUSH_PERIODIC && now > g_lastWrite + BLOCK_INDEX_WRITE_INTERVAL_MICROS;
        const bool periodicFlush = mode == FLUSH_PERIODIC && now > g_lastFlush + COINS_FLUSH_INTERVAL_MICROS;
        // A prune forces the full write in every mode, even FLUSH_NONE, since the files may be
        // deleted only after the index has dropped them.
        const bool fullFlush = mode == FLUSH_ALWAYS || cacheLarge || cacheCritical || periodicFlush || pruneFlush;

        if (fullFlush || periodicWrite) {
            if (!EnsureDiskSpace(0)) return state.Error("out of disk space");
            // Block data goes first, so that the index written next does not refer to bytes still
            // waiting to be synced.
            SyncBlockFiles(false);
            std::vector<std::pair<int32_t, CBlockFileInfo>> fileInfos;
            for (int32_t n : setDirtyFileNumbers) {
                // A number outside blockFileInfos is written as an empty record.
                const CBlockFileInfo info =
                    n >= 0 && static_cast<size_t>(n) < blockFileInfos.size() ? blockFileInfos[n] : CBlockFileInfo();
                fileInfos.emplace_back(n, info);
            }
            setDirtyFileNumbers.clear();
            std::vector<const CBlockIndex*> entries(setDirtyIndexEntries.begin(), setDirtyIndexEntries.end());
            setDirtyIndexEntries.clear();
            if (!pblocktree || !pblocktree->WriteIndexBatch(fileInfos, nCurrentBlockFile, entries))
                return HaltNode(state, "Failed to write to block index database");
            // Must follow the index write: stopping between the two leaves unused files behind,
            // not entries that point at deleted ones.
            if (pruneFlush) UnlinkPrunedFiles(pruned);
            g_lastWrite = now;
        }

        // The coins go last, after the index entries their best block relies on. A zero best block
        // means the cache has no chain state to write.
        if (fullFlush && pcoinsTip && !pcoinsTip->GetBestBlock().IsZero()) {
            const uint64_t coins = static_cast<uint64_t>(pcoinsTip->EntryCount());
            // A million cached coins ask for 192000000 bytes on top of MIN_DISK_SPACE, so
            // 244428800 must be free.
            if (!EnsureDiskSpace(DISK_BYTES_PER_CACHED_COIN * coins)) return state.Error("out of disk space");
            if (!pcoinsTip->FlushToBase()) return HaltNode(state, "Failed to write to coin database");
            g_lastFlush = now;
        }

        // Listeners run without cs_blockFiles, though cs_main is still held because the locator is
        // built from chainActive.
        files.unlock();
        if (fullFlush || ((mode == FLUSH_PERIODIC || mode == FLUSH_ALWAYS) &&
                          now > g_lastNotify + BEST_CHAIN_NOTIFY_INTERVAL_MICROS)) {
            AccessMainSignals().SetBestChain(chainActive.BuildLocator());
            g_lastNotify = now;
        }
    } catch (const std::runtime_error& e) {
        // A runtime_error thrown by any step above halts the node instead of reaching the caller.
        return HaltNode(state, std::string("System error while flushing: ") + e.what());
    }
    return true;
}

// The result can be dropped because a failure has already gone through HaltNode.
void FlushChainStateNow()
{
    CValidationState state;
    (void)FlushChainState(GetGlobalChainParams(), state, FLUSH_ALWAYS);
}

// FLUSH_NONE writes nothing unless the prune check selects at least one file.
void FlushChainStateForPruning()
{
    fPruneCheckPending = true;
    CValidationState state;
    (void)FlushChainState(GetGlobalChainParams(), state, FLUSH_NONE);
}

// A height of 0 or less does not count as a manual request, so the assertion in
// SelectFilesToPruneManual is not reached.
void PruneBlockFilesToHeight(int height)
{
    CValidationState state;
    (void)FlushChainState(GetGlobalChainParams(), state, FLUSH_NONE, height);
}
