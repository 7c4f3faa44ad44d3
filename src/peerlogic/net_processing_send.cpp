// The periodic sending of the message processor (pings, addresses, the
// header-sync start, block announcements, time-outs and block requests) and
// its validation callbacks.
#include <peerlogic/net_processing.h>

#include <consensus/chain.h>
#include <consensus/chain_queries.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/localaddr.h>
#include <net/timedata.h>
#include <primitives/block.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/utiltime.h>
#include <validation/chainstate.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <mutex>

namespace {

using LockMain = std::lock_guard<std::recursive_mutex>;

// Logs the failed expression before asserting, because the assert may end the process and the log
// line is then the only trace of which lookup failed. Callers use it right after a lookup and
// dereference the result on the next lines.
void RequireFound(bool ok, const char* expr)
{
    if (!ok) {
        LogMessage("Internal bookkeeping error in net_processing: %s\n", expr);
        // A string literal is a non-null pointer, so its negation is false and the assert fires
        // whenever this line is reached, with the text shown in the failure message.
        assert(!"peer bookkeeping corrupt");
    }
}

} // namespace

// Sends a ping when one was requested, or when no earlier ping is waiting for an answer and the
// interval has run out. A nonzero nPingNonce marks a ping as outstanding, so the timer alone does
// not start a second one; an explicit request does, and replaces the stored nonce.
void PeerLogicValidation::SendPing(CNode* pto)
{
    const int64_t now = NowMicros();
    const bool due = pto->fPingRequested || (pto->nPingNonce == 0 && pto->nPingStartUsec + PING_INTERVAL_USEC < now);
    if (!due) return;
    // Zero means that no ping is outstanding, so the draw repeats until the nonce is nonzero.
    uint64_t nonce = 0;
    while (nonce == 0) FillRandomBytes(reinterpret_cast<unsigned char*>(&nonce), sizeof(nonce));
    pto->fPingRequested = false;
    pto->nPingStartUsec = now;
    const CNetMessageMaker maker(pto->GetSendProtocolVersion());
    if (pto->nPeerVersion > 60000) {
        pto->nPingNonce = nonce;
        SendNetMessage(pConnman, pto, MakePingMessage(maker, NetMsgType::PING, nonce));
    } else {
        // The ping for these versions carries no nonce to match a reply against, so nothing is
        // recorded as outstanding and the interval alone decides when the next one is due.
        pto->nPingNonce = 0;
        SendNetMessage(pConnman, pto, maker.Make(NetMsgType::PING));
    }
}

// Drains the peer's address queue at randomly spaced moments. Each address is checked against the
// peer's known-address filter and inserted into it, so a duplicate within the queue is also
// dropped. Times are in microseconds.
void PeerLogicValidation::SendAddresses(CNode* pto, int64_t nNow)
{
    if (pto->nNextAddrSendTime >= nNow) return;
    pto->nNextAddrSendTime = PoissonNextSendTime(nNow, AVG_ADDRESS_BROADCAST_INTERVAL);
    const CNetMessageMaker maker(pto->GetSendProtocolVersion());
    std::vector<CPeerAddress> vAddr;
    vAddr.reserve(pto->vAddrQueue.size());
    for (const CPeerAddress& addr : pto->vAddrQueue) {
        const std::vector<unsigned char> key = addr.GetKeyBytes();
        if (pto->filterAddrKnown.ContainsBytes(key)) continue;
        pto->filterAddrKnown.InsertBytes(key);
        vAddr.push_back(addr);
        // Flushing inside the loop caps each message: with a limit of 1000, for example, 2300 new
        // addresses would go out as 1000, 1000 and 300, the last batch being sent after the loop.
        if (vAddr.size() >= MAX_ADDR_PER_MESSAGE) {
            SendNetMessage(pConnman, pto, MakeAddrMessage(maker, vAddr));
            vAddr.clear();
        }
    }
    pto->vAddrQueue.clear();
    if (!vAddr.empty()) SendNetMessage(pConnman, pto, MakeAddrMessage(maker, vAddr));
    // Clearing a vector keeps its capacity, so a queue that once grew large would hold that memory
    // for as long as the peer stays connected. Capacity is reduced only above 40, which spares
    // small queues a reallocation.
    if (pto->vAddrQueue.capacity() > 40) {
        pto->vAddrQueue.shrink_to_fit();
        pto->vAddrQueue.reserve(40);
    }
}

