// The chain query commands of the blockchain table.
#include "chain_rpc_fixture.h"

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <primitives/block.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/strencodings.h>
#include <util/version.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;

// Runs the read-only chain queries on small chains mined inside each test, and compares the
// replies with the block index. Most of the checks turn on boundaries: the first height past the
// tip, the largest allowed window, a header without its block, a block whose data was pruned.
// Branches are made with Store for blocks that stay off the active chain and AcceptHeader for bare
// headers, and status flags are set by hand under cs_main where a state is hard to reach
// otherwise. A last test builds its own command table and needs no chain.
class BlockchainQueryTest : public ChainRpcFixture
{
protected:
    std::string HashAt(int height)
    {
        // The looked-up entry is used without a null check, so the height must lie between 0 and
        // the active tip.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.AtHeight(height)->GetBlockHash().HexText();
    }
};

TEST_F(BlockchainQueryTest, CountBestHashAndHeights)
{
    // The count is the height of the tip and leaves genesis out: a chain of genesis alone gives 0,
    // and four more blocks give 4.
    EXPECT_EQ(Call("getblockcount").get_int(), 0);
    for (int i = 0; i < 4; ++i) ASSERT_NE(Mine(Tip()), nullptr);
    EXPECT_EQ(Call("getblockcount").get_int(), 4);
    EXPECT_EQ(Call("getbestblockhash").get_str(), HashAt(4));
    EXPECT_EQ(Call("getblockhash", {4}).get_str(), HashAt(4));
    EXPECT_EQ(Call("getblockhash", {0}).get_str(), HashAt(0));
    // The tip is at 4, so 5 and -1 are the nearest heights outside the valid range on either side.
    for (int bad : {5, -1}) {
        const Failure f = Fails("getblockhash", {bad});
        EXPECT_EQ(f.code, -8);
        EXPECT_EQ(f.message, "Block height out of range");
    }
    EXPECT_DOUBLE_EQ(Call("getdifficulty").get_real(), CompactBitsToDifficulty(Tip()->nBits));
}

TEST_F(BlockchainQueryTest, GetBlockVerbosities)
{
    ASSERT_NE(Mine(Tip()), nullptr);
    const std::string hash = HashAt(1);
    struct Case {
        UniValue verbosity;
        int form; // 0 hex, 1 ids, 2 transaction objects
    };
    // Left out, the verbosity is 1. Booleans stand for 0 and 1, and numbers outside the range act
    // like the nearest end: -4 gives hex as 0 does, and 3 gives transaction objects as 2 does.
    const Case cases[] = {{UniValue(), 1}, {false, 0}, {true, 1}, {0, 0}, {-4, 0}, {1, 1}, {2, 2}, {3, 2}};
    for (const Case& c : cases) {
        // A null row stands for an absent argument, so the call is made with the hash alone
        // instead of passing null along.
        const UniValue r = c.verbosity.isNull() ? Call("getblock", {hash}) : Call("getblock", {hash, c.verbosity});
        switch (c.form) {
        case 0: {
            CBlock block;
            // Decoding the hex and hashing it again shows that the reply is the complete block,
            // not merely some string.
            ASSERT_TRUE(DecodeBlockHex(block, r.get_str()));
            EXPECT_EQ(block.GetHash().HexText(), hash);
            break;
        }
        case 1:
            EXPECT_TRUE(r["tx"][0].isStr());
            break;
        case 2:
            EXPECT_TRUE(r["tx"][0].isObject());
            break;
        }
    }
    // The second argument also answers to its other name.
    UniValue named(UniValue::VOBJ);
    named.pushKV("blockhash", hash);
    named.pushKV("verbose", false);
    EXPECT_TRUE(CallNamed("getblock", named).isStr());
}

