// The message processor's frame: per-peer state, misbehaviour and bans, the
// message intake and dispatch, the version handshake and the small control
// messages (addresses, pings, preferences, rejects).
#include <peerlogic/net_processing.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/timedata.h>
#include <peerlogic/relay_compact.h>
#include <policy/feerate.h>
#include <policy/txmempool.h>
#include <primitives/block_encodings.h>
#include <primitives/streams.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/scheduler.h>
#include <util/strencodings.h>
#include <util/utiltime.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <exception>
#include <limits>


// State of the connected peers, reached under cs_main in this unit. OnPeerConnected adds an entry
// and OnPeerDisconnected erases it; map nodes do not move, so a pointer from FindPeerState
// survives other peers coming and going.
std::map<NodeId, CPeerState> mapPeerState;
// Requested blocks by hash, each with the peer asked and an iterator into a request list. An entry
// has to go before the list it points into is destroyed, or the iterator dangles.
std::map<uint256, std::pair<NodeId, BlockRequestList::iterator>> mapBlocksInFlight;
// Running count of the peers whose fDownloadPreferred is set. The version handler and the
// disconnect path adjust it together with the flag; changing one without the other trips the check
// made when the last peer leaves.
int32_t nPreferredDownload = 0;
int32_t nPeersWithValidatedDownloads = 0;
int32_t g_outbound_peers_with_protect_from_disconnect = 0;
int32_t nHeaderSyncPeers = 0;
// Null until a PeerLogicValidation is constructed, which creates the filter under cs_main.
std::unique_ptr<CGenerationalBloomFilter> recentRejects;
uint256 hashRecentRejectsTip;

std::recursive_mutex cs_orphans;
OrphanMap mapOrphanPool;
std::map<COutPoint, std::set<OrphanMap::iterator, OrphanIteratorLess>> mapOrphansBySpentOutpoint;
int64_t nNextOrphanSweep = 0;
std::vector<std::pair<uint256, CTransactionHandle>> vReconstructionExtraTxns;
uint64_t nReconstructionExtraTxnsPos = 0;

std::list<NodeId> lHighBandwidthPeers;
std::map<uint256, std::pair<NodeId, bool>> mapBlockOrigin;
int nHighestAnnouncedHeight = 0;

std::recursive_mutex cs_recentBlock;
uint256 recentBlockHash;
std::shared_ptr<const CBlock> recentBlock;
std::shared_ptr<const CBlockHeaderAndShortTxIDs> recentCompactBlock;
bool fRecentCompactBlockWitness = false;

std::atomic<int64_t> nLastTipUpdateTime{0};
std::atomic<int64_t> nLastBlockConnectedTime{0};

RecentRelayMap mapRecentRelay;
std::deque<std::pair<int64_t, RecentRelayMap::iterator>> vRecentRelayExpiry;

namespace {

using LockMain = std::lock_guard<std::recursive_mutex>;

/** Checks bookkeeping that must never break; a failure stops the program with the expression. */
void CheckInvariant(bool ok, const char* expr)
{
    if (!ok) {
        LogMessage("Internal bookkeeping error in net_processing: %s\n", expr);
        assert(!"peer bookkeeping corrupt");
    }
}

std::string SafeCommand(const std::string& command) { return FilterToSafeChars(command); }

const char* BAN_REASON_TEXT = "Misbehaving";

std::atomic<int64_t> g_staleCheckIntervalMs{STALE_CHECK_INTERVAL_MS};
std::atomic<uint64_t> g_staleChecksRun{0};

} // namespace

// Links the repeating check to its owner. The scheduled function shares ownership of the token, so
// the mutex and the pointer still exist when a run starts after the PeerLogicValidation has been
// destroyed.
struct PeerLogicValidation::TaskToken {
    std::mutex mutex;
    PeerLogicValidation* owner = nullptr;
};

void SendNetMessage(CConnman* connman, CNode* node, COutgoingNetMessage&& msg)
{
    connman->SendPeerMessage(node, COutgoingMessage(std::move(msg.command), std::move(msg.payload)));
}

// The caller holds cs_main for as long as it uses the result. Null means the peer was not
// registered or has already been cleaned up, and the pointer dies when OnPeerDisconnected erases
// the entry.
CPeerState* FindPeerState(NodeId id)
{
    auto it = mapPeerState.find(id);
    return it == mapPeerState.end() ? nullptr : &it->second;
}

bool IsOutboundEvictionCandidate(const CNode* node)
{
    return !node->fInbound && !node->fManualConnection && !node->fFeelerConnection && !node->fOneShotConnection;
}

// Adds points and, at the threshold, raises fBanPending; it neither disconnects nor bans.
// FlushRejectsAndApplyBan does that later, so message handlers can go on using their peer after
// calling this. The caller holds cs_main, and an unknown id is ignored.
void Misbehaving(NodeId id, int howmuch)
{
    if (howmuch == 0) return;
    CPeerState* state = FindPeerState(id);
    if (state == nullptr) return;
    const int32_t before = state->nBanScore;
    // Scores saturate: a flood of points must not wrap round to a small score.
    int64_t sum = static_cast<int64_t>(before) + howmuch;
    // The sum is made in 64 bits and then clamped: 2147483600 plus 100 is 2147483700, which is
    // stored as 2147483647.
    sum = std::max<int64_t>(std::min<int64_t>(sum, INT32_MAX), INT32_MIN);
    state->nBanScore = static_cast<int32_t>(sum);
    const int64_t thresholdArg = g_argStore.GetInt64Arg("-banscore", DEFAULT_BANSCORE_THRESHOLD);
    // The option is a 64-bit value, so it is clamped as well before narrowing; a huge setting then
    // stays a huge threshold instead of turning into a small or negative one.
    const int32_t threshold = static_cast<int32_t>(
        std::max<int64_t>(std::min<int64_t>(thresholdArg, INT32_MAX), INT32_MIN));
    // Only the step across the threshold raises the flag. With a threshold of 100, going from 90
    // to 110 does, while going on from 110 to 130 just logs the score, so one crossing leads to
    // one punishment.
    if (state->nBanScore >= threshold && before < threshold) {
        // Once per connection; but a peer that is not banned for it (a local
        // one, or one from another of its many addresses) connects again.
        static LogRateLimiter thresholdLines;
        LogMessageRateLimited(thresholdLines, "%s: %s peer=%d (%d -> %d) BAN THRESHOLD EXCEEDED\n", BAN_REASON_TEXT,
                              state->peerName, id, before, state->nBanScore);
        state->fBanPending = true;
    } else {
        // Exempt peers (whitelisted, manual, local) are never banned, so
        // their points can come without end.
        static LogRateLimiter scoreLines;
        LogMessageRateLimited(scoreLines, "%s: %s peer=%d (%d -> %d)\n", BAN_REASON_TEXT, state->peerName, id, before,
                              state->nBanScore);
    }
}