// Starts header sync with this peer at most once, until CheckDownloadTimeouts clears
// fHeaderSyncStarted. It reads and changes counters shared by all peers, so it runs under cs_main,
// which SendMessages holds.
void PeerLogicValidation::MaybeStartHeaderSync(CNode* pto, CPeerState& state, const Consensus::Params& params)
{
    // A non-preferred peer qualifies only while there is no preferred one, and then only if it is
    // neither a light client nor a one-shot connection.
    const bool fFetch = state.fDownloadPreferred ||
                        (nPreferredDownload == 0 && !pto->fLightClient && !pto->fOneShotConnection);
    if (state.fHeaderSyncStarted || pto->fLightClient || fImporting || fReindexing) return;
    if (pindexBestKnownHeader == nullptr) return;
    const int64_t adjusted = GetNetworkAdjustedTime();
    // While the best header is a day old or more, a single peer is used, so that the same long run
    // of headers is not fetched several times over. Once it is less than a day old, fFetch and the
    // peer count no longer matter and further peers are started too.
    if (!((nHeaderSyncPeers == 0 && fFetch) || pindexBestKnownHeader->GetBlockTime() > adjusted - 24 * 60 * 60)) return;

    state.fHeaderSyncStarted = true;
    // Keeps the division below from dividing by zero.
    const int64_t spacing = params.nTargetSpacing > 0 ? params.nTargetSpacing : 1;
    // The allowance grows with the number of headers expected. With a best header three days old
    // and 600-second spacing, 259200 / 600 gives 432 headers' worth of extra time. The
    // multiplication comes first, so rounding happens only once, at the end.
    state.nHeaderSyncDeadline = NowMicros() + HEADERS_DOWNLOAD_TIMEOUT_BASE +
                                HEADERS_DOWNLOAD_TIMEOUT_PER_HEADER *
                                    (adjusted - pindexBestKnownHeader->GetBlockTime()) / spacing;
    // Must stay paired with fHeaderSyncStarted: the time-out path lowers this count when it clears
    // the flag, and the single-peer rule above depends on it.
    ++nHeaderSyncPeers;
    // Start one block back, so the answer is never empty and the peer's
    // best block is learnt even when both tips agree.
    const CBlockIndex* pindexStart = pindexBestKnownHeader;
    if (pindexStart->pprev) pindexStart = pindexStart->pprev;
    LogCategoryMessage(LogCategory::Net, "initial getheaders (%d) to peer=%d (startheight:%d)\n", pindexStart->nHeight,
                       pto->GetId(), pto->nPeerStartHeight.load());
    SendNetMessage(pConnman, pto,
                   MakeGetHeadersMessage(CNetMessageMaker(pto->GetSendProtocolVersion()),
                                         chainActive.BuildLocator(pindexStart), uint256()));
}

