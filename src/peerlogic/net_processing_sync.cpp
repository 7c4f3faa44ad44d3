// Inventory and data requests, header and block synchronisation, and the
// block download bookkeeping of the message processor.
#include <peerlogic/net_processing.h>

#include <coins/coins.h>
#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/timedata.h>
#include <peerlogic/relay_compact.h>
#include <policy/txmempool.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <validation/activation.h>
#include <validation/chainstate.h>
#include <validation/deployments.h>
#include <validation/headers.h>

#include <algorithm>
#include <cassert>

namespace {

using LockMain = std::lock_guard<std::recursive_mutex>;

// Callers use the peer state pointer straight after this check, so a null one has to end here. The
// log entry is written before the assertion so that the reason reaches the log ahead of the abort.
void RequireState(bool ok)
{
    if (!ok) {
        LogMessage("Internal bookkeeping error in net_processing: %s\n", "state != nullptr");
        assert(!"peer state missing");
    }
}

// A zero stop hash means the request has no stop block, so the log shows "end" instead of 64
// zeros.
std::string StopText(const uint256& hash) { return hash.IsZero() ? "end" : hash.HexText(); }

/** Reads a block locator and a stop hash ("getheaders", "getblocks"). */
void ReadLocatorAndStop(CDataStream& vRecv, CBlockLocator& locator, uint256& hashStop)
{
    // The extraction order is the wire order: the locator first, then the stop hash.
    vRecv >> locator >> hashStop;
}

} // namespace

// ---------------------------------------------------------------------------
// Download bookkeeping

bool PeerLogicValidation::MarkBlockInFlight(NodeId id, const uint256& hash, const CBlockIndex* pindex,
                                            BlockRequestList::iterator* pit)
{
    // A request lives in two places that must agree: the peer's blocksInFlight list and
    // mapBlocksInFlight, whose value is the peer id plus an iterator into that list. A hash has at
    // most one entry, so a block is charged to one peer at a time. If this same peer already holds
    // the request, the result is false and pit receives the existing entry.
    CPeerState* state = FindPeerState(id);
    RequireState(state != nullptr);

    auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight != mapBlocksInFlight.end() && itInFlight->second.first == id) {
        if (pit) *pit = itInFlight->second.second;
        return false;
    }
    // Takes the request away from another peer that may hold it. Without this, the old peer's list
    // and counters would keep an entry that the map no longer points to.
    MarkBlockReceived(hash);

    CBlockRequest request;
    request.hash = hash;
    request.pindex = pindex;
    // Kept with the request because MarkBlockReceived must later undo exactly what is counted
    // here. A null pindex leaves the request out of the validated counts.
    request.fHeadersValidated = pindex != nullptr;
    // A partial block is created just for callers that want the list entry back; other requests
    // carry none.
    if (pit) request.pPartial = NewPartialBlock(m_mempool);
    auto it = state->blocksInFlight.insert(state->blocksInFlight.end(), std::move(request));
    ++state->nInFlight;
    state->nInFlightValidHeaders += it->fHeadersValidated ? 1 : 0;
    // The clock starts when the list goes from empty to one entry. Further requests do not restart
    // it.
    if (state->nInFlight == 1) state->nDownloadStart = NowMicros();
    // This counts peers, not blocks: three validated requests to one peer raise
    // nInFlightValidHeaders to 3 but this total by 1. The pindex test matters because adding an
    // unvalidated request while the peer's count stands at 1 must not count the peer twice.
    if (state->nInFlightValidHeaders == 1 && pindex != nullptr) ++nPeersWithValidatedDownloads;
    mapBlocksInFlight[hash] = std::make_pair(id, it);
    if (pit) *pit = it;
    return true;
}

bool PeerLogicValidation::MarkBlockReceived(const uint256& hash)
{
    // Removes the request whichever peer holds it, and reverses the counting done by
    // MarkBlockInFlight. True means the block had been asked for, which ProcessBlockMessage uses
    // as its force flag; false means nothing was changed.
    auto itInFlight = mapBlocksInFlight.find(hash);
    if (itInFlight == mapBlocksInFlight.end()) return false;
    CPeerState* state = FindPeerState(itInFlight->second.first);
    RequireState(state != nullptr);
    BlockRequestList::iterator it = itInFlight->second.second;
    state->nInFlightValidHeaders -= it->fHeadersValidated ? 1 : 0;
    if (state->nInFlightValidHeaders == 0 && it->fHeadersValidated) --nPeersWithValidatedDownloads;
    // When the front request goes, the next one becomes the front and its time starts now;
    // removing a later entry leaves the clock alone. The maximum keeps the start from moving
    // backwards. This has to come before the erase, which invalidates the iterator.
    if (it == state->blocksInFlight.begin()) state->nDownloadStart = std::max(state->nDownloadStart, NowMicros());
    state->blocksInFlight.erase(it);
    --state->nInFlight;
    // Any removal clears the stall time, including one made because the block is being reassigned
    // to another peer.
    state->nStallStart = 0;
    mapBlocksInFlight.erase(itInFlight);
    return true;
}

void PeerLogicValidation::RefreshPeerBestBlock(NodeId id)
{
    // Retries the last announced hash that had no usable index entry. Once an entry with work
    // exists the hash is cleared, even if its work is too low to replace pindexPeerBest.
    CPeerState* state = FindPeerState(id);
    RequireState(state != nullptr);
    if (state->hashPeerBestUnknown.IsZero()) return;
    const CBlockIndex* entry = LookupBlockIndex(state->hashPeerBestUnknown);
    if (entry != nullptr && entry->nChainWork > 0) {
        // With equal work the later announcement wins.
        if (state->pindexPeerBest == nullptr || entry->nChainWork >= state->pindexPeerBest->nChainWork) {
            state->pindexPeerBest = entry;
        }
        state->hashPeerBestUnknown.SetZero();
    }
}