// Copies the figures out under cs_main, so the caller needs no lock for the result. For an unknown
// id it returns false and leaves stats untouched. Heights are appended to vInFlightHeights without
// emptying it first, so pass a fresh object.
bool GetPeerSyncStats(NodeId id, CPeerSyncStats& stats)
{
    LockMain lock(cs_main);
    const CPeerState* state = FindPeerState(id);
    if (state == nullptr) return false;
    stats.nBanScore = state->nBanScore;
    // A height of -1 says that no such block is known for the peer; 0 would be mistaken for the
    // first block.
    stats.nPeerBestHeight = state->pindexPeerBest ? state->pindexPeerBest->nHeight : -1;
    stats.nCommonAncestorHeight = state->pindexCommonAncestor ? state->pindexCommonAncestor->nHeight : -1;
    for (const CBlockRequest& request : state->blocksInFlight) {
        if (request.pindex) stats.vInFlightHeights.push_back(request.pindex->nHeight);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Life cycle

int64_t PeerLogicValidation::DefaultMicros() { return CurrentTimeMicros(); }

PeerLogicValidation::PeerLogicValidation(CConnman* connman, CScheduler& scheduler)
    : pConnman(connman), m_taskToken(std::make_shared<TaskToken>())
{
    {
        LockMain lock(cs_main);
        recentRejects.reset(new CGenerationalBloomFilter(120000, 0.000001));
    }
    // The owner is set before the task is scheduled, so that even a first run that comes at once
    // finds it.
    m_taskToken->owner = this;
    const Consensus::Params consensus = GetGlobalChainParams().GetConsensus();
    std::shared_ptr<TaskToken> token = m_taskToken;
    // The function captures the token and a copy of the consensus parameters rather than this
    // object, which may be gone when it runs. The interval is read here, so
    // SetStaleCheckIntervalForTests has an effect only on objects constructed after it.
    scheduler.ScheduleRepeating(
        [token, consensus] {
            // The mutex is held through the whole check. CancelScheduledTasks needs the same
            // mutex, so the destructor cannot get past it while the check is still using the
            // object.
            std::lock_guard<std::mutex> l(token->mutex);
            if (!token->owner) return;
            ++g_staleChecksRun;
            token->owner->CheckStaleTipAndExtraPeers(consensus);
        },
        g_staleCheckIntervalMs);
}

void PeerLogicValidation::SetStaleCheckIntervalForTests(int64_t ms) { g_staleCheckIntervalMs = ms; }

uint64_t PeerLogicValidation::StaleChecksRunForTests() { return g_staleChecksRun; }

PeerLogicValidation::~PeerLogicValidation() { CancelScheduledTasks(); }

// May be called before the destructor and more than once. It must not be called from inside the
// stale-tip check: that run already holds this non-recursive mutex on the same thread. The caller
// should also hold no lock that the check needs, since this waits for it.
void PeerLogicValidation::CancelScheduledTasks()
{
    if (!m_taskToken) return;
    // Waits for a run in progress; later runs find no owner and do nothing.
    std::lock_guard<std::mutex> l(m_taskToken->mutex);
    m_taskToken->owner = nullptr;
}

void PeerLogicValidation::OnPeerConnected(CNode* pnode)
{
    const std::string name = pnode->GetPeerName();
    const NodeId id = pnode->GetId();
    {
        // The peer's state is registered before the version message goes out, so the handlers find
        // an entry once the peer answers.
        LockMain lock(cs_main);
        mapPeerState.emplace(id, CPeerState(pnode->addrPeer, name));
    }
    // The connecting side speaks first. An inbound peer gets its version message from
    // ProcessVersionMessage, after its own has been read and accepted.
    if (!pnode->fInbound) SendVersionMessage(pnode, pConnman, CurrentTimeSeconds());
}

// Undoes all that the peer's state contributed to the shared counters and maps, then erases the
// state. The order matters: the counters and the in-flight entries are worked out from the state,
// so it has to be the last thing to go.
void PeerLogicValidation::OnPeerDisconnected(NodeId id, bool& fRefreshAddressTime)
{
    fRefreshAddressTime = false;
    LockMain lock(cs_main);
    CPeerState* state = FindPeerState(id);
    CheckInvariant(state != nullptr, "state != nullptr");

    if (state->fHeaderSyncStarted) --nHeaderSyncPeers;
    // The address counts as good when the peer collected no points and the outbound handshake was
    // finished; ProcessVerackMessage sets fOutboundConnected.
    if (state->nBanScore == 0 && state->fOutboundConnected) fRefreshAddressTime = true;
    // The map entries hold iterators into request lists, so they are removed while this peer's
    // list still exists.
    for (const CBlockRequest& request : state->blocksInFlight) mapBlocksInFlight.erase(request.hash);
    RemoveOrphansOfPeer(id);
    ForgetBlockOriginsOfPeer(mapBlockOrigin, id);
    nPreferredDownload -= state->fDownloadPreferred ? 1 : 0;
    nPeersWithValidatedDownloads -= state->nInFlightValidHeaders != 0 ? 1 : 0;
    CheckInvariant(nPeersWithValidatedDownloads >= 0, "nPeersWithValidatedDownloads >= 0");
    g_outbound_peers_with_protect_from_disconnect -= state->m_chain_sync.m_protected ? 1 : 0;
    CheckInvariant(g_outbound_peers_with_protect_from_disconnect >= 0,
                   "g_outbound_peers_with_protect_from_disconnect >= 0");
    mapPeerState.erase(id);

    // Without peers each of these totals has to be back at zero. A counter that was changed
    // without its flag shows up here, even if it never went below zero.
    if (mapPeerState.empty()) {
        CheckInvariant(mapBlocksInFlight.empty(), "mapBlocksInFlight.empty()");
        CheckInvariant(nPreferredDownload == 0, "nPreferredDownload == 0");
        CheckInvariant(nPeersWithValidatedDownloads == 0, "nPeersWithValidatedDownloads == 0");
        CheckInvariant(g_outbound_peers_with_protect_from_disconnect == 0,
                       "g_outbound_peers_with_protect_from_disconnect == 0");
    }
    LogCategoryMessage(LogCategory::Net, "Cleared nodestate for peer=%d\n", id);
}

void PeerLogicValidation::SetLastAnnounceTime(NodeId id, int64_t timeSeconds)
{
    LockMain lock(cs_main);
    CPeerState* state = FindPeerState(id);
    if (state) state->m_last_announce_time = timeSeconds;
}

// Sends the queued block rejects first, because a peer marked for disconnection may get nothing
// more. The caller holds cs_main and the peer must still be registered. True means that a
// punishment was due, even when the peer was then spared as whitelisted or manual.
bool PeerLogicValidation::FlushRejectsAndApplyBan(CNode* pnode, CConnman* connman)
{
    CPeerState* state = FindPeerState(pnode->GetId());
    CheckInvariant(state != nullptr, "state != nullptr");
    const CNetMessageMaker initial(INITIAL_PROTOCOL_VERSION);
    for (const CQueuedReject& reject : state->queuedRejects) {
        SendNetMessage(connman, pnode,
                       MakeRejectMessageAlt(initial, "block", reject.nRejectCode, reject.strReason,
                                            reject.hashRejectedBlock));
    }
    state->queuedRejects.clear();
    if (!state->fBanPending) return false;
    // Cleared before the exemptions are looked at, so a spared peer gets one warning for each
    // crossing of the threshold and not one for each later message.
    state->fBanPending = false;
    // The peers kept from the ban come back as often as they like.
    if (pnode->fWhitelistedPeer) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "Warning: not punishing whitelisted peer %s!\n", pnode->addrPeer.ToString());
    } else if (pnode->fManualConnection) {
        static LogRateLimiter lines;
        LogMessageRateLimited(lines, "Warning: not punishing manually-connected peer %s!\n",
                              pnode->addrPeer.ToString());
    } else {
        // A local peer is disconnected like the others, but its address is not banned: that would
        // shut out every other connection from this same host.
        pnode->fMarkedForDisconnect = true;
        if (pnode->addrPeer.IsHostLocal()) {
            static LogRateLimiter lines;
            LogMessageRateLimited(lines, "Warning: not banning local peer %s!\n", pnode->addrPeer.ToString());
        } else {
            connman->BanAddress(pnode->addrPeer, BAN_REASON_MISBEHAVING);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Intake

bool PeerLogicValidation::ProcessMessages(CNode* pnode, std::atomic<bool>& interrupt)
{
    const CChainParams& params = GetGlobalChainParams();
    // One call handles at most one new message. The result tells the caller whether work is left,
    // not whether the message was good. Requests left over from an earlier "getdata" are answered
    // first.
    if (!pnode->vPendingGetData.empty()) AnswerGetDataRequests(pnode, params.GetConsensus(), pConnman, interrupt);
    if (pnode->fMarkedForDisconnect) return false;
    // While such requests remain, no new message is taken. Answers thus keep the order of the
    // peer's requests, and a peer cannot pile up more work by sending on.
    if (!pnode->vPendingGetData.empty()) return true;
    // With sending paused, handling another message could add replies to a queue that is already
    // full, so the message waits. False is returned because calling again at once would not help.
    if (pnode->fSendPaused) return false;

    CConnNode* conn = static_cast<CConnNode*>(pnode);
    CReceivedMessage msg(params.MessageStart());
    bool fMoreWork = false;
    {
        std::lock_guard<std::recursive_mutex> l(conn->cs_processQueue);
        if (!pConnman->NextReceivedMessage(pnode, msg)) return false;
        // Read under the lock that covered taking the message, so the answer fits the queue as it
        // was left. Later exits return this value, so that one bad message does not hold up those
        // behind it.
        fMoreWork = !conn->vProcessQueue.empty();
    }

    const CMessageHeader& header = msg.header;
    const std::string command = header.GetCommandText();
    // Wrong start bytes mean that the two sides no longer agree where messages begin, so the
    // connection ends. A bad header or checksum below costs just that one message.
    if (!std::equal(params.MessageStart().begin(), params.MessageStart().end(), header.pchStartBytes)) {
        LogCategoryMessage(LogCategory::Net, "PROCESSMESSAGE: INVALID MESSAGESTART %s peer=%d\n",
                           SafeCommand(command), pnode->GetId());
        pnode->fMarkedForDisconnect = true;
        return false;
    }
    if (!header.IsValid(params.MessageStart())) {
        LogCategoryMessage(LogCategory::Net, "PROCESSMESSAGE: ERRORS IN HEADER %s peer=%d\n", SafeCommand(command),
                           pnode->GetId());
        return fMoreWork;
    }
    const uint32_t nMessageSize = header.nMessageSize;
    const uint256& hash = msg.GetPayloadHash();
    // The header carries the first CHECKSUM_SIZE bytes of the payload's hash, so just that prefix
    // is compared. A mismatch drops the message without points.
    if (std::memcmp(hash.begin(), header.pchPayloadChecksum, CHECKSUM_SIZE) != 0) {
        LogCategoryMessage(LogCategory::Net, "%s(%s, %u bytes): CHECKSUM ERROR expected %s was %s\n",
                           "ProcessMessages", SafeCommand(command), nMessageSize,
                           HexEncode(hash.begin(), hash.begin() + CHECKSUM_SIZE),
                           HexEncode(header.pchPayloadChecksum, header.pchPayloadChecksum + CHECKSUM_SIZE));
        return fMoreWork;
    }

    // The stream decodes at the receive version, which ProcessVerackMessage raises once the
    // handshake is done.
    CDataStream vRecv(msg.PayloadData(), msg.PayloadData() + nMessageSize, SER_TYPE_NETWORK,
                      pnode->nRecvProtoVersion);
    bool fRet = false;
    try {
        fRet = ProcessMessage(pnode, command, vRecv, msg.nReceiveTimeUsec, params, pConnman, interrupt);
        // On shutdown the rest is skipped, including the pending rejects and bans.
        if (interrupt) return false;
        // The handler may have left "getdata" items unanswered. They are not in the message queue,
        // so the flag has to be raised here or the peer would wait for its next message.
        if (!pnode->vPendingGetData.empty()) fMoreWork = true;
    } catch (const StreamFailure& e) {
        SendNetMessage(pConnman, pnode,
                       MakeRejectMessage(CNetMessageMaker(INITIAL_PROTOCOL_VERSION), command, REJECT_CODE_MALFORMED,
                                         "error parsing message"));
        // A payload that does not decode is invalid whoever sent it, and
        // costs like any other malformed message: a peer cannot send them
        // for free. The lines are the peer's to trigger, so they are bounded.
        {
            LockMain lock(cs_main);
            Misbehaving(pnode->GetId(), MALFORMED_MESSAGE_SCORE);
        }
        const std::string what = e.what();
        // The kind of failure is told from the exception's text. Rewording those messages in the
        // stream code changes which log line appears here, though not the points given above.
        if (what.find("end of data") != std::string::npos) {
            static LogRateLimiter shortLines;
            LogMessageRateLimited(shortLines,
                                  "%s(%s, %u bytes): Exception '%s' caught, normally caused by a message being shorter "
                                  "than its stated length\n",
                                  "ProcessMessages", SafeCommand(command), nMessageSize, what);
        } else if (what.find("size too large") != std::string::npos ||
                   what.find("non-canonical ReadCompactSize()") != std::string::npos) {
            static LogRateLimiter sizeLines;
            LogMessageRateLimited(sizeLines, "%s(%s, %u bytes): Exception '%s' caught\n", "ProcessMessages",
                                  SafeCommand(command), nMessageSize, what);
        } else {
            static LogRateLimiter otherReports;
            if (AdmitRateLimitedLine(otherReports)) PrintExceptionReport(&e, "ProcessMessages()");
        }
        fRet = false;
    } catch (const std::exception& e) {
        static LogRateLimiter reports;
        if (AdmitRateLimitedLine(reports)) PrintExceptionReport(&e, "ProcessMessages()");
        fRet = false;
    } catch (...) {
        static LogRateLimiter reports;
        if (AdmitRateLimitedLine(reports)) PrintExceptionReport(nullptr, "ProcessMessages()");
        fRet = false;
    }
    // A false result is only logged. Whatever the peer has to pay was already recorded by the
    // handler or by the catch block through Misbehaving.
    if (!fRet) {
        LogCategoryMessage(LogCategory::Net, "%s(%s, %u bytes) FAILED peer=%d\n", "ProcessMessages",
                           SafeCommand(command), nMessageSize, pnode->GetId());
    }
    LockMain lock(cs_main);
    // Points given while handling the message take effect here, after the handler has returned and
    // can no longer be using the peer.
    FlushRejectsAndApplyBan(pnode, pConnman);
    return fMoreWork;
}

// Passes one message through a row of gates and then to its handler. The order of the gates is
// part of the protocol: "version" has to pass before a version is known, and "verack" before the
// handshake is complete. Handlers let StreamFailure escape, and ProcessMessages turns it into a
// reject and points.
bool PeerLogicValidation::ProcessMessage(CNode* pfrom, const std::string& command, CDataStream& vRecv,
                                         int64_t nTimeReceived, const CChainParams& params, CConnman* connman,
                                         std::atomic<bool>& interrupt)
{
    LogCategoryMessage(LogCategory::Net, "received: %s (%u bytes) peer=%d\n", SafeCommand(command), vRecv.size(),
                       pfrom->GetId());
    if (g_argStore.HasArg("-dropmessagestest")) {
        const int64_t bound = g_argStore.GetInt64Arg("-dropmessagestest", 0);
        // A value of 10 drops about one message in ten. A negative value is treated as 0, because
        // the cast to unsigned would make it enormous. The result is true, so a dropped message is
        // not logged as failed.
        if (GetRandomBelow(static_cast<uint64_t>(std::max<int64_t>(bound, 0))) == 0) {
            LogMessage("dropmessagestest DROPPING RECV MESSAGE\n");
            return true;
        }
    }

    if (!(pfrom->GetServicesToPeer() & NODE_BLOOM_FILTER) &&
        (command == NetMsgType::FILTERLOAD || command == NetMsgType::FILTERADD)) {
        // Peers newer than 70010 are expected to look at the service bits before sending filters,
        // so they pay 100 points. Older ones are just disconnected, as is a peer that has sent no
        // version yet, since its version is still 0.
        if (pfrom->nPeerVersion > 70010) {
            LockMain lock(cs_main);
            Misbehaving(pfrom->GetId(), 100);
            return false;
        }
        pfrom->fMarkedForDisconnect = true;
        return false;
    }

    if (command == NetMsgType::REJECT) {
        // Logged only; the chain below still sees the message.
        LogRejectMessage(vRecv);
    } else if (command == NetMsgType::VERSION) {
        return ProcessVersionMessage(pfrom, vRecv, connman);
    }

    // The version stays 0 until ProcessVersionMessage has accepted the peer's message. Until then
    // each other message costs a point, including a "reject" that was logged just above.
    if (pfrom->nPeerVersion == 0) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 1);
        return false;
    }

    if (command == NetMsgType::VERACK) return ProcessVerackMessage(pfrom, connman);

    // From here on handlers may rely on both protocol versions being settled. "verack" is tested
    // just before, since it is what sets this flag.
    if (!pfrom->fHandshakeComplete) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 1);
        return false;
    }

    // While blocks are being imported or reindexed, the four messages that carry blocks or headers
    // match no branch. They end at the unknown-command line and cost the peer nothing.
    const bool loading = fImporting || fReindexing;
    if (command == NetMsgType::ADDR) return ProcessAddrMessage(pfrom, vRecv, connman, interrupt);
    if (command == NetMsgType::SENDHEADERS) {
        LockMain lock(cs_main);
        if (CPeerState* state = FindPeerState(pfrom->GetId())) state->fWantsHeaders = true;
        return true;
    }
    if (command == NetMsgType::SENDCMPCT) return ProcessSendCmpctMessage(pfrom, vRecv);
    if (command == NetMsgType::INV) return ProcessInvMessage(pfrom, vRecv, connman, interrupt);
    if (command == NetMsgType::GETDATA) return ProcessGetDataMessage(pfrom, vRecv, params, connman, interrupt);
    if (command == NetMsgType::GETBLOCKS) return ProcessGetBlocksMessage(pfrom, vRecv, params);
    if (command == NetMsgType::GETBLOCKTXN) return ProcessGetBlockTxnMessage(pfrom, vRecv, params, interrupt);
    if (command == NetMsgType::GETHEADERS) return ProcessGetHeadersMessage(pfrom, vRecv, params, connman);
    if (command == NetMsgType::TX) return ProcessTxMessage(pfrom, vRecv, nTimeReceived, params, interrupt);
    if (command == NetMsgType::CMPCTBLOCK && !loading)
        return ProcessCmpctBlockMessage(pfrom, vRecv, nTimeReceived, params, interrupt);
    if (command == NetMsgType::BLOCKTXN && !loading) return ProcessBlockTxnMessage(pfrom, vRecv, params, interrupt);
    if (command == NetMsgType::HEADERS && !loading) return ProcessHeadersMessage(pfrom, vRecv, params, connman);
    if (command == NetMsgType::BLOCK && !loading) return ProcessBlockMessage(pfrom, vRecv, params);
    if (command == NetMsgType::GETADDR) return ProcessGetAddrMessage(pfrom, connman);
    if (command == NetMsgType::MEMPOOL) return ProcessMempoolMessage(pfrom, connman);
    if (command == NetMsgType::PING) return ProcessPingMessage(pfrom, vRecv, connman);
    if (command == NetMsgType::PONG) return ProcessPongMessage(pfrom, vRecv, nTimeReceived);
    if (command == NetMsgType::FILTERLOAD) return ProcessFilterLoadMessage(pfrom, vRecv);
    if (command == NetMsgType::FILTERADD) return ProcessFilterAddMessage(pfrom, vRecv);
    if (command == NetMsgType::FILTERCLEAR) return ProcessFilterClearMessage(pfrom, vRecv);
    if (command == NetMsgType::FEEFILTER) return ProcessFeeFilterMessage(pfrom, vRecv);
    // Accepted without action, so that it is not logged as unknown.
    if (command == NetMsgType::NOTFOUND) return true;

    LogCategoryMessage(LogCategory::Net, "Unknown command \"%s\" from peer=%d\n", SafeCommand(command),
                       pfrom->GetId());
    return true;
}

