// The message processor: the one object that speaks the peer protocol for
// the node. The connection manager drives it (NetEventsInterface) and the
// validation hub tells it about chain events (CValidationInterface).
//
// The frame, the handshake, addresses, inventory, header and block sync,
// the download scheduler, the periodic sending and the validation callbacks
// live in net_processing.cpp; transaction relay and orphans, compact blocks,
// filtered blocks, the transaction trickle, the fee filter and stale-tip
// eviction live in net_processing_relay.cpp behind the entry points marked
// "relay" below.
//
// Thread-safety: cs_main guards every CPeerState, mapPeerState, the block
// download bookkeeping and the counters below; it is taken before the
// connection manager's cs_peers and before any per-peer lock. cs_orphans is
// taken after cs_main and before the pool's lock; cs_recentBlock after
// cs_main. The message handlers run on the message-handler thread only.
#ifndef YELT_PEERLOGIC_NET_PROCESSING_H
#define YELT_PEERLOGIC_NET_PROCESSING_H

#include <consensus/params.h>
#include <net/bloom.h>
#include <net/connman.h>
#include <net/node.h>
#include <primitives/net_messages.h>
#include <primitives/transaction.h>
#include <util/uint256.h>
#include <validation/validationinterface.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlockHeaderAndShortTxIDs;
class CBlockIndex;
class CChainParams;
class CDataStream;
class CMemPool;
class CScheduler;
class PartiallyDownloadedBlock;

static constexpr int DEFAULT_BANSCORE_THRESHOLD = 100;
/** Points for a message whose payload does not decode. */
static constexpr int MALFORMED_MESSAGE_SCORE = 20;
/** Most entries of one "inv" or "getdata". */
static constexpr size_t MAX_INV_SZ = 50000;
/** Most headers in one "headers" message, received or sent. */
static constexpr unsigned int MAX_HEADERS_RESULTS = 2000;
/** Fewer headers than this with an unknown first parent count as an announcement. */
static constexpr unsigned int MAX_BLOCKS_TO_ANNOUNCE = 8;
/** Every this-many unconnected announcements in a row cost a score. */
static constexpr int MAX_UNCONNECTING_HEADERS = 10;
/** Most blocks in flight from one peer. */
static constexpr int MAX_BLOCKS_IN_TRANSIT_PER_PEER = 16;
/** How far past the last common block the download window reaches. */
static constexpr int BLOCK_DOWNLOAD_WINDOW = 1024;
static constexpr int64_t BLOCK_STALLING_TIMEOUT_USEC = 2000000;
static constexpr int64_t BLOCK_DOWNLOAD_TIMEOUT_BASE = 1000000;
static constexpr int64_t BLOCK_DOWNLOAD_TIMEOUT_PER_PEER = 500000;
static constexpr int64_t HEADERS_DOWNLOAD_TIMEOUT_BASE = 900000000;
static constexpr int64_t HEADERS_DOWNLOAD_TIMEOUT_PER_HEADER = 1000;
static constexpr int MAX_OUTBOUND_PEERS_TO_PROTECT_FROM_DISCONNECT = 4;
static constexpr int64_t PING_INTERVAL_USEC = 120000000;
static constexpr int AVG_LOCAL_ADDRESS_BROADCAST_INTERVAL = 86400;
static constexpr int AVG_ADDRESS_BROADCAST_INTERVAL = 30;
static constexpr size_t MAX_ADDR_PER_MESSAGE = 1000;
static constexpr int64_t STALE_CHECK_INTERVAL_MS = 45000;
static constexpr unsigned int MAX_GETDATA_PER_MESSAGE = 1000;
static constexpr unsigned int MAX_GETBLOCKS_RESULTS = 500;

// The relay byte and the user agent of every "version" this node sends are
// g_relayTransactions and g_userAgent of net/connman.h, set by start-up.

/** A block reject waiting to be sent to the peer that delivered the block. */
struct CQueuedReject {
    uint8_t nRejectCode = 0;
    std::string strReason;
    uint256 hashRejectedBlock;
};

