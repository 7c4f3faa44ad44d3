// The unspent-output queries and the chain management commands.
#include "rawtx_fixture.h"

#include <rpcnode/blockchain_pool.h>

#include <coins/coins.h>
#include <consensus/validation.h>
#include <crypto/sha256.h>
#include <policy/txmempool.h>
#include <policy/txmempool.h>
#include <storage/blockstore.h>
#include <util/args.h>
#include <util/logging.h>
#include <util/strencodings.h>
#include <validation/activation.h>
#include <validation/chainstate.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using rawtx_test::RawTxFixture;

// --- An independent model of "hash_serialized_2" -----------------------------

using Bytes = std::vector<unsigned char>;

// 7 bits a byte, most significant group first, every group but the last
// stored minus one and flagged with 0x80.
void PutVarInt(Bytes& out, uint64_t n)
{
    std::vector<unsigned char> groups;
    groups.push_back(static_cast<unsigned char>(n & 0x7f));
    while (n > 0x7f) {
        // Taking one off at each step gives every value a single encoding: two bytes start at 128
        // and not at 0. For 16512 the low group is 00, n becomes 129 - 1 = 128, then (128 >> 7) -
        // 1 = 0, which gives 80 80 00.
        n = (n >> 7) - 1;
        groups.push_back(static_cast<unsigned char>(0x80 | (n & 0x7f)));
    }
    // The groups were collected from the least significant up, so they are appended in reverse.
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

// Sizes below 253 are their own single byte. Larger ones follow a marker byte in little-endian
// order, so 300 becomes fd 2c 01. No eight-byte form is written, so n must fit in 32 bits.
void PutCompactSize(Bytes& out, uint64_t n)
{
    if (n < 253) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
        out.push_back(253);
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    } else {
        out.push_back(254);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
}

// One unspent output as the model sees it. The amount is unsigned because it goes straight into
// PutVarInt.
struct ModelCoin {
    Bytes script;
    uint64_t amount;
    uint32_t height;
    bool coinbase;
};
// Transaction ids as their 32 stored bytes; std::map orders them byte-wise.
using ModelSet = std::map<std::array<unsigned char, 32>, std::map<uint32_t, ModelCoin>>;

// Copies the id in storage order, which is the reverse of its text. The model's map therefore
// sorts by the byte that is printed last.
std::array<unsigned char, 32> Stored(const uint256& h)
{
    std::array<unsigned char, 32> a;
    std::copy(h.begin(), h.end(), a.begin());
    return a;
}

// Serialises the block hash and then each transaction: its id, one code for height and coinbase
// flag, its outputs in index order and a zero. The result is the double SHA-256 of it all,
// computed without the node's own serialiser so that the two can be compared.
std::string ModelHash(const uint256& block, const ModelSet& set)
{
    Bytes s(block.begin(), block.end());
    for (const auto& [txid, outs] : set) {
        s.insert(s.end(), txid.begin(), txid.end());
        // The outputs of one transaction share height and coinbase flag, so the first one speaks
        // for all. The inner map must not be empty here; Put creates an entry only together with a
        // coin.
        const ModelCoin& first = outs.begin()->second;
        // The flag takes the lowest bit: a coinbase at height 2 gives 5, a plain transaction at
        // height 70000 gives 140000.
        PutVarInt(s, uint64_t{first.height} * 2 + (first.coinbase ? 1 : 0));
        for (const auto& [n, coin] : outs) {
            // Indexes are written plus one, which keeps 0 free as the mark that ends a
            // transaction's outputs.
            PutVarInt(s, uint64_t{n} + 1);
            PutCompactSize(s, coin.script.size());
            s.insert(s.end(), coin.script.begin(), coin.script.end());
            PutVarInt(s, coin.amount);
        }
        PutVarInt(s, 0);
    }
    unsigned char once[32], twice[32];
    CSha256Context().Update(s.data(), s.size()).Finish(once);
    CSha256Context().Update(once, 32).Finish(twice);
    std::string hex;
    static const char* digits = "0123456789abcdef";
    // Hash text runs from the last stored byte to the first, so the digest is printed backwards to
    // match what the command returns.
    for (int i = 31; i >= 0; --i) {
        hex += digits[twice[i] >> 4];
        hex += digits[twice[i] & 15];
    }
    return hex;
}

// Keeps the node's coin set and the model in step: a coin added through Put lands in both, so the
// command's answer can be checked against ModelHash over the same coins.
class UtxoRpcTest : public RawTxFixture
{
protected:
    void Put(const COutPoint& out, CAmount value, const CScript& script, uint32_t height, bool coinbase)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        pcoinsTip->InsertCoin(out, CUnspentCoin(CTxOut(value, script), height, coinbase), false);
        // Putting the same outpoint twice replaces the model's coin, and the map keeps one entry
        // for each output index.
        model[Stored(out.hash)][out.n] = {Bytes(script.begin(), script.end()), static_cast<uint64_t>(value), height,
                                          coinbase};
    }
    ModelSet model;
};

