/*
 * Runs the network commands through a private command table against a connection manager that has
 * no peers, checking argument handling, error codes and the shape of the replies. A test hands
 * over its parameters as JSON text; the fixture parses them, executes the command and folds either
 * the result or the thrown error object into one CallResult, on which the expectation helpers
 * build. The manager is the global g_connman, made anew for each test, so added nodes and bans do
 * not carry over. The mocked clock and the list of local addresses are process-wide too and must
 * be reset by whoever changes them.
 */
#include <rpcnode/register.h>

#include <consensus/chainparams.h>
#include <net/connman.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <util/utiltime.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// On success value holds the command's result and code stays 0. On failure ok stays false, value
// holds the whole error object, and code and message are copied out of it.
struct CallResult {
    bool ok = false;
    UniValue value;
    int code = 0;
    std::string message;
};

class NetRpcTest : public ::testing::Test
{
protected:
    CRPCCommandTable table;
    yelt_test::TempDir dir;

    void SetUp() override
    {
        SelectChainParams("regtest");
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterNetworkRpcCommands(table);
        g_connman = std::make_unique<CConnman>(1, 2);
        // The manager is pointed at the test's temporary directory before any command runs, so it
        // does not work on a real node's files.
        g_connman->SetDataDirectory(boost::filesystem::path(dir.path().string()));
    }
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the manager is gone before
        // its directory is.
        g_connman.reset();
        SetMockedTime(0);
    }

    CallResult Call(const std::string& method, const std::string& json)
    {
        UniValue params;
        // A non-fatal check is needed because gtest's ASSERT macros only compile in functions
        // returning void. The text is attached to show which input was malformed.
        EXPECT_TRUE(params.read(json)) << json;
        JSONRPCRequest request;
        request.method = method;
        request.params = params;
        CallResult r;
        // Only a thrown UniValue counts as a command error. Another exception type leaves this
        // function and fails the test.
        try {
            r.value = table.Execute(request);
            r.ok = true;
        } catch (const UniValue& e) {
            r.value = e;
            r.code = find_value(e, "code").get_int();
            r.message = find_value(e, "message").get_str();
        }
        return r;
    }
    void ExpectError(const std::string& method, const std::string& json, int code, const std::string& message)
    {
        const CallResult r = Call(method, json);
        EXPECT_FALSE(r.ok) << method << json;
        EXPECT_EQ(r.code, code) << method << json;
        // An empty message means that only the code is compared.
        if (!message.empty()) {
            EXPECT_EQ(r.message, message) << method << json;
        }
    }
    void ExpectUsage(const std::string& method, const std::string& json)
    {
        // Type errors share code -1 with usage errors, for example "JSON value is not a string as
        // expected". What marks a usage reply is that its text begins with the command's own name.
        const CallResult r = Call(method, json);
        EXPECT_EQ(r.code, -1) << method << json;
        EXPECT_EQ(r.message.rfind(method, 0), 0u) << method << json << ": " << r.message;
    }
};

TEST_F(NetRpcTest, WithoutConnectionManager)
{
    // Dropping the manager made in SetUp puts the commands in the state they meet without
    // networking. The second reset in TearDown then acts on an empty pointer, which is allowed.
    g_connman.reset();
    // Each pair is a method and parameters that get past its argument count, so that the call
    // reaches the manager check.
    const char* methods[][2] = {
        {"getconnectioncount", "[]"}, {"ping", "[]"},          {"getpeerinfo", "[]"},
        {"addnode", "[\"a\",\"add\"]"}, {"disconnectnode", "[\"a\"]"}, {"getaddednodeinfo", "[]"},
        {"getnettotals", "[]"},        {"setban", "[\"1.2.3.4\",\"add\"]"}, {"listbanned", "[]"},
        {"clearbanned", "[]"},         {"setnetworkactive", "[true]"},
    };
    for (const auto& m : methods) {
        ExpectError(m[0], m[1], -31, "Error: Peer-to-peer functionality missing or disabled");
    }
    // Help and count come before the manager check.
    ExpectUsage("addnode", "[\"a\",\"list\"]");
    const CallResult info = Call("getnetworkinfo", "[]");
    ASSERT_TRUE(info.ok) << info.message;
    // getnetworkinfo still answers without a manager. It leaves out these three keys instead of
    // failing, which makes ten keys here against thirteen in NetworkInfoShape.
    for (const char* key : {"localservices", "networkactive", "connections"}) {
        EXPECT_TRUE(find_value(info.value, key).isNull()) << key;
    }
    const std::vector<std::string> keys = {"version", "subversion", "protocolversion", "localrelay", "timeoffset",
                                           "networks", "relayfee", "incrementalfee", "localaddresses", "warnings"};
    EXPECT_EQ(info.value.getKeys(), keys);
}