/** The chain-sync time-out check of an outbound peer. */
struct CChainSyncCheck {
    int64_t m_deadline = 0;
    const CBlockIndex* m_work_header = nullptr;
    bool m_getheaders_sent = false;
    bool m_protected = false;
};

/** One block requested from a peer. The partial block (compact fetch) is owned by the request. */
struct CBlockRequest {
    uint256 hash;
    const CBlockIndex* pindex = nullptr;
    bool fHeadersValidated = false;
    std::shared_ptr<PartiallyDownloadedBlock> pPartial;
};
using BlockRequestList = std::list<CBlockRequest>;

/** The protocol record of one connected peer. Guarded by cs_main. */
struct CPeerState {
    CPeerState(const CNetEndpoint& endpoint, std::string name) : peerEndpoint(endpoint), peerName(std::move(name)) {}

    CNetEndpoint peerEndpoint;
    bool fOutboundConnected = false;
    int32_t nBanScore = 0;
    bool fBanPending = false;
    std::string peerName;
    std::vector<CQueuedReject> queuedRejects;
    const CBlockIndex* pindexPeerBest = nullptr;
    uint256 hashPeerBestUnknown;
    const CBlockIndex* pindexCommonAncestor = nullptr;
    const CBlockIndex* pindexLastHeaderSent = nullptr;
    int32_t nUnconnectingHeaders = 0;
    bool fHeaderSyncStarted = false;
    int64_t nHeaderSyncDeadline = 0;
    int64_t nStallStart = 0;
    BlockRequestList blocksInFlight;
    int64_t nDownloadStart = 0;
    int32_t nInFlight = 0;
    int32_t nInFlightValidHeaders = 0;
    bool fDownloadPreferred = false;
    bool fWantsHeaders = false;
    bool fWantsCompactAnnounce = false;
    bool fCompactCapable = false;
    bool fWitnessCapable = false;
    bool fCompactWitness = false;
    bool fCompactVersionMatch = false;
    CChainSyncCheck m_chain_sync;
    int64_t m_last_announce_time = 0;
};

/** What the peer listing shows of a peer's sync. */
struct CPeerSyncStats {
    int32_t nBanScore = 0;
    int32_t nPeerBestHeight = -1;
    int32_t nCommonAncestorHeight = -1;
    std::vector<int32_t> vInFlightHeights;
};

/** Fills stats for a peer with state; false (stats untouched) otherwise. Takes cs_main. */
bool GetPeerSyncStats(NodeId id, CPeerSyncStats& stats);

// ---------------------------------------------------------------------------
// Global bookkeeping, one instance in the process, guarded by cs_main unless
// noted otherwise.

extern std::map<NodeId, CPeerState> mapPeerState;
extern std::map<uint256, std::pair<NodeId, BlockRequestList::iterator>> mapBlocksInFlight;
extern int32_t nPreferredDownload;
extern int32_t nPeersWithValidatedDownloads;
extern int32_t g_outbound_peers_with_protect_from_disconnect;
extern int32_t nHeaderSyncPeers;
/** Recently rejected transaction ids; cleared when the tip moves (hashRecentRejectsTip). */
extern std::unique_ptr<CGenerationalBloomFilter> recentRejects;
extern uint256 hashRecentRejectsTip;

/** An orphan transaction (relay). */
struct COrphanEntry {
    CTransactionHandle tx;
    NodeId fromPeer = -1;
    int64_t nExpireTime = 0;
};
using OrphanMap = std::map<uint256, COrphanEntry>;
struct OrphanIteratorLess {
    bool operator()(const OrphanMap::iterator& a, const OrphanMap::iterator& b) const { return a->first < b->first; }
};
/** Guards the orphan pool and the reconstruction ring. */
extern std::recursive_mutex cs_orphans;
extern OrphanMap mapOrphanPool;
extern std::map<COutPoint, std::set<OrphanMap::iterator, OrphanIteratorLess>> mapOrphansBySpentOutpoint;
extern int64_t nNextOrphanSweep;
/** Extra transactions for compact-block reconstruction, a ring (cs_orphans). */
extern std::vector<std::pair<uint256, CTransactionHandle>> vReconstructionExtraTxns;
extern uint64_t nReconstructionExtraTxnsPos;

