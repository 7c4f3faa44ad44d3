/*
 * Keeps a table of this node's own addresses and picks the one to announce to a peer. AddLocal and
 * Discover fill the table, MarkLocalSeen raises scores, and GetBestLocalEndpoint ranks entries by
 * reachability for the peer first and score second. AdvertiseLocal ends the path: it may swap in
 * the address from the peer's GetLocalAddrSeen, then queues the result. The table and the
 * per-network flags share cs_localAddresses; the two switches are atomics read without it.
 */
#include <net/localaddr.h>

#include <consensus/chainparams.h>
#include <net/node.h>
#include <net/timedata.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/random.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

// Recursive, so code that already holds it can call the functions below, which lock it again.
std::recursive_mutex cs_localAddresses;
std::map<CNetAddress, CLocalAddressInfo> mapLocalAddresses;
std::atomic<bool> fDiscoverLocal{true};
std::atomic<bool> gListenEnabled{true};
// Indexed by NetKind and guarded by cs_localAddresses, like the table.
static bool vfNetworkLimited[NET_MAX] = {};

bool AddLocal(const CNetEndpoint& endpoint, int score)
{
    if (!endpoint.IsRoutable()) return false;
    // With discovery off, scores below LOCAL_SCORE_MANUAL are refused, so explicitly scored
    // addresses still get in.
    if (!fDiscoverLocal && score < LOCAL_SCORE_MANUAL) return false;
    if (IsAddressLimited(endpoint)) return false;

    LogMessage("AddLocal(%s,%i)\n", endpoint.ToStringAddrPort(), score);
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    auto it = mapLocalAddresses.find(endpoint);
    if (it == mapLocalAddresses.end()) {
        CLocalAddressInfo info;
        info.nAddressScore = score;
        info.nLocalPort = endpoint.GetPort();
        // The key is the address without its port, so one address has one entry and the port lives
        // in the info.
        mapLocalAddresses.emplace(endpoint, info);
    } else if (score >= it->second.nAddressScore) {
        // An equal or better repeat gains one point and its port wins. An interface address added
        // three times goes 1, then 2, and the third call changes nothing because 1 < 2.
        it->second.nAddressScore = score + 1;
        it->second.nLocalPort = endpoint.GetPort();
    }
    return true;
}

bool AddLocal(const CNetAddress& address, int score)
{
    return AddLocal(CNetEndpoint(address, GetListenPortNumber()), score);
}

bool RemoveLocal(const CNetEndpoint& endpoint)
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    LogMessage("RemoveLocal(%s)\n", endpoint.ToStringAddrPort());
    // Matches by address whatever the port; an absent address is no error.
    mapLocalAddresses.erase(endpoint);
    return true;
}

bool IsLocalAddress(const CNetAddress& address)
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    return mapLocalAddresses.count(address) > 0;
}

int GetLocalScore(const CNetAddress& address)
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    auto it = mapLocalAddresses.find(address);
    return it == mapLocalAddresses.end() ? LOCAL_SCORE_NONE : it->second.nAddressScore;
}

bool MarkLocalSeen(const CNetAddress& address)
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    auto it = mapLocalAddresses.find(address);
    if (it == mapLocalAddresses.end()) return false;
    it->second.nAddressScore++;
    return true;
}

void Discover()
{
    if (!fDiscoverLocal) return;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (struct ifaddrs* ifa = list; ifa != nullptr; ifa = ifa->ifa_next) {
        // getifaddrs may list interfaces without an address, so the null test must come before
        // sa_family is read.
        if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_UP) == 0) continue;
        if (ifa->ifa_flags & IFF_LOOPBACK) continue;
        CNetAddress addr;
        if (ifa->ifa_addr->sa_family == AF_INET) {
            addr = CNetAddress(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr);
        } else if (ifa->ifa_addr->sa_family == AF_INET6) {
            addr = CNetAddress(reinterpret_cast<const sockaddr_in6*>(ifa->ifa_addr)->sin6_addr);
        } else {
            continue;
        }
        if (AddLocal(addr, LOCAL_SCORE_INTERFACE)) {
            LogMessage("%s: %s - %s\n", "Discover", ifa->ifa_name, addr.ToStringAddr());
        }
    }
    // The list belongs to this function; ifa_name and ifa_addr point into it and are unusable
    // afterwards.
    freeifaddrs(list);
}

