// Writing the chain state to disk in a safe order (block files, then the
// block index with the file statistics, then the coins cache), automatic and
// manual pruning of old block files, the free-disk-space guard and the
// fatal path that stops the node when storage fails.
//
// Thread-safety: FlushChainState reads the pool's memory usage before any
// lock, then takes cs_main and cs_blockFiles. The pruning selections run
// under both. The hooks may be set from any thread.
#ifndef YELT_VALIDATION_FLUSH_H
#define YELT_VALIDATION_FLUSH_H

#include <consensus/validation.h>
#include <policy/pool_limits.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

class CChainParams;

enum FlushMode : int {
    FLUSH_NONE = 0,      // pruning only
    FLUSH_IF_NEEDED = 1, // when the coins cache is over its budget
    FLUSH_PERIODIC = 2,  // when the cache is nearly full or the intervals passed
    FLUSH_ALWAYS = 3,
};

static constexpr int64_t BLOCK_INDEX_WRITE_INTERVAL_MICROS = 3600LL * 1000000;
static constexpr int64_t COINS_FLUSH_INTERVAL_MICROS = 86400LL * 1000000;
static constexpr int64_t BEST_CHAIN_NOTIFY_INTERVAL_MICROS = 3600LL * 1000000;
static constexpr int64_t COINS_CACHE_SLACK_BYTES = 10485760;
static constexpr uint64_t MIN_DISK_SPACE = 52428800;
/** One blk chunk and one rev chunk: the growth a prune target leaves room for. */
static constexpr uint64_t PRUNE_BUFFER_BYTES = 17825792;
/** Disk bytes reserved per cached coin when the coins are flushed. */
static constexpr uint64_t DISK_BYTES_PER_CACHED_COIN = 192;

/** "-prune" target in bytes (0: no automatic target). */
extern uint64_t nPruneTargetBytes;
/** Bytes allowed for the coins cache. */
extern int64_t nCoinCacheBudget;

/** The pool's memory usage in bytes; the pool installs it (0 without one). */
void SetPoolMemoryUsageHook(std::function<int64_t()> usage);
/** Free bytes on the data directory's volume; tests install their own. Empty restores the volume query. */
void SetAvailableDiskSpaceHook(std::function<uint64_t()> available);
/** The clock of the flush intervals in microseconds; tests install their own. */
void SetFlushClockHook(std::function<int64_t()> clock);
/** Forgets the three flush clocks (tests, start-up). */
void ResetFlushClocks();

/**
 * Prunes when due, then writes the block files, the index and the coins as
 * the mode asks; manualPruneHeight > 0 prunes up to that height. False with
 * the state error set when writing failed (the node is halted then).
 */
bool FlushChainState(const CChainParams& params, CValidationState& state, FlushMode mode,
                     int manualPruneHeight = 0);
/** FlushChainState(FLUSH_ALWAYS) with a throw-away state. */
void FlushChainStateNow();
/** Marks a prune check due and flushes in mode none (start-up). */
void FlushChainStateForPruning();
/** Manual pruning up to height (the pruneblockchain command). */
void PruneBlockFilesToHeight(int height);

/** Files to prune automatically, keeping the floor and the last MIN_BLOCKS_TO_KEEP blocks. */
void SelectFilesToPrune(std::set<int32_t>& selected, uint64_t floorHeight);
/** Files whose blocks all lie at or below min(height, tip - MIN_BLOCKS_TO_KEEP). REQUIRES: pruning, height > 0. */
void SelectFilesToPruneManual(std::set<int32_t>& selected, int manualHeight);
/** Drops file n's data from every entry and its statistics; the files stay until unlinked. */
void ReleaseBlockFile(int32_t n);
/** Deletes the blk and rev files of each number. */
void UnlinkPrunedFiles(const std::set<int32_t>& files);

/** False, halting the node with "Disk space is low!", when less than MIN_DISK_SPACE + additional is free. */
[[nodiscard]] bool EnsureDiskSpace(uint64_t additionalBytes);

/** The fatal-storage path: warning, log, message, shutdown request; returns false. */
bool HaltNode(const std::string& message, const std::string& userMessage = "");
/** HaltNode, and the state's error with the message as reason. */
bool HaltNode(CValidationState& state, const std::string& message, const std::string& userMessage = "");

/** Routes the block files' disk check and fatal path through the two above (start-up, tests). */
void InstallBlockStoreFlushHooks();

#endif // YELT_VALIDATION_FLUSH_H
