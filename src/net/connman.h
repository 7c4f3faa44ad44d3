// The connection manager: the live peers, the listening sockets, the ban
// list, the address manager and the network threads ("net", "opencon",
// "addcon", "dnsseed", "msghand").
//
// Lock order: cs_peers before any per-peer lock; a peer's cs_sendBuffers
// before cs_sendTotals. The address manager's lock, cs_bans, cs_oneShots and
// cs_addNodeList are taken with no other manager lock held.
#ifndef YELT_NET_CONNMAN_H
#define YELT_NET_CONNMAN_H

#include <compat/sockets.h>
#include <net/addrman.h>
#include <net/banlist.h>
#include <net/framing.h>
#include <net/netaddress.h>
#include <net/node.h>
#include <net/slots.h>
#include <util/hash.h>
#include <util/utiltime.h>

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CClientUiSignals;
class CScheduler;
struct PeerDataDumpToken;

static constexpr int64_t DUMP_PEER_DATA_INTERVAL_MS = 900000;
static constexpr int PEER_SELECT_TIMEOUT_MS = 50;
/** Accepting pauses this long after the process or system ran out of descriptors. */
static constexpr int ACCEPT_BACKOFF_MS = 500;
static constexpr size_t PEER_RECV_CHUNK = 65536;
static constexpr int64_t PEER_FIRST_MESSAGE_GRACE = 60;
static constexpr int64_t PEER_INACTIVITY_TIMEOUT = 1200;
static constexpr int64_t OLD_PEER_RECV_TIMEOUT = 5400;
static constexpr int64_t PEER_PING_TIMEOUT_USEC = 1200000000;
static constexpr int MESSAGE_THREAD_IDLE_MS = 100;
/** Service bits an automatic outbound peer must announce. */
static constexpr uint64_t REQUIRED_OUTBOUND_SERVICES = NODE_NETWORK | NODE_WITNESS_DATA;

/** The message processor the manager drives; not owned. */
class NetEventsInterface
{
public:
    /** True when the peer has more queued work. */
    virtual bool ProcessMessages(CNode* pnode, std::atomic<bool>& interrupt) = 0;
    virtual bool SendMessages(CNode* pnode, std::atomic<bool>& interrupt) = 0;
    virtual void OnPeerConnected(CNode* pnode) = 0;
    virtual void OnPeerDisconnected(NodeId id, bool& fRefreshAddressTime) = 0;

protected:
    ~NetEventsInterface() = default;
};

struct CListenSocket {
    SOCKET hListenSocket;
    bool fWhitelistedBind;
};

struct CAddNodeStatus {
    std::string strAddedNode;
    CNetEndpoint resolvedAddress;
    bool fIsConnected;
    bool fIsInbound;
};

/** One inbound peer as the eviction sees it. */
struct CEvictionCandidate {
    NodeId id;
    int64_t nConnectedTime;
    int64_t nBestPingUsec;
    int64_t nLastNewBlockTime;
    int64_t nLastNewTxTime;
    bool fRelevantServices;
    bool fRelayTransactions;
    bool fBloomFilter;
    CPeerAddress addr;
    uint64_t nNetGroupKey;
};

/**
 * Protects the peers the eviction rules keep and picks the youngest member
 * of the largest remaining network group; false when every candidate is
 * protected.
 */
bool SelectPeerToEvict(std::vector<CEvictionCandidate> candidates, NodeId& out);

/** Why a peer is dropped for inactivity; NONE when it may stay. */
enum class InactivityReason { NONE, NO_FIRST_MESSAGE, SEND_TIMEOUT, RECV_TIMEOUT, PING_TIMEOUT, HANDSHAKE_TIMEOUT };

/** The inactivity rules at the given system time; logs the reason it finds. */
InactivityReason CheckPeerInactivity(const CNode& node, int64_t nowSeconds, int64_t nowMicros);

class CConnman
{
public:
    enum PeerKindFlags { CONNECTIONS_IN = 1, CONNECTIONS_OUT = 2, CONNECTIONS_ALL = 3 };

    struct StartOptions {
        uint64_t nOurServices = 0;
        int nMaxPeers = 0;
        int nMaxOutboundPeers = 0;
        int nMaxAddNodePeers = 0;
        int nMaxFeelerPeers = 0;
        int nChainHeight = 0;
        CClientUiSignals* pUiSignals = nullptr;
        NetEventsInterface* pMsgProc = nullptr;
        unsigned int nSendBufferLimit = 0;
        unsigned int nRecvFloodLimit = 0;
        uint64_t nUploadTimeframe = 0;
        uint64_t nUploadTarget = 0;
        std::vector<std::string> vOneShotSeeds;
        std::vector<CNetSubnet> vWhitelistRanges;
        std::vector<CNetEndpoint> vBindEndpoints;
        std::vector<CNetEndpoint> vWhiteBindEndpoints;
        bool fUseAddrManOutbound = true;
        std::vector<std::string> vConnectOnly;
        std::vector<std::string> vAddNodeList;
        /** Called (from the failing thread) when a network thread ends by an exception. */
        std::function<void()> requestShutdown;
    };