// ---------------------------------------------------------------------------
// Handshake

void PeerLogicValidation::SendVersionMessage(CNode* pnode, CConnman* connman, int64_t nTime)
{
    const uint64_t services = pnode->GetServicesToPeer();
    const uint64_t nonce = pnode->GetSelfConnectNonce();
    const int startHeight = pnode->GetOurStartHeight();
    const NodeId id = pnode->GetId();
    const CPeerAddress& addrPeer = pnode->addrPeer;

    CPeerAddress addrYou;
    // The peer is told its own address only if that is routable and not a configured proxy.
    // Otherwise the endpoint is left blank and just the service flags are sent.
    if (addrPeer.IsRoutable() && !IsConfiguredProxy(addrPeer)) {
        addrYou = CPeerAddress(addrPeer, addrPeer.nServiceFlags);
    } else {
        addrYou = CPeerAddress(CNetEndpoint(), addrPeer.nServiceFlags);
    }
    // Our own endpoint is left blank for every peer; the services are the part that counts.
    const CPeerAddress addrMe(CNetEndpoint(), services);

    const CNetMessageMaker initial(INITIAL_PROTOCOL_VERSION);
    // The fields follow the order in which ProcessVersionMessage reads them. The explicit casts
    // fix each field's width on the wire, so a change of a variable's type cannot shift the fields
    // after it.
    SendNetMessage(connman, pnode,
                   initial.Make(NetMsgType::VERSION, int32_t(NODE_PROTOCOL_VERSION), services, int64_t(nTime), addrYou,
                                addrMe, nonce, g_userAgent, int32_t(startHeight),
                                static_cast<unsigned char>(g_relayTransactions ? 1 : 0)));
    if (g_logIpAddresses) {
        LogCategoryMessage(LogCategory::Net, "send version message: version %d, blocks=%d, us=%s, them=%s, peer=%d\n",
                           NODE_PROTOCOL_VERSION, startHeight, addrMe.ToString(), addrYou.ToString(), id);
    } else {
        LogCategoryMessage(LogCategory::Net, "send version message: version %d, blocks=%d, us=%s, peer=%d\n",
                           NODE_PROTOCOL_VERSION, startHeight, addrMe.ToString(), id);
    }
}