// Announces queued blocks by the richest form the peer accepts: a compact block, then headers,
// then a plain inv. Headers are used only if the queue is one connected run on the active chain
// that joins a header the peer already has; otherwise only the last queued hash is offered by inv.
// The caller must hold cs_main and the peer's cs_invQueues.
void PeerLogicValidation::SendBlockAnnouncements(CNode* pto, CPeerState& state, const Consensus::Params& params)
{
    std::vector<CBlock> vHeaders;
    const size_t queued = pto->vHeaderAnnouncements.size();
    // A peer that wants only compact announcements gets one for a single queued block; with two
    // queued it falls back to inv. A peer that wants headers may be sent up to
    // MAX_BLOCKS_TO_ANNOUNCE.
    bool fRevertToInv = !((state.fWantsHeaders && queued <= MAX_BLOCKS_TO_ANNOUNCE) ||
                          (!state.fWantsHeaders && state.fWantsCompactAnnounce && queued <= 1));
    // Done before the PeerKnowsHeader checks below, which depend on what the peer is known to
    // have.
    RefreshPeerBestBlock(pto->GetId());
    const CBlockIndex* pBestIndex = nullptr;
    if (!fRevertToInv) {
        bool fFoundStartingHeader = false;
        for (const uint256& hash : pto->vHeaderAnnouncements) {
            const CBlockIndex* pindex = LookupBlockIndex(hash);
            RequireFound(pindex != nullptr, "mi != mapBlockIndex.end()");
            // A reorganisation between queueing and sending can leave a queued block off the
            // active chain, and its header would then describe an abandoned branch.
            if (!chainActive.Includes(pindex)) {
                fRevertToInv = true;
                break;
            }
            // Each entry must be the child of the one before. A queue of 101, 102, 102' on
            // competing branches, for example, cannot be sent as one run of headers.
            if (pBestIndex != nullptr && pindex->pprev != pBestIndex) {
                fRevertToInv = true;
                break;
            }
            pBestIndex = pindex;
            // Once a starting header is found, the rest are added without asking what the peer
            // knows, since each connects to the header just before it.
            if (fFoundStartingHeader) {
                vHeaders.emplace_back(pindex->BuildHeader());
            } else if (PeerKnowsHeader(state, pindex)) {
                // Skipped headers still move pBestIndex forward, so the check that entries connect
                // covers them as well.
                continue;
            } else if (pindex->pprev == nullptr || PeerKnowsHeader(state, pindex->pprev)) {
                fFoundStartingHeader = true;
                vHeaders.emplace_back(pindex->BuildHeader());
            } else {
                // The peer has neither this header nor its parent, so it could not connect what we
                // send. An inv lets it ask for the missing part itself.
                fRevertToInv = true;
                break;
            }
        }
    }
    if (!fRevertToInv && !vHeaders.empty()) {
        // SendCompactAnnouncement may decline by returning false. The block then goes out as a
        // header if the peer wants headers, and as an inv if not.
        if (vHeaders.size() == 1 && state.fWantsCompactAnnounce && SendCompactAnnouncement(pto, pBestIndex, params)) {
            state.pindexLastHeaderSent = pBestIndex;
        } else if (state.fWantsHeaders) {
            if (vHeaders.size() == 1) {
                LogCategoryMessage(LogCategory::Net, "%s: sending header %s to peer=%d\n", "SendMessages",
                                   vHeaders.front().GetHash().HexText(), pto->GetId());
            } else {
                LogCategoryMessage(LogCategory::Net, "%s: %u headers, range (%s, %s), to peer=%d\n", "SendMessages",
                                   vHeaders.size(), vHeaders.front().GetHash().HexText(),
                                   vHeaders.back().GetHash().HexText(), pto->GetId());
            }
            SendNetMessage(pConnman, pto, MakeHeadersMessage(CNetMessageMaker(pto->GetSendProtocolVersion()), vHeaders));
            state.pindexLastHeaderSent = pBestIndex;
        } else {
            fRevertToInv = true;
        }
    }
    if (fRevertToInv && !pto->vHeaderAnnouncements.empty()) {
        // Only the newest hash is announced, since the peer can find the blocks before it by
        // asking for headers. The reference points into the queue, so the queue must not be
        // cleared before the last use.
        const uint256& hashToAnnounce = pto->vHeaderAnnouncements.back();
        const CBlockIndex* pindex = LookupBlockIndex(hashToAnnounce);
        RequireFound(pindex != nullptr, "mi != mapBlockIndex.end()");
        if (!chainActive.Includes(pindex)) {
            LogCategoryMessage(LogCategory::Net, "Announcing block %s not on main chain (tip=%s)\n",
                               hashToAnnounce.HexText(), chainActive.Tip()->GetBlockHash().HexText());
        }
        if (!PeerKnowsHeader(state, pindex)) {
            pto->QueueInventory(CInv(INV_BLOCK, hashToAnnounce));
            LogCategoryMessage(LogCategory::Net, "%s: sending inv peer=%d hash=%s\n", "SendMessages", pto->GetId(),
                               hashToAnnounce.HexText());
        }
    }
    // Cleared whichever form was used, and also when the peer already knew everything, so no block
    // is handled twice.
    pto->vHeaderAnnouncements.clear();
}

