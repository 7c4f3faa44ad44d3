/*
 * Keeps the chain-selection records consistent as the tip moves. UpdateTip publishes a new tip to
 * waiting threads, looks for signs of unknown rules and logs the result. InvalidBlockFound,
 * FindMostWorkChain and ResetFailureFlags move entries between the candidate set, the failed set
 * and the unlinked map, and CheckBlockIndex walks the whole index asserting the relations these
 * must keep. ConnectTrace gathers connected blocks until its caller collects them, and
 * GetTransaction searches the pool, the transaction index or a block.
 */
#include <validation/tip.h>

#include <coins/coins.h>
#include <compat/assertions.h>
#include <consensus/chain_queries.h>
#include <consensus/versionbits.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <storage/txdb_blocktree.h>
#include <util/logging.h>
#include <util/strformat.h>
#include <util/ui_interface.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <util/warnings.h>
#include <validation/chainpool.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/disconnect.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

std::mutex g_bestBlockMutex;
std::condition_variable g_bestBlockCv;
// Guarded by g_bestBlockMutex; a change is announced through g_bestBlockCv.
uint256 g_bestBlock;

namespace {

// Individual hooks may be unset, so the code here tests each one before calling it.
ChainPoolHooks g_poolHooks;
bool g_warned = false;

// A block "signals" a warning bit when it is a version-bits block with the
// bit set that its parent's expected version lacks.
class WarningBitsConditionChecker : public AbstractThresholdConditionChecker
{
public:
    explicit WarningBitsConditionChecker(int bit) : m_bit(bit) {}
    bool BlockSignalsCondition(const CBlockIndex* pindex, const Consensus::Params& params) const override
    {
        const uint32_t version = static_cast<uint32_t>(pindex->nVersion);
        // The range covers versions whose top three bits are 001, the version-bits marker. For bit
        // 3, version 0x20000008 signals when the expected version is 0x20000000, but not when that
        // is 0x20000008, because the bit then belongs to a deployment this node knows.
        return version >= 0x20000000 && version <= 0x3fffffff && ((version >> m_bit) & 1) != 0 &&
               ((static_cast<uint32_t>(NextBlockVersion(pindex->pprev, params)) >> m_bit) & 1) == 0;
    }
    // A start of 0 and the largest possible timeout leave the signalling period open, so the
    // outcome rests on the counted blocks and not on dates.
    int64_t StartTime(const Consensus::Params&) const override { return 0; }
    int64_t TimeoutTime(const Consensus::Params&) const override { return std::numeric_limits<int64_t>::max(); }
    int WindowLength(const Consensus::Params& params) const override
    {
        return static_cast<int>(params.nVersionBitsWindow);
    }
    int ActivationThreshold(const Consensus::Params& params) const override
    {
        return static_cast<int>(params.nVersionBitsThreshold);
    }

private:
    int m_bit;
};

// One cache per bit, because the same block can be in a different state for each bit.
ThresholdConditionCache g_warningCaches[VERSIONBITS_WARNING_BITS];

} // namespace

void ClearVersionBitsWarningCaches()
{
    for (ThresholdConditionCache& cache : g_warningCaches) cache.clear();
}

size_t TEST_CountWarningCacheEntries()
{
    size_t n = 0;
    for (const ThresholdConditionCache& cache : g_warningCaches) n += cache.size();
    return n;
}

void SetChainPoolHooks(ChainPoolHooks hooks) { g_poolHooks = std::move(hooks); }
const ChainPoolHooks& GetChainPoolHooks() { return g_poolHooks; }

void RaiseWarningOnce(const std::string& text)
{
    SetGeneralWarning(text);
    // The warning text is replaced on every call, but the alert runs only for the first: a later,
    // different warning changes the text without a new alert.
    if (!g_warned) {
        g_warned = true;
        RunAlertNotify(text);
    }
}

void TEST_ResetWarnedFlag() { g_warned = false; }

