/*
 * Checks the rows that the library's register functions add to a CRPCCommandTable. ExpectRows
 * fills a new table through one register function, compares the growth in names with the expected
 * list, looks up the listed rows by name, then registers again to see that nothing is added. Three
 * tests feed it the utility, network and mining lists, and the last test puts five tables into one
 * to show that their names do not collide. A command added to or removed from a listed table needs
 * the same change in its list here, and in the total at the end.
 */
#include <rpcnode/register.h>

#include <rpc/server.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Row {
    const char* name;
    const char* category;
    std::vector<std::string> args;
};

// Count and lookup work together: Find shows that the listed names are present, and the count
// shows that nothing else came with them. The count is relative because a new table already holds
// rows of its own.
void ExpectRows(void (*registerTable)(CRPCCommandTable&), const std::vector<Row>& rows)
{
    CRPCCommandTable table;
    const size_t before = table.ListCommandNames().size();
    registerTable(table);
    EXPECT_EQ(table.ListCommandNames().size(), before + rows.size());
    for (const Row& row : rows) {
        const CRPCCommand* found = table.Find(row.name);
        // The lines below dereference found, so a missing row has to stop here. ASSERT_NE returns
        // from this helper alone, which also skips the second registration.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->category, row.category) << row.name;
        EXPECT_EQ(found->argNames, row.args) << row.name;
        EXPECT_NE(found->actor, nullptr) << row.name;
    }
    // A second registration changes nothing.
    registerTable(table);
    EXPECT_EQ(table.ListCommandNames().size(), before + rows.size());
}

// Shared by the echo and echojson rows, which take the same ten names. The position of a name is
// its argument index.
const std::vector<std::string> kEchoArgs = {"arg0", "arg1", "arg2", "arg3", "arg4",
                                            "arg5", "arg6", "arg7", "arg8", "arg9"};

TEST(CommandRows, UtilityTable)
{
    ExpectRows(&RegisterUtilityRpcCommands,
               {
                   {"getmemoryinfo", "control", {"mode"}},
                   {"logging", "control", {"include", "exclude"}},
                   {"validateaddress", "util", {"address"}},
                   {"createmultisig", "util", {"nrequired", "keys"}},
                   {"verifymessage", "util", {"address", "signature", "message"}},
                   {"signmessagewithprivkey", "util", {"privkey", "message"}},
                   {"setmocktime", "hidden", {"timestamp"}},
                   {"echo", "hidden", kEchoArgs},
                   {"echojson", "hidden", kEchoArgs},
                   {"getinfo", "hidden", {}},
               });
}

TEST(CommandRows, NetworkTable)
{
    ExpectRows(&RegisterNetworkRpcCommands,
               {
                   {"getconnectioncount", "network", {}},
                   {"ping", "network", {}},
                   {"getpeerinfo", "network", {}},
                   {"addnode", "network", {"node", "command"}},
                   {"disconnectnode", "network", {"address", "nodeid"}},
                   {"getaddednodeinfo", "network", {"node"}},
                   {"getnettotals", "network", {}},
                   {"getnetworkinfo", "network", {}},
                   {"setban", "network", {"subnet", "command", "bantime", "absolute"}},
                   {"listbanned", "network", {}},
                   {"clearbanned", "network", {}},
                   {"setnetworkactive", "network", {"state"}},
               });
}

TEST(CommandRows, MiningTable)
{
    ExpectRows(&RegisterMiningRpcCommands,
               {
                   {"getnetworkhashps", "mining", {"nblocks", "height"}},
                   {"getmininginfo", "mining", {}},
                   {"prioritisetransaction", "mining", {"txid", "dummy", "fee_delta"}},
                   {"getblocktemplate", "mining", {"reserve_size", "wallet_address"}},
                   {"getblocktemplate_original", "mining", {"template_request"}},
                   {"submitblock", "mining", {"hexdata", "dummy"}},
                   {"submitblock_original", "mining", {"hexdata", "dummy"}},
                   {"generatetoaddress", "generating", {"nblocks", "address", "maxtries"}},
                   {"estimatefee", "util", {"nblocks"}},
                   {"estimatesmartfee", "util", {"conf_target", "estimate_mode"}},
                   {"estimaterawfee", "hidden", {"conf_target", "threshold"}},
               });
}

TEST(CommandRows, TablesShareNoName)
{
    // The control rows and the five tables of this library share no name: 3 + 30 + 12 + 10 + 11 + 9.
    CRPCCommandTable table;
    RegisterBlockchainRpcCommands(table);
    RegisterNetworkRpcCommands(table);
    RegisterUtilityRpcCommands(table);
    RegisterMiningRpcCommands(table);
    RegisterRawTransactionRpcCommands(table);
    // Registering a name again does not add to the count, so a name shared by two tables would
    // bring the total below 75.
    EXPECT_EQ(table.ListCommandNames().size(), 75u);
}

} // namespace
