// The messages of the key-value node, resource and link commands, in the
// order the commands test them, over a chain state that holds a yelt
// namespace, an OVC list and an OVR list (none of them the wallet's) and an
// id that names nothing. Every message that ends in an example carries the
// command's own example line.
#include <rpcwallet/rpcyelt.h>

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/base58.h>
#include <validation/chainstate.h>
#include <wallet/crypter.h>
#include <wallet/wallet.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "rpcwallet/rpcwallet_fixture.h"

namespace {

using rpcwallet_test::ErrorOf;
using rpcwallet_test::RpcFailure;

// Reads the prefix of the selected network, so it may be called only after a network has been
// selected. That is why the ids are filled in SetUp and not by member initialisers.
std::string IdText(unsigned char fill)
{
    std::vector<unsigned char> bytes = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
    bytes.resize(bytes.size() + 20, fill);
    return EncodeBase58WithChecksum(bytes);
}

// Builds the tail that follows a message, from its leading line break to its closing one. Check
// compares whole messages, so spacing, quotes and commas here must equal the command's own text to
// the byte.
std::string Example(const std::string& command, const std::string& args)
{
    return "\nExamples:\n> yeltcoin-cli " + command + " " + args + "\n";
}

const std::string ADD_NODE = Example("yelt_add_node", "\"yelt_id\", \"node_address\", \"node_ip\"");
const std::string DEL_NODE = Example("yelt_del_node", "\"yelt_id\", \"node_address\"");
const std::string OVC_ADD_RES = Example("ovc_add_res", "\"ovc_id\", \"res_address\", \"res_public_ip\"");
const std::string OVC_DEL_RES = Example("ovc_del_res", "\"ovc_id\", \"ovc_address\"");
const std::string OVR_ADD_RES = Example("ovr_add_res", "\"ovr_id\", \"res_address\"");
const std::string OVR_DEL_RES = Example("ovr_del_res", "\"ovr_id\", \"ovr_address\"");
const std::string ADD_OVC = Example("yelt_add_ovc", "\"yelt_id\", \"ovc_id\", \"app_name\"");
const std::string DEL_OVC = Example("yelt_del_ovc", "\"yelt_id\", \"app_name\"");
const std::string ADD_OVR = Example("ovc_add_ovr", "\"ovc_id\", \"ovr_id\", \"app_name\"");
const std::string DEL_OVR = Example("ovc_del_ovr", "\"ovc_id\", \"app_name\"");

// Writes a fixed set of namespaces straight into the coin view and runs tables of failing calls
// over them. No namespace belongs to the wallet, so a call that gets through the argument,
// existence and kind checks still ends in an ownership error. Rows therefore change nothing and
// can share one state.
class NetdbCommandsTest : public rpcwallet_test::RpcWalletTest
{
protected:
    void SetUp() override
    {
        // Has to come first: IdText needs the selected network, and Put and Delete need the coin
        // view behind pcoinsTip.
        RpcWalletTest::SetUp();
        yelt = IdText(0x21);
        ovc = IdText(0x22);
        ovr = IdText(0x23);
        none = IdText(0x24);
        unnamed = IdText(0x25);
        // This namespace has a registration record but neither the OVC nor the OVR marker, which
        // is what makes it a plain yelt namespace to the kind checks.
        Put(yelt, YELT_NAME_KEY, "a yelt namespace");
        Put(yelt, "node1", "10.0.0.1");
        // The link that yelt_del_ovc finds under the name "vlan" or with no name. Its value is the
        // id text of the linked list, not the decoded bytes.
        Put(yelt, "_OVC_VLAN_LIST_", ovc);
        Put(ovc, YELT_NAME_KEY, "an ovc list");
        Put(ovc, OVC_NAME_KEY, "an ovc list");
        Put(ovc, "res1", "1.2.3.4");
        // The deletes look for the key before they test the kind. This record, and the
        // _OVC_VLAN_LIST_ link below it, let yelt_del_node and yelt_del_ovc find their key in an
        // OVC list and go on to "This is ovc id, not yelt id"; without them the answer would be
        // "key not found".
        Put(ovc, "node1", "10.0.0.1");
        Put(ovc, "_OVC_VLAN_LIST_", ovc);
        Put(ovc, "_OVR_VLAN_LIST_", ovr);
        Put(ovr, YELT_NAME_KEY, "an ovr list");
        Put(ovr, OVR_NAME_KEY, "an ovr list");
        // An empty value is still a record: ovr_del_res on "res1" must get as far as the ownership
        // error and not stop at "key not found".
        Put(ovr, "res1", "");
        // Lets ovc_del_ovr find its key in an OVR list, so that the row giving it this id reaches
        // the kind check.
        Put(ovr, "_OVR_VLAN_LIST_", ovr);
        // Registered, then its owner deleted the registration record (as
        // consensus allows) while another key stays.
        Put(unnamed, YELT_NAME_KEY, "was registered");
        Put(unnamed, "node1", "10.0.0.1");
        // Leaves "node1" as the sole record. The namespace still exists for the commands, but it
        // has no marker, so yelt_add_ovc refuses it by kind and not as an id without records.
        Delete(unnamed, YELT_NAME_KEY);
        // The same with the records on disk and the deletion still in the cache.
        unnamedStored = IdText(0x26);
        Put(unnamedStored, YELT_NAME_KEY, "was registered");
        Put(unnamedStored, "res1", "1.2.3.4");
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            // The flush moves the records to the view below, so the Delete that follows is held
            // above them. An existence test must then combine both layers: the registration record
            // is gone, while "res1" is found only underneath.
            ASSERT_TRUE(pcoinsTip->FlushToBase());
        }
        Delete(unnamedStored, YELT_NAME_KEY);
    }