void UpdateTip(const CBlockIndex* pindexNew, const CChainParams& params)
{
    const Consensus::Params& consensus = params.GetConsensus();
    if (g_poolHooks.bumpUpdateCounter) g_poolHooks.bumpUpdateCounter(1);
    {
        // Changing the value under the mutex keeps a waiter from testing the old id and then going
        // to sleep after the notification has passed.
        std::lock_guard<std::mutex> lock(g_bestBlockMutex);
        g_bestBlock = pindexNew->GetBlockHash();
        g_bestBlockCv.notify_all();
    }

    std::vector<std::string> warnings;
    if (!InInitialBlockDownload()) {
        for (int bit = 0; bit < VERSIONBITS_WARNING_BITS; ++bit) {
            const WarningBitsConditionChecker checker(bit);
            const ThresholdState state = checker.ComputeState(pindexNew, consensus, g_warningCaches[bit]);
            if (state == ThresholdState::ACTIVE || state == ThresholdState::LOCKED_IN) {
                const std::string text =
                    FormatStringS(TranslateString("Warning: unknown new rules activated (versionbit %i)"), bit);
                // Active rules raise the node-wide warning; rules that are only locked in are just
                // named in the log line.
                if (state == ThresholdState::ACTIVE) {
                    RaiseWarningOnce(text);
                } else {
                    warnings.push_back(text);
                }
            }
        }
        int unexpected = 0;
        const CBlockIndex* walk = pindexNew;
        // Near genesis the walk ends early, so fewer blocks than the full window may be examined.
        for (int i = 0; i < UNEXPECTED_VERSION_WINDOW && walk != nullptr; ++i, walk = walk->pprev) {
            const int32_t expected = NextBlockVersion(walk->pprev, consensus);
            // Counts a block that sets any bit its expected version lacks: with 0x20000000
            // expected, 0x20000010 counts and 0x20000000 does not. The comparison with 4 is
            // signed, so versions with the top bit set are passed over along with the old small
            // numbers.
            if (walk->nVersion > 4 && (walk->nVersion & ~expected) != 0) ++unexpected;
        }
        if (unexpected > 0) {
            warnings.push_back(FormatStringS(TranslateString("%d of last 100 blocks have unexpected version"),
                                             unexpected));
        }
        // A single unexpected version is enough for the log line; the node-wide warning needs more
        // than UNEXPECTED_VERSION_WARN_COUNT of them.
        if (unexpected > UNEXPECTED_VERSION_WARN_COUNT) {
            RaiseWarningOnce(TranslateString(
                "Warning: Unknown block versions being mined! It's possible unknown rules are in effect"));
        }
    }

    // Work is printed as a base-2 logarithm, so a chain work of 4294967296 appears as 32.
    std::string line = FormatString(
        "%s: new best=%s height=%d version=0x%08x log2_work=%.8g tx=%lu date='%s' progress=%f cache=%.1fMiB(%utxo)",
        "UpdateTip", pindexNew->GetBlockHash().HexText(), pindexNew->nHeight, static_cast<uint32_t>(pindexNew->nVersion),
        std::log(pindexNew->nChainWork.AsDouble()) / std::log(2.0), static_cast<unsigned long>(pindexNew->nChainTx),
        FormatDateTime("%Y-%m-%d %H:%M:%S", pindexNew->GetBlockTime()),
        EstimateVerificationProgress(params.TxStats(), pindexNew),
        pcoinsTip ? static_cast<double>(pcoinsTip->CacheMemoryBytes()) / 1048576.0 : 0.0,
        pcoinsTip ? static_cast<unsigned>(pcoinsTip->EntryCount()) : 0u);
    if (!warnings.empty()) {
        std::string joined;
        for (size_t i = 0; i < warnings.size(); ++i) joined += (i ? ", " : "") + warnings[i];
        line += FormatString(" warning='%s'", joined);
    }
    LogMessage("%s\n", line);
}