TEST_F(BlockchainQueryTest, GetBlockMissingData)
{
    ASSERT_NE(Mine(Tip()), nullptr);
    CValidationState state;
    // This leaves an index entry whose block data was never stored, one step above the tip.
    CBlockIndex* header = AcceptHeader(MakeHeaders(Tip(), 1)[0], state);
    ASSERT_NE(header, nullptr);

    // The three failures are distinct: an unknown hash gives -5, while a known entry without data
    // gives -1 with a message that depends on whether the data was pruned.
    Failure f = Fails("getblock", {std::string(64, '1')});
    EXPECT_EQ(f.code, -5);
    EXPECT_EQ(f.message, "Block not found");
    f = Fails("getblock", {header->GetBlockHash().HexText()});
    EXPECT_EQ(f.code, -1);
    EXPECT_EQ(f.message, "Block not found on disk");

    // A pruned node that once had the block's data.
    CBlockIndex* stored = Tip();
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Both halves are needed to look pruned: the node-wide flag says that pruning has
        // happened, and the cleared status bit says that this block's data is gone.
        fHavePruned = true;
        stored->nStatus &= ~static_cast<uint32_t>(BLOCK_HAVE_DATA);
    }
    f = Fails("getblock", {stored->GetBlockHash().HexText()});
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The flag is global and the entry belongs to the active chain, so both are put back
        // before the result is checked. Otherwise the pruned state would outlast this call.
        fHavePruned = false;
        stored->nStatus |= BLOCK_HAVE_DATA;
    }
    EXPECT_EQ(f.code, -1);
    EXPECT_EQ(f.message, "Block not available (pruned data)");
}

TEST_F(BlockchainQueryTest, GetBlockHeaderForms)
{
    ASSERT_NE(Mine(Tip()), nullptr);
    // Genesis has no predecessor and the mined block has one, so the two heights cover both kinds
    // of header.
    for (int height : {0, 1}) {
        const std::string hash = HashAt(height);
        const UniValue obj = Call("getblockheader", {hash});
        EXPECT_EQ(obj["hash"].get_str(), hash);
        EXPECT_EQ(obj["height"].get_int(), height);

        const std::vector<unsigned char> bytes = DecodeHexString(Call("getblockheader", {hash, false}).get_str());
        // The next check reads the length byte at index FIXED_BYTES, so a shorter reply must stop
        // the test here.
        ASSERT_GT(bytes.size(), CBlockHeader::FIXED_BYTES + 1);
        // 112 fixed bytes, then the CryptoNote part with its length.
        EXPECT_EQ(bytes.size(), CBlockHeader::FIXED_BYTES + 1 + bytes[CBlockHeader::FIXED_BYTES]);
        if (height == 0) {
            // The version takes bytes 0 to 3, and the previous block's hash takes bytes 4 to 35.
            EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 4, bytes.begin() + 36), std::vector<unsigned char>(32, 0));
        }
        CDataStream ss(bytes, SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CBlockHeader header;
        header.ReadFromStream(ss);
        // Reading the bytes back must lead to the same hash, so the hex form has to carry
        // everything the hash covers.
        EXPECT_EQ(header.GetHash().HexText(), hash);
    }
    // Hashes are read leniently: a "0x" prefix and leading blanks.
    const std::string hash = HashAt(1);
    EXPECT_EQ(Call("getblockheader", {"0x" + hash})["height"].get_int(), 1);
    EXPECT_EQ(Call("getblockheader", {"  " + hash})["height"].get_int(), 1);
    const Failure f = Fails("getblockheader", {std::string(64, '2')});
    EXPECT_EQ(f.code, -5);
    EXPECT_EQ(f.message, "Block not found");
}

TEST_F(BlockchainQueryTest, ChainTips)
{
    for (int i = 0; i < 4; ++i) ASSERT_NE(Mine(Tip()), nullptr);
    UniValue tips = Call("getchaintips");
    // A straight chain has one entry without a child, so it has a single tip, and the active tip's
    // branch length is 0.
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0]["status"].get_str(), "active");
    EXPECT_EQ(tips[0]["branchlen"].get_int(), 0);
    EXPECT_EQ(tips[0]["height"].get_int(), 4);

    CBlockIndex* h1;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        h1 = chainActive.AtHeight(1);
    }
    // Both blocks belong to one branch, so just the upper one, at height 3, counts as a tip.
    CBlockIndex* fork = Store(Store(h1)); // a stored branch of two blocks from height 1
    CValidationState state;
    CBlockIndex* headers = AcceptHeader(MakeHeaders(h1, 1)[0], state); // a header-only branch at height 2
    ASSERT_NE(headers, nullptr);
    CBlockIndex* bad = Store(chainActive.AtHeight(2)); // a failed branch at height 3
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // The block is stored normally and marked as failed afterwards, which lets the test reach
        // the invalid status without building a block that breaks a rule.
        bad->nStatus |= BLOCK_FAILED_VALID;
    }

    tips = Call("getchaintips");
    // The four tips are the active one at height 4, the stored branch and the failed one both at
    // height 3, and the header at height 2.
    ASSERT_EQ(tips.size(), 4u);
    std::vector<std::pair<int, std::string>> seen;
    for (size_t i = 0; i < tips.size(); ++i) seen.emplace_back(tips[i]["height"].get_int(), tips[i]["status"].get_str());
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{4, "active"}));
    // Heights may repeat, so the order is checked as non-increasing: 4, 3, 3, 2.
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i - 1].first, seen[i].first);
    // Two tips share height 3 and their relative order is not fixed here, so entries are matched
    // by hash, not by position.
    for (size_t i = 0; i < tips.size(); ++i) {
        const std::string hash = tips[i]["hash"].get_str();
        if (hash == fork->GetBlockHash().HexText()) {
            EXPECT_EQ(tips[i]["status"].get_str(), "valid-headers");
            // The branch length is the distance down to the active chain: the tip at 3 leaves it
            // at height 1, so 3 - 1 = 2. The failed block leaves it at 2, giving 3 - 2 = 1.
            EXPECT_EQ(tips[i]["branchlen"].get_int(), 2);
        } else if (hash == headers->GetBlockHash().HexText()) {
            EXPECT_EQ(tips[i]["status"].get_str(), "headers-only");
            EXPECT_EQ(tips[i]["branchlen"].get_int(), 1);
        } else if (hash == bad->GetBlockHash().HexText()) {
            EXPECT_EQ(tips[i]["status"].get_str(), "invalid");
            EXPECT_EQ(tips[i]["branchlen"].get_int(), 1);
        }
    }
}

