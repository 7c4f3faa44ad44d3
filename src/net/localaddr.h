// The node's own addresses, each scored by how much it is trusted, the
// per-network limited flags, and the reachability queries over them.
#ifndef YELT_NET_LOCALADDR_H
#define YELT_NET_LOCALADDR_H

#include <net/netaddress.h>
#include <net/protocol.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class CNode;

enum LocalAddressScore : int {
    LOCAL_SCORE_NONE = 0,
    LOCAL_SCORE_INTERFACE = 1,
    LOCAL_SCORE_BIND = 2,
    LOCAL_SCORE_UPNP = 3,
    LOCAL_SCORE_MANUAL = 4,
};

struct CLocalAddressInfo {
    int nAddressScore = 0;
    int nLocalPort = 0;
};

extern std::recursive_mutex cs_localAddresses;
extern std::map<CNetAddress, CLocalAddressInfo> mapLocalAddresses; // cs_localAddresses
/** "-discover": own addresses may be discovered and learned. */
extern std::atomic<bool> fDiscoverLocal;
/** "-listen": inbound connections are accepted and we advertise ourselves. */
extern std::atomic<bool> gListenEnabled;

bool AddLocal(const CNetEndpoint& endpoint, int score);
bool AddLocal(const CNetAddress& address, int score);
bool RemoveLocal(const CNetEndpoint& endpoint);
bool IsLocalAddress(const CNetAddress& address);
int GetLocalScore(const CNetAddress& address);
bool MarkLocalSeen(const CNetAddress& address);
/** Adds the addresses of the machine's network interfaces (with discovery on). */
void Discover();
/** Queues our best address for the peer (message thread). */
void AdvertiseLocal(CNode* peer);
/** "-port", default the selected network's port. */
uint16_t GetListenPortNumber();

bool IsNetworkLimited(NetKind net);
bool IsAddressLimited(const CNetAddress& address);
bool IsNetworkReachable(NetKind net);
bool IsAddressReachable(const CNetAddress& address);
/** No effect for NET_NONROUTABLE and NET_INTERNALNAME. */
void SetNetworkLimited(NetKind net, bool limited);
bool GetBestLocalEndpoint(CNetEndpoint& out, const CNetAddress* peer);
CPeerAddress GetLocalPeerAddress(const CNetAddress* peer, uint64_t services);
bool IsLocalAddrSeenGood(const CNode* peer);

/** Empties the table and clears every limited flag (tests and restarts). */
void ResetLocalAddresses();

#endif // YELT_NET_LOCALADDR_H
