// The rows of the raw-transaction table and the pool, coin-set and chain
// management rows of the blockchain table, and named calls through them.
#include "rawtx_fixture.h"

#include <rpcnode/register.h>

#include <primitives/core_io.h>
#include <rpc/server.h>
#include <consensus/address_text.h>
#include <script/standard.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what two registration functions put into a command table, and that arguments given by
// name reach their positions. ExpectRows registers into a table of its own, compares the growth in
// command names with a fixed number, then looks up each listed row. The argument names checked
// there are what the named calls further down depend on: those calls pass an object instead of an
// array, and a name skipped before a given one is read as null.
struct Row {
    const char* name;
    const char* category;
    std::vector<std::string> args;
};

// tableRows counts everything the function registers, while rows may list just a part of it. Both
// must be kept up when a command is added.
void ExpectRows(void (*registerTable)(CRPCCommandTable&), size_t tableRows, const std::vector<Row>& rows)
{
    CRPCCommandTable table;
    // Taken before registering, so commands that a new table may already hold do not count.
    const size_t before = table.ListCommandNames().size();
    registerTable(table);
    EXPECT_EQ(table.ListCommandNames().size(), before + tableRows);
    for (const Row& row : rows) {
        const CRPCCommand* found = table.Find(row.name);
        // Leaves the helper before a null pointer is used. The rows after a missing one are then
        // not checked.
        ASSERT_NE(found, nullptr) << row.name;
        EXPECT_EQ(found->category, row.category) << row.name;
        // The order counts as well as the names, since it decides which position a named argument
        // fills.
        EXPECT_EQ(found->argNames, row.args) << row.name;
    }
}

TEST(RawTransactionRows, Table)
{
    // All nine rows are listed. The two proof calls are registered here but carry the blockchain
    // category.
    ExpectRows(&RegisterRawTransactionRpcCommands, 9,
               {
                   {"getrawtransaction", "rawtransactions", {"txid", "verbose", "blockhash"}},
                   {"createrawtransaction", "rawtransactions", {"inputs", "outputs", "locktime", "replaceable"}},
                   {"decoderawtransaction", "rawtransactions", {"hexstring", "iswitness"}},
                   {"decodescript", "rawtransactions", {"hexstring"}},
                   {"sendrawtransaction", "rawtransactions", {"hexstring", "allowhighfees"}},
                   {"combinerawtransaction", "rawtransactions", {"txs"}},
                   {"signrawtransaction", "rawtransactions", {"hexstring", "prevtxs", "privkeys", "sighashtype"}},
                   {"gettxoutproof", "blockchain", {"txids", "blockhash"}},
                   {"verifytxoutproof", "blockchain", {"proof"}},
               });
}

TEST(RawTransactionRows, PoolAndCoinRowsOfTheBlockchainTable)
{
    // 30 is the size of the whole table, of which 13 rows are looked up here. Adding any command
    // to that table changes this number.
    ExpectRows(&RegisterBlockchainRpcCommands, 30,
               {
                   {"getmempoolancestors", "blockchain", {"txid", "verbose"}},
                   {"getmempooldescendants", "blockchain", {"txid", "verbose"}},
                   {"getmempoolentry", "blockchain", {"txid"}},
                   {"getmempoolinfo", "blockchain", {}},
                   {"getrawmempool", "blockchain", {"verbose"}},
                   {"gettxout", "blockchain", {"txid", "n", "include_mempool"}},
                   {"gettxoutsetinfo", "blockchain", {}},
                   {"pruneblockchain", "blockchain", {"height"}},
                   {"savemempool", "blockchain", {}},
                   {"verifychain", "blockchain", {"checklevel", "nblocks"}},
                   {"preciousblock", "blockchain", {"blockhash"}},
                   {"invalidateblock", "hidden", {"blockhash"}},
                   {"reconsiderblock", "hidden", {"blockhash"}},
               });
}

class NamedCallTest : public rawtx_test::RawTxFixture
{
protected:
    // Takes an object as params. A refused call leaves as a thrown UniValue, which the caller must
    // catch.
    UniValue Named(const std::string& method, const UniValue& params)
    {
        JSONRPCRequest req;
        req.method = method;
        req.params = params;
        return m_table.Execute(req);
    }
};

TEST_F(NamedCallTest, SkippedPositionsReadAsNull)
{
    const CKey key = rawtx_test::FixedKey(3);
    const CScript script = BuildDestinationScript(key.DerivePubKey().GetKeyId());
    const COutPoint coin = Fund(2 * COIN, script);
    UniValue named(UniValue::VOBJ);
    named.pushKV("hexstring", EncodeTransactionHex(*Spend({coin}, {COIN})));
    UniValue keys(UniValue::VARR);
    CBase58Secret secret;
    secret.SetKey(key);
    keys.push_back(secret.ToString());
    named.pushKV("privkeys", keys); // "prevtxs" skipped: null
    // Completion shows that the key arrived in the third position. The sighash type after it is
    // not given at all.
    EXPECT_TRUE(Named("signrawtransaction", named)["complete"].get_bool());

    UniValue out(UniValue::VOBJ);
    out.pushKV("txid", coin.hash.HexText());
    out.pushKV("include_mempool", false); // "n" skipped: null is no integer
    try {
        Named("gettxout", out);
        // Reached only if the call did not throw. Without it a wrongly accepted call would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const UniValue& e) {
        EXPECT_EQ(e["code"].get_int(), -1);
    }
    // Added after include_mempool in the object, yet it lands in the second position: names
    // decide, not the order of the pairs.
    out.pushKV("n", 0);
    // The coin is still unspent, because the transaction signed above was never sent.
    EXPECT_EQ(Named("gettxout", out)["value"].write(), "2.00000000");
}

} // namespace