void PeerLogicValidation::RecordPeerBlockAvailability(NodeId id, const uint256& hash)
{
    CPeerState* state = FindPeerState(id);
    RequireState(state != nullptr);
    // The older unknown hash is resolved first, because the else branch below may overwrite it and
    // just one such hash is remembered per peer.
    RefreshPeerBestBlock(id);
    const CBlockIndex* entry = LookupBlockIndex(hash);
    if (entry != nullptr && entry->nChainWork > 0) {
        if (state->pindexPeerBest == nullptr || entry->nChainWork >= state->pindexPeerBest->nChainWork) {
            state->pindexPeerBest = entry;
        }
    } else {
        state->hashPeerBestUnknown = hash;
    }
}

bool PeerLogicValidation::PeerKnowsHeader(const CPeerState& state, const CBlockIndex* pindex) const
{
    // A peer that has a header also has its ancestors, so it is enough that pindex lies on the
    // chain below a known header. With a best block at height 105 and pindex at 100, the block's
    // ancestor at height 100 must be pindex itself.
    if (state.pindexPeerBest && pindex == state.pindexPeerBest->FindAncestor(pindex->nHeight)) return true;
    if (state.pindexLastHeaderSent && pindex == state.pindexLastHeaderSent->FindAncestor(pindex->nHeight)) return true;
    return false;
}

bool PeerLogicValidation::TipAllowsDirectFetch(const Consensus::Params& params) const
{
    // The tip is recent enough if it is younger than twenty block intervals: with a spacing of 600
    // seconds that is 12000 seconds, or 3 hours 20 minutes. Without a tip the answer is false.
    const CBlockIndex* tip = chainActive.Tip();
    return tip != nullptr && tip->GetBlockTime() > GetNetworkAdjustedTime() - params.nTargetSpacing * 20;
}

bool PeerLogicValidation::IsBlockRequestServable(const CBlockIndex* pindex, const Consensus::Params& params) const
{
    // Blocks of the active chain may be requested at any age; the limits below apply to side
    // branches.
    if (chainActive.Includes(pindex)) return true;
    static constexpr int64_t STALE_BLOCK_AGE = 30 * 24 * 60 * 60;
    // A side-branch block must have been fully connected once and lie within 30 days of the best
    // header, measured twice: by timestamps and by the time its missing work would take. The
    // second measure is needed because a miner has some freedom in choosing a timestamp.
    return pindex->IsValidUpTo(BLOCK_VALID_CONNECTED) && pindexBestKnownHeader != nullptr &&
           pindexBestKnownHeader->GetBlockTime() - pindex->GetBlockTime() < STALE_BLOCK_AGE &&
           BlockProofEquivalentTime(*pindexBestKnownHeader, *pindex, *pindexBestKnownHeader, params) <
               STALE_BLOCK_AGE;
}

uint32_t PeerLogicValidation::PeerWitnessFetchFlag(const CNode* pnode) const
{
    const CPeerState* state = FindPeerState(pnode->GetId());
    return (state && state->fWitnessCapable) ? INV_WITNESS_FLAG : 0;
}

uint32_t PeerLogicValidation::BlockFetchFlags(const CNode* pnode) const
{
    // Witness data is requested only if this node offers the witness service to the peer and the
    // peer can deliver it. Otherwise the result is 0 and the plain inventory type is used.
    return (pnode->GetServicesToPeer() & NODE_WITNESS_DATA) ? PeerWitnessFetchFlag(pnode) : 0;
}