uint16_t GetListenPortNumber()
{
    return static_cast<uint16_t>(g_argStore.GetInt64Arg("-port", GetGlobalChainParams().P2pPort()));
}

bool IsNetworkLimited(NetKind net)
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    // An out-of-range kind counts as not limited, and the range test keeps it from indexing the
    // array.
    return net >= 0 && net < NET_MAX && vfNetworkLimited[net];
}

bool IsAddressLimited(const CNetAddress& address)
{
    return IsNetworkLimited(address.GetNetworkKind());
}

bool IsNetworkReachable(NetKind net)
{
    return !IsNetworkLimited(net);
}

bool IsAddressReachable(const CNetAddress& address)
{
    return IsNetworkReachable(address.GetNetworkKind());
}

void SetNetworkLimited(NetKind net, bool limited)
{
    // These flags therefore stay false, so a non-routable address is never reported as limited.
    if (net == NET_NONROUTABLE || net == NET_INTERNALNAME || net < 0 || net >= NET_MAX) return;
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    vfNetworkLimited[net] = limited;
}

bool GetBestLocalEndpoint(CNetEndpoint& out, const CNetAddress* peer)
{
    if (!gListenEnabled) return false;
    int bestScore = -1;
    int bestReach = -1;
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    for (const auto& entry : mapLocalAddresses) {
        const int score = entry.second.nAddressScore;
        const int reach = entry.first.GetReachabilityScore(peer);
        // Reachability outranks score: reach 4 with score 1 beats reach 3 with score 9. On a full
        // tie the earlier entry in map order stays.
        if (reach > bestReach || (reach == bestReach && score > bestScore)) {
            out = CNetEndpoint(entry.first, static_cast<uint16_t>(entry.second.nLocalPort));
            bestReach = reach;
            bestScore = score;
        }
    }
    // With an empty table bestScore is still -1, so the result is false and out is untouched.
    return bestScore >= 0;
}

CPeerAddress GetLocalPeerAddress(const CNetAddress* peer, uint64_t services)
{
    CNetEndpoint ep;
    CPeerAddress result;
    if (GetBestLocalEndpoint(ep, peer)) {
        result = CPeerAddress(ep, services);
    } else {
        // The default address is not routable but carries the listen port, so AdvertiseLocal can
        // fill in just the address bytes.
        result = CPeerAddress(CNetEndpoint(CNetAddress(), GetListenPortNumber()), services);
    }
    result.nTimeSeen = static_cast<uint32_t>(GetNetworkAdjustedTime());
    return result;
}

bool IsLocalAddrSeenGood(const CNode* peer)
{
    if (!fDiscoverLocal || peer == nullptr) return false;
    if (!peer->addrPeer.IsRoutable()) return false;
    const CNetEndpoint seen = peer->GetLocalAddrSeen();
    return seen.IsRoutable() && !IsAddressLimited(seen);
}

void AdvertiseLocal(CNode* peer)
{
    if (!gListenEnabled || peer == nullptr || !peer->fHandshakeComplete) return;
    CPeerAddress a = GetLocalPeerAddress(&peer->addrPeer, peer->GetServicesToPeer());
    if (IsLocalAddrSeenGood(peer)) {
        // A score above manual makes the peer's view replace ours about one time in 8, otherwise
        // one in 2. A non-routable choice is replaced without a draw; the port, services and time
        // stay.
        const int n = GetLocalScore(a) > LOCAL_SCORE_MANUAL ? 8 : 2;
        if (!a.IsRoutable() || GetRandomIntBelow(n) == 0) a.CopyAddressBytes(peer->GetLocalAddrSeen());
    }
    if (a.IsRoutable()) {
        LogCategoryMessage(LogCategory::Net, "AdvertiseLocal: advertising address %s\n", a.ToStringAddrPort());
        CFastRandom rng;
        peer->QueueAddress(a, rng);
    }
}

void ResetLocalAddresses()
{
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    mapLocalAddresses.clear();
    // The discovery and listen switches keep their values.
    for (bool& f : vfNetworkLimited) f = false;
}