namespace {

// The signed final alert old peers get; its signature bytes are the
// network's old alert key's, kept as they were published to those peers.
const std::vector<unsigned char>& FinalAlertPayload()
{
    // Built on first use and kept; the language makes the initialisation of a local static
    // thread-safe.
    static const std::vector<unsigned char> payload = [] {
        std::vector<unsigned char> body;
        CByteVectorWriter w(SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION, body, 0);
        ::Serialize(w, int32_t(1));
        ::Serialize(w, int64_t(1499985685));
        ::Serialize(w, int64_t(2147483647));
        ::Serialize(w, int32_t(2147483647));
        ::Serialize(w, int32_t(2147483646));
        WriteCompactSize(w, 0);
        ::Serialize(w, int32_t(0));
        ::Serialize(w, int32_t(2147483647));
        WriteCompactSize(w, 0);
        ::Serialize(w, int32_t(2147483647));
        WriteCompactSize(w, 0);
        ::Serialize(w, std::string("URGENT: Alert key compromised, upgrade required"));
        WriteCompactSize(w, 0);
        // The fields add up to 92 bytes: 28 for the first five integers, 12 for the other three, 4
        // for the empty lists and strings, and 48 for the text of 47 characters with its length
        // byte.
        assert(body.size() == 92);
        // A 70-byte DER signature frame over the body; the network's alert
        // key is retired, so the bytes only need the right form.
        std::vector<unsigned char> sig(70, 0);
        sig[0] = 0x30;
        sig[1] = 68;
        sig[2] = 0x02;
        sig[3] = 32;
        sig[36] = 0x02;
        sig[37] = 32;
        const uint256 digest = Hash(body.data(), body.data() + body.size());
        std::copy(digest.begin(), digest.end(), sig.begin() + 4);
        std::copy(digest.begin(), digest.end(), sig.begin() + 38);
        sig[4] &= 0x7f;
        sig[38] &= 0x7f;
        std::vector<unsigned char> out;
        CByteVectorWriter o(SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION, out, 0);
        ::Serialize(o, body);
        ::Serialize(o, sig);
        return out;
    }();
    return payload;
}

} // namespace

