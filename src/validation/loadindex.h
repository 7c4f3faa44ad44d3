// Loading the block index at start-up: the stored entries and everything
// derived from them (chain work, largest times, chain transaction counts,
// candidates, unlinked children, the best invalid entry and best header),
// the block-file registry and the stored flags; then the genesis block.
//
// Thread-safety: start-up runs the load before other threads use the chain
// state, so LoadBlockIndexDB takes no lock; LoadGenesisBlock and
// UnloadChainStateGlobals take cs_main.
#ifndef YELT_VALIDATION_LOADINDEX_H
#define YELT_VALIDATION_LOADINDEX_H

class CChainParams;

/**
 * Loads the block index from pblocktree unless a reindex is pending, then
 * the file registry, verifies every referenced blk file opens, and reads
 * the pruned, reindexing and transaction-index flags. An empty index
 * writes the "txindex" flag from "-txindex". False when the stored index
 * cannot be trusted (start-up offers a reindex) or a blk file is missing.
 */
[[nodiscard]] bool LoadBlockIndexDB(const CChainParams& params);

/** Stores and indexes the genesis block when the index lacks it (the process's chain state). */
[[nodiscard]] bool LoadGenesisBlock(const CChainParams& params);

/** Forgets the whole in-memory block index and what is derived from it. */
void UnloadChainStateGlobals();

#endif // YELT_VALIDATION_LOADINDEX_H