TEST_F(NetRpcTest, NetworkInfoShape)
{
    const CallResult info = Call("getnetworkinfo", "[]");
    ASSERT_TRUE(info.ok) << info.message;
    const std::vector<std::string> keys = {"version",      "subversion", "protocolversion", "localservices",
                                           "localrelay",   "timeoffset", "networkactive",   "connections",
                                           "networks",     "relayfee",   "incrementalfee",  "localaddresses",
                                           "warnings"};
    // Vectors are compared element by element, so the order of the keys is checked along with
    // their names.
    EXPECT_EQ(info.value.getKeys(), keys);
    EXPECT_EQ(find_value(info.value, "version").get_int(), 160800);
    EXPECT_EQ(find_value(info.value, "protocolversion").get_int(), 70015);
    // Sixteen hex digits spell out a 64-bit set of flags, leading zeros included.
    EXPECT_EQ(find_value(info.value, "localservices").get_str().size(), 16u);
    EXPECT_EQ(find_value(info.value, "connections").get_int(), 0);
    // getValStr returns the number as it was written, so the eight decimals count; comparing as a
    // double would lose the trailing zeros.
    EXPECT_EQ(find_value(info.value, "relayfee").getValStr(), "0.00001000");
    const UniValue& networks = find_value(info.value, "networks");
    ASSERT_EQ(networks.size(), 3u);
    EXPECT_EQ(find_value(networks[0], "name").get_str(), "ipv4");
    EXPECT_EQ(find_value(networks[1], "name").get_str(), "ipv6");
    EXPECT_EQ(find_value(networks[2], "name").get_str(), "onion");
    EXPECT_EQ(find_value(networks[0], "proxy").get_str(), "");

    // Our own addresses, in address order, without their ports in the text.
    ResetLocalAddresses();
    ASSERT_TRUE(AddLocal(ParseNumericEndpoint("8.8.4.4", 9444), 3));
    ASSERT_TRUE(AddLocal(ParseNumericEndpoint("1.2.3.4", 9333), 1));
    // Taken as a copy, because find_value returns a reference into the reply, and that temporary
    // ends with this statement.
    const UniValue local = find_value(Call("getnetworkinfo", "[]").value, "localaddresses");
    ResetLocalAddresses();
    EXPECT_EQ(local.write(), "[{\"address\":\"1.2.3.4\",\"port\":9333,\"score\":1},"
                             "{\"address\":\"8.8.4.4\",\"port\":9444,\"score\":3}]");
}