void PeerLogicValidation::ChooseBlocksToDownload(NodeId id, int count, std::vector<const CBlockIndex*>& blocks,
                                                 NodeId& staller, const Consensus::Params& params)
{
    // Appends up to count blocks that the peer's chain has and this node lacks, lowest height
    // first. The staller argument is written just in the one case where the download window blocks
    // all progress, so the caller must set it beforehand.
    CPeerState* state = FindPeerState(id);
    RequireState(state != nullptr);
    if (count <= 0) return;
    blocks.reserve(blocks.size() + count);
    RefreshPeerBestBlock(id);
    const CBlockIndex* tip = chainActive.Tip();
    // Nothing is fetched from a peer whose best chain has less work than the active tip or than
    // the required minimum. Equal work passes.
    if (state->pindexPeerBest == nullptr || tip == nullptr || state->pindexPeerBest->nChainWork < tip->nChainWork ||
        state->pindexPeerBest->nChainWork < nMinimumChainWork) {
        return;
    }
    // The first guess is the active block at the lower of the two heights: a peer best of 500 and
    // a tip of 450 start at 450. The result is stored in the peer state, so later calls resume
    // from it and do not search from scratch.
    if (state->pindexCommonAncestor == nullptr) {
        state->pindexCommonAncestor =
            chainActive.AtHeight(std::min(state->pindexPeerBest->nHeight, chainActive.Height()));
        if (state->pindexCommonAncestor == nullptr) return;
    }
    // Repeated on each call because the peer may have moved to another branch since the last one.
    state->pindexCommonAncestor = FindLastCommonAncestor(state->pindexCommonAncestor, state->pindexPeerBest);
    if (state->pindexCommonAncestor == state->pindexPeerBest) return;

    std::vector<const CBlockIndex*> vToFetch;
    const CBlockIndex* pindexWalk = state->pindexCommonAncestor;
    // With an ancestor at 1000 and a window of, say, 1024, the window ends at 2024 and the walk
    // may reach 2025. That one extra height is never requested; it serves to detect that the
    // window, and not the peer's chain, is what stops the download.
    const int nWindowEnd = state->pindexCommonAncestor->nHeight + BLOCK_DOWNLOAD_WINDOW;
    const int nMaxHeight = std::min<int>(state->pindexPeerBest->nHeight, nWindowEnd + 1);
    NodeId waitingfor = -1;
    const size_t wanted = static_cast<size_t>(count);
    size_t chosen = 0;
    while (pindexWalk->nHeight < nMaxHeight) {
        // Batches cover at least 128 heights unless fewer remain, because many entries may be
        // skipped as held or in flight. With a count of 16 and 50 heights left, the batch is 50.
        const int nToFetch =
            std::min(nMaxHeight - pindexWalk->nHeight, std::max<int>(count - static_cast<int>(chosen), 128));
        vToFetch.resize(nToFetch);
        // Index entries link backwards only, so the walk jumps to the top of the batch and fills
        // the vector down through pprev. The loop below can then run in ascending height.
        pindexWalk = state->pindexPeerBest->FindAncestor(pindexWalk->nHeight + nToFetch);
        vToFetch[nToFetch - 1] = pindexWalk;
        for (int i = nToFetch - 1; i > 0; --i) vToFetch[i - 1] = vToFetch[i]->pprev;

        for (const CBlockIndex* pindex : vToFetch) {
            // Descendants of an invalid block are of no use either, so the whole search ends here.
            if (!pindex->IsValidUpTo(BLOCK_VALID_LINKED)) return;
            // This peer cannot supply witness data, and once segwit applies to one block it
            // applies to those above it, so going on would find nothing to request.
            if (!state->fWitnessCapable && IsSegwitActiveAfter(pindex->pprev, params)) return;
            if ((pindex->nStatus & BLOCK_HAVE_DATA) || chainActive.Includes(pindex)) {
                // A non-zero nChainTx means the transactions of this block and its ancestors are
                // all present, so the stored ancestor may advance and later calls skip this
                // stretch. The window of the current call stays as computed.
                if (pindex->nChainTx != 0) state->pindexCommonAncestor = pindex;
                continue;
            }
            auto inFlight = mapBlocksInFlight.find(pindex->GetBlockHash());
            if (inFlight == mapBlocksInFlight.end()) {
                // A fetchable block beyond the window was reached. If nothing was chosen, all the
                // blocks inside are held or in flight, and the peer owing the lowest outstanding
                // one is named as staller, unless that is the peer being asked.
                if (pindex->nHeight > nWindowEnd) {
                    if (chosen == 0 && waitingfor != id) staller = waitingfor;
                    return;
                }
                blocks.push_back(pindex);
                if (++chosen == wanted) return;
            } else if (waitingfor == -1) {
                // Just the first in-flight block matters, since the lowest gap is what keeps the
                // window from advancing.
                waitingfor = inFlight->second.first;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Inventory

bool PeerLogicValidation::HaveInventory(const CInv& inv)
{
    // True means there is no reason to request the item. The call is not a pure query: for
    // transactions it may reset the filter of recent rejects.
    switch (inv.type) {
    case INV_TX:
    case INV_TX | INV_WITNESS_FLAG: {
        const CBlockIndex* tip = chainActive.Tip();
        const uint256 tipHash = tip ? tip->GetBlockHash() : uint256();
        // A transaction refused at one tip can become valid at another, so rejections are
        // remembered only while the tip stays the same.
        if (tipHash != hashRecentRejectsTip) {
            hashRecentRejectsTip = tipHash;
            if (recentRejects) recentRejects->Reset();
        }
        {
            std::lock_guard<std::recursive_mutex> l(cs_orphans);
            if (mapOrphanPool.count(inv.hashItem)) return true;
        }
        if (recentRejects && recentRejects->ContainsHash(inv.hashItem)) return true;
        if (m_mempool && m_mempool->Exists(inv.hashItem)) return true;
        // Looks just at cached outputs 0 and 1, which avoids a disk read. A confirmed transaction
        // can therefore be missed, at the cost of an unneeded request.
        if (pcoinsTip &&
            (pcoinsTip->IsCoinCached(COutPoint(inv.hashItem, 0)) || pcoinsTip->IsCoinCached(COutPoint(inv.hashItem, 1))))
            return true;
        return false;
    }
    case INV_BLOCK:
    case INV_BLOCK | INV_WITNESS_FLAG:
        // A known header is enough, even if the block data is not stored yet.
        return LookupBlockIndex(inv.hashItem) != nullptr;
    default:
        // Types not handled above count as present, so an inv for them leads to no request.
        return true;
    }
}

bool PeerLogicValidation::ProcessInvMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman,
                                            std::atomic<bool>& interrupt)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_SZ) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        static LogRateLimiter lines;
        return ReportErrorRateLimited(lines, "message inv size() = %u", vInv.size());
    }
    bool fBlocksOnly = !g_relayTransactions;
    // A whitelisted peer may announce transactions even when relay is off, unless -whitelistrelay
    // is disabled.
    if (pfrom->fWhitelistedPeer && g_argStore.GetFlagArg("-whitelistrelay", true)) fBlocksOnly = false;

    LockMain lock(cs_main);
    const uint32_t nFetchFlags = BlockFetchFlags(pfrom);
    for (CInv& inv : vInv) {
        if (interrupt) return true;
        const bool fAlreadyHave = HaveInventory(inv);
        LogCategoryMessage(LogCategory::Net, "got inv: %s  %s peer=%d\n", inv.ToString(),
                           fAlreadyHave ? "have" : "new", pfrom->GetId());
        // Added after the lookup so that the request scheduled further down asks for the witness
        // form when the peer supports it.
        if (inv.type == INV_TX) inv.type |= nFetchFlags;
        if (inv.type == INV_BLOCK) {
            RecordPeerBlockAvailability(pfrom->GetId(), inv.hashItem);
            // An announced block is not requested directly. Headers up to it are requested first,
            // so that its place in the chain and its work are known before the data is downloaded;
            // ProcessReceivedHeaders may then fetch the block.
            if (!fAlreadyHave && !fImporting && !fReindexing && !mapBlocksInFlight.count(inv.hashItem)) {
                SendNetMessage(connman, pfrom,
                               MakeGetHeadersMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()),
                                                     chainActive.BuildLocator(pindexBestKnownHeader), inv.hashItem));
                LogCategoryMessage(LogCategory::Net, "getheaders (%d) %s to peer=%d\n",
                                   pindexBestKnownHeader ? pindexBestKnownHeader->nHeight : -1,
                                   inv.hashItem.HexText(), pfrom->GetId());
            }
        } else {
            pfrom->MarkInventoryKnown(inv);
            if (fBlocksOnly) {
                LogCategoryMessage(LogCategory::Net, "transaction (%s) inv sent in violation of protocol peer=%d\n",
                                   inv.hashItem.HexText(), pfrom->GetId());
            } else if (!fAlreadyHave && !fImporting && !fReindexing && !InInitialBlockDownload()) {
                pfrom->ScheduleInvRequest(inv);
            }
        }
    }
    return true;
}

