// The pool commands and the pool JSON over the node's pool.
#include "rawtx_fixture.h"

#include <rpcnode/blockchain_pool.h>
#include <rpcnode/mempooljson.h>

#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <primitives/transaction.h>
#include <util/datadir.h>
#include <storage/blockstore.h>
#include <validation/activation.h>
#include <validation/admission.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <boost/filesystem.hpp>
#include <string>
#include <vector>

namespace {

using rawtx_test::RawTxFixture;

class MempoolRpcTest : public RawTxFixture
{
protected:
    // parent: funded coin -> two outputs; child spends both; grandchild spends the child.
    void BuildFamily()
    {
        // Fees are what the outputs leave over: 10 - (4 + 5) = 1 coin here, 9 - 8 = 1 for the
        // child and 8 - 7 = 1 for the grandchild. The fee checks in the tests below depend on
        // these amounts. Each transaction is accepted before the next is built on its outputs, so
        // the order cannot change.
        parent = Spend({Fund(10 * COIN)}, {4 * COIN, 5 * COIN});
        Accept(parent);
        child = Spend({COutPoint(parent->GetHash(), 0), COutPoint(parent->GetHash(), 1)}, {8 * COIN});
        Accept(child);
        grandchild = Spend({COutPoint(child->GetHash(), 0)}, {7 * COIN});
        Accept(grandchild);
    }
    // Set by BuildFamily alone; a test that reads them has to call it first.
    CTransactionHandle parent, child, grandchild;
};

TEST_F(MempoolRpcTest, EmptyPool)
{
    // The verbose flag decides the JSON type even with nothing to list: an array of ids without
    // it, an object keyed by id with it. A null flag counts as omitted.
    EXPECT_EQ(Call("getrawmempool", {}).write(), "[]");
    EXPECT_EQ(Call("getrawmempool", {true}).write(), "{}");
    EXPECT_EQ(Call("getrawmempool", {false}).write(), "[]");
    EXPECT_EQ(Call("getrawmempool", {UniValue()}).write(), "[]");
    const UniValue info = Call("getmempoolinfo", {});
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"size", "bytes", "usage", "maxmempool", "mempoolminfee",
                                                         "minrelaytxfee"}));
    EXPECT_EQ(info["size"].get_int(), 0);
    EXPECT_EQ(info["bytes"].get_int(), 0);
    EXPECT_EQ(info["maxmempool"].get_int64(), 300000000);
    // With an empty pool nothing has raised the rolling floor, so the pool minimum equals the
    // relay minimum. InfoCountsBytesAndRaisedFloor covers the case where the two part.
    EXPECT_EQ(info["mempoolminfee"].write(), info["minrelaytxfee"].write());
    EXPECT_EQ(info["minrelaytxfee"].write(), "0.00001000");
}

