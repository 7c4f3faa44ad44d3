// The block and header renderings and the difficulty of compact bits.
#include "chain_rpc_fixture.h"

#include <rpcnode/blockjson.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <consensus/validation.h>
#include <primitives/block.h>
#include <storage/blockstore.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;

// Checks the JSON renderings of headers and blocks, and the difficulty derived from compact bits,
// by calling the functions directly instead of going through commands. The difficulty tests need
// just a bare index entry, and compare with fixed values and a separate model. The rendering tests
// build blocks through the fixture, read them back from disk and render them under cs_main, since
// confirmations and the link to the next block depend on the active chain. One test renders
// without the lock, from facts copied earlier.
std::vector<std::string> KeysOf(const UniValue& obj) { return obj.getKeys(); }

// An independent model of the difficulty: the target of the minimum
// difficulty (mantissa 0xffff at exponent 0x21) divided by the target of the
// bits, both as long doubles.
long double ModelDifficulty(uint32_t bits)
{
    auto target = [](uint32_t b) {
        const int exponent = static_cast<int>(b >> 24);
        // The top byte counts the target's bytes and the low three bytes are its leading digits,
        // so the mantissa is scaled by 256^(exponent - 3). At exponent 3 the target is the
        // mantissa itself.
        return static_cast<long double>(b & 0xffffff) * std::pow(256.0L, exponent - 3);
    };
    return target(0x2100ffff) / target(bits);
}

TEST(BlockDifficultyTest, KnownBitsAndModel)
{
    struct Case {
        uint32_t bits;
        double expected;
    };
    // For 0x1f0ffff0 the exponent is two below 0x21, which gives 256^2 = 65536, and the mantissa
    // is 16 times 0xffff, so the result is 65536 / 16 = 4096. The last row has a target above that
    // of the minimum difficulty, so its value falls below 1.
    const Case cases[] = {
        {0x2100ffff, 1.0},
        {0x1f0ffff0, 4096.0},
        {0x207fffff, 1.9999697208368445},
        {0x1d00ffff, 4294967296.0},
        {0x2200ffff, 1.0 / 256},
    };
    for (const Case& c : cases) {
        CBlockIndex entry;
        entry.nBits = c.bits;
        EXPECT_DOUBLE_EQ(BlockDifficulty(&entry), c.expected) << std::hex << c.bits;
    }
    // The exponents lie on both sides of 0x21, so scaling up and scaling down are both covered.
    for (uint32_t bits : {0x1b0404cbu, 0x1c00800eu, 0x207fffffu, 0x1e0fffffu, 0x2301ffffu, 0x03123456u}) {
        CBlockIndex entry;
        entry.nBits = bits;
        const long double model = ModelDifficulty(bits);
        // The values differ by many orders of magnitude, so the ratio is compared with 1, which
        // keeps the tolerance relative.
        EXPECT_NEAR(BlockDifficulty(&entry) / model, 1.0L, 1e-12) << std::hex << bits;
    }
}

TEST(BlockDifficultyTest, EmptyChainAndTipDefault)
{
    CIndexChain empty;
    // With neither an entry nor a tip to read bits from, the result is the minimum difficulty.
    EXPECT_EQ(BlockDifficulty(empty, nullptr), 1.0);

    CBlockIndex genesis;
    genesis.nBits = 0x1f0ffff0;
    CIndexChain chain;
    chain.AssignTip(&genesis);
    // A null entry means the chain's tip, here genesis with the bits worked out as 4096 above.
    EXPECT_EQ(BlockDifficulty(chain, nullptr), 4096.0);
}

class BlockJsonTest : public ChainRpcFixture
{
protected:
    CBlock ReadBack(const CBlockIndex* entry)
    {
        CBlock block;
        // This check does not stop the test, so on a failed read the caller goes on with a default
        // block.
        EXPECT_TRUE(ReadBlockFromDisk(block, entry, Consensus()));
        return block;
    }
};

