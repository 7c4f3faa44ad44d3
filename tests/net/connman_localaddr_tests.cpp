// The table of our own addresses and the reachability flags.
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/node.h>
#include <util/args.h>

#include <gtest/gtest.h>

#include "connman_test_util.h"
#include "net_test_util.h"

namespace {

// A text that does not resolve is reported with EXPECT, which does not end the test: the caller
// then goes on with whatever address was left in the result.
CNetAddress Addr(const std::string& text)
{
    CNetAddress a;
    EXPECT_TRUE(ResolveHostAddress(text, a, false)) << text;
    return a;
}

// The address table and both flags are process-wide, so they are set before each test and put back
// after it. A test may therefore flip a flag and leave it, but other globals it changes, such as
// options, it must restore itself.
class LocalAddrTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        connman_test::UseNetwork("regtest");
        ResetLocalAddresses();
        fDiscoverLocal = true;
        gListenEnabled = true;
    }
    void TearDown() override
    {
        ResetLocalAddresses();
        fDiscoverLocal = true;
        gListenEnabled = true;
    }
};

} // namespace

TEST_F(LocalAddrTest, DiscoveryOffAcceptsOnlyManualScores)
{
    fDiscoverLocal = false;
    EXPECT_FALSE(AddLocal(CNetEndpoint(Addr("8.8.8.8"), 8333), LOCAL_SCORE_UPNP));
    EXPECT_FALSE(IsLocalAddress(Addr("8.8.8.8")));
    EXPECT_TRUE(AddLocal(CNetEndpoint(Addr("8.8.8.8"), 8333), LOCAL_SCORE_MANUAL));
    EXPECT_EQ(GetLocalScore(Addr("8.8.8.8")), LOCAL_SCORE_MANUAL);
}

TEST_F(LocalAddrTest, ScoresRiseOnlyForEqualOrBetterSources)
{
    const CNetAddress a = Addr("1.2.3.4");
    net_test::LogCapture log;
    // The score goes 1, 2, 2, 5. A new address takes the given score; a source at least as good as
    // the stored score replaces it with its own plus one (1 against 1 gives 2, 4 against 2 gives
    // 5). The third call, 1 against 2, still returns true but changes no score.
    EXPECT_TRUE(AddLocal(CNetEndpoint(a, 1000), 1));
    EXPECT_EQ(GetLocalScore(a), 1);
    EXPECT_TRUE(AddLocal(CNetEndpoint(a, 1001), 1));
    EXPECT_EQ(GetLocalScore(a), 2);
    EXPECT_TRUE(AddLocal(CNetEndpoint(a, 1002), 1));
    EXPECT_EQ(GetLocalScore(a), 2);
    EXPECT_TRUE(AddLocal(CNetEndpoint(a, 1003), 4));
    EXPECT_EQ(GetLocalScore(a), 5);
    EXPECT_TRUE(log.Has("AddLocal(1.2.3.4:1000,1)\n"));
    // Calls that differ only in port share one entry, which holds the port of the last call that
    // raised the score.
    EXPECT_EQ(mapLocalAddresses.size(), 1u);
    EXPECT_EQ(mapLocalAddresses.begin()->second.nLocalPort, 1003);

    EXPECT_TRUE(MarkLocalSeen(a));
    EXPECT_EQ(GetLocalScore(a), 6);
    EXPECT_FALSE(MarkLocalSeen(Addr("4.3.2.1")));
}

TEST_F(LocalAddrTest, UnroutableAndLimitedAreRefusedSilently)
{
    net_test::LogCapture log;
    EXPECT_FALSE(AddLocal(CNetEndpoint(Addr("192.168.1.5"), 1), LOCAL_SCORE_MANUAL));
    EXPECT_FALSE(AddLocal(CNetEndpoint(Addr("127.0.0.1"), 1), LOCAL_SCORE_MANUAL));
    SetNetworkLimited(NET_IP6, true);
    EXPECT_FALSE(AddLocal(CNetEndpoint(Addr("2a01::1"), 1), LOCAL_SCORE_MANUAL));
    // A refusal must come before the log line is written, so its absence is checked as well as the
    // return value.
    EXPECT_FALSE(log.Has("AddLocal("));
    EXPECT_FALSE(IsAddressReachable(Addr("2a01::1")));
    EXPECT_TRUE(IsAddressReachable(Addr("8.8.4.4")));

    // The two kinds that are never limited.
    SetNetworkLimited(NET_INTERNALNAME, true);
    SetNetworkLimited(NET_NONROUTABLE, true);
    EXPECT_FALSE(IsNetworkLimited(NET_INTERNALNAME));
    EXPECT_FALSE(IsNetworkLimited(NET_NONROUTABLE));
}

