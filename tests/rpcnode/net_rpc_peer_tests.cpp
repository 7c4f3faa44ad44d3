// The network commands against two started connection managers on
// loopback: the node under test (g_connman) and a listening peer.
#include <rpcnode/register.h>

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/args.h>
#include <util/scheduler.h>
#include <util/version.h>

#include "common/test_util.h"
#include "json_call.h"
#include "loopback_peers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using namespace loopback_peers;

// Each test gets its own command table and its own started pair of nodes, so a test can count
// connections from zero.
class NetRpcPeerTest : public ::testing::Test
{
protected:
    CRPCCommandTable table;
    ConnectedNode node;
    std::string peerText;

    void SetUp() override
    {
        SelectChainParams("regtest");
        // Local addresses, the discovery flag and the -dnsseed argument are process-wide. They are
        // set before the node starts, and TearDown puts the last two back for later tests.
        ResetLocalAddresses();
        fDiscoverLocal = false;
        g_argStore.OverrideArg("-dnsseed", "0");
        // Warm-up is also process-wide and may already have been ended by an earlier test, so its
        // state is asked first.
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterNetworkRpcCommands(table);
        // A fatal failure here makes gtest skip the test body but still run TearDown.
        ASSERT_TRUE(node.Listen());
        peerText = node.peerText;
    }
    void TearDown() override
    {
        node.Stop();
        fDiscoverLocal = true;
        g_argStore.OverrideArg("-dnsseed", "1");
    }

    UniValue Call(const std::string& method, const std::string& json, int* code = nullptr)
    {
        return rpcnode_test::CallWithJson(table, method, json, code);
    }
};

TEST_F(NetRpcPeerTest, OneTryPeerShowsInPeerInfo)
{
    // -99 is neither success (0) nor a code expected below, so a code that was never written
    // cannot pass for a result.
    int code = -99;
    Call("addnode", "[\"" + peerText + "\",\"onetry\"]", &code);
    ASSERT_EQ(code, 0);
    // The peer list is read only after the count has reached 1; reading it earlier could find it
    // still empty.
    ASSERT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 1; }));
    const UniValue peers = Call("getpeerinfo", "[]");
    ASSERT_EQ(peers.size(), 1u);
    const UniValue& p = peers[0];
    EXPECT_EQ(find_value(p, "addr").get_str(), peerText);
    EXPECT_FALSE(find_value(p, "inbound").get_bool());
    EXPECT_TRUE(find_value(p, "addnode").get_bool());
    EXPECT_EQ(find_value(p, "services").get_str().size(), 16u);
    EXPECT_EQ(find_value(p, "version").get_int(), PEER_PROTOCOL_VERSION);
    // No ping answered yet.
    EXPECT_TRUE(find_value(p, "pingtime").isNull());
    EXPECT_TRUE(find_value(p, "minping").isNull());
    // The node's own port is picked by the system, so only the start of the text is compared:
    // rfind from position 0 finds a match at 0 or nowhere.
    EXPECT_EQ(find_value(p, "addrbind").get_str().rfind("127.0.0.1:", 0), 0u);
    // One-try peers stay off the added list.
    EXPECT_EQ(Call("getaddednodeinfo", "[]").write(), "[]");

    // ping marks every fully connected peer.
    EXPECT_TRUE(Call("ping", "[]").isNull());
    int marked = 0;
    g_connman->ForEachPeer([&](CNode* node) { marked += node->fPingRequested ? 1 : 0; });
    EXPECT_EQ(marked, 1);

    // A second one-try to the same name makes no second connection.
    Call("addnode", "[\"" + peerText + "\",\"onetry\"]", &code);
    EXPECT_EQ(Call("getconnectioncount", "[]").get_int(), 1);

    // An empty address selects by id. With a single peer connected, id + 100 matches nobody and
    // gives -29, while the true id gives 0.
    const int64_t id = find_value(p, "id").get_int64();
    Call("disconnectnode", "[\"\"," + std::to_string(id + 100) + "]", &code);
    EXPECT_EQ(code, -29);
    Call("disconnectnode", "[\"\"," + std::to_string(id) + "]", &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 0; }));
}

TEST_F(NetRpcPeerTest, AddedPeerConnectsAndSwitchDropsIt)
{
    int code = -99;
    Call("addnode", "[\"" + peerText + "\",\"onetry\"]", &code);
    ASSERT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 1; }));
    // The link already exists from the one-try, so adding the same name must pair the list entry
    // with that open connection.
    Call("addnode", "[\"" + peerText + "\",\"add\"]", &code);
    ASSERT_EQ(code, 0);
    const UniValue info = Call("getaddednodeinfo", "[\"" + peerText + "\"]");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_TRUE(find_value(info[0], "connected").get_bool());
    const UniValue& addresses = find_value(info[0], "addresses");
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(find_value(addresses[0], "address").get_str(), peerText);
    EXPECT_EQ(find_value(addresses[0], "connected").get_str(), "outbound");

    // The command returns the state it has set, hence false here and true further down.
    EXPECT_FALSE(Call("setnetworkactive", "[false]").get_bool());
    EXPECT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 0; }));
    // Switched off, a one-try attempts nothing.
    Call("addnode", "[\"" + peerText + "\",\"onetry\"]", &code);
    EXPECT_EQ(Call("getconnectioncount", "[]").get_int(), 0);
    EXPECT_TRUE(Call("setnetworkactive", "[true]").get_bool());

    // Banning the peer's address marks it for disconnection.
    Call("addnode", "[\"" + peerText + "\",\"onetry\"]", &code);
    ASSERT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 1; })) << Call("getpeerinfo", "[]").write();
    Call("setban", "[\"127.0.0.0/8\",\"add\"]", &code);
    ASSERT_EQ(code, 0);
    EXPECT_TRUE(WaitFor([&] { return Call("getconnectioncount", "[]").get_int() == 0; }));
}

} // namespace
