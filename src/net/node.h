// The record of one live peer connection, its statistics snapshot, the
// per-peer request schedule and the randomised send timer.
//
// Several threads use one record at once: fields are either fixed at
// construction, atomic, or guarded by one of the record's own locks, as
// noted beside each. The message thread alone uses the address queue, the
// known-address filter and the request schedule.
#ifndef YELT_NET_NODE_H
#define YELT_NET_NODE_H

#include <compat/sockets.h>
#include <net/bloom.h>
#include <net/limitedmap.h>
#include <net/protocol.h>
#include <util/amount.h>
#include <util/uint256.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CFastRandom;

typedef int64_t NodeId;

static constexpr size_t MAX_ADDR_QUEUE = 1000;
static constexpr size_t MAX_ASKFOR_SCHEDULE = 50000;
static constexpr size_t MAX_ASKFOR_HASHES = 100000;
static constexpr size_t MAX_ALREADY_REQUESTED = 50000;
static constexpr int64_t ASKFOR_SPACING_USEC = 120000000;
static constexpr int64_t ASKFOR_HEAD_START_USEC = 1000000;

/** When each hash was last put into any peer's schedule (message thread only). */
extern limitedmap<uint256, int64_t> mapAlreadyRequested;

/** A snapshot of one peer for the peer listing. */
struct CPeerStats {
    NodeId nNodeId = 0;
    uint64_t nPeerServices = 0;
    bool fRelayTransactions = false;
    int64_t nLastSendTime = 0;
    int64_t nLastRecvTime = 0;
    int64_t nConnectedTime = 0;
    int64_t nPeerTimeOffset = 0;
    std::string strPeerName;
    int nPeerVersion = 0;
    std::string strUserAgentClean;
    bool fInbound = false;
    bool fManualConnection = false;
    int nPeerStartHeight = -1;
    uint64_t nBytesSent = 0;
    std::map<std::string, uint64_t> mapSentBytesPerMsgCmd;
    uint64_t nBytesReceived = 0;
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd;
    bool fWhitelistedPeer = false;
    double dPingSeconds = 0;
    double dPingWaitSeconds = 0;
    double dBestPingSeconds = 0;
    std::string strLocalAddrSeen;
    CPeerAddress addrPeer;
    CPeerAddress addrBound;
};

class CNode
{
public:
    CNode(NodeId id, uint64_t servicesToPeer, int ourStartHeight, SOCKET socket, const CPeerAddress& addr,
          uint64_t netGroupKey, uint64_t selfConnectNonce, const CPeerAddress& bound, const std::string& name = "",
          bool inbound = false);
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    NodeId GetId() const { return nNodeId; }
    uint64_t GetSelfConnectNonce() const { return nSelfConnectNonce; }
    uint64_t GetServicesToPeer() const { return nServicesToPeer; }
    int GetOurStartHeight() const { return nOurStartHeight; }
    int GetRecvProtocolVersion() const { return nRecvProtoVersion; }
    void SetRecvProtocolVersion(int v) { nRecvProtoVersion = v; }

    void TakeReference() { ++nRefCount; }
    void ReleaseReference() { --nRefCount; }
    int GetRefCount() const { return nRefCount; }

    /** Set once by the handshake; a second call is refused and logged. */
    void SetSendProtocolVersion(int v);
    /** 209 (and an error line) until the handshake has set it. */
    int GetSendProtocolVersion() const;

    void SetLocalAddrSeen(const CNetEndpoint& ep);
    CNetEndpoint GetLocalAddrSeen() const;
    void SetPeerNameIfEmpty(const std::string& name);
    std::string GetPeerName() const;

    /** Marks the record for disconnection and closes the socket once. */
    void CloseConnection();

    /** Queues an address for the next "addr" unless invalid or known to the peer. */
    void QueueAddress(const CPeerAddress& addr, CFastRandom& rng);
    void QueueInventory(const CInv& inv);
    void MarkInventoryKnown(const CInv& inv);
    /** Schedules a "getdata" of inv with this peer, two minutes after the previous peer's. */
    void ScheduleInvRequest(const CInv& inv);

    void FillStats(CPeerStats& stats) const;