TEST_F(MempoolRpcTest, EntryFieldsDependsAndRelatives)
{
    BuildFamily();
    const UniValue e = Call("getmempoolentry", {child->GetHash().HexText()});
    EXPECT_EQ(e.getKeys(),
              (std::vector<std::string>{"size", "fee", "modifiedfee", "time", "height", "descendantcount",
                                        "descendantsize", "descendantfees", "ancestorcount", "ancestorsize",
                                        "ancestorfees", "wtxid", "depends"}));
    EXPECT_EQ(e["fee"].write(), "1.00000000");
    EXPECT_EQ(e["modifiedfee"].write(), "1.00000000");
    // Both counts include the transaction itself: child plus grandchild below, child plus parent
    // above.
    EXPECT_EQ(e["descendantcount"].get_int(), 2);
    EXPECT_EQ(e["ancestorcount"].get_int(), 2);
    // Pennik counts, not coins: child's own fee plus the grandchild's / the parent's.
    EXPECT_EQ(e["descendantfees"].get_int64(), 2 * COIN);
    EXPECT_EQ(e["ancestorfees"].get_int64(), 2 * COIN);
    EXPECT_EQ(e["wtxid"].get_str(), child->WitnessHash().HexText());
    // Two outputs of one parent: the parent is listed once.
    EXPECT_EQ(e["depends"].write(), "[\"" + parent->GetHash().HexText() + "\"]");
    EXPECT_EQ(Call("getmempoolentry", {parent->GetHash().HexText()})["depends"].write(), "[]");
    EXPECT_EQ(e["height"].get_int(), 0);

    const UniValue anc = Call("getmempoolancestors", {grandchild->GetHash().HexText()});
    std::vector<std::string> expect = {parent->GetHash().HexText(), child->GetHash().HexText()};
    // The set's order: ascending stored bytes of the id.
    std::sort(expect.begin(), expect.end(), [](const std::string& a, const std::string& b) {
        // The hex text shows the id's bytes in reverse, so sorting the strings directly could give
        // a different order. Parsing them back compares the stored bytes.
        return uint256S(a) < uint256S(b);
    });
    ASSERT_EQ(anc.size(), 2u);
    EXPECT_EQ(anc[0].get_str(), expect[0]);
    EXPECT_EQ(anc[1].get_str(), expect[1]);
    // The relatives lists leave out the transaction asked about, so the parent, with nothing above
    // it in the pool, gives an empty result in either form. The grandchild does the same for
    // descendants.
    EXPECT_EQ(Call("getmempoolancestors", {parent->GetHash().HexText()}).write(), "[]");
    EXPECT_EQ(Call("getmempoolancestors", {parent->GetHash().HexText(), true}).write(), "{}");

    const UniValue desc = Call("getmempooldescendants", {parent->GetHash().HexText(), true});
    EXPECT_EQ(desc.size(), 2u);
    EXPECT_TRUE(desc.exists(child->GetHash().HexText()));
    EXPECT_TRUE(desc.exists(grandchild->GetHash().HexText()));
    EXPECT_EQ(desc[child->GetHash().HexText()]["fee"].write(), "1.00000000");
    EXPECT_EQ(Call("getmempooldescendants", {grandchild->GetHash().HexText()}).write(), "[]");

    const UniValue verbose = Call("getrawmempool", {true});
    EXPECT_EQ(verbose.size(), 3u);
    // An entry in the verbose pool listing must be the same JSON, in the same key order, as the
    // single-entry command gives.
    EXPECT_EQ(verbose[grandchild->GetHash().HexText()].write(),
              Call("getmempoolentry", {grandchild->GetHash().HexText()}).write());
}

TEST_F(MempoolRpcTest, NegativeDeltaShowsSignedFees)
{
    BuildFamily();
    // The delta changes the modified fee and leaves the paid fee alone: 1 - 3 = -2 coins. The
    // result has to stay signed, since an unsigned conversion would turn it into a huge positive
    // amount.
    mempool.PrioritiseTransaction(grandchild->GetHash(), -3 * COIN);
    const UniValue e = Call("getmempoolentry", {grandchild->GetHash().HexText()});
    EXPECT_EQ(e["fee"].write(), "1.00000000");
    EXPECT_EQ(e["modifiedfee"].write(), "-2.00000000");
    // The grandchild has no descendants, so this sum is its own modified fee.
    EXPECT_EQ(e["descendantfees"].get_int64(), -2 * COIN);
    // Parent 1, child 1 and grandchild -2 add up to 0: the sums take modified fees, not paid ones.
    EXPECT_EQ(e["ancestorfees"].get_int64(), (1 + 1 - 2) * COIN);
}

// The order of the id list, from its definition: fewer ancestors first, then
// the higher modified fee rate, then the larger id bytes.
TEST_F(MempoolRpcTest, IdListFollowsDepthAndScore)
{
    // Holds what the ordering rule needs, taken from getmempoolentry, so the expected order is
    // worked out apart from the pool's own sorting.
    struct Model {
        std::string id;
        uint64_t ancestors;
        double fee;
        double size;
        uint256 hash;
    };
    std::vector<CTransactionHandle> txs;
    // The repeated 90000 brings in the id tie-break when the two transactions also have equal
    // sizes; if the sizes differ, the rate settles it and the model still agrees.
    const CAmount fees[] = {3000, 90000, 90000, 5000, 250000};
    for (CAmount fee : fees) {
        txs.push_back(Spend({Fund(COIN)}, {COIN - fee}));
        Accept(txs.back());
    }
    // The kid spends the 3000-fee transaction and pays 900000 itself, the highest fee in the pool.
    // It must still come last, because its ancestor count is 2 and the others have 1.
    const CTransactionHandle kid = Spend({COutPoint(txs[0]->GetHash(), 0)}, {COIN - 3000 - 900000});
    Accept(kid);
    txs.push_back(kid);

    std::vector<Model> model;
    for (const CTransactionHandle& tx : txs) {
        const UniValue e = Call("getmempoolentry", {tx->GetHash().HexText()});
        model.push_back({tx->GetHash().HexText(), static_cast<uint64_t>(e["ancestorcount"].get_int64()),
                         static_cast<double>(e["fee"].get_real() * 1e8 + 0.5), static_cast<double>(e["size"].get_int()),
                         tx->GetHash()});
    }
    std::sort(model.begin(), model.end(), [](const Model& a, const Model& b) {
        if (a.ancestors != b.ancestors) return a.ancestors < b.ancestors;
        // Comparing a.fee / a.size with b.fee / b.size by cross-multiplying avoids rounding from
        // the division. For example, fee 3000 at size 100 against 5000 at size 200 gives 600000
        // against 500000, so the smaller fee comes first.
        const double f1 = a.fee * b.size, f2 = b.fee * a.size;
        if (f1 != f2) return f1 > f2;
        return b.hash < a.hash;
    });
    const UniValue ids = Call("getrawmempool", {});
    ASSERT_EQ(ids.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) EXPECT_EQ(ids[i].get_str(), model[i].id) << i;
    // Guards the setup: the depth rule has to have outweighed the kid's fee in the model as well.
    EXPECT_EQ(model.back().id, kid->GetHash().HexText());
}