// The values sit on both sides of each change of length: 127 and 128 for one and two bytes, 16511
// and 16512 for two and three. The model has to be right by itself before it can judge the node.
TEST(VarIntModel, KnownEncodings)
{
    const std::pair<uint64_t, std::string> cases[] = {
        {0, "00"}, {127, "7f"}, {128, "8000"}, {255, "807f"}, {16511, "ff7f"}, {16512, "808000"}};
    for (const auto& [n, hex] : cases) {
        Bytes b;
        PutVarInt(b, n);
        std::string got;
        for (unsigned char c : b) got += "0123456789abcdef"[c >> 4], got += "0123456789abcdef"[c & 15];
        EXPECT_EQ(got, hex) << n;
    }
}

TEST_F(UtxoRpcTest, SetInfoOfAnEmptySetHashesTheBlockAlone)
{
    const UniValue info = Call("gettxoutsetinfo", {});
    EXPECT_EQ(info.getKeys(), (std::vector<std::string>{"height", "bestblock", "transactions", "txouts", "bogosize",
                                                         "hash_serialized_2", "disk_size", "total_amount"}));
    EXPECT_EQ(info["height"].get_int(), 0);
    EXPECT_EQ(info["bestblock"].get_str(), Genesis()->GetBlockHash().HexText());
    EXPECT_EQ(info["transactions"].get_int(), 0);
    EXPECT_EQ(info["txouts"].get_int(), 0);
    EXPECT_EQ(info["bogosize"].get_int(), 0);
    // Comparing the written text, and not a number, also pins the eight decimals.
    EXPECT_EQ(info["total_amount"].write(), "0.00000000");
    // With no coins the model hashes only the 32 bytes of the block hash; the closing zero belongs
    // to a transaction, so none is written.
    EXPECT_EQ(info["hash_serialized_2"].get_str(), ModelHash(Genesis()->GetBlockHash(), {}));
}

TEST_F(UtxoRpcTest, SetInfoHashMatchesTheModel)
{
    // The blocks set the height and best block of the answer but add no coins: the counts below
    // cover just the four outputs put in by hand.
    CBlockIndex* tip = Extend(Tip(), 3);
    // Ids chosen so their stored order differs from their text order, with
    // gaps in the output indexes, a coinbase, a 200-byte script (compact size
    // still one byte) and a 300-byte one (three bytes), and a large height.
    const uint256 a = uint256S("01000000000000000000000000000000000000000000000000000000000000ff");
    const uint256 b = uint256S("ff00000000000000000000000000000000000000000000000000000000000001");
    CScript p2pkh;
    p2pkh << OP_DUP << OP_HASH160;
    p2pkh.PushData(std::vector<unsigned char>(20, 7));
    p2pkh << OP_EQUALVERIFY << OP_CHECKSIG;
    Put(COutPoint(a, 0), 50 * COIN, p2pkh, 2, true);
    Put(COutPoint(a, 5), 1, CScript::FromPushData(Bytes(200, 1)), 2, true);
    // The coins claim height 70000 while the tip is at 3. The height only feeds the hash, where
    // 140000 needs a three-byte VarInt.
    Put(COutPoint(b, 1), 123456789, CScript::FromPushData(Bytes(300, 2)), 70000, false);
    // Index 300 is written as 301, past the one-byte VarInt limit of 127, and the zero amount
    // covers the smallest value.
    Put(COutPoint(b, 300), 0, rawtx_test::AnyoneScript(), 70000, false);

    const UniValue info = Call("gettxoutsetinfo", {});
    EXPECT_EQ(info["height"].get_int(), 3);
    EXPECT_EQ(info["bestblock"].get_str(), tip->GetBlockHash().HexText());
    EXPECT_EQ(info["transactions"].get_int(), 2);
    EXPECT_EQ(info["txouts"].get_int(), 4);
    uint64_t bogo = 0;
    for (const auto& [id, outs] : model)
        for (const auto& [n, c] : outs) bogo += 50 + c.script.size();
    EXPECT_EQ(static_cast<uint64_t>(info["bogosize"].get_int64()), bogo);
    // 50 coins plus 1 plus 123456789 plus 0 of the smallest units.
    EXPECT_EQ(info["total_amount"].write(), "51.23456790");
    EXPECT_EQ(info["hash_serialized_2"].get_str(), ModelHash(tip->GetBlockHash(), model));
}

