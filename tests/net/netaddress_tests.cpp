/*
 * Pins down how network addresses are classified, grouped, printed, ordered and scored, then does
 * the same for subnets and for the parsers of names and endpoints. Most inputs go through Addr,
 * which reads numeric text without a name lookup; FromHex and Onion build addresses from raw bytes
 * instead. Expected values are literal texts and bytes, so a change in group bytes, key bytes or
 * text form shows up here. The tests share no state and can run in any order.
 */
#include <net/netaddress.h>
#include <net/netbase.h>

#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// The false turns name lookup off, so only numeric text succeeds. EXPECT is used because ASSERT
// can't be used in a function that returns a value; on a parse error the test goes on with
// whatever the address holds.
CNetAddress Addr(const std::string& text)
{
    CNetAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

// Takes 32 hex digits, the 16 address bytes in network order, so a test can place single bytes
// exactly.
CNetAddress FromHex(const std::string& hex)
{
    std::vector<unsigned char> b = DecodeHexString(hex);
    EXPECT_EQ(b.size(), 16u);
    CNetAddress a;
    a.AssignRawBytes(NET_IP6, b.data());
    return a;
}

std::string GroupHex(const CNetAddress& a)
{
    std::vector<unsigned char> g = a.GetGroupBytes();
    return HexEncode(g.begin(), g.end());
}

// The first six bytes are the prefix that marks an onion address inside IPv6 space. byte6 is the
// first byte after it, the one that decides the group.
CNetAddress Onion(unsigned char byte6)
{
    unsigned char b[16] = {0xfd, 0x87, 0xd8, 0x7e, 0xeb, 0x43, byte6, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    CNetAddress a;
    a.AssignRawBytes(NET_IP6, b);
    return a;
}

} // namespace

TEST(NetAddressTest, ValidityRoutabilityAndKind)
{
    struct Case {
        const char* text;
        bool valid;
        bool routable;
        NetKind kind;
    };
    const Case cases[] = {
        {"0.0.0.0", false, false, NET_NONROUTABLE},
        {"255.255.255.255", false, false, NET_NONROUTABLE},
        {"::", false, false, NET_NONROUTABLE},
        {"2001:db8::1", false, false, NET_NONROUTABLE},
        {"127.0.0.1", true, false, NET_NONROUTABLE},
        {"10.1.2.3", true, false, NET_NONROUTABLE},
        {"169.254.1.1", true, false, NET_NONROUTABLE},
        {"172.16.0.1", true, false, NET_NONROUTABLE},
        {"172.31.255.1", true, false, NET_NONROUTABLE},
        {"172.32.0.1", true, true, NET_IP4},
        {"192.168.5.5", true, false, NET_NONROUTABLE},
        {"198.18.0.1", true, false, NET_NONROUTABLE},
        {"198.19.0.1", true, false, NET_NONROUTABLE},
        {"198.20.0.1", true, true, NET_IP4},
        {"100.64.0.1", true, false, NET_NONROUTABLE},
        {"100.127.0.1", true, false, NET_NONROUTABLE},
        {"100.128.0.1", true, true, NET_IP4},
        {"192.0.2.7", true, false, NET_NONROUTABLE},
        {"198.51.100.7", true, false, NET_NONROUTABLE},
        {"203.0.113.7", true, false, NET_NONROUTABLE},
        {"0.1.2.3", true, false, NET_NONROUTABLE},
        {"::1", true, false, NET_NONROUTABLE},
        {"fe80::1", true, false, NET_NONROUTABLE},
        {"fc00::1", true, false, NET_NONROUTABLE},
        {"fd00::1", true, false, NET_NONROUTABLE},
        {"2001:10::1", true, false, NET_NONROUTABLE},
        {"2001:1f::1", true, false, NET_NONROUTABLE},
        {"2001:20::1", true, true, NET_IP6},
        {"8.8.4.4", true, true, NET_IP4},
        {"2a00:1450:4001::1", true, true, NET_IP6},
        {"2002:102:304::1", true, true, NET_IP6},
    };
    for (const Case& c : cases) {
        CNetAddress a = Addr(c.text);
        EXPECT_EQ(a.IsValid(), c.valid) << c.text;
        EXPECT_EQ(a.IsRoutable(), c.routable) << c.text;
        EXPECT_EQ(a.GetNetworkKind(), c.kind) << c.text;
    }
    // The mapped prefix shifted by three bytes.
    EXPECT_FALSE(FromHex("00000000000000ffff01020304050607").IsValid());
    // Onion addresses sit in fc00::/7 yet stay routable.
    CNetAddress onion = Onion(0xa5);
    EXPECT_TRUE(onion.IsValid());
    EXPECT_TRUE(onion.IsRoutable());
    EXPECT_EQ(onion.GetNetworkKind(), NET_ONIONSERVICE);
    // Internal names are never valid, yet have a kind and a group.
    CNetAddress internal;
    // An empty name is refused, so the object can still be assigned on the next line.
    EXPECT_FALSE(internal.AssignInternalName(""));
    ASSERT_TRUE(internal.AssignInternalName("seed.example.org"));
    EXPECT_FALSE(internal.IsValid());
    EXPECT_FALSE(internal.IsRoutable());
    EXPECT_EQ(internal.GetNetworkKind(), NET_INTERNALNAME);
    std::vector<unsigned char> g = internal.GetGroupBytes();
    // One tag byte plus the ten address bytes that follow the six-byte internal prefix, so two
    // names share a group only when all ten bytes agree.
    ASSERT_EQ(g.size(), 11u);
    EXPECT_EQ(g[0], 4);
    EXPECT_TRUE(std::equal(g.begin() + 1, g.end(), internal.Bytes() + 6));
}

TEST(NetAddressTest, RangeTests)
{
    EXPECT_TRUE(Addr("2002::1").Is6to4());
    EXPECT_TRUE(Addr("64:ff9b::102:304").IsNat64());
    EXPECT_TRUE(Addr("2001::1").IsTeredo());
    // The Teredo range is 2001::/32, so a nonzero second 16-bit field already falls outside it.
    EXPECT_FALSE(Addr("2001:1::1").IsTeredo());
    // Here ffff sits in bytes 8 and 9 with two zero bytes after it, unlike the mapped form, where
    // ffff comes directly before the IPv4 bytes.
    EXPECT_TRUE(FromHex("0000000000000000ffff000001020304").IsTranslatedIp4());
    EXPECT_TRUE(Addr("fe80::5").IsLinkLocalIp6());
    // The whole first 64 bits must match fe80::, not just the leading ten, so the 1 in the second
    // field rules this address out.
    EXPECT_FALSE(Addr("fe80:1::5").IsLinkLocalIp6());
    EXPECT_TRUE(Addr("1.2.3.4").IsMappedIp4());
    EXPECT_TRUE(Addr("::1").IsPlainIp6());
    // Counts from the last byte, so index 0 is the 4 of 1.2.3.4.
    EXPECT_EQ(Addr("1.2.3.4").ByteFromEnd(0), 4u);
}

TEST(NetAddressTest, Groups)
{
    // Local addresses collapse into one bare tag, so they all count as a single group.
    EXPECT_EQ(GroupHex(Addr("127.0.0.1")), "00");
    EXPECT_EQ(GroupHex(Addr("10.1.2.3")), "00");
    EXPECT_EQ(GroupHex(Addr("169.254.1.1")), "00");
    EXPECT_EQ(GroupHex(Addr("8.8.4.4")), "010808");
    EXPECT_EQ(GroupHex(Addr("2002:0102:0304::")), "010102");
    // Teredo stores the client's IPv4 address inverted in the last four bytes: ab cd xor ff ff is
    // 54 32, so the group is that of 84.50.x.x.
    EXPECT_EQ(GroupHex(FromHex("200100000000000000000000abcd0000")), "015432");
    // This range is grouped by 36 bits instead of 32. The fifth byte is 12; its high half is kept
    // and the low half is filled with ones, giving 1f.
    EXPECT_EQ(GroupHex(Addr("2001:470:1234:5678::")), "02200104701f");
    EXPECT_EQ(GroupHex(Addr("2a00:1450:4001::")), "022a001450");
    // Only the top four bits after the onion prefix count: a5 with its low half set to ones is af.
    EXPECT_EQ(GroupHex(Onion(0xa5)), "03af");
    EXPECT_EQ(GroupHex(Addr("64:ff9b::102:304")), "010102");
}

// Sixteen base32 characters carry 80 bits, the ten bytes that follow the onion prefix. The name
// part may be in either case, but the suffix must be lower case.
TEST(NetAddressTest, OnionNames)
{
    CNetAddress a;
    ASSERT_TRUE(a.AssignOnionName("abcdefghijklmnop.onion"));
    EXPECT_TRUE(a.IsOnion());
    EXPECT_EQ(a.ToStringAddr(), "abcdefghijklmnop.onion");
    CNetAddress upper;
    ASSERT_TRUE(upper.AssignOnionName("ABCDEFGHIJKLMNOP.onion"));
    EXPECT_EQ(upper, a);

    CNetAddress b = Addr("1.2.3.4");
    const CNetAddress before = b;
    EXPECT_FALSE(b.AssignOnionName("abcdefghijklmnop.ONION"));
    EXPECT_FALSE(b.AssignOnionName(".onion"));
    EXPECT_FALSE(b.AssignOnionName("abcdefghijklmno.onion"));   // 9 bytes
    EXPECT_FALSE(b.AssignOnionName("abcdefghijklmnopqr.onion")); // 11 bytes
    // None of the refused names may have touched the address, so a caller can keep using the old
    // value after a false.
    EXPECT_EQ(b, before);

    std::vector<CNetAddress> out;
    ASSERT_TRUE(ResolveHostAddresses("abcdefghijklmnop.onion", out, 0, true));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], a);
}

