// Network addresses: an address without port (CNetAddress), with a TCP port
// (CNetEndpoint) and an address range (CNetSubnet).
//
// Every kind lives in one 16-byte IPv6-shaped form: IPv4 under the mapped
// prefix, onion services and internal names under prefixes of their own, so
// comparing, ordering, hashing and storing need no kind tag. Plain values
// without locks; their owners guard the containers that hold them.
#ifndef YELT_NET_NETADDRESS_H
#define YELT_NET_NETADDRESS_H

#include <compat/assertions.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct in_addr;
struct in6_addr;
struct sockaddr;
struct sockaddr_in;
struct sockaddr_in6;

enum NetKind {
    NET_NONROUTABLE = 0,
    NET_IP4,
    NET_IP6,
    NET_ONIONSERVICE,
    NET_INTERNALNAME,
    NET_MAX,
};

extern const unsigned char IP4_MAPPED_PREFIX[12];
extern const unsigned char ONION_PREFIX[6];
extern const unsigned char INTERNAL_NAME_PREFIX[6];

class CNetAddress
{
public:
    CNetAddress();
    explicit CNetAddress(const struct in_addr& ip4);
    CNetAddress(const struct in6_addr& ip6, uint32_t scopeId = 0);

    /** Takes the other address's 16 bytes; the scope id stays. */
    void CopyAddressBytes(const CNetAddress& other);
    /** NET_IP4 takes 4 bytes, NET_IP6 16; any other kind is a caller bug. */
    void AssignRawBytes(NetKind kind, const uint8_t* bytes);
    /** False for an empty name; else the name's hash under the internal prefix. */
    bool AssignInternalName(const std::string& name);
    /** "<16 base32 letters>.onion": true when the text was one and was taken. */
    bool AssignOnionName(const std::string& text);

    unsigned int ByteFromEnd(unsigned int n) const { return addrBytes[15 - n]; }
    const unsigned char* Bytes() const { return addrBytes; }
    uint32_t GetScopeId() const { return nScopeId; }

    bool IsMappedIp4() const;
    bool IsOnion() const;
    bool IsInternalName() const;
    bool IsPlainIp6() const { return !IsMappedIp4() && !IsOnion() && !IsInternalName(); }

    bool IsPrivateIp4() const;       // 10/8, 172.16/12, 192.168/16
    bool IsBenchmarkIp4() const;     // 198.18/15
    bool IsLinkLocalIp4() const;     // 169.254/16
    bool IsSharedIp4() const;        // 100.64/10
    bool IsDocumentationIp4() const; // 192.0.2/24, 198.51.100/24, 203.0.113/24
    bool IsDocumentationIp6() const; // 2001:db8::/32
    bool Is6to4() const;             // 2002::/16
    bool IsNat64() const;            // 64:ff9b::/96
    bool IsTeredo() const;           // 2001::/32
    bool IsLinkLocalIp6() const;     // fe80::/64
    bool IsUniqueLocalIp6() const;   // fc00::/7
    bool IsTranslatedIp4() const;    // ::ffff:0:0:0/96
    bool IsOrchid() const;           // 2001:10::/28
    bool IsHostLocal() const;        // 0/8, 127/8, ::1

    bool IsValid() const;
    bool IsRoutable() const;
    NetKind GetNetworkKind() const;

    bool CopyIp4Bytes(struct in_addr* out) const;
    bool CopyIp6Bytes(struct in6_addr* out) const;

    /** First 8 bytes (little-endian) of the double SHA-256 of the 16 bytes. */
    uint64_t GetHash64() const;
    /** The group that spreads addresses over buckets and peers over networks. */
    std::vector<unsigned char> GetGroupBytes() const;
    /** 0..6: how well this local address serves a peer at partner (may be null). */
    int GetReachabilityScore(const CNetAddress* partner = nullptr) const;

    std::string ToStringAddr() const;
    std::string ToString() const { return ToStringAddr(); }

    friend bool operator==(const CNetAddress& a, const CNetAddress& b)
    {
        return std::memcmp(a.addrBytes, b.addrBytes, 16) == 0;
    }
    friend bool operator!=(const CNetAddress& a, const CNetAddress& b) { return !(a == b); }
    friend bool operator<(const CNetAddress& a, const CNetAddress& b)
    {
        return std::memcmp(a.addrBytes, b.addrBytes, 16) < 0;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        s.write(reinterpret_cast<const char*>(addrBytes), 16);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        s.read(reinterpret_cast<char*>(addrBytes), 16);
    }

protected:
    unsigned char addrBytes[16];
    uint32_t nScopeId;