    // Socket and send side.
    std::atomic<uint64_t> nPeerServices{0};
    SOCKET hPeerSocket;                   // cs_peerSocket
    uint64_t nSendSize = 0;               // cs_sendBuffers
    uint64_t nSendOffset = 0;             // cs_sendBuffers
    uint64_t nBytesSent = 0;              // cs_sendBuffers
    std::deque<std::vector<unsigned char>> vSendBuffers; // cs_sendBuffers
    mutable std::recursive_mutex cs_sendBuffers;
    mutable std::recursive_mutex cs_peerSocket;
    mutable std::recursive_mutex cs_recvCounters;
    mutable std::recursive_mutex cs_processQueue;
    uint64_t nProcessQueueBytes = 0; // cs_processQueue
    mutable std::recursive_mutex cs_sendMessages;
    std::deque<CInv> vPendingGetData;
    uint64_t nBytesReceived = 0; // cs_recvCounters
    std::atomic<int> nRecvProtoVersion{INITIAL_PROTOCOL_VERSION};
    std::atomic<int64_t> nLastSendTime{0};
    std::atomic<int64_t> nLastRecvTime{0};
    const int64_t nConnectedTime;
    std::atomic<int64_t> nPeerTimeOffset{0};
    const CPeerAddress addrPeer;
    const CPeerAddress addrBound;

    // Identity and version state.
    std::atomic<int> nPeerVersion{0};
    std::string strUserAgent;      // cs_userAgent
    std::string strUserAgentClean; // cs_userAgent
    mutable std::recursive_mutex cs_userAgent;
    bool fWhitelistedPeer = false;
    bool fFeelerConnection = false;
    bool fOneShotConnection = false;
    bool fManualConnection = false;
    bool fLightClient = false;
    const bool fInbound;
    std::atomic<bool> fHandshakeComplete{false};
    std::atomic<bool> fMarkedForDisconnect{false};
    bool fRelayTransactions = false; // cs_bloomFilter
    bool fAnsweredGetAddr = false;
    mutable std::recursive_mutex cs_bloomFilter;
    std::unique_ptr<CPeerBloomFilter> pBloomFilter; // cs_bloomFilter
    std::atomic<int> nRefCount{0};
    const uint64_t nNetGroupKey;
    std::atomic<bool> fReceivePaused{false};
    std::atomic<bool> fSendPaused{false};
    std::map<std::string, uint64_t> mapSentBytesPerMsgCmd; // cs_sendBuffers
    std::map<std::string, uint64_t> mapRecvBytesPerMsgCmd; // cs_recvCounters

    // Relay state.
    uint256 hashContinueAfter;
    std::atomic<int> nPeerStartHeight{-1};
    std::vector<CPeerAddress> vAddrQueue;
    CGenerationalBloomFilter filterAddrKnown;
    bool fGetAddrPending = false;
    int64_t nNextAddrSendTime = 0;
    int64_t nNextLocalAddrSendTime = 0;
    CGenerationalBloomFilter filterInvKnown; // cs_invQueues
    std::set<uint256> setTxInvToSend;        // cs_invQueues
    std::vector<uint256> vBlockInvToSend;    // cs_invQueues
    mutable std::recursive_mutex cs_invQueues;
    std::set<uint256> setAskForHashes;
    std::multimap<int64_t, CInv> mapAskForSchedule;
    int64_t nNextInvSendTime = 0;
    std::vector<uint256> vHeaderAnnouncements; // cs_invQueues
    bool fMempoolRequested = false;            // cs_invQueues
    std::atomic<int64_t> nLastMempoolReqTime{0};
    std::atomic<int64_t> nLastNewBlockTime{0};
    std::atomic<int64_t> nLastNewTxTime{0};
    std::atomic<uint64_t> nPingNonce{0};
    std::atomic<int64_t> nPingStartUsec{0};
    std::atomic<int64_t> nLastPingUsec{0};
    std::atomic<int64_t> nBestPingUsec{INT64_MAX};
    std::atomic<bool> fPingRequested{false};
    CAmount nPeerFeeFilter = 0; // cs_feeFilterState
    mutable std::recursive_mutex cs_feeFilterState;
    CAmount nSentFeeFilter = 0;
    int64_t nNextFeeFilterTime = 0;

private:
    const NodeId nNodeId;
    const uint64_t nSelfConnectNonce;
    const uint64_t nServicesToPeer;
    const int nOurStartHeight;
    int nSendProtoVersion = 0;
    mutable std::recursive_mutex cs_peerName;
    std::string strPeerName;
    mutable std::recursive_mutex cs_addrLocalSeen;
    CNetEndpoint addrLocalSeen;
};

/** Our side of a connected socket, or the default record. */
CPeerAddress GetSocketBoundAddress(SOCKET s);

/** now plus an exponentially distributed delay with the given mean (seconds), in microseconds. */
int64_t PoissonNextSendTime(int64_t nowUsec, int averageIntervalSeconds);

#endif // YELT_NET_NODE_H