bool PeerLogicValidation::ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                CConnman* connman, std::atomic<bool>& interrupt)
{
    std::vector<CInv> vInv;
    vRecv >> vInv;
    if (vInv.size() > MAX_INV_SZ) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        static LogRateLimiter lines;
        return ReportErrorRateLimited(lines, "message getdata size() = %u", vInv.size());
    }
    LogCategoryMessage(LogCategory::Net, "received getdata (%u invsz) peer=%d\n", vInv.size(), pfrom->GetId());
    if (!vInv.empty()) {
        LogCategoryMessage(LogCategory::Net, "received getdata for: %s peer=%d\n", vInv[0].ToString(),
                           pfrom->GetId());
    }
    // New entries go behind any left from earlier messages, because one call of
    // AnswerGetDataRequests may not empty the queue.
    pfrom->vPendingGetData.insert(pfrom->vPendingGetData.end(), vInv.begin(), vInv.end());
    AnswerGetDataRequests(pfrom, params.GetConsensus(), connman, interrupt);
    return true;
}

void PeerLogicValidation::AnswerGetDataRequests(CNode* pfrom, const Consensus::Params& params, CConnman* connman,
                                                std::atomic<bool>& interrupt)
{
    // One call answers the run of transactions at the front and then at most one entry of another
    // type. From a queue of tx, tx, block, tx it handles the first three and leaves the last for a
    // later call.
    std::deque<CInv>::iterator it = pfrom->vPendingGetData.begin();
    std::vector<CInv> vNotFound;
    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    {
        LockMain lock(cs_main);
        while (it != pfrom->vPendingGetData.end() && (it->type & ~INV_WITNESS_FLAG) == INV_TX) {
            if (interrupt) return;
            // Tested before the iterator advances, so the entry stays queued until the peer can
            // take more data.
            if (pfrom->fSendPaused) break;
            const CInv inv = *it++;
            const int flags = inv.type == INV_TX ? TX_NO_WITNESS_FLAG : 0;
            auto relayed = mapRecentRelay.find(inv.hashItem);
            if (relayed != mapRecentRelay.end()) {
                SendNetMessage(connman, pfrom, maker.Make(flags, NetMsgType::TX, *relayed->second));
                continue;
            }
            // The pool is consulted only for a peer that sent a mempool request, and only for
            // transactions that entered no later than that request. A newer one that is not in
            // mapRecentRelay is reported as not found, so its presence is not revealed early.
            if (pfrom->nLastMempoolReqTime != 0 && m_mempool) {
                const PoolTxInfo info = m_mempool->EntryInfo(inv.hashItem);
                if (info.tx && info.entryTime <= pfrom->nLastMempoolReqTime) {
                    SendNetMessage(connman, pfrom, maker.Make(flags, NetMsgType::TX, *info.tx));
                    continue;
                }
            }
            vNotFound.push_back(inv);
        }
    }

    // This part runs after cs_main is released, since ProcessGetBlockData may activate the best
    // chain before taking the lock itself.
    if (it != pfrom->vPendingGetData.end() && !pfrom->fSendPaused) {
        const CInv inv = *it;
        if (inv.type == INV_BLOCK || inv.type == INV_FILTERED_BLOCK || inv.type == INV_COMPACT_BLOCK ||
            inv.type == (INV_BLOCK | INV_WITNESS_FLAG)) {
            ++it;
            ProcessGetBlockData(pfrom, params, inv, connman);
        } else if ((inv.type & ~INV_WITNESS_FLAG) != INV_TX) {
            // An entry of no type this node serves would block every request
            // and message behind it: drop it.
            LogCategoryMessage(LogCategory::Net, "dropping getdata entry of unknown type %s peer=%d\n",
                               inv.ToString(), pfrom->GetId());
            ++it;
        }
    }
    // The iterator must survive until here, so nothing called above may insert into this deque: an
    // insertion would invalidate it.
    pfrom->vPendingGetData.erase(pfrom->vPendingGetData.begin(), it);

    // The notfound reply covers transactions only. A block that cannot be served gets no such
    // answer.
    if (!vNotFound.empty()) SendNetMessage(connman, pfrom, MakeInvListMessage(maker, NetMsgType::NOTFOUND, vNotFound));
}