/** Peers asked to announce blocks to us as compact blocks, oldest first (at most 3). */
extern std::list<NodeId> lHighBandwidthPeers;
/** The peer a block came from, and whether an invalid block is punished. */
extern std::map<uint256, std::pair<NodeId, bool>> mapBlockOrigin;
/**
 * After ProcessNewBlock returned: forgets hash's origin unless the block is
 * stored and still waits to be connected (its parent is missing, say), so
 * that the sender is still known when validation later refuses it.
 * Caller holds cs_main.
 */
void SettleBlockOrigin(const uint256& hash);
/** Height of the last block NewPoWValidBlock went on with. */
extern int nHighestAnnouncedHeight;

/** The recent-block cache, guarded by cs_recentBlock. */
extern std::recursive_mutex cs_recentBlock;
extern uint256 recentBlockHash;
extern std::shared_ptr<const CBlock> recentBlock;
extern std::shared_ptr<const CBlockHeaderAndShortTxIDs> recentCompactBlock;
extern bool fRecentCompactBlockWitness;

/** Seconds of the last tip update and of the last block connection. */
extern std::atomic<int64_t> nLastTipUpdateTime;
extern std::atomic<int64_t> nLastBlockConnectedTime;

/** Transactions announced in the last 15 minutes, by id, and their expiry queue (µs). */
using RecentRelayMap = std::map<uint256, CTransactionHandle>;
extern RecentRelayMap mapRecentRelay;
extern std::deque<std::pair<int64_t, RecentRelayMap::iterator>> vRecentRelayExpiry;

/** The peer's state or null. Caller holds cs_main. */
CPeerState* FindPeerState(NodeId id);

/**
 * Adds howmuch to the peer's score (saturating at the int32 limits) and
 * marks a ban pending when the score crosses "-banscore". Caller holds
 * cs_main. An unknown peer is ignored.
 */
void Misbehaving(NodeId id, int howmuch);

/** Not inbound, manual, feeler or one-shot. */
bool IsOutboundEvictionCandidate(const CNode* node);

/** A message maker's result as the connection manager sends it. */
void SendNetMessage(CConnman* connman, CNode* node, COutgoingNetMessage&& msg);

// Relay: orphans (net_processing_relay.cpp).
/** Removes one orphan; 1 when it was there. Caller holds cs_orphans. */
int RemoveOrphan(const uint256& txid);
/** Removes every orphan received from the peer. Takes cs_orphans. */
void RemoveOrphansOfPeer(NodeId id);
/** A new empty partial block on the pool, for a compact fetch. */
std::shared_ptr<PartiallyDownloadedBlock> NewPartialBlock(CMemPool* pool);

class PeerLogicValidation final : public CValidationInterface, public NetEventsInterface
{
public:
    /**
     * Keeps connman (not owned) and schedules the stale-tip check every
     * 45000 ms on scheduler. Registration with the validation hub is the
     * caller's. The destructor ends the scheduled task: a run that has
     * started finishes first, later runs do nothing.
     */
    PeerLogicValidation(CConnman* connman, CScheduler& scheduler);
    virtual ~PeerLogicValidation();
    PeerLogicValidation(const PeerLogicValidation&) = delete;
    PeerLogicValidation& operator=(const PeerLogicValidation&) = delete;

    /** The pool transactions are served from and checked against; none until set. */
    void SetMempool(CMemPool* pool) { m_mempool = pool; }
    CMemPool* GetMempool() const { return m_mempool; }
    /** Ends the scheduled tasks now (idempotent); the destructor calls it. */
    void CancelScheduledTasks();

    // CValidationInterface
    void UpdatedBlockTip(const CBlockIndex* pindexNew, const CBlockIndex* pindexFork, bool fInitialDownload) override;
    void BlockConnected(const std::shared_ptr<const CBlock>& block, const CBlockIndex* pindex,
                        const std::vector<CTransactionHandle>& txnConflicted) override;
    void BlockChecked(const CBlock& block, const CValidationState& state) override;
    void NewPoWValidBlock(const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block) override; // relay

