#include <netdb/groupinfo.h>
#include <netdb/netdb_rpc.h>
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include "validation/chain_fixture.h"

#include <coins/coins.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <rpc/protocol.h>
#include <rpc/server.h>
#include <script/base58.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using KV = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

YeltBytes B(const std::string& s) { return YeltBytes(s.begin(), s.end()); }

// A network NET with two member nodes lists an OVC for VLAN (which lists an
// OVR) and one for APP; NET3's VLAN OVC holds only its alias and an OVR list.
class GroupInfoTest : public chain_test::ChainFixture
{
protected:
    CRPCCommandTable table;
    std::ostringstream quiet;
    std::string net, ovc, ovr, ovc2, net3, ovc3;

    static std::string IdText(unsigned char fill)
    {
        YeltBytes id = GetGlobalChainParams().AddressPrefix(PREFIX_NAMESPACE_ID);
        id.resize(id.size() + 20, fill);
        return EncodeBase58WithChecksum(id);
    }

    void SetUp() override
    {
        ChainFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40;
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterNetdbPublicRpcCommands(table);
        Extend(Tip(), 2);
        net = IdText(1), ovc = IdText(2), ovr = IdText(3), ovc2 = IdText(4), net3 = IdText(5), ovc3 = IdText(6);
        Both(net, {{"_YELT_NAME_", "lan"}, {"10.0.0.1", "a1"}, {"10.0.0.2", "a2"}, {"_OVC_VLAN_LIST_", ovc},
                   {"_OVC_APP_LIST_", ovc2}, {"_OVC_NAME_", "alias"}});
        Both(ovc, {{"_YELT_NAME_", "ovcname"}, {"_OVC_NAME_", "o"}, {"1.2.3.4", "pub"}, {"_OVR_VLAN_LIST_", ovr}});
        Both(ovc2, {{"_YELT_NAME_", "x"}, {"5.6.7.8", "pub2"}});
        Both(ovr, {{"_YELT_NAME_", "r"}, {"9.9.9.9", "relay"}, {"10.0.0.9", "rr"}, {"_OVR_X_", "skip"}});
        Both(net3, {{"_YELT_NAME_", "lan3"}, {"10.0.0.3", "a3"}, {"_OVC_VLAN_LIST_", ovc3}});
        Both(ovc3, {{"_OVC_NAME_", "o3"}, {"_OVR_VLAN_LIST_", ovr}});
        Rows(ovc3, {{"7.7.7.7", "gone"}}); // stale row: the chain no longer holds it
    }

    // Records in the chain state and rows as the replay writes them.
    void Both(const std::string& id, const KV& kv)
    {
        YeltBytes ns;
        ASSERT_TRUE(ParseNamespaceId(id, GetGlobalChainParams(), ns));
        {
            std::lock_guard<std::recursive_mutex> lock(cs_main);
            for (const auto& [k, v] : kv) {
                CYeltRecord r;
                r.value = B(v);
                r.nHeight = 1;
                pcoinsTip->SetYeltKeyValue(ns, B(k), r);
            }
        }
        Rows(id, kv);
    }
    void Rows(const std::string& id, const KV& kv)
    {
        SQLiteHelper h(quiet);
        ASSERT_EQ(h.OpenDatabase(NodeDatabasePath().string()), 0);
        (void)h.CreateTable(NODE_TABLE_TEXT);
        for (const auto& [k, v] : kv) {
            ASSERT_EQ(h.InsertRows("insert into node values (?, ?, ?, ?, ?)",
                                   {id, k, v, std::string("2026-01-01 00:00:00"), int64_t{1}}),
                      0);
        }
    }
    UniValue Call(const std::string& method, const std::vector<UniValue>& args)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = UniValue(UniValue::VARR);
        for (const auto& a : args) req.params.push_back(a);
        return table.Execute(req);
    }
    std::pair<int, std::string> Fails(const std::string& method, const std::vector<UniValue>& args)
    {
        try {
            Call(method, args);
        } catch (const UniValue& e) {
            return {e["code"].get_int(), e["message"].get_str()};
        } catch (const std::exception& e) {
            return {0, e.what()};
        }
        ADD_FAILURE() << method << " did not fail";
        return {};
    }
    static Texts Entries(const UniValue& arr)
    {
        Texts out;
        for (size_t i = 0; i < arr.size(); ++i) out.push_back(arr[i]["key"].get_str() + "=" + arr[i]["value"].get_str());
        return out;
    }
    struct Want {
        std::string id, name;
        Texts nodes, ovcs;
    };
    void Expect(const UniValue& reply, const std::vector<Want>& want, const std::string& label)
    {
        ASSERT_EQ(reply.size(), want.size()) << label << " " << reply.write();
        for (size_t i = 0; i < want.size(); ++i) {
            const UniValue& g = reply[i];
            EXPECT_EQ(g.getKeys(), (Texts{"id", "name", "nodes", "ovcs"})) << label;
            EXPECT_EQ(g["id"].get_str(), want[i].id) << label;
            EXPECT_EQ(g["name"].get_str(), want[i].name) << label;
            // Records come in the chain iterator's order; only membership counts here.
            Texts nodes = Entries(g["nodes"]), wantNodes = want[i].nodes;
            std::sort(nodes.begin(), nodes.end());
            std::sort(wantNodes.begin(), wantNodes.end());
            EXPECT_EQ(nodes, wantNodes) << label;
            EXPECT_EQ(Entries(g["ovcs"]), want[i].ovcs) << label;
        }
    }
};