void InvalidBlockFound(CChainState& chainstate, CBlockIndex* pindex, const CValidationState& state)
{
    // Damaged block data can arrive under a valid header, so such a failure proves nothing about
    // the block itself; marking it here would also bar an intact copy.
    if (state.CorruptionPossible()) return;
    pindex->nStatus |= BLOCK_FAILED_VALID;
    chainstate.setFailedBlocks.insert(pindex);
    setDirtyIndexEntries.insert(pindex);
    // Only the block itself leaves the candidates here. Descendants still in the set are removed
    // by FindMostWorkChain when it meets this failed ancestor.
    chainstate.setBlockIndexCandidates.erase(pindex);
    InvalidChainFound(pindex);
}

void PruneBlockIndexCandidates(CChainState& chainstate)
{
    auto& candidates = chainstate.setBlockIndexCandidates;
    const CBlockIndexWorkComparator less;
    // The set is ordered from worst to best, so the loop can stop at the first entry not worse
    // than the tip. The tip is not less than itself and therefore stays, which is why the set must
    // not end up empty.
    auto it = candidates.begin();
    while (it != candidates.end() && less(*it, chainActive.Tip())) it = candidates.erase(it);
    assert(!candidates.empty());
}

CBlockIndex* FindMostWorkChain(CChainState& chainstate)
{
    auto& candidates = chainstate.setBlockIndexCandidates;
    while (true) {
        if (candidates.empty()) return nullptr;
        CBlockIndex* pindexNew = *candidates.rbegin();

        bool usable = true;
        // Every block between the candidate and the active chain has to be connected, so each must
        // be free of failure flags and have its data on disk.
        for (CBlockIndex* pindexTest = pindexNew; pindexTest != nullptr && !chainActive.Includes(pindexTest);
             pindexTest = pindexTest->pprev) {
            assert(pindexTest->nChainTx || pindexTest->nHeight == 0);
            const bool failed = (pindexTest->nStatus & BLOCK_FAILED_MASK) != 0;
            const bool missing = (pindexTest->nStatus & BLOCK_HAVE_DATA) == 0;
            if (!failed && !missing) continue;

            // Missing data is no verdict on the chain, so only a failed block can move the
            // best-invalid marker.
            if (failed && (pindexBestInvalid == nullptr || pindexNew->nChainWork > pindexBestInvalid->nChainWork)) {
                pindexBestInvalid = pindexNew;
            }
            // Take a branch B-C-D with candidate D. If C failed, D gets the failed-ancestor flag;
            // if C merely lacks data, D is filed under its parent C in mapBlocksUnlinked, so it
            // can still be found through C. Both D and C leave the candidates either way.
            for (CBlockIndex* f = pindexNew; f != pindexTest; f = f->pprev) {
                if (failed) {
                    f->nStatus |= BLOCK_FAILED_ANCESTOR;
                } else {
                    mapBlocksUnlinked.insert(std::make_pair(f->pprev, f));
                }
                candidates.erase(f);
            }
            // The loop above stops short of pindexTest, so it is erased separately. When the
            // candidate itself is the unusable block, this is the only removal, and without it the
            // outer loop would pick the same entry forever.
            candidates.erase(pindexTest);
            usable = false;
            break;
        }
        if (usable) return pindexNew;
    }
}