TEST_F(UtxoRpcTest, TxOutSeesPoolAndChain)
{
    Extend(Tip(), 4); // tip height 4
    const COutPoint confirmed = Fund(2 * COIN, rawtx_test::AnyoneScript(), true, 2);
    UniValue out = Call("gettxout", {confirmed.hash.HexText(), 0});
    EXPECT_EQ(out.getKeys(), (std::vector<std::string>{"bestblock", "confirmations", "value", "scriptPubKey", "coinbase"}));
    EXPECT_EQ(out["bestblock"].get_str(), Tip()->GetBlockHash().HexText());
    // The tip counts as a confirmation too: 4 - 2 + 1 = 3.
    EXPECT_EQ(out["confirmations"].get_int(), 3);
    EXPECT_EQ(out["value"].write(), "2.00000000");
    EXPECT_TRUE(out["coinbase"].get_bool());
    const CScript anyone = rawtx_test::AnyoneScript();
    EXPECT_EQ(out["scriptPubKey"]["hex"].get_str(), HexEncode(anyone.begin(), anyone.end()));

    // Spends a one-coin output into a single half-coin output, so index 0 exists in the pool and
    // index 1 does not.
    const CTransactionHandle tx = Spend({Fund(COIN)}, {COIN / 2});
    Accept(tx);
    const COutPoint spent = tx->vin[0].prevout;
    // Spent by a pool transaction: gone with the pool, still there without it.
    EXPECT_TRUE(Call("gettxout", {spent.hash.HexText(), 0}).isNull());
    EXPECT_TRUE(Call("gettxout", {spent.hash.HexText(), 0, true}).isNull());
    EXPECT_FALSE(Call("gettxout", {spent.hash.HexText(), 0, false}).isNull());
    // Created by a pool transaction: 0 confirmations, invisible without the pool.
    out = Call("gettxout", {tx->GetHash().HexText(), 0});
    EXPECT_EQ(out["confirmations"].get_int(), 0);
    EXPECT_EQ(out["value"].write(), "0.50000000");
    EXPECT_FALSE(out["coinbase"].get_bool());
    EXPECT_TRUE(Call("gettxout", {tx->GetHash().HexText(), 0, false}).isNull());
    EXPECT_TRUE(Call("gettxout", {tx->GetHash().HexText(), 1}).isNull());

    // A negative index is the unsigned 32-bit index it stands for.
    const uint256 far = uint256S("77");
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        // Converting -1 to an unsigned 32-bit index gives 0xffffffff, so the coin is stored there
        // for the query below to find.
        pcoinsTip->InsertCoin(COutPoint(far, 0xffffffffu), CUnspentCoin(CTxOut(5, rawtx_test::AnyoneScript()), 1, false),
                              false);
    }
    EXPECT_FALSE(Call("gettxout", {far.HexText(), -1}).isNull());
    // Hashes are read leniently: "0x" and missing leading digits.
    EXPECT_FALSE(Call("gettxout", {"0x77", -1}).isNull());
}