TEST_F(GroupInfoTest, QueryCommandsRows)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        std::vector<Want> want;
    };
    const std::vector<Case> cases{
        // Every application's OVC records, without alias, display name and OVR list.
        {"yelt_get_groupinfo_by_node", {"10.0.0.1"}, {{net, "lan", {"10.0.0.1=a1"}, {"5.6.7.8=pub2", "1.2.3.4=pub"}}}},
        {"yelt_get_groupinfo_by_node", {"10.0.0.1", "VLAN"}, {{net, "lan", {"10.0.0.1=a1"}, {"1.2.3.4=pub"}}}},
        // A third argument leaves the application name empty: no filter.
        {"yelt_get_groupinfo_by_node", {"10.0.0.1", "VLAN", "z"},
         {{net, "lan", {"10.0.0.1=a1"}, {"5.6.7.8=pub2", "1.2.3.4=pub"}}}},
        {"yelt_get_groupinfo_by_node", {"10.9.9.9"}, {}},
        // Members of the network and the OVR's resources; NET3 reaches nothing in ovcs.
        {"yelt_get_groupinfo_by_ovc", {"1.2.3.4"}, {{net, "lan", {"10.0.0.1=a1", "10.0.0.2=a2", "10.0.0.9=rr", "9.9.9.9=relay"}, {"1.2.3.4=pub"}}}},
        {"yelt_get_groupinfo_by_ovc", {"7.7.7.7"}, {}},
        {"yelt_get_groupinfo_by_ovc", {"5.6.7.8", "APP"}, {{net, "lan", {"10.0.0.1=a1", "10.0.0.2=a2"}, {"5.6.7.8=pub2"}}}},
        {"yelt_get_groupinfo_by_ovc", {"5.6.7.8"}, {}},
        // Both networks reach the OVR; NET3's OVC has no other records.
        {"yelt_get_groupinfo_by_ovr", {"9.9.9.9"},
         {{net, "lan", {"9.9.9.9=relay"}, {"1.2.3.4=pub"}}, {net3, "lan3", {"9.9.9.9=relay"}, {}}}},
        {"yelt_get_groupinfo_by_ovr", {"9.9.9.9", "APP"}, {}},
        {"yelt_get_groupinfo_by_ovr", {"' or 1=1 --"}, {}},
    };
    for (const auto& c : cases) Expect(Call(c.method, c.args), c.want, c.method + " " + c.args[0].get_str());
}

TEST_F(GroupInfoTest, GroupInfoRows)
{
    const Texts allNodes{"10.0.0.1=a1", "10.0.0.2=a2", "10.0.0.9=rr", "9.9.9.9=relay"};
    struct Case {
        std::vector<UniValue> args;
        std::vector<Want> want;
    };
    const std::vector<Case> cases{
        {{net, 2}, {{net, "lan", allNodes, {"1.2.3.4=pub"}}}},
        {{net, "2"}, {{net, "lan", allNodes, {"1.2.3.4=pub"}}}},
        {{net, RPC_ERR_MISC, "10.0.0.1"}, {{net, "lan", {"10.0.0.1=a1"}, {"1.2.3.4=pub"}}}},
        {{net, 3, "9.9.9.9"}, {{net, "lan", {"9.9.9.9=relay"}, {"1.2.3.4=pub"}}}},
        // The first entry's application carries over to the second.
        {{net + "|APP," + net, 2},
         {{net, "lan", {"10.0.0.1=a1", "10.0.0.2=a2"}, {"5.6.7.8=pub2"}},
          {net, "lan", {"10.0.0.1=a1", "10.0.0.2=a2"}, {"5.6.7.8=pub2"}}}},
        // A trailing comma adds an empty entry that keeps the previous name.
        {{net + ",", "2"}, {{net, "lan", allNodes, {"1.2.3.4=pub"}}, {"", "lan", {}, {}}}},
        {{"nope," + net3, 2}, {{"nope", "", {}, {}}, {net3, "lan3", {"10.0.0.3=a3", "10.0.0.9=rr", "9.9.9.9=relay"}, {}}}},
    };
    for (const auto& c : cases) Expect(Call("yelt_get_groupinfo", c.args), c.want, c.args[0].get_str());
}

