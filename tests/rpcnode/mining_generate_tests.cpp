// In-node mining (generatetoaddress), the mining status commands and
// prioritisetransaction.
#include "chain_rpc_fixture.h"

#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/args.h>
#include <util/strencodings.h>
#include <util/ui_interface.h>
#include <validation/shutdown.h>

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;

class MiningGenerateTest : public ChainRpcFixture
{
protected:
    CTxDestination Dest() const
    {
        Blob160 b;
        for (size_t i = 0; i < 20; ++i) b.begin()[i] = static_cast<unsigned char>(0x40 + i);
        return CKeyID(b);
    }
    std::string Address() const { return FormatAddressForNetwork(Dest(), GetGlobalChainParams()); }
    int Height()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.Height();
    }
};

TEST_F(MiningGenerateTest, MinesBlocksPayingTheAddressInOrder)
{
    const UniValue ids = Call("generatetoaddress", {5, Address()});
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(Call("getblockcount").get_int(), 5);
    for (int h = 1; h <= 5; ++h) EXPECT_EQ(ids[h - 1].get_str(), Call("getblockhash", {h}).get_str());
    EXPECT_EQ(Call("getbestblockhash").get_str(), ids[4].get_str());

    const CScript script = BuildDestinationScript(Dest());
    const UniValue block = Call("getblock", {ids[2], 2});
    EXPECT_EQ(block["height"].get_int(), 3);
    EXPECT_EQ(block["tx"][0]["vout"][0]["scriptPubKey"]["hex"].get_str(), HexEncode(script.begin(), script.end()));
}

TEST_F(MiningGenerateTest, CountsAndTriesThatMineNothing)
{
    struct Case {
        std::vector<UniValue> args;
    };
    const Case cases[] = {
        {{0, Address()}},
        {{-3, Address()}},
        {{4, Address(), 0}},
    };
    for (const Case& c : cases) {
        const UniValue ids = Call("generatetoaddress", c.args);
        EXPECT_TRUE(ids.isArray());
        EXPECT_EQ(ids.size(), 0u);
        EXPECT_EQ(Height(), 0);
    }
    // A negative try limit is practically unlimited.
    EXPECT_EQ(Call("generatetoaddress", {2, Address(), -1}).size(), 2u);
}

// A shutdown ends a long run with the blocks mined so far; the end height of
// a count near the 32-bit limit is computed without wrapping.
TEST_F(MiningGenerateTest, ShutdownEndsALongRunWithWhatItMined)
{
    Call("generatetoaddress", {3, Address()});
    // Requested once the run has connected two blocks of its own.
    const boost::signals2::scoped_connection stopAfterTwo =
        g_uiSignals.BlockTipChanged.connect([](bool, const CBlockIndex* tip) {
            if (tip != nullptr && tip->nHeight == 5) RequestShutdown();
        });
    const UniValue ids = Call("generatetoaddress", {std::numeric_limits<int32_t>::max(), Address()});
    const bool stopped = IsShutdownRequested();
    TEST_ClearShutdownRequest();
    EXPECT_TRUE(stopped);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Height(), 5);
    EXPECT_EQ(ids[1].get_str(), Call("getbestblockhash").get_str());

    // Requested before the call: nothing is mined.
    RequestShutdown();
    const UniValue none = Call("generatetoaddress", {4, Address()});
    TEST_ClearShutdownRequest();
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(Height(), 5);
}