    static void Delete(const std::string& id, const std::string& key)
    {
        // Receives the decoded bytes of the id, the form in which the coin view keys its records.
        // A failed ASSERT returns from this helper alone, and SetUp would carry on with the next
        // statement.
        std::vector<unsigned char> ns;
        ASSERT_TRUE(ParseNamespaceId(id, GetGlobalChainParams(), ns));
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->DeleteYeltKey(ns, ArgBytes(key));
    }

    // Stores a record without any transaction or block, so the wallet never receives a coin for
    // the namespace and cannot pass for its owner. cs_main is taken for the write because
    // pcoinsTip is shared chain state.
    static void Put(const std::string& id, const std::string& key, const std::string& value)
    {
        std::vector<unsigned char> ns;
        ASSERT_TRUE(ParseNamespaceId(id, GetGlobalChainParams(), ns));
        CYeltRecord record;
        record.value = ArgBytes(value);
        record.nHeight = 1;
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->SetYeltKeyValue(ns, ArgBytes(key), record);
    }

    struct Case {
        std::string command;
        std::vector<UniValue> params;
        int code;
        std::string message; // the whole message; a usage text is matched by its first line
    };

    // Runs each row through the command table and goes on after a mismatch, so one run shows every
    // row that differs. A call that does not fail yields code 1 with an empty message and so fails
    // its row as well.
    void Check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            std::string shown = c.command;
            // Each parameter is cut to 40 characters, which keeps a failure readable when a row
            // carries a key of 256 or an address of 3073 characters.
            for (const UniValue& p : c.params) shown += " " + p.write().substr(0, 40);
            const RpcFailure failure = Fails(c.command, c.params);
            EXPECT_EQ(failure.code, c.code) << shown << ": " << failure.message;
            // A usage text goes on after its first line, so for this code the expected text needs
            // only to be a prefix; rfind with position 0 tests for a match at the start alone.
            // Other codes are compared in full, which also proves that a message without an
            // example really ends there.
            if (c.code == RPC_ERR_MISC) {
                EXPECT_EQ(failure.message.rfind(c.message, 0), 0u) << shown << ": " << failure.message;
            } else {
                EXPECT_EQ(failure.message, c.message) << shown;
            }
        }
    }

    // Set once the fixture has selected the network.
    std::string yelt, ovc, ovr, none, unnamed, unnamedStored;
    // One byte over the key limit, while key255 sits on it. The pair separates a refusal for
    // length from a call that passes on to the ownership error.
    const std::string longKey = std::string(256, 'k');
    const std::string key255 = std::string(255, 'k');
    const std::string longIp = "1.2.3.4:" + std::string(3073 - 8, '5');
    const std::string ip3072 = "1.2.3.4:" + std::string(3072 - 8, '5');
};