TEST_F(BlockJsonTest, HeaderObjectKeysAndLinks)
{
    CBlockIndex* tip = Extend(Tip(), 3);
    std::lock_guard<std::recursive_mutex> lock(cs_main);

    const UniValue genesis = BlockHeaderToJson(Genesis());
    // The first block has no previousblockhash key and the tip has no nextblockhash key: a missing
    // link is left out, not shown as null.
    EXPECT_EQ(KeysOf(genesis), (std::vector<std::string>{"hash", "confirmations", "height", "version", "versionHex",
                                                          "merkleroot", "time", "mediantime", "nonce", "hashOVC",
                                                          "bits", "difficulty", "chainwork", "nTx",
                                                          "nextblockhash"}));
    // Confirmations include the block itself: 3 - 0 + 1 = 4 for genesis, and 1 for the tip.
    EXPECT_EQ(genesis["confirmations"].get_int(), 4);
    EXPECT_EQ(genesis["nextblockhash"].get_str(), chainActive.AtHeight(1)->GetBlockHash().HexText());

    const UniValue top = BlockHeaderToJson(tip);
    EXPECT_EQ(top["confirmations"].get_int(), 1);
    EXPECT_FALSE(top.exists("nextblockhash"));
    EXPECT_EQ(top["previousblockhash"].get_str(), tip->pprev->GetBlockHash().HexText());
    EXPECT_EQ(top["nonce"].get_int64(), 3); // the height word
    EXPECT_EQ(top["versionHex"].get_str(), "20000000");
    EXPECT_EQ(top["hash"].get_str(), tip->GetBlockHash().HexText());
    // The chain work is padded to its full 32 bytes, giving 64 hex digits however small the number
    // is.
    EXPECT_EQ(top["chainwork"].get_str().size(), 64u);
    EXPECT_EQ(top["nTx"].get_int(), 1);
}