// Ten bytes in base32 give 16 characters, which is why an internal address prints as 16 characters
// plus the nine of ".internal".
TEST(NetAddressTest, Texts)
{
    EXPECT_EQ(Addr("1.2.3.4").ToStringAddr(), "1.2.3.4");
    EXPECT_EQ(CNetEndpoint(Addr("1.2.3.4"), 8365).ToStringAddrPort(), "1.2.3.4:8365");
    CNetAddress v6 = Addr("2a00:1450:4001::5");
    // The expected text is built from ToStringAddr, so only the brackets and the port are tested
    // here, not how zeros are shortened.
    EXPECT_EQ(CNetEndpoint(v6, 8365).ToString(), "[" + v6.ToStringAddr() + "]:8365");
    // Whatever the formatter writes must read back as the same address.
    EXPECT_EQ(Addr(v6.ToStringAddr()), v6);
    CNetAddress onion;
    ASSERT_TRUE(onion.AssignOnionName("abcdefghijklmnop.onion"));
    EXPECT_EQ(CNetEndpoint(onion, 8365).ToString(), "abcdefghijklmnop.onion:8365");
    CNetAddress internal;
    ASSERT_TRUE(internal.AssignInternalName("x"));
    EXPECT_EQ(internal.ToStringAddr().size(), 16u + 9u);
    EXPECT_EQ(internal.ToStringAddr().substr(16), ".internal");
    EXPECT_EQ(CNetEndpoint(Addr("1.2.3.4"), 65535).PortToString(), "65535");
}