// Short names that keep the tables readable. In them P stands with refused arguments, ids and
// kinds, and V with a missing key or a namespace the wallet cannot update.
constexpr int P = RPC_ERR_INVALID_PARAMETER;
constexpr int V = RPC_ERR_VERIFY;

// Rows that break two rules show which check comes first. With the long key and "x" as address,
// the key length is reported, so that test precedes the one on the shape of the address.
TEST_F(NetdbCommandsTest, NodeMessages)
{
    // The add and the delete treat an id without records differently. For the add it is "The
    // blocks in sync, Please retry later."; for the delete it is "key not found", because the
    // delete asks for the key and not for the namespace. An OVR list passes as a yelt namespace in
    // both, and only the OVC marker is refused.
    Check({
        {"yelt_add_node", {yelt, "a"}, RPC_ERR_MISC, "yelt_add_node \"yelt_id\" \"node_address\" \"node_ip\"\n"},
        {"yelt_add_node", {yelt, "a", 5}, RPC_ERR_TYPE, "Expected type string, got number"},
        {"yelt_add_node", {"bad", "a", "1.2.3.4"}, P, "invalid yelt id" + ADD_NODE},
        {"yelt_add_node", {ovc.substr(1), "a", "1.2.3.4"}, P, "invalid yelt id" + ADD_NODE},
        {"yelt_add_node", {yelt, longKey, "x"}, P, "the c2pkh is too long"},
        {"yelt_add_node", {yelt, "a", longIp}, P, "the virtual ip is too long"},
        {"yelt_add_node", {yelt, "a", "10.0.0"}, P, "Invalid virtual ip" + ADD_NODE},
        {"yelt_add_node", {yelt, "a", "10.0.0.1:"}, P, "Invalid virtual ip" + ADD_NODE},
        {"yelt_add_node", {yelt, "a", " 10.0.0.1"}, P, "Invalid virtual ip" + ADD_NODE},
        {"yelt_add_node", {yelt, "a", "::1"}, P, "Invalid virtual ip" + ADD_NODE},
        // An OVC id given as a plain namespace.
        {"yelt_add_node", {ovc, "a", "10.0.0.1"}, P, "This is ovc id, not yelt id" + ADD_NODE},
        {"yelt_add_node", {none, "a", "10.0.0.1"}, P, "The blocks in sync, Please retry later."},
        // Past every check: the namespace is not this wallet's (an OVR list counts as a yelt namespace).
        {"yelt_add_node", {yelt, key255, "10.0.0.1:8080:9"}, V, "this yeltID can not be updated"},
        {"yelt_add_node", {yelt, "a", "999.1.1.1"}, V, "this yeltID can not be updated"},
        {"yelt_add_node", {yelt, "a", ip3072}, V, "this yeltID can not be updated"},
        {"yelt_add_node", {ovr, "a", "10.0.0.1:8080"}, V, "this yeltID can not be updated"},
        // Records without the registration one are records all the same.
        {"yelt_add_node", {unnamed, "a", "10.0.0.1"}, V, "this yeltID can not be updated"},
        {"yelt_add_node", {unnamedStored, "a", "10.0.0.1"}, V, "this yeltID can not be updated"},
        {"yelt_add_node", {yelt, "a", "10.0.0.1", "not an address"}, V, "this yeltID can not be updated"},

        {"yelt_del_node", {yelt}, RPC_ERR_MISC, "yelt_del_node \"yelt_id\" \"node_address\"\n"},
        {"yelt_del_node", {yelt, 1}, RPC_ERR_TYPE, "Expected type string, got number"},
        {"yelt_del_node", {"bad", "node1"}, P, "invalid yelt id" + DEL_NODE},
        {"yelt_del_node", {yelt, longKey}, P, "the key is too long"},
        {"yelt_del_node", {yelt, YELT_NAME_KEY}, P, "_YELT_NS_ cannot be deleted"},
        {"yelt_del_node", {yelt, "_YELT_NS_"}, V, "key not found"},
        {"yelt_del_node", {yelt, "node2"}, V, "key not found"},
        {"yelt_del_node", {none, "node1"}, V, "key not found"},
        {"yelt_del_node", {ovc, "node1"}, P, "This is ovc id, not yelt id" + DEL_NODE},
        {"yelt_del_node", {yelt, "node1"}, V, "this namespace can not be updated"},
        {"yelt_del_node", {ovr, "res1"}, V, "this namespace can not be updated"},
    });
}