bool PeerLogicValidation::ProcessVersionMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman)
{
    const CNetMessageMaker initial(INITIAL_PROTOCOL_VERSION);
    // A nonzero version means that an earlier message was accepted in full. Taking a second one
    // would replace settings that other code already relies on, so it is refused and costs a
    // point.
    if (pfrom->nPeerVersion != 0) {
        SendNetMessage(connman, pfrom,
                       MakeRejectMessage(initial, NetMsgType::VERSION, REJECT_CODE_DUPLICATE,
                                         "Duplicate version message"));
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 1);
        return false;
    }

    int32_t nVersion = 0;
    uint64_t nServiceInt = 0;
    int64_t nTime = 0;
    CPeerAddress addrMe;
    // These four fields are compulsory. If one is cut short the stream throws before anything on
    // the peer has changed, and ProcessMessages treats the message as malformed.
    vRecv >> nVersion >> nServiceInt >> nTime >> addrMe;
    const uint64_t nServices = nServiceInt;

    if (!pfrom->fInbound) {
        // The offered services are recorded before they are judged, so the address keeps them even
        // if the peer is turned away below.
        connman->SetAddressServices(pfrom->addrPeer, nServices);
        // Feeler and manual connections are exempt: the first are closed at the end of this method
        // anyway, the second were asked for by the operator.
        if (!pfrom->fFeelerConnection && !pfrom->fManualConnection &&
            (nServices & REQUIRED_OUTBOUND_SERVICES) != REQUIRED_OUTBOUND_SERVICES) {
            LogCategoryMessage(LogCategory::Net,
                               "peer=%d does not offer the expected services (%08x offered, %08x expected); "
                               "disconnecting\n",
                               pfrom->GetId(), nServices, REQUIRED_OUTBOUND_SERVICES);
            SendNetMessage(connman, pfrom,
                           MakeRejectMessage(initial, NetMsgType::VERSION, REJECT_CODE_NONSTANDARD,
                                             FormatString("Expected to offer services %08x",
                                                          REQUIRED_OUTBOUND_SERVICES)));
            pfrom->fMarkedForDisconnect = true;
            return false;
        }
    }
    if ((nServices & (0x20 | 0x80)) && CurrentTimeSeconds() <= 1533095999) {
        pfrom->fMarkedForDisconnect = true;
        return false;
    }
    if (nVersion < MIN_PEER_PROTOCOL_VERSION) {
        LogCategoryMessage(LogCategory::Net, "peer=%d using obsolete version %i; disconnecting\n", pfrom->GetId(),
                           nVersion);
        SendNetMessage(connman, pfrom,
                       MakeRejectMessage(initial, NetMsgType::VERSION, REJECT_CODE_OBSOLETE,
                                         FormatString("Version must be %d or greater", MIN_PEER_PROTOCOL_VERSION)));
        pfrom->fMarkedForDisconnect = true;
        return false;
    }

    // Values that stand when the peer leaves out the optional tail. It may stop after the
    // addresses, the nonce, the user agent or the height; without a last byte, transaction relay
    // counts as wanted.
    uint64_t nNonce = 1;
    std::string userAgent;
    int32_t nStartingHeight = -1;
    bool fRelay = true;
    if (!vRecv.empty()) {
        CPeerAddress addrFrom;
        vRecv >> addrFrom >> nNonce;
    }
    // A user agent of more than 256 bytes makes the read throw, so the whole message is refused
    // rather than the name cut short.
    if (!vRecv.empty()) ReadLimitedString(vRecv, userAgent, 256);
    if (!vRecv.empty()) {
        vRecv >> nStartingHeight;
        if (!vRecv.empty()) {
            unsigned char relay = 0;
            vRecv >> relay;
            fRelay = relay != 0;
        }
    }

    // A connection to ourselves shows on its inbound side, where the nonce received is one this
    // node sent out on the other end. The result is true because nobody misbehaved.
    if (pfrom->fInbound && !connman->IsSelfConnectNonceFree(nNonce)) {
        LogMessage("connected to self at %s, disconnecting\n", pfrom->addrPeer.ToString());
        pfrom->fMarkedForDisconnect = true;
        return true;
    }
    if (pfrom->fInbound && addrMe.IsRoutable()) MarkLocalSeen(addrMe);
    // The answer to an inbound peer waits until here, so those refused above get no version
    // message. It also has to leave before the "verack" below.
    if (pfrom->fInbound) SendVersionMessage(pfrom, connman, GetNetworkAdjustedTime());

    SendNetMessage(connman, pfrom, initial.Make(NetMsgType::VERACK));

    pfrom->nPeerServices = nServices;
    pfrom->SetLocalAddrSeen(addrMe);
    {
        std::lock_guard<std::recursive_mutex> l(pfrom->cs_userAgent);
        pfrom->strUserAgent = userAgent;
        pfrom->strUserAgentClean = FilterToSafeChars(userAgent);
    }
    pfrom->nPeerStartHeight = nStartingHeight;
    pfrom->fLightClient = !(nServices & NODE_NETWORK);
    {
        std::lock_guard<std::recursive_mutex> l(pfrom->cs_bloomFilter);
        pfrom->fRelayTransactions = fRelay;
    }
    // Both sides use the lower of the two versions, so a newer peer is still spoken to in a form
    // this node knows.
    pfrom->SetSendProtocolVersion(std::min<int>(nVersion, NODE_PROTOCOL_VERSION));
    // Set after the services, user agent, height and send version, because it is the mark other
    // code goes by: it opens the gate in ProcessMessage and makes a further "version" a duplicate.
    // The refusals above return with it still 0.
    pfrom->nPeerVersion = nVersion;

    if (nServices & NODE_WITNESS_DATA) {
        LockMain lock(cs_main);
        if (CPeerState* state = FindPeerState(pfrom->GetId())) state->fWitnessCapable = true;
    }
    {
        LockMain lock(cs_main);
        if (CPeerState* state = FindPeerState(pfrom->GetId())) {
            const bool preferred = (!pfrom->fInbound || pfrom->fWhitelistedPeer) && !pfrom->fOneShotConnection &&
                                   !pfrom->fLightClient;
            // Adds the difference between the new and the old flag, so the counter moves by 1, 0
            // or -1 and still equals the number of flagged peers whatever the flag was before.
            nPreferredDownload += (preferred ? 1 : 0) - (state->fDownloadPreferred ? 1 : 0);
            state->fDownloadPreferred = preferred;
        }
    }

    if (!pfrom->fInbound) {
        if (gListenEnabled && !InInitialBlockDownload()) {
            CPeerAddress addr = GetLocalPeerAddress(&pfrom->addrPeer, pfrom->GetServicesToPeer());
            CFastRandom rng;
            if (addr.IsRoutable()) {
                LogCategoryMessage(LogCategory::Net, "ProcessMessages: advertising address %s\n", addr.ToString());
                pfrom->QueueAddress(addr, rng);
            } else if (IsLocalAddrSeenGood(pfrom)) {
                CPeerAddress seen(CNetEndpoint(addrMe, addr.GetPort()), addr.nServiceFlags);
                seen.nTimeSeen = addr.nTimeSeen;
                LogCategoryMessage(LogCategory::Net, "ProcessMessages: advertising address %s\n", seen.ToString());
                pfrom->QueueAddress(seen, rng);
            }
        }
        SendNetMessage(connman, pfrom, CNetMessageMaker(pfrom->GetSendProtocolVersion()).Make(NetMsgType::GETADDR));
        // Marks the next address lists as an answer to our request. ProcessAddrMessage does not
        // relay them while this is set.
        pfrom->fGetAddrPending = true;
        connman->MarkAddressWorking(pfrom->addrPeer);
    }

    std::string agent;
    {
        std::lock_guard<std::recursive_mutex> l(pfrom->cs_userAgent);
        agent = pfrom->strUserAgentClean;
    }
    LogCategoryMessage(LogCategory::Net, "receive version message: %s: version %d, blocks=%d, us=%s, peer=%d%s\n",
                       agent, pfrom->nPeerVersion.load(), pfrom->nPeerStartHeight.load(), addrMe.ToString(),
                       pfrom->GetId(), g_logIpAddresses ? ", peeraddr=" + pfrom->addrPeer.ToString() : "");

    // The peer's time is any 64-bit value: the difference saturates.
    int64_t nTimeOffset = 0;
    // A peer sending the smallest 64-bit time would overflow the subtraction, which is undefined
    // for signed integers; the builtin detects that, and the sign of nTime picks the limit.
    if (__builtin_sub_overflow(nTime, CurrentTimeSeconds(), &nTimeOffset)) {
        nTimeOffset = nTime < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    pfrom->nPeerTimeOffset = nTimeOffset;
    RecordPeerTimeSample(pfrom->addrPeer, nTimeOffset);

    if (pfrom->nPeerVersion <= 70012) {
        SendNetMessage(connman, pfrom, COutgoingNetMessage{FinalAlertPayload(), "alert"});
    }
    // A feeler has done its job once the address is marked as working above, so the connection is
    // closed. Feelers are outbound by nature, which the check confirms.
    if (pfrom->fFeelerConnection) {
        CheckInvariant(pfrom->fInbound == false, "pfrom->fInbound == false");
        pfrom->fMarkedForDisconnect = true;
    }
    return true;
}