TEST_F(BlockJsonTest, SideBranchAndHeaderOnlyEntriesAreUnconfirmed)
{
    Extend(Tip(), 3);
    CBlockIndex* side = AddBlock(chainActive.AtHeight(1)); // a second block at height 2
    CValidationState state;
    // This header builds on the active tip, but without its block it does not join the active
    // chain.
    CBlockIndex* headerOnly = AcceptHeader(MakeHeaders(Tip(), 1)[0], state);
    ASSERT_NE(headerOnly, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    ASSERT_FALSE(chainActive.Includes(side));

    for (const CBlockIndex* entry : {static_cast<const CBlockIndex*>(side), static_cast<const CBlockIndex*>(headerOnly)}) {
        const UniValue obj = BlockHeaderToJson(entry);
        // The value -1 marks an entry outside the active chain, whatever its height. The previous
        // link comes from the entry itself and is still shown.
        EXPECT_EQ(obj["confirmations"].get_int(), -1);
        EXPECT_FALSE(obj.exists("nextblockhash"));
        EXPECT_TRUE(obj.exists("previousblockhash"));
    }
    // The transaction count is known once the block arrives, so a bare header reports 0.
    EXPECT_EQ(BlockHeaderToJson(headerOnly)["nTx"].get_int(), 0);
}

// The commands render after releasing cs_main, so the facts must be a copy
// of the chain as it was when they were read, not a view of the entry.
TEST_F(BlockJsonTest, FactsKeepTheChainAsItWasWhenRead)
{
    CBlockIndex* tip = Extend(Tip(), 2);
    BlockIndexFacts before;
    UniValue headerBefore, blockBefore;
    const CBlock block = ReadBack(tip);
    {
        // The facts and both reference renderings are taken under one lock, so they describe the
        // same moment.
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        before = ReadBlockIndexFacts(tip);
        headerBefore = BlockHeaderToJson(tip);
        blockBefore = BlockToJson(block, tip, true);
    }
    // A new block on top changes what the live entry would give: its confirmations go from 1 to 2,
    // and it gains a next block.
    CBlockIndex* next = Extend(tip, 1);
    ASSERT_EQ(next->pprev, tip);

    // Rendered later, the copy still shows the tip it was.
    EXPECT_EQ(BlockHeaderToJson(before).write(), headerBefore.write());
    EXPECT_EQ(BlockToJson(block, before, true).write(), blockBefore.write());
    EXPECT_EQ(before.confirmations, 1);
    EXPECT_FALSE(before.next.has_value());

    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const BlockIndexFacts after = ReadBlockIndexFacts(tip);
    EXPECT_EQ(after.confirmations, 2);
    ASSERT_TRUE(after.next.has_value());
    EXPECT_EQ(*after.next, next->GetBlockHash());
    EXPECT_EQ(BlockHeaderToJson(after)["nextblockhash"].get_str(), next->GetBlockHash().HexText());
}

TEST_F(BlockJsonTest, NegativeVersionShowsTwosComplement)
{
    chain_test::BlockSpec spec;
    spec.version = -2;
    CBlockIndex* entry = AddBlock(Tip(), spec);
    ASSERT_NE(entry, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    // The version is a signed 32-bit number shown as its bit pattern, so -2 becomes fffffffe
    // without a minus sign. The block rendering has to agree with the header rendering.
    EXPECT_EQ(BlockHeaderToJson(entry)["versionHex"].get_str(), "fffffffe");
    EXPECT_EQ(BlockToJson(ReadBack(entry), entry, false)["versionHex"].get_str(), "fffffffe");
}

TEST_F(BlockJsonTest, BlockObjectKeysSizesAndTransactions)
{
    chain_test::BlockSpec spec;
    spec.txs = {chain_test::MakeSpend(1), chain_test::MakeSpend(2)};
    CBlockIndex* entry = AddBlock(Tip(), spec);
    ASSERT_NE(entry, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlock block = ReadBack(entry);

    const UniValue ids = BlockToJson(block, entry, false);
    // The added block is the tip, so the list ends with previousblockhash and has no
    // nextblockhash.
    EXPECT_EQ(KeysOf(ids), (std::vector<std::string>{"hash", "confirmations", "strippedsize", "size", "weight",
                                                      "height", "version", "versionHex", "merkleroot", "tx", "time",
                                                      "mediantime", "hashOVC", "nonce", "bits", "difficulty",
                                                      "chainwork", "nTx", "previousblockhash"}));
    // The two spends come after the coinbase, which makes three ids in block order.
    ASSERT_EQ(ids["tx"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ids["tx"][i].get_str(), block.vtx[i]->GetHash().HexText());
    // No witness data: both sizes agree and weigh four times over.
    EXPECT_EQ(ids["size"].get_int64(), ids["strippedsize"].get_int64());
    // Weight is three times the stripped size plus the full size, which is four times the size
    // when the two are equal.
    EXPECT_EQ(ids["weight"].get_int64(), 4 * ids["size"].get_int64());
    // The size is that of the block's own wire form.
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    ss << block;
    EXPECT_EQ(static_cast<size_t>(ids["size"].get_int64()), ss.size());
    // The block object's nonce is the CryptoNote search nonce, not the height word.
    EXPECT_EQ(ids["nonce"].get_int64(), static_cast<int64_t>(block.cnHeader.nonce));

    const UniValue details = BlockToJson(block, entry, true);
    ASSERT_EQ(details["tx"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const UniValue& tx = details["tx"][i];
        EXPECT_EQ(tx["txid"].get_str(), block.vtx[i]->GetHash().HexText());
        EXPECT_TRUE(tx.exists("hex"));
        // The enclosing object already names the block, so the transactions do not repeat its
        // hash.
        EXPECT_FALSE(tx.exists("blockhash"));
    }
}

TEST_F(BlockJsonTest, WitnessDataCountsInSizeOnly)
{
    chain_test::BlockSpec spec;
    spec.witnessCommitment = true;
    // A single 32-byte item forms the coinbase's witness, and its length sets the size difference
    // checked below.
    spec.coinbaseWitness = std::vector<unsigned char>(32, 0);
    CBlockIndex* entry = AddBlock(Tip(), spec);
    ASSERT_NE(entry, nullptr);
    std::lock_guard<std::recursive_mutex> lock(cs_main);
    const CBlock block = ReadBack(entry);
    const UniValue obj = BlockToJson(block, entry, false);
    const int64_t stripped = obj["strippedsize"].get_int64();
    const int64_t full = obj["size"].get_int64();
    // One witness stack of one 32-byte item, plus the marker and flag bytes.
    EXPECT_EQ(full - stripped, 2 + 1 + 1 + 32);
    // Witness bytes weigh one unit each and the others four: the 36 extra bytes add 36 to the
    // weight, not 144.
    EXPECT_EQ(obj["weight"].get_int64(), 3 * stripped + full);
}

} // namespace