// Returns true when the peer has been marked for disconnection, and SendMessages then requests
// nothing more from it. Three separate limits apply: a stalled download window, a block that takes
// too long, and a header sync that makes no progress.
bool PeerLogicValidation::CheckDownloadTimeouts(CNode* pto, CPeerState& state, const Consensus::Params& params)
{
    const int64_t nNow = NowMicros();
    // Zero means not stalling. The time is set in RequestBlocksAndData, while a different peer is
    // being served.
    if (state.nStallStart != 0 && state.nStallStart < nNow - BLOCK_STALLING_TIMEOUT_USEC) {
        LogMessage("Peer=%d is stalling block download, disconnecting\n", pto->GetId());
        pto->fMarkedForDisconnect = true;
        return true;
    }
    if (!state.blocksInFlight.empty()) {
        // This peer is taken out of the count if it contributes to it. With three such peers, this
        // one included, others is 2 and the limit is spacing * (base + 2 * per-peer), which allows
        // for bandwidth shared with the other downloads.
        const int others = nPeersWithValidatedDownloads - (state.nInFlightValidHeaders > 0 ? 1 : 0);
        const int64_t spacing = params.nTargetSpacing;
        if (nNow > state.nDownloadStart +
                       spacing * (BLOCK_DOWNLOAD_TIMEOUT_BASE + BLOCK_DOWNLOAD_TIMEOUT_PER_PEER * others)) {
            LogMessage("Timeout downloading block %s from peer=%d, disconnecting\n",
                       state.blocksInFlight.front().hash.HexText(), pto->GetId());
            pto->fMarkedForDisconnect = true;
            return true;
        }
    }
    if (state.fHeaderSyncStarted && state.nHeaderSyncDeadline != std::numeric_limits<int64_t>::max()) {
        if (pindexBestKnownHeader && pindexBestKnownHeader->GetBlockTime() <= GetNetworkAdjustedTime() - 24 * 60 * 60) {
            // The peer is given up only if it is the sole sync peer and another preferred peer
            // could take over. Without a replacement, disconnecting would gain nothing.
            if (nNow > state.nHeaderSyncDeadline && nHeaderSyncPeers == 1 &&
                nPreferredDownload - (state.fDownloadPreferred ? 1 : 0) >= 1) {
                if (!pto->fWhitelistedPeer) {
                    LogMessage("Timeout downloading headers from peer=%d, disconnecting\n", pto->GetId());
                    pto->fMarkedForDisconnect = true;
                    return true;
                }
                LogMessage("Timeout downloading headers from whitelisted peer=%d, not disconnecting\n", pto->GetId());
                // The whitelisted peer stays connected but loses its sync role. Flag and count
                // change together, so MaybeStartHeaderSync can pick any suitable peer, this one
                // included, on a later pass.
                state.fHeaderSyncStarted = false;
                --nHeaderSyncPeers;
                state.nHeaderSyncDeadline = 0;
            }
        } else {
            // The best header is now recent, so the maximum value switches the check off for good
            // for this sync. Without it, a later gap between blocks could revive an expired
            // deadline.
            state.nHeaderSyncDeadline = std::numeric_limits<int64_t>::max();
        }
    }
    return false;
}

