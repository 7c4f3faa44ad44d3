// The pool-style header commands and get_info.
#include "chain_rpc_fixture.h"

#include <consensus/chain.h>
#include <net/connman.h>
#include <rpcnode/blockjson.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;

// Checks header replies field by field against the block index entry and the block read back from
// disk. SetUp leaves genesis plus three mined blocks, so the active tip is at height 3 in each
// test, and the expected heights, depths and range errors follow from that number. Commands run
// through the fixture's Call, which returns the reply, or Fails, which returns the error's code
// and message. Tests that need other entries add a stored side branch or a bare header themselves,
// leaving the active chain as it was.
class PoolHeaderTest : public ChainRpcFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp comes first, since Tip and Mine work on the chain it prepares. A fatal
        // assertion in SetUp makes gtest skip the test body, so no test runs on a shorter chain.
        ChainRpcFixture::SetUp();
        for (int i = 0; i < 3; ++i) ASSERT_NE(Mine(Tip()), nullptr);
    }
    CBlockIndex* At(int height)
    {
        // The mutex is recursive, so a caller that already holds cs_main can use this too.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.AtHeight(height);
    }
};

TEST_F(PoolHeaderTest, LastHeaderObject)
{
    const UniValue r = Call("getlastblockheader");
    // Comparing the key vectors pins the order as well as the names. This command puts
    // block_header first, while getblockheaderbyheight puts status first.
    EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"block_header", "status"}));
    EXPECT_EQ(r["status"].get_str(), "OK");
    const UniValue& h = r["block_header"];
    EXPECT_EQ(h.getKeys(), (std::vector<std::string>{"major_version", "minor_version", "timestamp", "prev_hash", "nonce",
                                                      "orphan_status", "height", "depth", "hash", "difficulty",
                                                      "cumulative_difficulty", "reward", "block_size", "num_txes",
                                                      "pow_hash", "long_term_weight"}));
    const CBlockIndex* tip = At(3);
    CBlock block = Read(tip);
    // Depth counts the blocks from this one up to the tip, both included: 3 - 3 + 1 = 1.
    EXPECT_EQ(h["depth"].get_int(), 1);
    EXPECT_EQ(h["height"].get_int(), 3);
    EXPECT_EQ(h["hash"].get_str(), tip->GetBlockHash().HexText());
    EXPECT_EQ(h["prev_hash"].get_str(), tip->pprev->GetBlockHash().HexText());
    EXPECT_EQ(h["major_version"].get_int(), 10);
    EXPECT_EQ(h["nonce"].get_int64(), static_cast<int64_t>(tip->cnHeader.nonce));
    EXPECT_EQ(h["timestamp"].get_int64(), static_cast<int64_t>(tip->nTime));
    EXPECT_FALSE(h["orphan_status"].get_bool());
    // These two fields are expected to be zero even though three blocks have been mined on
    // genesis, so they do not follow the chain.
    EXPECT_EQ(h["cumulative_difficulty"].get_int(), 0);
    EXPECT_EQ(h["long_term_weight"].get_real(), 0.0);
    EXPECT_TRUE(h["long_term_weight"].isNum());
    // The reward is the sum of the coinbase outputs, so a coinbase that splits its payment still
    // reports the whole amount.
    CAmount paid = 0;
    for (const CTxOut& out : block.vtx[0]->vout) paid += out.nValue;
    EXPECT_EQ(h["reward"].get_int64(), paid);
    EXPECT_EQ(h["block_size"].get_int64(), static_cast<int64_t>(BlockWeight(block)));
    // The coinbase is counted: a mined block here holds no other transaction and still reports 1.
    EXPECT_EQ(h["num_txes"].get_int(), 1);
    EXPECT_EQ(h["pow_hash"].get_str(), block.GetPoWHash().HexText());
    // Only the help flag gives the help text; any argument count is accepted.
    EXPECT_EQ(Call("getlastblockheader", {1, 2, 3})["status"].get_str(), "OK");
    EXPECT_EQ(HelpLine("getlastblockheader"), "getlastblockheader");
}