TEST_F(NetdbCommandsTest, ResourceMessages)
{
    // These kind checks ask for the list's own marker. An id without records therefore gets the
    // same "This is yelt id, not ovc id" as a plain namespace, with no separate answer for a
    // missing one as in yelt_add_node. The delete rows of the wrong kind name a key that namespace
    // does hold, "node1" in yelt and "res1" in ovc, since otherwise they would stop at "key not
    // found".
    Check({
        {"ovc_add_res", {ovc, "r"}, RPC_ERR_MISC, "ovc_add_res \"ovc_id\" \"res_address\" \"res_public_ip\"\n"},
        {"ovc_add_res", {"bad", "r", "1.2.3.4"}, P, "invalid ovc id" + OVC_ADD_RES},
        {"ovc_add_res", {ovc, longKey, "1.2.3.4"}, P, "the c2pkh is too long"},
        {"ovc_add_res", {ovc, "r", longIp}, P, "the ip is too long"},
        {"ovc_add_res", {ovc, "r", "10.0.0"}, P, "Invalid ip" + OVC_ADD_RES},
        {"ovc_add_res", {ovc, "r", ""}, P, "Invalid ip" + OVC_ADD_RES},
        {"ovc_add_res", {yelt, "r", "10.0.0.1"}, P, "This is yelt id, not ovc id" + OVC_ADD_RES},
        {"ovc_add_res", {ovr, "r", "10.0.0.1"}, P, "This is yelt id, not ovc id" + OVC_ADD_RES},
        {"ovc_add_res", {none, "r", "10.0.0.1"}, P, "This is yelt id, not ovc id" + OVC_ADD_RES},
        {"ovc_add_res", {ovc, key255, "10.0.0.1:443"}, V, "this ovcID can not be updated"},

        {"ovc_del_res", {ovc, "r", "x"}, RPC_ERR_MISC, "ovc_del_res \"ovc_id\" \"ovc_address\"\n"},
        {"ovc_del_res", {"bad", "res1"}, P, "invalid ovc id" + OVC_DEL_RES},
        {"ovc_del_res", {ovc, longKey}, P, "the key is too long"},
        {"ovc_del_res", {ovc, YELT_NAME_KEY}, P, "_YELT_NS_ cannot be deleted"},
        {"ovc_del_res", {ovc, "res2"}, V, "key not found"},
        {"ovc_del_res", {yelt, "node1"}, P, "This is yelt id, not ovc id" + OVC_DEL_RES},
        // Any key but the registration one, the list's own marker included.
        {"ovc_del_res", {ovc, OVC_NAME_KEY}, V, "this namespace can not be updated"},
        {"ovc_del_res", {ovc, "res1"}, V, "this namespace can not be updated"},

        {"ovr_add_res", {ovr}, RPC_ERR_MISC, "ovr_add_res \"ovr_id\" \"res_address\"\n"},
        {"ovr_add_res", {ovr, "r", 5}, RPC_ERR_TYPE, "Expected type string, got number"},
        {"ovr_add_res", {"bad", "r"}, P, "invalid ovr id" + OVR_ADD_RES},
        {"ovr_add_res", {ovr, longKey}, P, "the c2pkh is too long"},
        {"ovr_add_res", {ovc, "r"}, P, "This is yelt id, not ovr id" + OVR_ADD_RES},
        {"ovr_add_res", {yelt, "r"}, P, "This is yelt id, not ovr id" + OVR_ADD_RES},
        // The third parameter is not looked at.
        {"ovr_add_res", {ovr, key255, "not an ip"}, V, "this ovrID can not be updated"},

        {"ovr_del_res", {"bad", "res1"}, P, "invalid ovr id" + OVR_DEL_RES},
        {"ovr_del_res", {ovr, YELT_NAME_KEY}, P, "_YELT_NS_ cannot be deleted"},
        {"ovr_del_res", {ovr, "res2"}, V, "key not found"},
        {"ovr_del_res", {ovc, "res1"}, P, "This is yelt id, not ovr id" + OVR_DEL_RES},
        {"ovr_del_res", {ovr, "res1"}, V, "this namespace can not be updated"},
    });
}