    CConnman(uint64_t seed0, uint64_t seed1);
    ~CConnman();
    CConnman(const CConnman&) = delete;
    CConnman& operator=(const CConnman&) = delete;

    /** Where the peer data files live; the network's data directory unless set before Start. */
    void SetDataDirectory(const boost::filesystem::path& dir) { m_dataDir = dir; }
    const boost::filesystem::path& GetDataDirectory() const { return m_dataDir; }

    bool Start(CScheduler& scheduler, const StartOptions& options);
    void Interrupt();
    void Stop();
    void SetNetworkActive(bool active);
    bool GetNetworkActive() const { return fNetworkEnabled; }

    // Sending.
    void SendPeerMessage(CNode* pnode, COutgoingMessage&& msg);
    size_t WriteToSocket(CNode* pnode);
    /** Takes the next complete received message of a peer this manager made. */
    bool NextReceivedMessage(CNode* pnode, CReceivedMessage& out);

    // Bans.
    void BanSubnet(const CNetSubnet& subnet, BanReasonCode reason, int64_t banTime = 0, bool absolute = false);
    void BanAddress(const CNetAddress& addr, BanReasonCode reason, int64_t banTime = 0, bool absolute = false);
    bool UnbanSubnet(const CNetSubnet& subnet);
    bool UnbanAddress(const CNetAddress& addr);
    void ClearBans();
    void CopyBanList(BanMap& out);
    void SweepBanned();
    void WriteBanListFile();
    bool IsAddressBanned(const CNetAddress& addr);
    bool IsSubnetBanned(const CNetSubnet& subnet);
    void SetBansDirty(bool dirty = true);
    bool AreBansDirty();

    // Peer data files.
    void WritePeersFile();
    void DumpPeerData();

    // Peers.
    bool ApplyToPeer(NodeId id, const std::function<bool(CNode*)>& func);
    void ForEachPeer(const std::function<void(CNode*)>& func);
    CNode* FindPeerByName(const std::string& name);
    CNode* FindPeerByEndpoint(const CNetEndpoint& ep);
    CNode* FindPeerByAddress(const CNetAddress& addr);
    CNode* FindPeerInSubnet(const CNetSubnet& subnet);
    bool DisconnectPeerByName(const std::string& name);
    bool DisconnectPeerById(NodeId id);
    size_t CountPeers(int flags);
    int CountExtraOutbound();
    bool IsSelfConnectNonceFree(uint64_t nonce);
    void CollectPeerStats(std::vector<CPeerStats>& out);
    void SetChainHeight(int height) { nChainHeight = height; }
    int GetChainHeight() const { return nChainHeight; }
    uint64_t GetOurServices() const { return nOurServices; }
    unsigned int GetRecvFloodLimit() const { return nRecvFloodLimit; }
    unsigned int GetSendBufferLimit() const { return nSendBufferLimit; }
    NodeId NewPeerId() { return nLastPeerId.fetch_add(1); }
    bool IsWhitelistedAddress(const CNetAddress& addr) const;
    void SetTryAnotherOutboundPeer(bool flag);
    bool GetTryAnotherOutboundPeer() const { return fTryAnotherOutbound; }
    void WakeMessageThread();

    // Byte counters and the upload target.
    uint64_t TotalBytesReceived();
    uint64_t TotalBytesSent();
    void CountBytesReceived(uint64_t n);
    void CountBytesSent(uint64_t n);
    uint64_t GetUploadTarget();
    void SetUploadTarget(uint64_t target);
    uint64_t GetUploadTimeframe();
    void SetUploadTimeframe(uint64_t seconds);
    uint64_t UploadTimeLeftInCycle();
    uint64_t UploadBytesLeft();
    bool IsUploadTargetReached(bool forHistoricalBlocks);

    // The address manager.
    size_t CountKnownAddresses();
    std::vector<CPeerAddress> GetAddressSample();
    void AddPeerAddresses(const std::vector<CPeerAddress>& addrs, const CNetAddress& source, int64_t penalty = 0);
    void SetAddressServices(const CNetEndpoint& ep, uint64_t services);
    void MarkAddressWorking(const CPeerAddress& addr);

    // One-shots and added nodes.
    void QueueOneShot(const std::string& dest);
    bool AddAddNode(const std::string& node);
    bool RemoveAddNode(const std::string& node);
    std::vector<CAddNodeStatus> ListAddNodeStatus();

    // Connections.
    void OpenOutboundConnection(const CPeerAddress& addr, bool fCountFailure, CSlotGrant* grant,
                                const char* dest, bool oneShot, bool feeler, bool manual);
    bool BindEndpoint(const CNetEndpoint& ep, unsigned int flags);
    bool BindAll(const std::vector<CNetEndpoint>& binds, const std::vector<CNetEndpoint>& whiteBinds);
    bool EvictInboundPeer();
    /** The bound listening endpoints (for tests and the status display). */
    std::vector<CNetEndpoint> ListenEndpoints() const;

    CSipHash24Context MakeKeyedHasher(uint64_t purpose) const;
    uint64_t ComputeNetGroupKey(const CNetAddress& addr) const;