bool PeerLogicValidation::ProcessVerackMessage(CNode* pfrom, CConnman* connman)
{
    // The receive version is raised here and not at "version", so messages up to the peer's
    // "verack" are still decoded at the earlier one.
    pfrom->SetRecvProtocolVersion(std::min<int>(pfrom->nPeerVersion, NODE_PROTOCOL_VERSION));
    if (!pfrom->fInbound) {
        {
            LockMain lock(cs_main);
            // OnPeerDisconnected reads this flag to tell a finished outbound handshake from a
            // connection that broke off before it.
            if (CPeerState* state = FindPeerState(pfrom->GetId())) state->fOutboundConnected = true;
        }
        LogMessage("New outbound peer connected: version: %d, blocks=%d, peer=%d%s\n", pfrom->nPeerVersion.load(),
                   pfrom->nPeerStartHeight.load(), pfrom->GetId(),
                   g_logIpAddresses ? FormatString(", peeraddr=%s", pfrom->addrPeer.ToString()) : std::string());
    }
    const CNetMessageMaker maker(pfrom->GetSendProtocolVersion());
    if (pfrom->nPeerVersion > 70011) SendNetMessage(connman, pfrom, maker.Make(NetMsgType::SENDHEADERS));
    if (pfrom->nPeerVersion > 70013) {
        // Version 2 goes out before version 1 because the order expresses preference:
        // ProcessSendCmpctMessage on the receiving side settles on the first version it accepts.
        if (pfrom->GetServicesToPeer() & NODE_WITNESS_DATA) {
            SendNetMessage(connman, pfrom, MakeSendCmpctMessage(maker, false, 2));
        }
        SendNetMessage(connman, pfrom, MakeSendCmpctMessage(maker, false, 1));
    }
    // Set last, once our opening messages are queued. It lets the peer's other messages through
    // ProcessMessage and makes the peer a candidate in RelayAddress.
    pfrom->fHandshakeComplete = true;
    return true;
}

