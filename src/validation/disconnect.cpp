/*
 * Takes blocks off the tip: removes the outputs a block created, puts back the coins it spent from
 * its undo record, reverses its key-value operations and steps the tip to the parent. Invalidation
 * and the startup rewind both repeat that one-block step. Invalidation gathers the removed
 * transactions in a bounded holding pool and offers them back through the pool hooks, while the
 * rewind lets them go. Each step works in a cache that is flushed to pcoinsTip only after a clean
 * result.
 */
#include <validation/disconnect.h>

#include <compat/assertions.h>
#include <consensus/tx_verify.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/flush.h>
#include <validation/tip.h>
#include <validation/validationinterface.h>
#include <validation/yelt_apply.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Outputs that were never coins: OP_RETURN first, or too long to run.
constexpr size_t MAX_SPENDABLE_SCRIPT_BYTES = 10000;
// Without this skip, such outputs would be missing from the view and make DisconnectBlock report a
// mismatch for a good block. A script of exactly 10000 bytes still counts as spendable.
bool IsUnspendableScript(const CScript& script)
{
    return (!script.empty() && script[0] == OP_RETURN) || script.size() > MAX_SPENDABLE_SCRIPT_BYTES;
}

// Estimates a heap block as the request plus bookkeeping, rounded to 16: 1 to 16 bytes count as
// 32, 17 count as 48, and 0 as nothing.
uint64_t Alloc(uint64_t n) { return n == 0 ? 0 : ((n + 31) & ~static_cast<uint64_t>(15)); }

// Heap of a script: nothing while it fits the inline buffer.
constexpr size_t SCRIPT_INLINE_BYTES = 28;
uint64_t ScriptHeap(const CScript& script)
{
    return script.capacity() > SCRIPT_INLINE_BYTES ? Alloc(script.capacity()) : 0;
}

// Bytes the holding pool counts for one transaction beside its estimate.
constexpr uint64_t DISCONNECTED_TX_OVERHEAD_BYTES = 160;

} // namespace

// Measures capacity, not size. The pool adds this number and later subtracts it again, so it must
// come out the same each time for a held transaction, or m_innerUsage would drift.
uint64_t DisconnectedTxMemoryEstimate(const CTransaction& tx)
{
    uint64_t total = Alloc(tx.vin.capacity() * sizeof(CTxIn)) + Alloc(tx.vout.capacity() * sizeof(CTxOut));
    for (const CTxIn& in : tx.vin) {
        total += ScriptHeap(in.scriptSig);
        total += Alloc(in.scriptWitness.stack.capacity() * sizeof(std::vector<unsigned char>));
        for (const auto& item : in.scriptWitness.stack) total += Alloc(item.capacity());
    }
    for (const CTxOut& out : tx.vout) total += ScriptHeap(out.scriptPubKey);
    return total;
}

// ---------------------------------------------------------------------------
// DisconnectedTxPool

DisconnectedTxPool::DisconnectedTxPool()
    : m_byId(16, IdHasher{GetRandomBelow(std::numeric_limits<uint64_t>::max()),
                          GetRandomBelow(std::numeric_limits<uint64_t>::max())})
{
}

// Whoever owns a pool has to drain or clear it first; InvalidateBlock does so through
// RefillPoolAfterReorg on both its exits.
DisconnectedTxPool::~DisconnectedTxPool() { assert(m_order.empty()); }

void DisconnectedTxPool::Add(const CTransactionHandle& tx)
{
    // A second copy would be listed and counted but not reachable through the map, so
    // RemoveForBlock could not take it out.
    if (m_byId.count(tx->GetHash())) return;
    m_order.push_back(tx);
    m_byId.emplace(tx->GetHash(), std::prev(m_order.end()));
    m_innerUsage += DisconnectedTxMemoryEstimate(*tx) + DISCONNECTED_TX_OVERHEAD_BYTES;
}

CTransactionHandle DisconnectedTxPool::PopOldest()
{
    assert(!m_order.empty());
    // The copied handle keeps the transaction alive past pop_front, for the estimate and for the
    // caller.
    CTransactionHandle tx = m_order.front();
    m_byId.erase(tx->GetHash());
    m_order.pop_front();
    m_innerUsage -= DisconnectedTxMemoryEstimate(*tx) + DISCONNECTED_TX_OVERHEAD_BYTES;
    return tx;
}