    enum BindFlags : unsigned int { BF_NONE = 0, BF_EXPLICIT = 1, BF_REPORT_ERROR = 2, BF_WHITELIST = 4 };

private:
    void ApplyOptions(const StartOptions& options);
    bool OpenListenSocket(const CNetEndpoint& ep, std::string& error, bool whitelisted);
    void AcceptInbound(const CListenSocket& listen);
    CConnNode* ConnectToPeer(CPeerAddress addr, const char* dest, bool fCountFailure);
    void ConnectNextOneShot();
    void DestroyPeer(CConnNode* pnode);
    void StartThread(std::thread& handle, const char* name, std::function<void()> body);

    void SocketLoopThread();
    void OpenConnectionsThread(std::vector<std::string> connect);
    void AddedNodesThread();
    void DNSSeedThread();
    void MessageHandlerThread();

    std::recursive_mutex cs_recvTotals;
    std::recursive_mutex cs_sendTotals;
    uint64_t nRecvTotalBytes = 0;
    uint64_t nSendTotalBytes = 0;
    uint64_t nUploadCycleBytes = 0;
    uint64_t nUploadCycleStart = 0;
    uint64_t nUploadTarget = 0;
    uint64_t nUploadTimeframe = 0;
    std::vector<CNetSubnet> vWhitelistRanges;
    unsigned int nSendBufferLimit = 0;
    unsigned int nRecvFloodLimit = 0;
    std::vector<CListenSocket> vListenSockets;
    std::atomic<bool> fNetworkEnabled{true};
    BanMap mapBans;
    std::recursive_mutex cs_bans;
    bool fBansDirty = false;
    bool fAddressesLoaded = false;
    CAddrMan addrManager;
    std::deque<std::string> dequeOneShots;
    std::recursive_mutex cs_oneShots;
    std::vector<std::string> vAddNodeList;
    std::recursive_mutex cs_addNodeList;
    std::vector<CConnNode*> vPeers;
    std::list<CConnNode*> listDisconnectedPeers;
    mutable std::recursive_mutex cs_peers;
    std::atomic<NodeId> nLastPeerId{0};
    uint64_t nOurServices = 0;
    std::unique_ptr<CountingSemaphore> semOutboundSlots;
    std::unique_ptr<CountingSemaphore> semAddNodeSlots;
    int nMaxPeers = 0;
    int nMaxOutboundPeers = 0;
    int nMaxAddNodePeers = 0;
    int nMaxFeelerPeers = 0;
    std::atomic<int> nChainHeight{0};
    CClientUiSignals* pUiSignals = nullptr;
    NetEventsInterface* m_msgproc = nullptr;
    std::function<void()> m_requestShutdown; // set before the threads start
    /** Steady-clock time before which listeners are not polled (socket thread only). */
    std::chrono::steady_clock::time_point m_acceptPausedUntil{};
    const uint64_t nSeedK0;
    const uint64_t nSeedK1;
    bool fMsgThreadWake = false;
    std::condition_variable condMsgThread;
    std::mutex mutexMsgThread;
    std::atomic<bool> fMsgThreadInterrupt{false};
    CInterruptFlag interruptNetwork;
    std::thread threadDnsSeed;
    std::thread threadSockets;
    std::thread threadAddedNodes;
    std::thread threadOpenConnections;
    std::thread threadMessages;
    std::atomic<bool> fTryAnotherOutbound{false};

    boost::filesystem::path m_dataDir;
    /** Shared with the scheduled dump; Stop clears it, which ends the repetition. */
    std::shared_ptr<PeerDataDumpToken> m_dumpToken;
    /** The DNS seed host names; the chain parameters' list unless a test sets its own. */
    std::vector<std::string> m_dnsSeeds;
    bool m_dnsSeedsSet = false;
    int64_t m_dumpIntervalMs = DUMP_PEER_DATA_INTERVAL_MS;

public:
    /** Tests shorten the dump interval to watch its cancellation. */
    void SetDumpIntervalForTests(int64_t ms) { m_dumpIntervalMs = ms; }
    /** Applies the options without starting any thread (message processor tests). */
    void ApplyOptionsForTests(const StartOptions& options) { ApplyOptions(options); }
    /** Adds a peer made by a test; the manager owns it from then on and destroys it at Stop. */
    void AddPeerForTests(CConnNode* pnode);
    void SetDnsSeedsForTests(const std::vector<std::string>& seeds)
    {
        m_dnsSeeds = seeds;
        m_dnsSeedsSet = true;
    }
};

/**
 * The node's one connection manager: start-up creates it before the peer
 * threads start and shutdown destroys it after they stopped; null outside
 * that span, so every reader checks it first. Set and cleared only on the
 * start-up thread.
 */
extern std::unique_ptr<CConnman> g_connman;

/** The node's user-agent text as sent in the version message; start-up sets it once. */
extern std::string g_userAgent;

/** Whether the node asks peers to relay transactions (false under "-blocksonly"). */
extern std::atomic<bool> g_relayTransactions;

#endif // YELT_NET_CONNMAN_H