TEST_F(MempoolRpcTest, ArgumentErrors)
{
    BuildFamily();
    // A well-formed id that no pool transaction has, so the lookup fails with -5 and not the
    // parser with -8.
    const std::string absent(64, 'a');
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        int code;
        std::string message; // prefix
    };
    // The 62 and 63 digit ids fail differently: an odd number of digits is not valid hex at all,
    // while 62 digits parse and then fail on length. The number 7 carries no string value, hence
    // the empty quotes in its message. Code -1 covers both help text for a wrong argument count
    // and a failed JSON conversion.
    const std::vector<Case> cases = {
        {"getmempoolentry", {absent}, -5, "Transaction not in mempool"},
        {"getmempoolentry", {std::string(62, 'a')}, -8, "parameter 1 must be of length 64 (not 62"},
        {"getmempoolentry", {std::string(63, 'a')}, -8, "parameter 1 must be hexadecimal string"},
        {"getmempoolentry", {7}, -8, "parameter 1 must be hexadecimal string (not '')"},
        {"getmempoolentry", {}, -1, "getmempoolentry txid\n"},
        {"getmempoolancestors", {absent}, -5, "Transaction not in mempool"},
        {"getmempooldescendants", {absent, false}, -5, "Transaction not in mempool"},
        // The verbose flag is read before the id.
        {"getmempoolancestors", {"zz", "true"}, -1, "JSON value is not a boolean as expected"},
        {"getmempooldescendants", {parent->GetHash().HexText(), 1}, -1, "JSON value is not a boolean as expected"},
        {"getmempoolancestors", {}, -1, "getmempoolancestors txid (verbose)\n"},
        {"getmempooldescendants", {absent, true, 3}, -1, "getmempooldescendants txid (verbose)\n"},
        {"getrawmempool", {"true"}, -1, "JSON value is not a boolean as expected"},
        {"getrawmempool", {true, true}, -1, "getrawmempool ( verbose )\n"},
        {"getmempoolinfo", {1}, -1, "getmempoolinfo\n"},
        {"savemempool", {1}, -1, "savemempool\n"},
    };
    for (const Case& c : cases) {
        const auto [code, message] = Fails(c.method, c.args);
        EXPECT_EQ(code, c.code) << c.method << " " << message;
        // Comparing only as many characters as the expected text has lets the help cases name just
        // the usage line.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.method;
    }
}

TEST_F(MempoolRpcTest, SaveWritesFileAndReportsFailure)
{
    BuildFamily();
    const boost::filesystem::path dir = DataDirectory(true);
    // A successful save returns null, so the file itself is the evidence that something was
    // written.
    EXPECT_TRUE(Call("savemempool", {}).isNull());
    EXPECT_TRUE(boost::filesystem::exists(dir / "mempool.dat"));
    EXPECT_GT(boost::filesystem::file_size(dir / "mempool.dat"), 0u);

    // A directory where the new file must go: the write cannot start.
    boost::filesystem::create_directory(dir / "mempool.dat.new");
    // The dump is written under the .new name first, so blocking that path makes the save fail,
    // and the command has to report it instead of returning null.
    EXPECT_EQ(Fails("savemempool", {}), std::make_pair(-1, std::string("Unable to dump mempool to disk")));
    // A failed save must leave the pool in memory as it was, with all three family members.
    EXPECT_EQ(mempool.Size(), 3u);
}

