/*
 * Classifies, groups, scores and prints 16-byte addresses, and builds endpoints and subnets on
 * them. The kind is worked out from prefix bytes at each call: the small predicates feed IsValid,
 * IsValid feeds IsRoutable, and GetNetworkKind, GetGroupBytes and GetReachabilityScore rest on
 * these, so a change to one predicate spreads to peer grouping and address choice. Printing goes
 * through FillSockAddr where a socket form exists. Subnets store their base already masked, which
 * lets Contains mask just the candidate.
 */
#include <net/netaddress.h>

#include <crypto/double_sha256.h>
#include <crypto/sha256.h>
#include <util/strencodings.h>
#include <util/strformat.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

const unsigned char IP4_MAPPED_PREFIX[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
// Starts with 0xfd and so lies inside fc00::/7, which is why IsRoutable has to exempt onion
// addresses from the unique-local test.
const unsigned char ONION_PREFIX[6] = {0xfd, 0x87, 0xd8, 0x7e, 0xeb, 0x43};
const unsigned char INTERNAL_NAME_PREFIX[6] = {0xfd, 0x6c, 0xe9, 0xfe, 0x45, 0x49};

CNetAddress::CNetAddress() : nScopeId(0)
{
    std::memset(addrBytes, 0, sizeof(addrBytes));
}

CNetAddress::CNetAddress(const struct in_addr& ip4) : nScopeId(0)
{
    // in_addr is in network byte order, so its bytes are copied unswapped and byte 12 holds the
    // first number of the dotted form.
    AssignRawBytes(NET_IP4, reinterpret_cast<const uint8_t*>(&ip4));
}

CNetAddress::CNetAddress(const struct in6_addr& ip6, uint32_t scopeId) : nScopeId(scopeId)
{
    AssignRawBytes(NET_IP6, reinterpret_cast<const uint8_t*>(&ip6));
}

// On a CNetEndpoint this leaves the port alone too, which AdvertiseLocal uses to combine a new
// address with an existing port.
void CNetAddress::CopyAddressBytes(const CNetAddress& other)
{
    std::memcpy(addrBytes, other.addrBytes, sizeof(addrBytes));
}

void CNetAddress::AssignRawBytes(NetKind kind, const uint8_t* bytes)
{
    switch (kind) {
    case NET_IP4:
        std::memcpy(addrBytes, IP4_MAPPED_PREFIX, 12);
        std::memcpy(addrBytes + 12, bytes, 4);
        return;
    case NET_IP6:
        std::memcpy(addrBytes, bytes, 16);
        return;
    default:
        // The negated string literal is false, so the assertion fires for any kind without a raw
        // form.
        assert(!"invalid network");
    }
}

// Maps a name to a fixed address: the 6-byte prefix plus the first 10 of the hash's bytes fill all
// 16. The same name gives the same address, and the name cannot be read back from it.
bool CNetAddress::AssignInternalName(const std::string& name)
{
    if (name.empty()) return false;
    unsigned char hash[CSha256Context::OUTPUT_SIZE];
    CSha256Context().Update(reinterpret_cast<const unsigned char*>(name.data()), name.size()).Finish(hash);
    std::memcpy(addrBytes, INTERNAL_NAME_PREFIX, 6);
    std::memcpy(addrBytes + 6, hash, 10);
    return true;
}

bool CNetAddress::AssignOnionName(const std::string& text)
{
    static const char SUFFIX[] = ".onion";
    // The length test comes first because size() - 6 would wrap around for shorter text; it also
    // refuses the bare suffix.
    if (text.size() <= 6 || text.compare(text.size() - 6, 6, SUFFIX) != 0) return false;
    std::string body = text.substr(0, text.size() - 6);
    std::vector<unsigned char> id = Base32DecodeChars(body.c_str());
    // 16 base32 letters carry 16 * 5 = 80 bits, which is 10 bytes. Nothing has been written yet,
    // so a refused text leaves the address as it was.
    if (id.size() != 10) return false;
    std::memcpy(addrBytes, ONION_PREFIX, 6);
    std::memcpy(addrBytes + 6, id.data(), 10);
    return true;
}

bool CNetAddress::IsMappedIp4() const { return std::memcmp(addrBytes, IP4_MAPPED_PREFIX, 12) == 0; }
bool CNetAddress::IsOnion() const { return std::memcmp(addrBytes, ONION_PREFIX, 6) == 0; }
bool CNetAddress::IsInternalName() const { return std::memcmp(addrBytes, INTERNAL_NAME_PREFIX, 6) == 0; }

bool CNetAddress::IsPrivateIp4() const
{
    if (!IsMappedIp4()) return false;
    unsigned a = addrBytes[12], b = addrBytes[13];
    return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

bool CNetAddress::IsBenchmarkIp4() const
{
    return IsMappedIp4() && addrBytes[12] == 198 && (addrBytes[13] == 18 || addrBytes[13] == 19);
}

bool CNetAddress::IsLinkLocalIp4() const
{
    return IsMappedIp4() && addrBytes[12] == 169 && addrBytes[13] == 254;
}

bool CNetAddress::IsSharedIp4() const
{
    // A /10 fixes the top two bits of the second byte at 01, which gives 64 to 127.
    return IsMappedIp4() && addrBytes[12] == 100 && addrBytes[13] >= 64 && addrBytes[13] <= 127;
}

bool CNetAddress::IsDocumentationIp4() const
{
    if (!IsMappedIp4()) return false;
    unsigned a = addrBytes[12], b = addrBytes[13], c = addrBytes[14];
    return (a == 192 && b == 0 && c == 2) || (a == 198 && b == 51 && c == 100) || (a == 203 && b == 0 && c == 113);
}

bool CNetAddress::IsDocumentationIp6() const
{
    static const unsigned char p[4] = {0x20, 0x01, 0x0d, 0xb8};
    return std::memcmp(addrBytes, p, 4) == 0;
}

// The embedded IPv4 address follows in bytes 2 to 5, where GetGroupBytes picks it up.
bool CNetAddress::Is6to4() const { return addrBytes[0] == 0x20 && addrBytes[1] == 0x02; }

bool CNetAddress::IsNat64() const
{
    static const unsigned char p[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    return std::memcmp(addrBytes, p, 12) == 0;
}

bool CNetAddress::IsTeredo() const
{
    static const unsigned char p[4] = {0x20, 0x01, 0x00, 0x00};
    return std::memcmp(addrBytes, p, 4) == 0;
}

bool CNetAddress::IsLinkLocalIp6() const
{
    static const unsigned char p[8] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
    return std::memcmp(addrBytes, p, 8) == 0;
}

// Masking off the lowest bit accepts both 0xfc and 0xfd as first byte.
bool CNetAddress::IsUniqueLocalIp6() const { return (addrBytes[0] & 0xfe) == 0xfc; }

bool CNetAddress::IsTranslatedIp4() const
{
    // Differs from the mapped prefix in where the 0xffff sits: bytes 8 and 9 here, 10 and 11
    // there.
    static const unsigned char p[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0};
    return std::memcmp(addrBytes, p, 12) == 0;
}

bool CNetAddress::IsOrchid() const
{
    // The /28 ends inside byte 3, so just its upper half is compared. Teredo has 0x00 in that byte
    // and cannot match.
    return addrBytes[0] == 0x20 && addrBytes[1] == 0x01 && addrBytes[2] == 0x00 && (addrBytes[3] & 0xf0) == 0x10;
}

bool CNetAddress::IsHostLocal() const
{
    if (IsMappedIp4() && (addrBytes[12] == 0 || addrBytes[12] == 127)) return true;
    static const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(addrBytes, loopback6, 16) == 0;
}

bool CNetAddress::IsValid() const
{
    // The mapped prefix shifted by three bytes: a known garbage form.
    static const unsigned char shifted[9] = {0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(addrBytes, shifted, 9) == 0) return false;
    static const unsigned char zero[16] = {};
    if (std::memcmp(addrBytes, zero, 16) == 0) return false;
    if (IsDocumentationIp6()) return false;
    // Internal names are hashes rather than real addresses; refusing them here also makes them
    // non-routable and keeps them out of every subnet match.
    if (IsInternalName()) return false;
    if (IsMappedIp4()) {
        static const unsigned char all1[4] = {0xff, 0xff, 0xff, 0xff};
        if (std::memcmp(addrBytes + 12, all1, 4) == 0 || std::memcmp(addrBytes + 12, zero, 4) == 0) return false;
    }
    return true;
}

// Valid and outside the private, shared, link-local, benchmark, documentation, ORCHID and
// host-local ranges. Network kinds, groups and reachability all depend on this answer.
bool CNetAddress::IsRoutable() const
{
    if (!IsValid()) return false;
    if (IsPrivateIp4() || IsBenchmarkIp4() || IsLinkLocalIp4() || IsLinkLocalIp6() || IsSharedIp4() ||
        IsDocumentationIp4())
        return false;
    if (IsUniqueLocalIp6() && !IsOnion()) return false;
    if (IsOrchid() || IsHostLocal() || IsInternalName()) return false;
    return true;
}

// The order matters: internal names are not routable, so they must be recognised before that test
// or they would come out as NET_NONROUTABLE. Tunnel forms such as 6to4 and Teredo fall through to
// NET_IP6.
NetKind CNetAddress::GetNetworkKind() const
{
    if (IsInternalName()) return NET_INTERNALNAME;
    if (!IsRoutable()) return NET_NONROUTABLE;
    if (IsMappedIp4()) return NET_IP4;
    if (IsOnion()) return NET_ONIONSERVICE;
    return NET_IP6;
}

// Leaves out untouched when the address is not in mapped form.
bool CNetAddress::CopyIp4Bytes(struct in_addr* out) const
{
    if (!IsMappedIp4()) return false;
    std::memcpy(out, addrBytes + 12, 4);
    return true;
}

// Succeeds for every kind: IPv4 comes out in mapped form, and onion and internal names as their
// prefixed bytes.
bool CNetAddress::CopyIp6Bytes(struct in6_addr* out) const
{
    std::memcpy(out, addrBytes, 16);
    return true;
}

uint64_t CNetAddress::GetHash64() const
{
    unsigned char h[CDoubleSHA256::OUTPUT_SIZE];
    CDoubleSHA256().Update(addrBytes, 16).Finalize(h);
    uint64_t v = 0;
    // Starting at h[7] leaves h[0] in the lowest byte, so the value is the same on any host byte
    // order.
    for (int i = 7; i >= 0; --i) v = (v << 8) | h[i];
    return v;
}

std::vector<unsigned char> CNetAddress::GetGroupBytes() const
{
    std::vector<unsigned char> group;
    int cls;
    int start = 0;
    int bits;
    if (IsInternalName()) {
        cls = NET_INTERNALNAME;
        start = 6;
        // All 80 hash bits count, so each distinct internal address is a group of its own.
        bits = 80;
    } else if (!IsRoutable()) {
        cls = NET_NONROUTABLE;
        // Zero bits leave just the class byte, which puts all non-routable addresses in one group.
        bits = 0;
    } else if (IsMappedIp4() || IsTranslatedIp4() || IsNat64()) {
        // These forms hold the IPv4 address in the last four bytes; 16 bits take its first two.
        cls = NET_IP4;
        start = 12;
        bits = 16;
    } else if (Is6to4()) {
        cls = NET_IP4;
        start = 2;
        bits = 16;
    } else if (IsTeredo()) {
        // Teredo keeps the client's IPv4 address inverted.
        group.push_back(NET_IP4);
        // A stored 0xfe becomes 1, so the result has the same class and bytes as the native IPv4
        // address. It returns directly because the copy loop below does no inversion.
        group.push_back(static_cast<unsigned char>(addrBytes[12] ^ 0xff));
        group.push_back(static_cast<unsigned char>(addrBytes[13] ^ 0xff));
        return group;
    } else if (IsOnion()) {
        cls = NET_ONIONSERVICE;
        start = 6;
        // Four bits of the service id give at most 16 onion groups.
        bits = 4;
    } else if (addrBytes[0] == 0x20 && addrBytes[1] == 0x01 && addrBytes[2] == 0x04 && addrBytes[3] == 0x70) {
        // One provider hands out /48s from this /32: group it by /36.
        cls = NET_IP6;
        bits = 36;
    } else {
        cls = NET_IP6;
        bits = 32;
    }
    group.push_back(static_cast<unsigned char>(cls));
    int pos = start;
    while (bits >= 8) {
        group.push_back(addrBytes[pos++]);
        bits -= 8;
    }
    // Sets the bits outside the group to one, so addresses that differ there share a byte. With 4
    // bits left, 0x3a becomes 0x3a | 0x0f = 0x3f.
    if (bits > 0) group.push_back(static_cast<unsigned char>(addrBytes[pos] | ((1 << (8 - bits)) - 1)));
    return group;
}

namespace {

// Kinds of the reachability table: an absent partner and Teredo get kinds
// of their own beside the network kinds.
constexpr int REACH_UNREACHABLE = 0, REACH_DEFAULT = 1, REACH_TEREDO = 2, REACH_IPV6_WEAK = 3, REACH_IPV4 = 4,
              REACH_IPV6_STRONG = 5, REACH_PRIVATE = 6;
// These share one int with the NetKind values 0 to 4, so a network kind added later must not take
// 5 or 6.
constexpr int KIND_UNKNOWN = 5, KIND_TEREDO = 6;

int KindForReach(const CNetAddress* addr)
{
    if (!addr) return KIND_UNKNOWN;
    // Must precede GetNetworkKind, which would report a routable Teredo address as NET_IP6.
    if (addr->IsTeredo()) return KIND_TEREDO;
    return addr->GetNetworkKind();
}

} // namespace

// This object is the local address and partner the remote one. The partner's kind selects the row
// and our kind the score. For an IPv6 partner, our native IPv6 address scores 5, IPv4 scores 4, a
// 6to4 address 3 and Teredo 2, so GetBestLocalEndpoint prefers them in that order.
int CNetAddress::GetReachabilityScore(const CNetAddress* partner) const
{
    if (!IsRoutable() || IsInternalName()) return REACH_UNREACHABLE;
    int ours = KindForReach(this);
    int theirs = KindForReach(partner);
    // A tunnel address still has kind NET_IP6; this flag lets the IPv6 row rank it below a native
    // one.
    bool tunnel = Is6to4() || IsNat64() || IsTranslatedIp4();
    switch (theirs) {
    case NET_IP4:
        return ours == NET_IP4 ? REACH_IPV4 : REACH_DEFAULT;
    case NET_IP6:
        if (ours == NET_IP4) return REACH_IPV4;
        if (ours == NET_IP6) return tunnel ? REACH_IPV6_WEAK : REACH_IPV6_STRONG;
        if (ours == KIND_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    case NET_ONIONSERVICE:
        if (ours == NET_IP4) return REACH_IPV4;
        // Onion to onion gets the top score, above any clearnet pairing.
        if (ours == NET_ONIONSERVICE) return REACH_PRIVATE;
        return REACH_DEFAULT;
    case KIND_TEREDO:
        if (ours == NET_IP4) return REACH_IPV4;
        if (ours == NET_IP6) return REACH_IPV6_WEAK;
        if (ours == KIND_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    // Covers a null partner as well as a non-routable one. Without knowing the partner, an onion
    // address ranks first, then IPv4, then IPv6.
    default:
        if (ours == NET_IP4) return REACH_IPV4;
        if (ours == NET_IP6) return REACH_IPV6_WEAK;
        if (ours == NET_ONIONSERVICE) return REACH_PRIVATE;
        if (ours == KIND_TEREDO) return REACH_TEREDO;
        return REACH_DEFAULT;
    }
}

std::string CNetAddress::ToStringAddr() const
{
    // Onion and internal addresses have no socket form, so they are spelled out before
    // FillSockAddr is tried.
    if (IsOnion()) return Base32EncodeBytes(addrBytes + 6, 10) + ".onion";
    if (IsInternalName()) return Base32EncodeBytes(addrBytes + 6, 10) + ".internal";
    // The port does not appear in the text, so 0 serves here.
    CNetEndpoint ep(*this, 0);
    struct sockaddr_storage sa;
    unsigned int len = sizeof(sa);
    if (ep.FillSockAddr(reinterpret_cast<struct sockaddr*>(&sa), &len)) {
        char host[1025] = {};
        // NI_NUMERICHOST asks for the numeric form, so printing an address starts no name lookup.
        // If the call fails, the code below formats the bytes itself.
        if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&sa), len, host, sizeof(host), nullptr, 0,
                        NI_NUMERICHOST) == 0)
            return std::string(host);
    }
    if (IsMappedIp4())
        return FormatString("%u.%u.%u.%u", ByteFromEnd(3), ByteFromEnd(2), ByteFromEnd(1), ByteFromEnd(0));
    return FormatString("%x:%x:%x:%x:%x:%x:%x:%x", addrBytes[0] << 8 | addrBytes[1], addrBytes[2] << 8 | addrBytes[3],
                        addrBytes[4] << 8 | addrBytes[5], addrBytes[6] << 8 | addrBytes[7],
                        addrBytes[8] << 8 | addrBytes[9], addrBytes[10] << 8 | addrBytes[11],
                        addrBytes[12] << 8 | addrBytes[13], addrBytes[14] << 8 | addrBytes[15]);
}

// ---------------------------------------------------------------------------

CNetEndpoint::CNetEndpoint() : nPort(0) {}

CNetEndpoint::CNetEndpoint(const CNetAddress& addr, uint16_t port) : CNetAddress(addr), nPort(port) {}

CNetEndpoint::CNetEndpoint(const struct in_addr& ip4, uint16_t port) : CNetAddress(ip4), nPort(port) {}

CNetEndpoint::CNetEndpoint(const struct in6_addr& ip6, uint16_t port) : CNetAddress(ip6), nPort(port) {}

// The port arrives in network byte order and is kept in host order; FillSockAddr converts it back.
CNetEndpoint::CNetEndpoint(const struct sockaddr_in& addr) : CNetAddress(addr.sin_addr), nPort(ntohs(addr.sin_port))
{
    assert(addr.sin_family == AF_INET);
}

// Keeps the scope id, which link-local addresses need to name their interface.
CNetEndpoint::CNetEndpoint(const struct sockaddr_in6& addr)
    : CNetAddress(addr.sin6_addr, addr.sin6_scope_id), nPort(ntohs(addr.sin6_port))
{
    assert(addr.sin6_family == AF_INET6);
}

// The family field decides how the memory is read, so addr must point to a complete structure of
// that family.
bool CNetEndpoint::AssignSockAddr(const struct sockaddr* addr)
{
    if (addr->sa_family == AF_INET) {
        *this = CNetEndpoint(*reinterpret_cast<const struct sockaddr_in*>(addr));
        return true;
    }
    if (addr->sa_family == AF_INET6) {
        *this = CNetEndpoint(*reinterpret_cast<const struct sockaddr_in6*>(addr));
        return true;
    }
    return false;
}

// Port 258 is appended as 1, 2. The scope id is not part of the key, just as operator== ignores
// it.
std::vector<unsigned char> CNetEndpoint::GetKeyBytes() const
{
    std::vector<unsigned char> key(addrBytes, addrBytes + 16);
    key.push_back(static_cast<unsigned char>(nPort >> 8));
    key.push_back(static_cast<unsigned char>(nPort & 0xff));
    return key;
}

bool CNetEndpoint::FillSockAddr(struct sockaddr* out, unsigned int* len) const
{
    if (IsMappedIp4()) {
        // On entry *len is the room in out. When it is too small, neither out nor *len is changed.
        if (*len < sizeof(struct sockaddr_in)) return false;
        *len = sizeof(struct sockaddr_in);
        struct sockaddr_in* sin = reinterpret_cast<struct sockaddr_in*>(out);
        // Zeroes the padding and the fields not set below, so no stale memory reaches the socket
        // calls.
        std::memset(sin, 0, sizeof(*sin));
        sin->sin_family = AF_INET;
        sin->sin_port = htons(nPort);
        std::memcpy(&sin->sin_addr, addrBytes + 12, 4);
        return true;
    }
    if (IsPlainIp6()) {
        if (*len < sizeof(struct sockaddr_in6)) return false;
        *len = sizeof(struct sockaddr_in6);
        struct sockaddr_in6* sin6 = reinterpret_cast<struct sockaddr_in6*>(out);
        std::memset(sin6, 0, sizeof(*sin6));
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = htons(nPort);
        std::memcpy(&sin6->sin6_addr, addrBytes, 16);
        sin6->sin6_scope_id = nScopeId;
        return true;
    }
    return false;
}

std::string CNetEndpoint::PortToString() const { return FormatString("%u", nPort); }

std::string CNetEndpoint::ToStringAddrPort() const
{
    if (IsMappedIp4() || IsOnion() || IsInternalName()) return ToStringAddr() + ":" + PortToString();
    // The brackets separate the port from the colons inside an IPv6 address.
    return "[" + ToStringAddr() + "]:" + PortToString();
}

// ---------------------------------------------------------------------------

CNetSubnet::CNetSubnet() : fValid(false)
{
    std::memset(maskBytes, 0, sizeof(maskBytes));
}

CNetSubnet::CNetSubnet(const CNetAddress& address, int32_t bits) : baseAddress(address), fValid(true)
{
    std::memset(maskBytes, 0xff, sizeof(maskBytes));
    const int start = address.IsMappedIp4() ? 12 : 0;
    const uint32_t maxBits = address.IsMappedIp4() ? 32 : 128;
    // The cast turns a negative count into a huge one, so this single test refuses both -1 and 33
    // for IPv4.
    if (static_cast<uint32_t>(bits) > maxBits) {
        fValid = false;
    } else {
        for (unsigned p = start * 8 + static_cast<uint32_t>(bits); p < 128; ++p)
            maskBytes[p / 8] &= static_cast<unsigned char>(~(0x80u >> (p % 8)));
    }
    // Contains relies on the base having no bits outside the mask; an unmasked base would fail to
    // match its own range.
    for (int i = 0; i < 16; ++i) baseAddress.addrBytes[i] &= maskBytes[i];
}

// Takes the mask as given, with or without gaps, and marks the subnet valid. For an IPv4 address
// the mask's first 12 bytes are ignored in favour of 0xff.
CNetSubnet::CNetSubnet(const CNetAddress& address, const CNetAddress& mask) : baseAddress(address), fValid(true)
{
    std::memset(maskBytes, 0xff, sizeof(maskBytes));
    const int start = address.IsMappedIp4() ? 12 : 0;
    for (int i = start; i < 16; ++i) maskBytes[i] = mask.addrBytes[i];
    for (int i = 0; i < 16; ++i) baseAddress.addrBytes[i] &= maskBytes[i];
}

CNetSubnet::CNetSubnet(const CNetAddress& address) : baseAddress(address), fValid(address.IsValid())
{
    // Every bit must match, so the range is exactly this address.
    std::memset(maskBytes, 0xff, sizeof(maskBytes));
}

bool CNetSubnet::Contains(const CNetAddress& addr) const
{
    // An invalid address belongs to no subnet, not even one with a zero-length prefix.
    if (!fValid || !addr.IsValid()) return false;
    for (int i = 0; i < 16; ++i)
        if ((addr.addrBytes[i] & maskBytes[i]) != baseAddress.addrBytes[i]) return false;
    return true;
}

std::string CNetSubnet::ToString() const
{
    const bool ip4 = baseAddress.IsMappedIp4();
    int i = ip4 ? 12 : 0;
    unsigned bits = 0;
    bool prefix = true;
    for (; i < 16 && maskBytes[i] == 0xff; ++i) bits += 8;
    // A mask of all ones has moved i to 16 and skips this step, giving /32 or /128.
    if (i < 16) {
        switch (maskBytes[i]) {
        case 0x00: break;
        case 0x80: bits += 1; break;
        case 0xc0: bits += 2; break;
        case 0xe0: bits += 3; break;
        case 0xf0: bits += 4; break;
        case 0xf8: bits += 5; break;
        case 0xfc: bits += 6; break;
        case 0xfe: bits += 7; break;
        // A byte such as 0xa0 has a gap between its ones, so no bit count can describe the mask.
        default: prefix = false;
        }
        // After the first byte that is not full, the rest must be zero for the count to hold.
        for (++i; prefix && i < 16; ++i)
            if (maskBytes[i] != 0) prefix = false;
    }
    std::string mask;
    if (prefix) {
        mask = FormatString("%u", bits);
    } else if (ip4) {
        mask = FormatString("%u.%u.%u.%u", maskBytes[12], maskBytes[13], maskBytes[14], maskBytes[15]);
    } else {
        mask = FormatString("%x:%x:%x:%x:%x:%x:%x:%x", maskBytes[0] << 8 | maskBytes[1], maskBytes[2] << 8 | maskBytes[3],
                            maskBytes[4] << 8 | maskBytes[5], maskBytes[6] << 8 | maskBytes[7],
                            maskBytes[8] << 8 | maskBytes[9], maskBytes[10] << 8 | maskBytes[11],
                            maskBytes[12] << 8 | maskBytes[13], maskBytes[14] << 8 | maskBytes[15]);
    }
    return baseAddress.ToStringAddr() + "/" + mask;
}
