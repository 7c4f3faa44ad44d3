/*
 * Brings the coins database and the active chain back into agreement at start-up. Replay works on
 * a cache over the given view: it disconnects the old branch down to the fork, applies the new
 * branch upwards, sets the best block and flushes once. The tip is taken from the best block of
 * pcoinsTip, so replay has to come first for the tip to match the repaired coins.
 */
#include <validation/chaintipload.h>

#include <consensus/tx_verify.h>
#include <consensus/validation.h>
#include <storage/blockstore.h>
#include <storage/undo.h>
#include <util/logging.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>
#include <validation/disconnect.h>
#include <validation/tip.h>
#include <validation/yelt_apply.h>
#include <validation/yelt_notifier.h>

#include <cassert>
#include <mutex>
#include <vector>

bool LoadChainTip(const CChainParams& params)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const uint256 best = pcoinsTip->GetBestBlock();
    // The tip already matches, so nothing is reassigned and the candidates are not pruned again.
    if (chainActive.Tip() != nullptr && chainActive.Tip()->GetBlockHash() == best) return true;

    CBlockIndex* entry = LookupBlockIndex(best);
    if (entry == nullptr) return false;
    chainActive.AssignTip(entry);
    PruneBlockIndexCandidates(g_chainstate);

    const CBlockIndex* tip = chainActive.Tip();
    LogMessage("Loaded best chain: hashBestChain=%s height=%d date=%s progress=%f\n", tip->GetBlockHash().HexText(),
               chainActive.Height(), FormatDateTime("%Y-%m-%d %H:%M:%S", static_cast<int64_t>(tip->nTime)),
               EstimateVerificationProgress(params.TxStats(), tip));
    return true;
}

bool ReplayBlock(const CBlockIndex* pindex, CCoinsViewCache& cache, const CChainParams& params)
{
    CBlock block;
    if (!ReadBlockFromDisk(block, pindex, params.GetConsensus())) {
        return ReportError("ReplayBlock(): ReadBlockFromDisk failed at %d, hash=%s", pindex->nHeight,
                           pindex->GetBlockHash().HexText());
    }
    // The key-value operations are applied as block connection applies
    // them; without them the records of the new branch would be lost.
    CNullYeltNotifier silent;
    // ConnectYeltOperations needs somewhere to put undo data; here it is dropped on return.
    CBlockUndo discarded;
    for (const CTransactionHandle& tx : block.vtx) {
        if (!IsCoinBaseTx(*tx)) {
            // Transactions run in block order, so a later one can spend what an earlier one in the
            // block created. The coin may already be gone, as the interrupted flush could have
            // written the spend.
            for (const CTxIn& in : tx->vin) cache.MarkCoinSpent(in.prevout);
        }
        InsertTxCoins(cache, *tx, pindex->nHeight, true);
        ConnectYeltOperations(*tx, *pindex, cache, discarded, silent);
    }
    return true;
}

bool ReplayBlocks(CChainState& chainstate, const CChainParams& params, CCoinsView* view)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    CCoinsViewCache cache(view);
    const std::vector<uint256> heads = view->ListHeadBlocks();
    if (heads.empty()) return true;
    if (heads.size() != 2) return ReportError("ReplayBlocks(): unknown inconsistent state");

    g_uiSignals.ProgressChanged(TranslateString("Replaying blocks..."), 0, false);
    LogMessage("Replaying blocks\n");

    // heads[0] is the block the flush was moving to and heads[1] the one it came from; a zero
    // heads[1] leaves both the old head and the fork null, so nothing is rolled back.
    CBlockIndex* pindexNew = LookupBlockIndex(heads[0]);
    if (pindexNew == nullptr) return ReportError("ReplayBlocks(): reorganization to unknown block requested");
    CBlockIndex* pindexOld = nullptr;
    CBlockIndex* pindexFork = nullptr;
    if (!heads[1].IsZero()) {
        pindexOld = LookupBlockIndex(heads[1]);
        if (pindexOld == nullptr) return ReportError("ReplayBlocks(): reorganization from unknown block requested");
        pindexFork = FindLastCommonAncestor(pindexOld, pindexNew);
        assert(pindexFork != nullptr);
    }

    for (CBlockIndex* walk = pindexOld; walk != pindexFork; walk = walk->pprev) {
        if (walk->nHeight == 0) continue; // the genesis block is never disconnected
        CBlock block;
        if (!ReadBlockFromDisk(block, walk, params.GetConsensus())) {
            return ReportError("RollbackBlock(): ReadBlockFromDisk() failed at %d, hash=%s", walk->nHeight,
                               walk->GetBlockHash().HexText());
        }
        LogMessage("Rolling back %s (%i)\n", walk->GetBlockHash().HexText(), walk->nHeight);
        // Only DISCONNECT_ERROR stops the replay; any other result is accepted, as coins half
        // written by the flush need not match the block exactly.
        if (DisconnectBlock(chainstate, block, walk, cache) == DISCONNECT_ERROR) {
            return ReportError("RollbackBlock(): DisconnectBlock failed at %d, hash=%s", walk->nHeight,
                               walk->GetBlockHash().HexText());
        }
    }

    // Without an old head the count starts from 0, so replay begins at height 1 and the genesis
    // block is not applied. A fork at 100 with a new head at 103 replays 101, 102 and 103.
    const int forkHeight = pindexFork ? pindexFork->nHeight : 0;
    for (int h = forkHeight + 1; h <= pindexNew->nHeight; ++h) {
        const CBlockIndex* entry = pindexNew->FindAncestor(h);
        LogMessage("Rolling forward %s (%i)\n", entry->GetBlockHash().HexText(), h);
        if (!ReplayBlock(entry, cache, params)) return false;
    }

    // Set only after the whole branch is applied, so the flush carries the new best block together
    // with its coins.
    cache.SetBestBlockHash(pindexNew->GetBlockHash());
    // A failed write leaves the heads in place; the caller must not go on.
    if (!cache.FlushToBase()) return ReportError("ReplayBlocks(): writing the replayed coins failed");
    g_uiSignals.ProgressChanged("", 100, false);
    return true;
}

bool ReplayBlocks(const CChainParams& params, CCoinsView* view) { return ReplayBlocks(g_chainstate, params, view); }