TEST(NetAddressTest, EndpointKeyBytesAndOrdering)
{
    CNetEndpoint ep(Addr("1.2.3.4"), 8365);
    std::vector<unsigned char> key = ep.GetKeyBytes();
    // Sixteen address bytes, then the port with its high byte first: 8365 is 0x20ad, hence the
    // final 20ad.
    EXPECT_EQ(HexEncode(key.begin(), key.end()), "00000000000000000000ffff0102030420ad");
    CNetEndpoint other(Addr("1.2.3.4"), 8366);
    EXPECT_TRUE(ep < other);
    EXPECT_FALSE(other < ep);
    EXPECT_NE(ep, other);
    EXPECT_TRUE(CNetEndpoint(Addr("1.2.3.3"), 9999) < ep);
    // Scope ids take no part in equality.
    in6_addr raw;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1", &raw), 1);
    EXPECT_EQ(CNetAddress(raw, 3), CNetAddress(raw, 7));
}

TEST(NetAddressTest, SocketAddressRoundTrip)
{
    CNetEndpoint ep4(Addr("1.2.3.4"), 8365);
    sockaddr_storage ss;
    // len works both ways: it goes in as the room available and comes out as the size written, so
    // it has to be reset before each further call.
    unsigned int len = sizeof(ss);
    ASSERT_TRUE(ep4.FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in));
    EXPECT_EQ(reinterpret_cast<sockaddr_in*>(&ss)->sin_port, htons(8365));
    CNetEndpoint back;
    ASSERT_TRUE(back.AssignSockAddr(reinterpret_cast<sockaddr*>(&ss)));
    EXPECT_EQ(back, ep4);

    in6_addr raw;
    ASSERT_EQ(inet_pton(AF_INET6, "fe80::1", &raw), 1);
    CNetEndpoint ep6(CNetAddress(raw, 5), 1);
    // One byte less than the 28 of a sockaddr_in6, so the call must refuse rather than write past
    // the given room.
    len = 27;
    EXPECT_FALSE(ep6.FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len));
    len = sizeof(ss);
    ASSERT_TRUE(ep6.FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len));
    EXPECT_EQ(len, sizeof(sockaddr_in6));
    EXPECT_EQ(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_scope_id, 5u);
    ASSERT_TRUE(back.AssignSockAddr(reinterpret_cast<sockaddr*>(&ss)));
    EXPECT_EQ(back.GetScopeId(), 5u);

    CNetAddress onion;
    ASSERT_TRUE(onion.AssignOnionName("abcdefghijklmnop.onion"));
    len = sizeof(ss);
    // An onion address has no socket address form, even though it is stored in 16 bytes like IPv6.
    EXPECT_FALSE(CNetEndpoint(onion, 1).FillSockAddr(reinterpret_cast<sockaddr*>(&ss), &len));

    sockaddr unix_addr = {};
    unix_addr.sa_family = AF_UNIX;
    CNetEndpoint keep = ep4;
    EXPECT_FALSE(keep.AssignSockAddr(&unix_addr));
    // An unsupported family leaves the endpoint as it was.
    EXPECT_EQ(keep, ep4);
}