TEST_F(GroupInfoTest, Errors)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        int code;
        std::string message; // prefix
    };
    UniValue obj(UniValue::VOBJ);
    const std::vector<Case> cases{
        {"yelt_get_groupinfo", {net}, RPC_ERR_MISC, "yelt_get_groupinfo \"yelt_id\""},
        {"yelt_get_groupinfo", {net, 0}, RPC_ERR_INVALID_PARAMETER, "The end node requires parameters:\"address\"."},
        {"yelt_get_groupinfo", {net, "x", "a"}, RPC_ERR_MISC, "stoi"},
        {"yelt_get_groupinfo", {net, true, "a"}, RPC_ERR_MISC, "JSON value is not an integer as expected"},
        {"yelt_get_groupinfo", {1, 2}, RPC_ERR_MISC, "JSON value is not a string as expected"},
        {"yelt_get_groupinfo_by_node", {}, RPC_ERR_MISC, "yelt_get_groupinfo_by_node \"node_address\""},
        {"yelt_get_groupinfo_by_node", {"a", 5}, RPC_ERR_TYPE, ""},
        {"yelt_get_groupinfo_by_node", {5}, RPC_ERR_TYPE, ""},
        {"yelt_get_groupinfo_by_ovc", {}, RPC_ERR_MISC, "yelt_get_groupinfo_by_ovc \"ovc_address\""},
        {"yelt_get_groupinfo_by_ovc", {"a", "b", "c"}, RPC_ERR_MISC, "yelt_get_groupinfo_by_ovc \"ovc_address\""},
        {"yelt_get_groupinfo_by_ovc", {"a", 5}, RPC_ERR_TYPE, ""},
        {"yelt_get_groupinfo_by_ovr", {}, RPC_ERR_MISC, "yelt_get_groupinfo_by_ovr \"ovr_address\""},
        {"yelt_get_groupinfo_by_ovr", {"a", obj}, RPC_ERR_TYPE, ""},
    };
    for (const auto& c : cases) {
        const auto [code, message] = Fails(c.method, c.args);
        EXPECT_EQ(code, c.code) << c.method << " " << message;
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.method << " " << message;
    }
}

TEST_F(GroupInfoTest, RowsCarryTheirArgumentNames)
{
    const std::vector<std::pair<std::string, Texts>> rows{
        {"yelt_get_groupinfo", {"yelt_id", "group name"}},
        {"yelt_get_groupinfo_by_node", {"node_address"}},
        {"yelt_get_groupinfo_by_ovc", {"ovc_address", "ovc_name"}},
        {"yelt_get_groupinfo_by_ovr", {"ovr_address", "ovr_name"}},
    };
    for (const auto& [name, args] : rows) {
        const CRPCCommand* row = table.Find(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->category, "netdb");
        EXPECT_EQ(row->argNames, args) << name;
    }
}

TEST_F(GroupInfoTest, NamedCallsReachBothArguments)
{
    auto named = [this](const std::string& method, const KV& members) {
        JSONRPCRequest req;
        req.method = method;
        req.params = UniValue(UniValue::VOBJ);
        for (const auto& [k, v] : members) req.params.pushKV(k, v);
        return table.Execute(req);
    };
    const Texts both{"10.0.0.1=a1", "10.0.0.2=a2"};
    Expect(named("yelt_get_groupinfo_by_ovc", {{"ovc_address", "5.6.7.8"}, {"ovc_name", "APP"}}),
           {{net, "lan", both, {"5.6.7.8=pub2"}}}, "ovc named, both");
    Expect(named("yelt_get_groupinfo_by_ovc", {{"ovc_name", "APP"}, {"ovc_address", "5.6.7.8"}}),
           {{net, "lan", both, {"5.6.7.8=pub2"}}}, "ovc named, other order");
    Expect(named("yelt_get_groupinfo_by_ovc", {{"ovc_address", "5.6.7.8"}}), {}, "ovc named, default VLAN");
    Expect(named("yelt_get_groupinfo_by_ovr", {{"ovr_address", "9.9.9.9"}}),
           {{net, "lan", {"9.9.9.9=relay"}, {"1.2.3.4=pub"}}, {net3, "lan3", {"9.9.9.9=relay"}, {}}}, "ovr named");
    Expect(named("yelt_get_groupinfo_by_ovr", {{"ovr_address", "9.9.9.9"}, {"ovr_name", "APP"}}), {}, "ovr named, APP");
    try {
        named("yelt_get_groupinfo_by_ovc", {{"ovc_address, ovc_name", "5.6.7.8"}});
        ADD_FAILURE() << "the joined name was taken";
    } catch (const UniValue& e) {
        EXPECT_EQ(e["message"].get_str(), "Unknown named parameter ovc_address, ovc_name");
    }
}

TEST_F(GroupInfoTest, ListNamespaceRecordsRefusesBadIds)
{
    RecordList out;
    ListNamespaceRecords("nope", out);
    ListNamespaceRecords("", out);
    EXPECT_TRUE(out.empty());
    ListNamespaceRecords(ovc2, out);
    EXPECT_EQ(out, (RecordList{{"5.6.7.8", "pub2"}, {"_YELT_NAME_", "x"}}));
}

} // namespace