// Each row is one bad call with the code and message it must produce. Wrong argument counts and
// wrong types both answer -1; an unknown block answers -5. The row with 4294967296 is a whole
// number, but one past 32 bits, so it fails on range and not on type.
TEST_F(UtxoRpcTest, ArgumentErrors)
{
    struct Case {
        std::string method;
        std::vector<UniValue> args;
        int code;
        std::string message;
    };
    // Sixty-four hex digits parse as a hash, so the calls get past parsing and fail on the lookup.
    const std::string unknown(64, 'e');
    const std::vector<Case> cases = {
        {"gettxout", {unknown}, -1, "gettxout \"txid\" n ( include_mempool )\n"},
        {"gettxout", {unknown, 0, true, 1}, -1, "gettxout \"txid\" n ( include_mempool )\n"},
        {"gettxout", {1, 0}, -1, "JSON value is not a string as expected"},
        {"gettxout", {unknown, "0"}, -1, "JSON value is not an integer as expected"},
        {"gettxout", {unknown, 4294967296.0}, -1, "JSON integer out of range"},
        {"gettxout", {unknown, 0, "yes"}, -1, "JSON value is not a boolean as expected"},
        {"gettxoutsetinfo", {1}, -1, "gettxoutsetinfo\n"},
        {"verifychain", {1, 2, 3}, -1, "verifychain ( checklevel nblocks )\n"},
        {"verifychain", {"3"}, -1, "JSON value is not an integer as expected"},
        {"pruneblockchain", {}, -1, "pruneblockchain\n"},
        {"pruneblockchain", {10}, -1, "Cannot prune blocks because node is not in prune mode."},
        {"preciousblock", {unknown}, -5, "Block not found"},
        {"invalidateblock", {unknown}, -5, "Block not found"},
        {"reconsiderblock", {unknown}, -5, "Block not found"},
        {"invalidateblock", {}, -1, "invalidateblock \"blockhash\"\n"},
        {"reconsiderblock", {unknown, 1}, -1, "reconsiderblock \"blockhash\"\n"},
        {"preciousblock", {5}, -1, "JSON value is not a string as expected"},
    };
    for (const Case& c : cases) {
        const auto [code, message] = Fails(c.method, c.args);
        EXPECT_EQ(code, c.code) << c.method << " " << message;
        // Only the start is compared, because the usage rows list just the first line of a longer
        // help text.
        EXPECT_EQ(message.substr(0, c.message.size()), c.message) << c.method << ": " << message;
    }
}

TEST(PruneHeightLimit, KeepsTheLast288BlocksAndNeverWraps)
{
    // The limit is the lower of the request and the chain height less 288, but never below 0. At
    // height 1100 the ceiling is 812, so 500 stays and 1000 is cut; at 289 the ceiling is 1.
    const struct {
        int64_t requested, chainHeight, expected;
    } cases[] = {
        {5, 10, 0},        // short chain: nothing, not a wrapped height
        {0, 0, 0},
        {100, 287, 0},
        {100, 288, 0},
        {100, 289, 1},
        {500, 1100, 500},
        {1000, 1100, 812},
        {1100, 1100, 812},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PruneHeightLimit(c.requested, c.chainHeight), c.expected) << c.requested << "/" << c.chainHeight;
    }
}

