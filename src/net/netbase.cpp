#include <net/netbase.h>

#include <util/strencodings.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

NetKind ParseNetworkName(const std::string& text)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "ipv4") return NET_IP4;
    if (lower == "ipv6") return NET_IP6;
    if (lower == "tor" || lower == "onion") return NET_ONIONSERVICE;
    return NET_NONROUTABLE;
}

std::string NetworkKindName(NetKind kind)
{
    switch (kind) {
    case NET_IP4: return "ipv4";
    case NET_IP6: return "ipv6";
    case NET_ONIONSERVICE: return "onion";
    default: return "";
    }
}

bool ResolveNameInternal(const std::string& name, std::vector<CNetAddress>& out, unsigned int maxCount,
                         bool allowLookup)
{
    out.clear();
    {
        CNetAddress onion;
        if (onion.AssignOnionName(name)) {
            out.push_back(onion);
            return true;
        }
    }
    // A text with an embedded NUL would be cut short by the resolver.
    if (name.find('\0') != std::string::npos) return false;
    struct addrinfo hints = {};
    hints.ai_flags = allowLookup ? 0 : AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    struct addrinfo* res = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &res) != 0) return false;
    for (struct addrinfo* ai = res; ai && (maxCount == 0 || out.size() < maxCount); ai = ai->ai_next) {
        CNetAddress candidate;
        if (ai->ai_family == AF_INET) {
            assert(ai->ai_addrlen >= sizeof(sockaddr_in));
            candidate = CNetAddress(reinterpret_cast<const struct sockaddr_in*>(ai->ai_addr)->sin_addr);
        } else if (ai->ai_family == AF_INET6) {
            assert(ai->ai_addrlen >= sizeof(sockaddr_in6));
            const struct sockaddr_in6* s6 = reinterpret_cast<const struct sockaddr_in6*>(ai->ai_addr);
            candidate = CNetAddress(s6->sin6_addr, s6->sin6_scope_id);
        } else {
            continue; // not expected with these hints
        }
        if (candidate.IsInternalName()) continue;
        out.push_back(candidate);
    }
    freeaddrinfo(res);
    return !out.empty();
}

bool ResolveHostAddresses(const std::string& name, std::vector<CNetAddress>& out, unsigned int maxCount,
                          bool allowLookup)
{
    if (name.empty()) return false;
    std::string host = name;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return ResolveNameInternal(host, out, maxCount, allowLookup);
}

bool ResolveHostAddress(const std::string& name, CNetAddress& out, bool allowLookup)
{
    std::vector<CNetAddress> found;
    if (!ResolveHostAddresses(name, found, 1, allowLookup)) return false;
    out = found.front();
    return true;
}

bool ResolveEndpoints(const std::string& name, std::vector<CNetEndpoint>& out, int defaultPort, bool allowLookup,
                      unsigned int maxCount)
{
    if (name.empty()) return false;
    int port = defaultPort;
    std::string host;
    SplitHostAndPort(name, port, host);
    std::vector<CNetAddress> addrs;
    if (!ResolveNameInternal(host, addrs, maxCount, allowLookup)) return false;
    out.resize(addrs.size());
    for (size_t i = 0; i < addrs.size(); ++i) out[i] = CNetEndpoint(addrs[i], static_cast<uint16_t>(port));
    return true;
}

bool ResolveEndpoint(const std::string& name, CNetEndpoint& out, int defaultPort, bool allowLookup)
{
    std::vector<CNetEndpoint> found;
    if (!ResolveEndpoints(name, found, defaultPort, allowLookup, 1)) return false;
    out = found.front();
    return true;
}

CNetEndpoint ParseNumericEndpoint(const std::string& name, int defaultPort)
{
    CNetEndpoint ep;
    if (!ResolveEndpoint(name, ep, defaultPort, false)) return CNetEndpoint();
    return ep;
}

bool ParseSubnet(const std::string& text, CNetSubnet& out)
{
    const size_t slash = text.find_last_of('/');
    const std::string addrPart = text.substr(0, slash);
    CNetAddress base;
    if (!ResolveHostAddress(addrPart, base, false)) return false;
    if (slash == std::string::npos) {
        out = CNetSubnet(base);
        return out.IsValid();
    }
    const std::string maskPart = text.substr(slash + 1);
    int32_t bits = 0;
    if (TryParseInt32(maskPart, &bits)) {
        out = CNetSubnet(base, bits);
        return out.IsValid();
    }
    CNetAddress mask;
    if (ResolveHostAddress(maskPart, mask, false)) {
        out = CNetSubnet(base, mask);
        return out.IsValid();
    }
    return false;
}