    // NetEventsInterface
    void OnPeerConnected(CNode* pnode) override;
    void OnPeerDisconnected(NodeId id, bool& fRefreshAddressTime) override;
    bool ProcessMessages(CNode* pnode, std::atomic<bool>& interrupt) override;
    bool SendMessages(CNode* pnode, std::atomic<bool>& interrupt) override;

    /** Sends queued block rejects and acts on a pending ban; true when one was pending. Caller holds cs_main. */
    bool FlushRejectsAndApplyBan(CNode* pnode, CConnman* connman);
    /** Takes cs_main and sets the peer's last announcement time. */
    void SetLastAnnounceTime(NodeId id, int64_t timeSeconds);
    void SendVersionMessage(CNode* pnode, CConnman* connman, int64_t nTime);

    /** One message: the dispatch chain. */
    bool ProcessMessage(CNode* pfrom, const std::string& command, CDataStream& vRecv, int64_t nTimeReceived,
                        const CChainParams& params, CConnman* connman, std::atomic<bool>& interrupt);

    // Download bookkeeping; callers hold cs_main.
    bool MarkBlockInFlight(NodeId id, const uint256& hash, const CBlockIndex* pindex,
                           BlockRequestList::iterator* pit = nullptr);
    bool MarkBlockReceived(const uint256& hash);
    void RefreshPeerBestBlock(NodeId id);
    void RecordPeerBlockAvailability(NodeId id, const uint256& hash);
    void ChooseBlocksToDownload(NodeId id, int count, std::vector<const CBlockIndex*>& blocks, NodeId& staller,
                                const Consensus::Params& params);
    bool PeerKnowsHeader(const CPeerState& state, const CBlockIndex* pindex) const;
    bool TipAllowsDirectFetch(const Consensus::Params& params) const;
    bool IsBlockRequestServable(const CBlockIndex* pindex, const Consensus::Params& params) const;
    uint32_t PeerWitnessFetchFlag(const CNode* pnode) const;
    uint32_t BlockFetchFlags(const CNode* pnode) const;
    /** True when the node has the item or does not want it. Caller holds cs_main. */
    bool HaveInventory(const CInv& inv);
    /** Answers the front of the peer's pending data requests (at most one block). Caller holds no lock. */
    void AnswerGetDataRequests(CNode* pfrom, const Consensus::Params& params, CConnman* connman,
                               std::atomic<bool>& interrupt);
    /** The shared header acceptance of "headers" and compact blocks. */
    bool ProcessReceivedHeaders(CNode* pfrom, CConnman* connman, const std::vector<CBlockHeader>& headers,
                                const CChainParams& params, bool punishDuplicateInvalid);