void PeerLogicValidation::ProcessGetBlockData(CNode* pfrom, const Consensus::Params& params, const CInv& inv,
                                              CConnman* connman)
{
    // Holding a shared pointer keeps the block alive even if another thread replaces recentBlock
    // after the short lock ends.
    std::shared_ptr<const CBlock> cachedBlock;
    {
        std::lock_guard<std::recursive_mutex> l(cs_recentBlock);
        cachedBlock = recentBlock;
    }
    bool needActivate = false;
    {
        LockMain lock(cs_main);
        const CBlockIndex* entry = LookupBlockIndex(inv.hashItem);
        if (entry && entry->nChainTx != 0 && !(entry->nStatus & BLOCK_FAILED_MASK)) {
            const uint32_t level = entry->nStatus & BLOCK_VALID_MASK;
            // The block's data is complete but it has not been fully connected. Activation is
            // tried first, so that the check for servable blocks below sees its final status.
            needActivate = level >= BLOCK_VALID_LINKED && level <= BLOCK_VALID_SPENDS;
        }
    }
    if (needActivate) {
        CValidationState dummy;
        (void)ActivateBestChain(dummy, GetGlobalChainParams(), cachedBlock);
    }

    LockMain lock(cs_main);
    // Looked up again because cs_main was released in between and activation may have changed the
    // chain.
    const CBlockIndex* pindex = LookupBlockIndex(inv.hashItem);
    if (pindex == nullptr) return;
    if (!IsBlockRequestServable(pindex, params)) {
        LogCategoryMessage(LogCategory::Net,
                           "%s: ignoring request from peer=%i for old block that isn't in the main chain\n",
                           "ProcessGetBlockData", pfrom->GetId());
        return;
    }
    static constexpr int64_t HISTORICAL_BLOCK_AGE = 7 * 24 * 60 * 60;
    // Once the upload target is reached, a peer is dropped for requesting a filtered block, or one
    // more than seven days older than the best header. A two-day-old plain block is still served,
    // and whitelisted peers are exempt.
    if (connman->IsUploadTargetReached(true) && !pfrom->fWhitelistedPeer &&
        ((pindexBestKnownHeader != nullptr &&
          pindexBestKnownHeader->GetBlockTime() - pindex->GetBlockTime() > HISTORICAL_BLOCK_AGE) ||
         inv.type == INV_FILTERED_BLOCK)) {
        LogCategoryMessage(LogCategory::Net, "historical block serving limit reached, disconnect peer=%d\n",
                           pfrom->GetId());
        pfrom->fMarkedForDisconnect = true;
        return;
    }
    // The two extra blocks leave room for tips that differ slightly. With a tip at 1000, block 710
    // is 290 deep and still served, while 709 is 291 deep and ends the connection.
    static constexpr int LIMITED_BLOCK_DEPTH = 288 + 2;
    const uint64_t services = pfrom->GetServicesToPeer();
    if (!pfrom->fWhitelistedPeer && (services & NODE_NETWORK_LIMITED) && !(services & NODE_NETWORK) &&
        chainActive.Tip() && chainActive.Tip()->nHeight - pindex->nHeight > LIMITED_BLOCK_DEPTH) {
        LogCategoryMessage(LogCategory::Net,
                           "Ignore block request below NODE_NETWORK_LIMITED threshold from peer=%d\n",
                           pfrom->GetId());
        pfrom->fMarkedForDisconnect = true;
        return;
    }
    if (!(pindex->nStatus & BLOCK_HAVE_DATA)) return;

    std::shared_ptr<const CBlock> block;
    // The hash must be compared because recentBlock may be a different block; a match saves a disk
    // read.
    if (cachedBlock && cachedBlock->GetHash() == pindex->GetBlockHash()) {
        block = cachedBlock;
    } else {
        auto read = std::make_shared<CBlock>();
        if (!ReadBlockFromDisk(*read, pindex, params)) {
            // A stored block that cannot be read is the storage's fault, not the
            // peer's: drop this request and keep serving.
            // A peer can ask for it again and again: the line is bounded.
            static LogRateLimiter unreadableLines;
            LogMessageRateLimited(unreadableLines, "%s: cannot read block %s from disk for peer=%d; request dropped\n",
                                  "ProcessGetBlockData", pindex->GetBlockHash().HexText(), pfrom->GetId());
            return;
        }
        block = read;
    }

    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    if (inv.type == INV_BLOCK) {
        SendNetMessage(connman, pfrom, MakeBlockMessage(maker, TX_NO_WITNESS_FLAG, *block));
    } else if (inv.type == (INV_BLOCK | INV_WITNESS_FLAG)) {
        SendNetMessage(connman, pfrom, MakeBlockMessage(maker, 0, *block));
    } else if (inv.type == INV_FILTERED_BLOCK) {
        ServeFilteredBlock(pfrom, *block);
    } else if (inv.type == INV_COMPACT_BLOCK) {
        ServeCompactBlock(pfrom, pindex, block, params);
    }

    // The peer has now requested the last block of a getblocks reply that was cut at its limit.
    // Announcing the tip tells it that more blocks follow, so it can ask again. Clearing the hash
    // makes this happen once per cut reply.
    if (inv.hashItem == pfrom->hashContinueAfter) {
        std::vector<CInv> vInv(1, CInv(INV_BLOCK, chainActive.Tip()->GetBlockHash()));
        SendNetMessage(connman, pfrom, MakeInvListMessage(maker, NetMsgType::INV, vInv));
        pfrom->hashContinueAfter.SetZero();
    }
}

// ---------------------------------------------------------------------------
// Headers and blocks