// The argument is the partner, the side that would connect to the address; nullptr stands for an
// unknown one. A routable IPv4 address scores 4 and a private one 0 for all these partners, while
// the IPv6, Teredo and onion scores depend on the partner. Native IPv6 gets 5 from an IPv6 partner
// but only 3 from a Teredo one.
TEST(NetAddressTest, Reachability)
{
    CNetAddress ip4 = Addr("8.8.8.8"), ip6 = Addr("2a00:1450::1"), sixToFour = Addr("2002:102:304::1");
    CNetAddress teredo = Addr("2001::1"), priv = Addr("10.0.0.1");
    CNetAddress onion = Onion(0x11);
    const CNetAddress* partners[] = {nullptr, &ip4, &ip6, &onion, &teredo, &priv};
    for (const CNetAddress* p : partners) EXPECT_EQ(ip4.GetReachabilityScore(p), 4);
    for (const CNetAddress* p : partners) EXPECT_EQ(priv.GetReachabilityScore(p), 0);
    EXPECT_EQ(onion.GetReachabilityScore(&onion), 6);
    EXPECT_EQ(onion.GetReachabilityScore(nullptr), 6);
    EXPECT_EQ(onion.GetReachabilityScore(&ip4), 1);
    EXPECT_EQ(onion.GetReachabilityScore(&ip6), 1);
    EXPECT_EQ(sixToFour.GetReachabilityScore(&ip6), 3);
    EXPECT_EQ(ip6.GetReachabilityScore(&ip6), 5);
    EXPECT_EQ(ip6.GetReachabilityScore(&ip4), 1);
    EXPECT_EQ(ip6.GetReachabilityScore(&teredo), 3);
    EXPECT_EQ(ip6.GetReachabilityScore(nullptr), 3);
    EXPECT_EQ(teredo.GetReachabilityScore(&ip6), 2);
    EXPECT_EQ(teredo.GetReachabilityScore(&teredo), 2);
    EXPECT_EQ(teredo.GetReachabilityScore(&ip4), 1);
}