bool ResetFailureFlags(CChainState& chainstate, CBlockIndex* pindex)
{
    const int height = pindex->nHeight;
    const CBlockIndexWorkComparator less;
    for (const auto& [id, entry] : mapBlockIndex) {
        (void)id;
        // The ancestor test keeps pindex itself and its descendants: only for those is the
        // ancestor at pindex's height pindex.
        if (entry->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) || entry->FindAncestor(height) != pindex) continue;
        entry->nStatus &= ~static_cast<uint32_t>(BLOCK_FAILED_MASK);
        setDirtyIndexEntries.insert(entry);
        // The same validity test can succeed now that the failure bits are gone. A block known
        // only by its header, or one with an unprocessed ancestor, is still kept out of the
        // candidates.
        if (entry->IsValidUpTo(BLOCK_VALID_TRANSACTIONS) && entry->nChainTx != 0 &&
            less(chainActive.Tip(), entry)) {
            chainstate.setBlockIndexCandidates.insert(entry);
        }
        if (entry == pindexBestInvalid) pindexBestInvalid = nullptr;
        chainstate.setFailedBlocks.erase(entry);
    }
    // Ancestors must be cleared as well, or FindMostWorkChain would meet the failed one on its way
    // down and reject the restored branch again.
    for (CBlockIndex* walk = pindex; walk != nullptr; walk = walk->pprev) {
        if ((walk->nStatus & BLOCK_FAILED_MASK) == 0) continue;
        walk->nStatus &= ~static_cast<uint32_t>(BLOCK_FAILED_MASK);
        setDirtyIndexEntries.insert(walk);
        chainstate.setFailedBlocks.erase(walk);
    }
    return true;
}

bool ResetFailureFlags(CBlockIndex* pindex)
{
    // The overload taking a CChainState does not lock, so cs_main is taken here before any index
    // state is touched.
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return ResetFailureFlags(g_chainstate, pindex);
}

bool InvalidateBlock(CValidationState& state, const CChainParams& params, CBlockIndex* pindex)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    return InvalidateBlock(g_chainstate, state, params, pindex);
}

// ---------------------------------------------------------------------------
// ConnectTrace and lock points

void ConnectTrace::BlockConnected(CBlockIndex* pindex, std::shared_ptr<const CBlock> pblock)
{
    // The back element is the open one: conflicts reported by NotifyEntryRemoved collect there
    // until this call assigns them to a block, after which a fresh open element follows.
    assert(!blocksConnected.back().pindex);
    blocksConnected.back().pindex = pindex;
    blocksConnected.back().pblock = std::move(pblock);
    blocksConnected.emplace_back();
}

void ConnectTrace::NotifyEntryRemoved(const CTransactionHandle& tx, MemPoolRemovalReason reason)
{
    assert(!blocksConnected.back().pindex);
    if (reason == MemPoolRemovalReason::Conflict) blocksConnected.back().conflictedTxs->push_back(tx);
}

std::vector<PerBlockConnectTrace>& ConnectTrace::GetBlocksConnected()
{
    // The open element at the back is not a connected block.
    assert(!blocksConnected.back().pindex);
    // Conflicts noted since the last connected block go with the open element. Afterwards the back
    // is a finished block or the vector is empty, so this is called once, after the last
    // BlockConnected.
    blocksConnected.pop_back();
    return blocksConnected;
}