// An add checks the kind of the linked id, the second parameter, while a delete checks the
// namespace that holds the link.
TEST_F(NetdbCommandsTest, LinkMessages)
{
    // The name is stored inside a key: "_OVC_" takes 5 bytes and "_LIST_" 6, so 244 letters make
    // 255, the longest key allowed, and 245 make 256.
    const std::string app244(244, 'a');
    const std::string app245(245, 'a');
    // An empty name is not the same as none. Without a name yelt_del_ovc looks for the VLAN link
    // and finds it, whereas "" leads to the key "_OVC__LIST_", which is not there. Likewise
    // ovc_del_ovr on yelt ends at "key not found", as yelt holds no OVR link, but on ovr it finds
    // one and reaches the kind check.
    Check({
        {"yelt_add_ovc", {yelt}, RPC_ERR_MISC, "yelt_add_ovc \"yelt_id\" \"ovc_id\" ( \"app_name\" )\n"},
        {"yelt_add_ovc", {yelt, ovc, 5}, RPC_ERR_TYPE, "Expected type string, got number"},
        {"yelt_add_ovc", {"bad", ovc}, P, "invalid yelt id" + ADD_OVC},
        {"yelt_add_ovc", {yelt, ovc, app245}, P, "the appName is too long"},
        {"yelt_add_ovc", {yelt, "bad"}, P, "invalid OVC ID" + ADD_OVC},
        {"yelt_add_ovc", {yelt, yelt}, P, "This is yelt id, not ovc id" + ADD_OVC},
        {"yelt_add_ovc", {yelt, ovr}, P, "This is yelt id, not ovc id" + ADD_OVC},
        {"yelt_add_ovc", {yelt, none}, P, "The blocks in sync, Please retry later."},
        {"yelt_add_ovc", {yelt, unnamed}, P, "This is yelt id, not ovc id" + ADD_OVC},
        {"yelt_add_ovc", {yelt, unnamedStored}, P, "This is yelt id, not ovc id" + ADD_OVC},
        {"yelt_add_ovc", {yelt, ovc, app244}, V, "Cannot add/edit node. Make sure you own this yelt."},
        // The changed namespace's kind is not checked by the adds.
        {"yelt_add_ovc", {ovc, ovc}, V, "Cannot add/edit node. Make sure you own this yelt."},

        {"yelt_del_ovc", {}, RPC_ERR_MISC, "yelt_del_ovc \"yelt_id\" ( \"app_name\" )\n"},
        {"yelt_del_ovc", {"bad"}, P, "invalid yelt id" + DEL_OVC},
        {"yelt_del_ovc", {yelt, app245}, P, "the key is too long"},
        {"yelt_del_ovc", {yelt, "other"}, V, "key not found"},
        {"yelt_del_ovc", {yelt, ""}, V, "key not found"},
        {"yelt_del_ovc", {ovc}, P, "This is ovc id, not yelt id" + DEL_OVC},
        // The name is folded to upper case: "vlan" and no name at all are the same link.
        {"yelt_del_ovc", {yelt}, V, "this namespace can not be updated"},
        {"yelt_del_ovc", {yelt, "vLaN"}, V, "this namespace can not be updated"},

        {"ovc_add_ovr", {"bad", ovr}, P, "invalid ovc id" + ADD_OVR},
        {"ovc_add_ovr", {ovc, ovr, app245}, P, "the appName is too long"},
        {"ovc_add_ovr", {ovc, "bad"}, P, "invalid OVR ID" + ADD_OVR},
        {"ovc_add_ovr", {ovc, ovc}, P, "This is yelt id, not ovr id" + ADD_OVR},
        {"ovc_add_ovr", {ovc, none}, P, "The blocks in sync, Please retry later."},
        {"ovc_add_ovr", {ovc, unnamed}, P, "This is yelt id, not ovr id" + ADD_OVR},
        {"ovc_add_ovr", {ovc, ovr, "vlan"}, V, "Cannot add/edit node. Make sure you own this yelt."},

        {"ovc_del_ovr", {"bad"}, P, "invalid ovc id" + DEL_OVR},
        {"ovc_del_ovr", {ovc, app245}, P, "the key is too long"},
        {"ovc_del_ovr", {yelt}, V, "key not found"},
        {"ovc_del_ovr", {ovr}, P, "This is ovr id, not yelt id" + DEL_OVR},
        {"ovc_del_ovr", {ovc, "Vlan"}, V, "this namespace can not be updated"},
    });
}