TEST(NetSubnetTest, ContainsAndValidity)
{
    CNetSubnet s8(Addr("10.0.0.0"), 8);
    EXPECT_TRUE(s8.IsValid());
    EXPECT_TRUE(s8.Contains(Addr("10.255.1.1")));
    EXPECT_FALSE(s8.Contains(Addr("11.0.0.1")));
    // An IPv4 prefix may be 0 to 32 bits long. Anything else makes the subnet invalid, and an
    // invalid subnet contains nothing, not even its own base address.
    for (int bits : {33, -1}) {
        CNetSubnet bad(Addr("10.0.0.0"), bits);
        EXPECT_FALSE(bad.IsValid()) << bits;
        EXPECT_FALSE(bad.Contains(Addr("10.0.0.0"))) << bits;
    }
    EXPECT_TRUE(CNetSubnet(Addr("::1"), 128).IsValid());
    EXPECT_FALSE(CNetSubnet(Addr("::1"), 129).IsValid());
    // Without a mask the subnet covers exactly one address.
    CNetSubnet single(Addr("1.2.3.4"));
    EXPECT_TRUE(single.Contains(Addr("1.2.3.4")));
    EXPECT_FALSE(single.Contains(Addr("1.2.3.5")));
    EXPECT_FALSE(CNetSubnet(Addr("0.0.0.0")).IsValid());
    EXPECT_FALSE(CNetSubnet().IsValid());
    EXPECT_FALSE(CNetSubnet().Contains(Addr("1.2.3.4")));
    // An invalid address is in no subnet, even one that covers its bytes.
    EXPECT_FALSE(CNetSubnet(Addr("0.0.0.0"), 0).Contains(Addr("0.0.0.0")));
}

TEST(NetSubnetTest, Texts)
{
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4"), 24).ToString(), "1.2.3.0/24");
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4"), Addr("255.0.255.0")).ToString(), "1.0.3.0/255.0.255.0");
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4")).ToString(), "1.2.3.4/32");
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4"), 0).ToString(), "0.0.0.0/0");
    // The last bit of 4 is already zero, so a 31-bit mask changes nothing.
    EXPECT_EQ(CNetSubnet(Addr("1.2.3.4"), 31).ToString(), "1.2.3.4/31");
    CNetAddress v6 = Addr("2a00:1450::1");
    EXPECT_EQ(CNetSubnet(v6).ToString(), v6.ToStringAddr() + "/128");
    // Only the part from the slash on is compared, which keeps the test independent of the address
    // spelling; 17 bits end inside a byte.
    EXPECT_EQ(CNetSubnet(Addr("2a00:1450::"), 17).ToString().substr(CNetSubnet(Addr("2a00:1450::"), 17).ToString().find('/')),
              "/17");
    CNetSubnet odd(Addr("2a00::"), Addr("ffff:0:ffff::"));
    std::string t = odd.ToString();
    EXPECT_EQ(t.substr(t.find('/')), "/ffff:0:ffff:0:0:0:0:0");
}

