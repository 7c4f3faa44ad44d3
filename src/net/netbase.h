// Name resolution, subnet texts, the proxy table, TCP sockets with
// time-outs, and the client side of SOCKS5 with user/password credentials.
//
// The resolution and socket functions keep no shared state and run on any
// thread; the proxy table is guarded by its own mutex.
#ifndef YELT_NET_NETBASE_H
#define YELT_NET_NETBASE_H

#include <compat/sockets.h>
#include <net/netaddress.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct timeval;

/** "ipv4", "ipv6", "onion"/"tor" in any case; anything else NET_NONROUTABLE. */
NetKind ParseNetworkName(const std::string& text);
/** "ipv4", "ipv6", "onion" or the empty text. */
std::string NetworkKindName(NetKind kind);

/** Resolves name into at most maxCount addresses (0 = no limit); numeric only unless allowLookup. */
bool ResolveNameInternal(const std::string& name, std::vector<CNetAddress>& out, unsigned int maxCount,
                         bool allowLookup);
/** As ResolveNameInternal, refusing the empty name and dropping one pair of brackets. */
bool ResolveHostAddresses(const std::string& name, std::vector<CNetAddress>& out, unsigned int maxCount,
                          bool allowLookup);
bool ResolveHostAddress(const std::string& name, CNetAddress& out, bool allowLookup);
/** "host", "host:port", "[v6]:port": each address with the text's port or defaultPort. */
bool ResolveEndpoints(const std::string& name, std::vector<CNetEndpoint>& out, int defaultPort, bool allowLookup,
                      unsigned int maxCount);
bool ResolveEndpoint(const std::string& name, CNetEndpoint& out, int defaultPort, bool allowLookup);
/** The endpoint of a numeric text, or the zero endpoint (port 0) when it is not one. */
CNetEndpoint ParseNumericEndpoint(const std::string& name, int defaultPort);
/** "addr", "addr/bits" or "addr/mask" without name lookup; true when the result is valid. */
bool ParseSubnet(const std::string& text, CNetSubnet& out);

/** One SOCKS5 proxy; valid when its address is. */
struct CProxySetting {
    CProxySetting() : fRandomizeCredentials(false) {}
    explicit CProxySetting(const CNetEndpoint& ep, bool randomize = false)
        : proxyEndpoint(ep), fRandomizeCredentials(randomize)
    {
    }
    bool IsValid() const { return proxyEndpoint.IsValid(); }

    CNetEndpoint proxyEndpoint;
    /** Fresh user/password per connection, so the proxy isolates the streams. */
    bool fRandomizeCredentials;
};

struct Socks5Credentials {
    std::string strUser;
    std::string strPassword;
};

bool SetNetworkProxy(NetKind net, const CProxySetting& proxy);
bool GetNetworkProxy(NetKind net, CProxySetting& out);
bool SetNameLookupProxy(const CProxySetting& proxy);
bool HasNameLookupProxy();
bool GetNameLookupProxy(CProxySetting& out);
/** True when addr is the address of any entry of the per-kind table. */
bool IsConfiguredProxy(const CNetAddress& addr);

enum RecvStatus {
    RECV_OK = 0,
    RECV_TIMEOUT,
    RECV_DISCONNECTED,
    RECV_NETWORK_ERROR,
    RECV_INTERRUPTED,
};

/** How long one proxy read may take in total; 20 s, lowered only by tests. */
extern std::atomic<int64_t> g_proxyRecvTimeoutMs;

/** A non-blocking TCP socket without Nagle for the endpoint's family, or INVALID_SOCKET. */
SOCKET OpenStreamSocket(const CNetEndpoint& endpoint);
/** Connects within timeoutMs; the failures are logged. */
bool ConnectSocketDirectly(const CNetEndpoint& endpoint, SOCKET s, int timeoutMs);
/**
 * Connects s to the proxy, then has the proxy connect it to dest:port.
 * *proxyConnectionFailed (when given) is set only when the proxy itself
 * could not be reached.
 */
bool ConnectViaProxy(const CProxySetting& proxy, const std::string& dest, int port, SOCKET s, int timeoutMs,
                     bool* proxyConnectionFailed);
/** The client side of SOCKS5 CONNECT on an already connected socket; never closes it. */
bool Socks5(const std::string& dest, uint16_t port, const Socks5Credentials* auth, SOCKET s);
/** Reads exactly len bytes within the proxy read limit, watching the interrupt flag each second. */
RecvStatus InterruptibleRecv(unsigned char* data, size_t len, SOCKET s);
void InterruptProxyReads(bool interrupt);
/** False for INVALID_SOCKET; otherwise closes it. The handle is INVALID_SOCKET afterwards. */
bool CloseSocket(SOCKET& s);
bool SetNonBlockingMode(SOCKET s, bool nonBlocking);
bool DisableNagle(SOCKET s);
std::string Socks5ReplyText(uint8_t code);
struct timeval MillisecondsToTimeval(int64_t ms);

#endif // YELT_NET_NETBASE_H