TEST_F(NetdbCommandsTest, InitialDownloadComesBeforeTheIds)
{
    // A process-wide setting, kept so that it can be put back for the tests that run after this
    // one.
    const int64_t maxTipAge = nMaxTipAge;
    nMaxTipAge = 0;
    // The answer of InInitialBlockDownload latches once the download counts as finished, so the
    // new age limit has no effect until the latch is cleared. The assertion after it makes sure
    // the state was reached before any command is judged.
    TEST_ResetInitialDownloadLatch();
    ASSERT_TRUE(InInitialBlockDownload());
    // The first id is "bad" in each call, and outside the download such a call is refused for its
    // id. Getting the download error instead proves that the state is tested before the ids are
    // read.
    for (const auto& call : std::vector<std::pair<std::string, std::vector<UniValue>>>{
             {"yelt_add_node", {"bad", "a", "b"}}, {"yelt_del_node", {"bad", "a"}},
             {"ovc_add_res", {"bad", "a", "b"}}, {"ovc_del_res", {"bad", "a"}}, {"ovr_add_res", {"bad", "a"}},
             {"ovr_del_res", {"bad", "a"}}, {"yelt_add_ovc", {"bad", "a"}}, {"yelt_del_ovc", {"bad"}},
             {"ovc_add_ovr", {"bad", "a"}}, {"ovc_del_ovr", {"bad"}}}) {
        const RpcFailure failure = Fails(call.first, call.second);
        EXPECT_EQ(failure.code, RPC_ERR_IN_INITIAL_DOWNLOAD) << call.first;
        EXPECT_EQ(failure.message, "yeltcoin is downloading blocks...") << call.first;
    }
    // The group members do not ask.
    JSONRPCRequest request;
    // Built by hand because the group functions are called directly here and not by name through
    // the table. They get as far as the check of the first id while the node still counts as
    // downloading.
    request.params = UniValue(UniValue::VARR);
    request.params.push_back("bad");
    request.params.push_back(yelt);
    EXPECT_EQ(ErrorOf([&] { yelt_group_join(request); }).message, "invalid namespace id for my_namespace");
    nMaxTipAge = maxTipAge;
    // Cleared once more so that the next question is answered from the restored age limit and not
    // from what this test left behind.
    TEST_ResetInitialDownloadLatch();
}