// A contiguous mask and its prefix length are two spellings of one subnet and print alike. Host
// names are refused, and so are signs, spaces and an empty address part.
TEST(NetSubnetTest, ParseSubnetTexts)
{
    struct Case {
        const char* text;
        bool ok;
        const char* str;
    };
    const Case cases[] = {
        {"192.168.0.0/16", true, "192.168.0.0/16"},
        {"192.168.0.0/255.255.0.0", true, "192.168.0.0/16"},
        {"10.0.0.0/8", true, "10.0.0.0/8"},
        {"10.0.0.0/255.0.0.0", true, "10.0.0.0/8"},
        {"1.2.3.4", true, "1.2.3.4/32"},
        {"1.2.3.4/255.0.255.0", true, "1.0.3.0/255.0.255.0"},
        {"192.168.0.0/33", false, nullptr},
        {"192.168.0.0/x", false, nullptr},
        {"1.2.3.4/-1", false, nullptr},
        {"0.0.0.0", false, nullptr},
        {"", false, nullptr},
        {"/8", false, nullptr},
        {"example.org/8", false, nullptr},
        {"1.2.3.4/ 8", false, nullptr},
    };
    for (const Case& c : cases) {
        CNetSubnet s;
        EXPECT_EQ(ParseSubnet(c.text, s), c.ok) << c.text;
        // str is null for the refused texts, so it may be compared only after a success.
        if (c.ok) {
            EXPECT_EQ(s.ToString(), c.str) << c.text;
        }
    }
    CNetSubnet s;
    ASSERT_TRUE(ParseSubnet("::1", s));
    EXPECT_TRUE(s.Contains(Addr("::1")));
    ASSERT_TRUE(ParseSubnet("[2a00:1450::]/32", s));
    EXPECT_TRUE(s.Contains(Addr("2a00:1450:ffff::9")));
    // 1450 and 1451 differ in the 32nd bit, the last one the prefix covers.
    EXPECT_FALSE(s.Contains(Addr("2a00:1451::9")));
}

TEST(NetBaseTest, NamesAndEndpoints)
{
    EXPECT_EQ(ParseNetworkName("IPv4"), NET_IP4);
    EXPECT_EQ(ParseNetworkName("ipv6"), NET_IP6);
    EXPECT_EQ(ParseNetworkName("ONION"), NET_ONIONSERVICE);
    EXPECT_EQ(ParseNetworkName("Tor"), NET_ONIONSERVICE);
    // Unknown names, the empty one included, give NET_NONROUTABLE rather than an error.
    EXPECT_EQ(ParseNetworkName("i2p"), NET_NONROUTABLE);
    EXPECT_EQ(ParseNetworkName(""), NET_NONROUTABLE);
    EXPECT_EQ(NetworkKindName(NET_ONIONSERVICE), "onion");
    EXPECT_EQ(NetworkKindName(NET_IP4), "ipv4");
    EXPECT_EQ(NetworkKindName(NET_INTERNALNAME), "");

    CNetAddress a;
    ASSERT_TRUE(ResolveHostAddress("[::1]", a, false));
    EXPECT_EQ(a, Addr("::1"));
    // Without lookup a host name fails and never reaches the network.
    EXPECT_FALSE(ResolveHostAddress("localhost", a, false));
    EXPECT_FALSE(ResolveHostAddress("", a, false));

    std::vector<CNetEndpoint> eps;
    ASSERT_TRUE(ResolveEndpoints("1.2.3.4", eps, 8365, false, 0));
    ASSERT_EQ(eps.size(), 1u);
    EXPECT_EQ(eps[0], CNetEndpoint(Addr("1.2.3.4"), 8365));
    // A port in the text wins over the default, which applies only when the text has none.
    ASSERT_TRUE(ResolveEndpoints("1.2.3.4:9000", eps, 8365, false, 0));
    EXPECT_EQ(eps[0].GetPort(), 9000);
    ASSERT_TRUE(ResolveEndpoints("[::1]:9000", eps, 8365, false, 0));
    EXPECT_EQ(eps[0], CNetEndpoint(Addr("::1"), 9000));
    EXPECT_FALSE(ResolveEndpoints("", eps, 8365, false, 0));

    EXPECT_EQ(ParseNumericEndpoint("1.2.3.4:7", 1), CNetEndpoint(Addr("1.2.3.4"), 7));
    CNetEndpoint zero = ParseNumericEndpoint("example.org", 8365);
    // A failed parse returns a default endpoint with port 0; the default port passed in is not
    // carried over.
    EXPECT_EQ(zero, CNetEndpoint());
    EXPECT_EQ(zero.GetPort(), 0);
    // The explicit length of 12 keeps the zero byte and the junk in the string. A parser that
    // stopped at the zero byte would wrongly accept 1.2.3.4.
    EXPECT_FALSE(ResolveHostAddress(std::string("1.2.3.4\0junk", 12), a, false));
}