    friend class CNetSubnet;
};

class CNetEndpoint : public CNetAddress
{
public:
    CNetEndpoint();
    CNetEndpoint(const CNetAddress& addr, uint16_t port);
    CNetEndpoint(const struct in_addr& ip4, uint16_t port);
    CNetEndpoint(const struct in6_addr& ip6, uint16_t port);
    explicit CNetEndpoint(const struct sockaddr_in& addr);
    explicit CNetEndpoint(const struct sockaddr_in6& addr);

    /** AF_INET and AF_INET6 are taken (true); other families leave it unchanged. */
    bool AssignSockAddr(const struct sockaddr* addr);
    void ResetPort() { nPort = 0; }

    uint16_t GetPort() const { return nPort; }
    /** 16 address bytes, then the port big-endian: the key of maps and hashes. */
    std::vector<unsigned char> GetKeyBytes() const;
    /**
     * Writes an IPv4 or IPv6 socket address into out when *len is large enough
     * and sets *len to its size; false for onion and internal names.
     */
    bool FillSockAddr(struct sockaddr* out, unsigned int* len) const;
    std::string PortToString() const;
    std::string ToStringAddrPort() const;
    std::string ToString() const { return ToStringAddrPort(); }

    friend bool operator==(const CNetEndpoint& a, const CNetEndpoint& b)
    {
        return static_cast<const CNetAddress&>(a) == static_cast<const CNetAddress&>(b) && a.nPort == b.nPort;
    }
    friend bool operator!=(const CNetEndpoint& a, const CNetEndpoint& b) { return !(a == b); }
    friend bool operator<(const CNetEndpoint& a, const CNetEndpoint& b)
    {
        int c = std::memcmp(a.addrBytes, b.addrBytes, 16);
        return c < 0 || (c == 0 && a.nPort < b.nPort);
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        CNetAddress::Serialize(s);
        unsigned char p[2] = {static_cast<unsigned char>(nPort >> 8), static_cast<unsigned char>(nPort & 0xff)};
        s.write(reinterpret_cast<const char*>(p), 2);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        CNetAddress::Unserialize(s);
        unsigned char p[2];
        s.read(reinterpret_cast<char*>(p), 2);
        nPort = static_cast<uint16_t>((p[0] << 8) | p[1]);
    }

protected:
    uint16_t nPort;
};

class CNetSubnet
{
public:
    /** Invalid, contains nothing. */
    CNetSubnet();
    /** The first bits of address; more bits than the kind has make it invalid. */
    CNetSubnet(const CNetAddress& address, int32_t bits);
    /** address under an arbitrary netmask (IPv4 masks fill bytes 12..15). */
    CNetSubnet(const CNetAddress& address, const CNetAddress& mask);
    /** The single address; valid when the address is. */
    explicit CNetSubnet(const CNetAddress& address);

    bool IsValid() const { return fValid; }
    bool Contains(const CNetAddress& addr) const;
    std::string ToString() const;
    const CNetAddress& BaseAddress() const { return baseAddress; }

    friend bool operator==(const CNetSubnet& a, const CNetSubnet& b)
    {
        return a.fValid == b.fValid && a.baseAddress == b.baseAddress &&
               std::memcmp(a.maskBytes, b.maskBytes, 16) == 0;
    }
    friend bool operator!=(const CNetSubnet& a, const CNetSubnet& b) { return !(a == b); }
    friend bool operator<(const CNetSubnet& a, const CNetSubnet& b)
    {
        if (a.baseAddress < b.baseAddress) return true;
        if (b.baseAddress < a.baseAddress) return false;
        return std::memcmp(a.maskBytes, b.maskBytes, 16) < 0;
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        baseAddress.Serialize(s);
        s.write(reinterpret_cast<const char*>(maskBytes), 16);
        char v = fValid ? 1 : 0;
        s.write(&v, 1);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        baseAddress.Unserialize(s);
        s.read(reinterpret_cast<char*>(maskBytes), 16);
        char v = 0;
        s.read(&v, 1);
        fValid = v != 0;
    }

private:
    CNetAddress baseAddress;
    unsigned char maskBytes[16];
    bool fValid;
};

#endif // YELT_NET_NETADDRESS_H