TEST_F(BlockchainQueryTest, ChainTxStats)
{
    ASSERT_NE(Mine(Tip()), nullptr);
    // At height 1 the default window is empty.
    UniValue s = Call("getchaintxstats");
    // The window may reach at most height - 1 blocks, which is 0 here. An empty window drops the
    // window_tx_count and window_interval keys instead of reporting zeros.
    EXPECT_EQ(s.getKeys(), (std::vector<std::string>{"time", "txcount", "window_block_count"}));
    EXPECT_EQ(s["window_block_count"].get_int(), 0);

    for (int i = 0; i < 4; ++i) ASSERT_NE(Mine(Tip()), nullptr);
    s = Call("getchaintxstats");
    EXPECT_EQ(s["txcount"].get_int(), 6); // one coinbase per block, genesis included
    // The tip is now at height 5, so the default window is cut to 5 - 1 = 4 blocks.
    EXPECT_EQ(s["window_block_count"].get_int(), 4);
    // The window's count is a difference of running totals: 6 transactions up to height 5 less 2
    // up to height 1.
    EXPECT_EQ(s["window_tx_count"].get_int(), 4);
    EXPECT_TRUE(s.exists("window_interval"));

    s = Call("getchaintxstats", {0});
    EXPECT_EQ(s.getKeys(), (std::vector<std::string>{"time", "txcount", "window_block_count"}));

    s = Call("getchaintxstats", {2, HashAt(3)});
    // The window ends at the named block instead of the tip: 4 transactions up to height 3 less 2
    // up to height 1.
    EXPECT_EQ(s["window_tx_count"].get_int(), 2);

    // This adds a second block at height 2. The other blocks were all mined onto the active chain,
    // so the loop below finds this one as the entry outside it.
    Store(chainActive.AtHeight(1));
    std::string sideHash;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        for (const auto& [hash, entry] : mapBlockIndex) {
            if (!chainActive.Includes(entry)) sideHash = hash.HexText();
        }
    }
    struct Case {
        std::vector<UniValue> args;
        int code;
        std::string message;
    };
    // At height 5 the valid counts run from 0 to 4, so 5 is the first one refused. A null count
    // keeps the default, which lets the later rows reach the checks on the block hash.
    const Case cases[] = {
        {{-1}, -8, "Invalid block count: should be between 0 and the block's height - 1"},
        {{5}, -8, "Invalid block count: should be between 0 and the block's height - 1"},
        {{UniValue(), std::string(64, '3')}, -5, "Block not found"},
        {{UniValue(), sideHash}, -8, "Block is not in main chain"},
        {{"x"}, -1, "JSON value is not an integer as expected"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails("getchaintxstats", c.args);
        EXPECT_EQ(f.code, c.code) << c.message;
        EXPECT_EQ(f.message, c.message);
    }
}

