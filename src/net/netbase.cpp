#include <net/netbase.h>

#include <util/logging.h>
#include <util/strencodings.h>
#include <util/strformat.h>
#include <util/utiltime.h>

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <mutex>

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

// ---------------------------------------------------------------------------
// Proxy table

namespace {
std::mutex cs_proxySettings;
CProxySetting proxySettings[NET_MAX];
CProxySetting nameLookupProxy;
std::atomic<bool> fProxyReadsInterrupted{false};
std::atomic<int> nCredentialCounter{0};
} // namespace

std::atomic<int64_t> g_proxyRecvTimeoutMs{20000};

bool SetNetworkProxy(NetKind net, const CProxySetting& proxy)
{
    assert(net >= 0 && net < NET_MAX);
    if (!proxy.IsValid()) return false;
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    proxySettings[net] = proxy;
    return true;
}

bool GetNetworkProxy(NetKind net, CProxySetting& out)
{
    assert(net >= 0 && net < NET_MAX);
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    if (!proxySettings[net].IsValid()) return false;
    out = proxySettings[net];
    return true;
}

bool SetNameLookupProxy(const CProxySetting& proxy)
{
    if (!proxy.IsValid()) return false;
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    nameLookupProxy = proxy;
    return true;
}

bool HasNameLookupProxy()
{
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    return nameLookupProxy.IsValid();
}

bool GetNameLookupProxy(CProxySetting& out)
{
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    if (!nameLookupProxy.IsValid()) return false;
    out = nameLookupProxy;
    return true;
}