void DisconnectedTxPool::RemoveForBlock(const std::vector<CTransactionHandle>& vtx)
{
    if (m_order.empty()) return;
    for (const CTransactionHandle& tx : vtx) {
        const auto it = m_byId.find(tx->GetHash());
        if (it == m_byId.end()) continue;
        m_innerUsage -= DisconnectedTxMemoryEstimate(**it->second) + DISCONNECTED_TX_OVERHEAD_BYTES;
        m_order.erase(it->second);
        m_byId.erase(it);
    }
}

void DisconnectedTxPool::Clear()
{
    m_byId.clear();
    m_order.clear();
    m_innerUsage = 0;
}

// ---------------------------------------------------------------------------
// Disconnection

DisconnectOutcome DisconnectBlock(CChainState& /*chainstate*/, const CBlock& block, const CBlockIndex* pindex,
                                  CCoinsViewCache& view)
{
    CBlockUndo blockUndo;
    if (!UndoReadFromDisk(blockUndo, pindex)) {
        (void)ReportError("DisconnectBlock(): failure reading undo data");
        return DISCONNECT_ERROR;
    }
    if (blockUndo.vtxundo.size() + 1 != block.vtx.size()) {
        (void)ReportError("DisconnectBlock(): block and undo data inconsistent");
        return DISCONNECT_ERROR;
    }

    bool clean = true;
    // Runs backwards because a transaction may spend an earlier one's output in the same block:
    // that coin has to be restored before the earlier transaction's outputs are taken away. For 3
    // transactions i is 2, 1, 0.
    for (size_t i = block.vtx.size(); i-- > 0;) {
        const CTransaction& tx = *block.vtx[i];
        const uint256& txid = tx.GetHash();
        const bool coinbase = IsCoinBaseTx(tx);

        for (size_t o = 0; o < tx.vout.size(); ++o) {
            if (IsUnspendableScript(tx.vout[o].scriptPubKey)) continue;
            CUnspentCoin coin;
            const bool had = view.MarkCoinSpent(COutPoint(txid, static_cast<uint32_t>(o)), &coin);
            // A mismatch is only remembered and the rest of the block is still undone;
            // DISCONNECT_ERROR, by contrast, stops at once and can leave view half changed.
            if (!had || tx.vout[o] != coin.out || static_cast<int64_t>(coin.nHeight) != pindex->nHeight ||
                coin.IsCoinBase() != coinbase) {
                clean = false; // the output was changed or spent already
            }
        }

        if (i > 0) {
            CTxUndo& txundo = blockUndo.vtxundo[i - 1];
            if (txundo.vprevout.size() != tx.vin.size()) {
                (void)ReportError("DisconnectBlock(): transaction and undo data inconsistent");
                return DISCONNECT_ERROR;
            }
            for (size_t j = tx.vin.size(); j-- > 0;) {
                const DisconnectOutcome res = RestoreSpentCoin(std::move(txundo.vprevout[j]), view, tx.vin[j].prevout);
                if (res == DISCONNECT_ERROR) return DISCONNECT_ERROR;
                clean = clean && res != DISCONNECT_MISMATCH;
            }
        }
    }

    UndoBlockYeltOperations(blockUndo, view);
    view.SetBestBlockHash(pindex->pprev ? pindex->pprev->GetBlockHash() : uint256());
    return clean ? DISCONNECT_CLEAN : DISCONNECT_MISMATCH;
}