// Builds getdata requests from two sources: blocks chosen for parallel download, and inventory
// whose scheduled request time has come. Both share one list, so they can travel in the same
// message.
void PeerLogicValidation::RequestBlocksAndData(CNode* pto, CPeerState& state, const Consensus::Params& params)
{
    const int64_t nNow = NowMicros();
    const NodeId id = pto->GetId();
    const CNetMessageMaker maker(pto->GetSendProtocolVersion());
    std::vector<CInv> vGetData;
    const bool fFetch = state.fDownloadPreferred ||
                        (nPreferredDownload == 0 && !pto->fLightClient && !pto->fOneShotConnection);
    if (!pto->fLightClient && (fFetch || !InInitialBlockDownload()) &&
        state.nInFlight < MAX_BLOCKS_IN_TRANSIT_PER_PEER) {
        std::vector<const CBlockIndex*> vToDownload;
        NodeId staller = -1;
        // The condition above guarantees a free slot, so the subtraction gives at least 1. With a
        // limit of 16 and 14 in flight, for example, up to 2 blocks are asked for.
        ChooseBlocksToDownload(id, MAX_BLOCKS_IN_TRANSIT_PER_PEER - state.nInFlight, vToDownload, staller, params);
        for (const CBlockIndex* pindex : vToDownload) {
            vGetData.emplace_back(INV_BLOCK | BlockFetchFlags(pto), pindex->GetBlockHash());
            MarkBlockInFlight(id, pindex->GetBlockHash(), pindex);
            LogCategoryMessage(LogCategory::Net, "Requesting block %s (%d) peer=%d\n",
                               pindex->GetBlockHash().HexText(), pindex->nHeight, id);
        }
        // The peer has nothing in flight and was given nothing, because another peer holds up the
        // download window. That other peer's clock starts, and CheckDownloadTimeouts acts on it
        // when its own turn comes.
        if (state.nInFlight == 0 && staller != -1) {
            CPeerState* stallerState = FindPeerState(staller);
            // A clock already running is left alone; restarting it on each pass would keep pushing
            // the time-out away.
            if (stallerState && stallerState->nStallStart == 0) {
                stallerState->nStallStart = nNow;
                LogCategoryMessage(LogCategory::Net, "Stall started peer=%d\n", staller);
            }
        }
    }

    // The map is ordered by time, so the loop can stop at the first entry that is not yet due.
    while (!pto->mapAskForSchedule.empty() && pto->mapAskForSchedule.begin()->first <= nNow) {
        // Copied rather than referenced, because the entry is erased at the end of the pass.
        const CInv inv = pto->mapAskForSchedule.begin()->second;
        if (!HaveInventory(inv)) {
            LogCategoryMessage(LogCategory::Net, "Requesting %s peer=%d\n", inv.ToString(), id);
            vGetData.push_back(inv);
            if (vGetData.size() >= MAX_GETDATA_PER_MESSAGE) {
                SendNetMessage(pConnman, pto, MakeInvListMessage(maker, NetMsgType::GETDATA, vGetData));
                vGetData.clear();
            }
        } else {
            // The item arrived some other way and will not be requested, so no answer to it should
            // be expected from this peer.
            pto->setAskForHashes.erase(inv.hashItem);
        }
        pto->mapAskForSchedule.erase(pto->mapAskForSchedule.begin());
    }
    if (!vGetData.empty()) SendNetMessage(pConnman, pto, MakeInvListMessage(maker, NetMsgType::GETDATA, vGetData));
}