TEST_F(UtxoRpcTest, PruneChecksHeightsAndTimes)
{
    // Without this flag the command stops at the prune mode error that ArgumentErrors expects, and
    // none of the height checks would be reached.
    fPruneMode = true;
    Extend(Tip(), 10);
    EXPECT_EQ(Fails("pruneblockchain", {5}), std::make_pair(-1, std::string("Blockchain is too short for pruning.")));
    Extend(Tip(), 1090); // height 1100
    // The tip is at 1100, so 1101 is the first height too far. 1000000000 is still read as a
    // height, while 2000000000 is read as a time later than the blocks here.
    const struct {
        int arg;
        int code;
        std::string message;
    } errors[] = {
        {-1, -8, "Negative block height."},
        {1101, -8, "Blockchain is shorter than the attempted prune height."},
        {1000000000, -8, "Blockchain is shorter than the attempted prune height."}, // a height
        {2000000000, -8, "Could not find block with at least the specified timestamp."},
    };
    for (const auto& e : errors) EXPECT_EQ(Fails("pruneblockchain", {e.arg}), std::make_pair(e.code, e.message)) << e.arg;

    EXPECT_EQ(Call("pruneblockchain", {500}).get_int(), 500);
    // The note about staying clear of the tip is logged under the Rpc category, so that bit has to
    // be on for the call that gets cut to 812. It is cleared right after.
    g_logCategoryMask |= static_cast<uint32_t>(LogCategory::Rpc);
    EXPECT_EQ(Call("pruneblockchain", {1000}).get_int(), 812);
    g_logCategoryMask &= ~static_cast<uint32_t>(LogCategory::Rpc);
    EXPECT_NE(Log().find("Attempt to prune blocks close to the tip.  Retaining the minimum number of blocks."),
              std::string::npos);
    // Above 1000000000 a time: every block is later than this one, so the first.
    EXPECT_EQ(Call("pruneblockchain", {1000000001}).get_int(), 0);
    // Two hours before a block's time still finds it.
    const int64_t t = chainActive.AtHeight(600)->GetBlockTimeMax();
    // The command takes 7200 seconds off the time it is given, so this looks for t itself. Height
    // 600 lies below the ceiling of 812 and comes back uncut.
    EXPECT_EQ(Call("pruneblockchain", {static_cast<int>(t + 7200)}).get_int(), 600);
}

// Blocks here go through ProcessNewBlock, so the chain commands have really connected blocks to
// take off and put back.
class ChainManagementTest : public RawTxFixture
{
protected:
    // Returns the index entry of the new block even when it does not become the tip, which is what
    // the fork below relies on.
    CBlockIndex* Mine(const CBlockIndex* parent)
    {
        const auto block = std::make_shared<const CBlock>(MakeBlock(parent));
        EXPECT_TRUE(ProcessNewBlock(Params(), block, true, nullptr));
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return LookupBlockIndex(block->GetHash());
    }
    int Height()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.Height();
    }
};

TEST_F(ChainManagementTest, InvalidateReconsiderAndPrecious)
{
    // Genesis sits at position 0, so main[i] is the block at height i.
    std::vector<CBlockIndex*> main{Genesis()};
    for (int i = 0; i < 5; ++i) main.push_back(Mine(main.back()));
    ASSERT_EQ(Height(), 5);

    // Blocks 4 and 5 build on block 3 and leave the active chain with it, so the tip drops to 2.
    EXPECT_TRUE(Call("invalidateblock", {main[3]->GetBlockHash().HexText()}).isNull());
    EXPECT_EQ(Height(), 2);
    EXPECT_EQ(Tip(), main[2]);
    // Clearing block 3 is enough to bring its descendants back as well.
    EXPECT_TRUE(Call("reconsiderblock", {main[3]->GetBlockHash().HexText()}).isNull());
    EXPECT_EQ(Height(), 5);
    EXPECT_EQ(Tip(), main[5]);

    // A fork of equal work: the first seen stays until the other is made precious.
    CBlockIndex* fork = Mine(main[4]);
    EXPECT_EQ(Tip(), main[5]);
    EXPECT_TRUE(Call("preciousblock", {fork->GetBlockHash().HexText()}).isNull());
    EXPECT_EQ(Tip(), fork);
    // The preference can be moved back: the latest call decides between blocks of equal work.
    EXPECT_TRUE(Call("preciousblock", {main[5]->GetBlockHash().HexText()}).isNull());
    EXPECT_EQ(Tip(), main[5]);

    EXPECT_TRUE(Call("verifychain", {1, 0}).get_bool());
    EXPECT_TRUE(Call("verifychain", {}).get_bool());
}

TEST_F(ChainManagementTest, VerifyChainDefaultsComeFromOptionsAtCallTime)
{
    // Both options are changed before the help is requested, so the text can only show 1 and 7 if
    // it is built at call time.
    g_argStore.OverrideArg("-checklevel", "1");
    g_argStore.OverrideArg("-checkblocks", "7");
    JSONRPCRequest req;
    req.params = UniValue(UniValue::VARR);
    // A help request makes the command throw its help text as a runtime_error; returning normally
    // is the failure.
    req.helpRequested = true;
    try {
        verifychain(req);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("default=1)"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("default=7,"), std::string::npos);
    }
}

} // namespace
