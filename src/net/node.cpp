#include <net/node.h>

#include <net/netbase.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/utiltime.h>

#include <cmath>
#include <sys/socket.h>

limitedmap<uint256, int64_t> mapAlreadyRequested(MAX_ALREADY_REQUESTED);

namespace {
// Keeps request times strictly increasing (message thread only).
int64_t nLastRequestTimeUsec = 0;
} // namespace

CNode::CNode(NodeId id, uint64_t servicesToPeer, int ourStartHeight, SOCKET socket, const CPeerAddress& addr,
             uint64_t netGroupKey, uint64_t selfConnectNonce, const CPeerAddress& bound, const std::string& name,
             bool inbound)
    : hPeerSocket(socket), nConnectedTime(SystemTimeSeconds()), addrPeer(addr), addrBound(bound), fInbound(inbound),
      pBloomFilter(new CPeerBloomFilter()), nNetGroupKey(netGroupKey), filterAddrKnown(5000, 0.001),
      filterInvKnown(50000, 0.000001), nNodeId(id), nSelfConnectNonce(selfConnectNonce),
      nServicesToPeer(servicesToPeer), nOurStartHeight(ourStartHeight),
      strPeerName(name.empty() ? addr.ToStringAddrPort() : name)
{
    for (const std::string& cmd : GetAllMessageTypes()) mapRecvBytesPerMsgCmd[cmd] = 0;
    mapRecvBytesPerMsgCmd[OTHER_COMMAND_KEY] = 0;
    if (g_logIpAddresses) {
        LogCategoryMessage(LogCategory::Net, "Added connection to %s peer=%d\n", strPeerName, nNodeId);
    } else {
        LogCategoryMessage(LogCategory::Net, "Added connection peer=%d\n", nNodeId);
    }
}

CNode::~CNode() { CloseSocket(hPeerSocket); }

void CNode::SetSendProtocolVersion(int v)
{
    if (nSendProtoVersion != 0) {
        (void)ReportError("Send version already set for node: %i. Refusing to change from %i to %i", nNodeId,
                          nSendProtoVersion, v);
        return;
    }
    nSendProtoVersion = v;
}

int CNode::GetSendProtocolVersion() const
{
    if (nSendProtoVersion == 0) {
        (void)ReportError("Requesting unset send version for node: %i. Using %i", nNodeId, INITIAL_PROTOCOL_VERSION);
        return INITIAL_PROTOCOL_VERSION;
    }
    return nSendProtoVersion;
}

void CNode::SetLocalAddrSeen(const CNetEndpoint& ep)
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrLocalSeen);
    if (addrLocalSeen.IsValid()) {
        (void)ReportError("Addr local already set for node: %i. Refusing to change from %s to %s", nNodeId,
                          addrLocalSeen.ToString(), ep.ToString());
        return;
    }
    addrLocalSeen = ep;
}

CNetEndpoint CNode::GetLocalAddrSeen() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_addrLocalSeen);
    return addrLocalSeen;
}

void CNode::SetPeerNameIfEmpty(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(cs_peerName);
    if (strPeerName.empty()) strPeerName = name;
}

std::string CNode::GetPeerName() const
{
    std::lock_guard<std::recursive_mutex> lock(cs_peerName);
    return strPeerName;
}

void CNode::CloseConnection()
{
    fMarkedForDisconnect = true;
    std::lock_guard<std::recursive_mutex> lock(cs_peerSocket);
    if (hPeerSocket != INVALID_SOCKET) {
        LogCategoryMessage(LogCategory::Net, "disconnecting peer=%d\n", nNodeId);
        CloseSocket(hPeerSocket);
    }
}

void CNode::QueueAddress(const CPeerAddress& addr, CFastRandom& rng)
{
    if (!addr.IsValid() || filterAddrKnown.ContainsBytes(addr.GetKeyBytes())) return;
    if (vAddrQueue.size() < MAX_ADDR_QUEUE) {
        vAddrQueue.push_back(addr);
    } else {
        vAddrQueue[rng.NextBelow(vAddrQueue.size())] = addr;
    }
}

void CNode::QueueInventory(const CInv& inv)
{
    std::lock_guard<std::recursive_mutex> lock(cs_invQueues);
    if (inv.type == INV_TX) {
        if (!filterInvKnown.ContainsHash(inv.hashItem)) setTxInvToSend.insert(inv.hashItem);
    } else if (inv.type == INV_BLOCK) {
        vBlockInvToSend.push_back(inv.hashItem);
    }
}