TEST_F(MempoolRpcTest, InfoCountsBytesAndRaisedFloor)
{
    BuildFamily();
    const UniValue info = Call("getmempoolinfo", {});
    EXPECT_EQ(info["size"].get_int(), 3);
    uint64_t bytes = 0;
    // The pool's byte total has to equal the sum of the sizes its entries report, so both must
    // measure size the same way.
    for (const CTransactionHandle& tx : {parent, child, grandchild}) {
        bytes += static_cast<uint64_t>(Call("getmempoolentry", {tx->GetHash().HexText()})["size"].get_int());
    }
    EXPECT_EQ(static_cast<uint64_t>(info["bytes"].get_int64()), bytes);
    EXPECT_GT(info["usage"].get_int64(), 0);

    // The limit is read when the command runs, so a change to the global settings shows in the
    // next getmempoolinfo.
    GlobalAdmissionSettings().maxPoolBytes = 5000000;
    {
        // The pool is changed directly here, not through a command, so the test takes the pool
        // lock itself. The inner block releases it before the next call.
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        // 50000 per kB is 0.00050000 coins, fifty times the relay minimum of 0.00001000. The pool
        // minimum must move away from that figure while the relay minimum stays.
        mempool.RaiseRollingMinFee(CFeeRatePerKB(50000));
    }
    const UniValue raised = Call("getmempoolinfo", {});
    EXPECT_EQ(raised["maxmempool"].get_int64(), 5000000);
    EXPECT_EQ(raised["minrelaytxfee"].write(), "0.00001000");
    EXPECT_NE(raised["mempoolminfee"].write(), "0.00001000");
}

// A connected block takes its transactions and their conflicts out of the pool.
TEST_F(MempoolRpcTest, ConnectedBlockEmptiesThePoolOfItsTransactions)
{
    std::vector<const CBlockIndex*> chain{Genesis()};
    // Coinbase outputs need enough blocks on top before they can be spent. After 102 blocks the
    // next height is 103, which puts the coinbases of blocks 1 and 2 at depths 102 and 101.
    for (int i = 0; i < 102; ++i) chain.push_back(MineWith(chain.back(), {}));
    // chain[0] is the genesis block, so the index in chain equals the block height.
    const COutPoint first(ReadBlock(chain[1]).vtx[0]->GetHash(), 0);
    const COutPoint second(ReadBlock(chain[2]).vtx[0]->GetHash(), 0);
    const CTransactionHandle included = Spend({first}, {49 * COIN});
    const CTransactionHandle loser = Spend({second}, {48 * COIN});
    // Spends the same output as loser, so the two cannot both stand. It is never offered to the
    // pool and reaches the node inside the block.
    const CTransactionHandle winner = Spend({second}, {47 * COIN});
    Accept(included);
    Accept(loser);
    // Built on loser's output, so it becomes unspendable once winner confirms, although it does
    // not itself conflict with anything in the block.
    const CTransactionHandle child = Spend({COutPoint(loser->GetHash(), 0)}, {47 * COIN});
    Accept(child);
    ASSERT_EQ(Call("getrawmempool", {}).size(), 3u);

    // The three pool entries leave for different reasons: included is confirmed, loser conflicts
    // with winner, and child depends on loser. Removing only the block's own transactions would
    // leave two behind.
    MineWith(chain.back(), {included, winner});
    EXPECT_EQ(Call("getrawmempool", {}).write(), "[]");
    // The byte total must fall along with the entries; a missed subtraction would show here even
    // with an empty id list.
    EXPECT_EQ(Call("getmempoolinfo", {})["bytes"].get_int(), 0);
}

TEST_F(MempoolRpcTest, HelpNamesEntryFieldsAndTicker)
{
    const std::string text = MempoolEntryHelpText();
    for (const char* key : {"\"size\"", "\"fee\"", "\"modifiedfee\"", "\"time\"", "\"height\"", "\"descendantcount\"",
                            "\"descendantsize\"", "\"descendantfees\"", "\"ancestorcount\"", "\"ancestorsize\"",
                            "\"ancestorfees\"", "\"wtxid\"", "\"depends\""}) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    EXPECT_NE(text.find("YQC"), std::string::npos);
    JSONRPCRequest req;
    req.method = "getmempoolentry";
    req.params = UniValue(UniValue::VARR);
    req.helpRequested = true;
    try {
        // Calling the handler directly, without the command table, lets the help text arrive as a
        // plain std::runtime_error.
        getmempoolentry(req);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        const std::string help = e.what();
        EXPECT_EQ(help.rfind("getmempoolentry txid\n", 0), 0u);
        // The command's help has to contain the shared entry description word for word, so the
        // field checks above hold for it too.
        EXPECT_NE(help.find(text), std::string::npos);
        EXPECT_NE(help.find("> yeltcoin-cli getmempoolentry \"mytxid\""), std::string::npos);
    }
}

} // namespace