bool DisconnectTip(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                   DisconnectedTxPool* pool)
{
    CBlockIndex* pindexDelete = chainActive.Tip();
    assert(pindexDelete);
    (void)CheckYeltDB(true, *pcoinsTip, chainActive.Height());

    auto pblock = std::make_shared<CBlock>();
    if (!ReadBlockFromDisk(*pblock, pindexDelete, params.GetConsensus())) return HaltNode(state, "Failed to read block");

    const int64_t nStart = CurrentTimeMicros();
    {
        CCoinsViewCache view(pcoinsTip.get());
        assert(view.GetBestBlock() == pindexDelete->GetBlockHash());
        // A mismatch counts as failure here as well. The local cache is dropped without a flush,
        // so pcoinsTip keeps its coins.
        if (DisconnectBlock(chainstate, *pblock, pindexDelete, view) != DISCONNECT_CLEAN) {
            return ReportError("DisconnectTip(): DisconnectBlock %s failed", pindexDelete->GetBlockHash().HexText());
        }
        const bool flushed = view.FlushToBase();
        assert(flushed);
    }
    LogCategoryMessage(LogCategory::Bench, "- Disconnect block: %.2fms\n", (CurrentTimeMicros() - nStart) * 0.001);

    if (!FlushChainState(params, state, FLUSH_IF_NEEDED)) return false;

    if (pool != nullptr) {
        // Blocks leave from the tip down and each is added last transaction first, so the list
        // runs from newest to oldest in chain order. PopOldest therefore evicts the transaction
        // latest in the chain, which none of those still held can spend from.
        for (size_t i = pblock->vtx.size(); i-- > 0;) pool->Add(pblock->vtx[i]);
        const ChainPoolHooks& hooks = GetChainPoolHooks();
        while (pool->MemoryEstimate() > MAX_DISCONNECTED_TX_POOL_BYTES) {
            const CTransactionHandle oldest = pool->PopOldest();
            if (hooks.removeWithDescendantsForReorg) hooks.removeWithDescendantsForReorg(*oldest);
        }
    }

    chainActive.AssignTip(pindexDelete->pprev);
    UpdateTip(pindexDelete->pprev, params);
    (void)CheckYeltDB(true, *pcoinsTip, chainActive.Height());
    AccessMainSignals().BlockDisconnected(pblock);
    return true;
}

void RefillPoolAfterReorg(DisconnectedTxPool& pool, bool addToPool)
{
    const ChainPoolHooks& hooks = GetChainPoolHooks();
    std::vector<uint256> readded;
    const std::list<CTransactionHandle>& held = pool.InOrder();
    // Walking that list backwards gives chain order, so a parent is offered before the
    // transactions that spend it.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        const CTransactionHandle& tx = *it;
        bool accepted = false;
        if (addToPool && !IsCoinBaseTx(*tx) && hooks.acceptAfterReorg) accepted = hooks.acceptAfterReorg(tx);
        if (!accepted) {
            // A transaction that is not taken back, as with a coinbase or when addToPool is false,
            // leaves no valid parent for pool transactions that spend it, so those go too.
            if (hooks.removeWithDescendantsForReorg) hooks.removeWithDescendantsForReorg(*tx);
        } else if (hooks.findTx && hooks.findTx(tx->GetHash())) {
            readded.push_back(tx->GetHash());
        }
    }
    pool.Clear();
    if (hooks.relinkReaddedTxs) hooks.relinkReaddedTxs(readded);
    if (hooks.removeInvalidAfterReorg) hooks.removeInvalidAfterReorg(chainActive.Height() + 1, 3);
    if (hooks.enforceLimits) hooks.enforceLimits();
}

bool InvalidateBlock(CChainState& chainstate, CValidationState& state, const CChainParams& params,
                     CBlockIndex* pindex)
{
    CBlockIndex* oldTip = chainActive.Tip();
    DisconnectedTxPool held;
    bool disconnected = false;
    // Ends once pindex itself is disconnected. For a block off the active chain it does not run,
    // and pindex is only marked below.
    while (chainActive.Includes(pindex)) {
        if (!DisconnectTip(chainstate, state, params, &held)) {
            RefillPoolAfterReorg(held, false);
            return false;
        }
        disconnected = true;
    }

    if (disconnected) {
        // With the old tip at 105 and pindex at 102, entries 105, 104 and 103 get the ancestor
        // mark and 102 gets its own below.
        for (CBlockIndex* walk = oldTip; walk != nullptr && walk != pindex; walk = walk->pprev) {
            walk->nStatus |= BLOCK_FAILED_ANCESTOR;
            setDirtyIndexEntries.insert(walk);
            chainstate.setBlockIndexCandidates.erase(walk);
        }
    }

    pindex->nStatus |= BLOCK_FAILED_VALID;
    setDirtyIndexEntries.insert(pindex);
    chainstate.setBlockIndexCandidates.erase(pindex);
    chainstate.setFailedBlocks.insert(pindex);

    RefillPoolAfterReorg(held, true);

    // Blocks that the old tip hid may be the best now.
    const CBlockIndexWorkComparator less;
    // The test with !less also lets in entries that rank equal to the tip, not just those above
    // it.
    for (const auto& [id, entry] : mapBlockIndex) {
        (void)id;
        if (entry->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && entry->nChainTx != 0 && !less(entry, chainActive.Tip())) {
            chainstate.setBlockIndexCandidates.insert(entry);
        }
    }

    InvalidChainFound(pindex);
    g_uiSignals.BlockTipChanged(InInitialBlockDownload(), pindex->pprev);
    return true;
}