// Runs one sending pass for a peer. The order matters: announcements come before the time-out
// checks, and new requests are made only if the peer survives them. It returns true on all paths.
bool PeerLogicValidation::SendMessages(CNode* pto, std::atomic<bool>& interrupt)
{
    (void)interrupt;
    const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();
    if (!pto->fHandshakeComplete || pto->fMarkedForDisconnect) return true;

    // Sent before cs_main is tried, so pings keep going out while validation holds that lock.
    SendPing(pto);

    // The lock is only tried, so the message thread does not wait behind a long validation step.
    // On failure the rest of the work is left for a later pass, and the queues stay as they are.
    std::unique_lock<std::recursive_mutex> lockMain(cs_main, std::try_to_lock);
    if (!lockMain.owns_lock()) return true;
    if (FlushRejectsAndApplyBan(pto, pConnman)) return true;
    CPeerState* state = FindPeerState(pto->GetId());
    RequireFound(state != nullptr, "state != nullptr");

    const int64_t nNow = NowMicros();
    if (!InInitialBlockDownload() && pto->nNextLocalAddrSendTime < nNow) {
        AdvertiseLocal(pto);
        pto->nNextLocalAddrSendTime = PoissonNextSendTime(nNow, AVG_LOCAL_ADDRESS_BROADCAST_INTERVAL);
    }
    SendAddresses(pto, nNow);

    // With no header known yet, the active tip serves as the starting point. It can still be null,
    // which MaybeStartHeaderSync checks for.
    if (pindexBestKnownHeader == nullptr) pindexBestKnownHeader = chainActive.Tip();
    MaybeStartHeaderSync(pto, *state, consensus);

    if (!fReindexing && !fImporting && !InInitialBlockDownload()) {
        AccessMainSignals().ResendWalletTransactions(nLastTipUpdateTime, pConnman);
    }

    {
        // Taken after cs_main. UpdatedBlockTip fills the same queues under this lock, so code that
        // needs both locks should keep this order.
        std::lock_guard<std::recursive_mutex> l(pto->cs_invQueues);
        SendBlockAnnouncements(pto, *state, consensus);
    }
    {
        std::lock_guard<std::recursive_mutex> l(pto->cs_invQueues);
        const CNetMessageMaker maker(pto->GetSendProtocolVersion());
        std::vector<CInv> vInv;
        vInv.reserve(std::max<size_t>(pto->vBlockInvToSend.size(), 35));
        for (const uint256& hash : pto->vBlockInvToSend) {
            vInv.emplace_back(INV_BLOCK, hash);
            // Full batches leave at once. Any remainder stays in vInv, where AddTxInventory can
            // add transactions to it before the final send.
            if (vInv.size() == MAX_INV_SZ) {
                SendNetMessage(pConnman, pto, MakeInvListMessage(maker, NetMsgType::INV, vInv));
                vInv.clear();
            }
        }
        pto->vBlockInvToSend.clear();
        AddTxInventory(pto, vInv, nNow);
        if (!vInv.empty()) SendNetMessage(pConnman, pto, MakeInvListMessage(maker, NetMsgType::INV, vInv));
    }

    if (CheckDownloadTimeouts(pto, *state, consensus)) return true;
    CheckOutboundPeerChain(pto, CurrentTimeSeconds());
    RequestBlocksAndData(pto, *state, consensus);
    SendFeeFilter(pto, NowMicros());
    return true;
}

// ---------------------------------------------------------------------------
// Validation callbacks

void PeerLogicValidation::UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork,
                                          bool fInitialDownload)
{
    // Queues the newly connected blocks for each suitable peer and wakes the message thread, which
    // sends them through SendBlockAnnouncements. During initial download only the height and the
    // update time are recorded.
    const int nNewHeight = pindexNew->nHeight;
    pConnman->SetChainHeight(nNewHeight);
    if (!fInitialDownload) {
        std::vector<uint256> vHashes;
        const CBlockIndex* pindexToAnnounce = pindexNew;
        // Walks back from the new tip to the fork point, so the hashes are collected newest first.
        // A tip at 103 with the fork at 100 yields 103, 102, 101. The limit keeps the newest ones,
        // and the null test ends the walk at the genesis block.
        while (pindexToAnnounce != pindexFork) {
            vHashes.push_back(pindexToAnnounce->GetBlockHash());
            pindexToAnnounce = pindexToAnnounce->pprev;
            if (vHashes.size() == MAX_BLOCKS_TO_ANNOUNCE || pindexToAnnounce == nullptr) break;
        }
        pConnman->ForEachPeer([nNewHeight, &vHashes](CNode* pnode) {
            if (!pnode->fHandshakeComplete || pnode->fMarkedForDisconnect) return;
            // The announced start height is any 32-bit value.
            const int64_t start = pnode->nPeerStartHeight;
            // Peers far ahead of us have no use for old blocks: one that started at 500000 is told
            // only about heights above 498000. The 64-bit type keeps the subtraction from
            // overflowing for very negative start heights, and -1 gives a threshold of 0.
            const int64_t threshold = start == -1 ? 0 : start - 2000;
            if (nNewHeight > threshold && !vHashes.empty()) {
                std::lock_guard<std::recursive_mutex> l(pnode->cs_invQueues);
                // Reversed so that parents come first (101, 102, 103), as the connection check in
                // SendBlockAnnouncements requires.
                for (auto it = vHashes.rbegin(); it != vHashes.rend(); ++it) pnode->vHeaderAnnouncements.push_back(*it);
            }
        });
        pConnman->WakeMessageThread();
    }
    nLastTipUpdateTime = CurrentTimeSeconds();
}