TEST_F(MiningGenerateTest, ArgumentErrors)
{
    struct Case {
        std::vector<UniValue> args;
        int code;
        std::string message; // a prefix
    };
    const Case cases[] = {
        {{1}, -1, "generatetoaddress nblocks address"},
        {{1, Address(), 5, 6}, -1, "generatetoaddress nblocks address"},
        {{"1", Address()}, -1, "JSON value is not an integer as expected"},
        {{1.5, Address()}, -1, "JSON integer out of range"},
        {{int64_t{1} << 40, Address()}, -1, "JSON integer out of range"},
        {{1, 7}, -1, "JSON value is not a string as expected"},
        {{1, "notanaddress"}, -5, "Error: Invalid address"},
        {{1, ""}, -5, "Error: Invalid address"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails("generatetoaddress", c.args);
        EXPECT_EQ(f.code, c.code) << c.message;
        EXPECT_EQ(f.message.substr(0, c.message.size()), c.message);
    }
    EXPECT_EQ(Height(), 0);
}

TEST_F(MiningGenerateTest, MiningInfoReportsTheChain)
{
    Call("generatetoaddress", {3, Address()});
    const UniValue info = Call("getmininginfo");
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"blocks", "currentblockweight", "currentblocktx", "difficulty",
                                                         "networkhashps", "pooledtx", "chain", "warnings"}));
    EXPECT_EQ(info["blocks"].get_int(), 3);
    EXPECT_EQ(info["currentblocktx"].get_int(), 0); // pool transactions only; the pool is empty
    EXPECT_EQ(info["pooledtx"].get_int(), 0);
    EXPECT_EQ(info["chain"].get_str(), "regtest");
    EXPECT_DOUBLE_EQ(info["difficulty"].get_real(), Call("getdifficulty").get_real());
    EXPECT_EQ(Fails("getmininginfo", {1}).message.substr(0, 13), "getmininginfo");

    // The older key on request.
    g_argStore.OverrideArg("-deprecatedrpc", "getmininginfo");
    const UniValue old = Call("getmininginfo");
    g_argStore.OverrideArg("-deprecatedrpc", "");
    EXPECT_TRUE(old.exists("errors"));
    EXPECT_FALSE(old.exists("warnings"));
}

TEST_F(MiningGenerateTest, NetworkHashRate)
{
    EXPECT_EQ(Call("getnetworkhashps").get_real(), 0.0); // genesis alone
    Call("generatetoaddress", {4, Address()});
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlockIndex* tip = chainActive.Tip();
    const CBlockIndex* one = tip->pprev;
    // A window of one block: the work of the tip over its distance in time
    // to its parent, or 0 when both have the same time.
    const double expected =
        tip->GetBlockTime() == one->GetBlockTime()
            ? 0.0
            : (tip->nChainWork - one->nChainWork).AsDouble() / (tip->GetBlockTime() - one->GetBlockTime());
    EXPECT_DOUBLE_EQ(Call("getnetworkhashps", {-1}).get_real(), expected);
    EXPECT_DOUBLE_EQ(Call("getnetworkhashps", {1, 100}).get_real(), expected); // height past the tip: the tip
    EXPECT_EQ(Fails("getnetworkhashps", {1, 2, 3}).message.substr(0, 16), "getnetworkhashps");
}

TEST_F(MiningGenerateTest, PrioritiseTransaction)
{
    const std::string txid(64, 'a');
    EXPECT_TRUE(Call("prioritisetransaction", {txid, UniValue(), 1000}).get_bool());
    EXPECT_TRUE(Call("prioritisetransaction", {txid, 0.0, 500}).get_bool());
    {
        std::lock_guard<std::recursive_mutex> lock(mempool.poolLock);
        ASSERT_EQ(mempool.feeDeltas.size(), 1u);
        EXPECT_EQ(mempool.feeDeltas.begin()->second, 1500);
    }
    Failure f = Fails("prioritisetransaction", {txid, 1, 1000});
    EXPECT_EQ(f.code, -8);
    EXPECT_EQ(f.message, "Priority is no longer supported, dummy argument to prioritisetransaction must be 0.");
    f = Fails("prioritisetransaction", {"zz", 0, 1000});
    EXPECT_EQ(f.code, -1);
    EXPECT_EQ(f.message, "txid must be hexadecimal string (not 'zz')");
    EXPECT_EQ(Fails("prioritisetransaction", {txid, 0}).message.substr(0, 21), "prioritisetransaction");
}

} // namespace