bool IsConfiguredProxy(const CNetAddress& addr)
{
    std::lock_guard<std::mutex> lock(cs_proxySettings);
    for (const CProxySetting& p : proxySettings)
        if (addr == static_cast<const CNetAddress&>(p.proxyEndpoint)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Sockets

bool CloseSocket(SOCKET& s)
{
    if (s == INVALID_SOCKET) return false;
    const bool ok = CloseSocketHandle(s);
    if (!ok) LogMessage("Socket close failed: %d. Error: %s\n", s, SocketErrorText(LastSocketError()));
    s = INVALID_SOCKET;
    return ok;
}

bool SetNonBlockingMode(SOCKET s, bool nonBlocking) { return SetSocketNonBlocking(s, nonBlocking); }

bool DisableNagle(SOCKET s)
{
    int one = 1;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0;
}

struct timeval MillisecondsToTimeval(int64_t ms)
{
    struct timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

SOCKET OpenStreamSocket(const CNetEndpoint& endpoint)
{
    struct sockaddr_storage ss;
    unsigned int len = sizeof(ss);
    if (!endpoint.FillSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len)) {
        LogMessage("Cannot create socket for %s: unsupported network\n", endpoint.ToString());
        return INVALID_SOCKET;
    }
    SOCKET s = CreateTcpSocket(ss.ss_family);
    if (s == INVALID_SOCKET) return INVALID_SOCKET;
    (void)DisableNagle(s);
    if (!SetNonBlockingMode(s, true)) {
        const int err = LastSocketError();
        CloseSocket(s);
        LogMessage("ConnectSocketDirectly: Setting socket to non-blocking failed, error %s\n", SocketErrorText(err));
        return INVALID_SOCKET;
    }
    return s;
}

bool ConnectSocketDirectly(const CNetEndpoint& endpoint, SOCKET s, int timeoutMs)
{
    if (s == INVALID_SOCKET) {
        LogMessage("Cannot connect to %s: invalid socket\n", endpoint.ToString());
        return false;
    }
    struct sockaddr_storage ss;
    unsigned int len = sizeof(ss);
    if (!endpoint.FillSockAddr(reinterpret_cast<struct sockaddr*>(&ss), &len)) {
        LogMessage("Cannot connect to %s: unsupported network\n", endpoint.ToString());
        return false;
    }
    if (::connect(s, reinterpret_cast<struct sockaddr*>(&ss), len) == 0) return true;
    const int err = LastSocketError();
    if (err == EINPROGRESS || err == EWOULDBLOCK || err == EAGAIN || err == EINTR) {
        SocketWait w = WaitForSocket(s, true, timeoutMs);
        if (w == SocketWait::Timeout) {
            LogCategoryMessage(LogCategory::Net, "connection to %s timeout\n", endpoint.ToString());
            return false;
        }
        if (w == SocketWait::Error) {
            LogMessage("select() for %s failed: %s\n", endpoint.ToString(), SocketErrorText(LastSocketError()));
            return false;
        }
        int pending = 0;
        socklen_t plen = sizeof(pending);
        if (getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &plen) != 0) {
            LogMessage("getsockopt() for %s failed: %s\n", endpoint.ToString(), SocketErrorText(LastSocketError()));
            return false;
        }
        if (pending != 0) {
            LogMessage("connect() to %s failed after select(): %s\n", endpoint.ToString(), SocketErrorText(pending));
            return false;
        }
        return true;
    }
    if (err == EISCONN) return true;
    LogMessage("connect() to %s failed: %s\n", endpoint.ToString(), SocketErrorText(err));
    return false;
}

void InterruptProxyReads(bool interrupt)
{
    fProxyReadsInterrupted.store(interrupt, std::memory_order_seq_cst);
}

RecvStatus InterruptibleRecv(unsigned char* data, size_t len, SOCKET s)
{
    if (len == 0) return RECV_OK;
    const int64_t deadline = CurrentTimeMillis() + g_proxyRecvTimeoutMs.load();
    for (;;) {
        const ssize_t ret = ::recv(s, data, len, 0);
        if (ret > 0) {
            data += ret;
            len -= static_cast<size_t>(ret);
        } else if (ret == 0) {
            return RECV_DISCONNECTED;
        } else {
            const int err = LastSocketError();
            if (err == EINTR) {
                // try again below
            } else if (IsSocketWouldBlock(err)) {
                const int64_t wait = std::min<int64_t>(1000, deadline - CurrentTimeMillis());
                if (wait > 0 && WaitForSocket(s, false, wait) == SocketWait::Error) return RECV_NETWORK_ERROR;
            } else {
                return RECV_NETWORK_ERROR;
            }
        }
        if (fProxyReadsInterrupted.load()) return RECV_INTERRUPTED;
        if (len == 0) return RECV_OK;
        if (CurrentTimeMillis() >= deadline) return RECV_TIMEOUT;
    }
}

std::string Socks5ReplyText(uint8_t code)
{
    switch (code) {
    case 0x01: return "general failure";
    case 0x02: return "connection not allowed";
    case 0x03: return "network unreachable";
    case 0x04: return "host unreachable";
    case 0x05: return "connection refused";
    case 0x06: return "TTL expired";
    case 0x07: return "protocol error";
    case 0x08: return "address type not supported";
    default: return "unknown";
    }
}

namespace {
bool SendAll(SOCKET s, const std::vector<unsigned char>& bytes)
{
    return SendNoSignal(s, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}
} // namespace

bool Socks5(const std::string& dest, uint16_t port, const Socks5Credentials* auth, SOCKET s)
{
    LogCategoryMessage(LogCategory::Net, "SOCKS5 connecting %s\n", dest);
    if (dest.size() > 255) return ReportError("Hostname too long");
    std::vector<unsigned char> greeting = auth ? std::vector<unsigned char>{0x05, 0x02, 0x00, 0x02}
                                               : std::vector<unsigned char>{0x05, 0x01, 0x00};
    if (!SendAll(s, greeting)) return ReportError("Error sending to proxy");
    unsigned char method[2];
    if (InterruptibleRecv(method, 2, s) != RECV_OK) {
        LogMessage("Socks5() connect to %s:%d failed: InterruptibleRecv() timeout or other failure\n", dest, port);
        return false;
    }
    if (method[0] != 0x05) return ReportError("Proxy failed to initialize");
    if (method[1] == 0x02 && auth) {
        if (auth->strUser.size() > 255 || auth->strPassword.size() > 255)
            return ReportError("Proxy username or password too long");
        std::vector<unsigned char> req;
        req.push_back(0x01);
        req.push_back(static_cast<unsigned char>(auth->strUser.size()));
        req.insert(req.end(), auth->strUser.begin(), auth->strUser.end());
        req.push_back(static_cast<unsigned char>(auth->strPassword.size()));
        req.insert(req.end(), auth->strPassword.begin(), auth->strPassword.end());
        if (!SendAll(s, req)) return ReportError("Error sending authentication to proxy");
        // The password never goes into the log.
        LogCategoryMessage(LogCategory::Proxy, "SOCKS5 sending proxy authentication for user %s\n", auth->strUser);
        unsigned char reply[2];
        if (InterruptibleRecv(reply, 2, s) != RECV_OK) return ReportError("Error reading proxy authentication response");
        if (reply[0] != 0x01 || reply[1] != 0x00) return ReportError("Proxy authentication unsuccessful");
    } else if (method[1] != 0x00) {
        return ReportError("Proxy requested wrong authentication method %02x", method[1]);
    }
    std::vector<unsigned char> connect = {0x05, 0x01, 0x00, 0x03, static_cast<unsigned char>(dest.size())};
    connect.insert(connect.end(), dest.begin(), dest.end());
    connect.push_back(static_cast<unsigned char>(port >> 8));
    connect.push_back(static_cast<unsigned char>(port & 0xff));
    if (!SendAll(s, connect)) return ReportError("Error sending to proxy");
    unsigned char head[4];
    const RecvStatus st = InterruptibleRecv(head, 4, s);
    if (st != RECV_OK) {
        if (st == RECV_TIMEOUT) return false;
        return ReportError("Error while reading proxy response");
    }
    if (head[0] != 0x05) return ReportError("Proxy failed to accept request");
    if (head[1] != 0x00) {
        LogMessage("Socks5() connect to %s:%d failed: %s\n", dest, port, Socks5ReplyText(head[1]));
        return false;
    }
    if (head[2] != 0x00) return ReportError("Error: malformed proxy response");
    unsigned char bound[256];
    size_t boundLen;
    switch (head[3]) {
    case 0x01: boundLen = 4; break;
    case 0x04: boundLen = 16; break;
    case 0x03: {
        unsigned char n;
        if (InterruptibleRecv(&n, 1, s) != RECV_OK) return ReportError("Error reading from proxy");
        boundLen = n;
        break;
    }
    default: return ReportError("Error: malformed proxy response");
    }
    if (InterruptibleRecv(bound, boundLen, s) != RECV_OK) return ReportError("Error reading from proxy");
    if (InterruptibleRecv(bound, 2, s) != RECV_OK) return ReportError("Error reading from proxy");
    LogCategoryMessage(LogCategory::Net, "SOCKS5 connected %s\n", dest);
    return true;
}

bool ConnectViaProxy(const CProxySetting& proxy, const std::string& dest, int port, SOCKET s, int timeoutMs,
                     bool* proxyConnectionFailed)
{
    if (!ConnectSocketDirectly(proxy.proxyEndpoint, s, timeoutMs)) {
        if (proxyConnectionFailed) *proxyConnectionFailed = true;
        return false;
    }
    if (proxy.fRandomizeCredentials) {
        Socks5Credentials random;
        random.strUser = random.strPassword = FormatString("%i", nCredentialCounter.fetch_add(1));
        return Socks5(dest, static_cast<uint16_t>(port), &random, s);
    }
    return Socks5(dest, static_cast<uint16_t>(port), nullptr, s);
}
