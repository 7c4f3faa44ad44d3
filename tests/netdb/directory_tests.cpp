#include <netdb/directory.h>
#include <netdb/netdb_rpc.h>
#include <netdb/node_table.h>
#include <netdb/sqlite_helper.h>

#include "validation/chain_fixture.h"

#include <consensus/validation.h>
#include <rpc/protocol.h>
#include <rpc/server.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

class DirectoryTest : public chain_test::ChainFixture
{
protected:
    CRPCCommandTable table;
    std::ostringstream quiet;

    void SetUp() override
    {
        ChainFixture::SetUp();
        nMaxTipAge = int64_t{1} << 40;
        nMinimumChainWork = arith_uint256();
        TEST_ResetInitialDownloadLatch();
        if (GetRPCWarmupState(nullptr)) EndRPCWarmup();
        RegisterNetdbPublicRpcCommands(table);
        Extend(Tip(), 2);
    }

    // Rows as the replay writes them, once per height in heights.
    void Rows(const std::string& id, const std::vector<std::pair<std::string, std::string>>& kv,
              std::vector<int> heights = {1})
    {
        SQLiteHelper h(quiet);
        ASSERT_EQ(h.OpenDatabase(NodeDatabasePath().string()), 0);
        (void)h.CreateTable(NODE_TABLE_TEXT);
        for (int height : heights) {
            for (const auto& [k, v] : kv) {
                ASSERT_EQ(h.InsertRows("insert into node values (?, ?, ?, ?, ?)",
                                       {id, k, v, std::string("2026-01-01 00:00:00"), int64_t{height}}),
                          0);
            }
        }
    }
    UniValue Call(const std::string& method, const std::vector<std::string>& args)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = UniValue(UniValue::VARR);
        for (const auto& a : args) req.params.push_back(a);
        return table.Execute(req);
    }
    static std::vector<std::string> Pairs(const UniValue& arr)
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < arr.size(); ++i) out.push_back(arr[i]["id"].get_str() + "=" + arr[i]["name"].get_str());
        return out;
    }
};

TEST_F(DirectoryTest, FreshNodeAnswersEmpty)
{
    EXPECT_EQ(Call("yelt_get_by_node", {"10.0.0.1"}).size(), 0u);
    EXPECT_EQ(Call("yelt_get_by_ovc", {"10.0.0.1", "VLAN"}).size(), 0u);
}

TEST_F(DirectoryTest, ByNodeGroupsRepeatsAndOrdersById)
{
    Rows("netB", {{"_YELT_NAME_", "beta"}, {"10.0.0.1", "vip"}}, {1, 2, 3, 4, 5});
    Rows("netA", {{"_YELT_NAME_", "alpha"}, {"10.0.0.1", "vip"}});
    Rows("netC", {{"_YELT_NAME_", "gamma"}, {"10.0.0.2", "vip"}});
    // An address that looks like SQL stays data.
    Rows("netD", {{"_YELT_NAME_", "delta"}, {"x' or '1'='1", "vip"}});
    EXPECT_EQ(Pairs(Call("yelt_get_by_node", {"10.0.0.1"})), (std::vector<std::string>{"netA=alpha", "netB=beta"}));
    EXPECT_EQ(Pairs(Call("yelt_get_by_node", {"x' or '1'='1"})), (std::vector<std::string>{"netD=delta"}));
    EXPECT_EQ(Call("yelt_get_by_node", {"' or 1=1 --"}).size(), 0u);
}

TEST_F(DirectoryTest, ByOvcOneObjectPerDisplayName)
{
    Rows("ovc1", {{"_OVC_NAME_", "o"}, {"1.2.3.4", "pub"}});
    Rows("net1", {{"_YELT_NAME_", "same"}, {"_OVC_VLAN_LIST_", "ovc1"}}, {1, 2});
    Rows("net2", {{"_YELT_NAME_", "same"}, {"_OVC_VLAN_LIST_", "ovc1"}});
    Rows("net3", {{"_YELT_NAME_", "other"}, {"_OVC_VLAN_LIST_", "ovc1"}});
    Rows("net4", {{"_YELT_NAME_", "zzz"}, {"_OVC_APP_LIST_", "ovc1"}});
    const UniValue r = Call("yelt_get_by_ovc", {"1.2.3.4", "VLAN"});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(Pairs(r)[0], "net3=other");
    EXPECT_EQ(r[1]["name"].get_str(), "same");
    EXPECT_EQ(Pairs(Call("yelt_get_by_ovc", {"1.2.3.4", "APP"})), (std::vector<std::string>{"net4=zzz"}));
}

TEST_F(DirectoryTest, WrongArgumentCountGivesHelp)
{
    for (const auto& [method, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"yelt_get_by_node", {"a", "b"}}, {"yelt_get_by_ovc", {"a"}}}) {
        try {
            Call(method, args);
            ADD_FAILURE() << method;
        } catch (const UniValue& e) {
            EXPECT_EQ(e["message"].get_str().rfind(method + " \"", 0), 0u) << e["message"].get_str();
        }
    }
}

TEST(DirectoryCollect, SkipsEmptyRowsAndNullContext)
{
    SQLiteRows rows;
    char a[] = "a";
    char* vals[] = {a, nullptr};
    EXPECT_EQ(CollectRowsCallback(&rows, 2, vals, nullptr), 0);
    EXPECT_EQ(CollectRowsCallback(&rows, 0, vals, nullptr), 0);
    EXPECT_EQ(CollectRowsCallback(nullptr, 2, vals, nullptr), 0);
    EXPECT_EQ(rows, (SQLiteRows{{"a", ""}}));
}

} // namespace