TEST_F(NetdbCommandsTest, GroupMembersNeedAnOtherNamespaceThatExists)
{
    // Calls the function itself, past the table, so ErrorOf sees what it throws unchanged. A plain
    // exception then shows as code 0, where the table would have reported RPC_ERR_MISC.
    const auto call = [](UniValue (*actor)(const JSONRPCRequest&), const std::vector<std::string>& params) {
        JSONRPCRequest request;
        request.params = UniValue(UniValue::VARR);
        for (const std::string& p : params) request.params.push_back(p);
        return ErrorOf([&] { actor(request); });
    };
    // Join and leave must give the same answers. The rows go one check further each time: too few
    // parameters, an unreadable other id, an id without records, and at last an existing
    // namespace, where the missing ownership of the first one stops the call.
    for (auto* actor : {&yelt_group_join, &yelt_group_leave}) {
        EXPECT_EQ(call(actor, {yelt}).code, 0);
        EXPECT_EQ(call(actor, {yelt, "bad"}).message, "invalid namespace id for other_namespace");
        EXPECT_EQ(call(actor, {yelt, none}).message, "other_namespace does not exist");
        const RpcFailure notOwned = call(actor, {yelt, ovc});
        EXPECT_EQ(notOwned.code, V);
        EXPECT_EQ(notOwned.message, "this namespace can not be updated");
    }
}

TEST_F(NetdbCommandsTest, ALockedWalletPassesTheArgumentChecksFirst)
{
    // The replacement clock is in place for the encryption alone; passing nullptr takes it out
    // again before any command runs.
    TEST_SetCalibrationClock(yelt_test::FloorRoundsClock);
    // Encrypting leaves the wallet locked, and no passphrase is given afterwards, so each row
    // below meets a locked wallet.
    ASSERT_TRUE(m_wallet->EncryptWithPassphrase(SecurePassphrase("pass")));
    TEST_SetCalibrationClock(nullptr);
    const std::string locked = "Error: Please enter the wallet passphrase with walletpassphrase first.";
    constexpr int L = RPC_ERR_UNLOCK_NEEDED;
    // Compare with the rows for an unlocked wallet: yelt_add_node on an id without records now
    // reports the lock and not "The blocks in sync, Please retry later.", so in the adds the lock
    // comes before that answer. In the deletes a missing key is still reported first, and the lock
    // comes between that test and the kind check.
    Check({
        // The unlock test comes after the arguments and the existence test, before the kind check.
        {"yelt_add_node", {none, "a", "10.0.0.1"}, L, locked},
        {"yelt_add_node", {yelt, "a", "10.0.0"}, P, "Invalid virtual ip" + ADD_NODE},
        {"yelt_del_node", {yelt, "missing"}, V, "key not found"},
        {"yelt_del_node", {ovc, "node1"}, L, locked},
        {"ovc_add_res", {yelt, "r", "10.0.0.1"}, L, locked},
        {"ovr_del_res", {ovc, "res1"}, L, locked},
        {"yelt_add_ovc", {yelt, none}, L, locked},
        {"ovc_del_ovr", {ovr}, L, locked},
        {"keypoolrefill", {-1}, P, "Invalid parameter, expected valid size."},
        {"keypoolrefill", {}, L, locked},
        {"bumpfee", {std::string(64, '0')}, L, locked},
    });
}

TEST(YeltListLinkKeys, NamesFoldToUpperCaseAsciiOnly)
{
    EXPECT_EQ(YeltListLinkKey("_OVC_", "VLAN"), "_OVC_VLAN_LIST_");
    EXPECT_EQ(YeltListLinkKey("_OVC_", "vLan"), "_OVC_VLAN_LIST_");
    // An empty name stays empty. The default of VLAN comes from the commands when the parameter is
    // left out, not from this function.
    EXPECT_EQ(YeltListLinkKey("_OVR_", ""), "_OVR__LIST_");
    // '{' directly follows 'z' in ASCII, so this input would expose a range that reaches one too
    // far; the digits, '-' and '_' must come through unchanged too.
    EXPECT_EQ(YeltListLinkKey("_OVC_", "a-z_09{}"), "_OVC_A-Z_09{}_LIST_");
    // Bytes outside a to z stay as they are, also those of UTF-8 letters.
    EXPECT_EQ(YeltListLinkKey("_OVC_", "\xc3\xa4x\xff"), "_OVC_\xc3\xa4X\xff_LIST_");
    // 5 bytes of prefix, 244 of name and 6 of "_LIST_" give 255, the key limit. This sum is where
    // the 244 of the link commands comes from, so a longer prefix or ending would have to lower
    // it.
    EXPECT_EQ(YeltListLinkKey("_OVC_", std::string(244, 'a')).size(), 255u);
}

} // namespace