    // Relay entry points (net_processing_relay.cpp).
    bool ProcessTxMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived, const CChainParams& params,
                          std::atomic<bool>& interrupt);
    bool ProcessCmpctBlockMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived,
                                  const CChainParams& params, std::atomic<bool>& interrupt);
    bool ProcessGetBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                   std::atomic<bool>& interrupt);
    bool ProcessBlockTxnMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params,
                                std::atomic<bool>& interrupt);
    bool ProcessFilterLoadMessage(CNode* pfrom, CDataStream& vRecv);
    bool ProcessFilterAddMessage(CNode* pfrom, CDataStream& vRecv);
    bool ProcessFilterClearMessage(CNode* pfrom, CDataStream& vRecv);
    /** A getdata for a filtered block: "merkleblock" and the matched "tx". Caller holds cs_main. */
    void ServeFilteredBlock(CNode* pfrom, const CBlock& block);
    /**
     * A getdata for a compact block, its block read (pindex has data).
     * Caller holds cs_main.
     */
    void ServeCompactBlock(CNode* pfrom, const CBlockIndex* pindex, const std::shared_ptr<const CBlock>& block,
                           const Consensus::Params& params);
    /**
     * Announces the one new block by "cmpctblock"; false when nothing was
     * sent, and the caller falls back to "headers" or "inv". Caller holds
     * cs_main and the peer's cs_invQueues.
     */
    bool SendCompactAnnouncement(CNode* pto, const CBlockIndex* pindex, const Consensus::Params& params);
    /** The transaction trickle into vInv (sent by the caller). Caller holds cs_main and cs_invQueues. */
    void AddTxInventory(CNode* pto, std::vector<CInv>& vInv, int64_t nNowMicros);
    /** The "feefilter" step. Caller holds cs_main. */
    void SendFeeFilter(CNode* pto, int64_t nNowMicros);
    /** The body of the repeating stale-tip task. */
    void CheckStaleTipAndExtraPeers(const Consensus::Params& params);
    void EvictExtraOutboundPeers(int64_t timeInSeconds);
    /** The chain-sync check of an outbound peer. Caller holds cs_main. */
    void CheckOutboundPeerChain(CNode* pto, int64_t timeInSeconds);
    /** Caller holds cs_main. */
    void MaybeSetPeerAsAnnouncingHeaderAndIDs(NodeId id, CConnman* connman);

    CConnman* const pConnman;
    /** Seconds; the next stale-tip test (relay). */
    int64_t nNextStaleTipCheck = 0;

    /** The microsecond clock of deadlines and download times (tests inject one). */
    int64_t NowMicros() const { return m_clockMicros ? m_clockMicros() : DefaultMicros(); }
    void SetMicrosClockForTests(std::function<int64_t()> clock) { m_clockMicros = std::move(clock); }
    /** The period of the stale-tip task for objects made afterwards (tests shorten it). */
    static void SetStaleCheckIntervalForTests(int64_t ms);
    /** Runs of the stale-tip task that reached a live object, process-wide. */
    static uint64_t StaleChecksRunForTests();

private:
    static int64_t DefaultMicros();

    bool ProcessVersionMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman);
    bool ProcessVerackMessage(CNode* pfrom, CConnman* connman);
    bool ProcessAddrMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman, std::atomic<bool>& interrupt);
    void RelayAddress(const CPeerAddress& addr, bool fReachable, CConnman* connman);
    bool ProcessGetAddrMessage(CNode* pfrom, CConnman* connman);
    bool ProcessMempoolMessage(CNode* pfrom, CConnman* connman);
    bool ProcessPingMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman);
    bool ProcessPongMessage(CNode* pfrom, CDataStream& vRecv, int64_t nTimeReceived);
    bool ProcessSendCmpctMessage(CNode* pfrom, CDataStream& vRecv);
    bool ProcessFeeFilterMessage(CNode* pfrom, CDataStream& vRecv);
    void LogRejectMessage(CDataStream& vRecv);
    bool ProcessInvMessage(CNode* pfrom, CDataStream& vRecv, CConnman* connman, std::atomic<bool>& interrupt);
    bool ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params, CConnman* connman,
                               std::atomic<bool>& interrupt);
    void ProcessGetBlockData(CNode* pfrom, const Consensus::Params& params, const CInv& inv, CConnman* connman);
    bool ProcessGetHeadersMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params, CConnman* connman);
    bool ProcessGetBlocksMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params);
    bool ProcessHeadersMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params, CConnman* connman);
    bool ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv, const CChainParams& params);

    void SendPing(CNode* pto);
    void SendAddresses(CNode* pto, int64_t nNow);
    void MaybeStartHeaderSync(CNode* pto, CPeerState& state, const Consensus::Params& params);
    void SendBlockAnnouncements(CNode* pto, CPeerState& state, const Consensus::Params& params);
    /** Stalling, block and header time-outs; true when the peer was dropped. */
    bool CheckDownloadTimeouts(CNode* pto, CPeerState& state, const Consensus::Params& params);
    void RequestBlocksAndData(CNode* pto, CPeerState& state, const Consensus::Params& params);

    CMemPool* m_mempool = nullptr;
    std::function<int64_t()> m_clockMicros;
    struct TaskToken;
    std::shared_ptr<TaskToken> m_taskToken;
};

#endif // YELT_PEERLOGIC_NET_PROCESSING_H
