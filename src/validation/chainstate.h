// The chain state: the block tree's bookkeeping beside the block index map
// (tip candidates, children waiting for a missing parent, failed blocks,
// the RandomX seed list, the best header, the entries to write back) and
// the databases and coins cache the node validates against.
//
// Thread-safety: everything here is guarded by cs_main (consensus/
// validation.h) unless marked otherwise; the block sequence counter has a
// lock of its own. Start-up fills the globals before other threads run.
#ifndef YELT_VALIDATION_CHAINSTATE_H
#define YELT_VALIDATION_CHAINSTATE_H

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/params.h>
#include <consensus/randomx_service.h>
#include <consensus/validation.h>
#include <primitives/block.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class CBlockTreeDB;
class CChainParams;
class CCoinsViewCache;
class CCoinsViewDB;

/** The chain state's view of the block tree beyond the map of entries. */
class CChainState
{
public:
    /** Entries that may become the tip, best last (CBlockIndexWorkComparator). */
    std::set<CBlockIndex*, CBlockIndexWorkComparator> setBlockIndexCandidates;
    /** Blocks whose connection failed, ordered by entry address. */
    std::set<CBlockIndex*> setFailedBlocks;
    /** Entries at RandomX seed heights, the first recorded per height. */
    CRandomXSeedList<CBlockIndex> mapSeedBlocks;

    /**
     * The entry of a header: the existing one, or a new one linked to its
     * parent (when known) at validity BLOCK_VALID_LINKED, recorded in the
     * seed list, counted for the best header and queued for writing.
     */
    CBlockIndex* IndexNewHeader(const CBlockHeader& header);

    /**
     * The entry for an id at a height for the block-tree load: null for the
     * zero id, the existing entry, or a new empty one whose height word is
     * the height (negative counts as 0), recorded in the seed list.
     */
    CBlockIndex* FindOrCreateIndexEntry(const uint256& blockId, int32_t height);

    /**
     * Records a stored block's transactions and position in its entry,
     * raises it to BLOCK_VALID_TRANSACTIONS and, once every ancestor has
     * data, links it and the children waiting for it into the candidates.
     */
    bool RecordBlockData(const CBlock& block, CValidationState& state, CBlockIndex* entry,
                         const CBlockDiskPos& pos, const Consensus::Params& params);

    /** Rebuilds the derived fields of every stored entry from the block-tree database. */
    bool LoadBlockIndex(const Consensus::Params& params, CBlockTreeDB& blockTree);

    /** Stores and indexes the network's genesis block unless the index has it. Takes cs_main. */
    bool LoadGenesisBlock(const CChainParams& params);

    /** Forgets the failed blocks and candidates and restarts the sequence counter. */
    void UnloadBlockIndex();

    /**
     * The block-index consistency walk; a no-op unless switched on. Defined
     * with the tip bookkeeping.
     */
    void CheckBlockIndex(const Consensus::Params& params);

    /** The next sequence id of a received block (1, 2, ...). Takes the sequence lock. */
    int32_t NextSequenceId();

private:
    std::mutex m_sequenceLock;
    int32_t nBlockSequenceCounter = 1;
};

/** The process's chain state. */
extern CChainState g_chainstate;

/** Children with data whose parent lacks it: (parent, child). */
extern std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
/** The header entry with the most chain work, or null. */
extern CBlockIndex* pindexBestKnownHeader;
/** Entries changed since the last block-index write. */
extern std::set<CBlockIndex*> setDirtyIndexEntries;
/** Block files have been pruned (the block-tree flag "prunedblockfiles"). */
extern bool fHavePruned;
/** The transaction index is on (the block-tree flag "txindex"). */
extern bool fTxIndexEnabled;
/** "-checkpoints" (default on). */
extern bool fCheckpointsEnabled;
/** "-checkblockindex": run the consistency walk. */
extern bool fCheckBlockIndex;

/** The block-tree database, the coins database and the tip's coins cache over it. */
extern std::unique_ptr<CBlockTreeDB> pblocktree;
extern std::unique_ptr<CCoinsViewDB> pcoinsdbview;
extern std::unique_ptr<CCoinsViewCache> pcoinsTip;

/** The entry of a block id in mapBlockIndex, or null. Caller holds cs_main. */
CBlockIndex* LookupBlockIndex(const uint256& id);

/**
 * Installs the RandomX seed lookup over mapBlockIndex: the parent's own
 * ancestor at the seed height, alternative when off the active chain; a
 * header batch being hashed answers for its own not yet indexed headers.
 * Start-up and tests install it; defined with the header code.
 */
void InstallChainSeedLookup();

#endif // YELT_VALIDATION_CHAINSTATE_H