bool RewindBlockIndex(CChainState& chainstate, const CChainParams& params)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const Consensus::Params& consensus = params.GetConsensus();

    // Finds the first active block that needed witness checks and did not get them. If that is 150
    // under a tip at 200, blocks 200 down to 150 are disconnected; if there is none, nHeight ends
    // one above the tip and nothing is.
    int nHeight = 1;
    while (nHeight <= chainActive.Height()) {
        const CBlockIndex* at = chainActive.AtHeight(nHeight);
        if (IsSegwitActiveAfter(at->pprev, consensus) && !(at->nStatus & BLOCK_WITNESS_VALIDATED)) break;
        ++nHeight;
    }

    CValidationState state;
    while (chainActive.Height() >= nHeight) {
        // A pruned tip has no block data to disconnect with, so the rewind stops; blocks left on
        // the active chain keep their data in the loop below.
        if (fPruneMode && !(chainActive.Tip()->nStatus & BLOCK_HAVE_DATA)) break;
        const int tipHeight = chainActive.Height();
        if (!DisconnectTip(chainstate, state, params, nullptr)) {
            return ReportError("RewindBlockIndex: unable to disconnect block at height %i", tipHeight);
        }
        if (!FlushChainState(params, state, FLUSH_PERIODIC)) return false;
    }

    // Only now, with every disconnection flushed, forget the unusable data.
    for (const auto& [id, entry] : mapBlockIndex) {
        (void)id;
        if (IsSegwitActiveAfter(entry->pprev, consensus) && !(entry->nStatus & BLOCK_WITNESS_VALIDATED) &&
            !chainActive.Includes(entry)) {
            if ((entry->nStatus & BLOCK_VALID_MASK) > BLOCK_VALID_LINKED) {
                entry->nStatus = (entry->nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | BLOCK_VALID_LINKED;
            }
            // Flags and positions are cleared together, since a flag left behind would point at
            // file 0, offset 0.
            entry->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA | BLOCK_HAVE_UNDO_DATA);
            entry->nFile = 0;
            entry->nDataPos = 0;
            entry->nUndoPos = 0;
            entry->nTx = 0;
            entry->nChainTx = 0;
            entry->nSequenceId = 0;
            setDirtyIndexEntries.insert(entry);
            chainstate.setBlockIndexCandidates.erase(entry);
            if (entry->pprev != nullptr) {
                auto range = mapBlocksUnlinked.equal_range(entry->pprev);
                for (auto it = range.first; it != range.second;) {
                    // erase returns the next iterator, so the walk goes on; siblings waiting on
                    // the same parent stay.
                    it = it->second == entry ? mapBlocksUnlinked.erase(it) : std::next(it);
                }
            }
        } else if (entry->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && entry->nChainTx != 0) {
            chainstate.setBlockIndexCandidates.insert(entry);
        }
    }

    if (chainActive.Tip() != nullptr) {
        PruneBlockIndexCandidates(chainstate);
        chainstate.CheckBlockIndex(consensus);
    }
    return true;
}

bool RewindBlockIndexAtStartup(const CChainParams& params)
{
    if (!RewindBlockIndex(g_chainstate, params)) return false;
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    if (chainActive.Tip() == nullptr) return true;
    CValidationState state;
    // Stores the entries lowered by the rewind, which are otherwise only marked dirty until a
    // later flush.
    return FlushChainState(params, state, FLUSH_ALWAYS);
}