bool PeerLogicValidation::ProcessGetHeadersMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                   CConnman* connman)
{
    CBlockLocator locator;
    uint256 hashStop;
    ReadLocatorAndStop(vRecv, locator, hashStop);

    LockMain lock(cs_main);
    if (InInitialBlockDownload() && !pfrom->fWhitelistedPeer) {
        LogCategoryMessage(LogCategory::Net,
                           "Ignoring getheaders from peer=%d because node is in initial block download\n",
                           pfrom->GetId());
        return true;
    }
    CPeerState* state = FindPeerState(pfrom->GetId());
    const CBlockIndex* pindex = nullptr;
    // An empty locator asks for the single header named by the stop hash, which may be on a side
    // branch. The loop below ends after that one header because its hash matches at once.
    if (locator.IsNull()) {
        pindex = LookupBlockIndex(hashStop);
        if (pindex == nullptr) return true;
        if (!IsBlockRequestServable(pindex, params.GetConsensus())) {
            LogCategoryMessage(LogCategory::Net,
                               "%s: ignoring request from peer=%i for old block header that isn't in the main chain\n",
                               "ProcessMessage", pfrom->GetId());
            return true;
        }
    } else {
        pindex = FindLocatorForkInActiveChain(chainActive, locator);
        // Starts one above the last shared block. If that block is the tip there is no next one,
        // the loop adds nothing, and an empty headers message is sent.
        if (pindex) pindex = chainActive.AtHeight(pindex->nHeight + 1);
    }

    // Full block objects without transactions are used because the headers message carries a
    // transaction count after each header; ProcessHeadersMessage reads that count on the receiving
    // side.
    std::vector<CBlock> vHeaders;
    LogCategoryMessage(LogCategory::Net, "getheaders %d to %s from peer=%d\n", pindex ? pindex->nHeight : -1,
                       StopText(hashStop), pfrom->GetId());
    const CBlockIndex* stoppedAt = nullptr;
    for (; pindex; pindex = chainActive.Includes(pindex) ? chainActive.AtHeight(pindex->nHeight + 1) : nullptr) {
        vHeaders.emplace_back(pindex->BuildHeader());
        if (vHeaders.size() >= MAX_HEADERS_RESULTS || pindex->GetBlockHash() == hashStop) {
            stoppedAt = pindex;
            break;
        }
    }
    // Walking off the tip means the peer now has every header up to it.
    if (state) state->pindexLastHeaderSent = stoppedAt ? stoppedAt : chainActive.Tip();
    SendNetMessage(connman, pfrom, MakeHeadersMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()), vHeaders));
    return true;
}

bool PeerLogicValidation::ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params)
{
    CBlockLocator locator;
    uint256 hashStop;
    ReadLocatorAndStop(vRecv, locator, hashStop);

    std::shared_ptr<const CBlock> cached;
    {
        std::lock_guard<std::recursive_mutex> l(cs_recentBlock);
        cached = recentBlock;
    }
    {
        // Connects pending blocks first so that the list built below reaches the newest possible
        // tip.
        CValidationState dummy;
        (void)ActivateBestChain(dummy, GetGlobalChainParams(), cached);
    }

    LockMain lock(cs_main);
    const CBlockIndex* pindex = FindLocatorForkInActiveChain(chainActive, locator);
    if (pindex) pindex = chainActive.AtHeight(pindex->nHeight + 1);
    int nLimit = MAX_GETBLOCKS_RESULTS;
    LogCategoryMessage(LogCategory::Net, "getblocks %d to %s limit %d from peer=%d\n", pindex ? pindex->nHeight : -1,
                       StopText(hashStop), nLimit, pfrom->GetId());
    const int64_t spacing = params.GetConsensus().nTargetSpacing;
    // Keeps about an hour of margin, so that an announced block is not pruned before the peer
    // fetches it. With 600-second spacing the depth is 288 - 6 = 282, and with a tip at 1000 the
    // walk stops at heights of 718 or below. The fallback to 1 prevents a division by zero.
    const int nPrunedDepth = 288 - static_cast<int>(3600 / (spacing > 0 ? spacing : 1));
    for (; pindex; pindex = chainActive.AtHeight(pindex->nHeight + 1)) {
        // The stop block itself is not announced.
        if (pindex->GetBlockHash() == hashStop) {
            LogCategoryMessage(LogCategory::Net, "  getblocks stopping at %d %s\n", pindex->nHeight,
                               pindex->GetBlockHash().HexText());
            break;
        }
        if (fPruneMode && (!(pindex->nStatus & BLOCK_HAVE_DATA) ||
                            pindex->nHeight <= chainActive.Tip()->nHeight - nPrunedDepth)) {
            LogCategoryMessage(LogCategory::Net, " getblocks stopping, pruned or too old block at %d %s\n",
                               pindex->nHeight, pindex->GetBlockHash().HexText());
            break;
        }
        pfrom->QueueInventory(CInv(INV_BLOCK, pindex->GetBlockHash()));
        if (--nLimit <= 0) {
            LogCategoryMessage(LogCategory::Net, "  getblocks stopping at limit %d %s\n", pindex->nHeight,
                               pindex->GetBlockHash().HexText());
            // Remembers where the reply was cut; ProcessGetBlockData reacts when the peer requests
            // this block.
            pfrom->hashContinueAfter = pindex->GetBlockHash();
            break;
        }
    }
    return true;
}

bool PeerLogicValidation::ProcessHeadersMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                                CConnman* connman)
{
    const uint64_t nCount = ReadCompactSize(vRecv);
    // Checked before the vector is resized, so a peer's count cannot cause an oversized
    // allocation.
    if (nCount > MAX_HEADERS_RESULTS) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        static LogRateLimiter lines;
        return ReportErrorRateLimited(lines, "headers message size = %u", nCount);
    }
    std::vector<CBlockHeader> headers;
    headers.resize(nCount);
    for (CBlockHeader& header : headers) {
        vRecv >> header;
        (void)ReadCompactSize(vRecv); // the transaction count: always 0, ignored
    }
    // Applies just to outbound peers the node chose itself; inbound and manually added peers are
    // not dropped for repeating a known invalid header.
    const bool punish = !pfrom->fInbound && !pfrom->fManualConnection;
    return ProcessReceivedHeaders(pfrom, connman, headers, params, punish);
}