TEST_F(BlockchainQueryTest, BlockchainInfo)
{
    ASSERT_NE(Mine(Tip()), nullptr);
    const UniValue info = Call("getblockchaininfo");
    EXPECT_EQ(info.getKeys(),
              (std::vector<std::string>{"chain", "blocks", "headers", "bestblockhash", "difficulty", "mediantime",
                                        "verificationprogress", "initialblockdownload", "chainwork", "size_on_disk",
                                        "pruned", "softforks", "bip9_softforks", "warnings"}));
    EXPECT_EQ(info["chain"].get_str(), "regtest");
    EXPECT_EQ(info["blocks"].get_int(), 1);
    EXPECT_EQ(info["headers"].get_int(), 1);
    EXPECT_EQ(info["bestblockhash"].get_str(), HashAt(1));
    EXPECT_FALSE(info["pruned"].get_bool());
    ASSERT_EQ(info["softforks"].size(), 3u);
    EXPECT_EQ(info["softforks"][0]["id"].get_str(), "bip34");
    EXPECT_EQ(info["softforks"][2]["version"].get_int(), 4);
    const UniValue& bip9 = info["bip9_softforks"];
    EXPECT_FALSE(bip9.exists("testdummy"));
    // The equality works both ways: a deployment shows its bit and statistics while its status is
    // started, and must not show them in another state.
    for (const std::string& name : bip9.getKeys()) {
        const bool started = bip9[name]["status"].get_str() == "started";
        EXPECT_EQ(bip9[name].exists("bit"), started) << name;
        EXPECT_EQ(bip9[name].exists("statistics"), started) << name;
    }
}

TEST_F(BlockchainQueryTest, UsageErrors)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
    };
    // These rows have a wrong number of arguments. The row with "a", 1, 2 shows that the count is
    // checked before the hash is looked at, since the answer is still the usage text.
    const Case cases[] = {
        {"getblockchaininfo", {1}}, {"getbestblockhash", {1}}, {"getblockcount", {1}},
        {"getdifficulty", {1}},     {"getchaintips", {1}},     {"getblockhash", {}},
        {"getblockhash", {1, 2}},   {"getblock", {}},          {"getblock", {"a", 1, 2}},
        {"getblockheader", {}},     {"getblockheader", {"a", true, 1}}, {"getchaintxstats", {1, "a", 2}},
    };
    for (const Case& c : cases) {
        const Failure f = Fails(c.method, c.args);
        EXPECT_EQ(f.code, -1) << c.method;
        EXPECT_EQ(f.message.rfind(c.method, 0), 0u) << c.method << ": " << f.message;
        // The error is the help text itself, so its first line must equal the command's help line.
        EXPECT_EQ(f.message.substr(0, f.message.find('\n')), HelpLine(c.method));
    }
    // Here the counts are right and one type is wrong. For getblockheader the bad flag is
    // reported, not an unknown block, so the arguments' types are checked before the lookup.
    const Case typed[] = {
        {"getblockhash", {"1"}}, {"getblock", {1}}, {"getblockheader", {"00", "yes"}},
    };
    for (const Case& c : typed) {
        const Failure f = Fails(c.method, c.args);
        EXPECT_EQ(f.code, -1) << c.method;
        EXPECT_EQ(f.message.rfind("JSON value is not", 0), 0u) << f.message;
    }
}

} // namespace

namespace {

TEST(ChainTablesTest, EveryRowOnceAndASecondRegistrationChangesNothing)
{
    CRPCCommandTable table; // the three control rows
    RegisterBlockchainRpcCommands(table);
    RegisterMiningRpcCommands(table);
    // The names are copied before the second registration, so the last check compares against the
    // state of the table at this point.
    const std::vector<std::string> names = table.ListCommandNames();
    // A missing row or one added under a new name changes this sum, so it has to be adjusted
    // together with the tables.
    EXPECT_EQ(names.size(), 3u + 30u + 11u);
    for (const char* name : {"getblock", "get_info", "waitforblockheight", "syncwithvalidationinterfacequeue",
                             "getblocktemplate", "submitblock", "submitblock_original", "generatetoaddress"}) {
        EXPECT_NE(table.Find(name), nullptr) << name;
    }
    EXPECT_EQ(table.Find("waitfornewblock")->category, "hidden");
    EXPECT_EQ(table.Find("generatetoaddress")->category, "generating");
    RegisterBlockchainRpcCommands(table);
    RegisterMiningRpcCommands(table);
    // Comparing the full lists catches a repeated row and a changed order alike.
    EXPECT_EQ(table.ListCommandNames(), names);
}

} // namespace