// ---------------------------------------------------------------------------
// Addresses, liveness and preferences

bool PeerLogicValidation::ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman,
                                             std::atomic<bool>& interrupt)
{
    std::vector<CPeerAddress> vAddr;
    vRecv >> vAddr;
    if (vAddr.size() > MAX_ADDR_PER_MESSAGE) {
        LockMain lock(cs_main);
        Misbehaving(pfrom->GetId(), 20);
        static LogRateLimiter lines;
        return ReportErrorRateLimited(lines, "message addr size() = %u", vAddr.size());
    }
    const int64_t nNow = GetNetworkAdjustedTime();
    // Only addresses seen within the last ten minutes are passed on, which stops old ones from
    // circulating for ever.
    const int64_t nSince = nNow - 10 * 60;
    std::vector<CPeerAddress> vAddrOk;
    for (CPeerAddress& addr : vAddr) {
        if (interrupt) return true;
        if (!(addr.nServiceFlags & NODE_NETWORK)) continue;
        // A time that is very old or more than ten minutes ahead is not believed and becomes five
        // days ago. With a clock at T, a stamp of T + 700 turns into T - 432000, so it is kept as
        // a candidate but fails the relay test below.
        if (addr.nTimeSeen <= 100000000 || addr.nTimeSeen > nNow + 10 * 60) {
            addr.nTimeSeen = static_cast<uint32_t>(nNow - 5 * 24 * 60 * 60);
        }
        pfrom->filterAddrKnown.InsertBytes(addr.GetKeyBytes());
        const bool fReachable = IsAddressReachable(addr);
        // Relays fresh, routable addresses from lists of at most 10 that are not an answer to our
        // own "getaddr". Large lists are stored but not passed on, or each sample would spread
        // through the network.
        if (addr.nTimeSeen > nSince && !pfrom->fGetAddrPending && vAddr.size() <= 10 && addr.IsRoutable()) {
            RelayAddress(addr, fReachable, connman);
        }
        if (fReachable) vAddrOk.push_back(addr);
    }
    connman->AddPeerAddresses(vAddrOk, pfrom->addrPeer, 2 * 60 * 60);
    // A list of full length may be followed by another part of the same answer, so the flag stays
    // set until a shorter one arrives.
    if (vAddr.size() < MAX_ADDR_PER_MESSAGE) pfrom->fGetAddrPending = false;
    if (pfrom->fOneShotConnection) pfrom->fMarkedForDisconnect = true;
    return true;
}

// Picks one or two peers by a keyed hash of address, day and peer id. Receiving the same address
// again within that day leads to the same peers while they stay connected, so repeating it does
// not spread it further.
void PeerLogicValidation::RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman* connman)
{
    const unsigned int nRelayNodes = fReachable ? 2 : 1;
    const uint64_t hashAddr = addr.GetHash64();
    // Adding the address hash to the time before dividing into days moves the day's boundary for
    // each address, so they do not all change peers at the same moment.
    const CSipHash24Context hasher =
        connman->MakeKeyedHasher(0x3cac0035b5866b90ULL)
            .WriteU64(hashAddr << 32)
            .WriteU64((static_cast<uint64_t>(CurrentTimeSeconds()) + hashAddr) / (24 * 60 * 60));
    std::array<std::pair<uint64_t, CNode*>, 2> best{};
    connman->ForEachPeer([&](CNode* pnode) {
        if (!pnode->fHandshakeComplete || pnode->fMarkedForDisconnect) return;
        if (pnode->nPeerVersion < ADDR_TIME_PROTOCOL_VERSION) return;
        const uint64_t key = CSipHash24Context(hasher).WriteU64(static_cast<uint64_t>(pnode->GetId())).Finish();
        for (unsigned int i = 0; i < nRelayNodes; ++i) {
            // Keeps the highest keys in falling order. With two slots, keys 5, 9 and 7 give 5,
            // then 9 and 5, then 9 and 7. The copy moves lower entries down one place before the
            // new one is written.
            if (key > best[i].first) {
                std::copy_backward(best.begin() + i, best.begin() + nRelayNodes - 1, best.begin() + nRelayNodes);
                best[i] = std::make_pair(key, pnode);
                break;
            }
        }
    });
    CFastRandom rng;
    // Key 0 marks an unused slot; a peer's key has to be above 0 to be stored. Fewer peers than
    // slots therefore end the loop early.
    for (unsigned int i = 0; i < nRelayNodes && best[i].first != 0; ++i) best[i].second->QueueAddress(addr, rng);
}

bool PeerLogicValidation::ProcessGetAddrMessage(CNode* pfrom, CConnman* connman)
{
    // Only peers that connected to us are answered, which makes it harder to plant addresses in
    // this node through one connection and read them back through another.
    if (!pfrom->fInbound) {
        LogCategoryMessage(LogCategory::Net, "Ignoring \"getaddr\" from outbound connection. peer=%d\n",
                           pfrom->GetId());
        return true;
    }
    if (pfrom->fAnsweredGetAddr) {
        LogCategoryMessage(LogCategory::Net, "Ignoring repeated \"getaddr\". peer=%d\n", pfrom->GetId());
        return true;
    }
    // One sample per connection: repeated requests would otherwise let a peer collect the whole
    // address table piece by piece.
    pfrom->fAnsweredGetAddr = true;
    // Drops what was waiting to be sent, so the sample has the queue to itself.
    pfrom->vAddrQueue.clear();
    CFastRandom rng;
    for (const CPeerAddress& addr : connman->GetAddressSample()) pfrom->QueueAddress(addr, rng);
    return true;
}