TEST_F(NetRpcTest, AddedNodes)
{
    ExpectUsage("addnode", "[\"a\",\"list\"]");
    ExpectUsage("addnode", "[\"a\"]");
    // A number as the action is a type error, while an unknown word or a missing action brings the
    // usage text. All of them have code -1.
    ExpectError("addnode", "[\"a\",5]", -1, "JSON value is not a string as expected");
    ASSERT_TRUE(Call("addnode", "[\"node.example:1\",\"add\"]").ok);
    ExpectError("addnode", "[\"node.example:1\",\"add\"]", -23, "Error: Node already added");
    ASSERT_TRUE(Call("addnode", "[\"NODE.example:1\",\"add\"]").ok); // case makes a different entry
    ExpectError("addnode", "[\"never\",\"remove\"]", -24, "Error: Node has not been added.");

    // Entries come back in the order they were added, so index 0 is the lower-case name.
    CallResult r = Call("getaddednodeinfo", "[]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.size(), 2u);
    EXPECT_EQ(r.value[0].write(), "{\"addednode\":\"node.example:1\",\"connected\":false,\"addresses\":[]}");
    r = Call("getaddednodeinfo", "[\"NODE.example:1\"]");
    ASSERT_EQ(r.value.size(), 1u);
    EXPECT_EQ(find_value(r.value[0], "addednode").get_str(), "NODE.example:1");
    ExpectError("getaddednodeinfo", "[\"other\"]", -24, "Error: Node has not been added.");

    // Removal matches the exact spelling as well: the upper-case entry is the one that stays.
    ASSERT_TRUE(Call("addnode", "[\"node.example:1\",\"remove\"]").ok);
    EXPECT_EQ(Call("getaddednodeinfo", "[]").value.size(), 1u);
}

TEST_F(NetRpcTest, DisconnectArguments)
{
    struct Case {
        const char* params;
        int code;
        const char* message;
    };
    // Two nulls are refused like two real values. The id is used when the address is empty or
    // null, and since no peer is connected, well-formed requests end in -29.
    const Case cases[] = {
        {"[\"1.2.3.4:5\",5]", -32602, "Only one of address and nodeid should be provided."},
        {"[null,null]", -32602, "Only one of address and nodeid should be provided."},
        {"[\"1.2.3.4:5\"]", -29, "Node not found in connected nodes"},
        {"[\"\",5]", -29, "Node not found in connected nodes"},
        {"[null,5]", -29, "Node not found in connected nodes"},
        {"[5]", -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) ExpectError("disconnectnode", c.params, c.code, c.message);
    ExpectUsage("disconnectnode", "[]");
    ExpectUsage("disconnectnode", "[\"a\",1,2]");
}

TEST_F(NetRpcTest, BansOfSubnetsAndAddresses)
{
    // A fixed clock makes the expiry times exact: the default ban of 86400 seconds ends at
    // 1086400.
    SetMockedTime(1000000);
    ASSERT_TRUE(Call("setban", "[\"10.0.0.0/24\",\"add\"]").ok);
    ExpectError("setban", "[\"10.0.0.7\",\"add\"]", -23, "Error: IP/Subnet already banned");
    ExpectError("setban", "[\"10.0.0.0/24\",\"add\"]", -23, "Error: IP/Subnet already banned");
    ExpectError("setban", "[\"10.0.0.7\",\"remove\"]", -30,
                "Error: Unban failed. Requested address/subnet was not previously banned.");
    // Host names are not accepted, and an IPv4 prefix ends at 32.
    ExpectError("setban", "[\"localhost\",\"add\"]", -30, "Error: Invalid IP/Subnet");
    ExpectError("setban", "[\"10.0.0.0/33\",\"add\"]", -30, "Error: Invalid IP/Subnet");
    ExpectError("setban", "[\"10.0.0.1\",7]", -1, "JSON value is not a string as expected");
    ExpectUsage("setban", "[\"10.0.0.1\",\"list\"]");
    ExpectUsage("setban", "[\"10.0.0.1\"]");

    // A negative time falls back to the default length, and the absolute flag does not change
    // that: the end is 1086400, not -5.
    ASSERT_TRUE(Call("setban", "[\"192.168.1.1\",\"add\",-5,true]").ok);     // the default time
    ASSERT_TRUE(Call("setban", "[\"192.168.1.2\",\"add\",3600]").ok);         // relative
    ASSERT_TRUE(Call("setban", "[\"192.168.1.3\",\"add\",2000000,true]").ok); // absolute
    CallResult r = Call("listbanned", "[]");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.value.size(), 4u);
    struct Row {
        const char* address;
        int64_t until;
    };
    // A single address is listed as a /32 subnet. Rows are matched by index, so the order of the
    // listing is checked too.
    const Row rows[] = {
        {"10.0.0.0/24", 1000000 + 86400},
        {"192.168.1.1/32", 1000000 + 86400},
        {"192.168.1.2/32", 1000000 + 3600},
        {"192.168.1.3/32", 2000000},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(find_value(r.value[i], "address").get_str(), rows[i].address);
        EXPECT_EQ(find_value(r.value[i], "banned_until").get_int64(), rows[i].until) << rows[i].address;
        EXPECT_EQ(find_value(r.value[i], "ban_created").get_int64(), 1000000);
        EXPECT_EQ(find_value(r.value[i], "ban_reason").get_str(), "manually added");
    }
    // An absolute time in the past: gone at the next listing.
    ASSERT_TRUE(Call("setban", "[\"172.16.0.1\",\"add\",100,true]").ok);
    // The end time 100 lies before the mocked 1000000, so the count stays at the four earlier
    // bans.
    EXPECT_EQ(Call("listbanned", "[]").value.size(), 4u);

    ASSERT_TRUE(Call("setban", "[\"10.0.0.0/24\",\"remove\"]").ok);
    ASSERT_TRUE(Call("setban", "[\"192.168.1.1\",\"remove\"]").ok);
    EXPECT_EQ(Call("listbanned", "[]").value.size(), 2u);
    ASSERT_TRUE(Call("clearbanned", "[]").ok);
    EXPECT_EQ(Call("listbanned", "[]").value.write(), "[]");
}

TEST_F(NetRpcTest, TotalsPeersAndSwitch)
{
    CallResult r = Call("getnettotals", "[]");
    ASSERT_TRUE(r.ok);
    // This refers into r.value, so it must not be used after r is assigned again below.
    const UniValue& target = find_value(r.value, "uploadtarget");
    // A target of 0 means no upload limit: it is not reached, old blocks are served, and nothing
    // is counted down.
    EXPECT_EQ(find_value(target, "target").get_int64(), 0);
    EXPECT_FALSE(find_value(target, "target_reached").get_bool());
    EXPECT_TRUE(find_value(target, "serve_historical_blocks").get_bool());
    EXPECT_EQ(find_value(target, "bytes_left_in_cycle").get_int64(), 0);
    EXPECT_EQ(find_value(target, "time_left_in_cycle").get_int64(), 0);
    SetMockedTime(5);
    r = Call("getnettotals", "[]");
    // Were the mocked 5 seconds used, the value would be exactly 5000.
    EXPECT_GT(find_value(r.value, "timemillis").get_int64(), 5000); // never the mock time

    EXPECT_EQ(Call("getconnectioncount", "[]").value.get_int(), 0);
    EXPECT_EQ(Call("getpeerinfo", "[]").value.write(), "[]");
    EXPECT_TRUE(Call("ping", "[]").value.isNull());
    EXPECT_FALSE(Call("setnetworkactive", "[false]").value.get_bool());
    EXPECT_FALSE(find_value(Call("getnetworkinfo", "[]").value, "networkactive").get_bool());
    EXPECT_TRUE(Call("setnetworkactive", "[true]").value.get_bool());
    ExpectError("setnetworkactive", "[\"yes\"]", -1, "JSON value is not a boolean as expected");
    // These commands take no parameters, so a single one already brings the usage text.
    for (const char* m : {"getconnectioncount", "ping", "getpeerinfo", "getnettotals", "getnetworkinfo", "listbanned",
                          "clearbanned"}) {
        ExpectUsage(m, "[1]");
    }
    ExpectUsage("setnetworkactive", "[]");
}

} // namespace