bool LockPointsStillValid(const CSequenceLockPoints* lp)
{
    assert(lp);
    // A null maxInputBlock means the result depends on no particular block. Otherwise it holds
    // only while that block stays in the active chain: a reorganisation that removes it
    // invalidates the lock points.
    if (lp->maxInputBlock != nullptr && !chainActive.Includes(lp->maxInputBlock)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Transaction lookup

bool GetTransaction(const uint256& txid, CTransactionHandle& txOut, const Consensus::Params& params,
                    uint256& blockId, bool allowSlow, const CBlockIndex* pindex)
{
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // When the caller names a block, the pool and the index are skipped and only that block is
    // searched.
    if (pindex == nullptr) {
        if (g_poolHooks.findTx) {
            if (CTransactionHandle inPool = g_poolHooks.findTx(txid)) {
                // A pool hit has no block, so blockId is left as the caller passed it.
                txOut = inPool;
                return true;
            }
        }
        if (fTxIndexEnabled) {
            CTxDiskPos pos;
            // With the index enabled its answer is final: an unknown id returns false without
            // trying the slower coin lookup below.
            if (!pblocktree || !pblocktree->FindTxPosition(txid, pos)) return false;
            CAutoFile file(OpenBlockFile(pos, true), SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
            if (file.IsNull()) return ReportError("%s: OpenBlockFile failed", "GetTransaction");
            CBlockHeader header;
            try {
                file >> header;
                // The offset counts from the end of the block header, so the header has to be read
                // first and the seek made relative to the current position.
                if (std::fseek(file.Get(), static_cast<long>(pos.nTxOffset), SEEK_CUR) != 0) {
                    throw std::runtime_error("fseek failed");
                }
                CTransaction::ReadRefFromFile(file, txOut);
            } catch (const std::exception& e) {
                return ReportError("%s: Deserialize or I/O error - %s", "GetTransaction", e.what());
            }
            blockId = header.GetHash();
            // The index only says where to look; hashing what was read confirms that those bytes
            // are the requested transaction.
            if (txOut->GetHash() != txid) return ReportError("%s: txid mismatch", "GetTransaction");
            return true;
        }
        if (allowSlow && pcoinsTip) {
            // This needs an output that is still unspent. The coin supplies just a height, and the
            // block at that height in the active chain is then searched.
            const CUnspentCoin& coin = FindUnspentByTxid(*pcoinsTip, txid);
            if (!coin.IsSpent()) pindex = chainActive.AtHeight(static_cast<int>(coin.nHeight));
        }
    }
    if (pindex != nullptr) {
        CBlock block;
        if (ReadBlockFromDisk(block, pindex, params)) {
            for (const CTransactionHandle& tx : block.vtx) {
                if (tx->GetHash() == txid) {
                    txOut = tx;
                    blockId = pindex->GetBlockHash();
                    return true;
                }
            }
        }
    }
    return false;
}

// Tying the progress display to the object's lifetime means that every way out of the
// verification, early returns included, reports 100.
CChainVerifier::CChainVerifier() { g_uiSignals.ProgressChanged(TranslateString("Verifying blocks..."), 0, false); }
CChainVerifier::~CChainVerifier() { g_uiSignals.ProgressChanged("", 100, false); }

// ---------------------------------------------------------------------------
// The consistency check of the whole block index

void CChainState::CheckBlockIndex(const Consensus::Params& consensusParams)
{
    if (!fCheckBlockIndex) return;
    std::lock_guard<std::recursive_mutex> lock(cs_main);

    // During a reindex the genesis entry exists before the chain is activated.
    if (chainActive.Height() < 0) {
        assert(mapBlockIndex.size() <= 1);
        return;
    }

    // Entries link only to their parents, so this map from parent to children is what allows a
    // walk downwards from genesis.
    std::multimap<CBlockIndex*, CBlockIndex*> forward;
    for (const auto& [id, entry] : mapBlockIndex) {
        (void)id;
        forward.insert(std::make_pair(entry->pprev, entry));
    }
    assert(forward.size() == mapBlockIndex.size());

    auto rangeGenesis = forward.equal_range(nullptr);
    CBlockIndex* pindex = rangeGenesis.first->second;
    rangeGenesis.first++;
    // Exactly one entry may lack a parent; a second root would mean a detached tree.
    assert(rangeGenesis.first == rangeGenesis.second);

    const CBlockIndexWorkComparator less;
    size_t nNodes = 0;
    int nHeight = 0;
    // Each of these names the block nearest genesis on the current path that has the given defect,
    // or null if there is none. They are set on the way down and cleared when the walk climbs out
    // of that block.
    CBlockIndex* pindexFirstInvalid = nullptr;          // failed-valid
    CBlockIndex* pindexFirstMissing = nullptr;          // no data
    CBlockIndex* pindexFirstNeverProcessed = nullptr;   // nTx == 0
    CBlockIndex* pindexFirstNotTreeValid = nullptr;     // level < 2
    CBlockIndex* pindexFirstNotTransactionsValid = nullptr; // level < 3
    CBlockIndex* pindexFirstNotChainValid = nullptr;    // level < 4
    CBlockIndex* pindexFirstNotScriptsValid = nullptr;  // level < 5
    const auto level = [](const CBlockIndex* p) { return p->nStatus & BLOCK_VALID_MASK; };
    while (pindex != nullptr) {
        nNodes++;
        if (pindexFirstInvalid == nullptr && (pindex->nStatus & BLOCK_FAILED_VALID)) pindexFirstInvalid = pindex;
        if (pindexFirstMissing == nullptr && !(pindex->nStatus & BLOCK_HAVE_DATA)) pindexFirstMissing = pindex;
        if (pindexFirstNeverProcessed == nullptr && pindex->nTx == 0) pindexFirstNeverProcessed = pindex;
        // Genesis is exempt from the level trackers, hence the test for a parent here and in the
        // next three.
        if (pindex->pprev != nullptr && pindexFirstNotTreeValid == nullptr && level(pindex) < BLOCK_VALID_LINKED) {
            pindexFirstNotTreeValid = pindex;
        }
        if (pindex->pprev != nullptr && pindexFirstNotTransactionsValid == nullptr &&
            level(pindex) < BLOCK_VALID_TRANSACTIONS) {
            pindexFirstNotTransactionsValid = pindex;
        }
        if (pindex->pprev != nullptr && pindexFirstNotChainValid == nullptr && level(pindex) < BLOCK_VALID_SPENDS) {
            pindexFirstNotChainValid = pindex;
        }
        if (pindex->pprev != nullptr && pindexFirstNotScriptsValid == nullptr &&
            level(pindex) < BLOCK_VALID_CONNECTED) {
            pindexFirstNotScriptsValid = pindex;
        }

        if (pindex->pprev == nullptr) {
            assert(pindex->GetBlockHash() == consensusParams.hashGenesisBlock);
            assert(pindex == chainActive.Genesis());
        }
        if (pindex->nChainTx == 0) assert(pindex->nSequenceId <= 0);
        // Before any pruning, having data and having been processed mean the same thing. Pruning
        // drops the data but keeps nTx, so afterwards only the implication from data to nTx can be
        // checked.
        if (!fHavePruned) {
            assert(!(pindex->nStatus & BLOCK_HAVE_DATA) == (pindex->nTx == 0));
            assert(pindexFirstMissing == pindexFirstNeverProcessed);
        } else if (pindex->nStatus & BLOCK_HAVE_DATA) {
            assert(pindex->nTx > 0);
        }
        if (pindex->nStatus & BLOCK_HAVE_UNDO_DATA) assert(pindex->nStatus & BLOCK_HAVE_DATA);
        assert(((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_TRANSACTIONS) == (pindex->nTx > 0));
        // nChainTx is set only once the block and all its ancestors were processed: if a parent is
        // known just by its header, a child with 5 transactions still has nChainTx 0.
        assert((pindexFirstNeverProcessed != nullptr) == (pindex->nChainTx == 0));
        assert((pindexFirstNotTransactionsValid != nullptr) == (pindex->nChainTx == 0));
        assert(pindex->nHeight == nHeight);
        assert(pindex->pprev == nullptr || pindex->nChainWork >= pindex->pprev->nChainWork);
        assert(nHeight < 2 || (pindex->pskip && (pindex->pskip->nHeight < nHeight)));
        assert(pindexFirstNotTreeValid == nullptr);
        // A block cannot have reached a level that one of its ancestors, genesis aside, has not.
        if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_SPENDS) assert(pindexFirstNotChainValid == nullptr);
        if ((pindex->nStatus & BLOCK_VALID_MASK) >= BLOCK_VALID_CONNECTED) {
            assert(pindexFirstNotScriptsValid == nullptr);
        }
        // A failure flag needs a failed-valid block on the path. The reverse is not asserted,
        // because FindMostWorkChain marks descendants only when it comes across them.
        if (pindexFirstInvalid == nullptr) assert((pindex->nStatus & BLOCK_FAILED_MASK) == 0);
        if (!less(pindex, chainActive.Tip()) && pindexFirstNeverProcessed == nullptr) {
            // The tip must be a candidate even if pruned ancestors lack data. For other blocks
            // with a failed or incomplete path nothing is asserted, as they may linger until
            // FindMostWorkChain drops them.
            if (pindexFirstInvalid == nullptr && (pindexFirstMissing == nullptr || pindex == chainActive.Tip())) {
                assert(setBlockIndexCandidates.count(pindex));
            }
        } else {
            assert(setBlockIndexCandidates.count(pindex) == 0);
        }

        // Several children can share one parent key, so the range is scanned for this very block.
        auto rangeUnlinked = mapBlocksUnlinked.equal_range(pindex->pprev);
        bool foundInUnlinked = false;
        while (rangeUnlinked.first != rangeUnlinked.second) {
            assert(rangeUnlinked.first->first == pindex->pprev);
            if (rangeUnlinked.first->second == pindex) {
                foundInUnlinked = true;
                break;
            }
            rangeUnlinked.first++;
        }
        // Data that arrived before an ancestor was processed has to be reachable through the
        // unlinked map, unless the path is invalid.
        if (pindex->pprev && (pindex->nStatus & BLOCK_HAVE_DATA) && pindexFirstNeverProcessed != nullptr &&
            pindexFirstInvalid == nullptr) {
            assert(foundInUnlinked);
        }
        if (!(pindex->nStatus & BLOCK_HAVE_DATA)) assert(!foundInUnlinked);
        if (pindexFirstMissing == nullptr) assert(!foundInUnlinked);
        if (pindex->pprev && (pindex->nStatus & BLOCK_HAVE_DATA) && pindexFirstNeverProcessed == nullptr &&
            pindexFirstMissing != nullptr) {
            // Everything on the path was processed once, yet some data is gone, which only pruning
            // can explain.
            assert(fHavePruned);
            // A block at least as good as the tip that is no longer a candidate was dropped for
            // missing data, and FindMostWorkChain files such blocks as unlinked.
            if (!less(pindex, chainActive.Tip()) && setBlockIndexCandidates.count(pindex) == 0) {
                if (pindexFirstInvalid == nullptr) assert(foundInUnlinked);
            }
        }

        // Down to the first child, else up until a next sibling is found.
        auto range = forward.equal_range(pindex);
        if (range.first != range.second) {
            pindex = range.first->second;
            nHeight++;
            continue;
        }
        while (pindex != nullptr) {
            // A defect applies only to the subtree below its block. If A and B are siblings and A
            // failed, B would be judged by A's failure unless the tracker is reset before moving
            // across.
            if (pindex == pindexFirstInvalid) pindexFirstInvalid = nullptr;
            if (pindex == pindexFirstMissing) pindexFirstMissing = nullptr;
            if (pindex == pindexFirstNeverProcessed) pindexFirstNeverProcessed = nullptr;
            if (pindex == pindexFirstNotTreeValid) pindexFirstNotTreeValid = nullptr;
            if (pindex == pindexFirstNotTransactionsValid) pindexFirstNotTransactionsValid = nullptr;
            if (pindex == pindexFirstNotChainValid) pindexFirstNotChainValid = nullptr;
            if (pindex == pindexFirstNotScriptsValid) pindexFirstNotScriptsValid = nullptr;
            CBlockIndex* pindexPar = pindex->pprev;
            auto rangePar = forward.equal_range(pindexPar);
            // Finds this block's place among its siblings, so that the entry after it is the next
            // one to visit.
            while (rangePar.first->second != pindex) {
                assert(rangePar.first != rangePar.second);
                rangePar.first++;
            }
            rangePar.first++;
            if (rangePar.first != rangePar.second) {
                pindex = rangePar.first->second;
                break;
            }
            // No sibling is left, so the walk climbs one level. From genesis this yields null,
            // which ends both loops.
            pindex = pindexPar;
            nHeight--;
        }
    }
    // Entries that cannot be reached from genesis, such as a cycle of parents, would leave the
    // visited count short.
    assert(nNodes == forward.size());
}