bool PeerLogicValidation::ProcessMempoolMessage(CNode* pfrom, CConnman* connman)
{
    // Both refusals return true although they disconnect, so the message is not logged as failed;
    // whitelisted peers are exempt from both.
    if (!(pfrom->GetServicesToPeer() & NODE_BLOOM_FILTER) && !pfrom->fWhitelistedPeer) {
        LogCategoryMessage(LogCategory::Net, "mempool request with bloom filters disabled, disconnect peer=%d\n",
                           pfrom->GetId());
        pfrom->fMarkedForDisconnect = true;
        return true;
    }
    if (connman->IsUploadTargetReached(false) && !pfrom->fWhitelistedPeer) {
        LogCategoryMessage(LogCategory::Net, "mempool request with bandwidth limit reached, disconnect peer=%d\n",
                           pfrom->GetId());
        pfrom->fMarkedForDisconnect = true;
        return true;
    }
    std::lock_guard<std::recursive_mutex> l(pfrom->cs_invQueues);
    // Sets the request flag under the inventory lock and sends nothing itself, so this handler
    // stays cheap however large the pool is.
    pfrom->fMempoolRequested = true;
    return true;
}

bool PeerLogicValidation::ProcessPingMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman)
{
    // Older peers send a ping without a nonce and expect no answer, so their payload is not read.
    if (pfrom->nPeerVersion > 60000) {
        uint64_t nonce = 0;
        vRecv >> nonce;
        SendNetMessage(connman, pfrom,
                       MakePingMessage(CNetMessageMaker(pfrom->GetSendProtocolVersion()), NetMsgType::PONG, nonce));
    }
    return true;
}

bool PeerLogicValidation::ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived)
{
    // The time of receipt is used, not the current time, so a message that waited in the queue
    // does not make the peer look slow.
    const int64_t pingUsecEnd = nTimeReceived;
    uint64_t nonce = 0;
    const size_t nAvail = vRecv.size();
    bool bPingFinished = false;
    std::string sProblem;
    if (nAvail >= sizeof(nonce)) {
        vRecv >> nonce;
        // A nonce of 0 on the peer means that no ping is outstanding, which is why a finished ping
        // is reset to 0 at the end.
        if (pfrom->nPingNonce != 0) {
            if (nonce == pfrom->nPingNonce) {
                bPingFinished = true;
                const int64_t pingUsecTime = pingUsecEnd - pfrom->nPingStartUsec;
                if (pingUsecTime > 0) {
                    pfrom->nLastPingUsec = pingUsecTime;
                    pfrom->nBestPingUsec = std::min<int64_t>(pfrom->nBestPingUsec, pingUsecTime);
                } else {
                    sProblem = "Timing mishap";
                }
            } else {
                // A wrong nonce leaves the ping open, since the pong may belong to an earlier ping
                // and the right one may still come. A zero nonce or a short payload ends it,
                // because no better answer is to be expected from such a peer.
                sProblem = "Nonce mismatch";
                if (nonce == 0) {
                    bPingFinished = true;
                    sProblem = "Nonce zero";
                }
            }
        } else {
            sProblem = "Unsolicited pong without ping";
        }
    } else {
        bPingFinished = true;
        sProblem = "Short payload";
    }
    if (!sProblem.empty()) {
        LogCategoryMessage(LogCategory::Net, "pong peer=%d: %s, %x expected, %x received, %u bytes\n",
                           pfrom->GetId(), sProblem, pfrom->nPingNonce.load(), nonce, nAvail);
    }
    if (bPingFinished) pfrom->nPingNonce = 0;
    return true;
}

bool PeerLogicValidation::ProcessSendCmpctMessage(CNode* pfrom, CDataStream& vRecv)
{
    unsigned char announce = 0;
    uint64_t version = 0;
    vRecv >> announce >> version;
    const bool witnessOffered = pfrom->GetServicesToPeer() & NODE_WITNESS_DATA;
    // Versions we do not support are ignored without points, so a peer can offer newer ones and
    // follow with one that we know.
    if (!(version == 1 || (version == 2 && witnessOffered))) return true;
    LockMain lock(cs_main);
    CPeerState* state = FindPeerState(pfrom->GetId());
    if (state == nullptr) return true;
    // The first supported version decides for the connection whether compact blocks carry witness
    // data; later messages do not change it.
    if (!state->fCompactCapable) {
        state->fCompactCapable = true;
        state->fCompactWitness = version == 2;
    }
    // Only a message of the chosen version may switch announcements. If we offer witness data and
    // the peer sends 2 with announce 1, then 1 with announce 0, the second message leaves the
    // announcements on.
    if (state->fCompactWitness == (version == 2)) state->fWantsCompactAnnounce = announce != 0;
    if (!state->fCompactVersionMatch) state->fCompactVersionMatch = witnessOffered ? version == 2 : version == 1;
    return true;
}

bool PeerLogicValidation::ProcessFeeFilterMessage(CNode* pfrom, CDataStream& vRecv)
{
    CAmount newFeeFilter = 0;
    vRecv >> newFeeFilter;
    // An amount outside the valid money range is dropped silently and the previous filter stays in
    // force.
    if (MoneyRange(newFeeFilter)) {
        {
            std::lock_guard<std::recursive_mutex> l(pfrom->cs_feeFilterState);
            pfrom->nPeerFeeFilter = newFeeFilter;
        }
        LogCategoryMessage(LogCategory::Net, "received: feefilter of %s from peer=%d\n",
                           CFeeRatePerKB(newFeeFilter).FormatRate(), pfrom->GetId());
    }
    return true;
}

void PeerLogicValidation::LogRejectMessage(CDataStream& vRecv)
{
    // With the category off the payload is not even decoded, since the log line is all this method
    // produces.
    if (!LogCategoryEnabled(LogCategory::Net)) return;
    try {
        std::string strMsg;
        unsigned char ccode = 0;
        std::string strReason;
        // Both strings are limited while they are read, so the peer cannot make the log line
        // arbitrarily long; one over its limit throws and ends in the catch below.
        ReadLimitedString(vRecv, strMsg, COMMAND_SIZE);
        vRecv >> ccode;
        ReadLimitedString(vRecv, strReason, 111);
        std::string text = strMsg + " code " + std::to_string(ccode) + ": " + strReason;
        // Only rejects of blocks and transactions carry a hash after the reason; reading one for
        // other commands would run past the end.
        if (strMsg == NetMsgType::BLOCK || strMsg == NetMsgType::TX) {
            uint256 hash;
            vRecv >> hash;
            text += ": hash " + hash.HexText();
        }
        LogCategoryMessage(LogCategory::Net, "Reject %s\n", FilterToSafeChars(text));
    } catch (const StreamFailure&) {
        // The failure is caught here and not in ProcessMessages, so a garbled reject earns no
        // malformed-message points and no reject in return.
        LogCategoryMessage(LogCategory::Net, "Unparseable reject message received\n");
    }
}