void CNode::MarkInventoryKnown(const CInv& inv)
{
    std::lock_guard<std::recursive_mutex> lock(cs_invQueues);
    filterInvKnown.InsertHash(inv.hashItem);
}

void CNode::ScheduleInvRequest(const CInv& inv)
{
    if (mapAskForSchedule.size() > MAX_ASKFOR_SCHEDULE || setAskForHashes.size() > MAX_ASKFOR_HASHES) return;
    if (!setAskForHashes.insert(inv.hashItem).second) return;

    int64_t previous = 0;
    limitedmap<uint256, int64_t>::const_iterator it = mapAlreadyRequested.find(inv.hashItem);
    if (it != mapAlreadyRequested.end()) previous = it->second;
    LogCategoryMessage(LogCategory::Net, "askfor %s  %d (%s) peer=%d\n", inv.ToString(), previous,
                       FormatDateTime("%H:%M:%S", previous / 1000000), nNodeId);

    int64_t now = CurrentTimeMicros() - ASKFOR_HEAD_START_USEC;
    nLastRequestTimeUsec = std::max(now, nLastRequestTimeUsec + 1);
    now = nLastRequestTimeUsec;
    const int64_t when = std::max(previous + ASKFOR_SPACING_USEC, now);
    if (it != mapAlreadyRequested.end()) {
        mapAlreadyRequested.update(it, when);
    } else {
        mapAlreadyRequested.insert(std::make_pair(inv.hashItem, when));
    }
    mapAskForSchedule.insert(std::make_pair(when, inv));
}

void CNode::FillStats(CPeerStats& stats) const
{
    stats.nNodeId = nNodeId;
    stats.nPeerServices = nPeerServices;
    stats.addrPeer = addrPeer;
    stats.addrBound = addrBound;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_bloomFilter);
        stats.fRelayTransactions = fRelayTransactions;
    }
    stats.nLastSendTime = nLastSendTime;
    stats.nLastRecvTime = nLastRecvTime;
    stats.nConnectedTime = nConnectedTime;
    stats.nPeerTimeOffset = nPeerTimeOffset;
    stats.strPeerName = GetPeerName();
    stats.nPeerVersion = nPeerVersion;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_userAgent);
        stats.strUserAgentClean = strUserAgentClean;
    }
    stats.fInbound = fInbound;
    stats.fManualConnection = fManualConnection;
    stats.nPeerStartHeight = nPeerStartHeight;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_sendBuffers);
        stats.mapSentBytesPerMsgCmd = mapSentBytesPerMsgCmd;
        stats.nBytesSent = nBytesSent;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cs_recvCounters);
        stats.mapRecvBytesPerMsgCmd = mapRecvBytesPerMsgCmd;
        stats.nBytesReceived = nBytesReceived;
    }
    stats.fWhitelistedPeer = fWhitelistedPeer;
    int64_t wait = 0;
    if (nPingNonce != 0 && nPingStartUsec != 0) wait = CurrentTimeMicros() - nPingStartUsec;
    stats.dPingSeconds = static_cast<double>(nLastPingUsec) / 1e6;
    stats.dBestPingSeconds = static_cast<double>(nBestPingUsec) / 1e6;
    stats.dPingWaitSeconds = static_cast<double>(wait) / 1e6;
    const CNetEndpoint seen = GetLocalAddrSeen();
    stats.strLocalAddrSeen = seen.IsValid() ? seen.ToString() : "";
}

CPeerAddress GetSocketBoundAddress(SOCKET s)
{
    CPeerAddress bound;
    if (s == INVALID_SOCKET) return bound;
    struct sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    if (getsockname(s, reinterpret_cast<struct sockaddr*>(&ss), &len) == 0) {
        CNetEndpoint ep;
        if (ep.AssignSockAddr(reinterpret_cast<const struct sockaddr*>(&ss))) bound = CPeerAddress(ep);
    } else {
        LogCategoryMessage(LogCategory::Net, "Warning: getsockname failed\n");
    }
    return bound;
}

int64_t PoissonNextSendTime(int64_t nowUsec, int averageIntervalSeconds)
{
    const double r = static_cast<double>(GetRandomBelow(uint64_t{1} << 48));
    return nowUsec +
           static_cast<int64_t>(std::log1p(r * -0.0000000000000035527136788) * averageIntervalSeconds * -1000000.0 + 0.5);
}
