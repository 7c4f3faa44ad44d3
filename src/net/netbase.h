// Name resolution, subnet texts, the proxy table, TCP sockets with
// time-outs, and the client side of SOCKS5 with user/password credentials.
//
// The resolution and socket functions keep no shared state and run on any
// thread; the proxy table is guarded by its own mutex.
#ifndef YELT_NET_NETBASE_H
#define YELT_NET_NETBASE_H

#include <net/netaddress.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

#endif // YELT_NET_NETBASE_H