bool PeerLogicValidation::ProcessReceivedHeaders(CNode* pfrom, CConnman* connman,
                                                 const std::vector<CBlockHeader>& headers,
                                                 const CChainParams& params, bool punishDuplicateInvalid)
{
    // The work has three stages: check that the batch connects under cs_main, accept it without
    // the lock, then lock again to update the peer and request blocks. An empty batch ends here
    // and leaves the counter of unconnecting headers as it was.
    if (headers.empty()) return true;
    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    const NodeId id = pfrom->GetId();
    bool fNewLast = false;
    {
        LockMain lock(cs_main);
        CPeerState* state = FindPeerState(id);
        RequireState(state != nullptr);
        // A short batch with an unknown parent is treated as an announcement that ran ahead of
        // this node. The gap is requested instead of refusing the batch; larger batches continue
        // to normal acceptance.
        if (LookupBlockIndex(headers[0].hashPrevBlock) == nullptr && headers.size() < MAX_BLOCKS_TO_ANNOUNCE) {
            ++state->nUnconnectingHeaders;
            SendNetMessage(connman, pfrom,
                           MakeGetHeadersMessage(maker, chainActive.BuildLocator(pindexBestKnownHeader), uint256()));
            LogCategoryMessage(LogCategory::Net,
                               "received header %s: missing prev block %s, sending getheaders (%d) to end (peer=%d, "
                               "nUnconnectingHeaders=%d)\n",
                               headers[0].GetHash().HexText(), headers[0].hashPrevBlock.HexText(),
                               pindexBestKnownHeader ? pindexBestKnownHeader->nHeight : -1, id,
                               state->nUnconnectingHeaders);
            // The last header is normally not indexed yet, so its hash is remembered and resolved
            // by RefreshPeerBestBlock once the gap has been filled.
            RecordPeerBlockAvailability(id, headers.back().GetHash());
            // The penalty falls on multiples of the limit: if that were 10, on the 10th, 20th and
            // 30th batch in a row. A batch that passes acceptance resets the count.
            if (state->nUnconnectingHeaders % MAX_UNCONNECTING_HEADERS == 0) Misbehaving(id, 20);
            return true;
        }
        uint256 hashLast;
        for (const CBlockHeader& header : headers) {
            // The zero hash marks the first header, whose parent is not compared here.
            if (!hashLast.IsZero() && header.hashPrevBlock != hashLast) {
                Misbehaving(id, 20);
                static LogRateLimiter lines;
                return ReportErrorRateLimited(lines, "non-continuous headers sequence");
            }
            hashLast = header.GetHash();
        }
        // Must be read before acceptance, which adds the headers to the index and would make the
        // last one look already known.
        fNewLast = LookupBlockIndex(hashLast) == nullptr;
    }

    // The batch acceptance hashes the proofs of work without cs_main.
    CValidationState state;
    const CBlockIndex* pindexLast = nullptr;
    CBlockHeader firstInvalid;
    if (!AcceptHeaderBatch(headers, state, params, &pindexLast, &firstInvalid)) {
        int nDoS = 0;
        if (state.IsInvalid(nDoS)) {
            LockMain lock(cs_main);
            if (nDoS > 0) Misbehaving(id, nDoS);
            // This disconnects a peer that builds on a header already in the index and refused,
            // even when the score nDoS is zero.
            if (punishDuplicateInvalid && LookupBlockIndex(firstInvalid.GetHash()) != nullptr) {
                pfrom->fMarkedForDisconnect = true;
            }
            static LogRateLimiter lines;
            return ReportErrorRateLimited(lines, "invalid header received");
        }
    }

    LockMain lock(cs_main);
    // Fetched again because cs_main was released during acceptance, so the pointer from the first
    // stage may be out of date.
    CPeerState* nodestate = FindPeerState(id);
    RequireState(nodestate != nullptr);
    if (nodestate->nUnconnectingHeaders > 0) {
        LogCategoryMessage(LogCategory::Net, "peer=%d: resetting nUnconnectingHeaders (%d -> 0)\n", id,
                           nodestate->nUnconnectingHeaders);
    }
    nodestate->nUnconnectingHeaders = 0;
    if (pindexLast == nullptr) return true; // a batch neither accepted nor refused leaves nothing to follow
    RecordPeerBlockAvailability(id, pindexLast->GetBlockHash());
    const CBlockIndex* tip = chainActive.Tip();
    // The announcement time moves only for a header that was new and has more work than the tip;
    // repeated or weaker headers do not refresh it.
    if (fNewLast && tip && pindexLast->nChainWork > tip->nChainWork) {
        nodestate->m_last_announce_time = CurrentTimeSeconds();
    }

    // A full message suggests that the peer has more, so the next request continues from its last
    // header. If the chain happened to end exactly there, the reply is empty and is accepted
    // without effect.
    if (headers.size() == MAX_HEADERS_RESULTS) {
        LogCategoryMessage(LogCategory::Net, "more getheaders (%d) to end to peer=%d (startheight:%d)\n",
                           pindexLast->nHeight, id, pfrom->nPeerStartHeight.load());
        SendNetMessage(connman, pfrom, MakeGetHeadersMessage(maker, chainActive.BuildLocator(pindexLast), uint256()));
    }

    const Consensus::Params& consensus = params.GetConsensus();
    if (TipAllowsDirectFetch(consensus) && pindexLast->IsValidUpTo(BLOCK_VALID_LINKED) && tip &&
        pindexLast->nChainWork >= tip->nChainWork) {
        std::vector<const CBlockIndex*> vToFetch;
        const CBlockIndex* pindexWalk = pindexLast;
        // Walks back from the new header to the active chain, collecting blocks that are neither
        // stored nor in flight. The bound lets the list exceed the transit limit by one before the
        // walk gives up.
        while (pindexWalk && !chainActive.Includes(pindexWalk) &&
               vToFetch.size() <= static_cast<size_t>(MAX_BLOCKS_IN_TRANSIT_PER_PEER)) {
            if (!(pindexWalk->nStatus & BLOCK_HAVE_DATA) && !mapBlocksInFlight.count(pindexWalk->GetBlockHash()) &&
                (!IsSegwitActiveAfter(pindexWalk->pprev, consensus) || nodestate->fWitnessCapable)) {
                vToFetch.push_back(pindexWalk);
            }
            pindexWalk = pindexWalk->pprev;
        }
        // The walk ended before meeting the active chain, so the branch is too long and nothing is
        // fetched directly.
        if (pindexWalk == nullptr || !chainActive.Includes(pindexWalk)) {
            LogCategoryMessage(LogCategory::Net, "Large reorg, won't direct fetch to %s (%d)\n",
                               pindexLast->GetBlockHash().HexText(), pindexLast->nHeight);
        } else {
            std::vector<CInv> vGetData;
            // The list was filled newest first, so it is read in reverse to request parents before
            // children. MarkBlockInFlight raises nInFlight on each pass, so the limit is tested
            // inside the loop and cuts off the newest blocks.
            for (auto it = vToFetch.rbegin(); it != vToFetch.rend(); ++it) {
                if (nodestate->nInFlight >= MAX_BLOCKS_IN_TRANSIT_PER_PEER) break;
                const CBlockIndex* pindex = *it;
                vGetData.emplace_back(INV_BLOCK | BlockFetchFlags(pfrom), pindex->GetBlockHash());
                MarkBlockInFlight(id, pindex->GetBlockHash(), pindex);
                LogCategoryMessage(LogCategory::Net, "Requesting block %s from  peer=%d\n",
                                   pindex->GetBlockHash().HexText(), id);
            }
            if (vGetData.size() > 1) {
                LogCategoryMessage(LogCategory::Net, "Downloading blocks toward %s (%d) via headers direct fetch\n",
                                   pindexLast->GetBlockHash().HexText(), pindexLast->nHeight);
            }
            // A compact block is requested only when this is the sole block in flight from any
            // peer; the size of 1 includes the request just recorded. Its parent must also have
            // been checked up to its spends, as a compact block is rebuilt from pool transactions
            // that suit a node close to the tip.
            if (vGetData.size() == 1 && nodestate->fCompactVersionMatch && mapBlocksInFlight.size() == 1 &&
                pindexLast->pprev && pindexLast->pprev->IsValidUpTo(BLOCK_VALID_SPENDS)) {
                vGetData[0] = CInv(INV_COMPACT_BLOCK, vGetData[0].hashItem);
            }
            if (!vGetData.empty()) SendNetMessage(connman, pfrom, MakeInvListMessage(maker, NetMsgType::GETDATA, vGetData));
        }
    }

    // A message that is not full means the peer has no more headers to offer, so its best chain is
    // known to fall short of the minimum work.
    if (InInitialBlockDownload() && headers.size() != MAX_HEADERS_RESULTS && nodestate->pindexPeerBest &&
        nodestate->pindexPeerBest->nChainWork < nMinimumChainWork && IsOutboundEvictionCandidate(pfrom)) {
        LogMessage("Disconnecting outbound peer %d -- headers chain has insufficient work\n", id);
        pfrom->fMarkedForDisconnect = true;
    }
    // Protection goes to a limited number of outbound peers whose chain has at least the tip's
    // work. Testing m_protected keeps one peer from using up several places.
    if (!pfrom->fMarkedForDisconnect && IsOutboundEvictionCandidate(pfrom) && nodestate->pindexPeerBest &&
        g_outbound_peers_with_protect_from_disconnect < MAX_OUTBOUND_PEERS_TO_PROTECT_FROM_DISCONNECT && tip &&
        nodestate->pindexPeerBest->nChainWork >= tip->nChainWork && !nodestate->m_chain_sync.m_protected) {
        LogCategoryMessage(LogCategory::Net, "Protecting outbound peer=%d from eviction\n", id);
        nodestate->m_chain_sync.m_protected = true;
        ++g_outbound_peers_with_protect_from_disconnect;
    }
    return true;
}