TEST_F(PoolHeaderTest, ByHeight)
{
    const UniValue r = Call("getblockheaderbyheight", {0});
    EXPECT_EQ(r.getKeys(), (std::vector<std::string>{"status", "block_header"}));
    EXPECT_EQ(r["block_header"]["prev_hash"].get_str(), "");
    // Genesis lies three blocks below the tip, so its depth is 3 - 0 + 1 = 4.
    EXPECT_EQ(r["block_header"]["depth"].get_int(), 4);
    // A second argument is accepted and has no effect, whatever its type; a third one brings the
    // usage text, as the table below shows.
    EXPECT_EQ(Call("getblockheaderbyheight", {2, "ignored"})["block_header"]["height"].get_int(), 2);

    struct Case {
        std::vector<UniValue> args;
        int code;
        std::string message; // a prefix
    };
    // With the tip at 3, height 4 is the first one past the end and -1 the first one below the
    // start. Wrong types and wrong argument counts share code -1, so the message is what tells
    // them apart.
    const Case cases[] = {
        {{4}, -8, "Block height out of range"},
        {{-1}, -8, "Block height out of range"},
        {{"1"}, -1, "JSON value is not an integer as expected"},
        {{}, -1, "getblockheaderbyheight height"},
        {{1, 2, 3}, -1, "getblockheaderbyheight height"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails("getblockheaderbyheight", c.args);
        EXPECT_EQ(f.code, c.code) << c.message;
        EXPECT_FALSE(f.cryptoNote);
        // Searching backwards from position 0 can match at the very start or not at all, which
        // makes this a prefix test.
        EXPECT_EQ(f.message.rfind(c.message, 0), 0u) << f.message;
    }
}

TEST_F(PoolHeaderTest, ByHashAndLongerSideBranch)
{
    const std::string hash = At(2)->GetBlockHash().HexText();
    for (const std::string& text : {hash, "0x" + hash, "   " + hash}) {
        EXPECT_EQ(Call("getblockheaderbyhash", {text})["block_header"]["height"].get_int(), 2);
    }
    // A stored branch longer than the active chain: its tip lies above the
    // active height + 1, and the depth stays at 0 instead of wrapping.
    CBlockIndex* side = At(1);
    // Starting from height 1, four stored blocks take heights 2, 3, 4 and 5, while the active tip
    // stays at 3.
    for (int i = 0; i < 4; ++i) side = Store(side);
    ASSERT_EQ(side->nHeight, 5);
    const UniValue h = Call("getblockheaderbyhash", {side->GetBlockHash().HexText()})["block_header"];
    EXPECT_EQ(h["height"].get_int(), 5);
    // The plain formula would give 3 - 5 + 1 = -1 here.
    EXPECT_EQ(h["depth"].get_int64(), 0);
    // Two steps back is the side block at height 3. Its depth is 3 - 3 + 1 = 1 although it is not
    // on the active chain, so depth depends on heights alone.
    EXPECT_EQ(Call("getblockheaderbyhash", {side->pprev->pprev->GetBlockHash().HexText()})["block_header"]["depth"].get_int64(), 1);

    CValidationState state;
    // An accepted header has an index entry but no block data, which must give a different error
    // from a hash that is not in the index.
    CBlockIndex* header = AcceptHeader(MakeHeaders(Tip(), 1)[0], state);
    ASSERT_NE(header, nullptr);
    struct Case {
        std::string hash;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {std::string(64, '4'), -5, "Block not found"},
        {header->GetBlockHash().HexText(), -1, "Block not found on disk"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails("getblockheaderbyhash", {c.hash});
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.message, c.message);
    }
    EXPECT_EQ(Fails("getblockheaderbyhash", {5}).message, "JSON value is not a string as expected");
}

TEST_F(PoolHeaderTest, NodeInfo)
{
    // Without a connection manager the command fails, so this call has to come before g_connman is
    // set below.
    Failure f = Fails("get_info", {});
    EXPECT_EQ(f.code, -31);
    EXPECT_EQ(f.message, "Error: Peer-to-peer functionality missing or disabled");

    g_connman = std::make_unique<CConnman>(3, 4);
    const UniValue info = Call("get_info");
    // g_connman is a global, so it is dropped right after the call and does not stay behind for
    // later tests.
    g_connman.reset();
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"mainnet", "testyelt", "height", "incoming_connections_count",
                                                         "outgoing_connections_count", "difficulty", "tx_pool_size",
                                                         "status"}));
    EXPECT_FALSE(info["mainnet"].get_bool());
    EXPECT_FALSE(info["testyelt"].get_bool());
    EXPECT_EQ(info["height"].get_int(), 3);
    EXPECT_EQ(info["incoming_connections_count"].get_int(), 0);
    EXPECT_EQ(info["outgoing_connections_count"].get_int(), 0);
    // The difficulty here is a whole number, unlike the real number that getdifficulty returns.
    EXPECT_EQ(info["difficulty"].get_int64(), static_cast<int64_t>(CompactBitsToWholeDifficulty(Tip()->nBits)));
    EXPECT_EQ(info["tx_pool_size"].get_int(), 0);
    EXPECT_EQ(info["status"].get_str(), "OK");
    // The connection manager is gone again at this point, yet the usage text comes back: the
    // argument count is checked before the peer-to-peer part.
    EXPECT_EQ(Fails("get_info", {1}).message.rfind("get_info", 0), 0u);
}

} // namespace
