/*
 * Keeps the block tree's bookkeeping in step as headers and block data arrive. A header first
 * becomes an entry linked to its parent; once its block is stored, the entry gets its position and
 * transaction count, and is either linked, with a chance to become a tip candidate, or left
 * waiting in mapBlocksUnlinked until its parent's data is complete. Both steps queue the entry in
 * setDirtyIndexEntries, and storing the genesis block runs them in that order.
 */
#include <validation/chainstate.h>

#include <coins/coins.h>
#include <consensus/chainparams.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <storage/txdb_coins.h>
#include <util/logging.h>
#include <validation/deployments.h>
#include <validation/headers.h>
#include <validation/loadindex.h>

#include <deque>
#include <exception>

CChainState g_chainstate;
std::multimap<CBlockIndex*, CBlockIndex*> mapBlocksUnlinked;
CBlockIndex* pindexBestKnownHeader = nullptr;
std::set<CBlockIndex*> setDirtyIndexEntries;
bool fHavePruned = false;
bool fTxIndexEnabled = false;
bool fCheckpointsEnabled = true;
bool fCheckBlockIndex = false;
std::unique_ptr<CBlockTreeDB> pblocktree;
std::unique_ptr<CCoinsViewDB> pcoinsdbview;
std::unique_ptr<CCoinsViewCache> pcoinsTip;

CBlockIndex* LookupBlockIndex(const uint256& id)
{
    const auto it = mapBlockIndex.find(id);
    return it == mapBlockIndex.end() ? nullptr : it->second;
}

int32_t CChainState::NextSequenceId()
{
    std::lock_guard<std::mutex> lock(m_sequenceLock);
    return nBlockSequenceCounter++;
}

CBlockIndex* CChainState::IndexNewHeader(const CBlockHeader& header)
{
    const uint256 hash = header.GetHash();
    if (CBlockIndex* known = LookupBlockIndex(hash)) return known;

    CBlockIndex* entry = new CBlockIndex(header);
    mapSeedBlocks.Record(header.nNonce, entry);
    const auto inserted = mapBlockIndex.emplace(hash, entry).first;
    // The entry borrows the map's own key as its hash, so it must not outlive its map element.
    entry->phashBlock = &inserted->first;
    if (CBlockIndex* parent = LookupBlockIndex(header.hashPrevBlock)) {
        entry->pprev = parent;
        entry->nHeight = parent->nHeight + 1;
        entry->LinkSkipPointer();
    }
    // Running maximum of header times along the branch: a header at 90 on a parent whose maximum
    // is 100 keeps 100.
    entry->nMaxTime = entry->pprev ? std::max(entry->pprev->nMaxTime, entry->nTime) : entry->nTime;
    entry->nChainWork = (entry->pprev ? entry->pprev->nChainWork : arith_uint256(0)) + ComputeBlockWork(*entry);
    entry->RaiseValidityTo(BLOCK_VALID_LINKED);
    // The comparison is strict, so on equal work the header indexed first stays best.
    if (pindexBestKnownHeader == nullptr || pindexBestKnownHeader->nChainWork < entry->nChainWork)
        pindexBestKnownHeader = entry;
    setDirtyIndexEntries.insert(entry);
    return entry;
}

CBlockIndex* CChainState::FindOrCreateIndexEntry(const uint256& blockId, int32_t height)
{
    if (blockId.IsZero()) return nullptr;
    if (CBlockIndex* known = LookupBlockIndex(blockId)) return known;
    CBlockIndex* entry = new CBlockIndex();
    // The entry is built without a header; the height goes into nNonce, and the seed list below is
    // given the same value.
    entry->nNonce = static_cast<uint32_t>(height < 0 ? 0 : height);
    const auto inserted = mapBlockIndex.emplace(blockId, entry).first;
    entry->phashBlock = &inserted->first;
    mapSeedBlocks.Record(entry->nNonce, entry);
    return entry;
}

bool CChainState::RecordBlockData(const CBlock& block, CValidationState& /*state*/, CBlockIndex* entry,
                                  const CBlockDiskPos& pos, const Consensus::Params& params)
{
    entry->nTx = static_cast<uint32_t>(block.vtx.size());
    // Zero marks a block whose ancestors' data may be incomplete; the loop below sets the real
    // total once the branch is whole.
    entry->nChainTx = 0;
    entry->nFile = pos.nFile;
    entry->nDataPos = pos.nPos;
    entry->nUndoPos = 0;
    entry->nStatus |= BLOCK_HAVE_DATA;
    if (IsSegwitActiveAfter(entry->pprev, params)) entry->nStatus |= BLOCK_WITNESS_VALIDATED;
    entry->RaiseValidityTo(BLOCK_VALID_TRANSACTIONS);
    setDirtyIndexEntries.insert(entry);

    if (entry->pprev == nullptr || entry->pprev->nChainTx != 0) {
        // This block and every waiting descendant now have all their data.
        std::deque<CBlockIndex*> queue{entry};
        // Parents are handled before children because each total builds on the parent's: a parent
        // total of 10, this block's 3 and a waiting child's 2 give 13 and then 15. Sequence ids
        // rise in the same order.
        while (!queue.empty()) {
            CBlockIndex* x = queue.front();
            queue.pop_front();
            x->nChainTx = (x->pprev ? x->pprev->nChainTx : 0) + x->nTx;
            x->nSequenceId = NextSequenceId();
            if (chainActive.Tip() == nullptr || !CBlockIndexWorkComparator()(x, chainActive.Tip()))
                setBlockIndexCandidates.insert(x);
            // Children are copied to the queue before the erase, which invalidates the iterators;
            // the erase keeps a child from being linked twice.
            const auto range = mapBlocksUnlinked.equal_range(x);
            for (auto it = range.first; it != range.second; ++it) queue.push_back(it->second);
            mapBlocksUnlinked.erase(range.first, range.second);
        }
    } else if (entry->pprev->IsValidUpTo(BLOCK_VALID_LINKED)) {
        mapBlocksUnlinked.emplace(entry->pprev, entry);
    }
    return true;
}

void CChainState::UnloadBlockIndex()
{
    {
        std::lock_guard<std::mutex> lock(m_sequenceLock);
        nBlockSequenceCounter = 1;
    }
    setFailedBlocks.clear();
    setBlockIndexCandidates.clear();
}

bool CChainState::LoadGenesisBlock(const CChainParams& params)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    try {
        const CBlock& genesis = params.GenesisBlock();
        if (mapBlockIndex.count(genesis.GetHash()) != 0) return true;
        // Written before indexing, so a failed write leaves no entry behind and a later call tries
        // again instead of returning at the check above.
        const CBlockDiskPos pos = SaveBlockToDisk(genesis, 0, params, nullptr);
        if (pos.IsNull()) return ReportError("%s: writing genesis block to disk failed", "LoadGenesisBlock");
        CBlockIndex* entry = IndexNewHeader(genesis);
        CValidationState state;
        if (!RecordBlockData(genesis, state, entry, pos, params.GetConsensus()))
            return ReportError("%s: genesis block not accepted", "LoadGenesisBlock");
    } catch (const std::runtime_error& e) {
        return ReportError("%s: failed to write genesis block: %s", "LoadGenesisBlock", e.what());
    }
    return true;
}

bool LoadGenesisBlock(const CChainParams& params) { return g_chainstate.LoadGenesisBlock(params); }