TEST_F(LocalAddrTest, RemoveOfAnAbsentAddressStillLogs)
{
    net_test::LogCapture log;
    // The result is true even though the table is empty, so it does not tell a caller whether
    // anything was removed.
    EXPECT_TRUE(RemoveLocal(CNetEndpoint(Addr("9.9.9.9"), 5)));
    EXPECT_TRUE(log.Has("RemoveLocal(9.9.9.9:5)\n"));
}

TEST_F(LocalAddrTest, DiscoverAddsOnlyRoutableInterfaceAddresses)
{
    Discover();
    // The loop reads the shared map directly and so holds its mutex. On a machine with no routable
    // interface address the map may be empty, and the loop then checks nothing.
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    for (const auto& entry : mapLocalAddresses) {
        EXPECT_TRUE(entry.first.IsRoutable()) << entry.first.ToString();
        EXPECT_FALSE(entry.first.IsPrivateIp4()) << entry.first.ToString();
        EXPECT_EQ(entry.second.nAddressScore, LOCAL_SCORE_INTERFACE);
    }
}

TEST_F(LocalAddrTest, BestLocalEndpointPrefersReachabilityThenScore)
{
    EXPECT_TRUE(AddLocal(CNetEndpoint(Addr("8.8.8.8"), 1111), 1));
    EXPECT_TRUE(AddLocal(CNetEndpoint(Addr("9.9.9.9"), 2222), 3));
    EXPECT_TRUE(AddLocal(CNetEndpoint(Addr("2a01::5"), 3333), 4));
    const CNetAddress peer4 = Addr("5.6.7.8");
    CNetEndpoint best;
    // For an IPv4 peer the IPv6 entry loses despite having the highest score, 4, because
    // reachability is compared first. Between the two IPv4 entries score 3 beats score 1.
    ASSERT_TRUE(GetBestLocalEndpoint(best, &peer4));
    EXPECT_EQ(best.ToStringAddrPort(), "9.9.9.9:2222");

    gListenEnabled = false;
    EXPECT_FALSE(GetBestLocalEndpoint(best, &peer4));
    // With no endpoint to offer, the result is an invalid address that still carries the listening
    // port and the services passed in.
    const CPeerAddress none = GetLocalPeerAddress(&peer4, NODE_NETWORK);
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetPort(), GetListenPortNumber());
    EXPECT_EQ(none.nServiceFlags, NODE_NETWORK);
}

TEST_F(LocalAddrTest, ListenPortFollowsTheOption)
{
    EXPECT_EQ(GetListenPortNumber(), GetGlobalChainParams().P2pPort());
    // 70001 does not fit in 16 bits, so the expected port is 70001 - 65536 = 4465.
    g_argStore.OverrideArg("-port", "70001");
    EXPECT_EQ(GetListenPortNumber(), static_cast<uint16_t>(70001));
    // The fixture does not reset options, so the network's own port is put back for later tests.
    g_argStore.OverrideArg("-port", std::to_string(GetGlobalChainParams().P2pPort()));
}

TEST_F(LocalAddrTest, SeenAddressReplacesOursOnlyWhenGood)
{
    CNode peer(1, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetEndpoint(Addr("5.6.7.8"), 1)), 0, 0,
               CPeerAddress(), "", false);
    // There is no socket and no version exchange here, so the flag is set by hand.
    peer.fHandshakeComplete = true;
    // No routable address of ours and an unroutable report: nothing is queued.
    peer.SetLocalAddrSeen(CNetEndpoint(Addr("10.0.0.1"), 5));
    EXPECT_FALSE(IsLocalAddrSeenGood(&peer));
    AdvertiseLocal(&peer);
    EXPECT_TRUE(peer.vAddrQueue.empty());

    CNode peer2(2, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(CNetEndpoint(Addr("5.6.7.9"), 1)), 0, 0,
                CPeerAddress(), "", false);
    peer2.fHandshakeComplete = true;
    peer2.SetLocalAddrSeen(CNetEndpoint(Addr("7.7.7.7"), 5));
    EXPECT_TRUE(IsLocalAddrSeenGood(&peer2));
    // Our own table is empty, so the address the peer reported is what gets queued. Its port 5 is
    // not used: the entry carries our listening port.
    AdvertiseLocal(&peer2);
    ASSERT_EQ(peer2.vAddrQueue.size(), 1u);
    EXPECT_EQ(peer2.vAddrQueue[0].ToStringAddr(), "7.7.7.7");
    EXPECT_EQ(peer2.vAddrQueue[0].GetPort(), GetListenPortNumber());
}