bool PeerLogicValidation::ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params)
{
    auto pblock = std::make_shared<CBlock>();
    vRecv >> *pblock;
    const uint256 hash = pblock->GetHash();
    LogCategoryMessage(LogCategory::Net, "received block %s peer=%d\n", hash.HexText(), pfrom->GetId());

    bool forceProcessing = false;
    {
        LockMain lock(cs_main);
        // Read before processing, because removing the request is what tells whether this block
        // was asked for.
        forceProcessing = MarkBlockReceived(hash);
        // Recorded ahead of ProcessNewBlock, as validation may report on the block during that
        // call and needs to find the sending peer.
        RecordBlockOrigin(mapBlockOrigin, hash, pfrom->GetId(), true);
    }
    bool fNewBlock = false;
    (void)ProcessNewBlock(params, pblock, forceProcessing, &fNewBlock);
    // Only a block that was new counts, so resending a known one does not improve the peer's
    // record.
    if (fNewBlock) pfrom->nLastNewBlockTime = CurrentTimeSeconds();
    LockMain lock(cs_main);
    SettleBlockOrigin(hash);
    return true;
}

void SettleBlockOrigin(const uint256& hash)
{
    // Runs under cs_main, which ProcessBlockMessage takes before the call, since it reads the
    // block index and the active chain.
    const auto it = mapBlockOrigin.find(hash);
    if (it == mapBlockOrigin.end()) return;
    // Validation reports on a stored block only when it connects it (or
    // finds it invalid then); until then the entry is kept, within the
    // bound and the per-peer clean-up.
    const CBlockIndex* index = LookupBlockIndex(hash);
    // A stored side-branch block that has not failed is still waiting, so its entry stays. One
    // that is connected, failed, or has no stored data will not be reported on later, so its entry
    // is erased.
    const bool waiting = index != nullptr && (index->nStatus & BLOCK_HAVE_DATA) != 0 &&
                         (index->nStatus & BLOCK_FAILED_MASK) == 0 && !chainActive.Includes(index);
    if (!waiting) mapBlockOrigin.erase(it);
}