// Drops orphan transactions that spend an outpoint also spent in this block. They are either the
// included transaction itself or in conflict with it, so neither kind is worth keeping.
void PeerLogicValidation::BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                                         const std::vector<CTransactionHandle>& txnConflicted)
{
    (void)pindex, (void)txnConflicted;
    {
        std::lock_guard<std::recursive_mutex> l(cs_orphans);
        std::vector<uint256> vOrphanErase;
        for (const CTransactionHandle& ptx : block->vtx) {
            for (const CTxIn& txin : ptx->vin) {
                auto itByPrev = mapOrphansBySpentOutpoint.find(txin.prevout);
                if (itByPrev == mapOrphansBySpentOutpoint.end()) continue;
                // The txids are copied and removal waits until the scan is over, so the containers
                // being walked do not change under the loop. An orphan that shares two spent
                // outpoints with the block is listed twice.
                for (const OrphanMap::iterator& orphan : itByPrev->second) vOrphanErase.push_back(orphan->first);
            }
        }
        if (!vOrphanErase.empty()) {
            int nErased = 0;
            for (const uint256& txid : vOrphanErase) nErased += RemoveOrphan(txid);
            LogCategoryMessage(LogCategory::Mempool, "Erased %d orphan tx included or conflicted by block\n", nErased);
        }
    }
    nLastBlockConnectedTime = CurrentTimeSeconds();
}

// Reports the validation result back to the peer that supplied the block. Rejects are only queued
// here; SendMessages flushes them on its next pass for that peer.
void PeerLogicValidation::BlockChecked(const CBlock& block, const CValidationState& state)
{
    LockMain lock(cs_main);
    const uint256 hash = block.GetHash();
    auto it = mapBlockOrigin.find(hash);
    int nDoS = 0;
    if (state.IsInvalid(nDoS)) {
        // The peer may have gone since it delivered the block, hence the state lookup. Codes
        // outside 1 to 255 do not fit the one-byte field of the reject and are not reported; the
        // penalty below is skipped along with them.
        if (it != mapBlockOrigin.end() && FindPeerState(it->second.first) && state.GetRejectCode() > 0 &&
            state.GetRejectCode() < 256) {
            CQueuedReject reject;
            reject.nRejectCode = static_cast<uint8_t>(state.GetRejectCode());
            reject.strReason = state.GetRejectReason().substr(0, 111);
            reject.hashRejectedBlock = hash;
            FindPeerState(it->second.first)->queuedRejects.push_back(reject);
            // The second member of the origin entry decides whether the sender may be penalised
            // for this block.
            if (nDoS > 0 && it->second.second) Misbehaving(it->second.first, nDoS);
        }
    } else if (state.IsValid() && !InInitialBlockDownload() && mapBlocksInFlight.count(hash) == mapBlocksInFlight.size()) {
        if (it != mapBlockOrigin.end()) MaybeSetPeerAsAnnouncingHeaderAndIDs(it->second.first, pConnman);
    }
    // Erased for every outcome, since the origin is needed only until the block has been checked.
    // The iterator is still used above, so this has to come last.
    if (it != mapBlockOrigin.end()) mapBlockOrigin.erase(it);
}
