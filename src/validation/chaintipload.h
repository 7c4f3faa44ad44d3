// Start-up of the chain state on an existing coins database: replaying a
// flush that a crash cut off (the coins database then records two head
// blocks), and setting the active tip to the coins database's best block.
//
// Thread-safety: both take cs_main; start-up calls them before other
// threads use the chain state.
#ifndef YELT_VALIDATION_CHAINTIPLOAD_H
#define YELT_VALIDATION_CHAINTIPLOAD_H

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chainparams.h>

class CChainState;

/**
 * Sets chainActive's tip to the best block of the tip cache and drops the
 * candidates below it. False, without a log line, when the index lacks that
 * block (start-up then stops with "Error initializing block database").
 */
[[nodiscard]] bool LoadChainTip(const CChainParams& params);

/**
 * Brings view (the coins database) to the new head of an interrupted flush:
 * the old branch rolled back to the fork with its undo data, the new branch
 * rolled forward, coins and key-value records alike, then one flush. True
 * at once without heads. False, with the database left as it was, when
 * the heads are unknown, a block cannot be read or reverted, or the flush
 * fails (start-up then asks for a rebuild of the chain state).
 */
[[nodiscard]] bool ReplayBlocks(CChainState& chainstate, const CChainParams& params, CCoinsView* view);
[[nodiscard]] bool ReplayBlocks(const CChainParams& params, CCoinsView* view);

/**
 * Re-applies one block's coin and key-value effects to cache, overwriting
 * what is there, so that it is safe on partly written coins. No events are
 * raised and no undo data kept.
 */
[[nodiscard]] bool ReplayBlock(const CBlockIndex* pindex, CCoinsViewCache& cache, const CChainParams& params);

#endif // YELT_VALIDATION_CHAINTIPLOAD_H
