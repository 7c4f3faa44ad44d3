// The CryptoNote-style block template and the submission of solved blobs.
#include "chain_rpc_fixture.h"

#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <consensus/address_text.h>
#include <consensus/chainparams.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <net/connman.h>
#include <primitives/core_io.h>
#include <primitives/streams.h>
#include <script/pubkey.h>
#include <script/standard.h>
#include <util/strencodings.h>
#include <util/version.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using chain_rpc_test::ChainRpcFixture;

CTxDestination DestFrom(unsigned char fill)
{
    Blob160 b;
    for (size_t i = 0; i < 20; ++i) b.begin()[i] = fill;
    return CKeyID(b);
}

std::string Bytes(const std::string& hex)
{
    const std::vector<unsigned char> v = DecodeHexString(hex);
    return std::string(v.begin(), v.end());
}

std::string Hex(const std::string& bytes) { return HexEncode(bytes.begin(), bytes.end()); }

class MiningTemplateTest : public ChainRpcFixture
{
protected:
    void SetUp() override
    {
        ChainRpcFixture::SetUp();
        // A few connected blocks, so the template builds on a real tip.
        for (int i = 0; i < 3; ++i) ASSERT_NE(Mine(Tip()), nullptr);
    }

    UniValue Template(int reserve, const CTxDestination& dest)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return BuildCryptoNoteTemplate(reserve, BuildDestinationScript(dest));
    }

    cryptonote::block ParseBlob(const std::string& hex)
    {
        cryptonote::block b;
        EXPECT_TRUE(cryptonote::parse_and_validate_block_from_blob(Bytes(hex), b));
        return b;
    }

    // The blob with nonces tried from `start` until the rebuilt node block's
    // proof of work meets (or, with fail, misses) its target.
    std::string Solve(const std::string& hex, bool fail = false, uint32_t start = 0)
    {
        cryptonote::block b = ParseBlob(hex);
        for (uint32_t nonce = start;; ++nonce) {
            b.nonce = nonce;
            b.invalidate_hashes();
            const std::string candidate = Hex(CryptoNoteBlockBlob(b));
            CBlock block;
            const SubmittedBlockRead read = ReadSubmittedBlock(candidate, block);
            EXPECT_EQ(read.code, 0) << read.message;
            if (read.code != 0) return candidate;
            if (HashMeetsTarget(block.GetPoWHash(), block.nBits, Consensus()) != fail) return candidate;
        }
    }

    // The blob with the carried node block's bytes changed by edit.
    std::string EditCarried(const std::string& hex, const std::function<void(std::string&)>& edit)
    {
        cryptonote::block b = ParseBlob(hex);
        cryptonote::blobdata carried;
        EXPECT_TRUE(GetYeltBlockFromExtra(b.miner_tx.extra, carried));
        edit(carried);
        EXPECT_TRUE(cryptonote::remove_field_from_tx_extra(b.miner_tx.extra, typeid(cryptonote::tx_extra_yelt_block)));
        cryptonote::tx_extra_yelt_block field;
        field.blob = carried;
        EXPECT_TRUE(cryptonote::append_yelt_block_to_extra(b.miner_tx.extra, field));
        b.miner_tx.invalidate_hashes();
        b.invalidate_hashes();
        return Hex(CryptoNoteBlockBlob(b));
    }
};

TEST_F(MiningTemplateTest, BlobLayoutAndFields)
{
    for (int reserve : {1, 8, 16}) {
        const UniValue t = Template(reserve, DestFrom(1));
        EXPECT_EQ(t.getKeys(), (std::vector<std::string>{"blocktemplate_blob", "difficulty", "height", "prev_hash",
                                                          "reserved_offset", "rules", "vbavailable"}));
        const std::string blob = Bytes(t["blocktemplate_blob"].get_str());
        // Below the RandomX height: major version 10, no seed hashes.
        EXPECT_EQ(static_cast<unsigned char>(blob[0]), 10);
        const size_t offset = static_cast<size_t>(t["reserved_offset"].get_int64());
        ASSERT_LE(offset + reserve, blob.size());
        EXPECT_EQ(static_cast<unsigned char>(blob[offset - 2]), 0x02); // the extra-nonce tag
        EXPECT_EQ(static_cast<unsigned char>(blob[offset - 1]), reserve); // its length
        EXPECT_EQ(blob.substr(offset, reserve), std::string(reserve, '\0'));

        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(t["height"].get_int(), chainActive.Height() + 1);
        EXPECT_EQ(t["prev_hash"].get_str(), chainActive.Tip()->GetBlockHash().HexText());
        EXPECT_EQ(t["difficulty"].get_real(), static_cast<double>(CompactBitsToWholeDifficulty(chainActive.Tip()->nBits)));

        // The blob's previous id is the link hash of the carried block.
        const cryptonote::block b = ParseBlob(t["blocktemplate_blob"].get_str());
        cryptonote::blobdata carried;
        ASSERT_TRUE(GetYeltBlockFromExtra(b.miner_tx.extra, carried));
        CDataStream ss(carried.data(), carried.data() + carried.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CBlock inner;
        ss >> inner;
        EXPECT_EQ(std::memcmp(b.prev_hash.data, inner.GetLinkHash().begin(), 32), 0);
        EXPECT_EQ(inner.hashPrevBlock, chainActive.Tip()->GetBlockHash());
        EXPECT_EQ(b.timestamp, inner.nTime);
    }
}

TEST_F(MiningTemplateTest, EveryCallHasItsOwnTransactionKey)
{
    const std::string a = Template(8, DestFrom(1))["blocktemplate_blob"].get_str();
    const std::string b = Template(8, DestFrom(1))["blocktemplate_blob"].get_str();
    EXPECT_NE(a, b);
}

// A second caller with another address must never get a template whose
// coinbase pays the first caller.
TEST_F(MiningTemplateTest, CachedTemplateFollowsThePayoutScript)
{
    for (unsigned char fill : {1, 2, 1}) {
        const std::string hex = Template(4, DestFrom(fill))["blocktemplate_blob"].get_str();
        CBlock block;
        ASSERT_EQ(ReadSubmittedBlock(hex, block).code, 0);
        EXPECT_EQ(block.vtx[0]->vout[0].scriptPubKey, BuildDestinationScript(DestFrom(fill)));
    }
}

// A built block that fails its validity check answers with the builder's
// reason (and logs it), not as if memory had run out.
TEST_F(MiningTemplateTest, TemplateFailingItsCheckAnswersWithTheReason)
{
    // A pool entry spending a coin nobody has: the block including it fails.
    CMutableTransaction m;
    m.nVersion = 2;
    m.vin.emplace_back(COutPoint(uint256S("0badc0"), 7));
    m.vout.emplace_back(COIN, CScript() << OP_1);
    const CTransactionHandle tx = MakeTransactionHandle(std::move(m));
    ASSERT_TRUE(mempool.AddEntryCollectingAncestors(
        tx->GetHash(), CMemPoolEntry(tx, 100000, 0, 1, false, 1, EntryLockPoints())));
    try {
        Template(8, DestFrom(1));
        ADD_FAILURE() << "a template was made";
    } catch (const UniValue& e) {
        EXPECT_EQ(e["code"].get_int(), -1);
        const std::string message = e["message"].get_str();
        EXPECT_EQ(message.rfind("CreateNewBlock: TestBlockValidity failed: bad-txns-inputs-missingorspent", 0), 0u)
            << message;
        EXPECT_NE(Log().find(message), std::string::npos);
    }
}

TEST_F(MiningTemplateTest, ArgumentAndStateErrors)
{
    const std::string address = FormatAddressForNetwork(DestFrom(3), GetGlobalChainParams());
    struct Case {
        std::vector<UniValue> args;
        int code;
        bool cryptoNote;
        std::string message; // a prefix
    };
    const Case cases[] = {
        {{0, address}, -1, true, "Invalid reserve_size"},
        {{17, address}, -1, true, "Invalid reserve_size"},
        {{-1, address}, -1, true, "Invalid reserve_size"},
        {{"8", address}, -1, true, "reserve_size must be an integer"},
        {{1.5, address}, -1, false, "JSON integer out of range"},
        {{8, 5}, -1, true, "Invalid wallet address, string expected"},
        {{8, "nope"}, -1, true, "Invalid wallet address"},
        {{8}, -1, false, "getblocktemplate reserve_size"},
        {{8, address, 1}, -1, false, "getblocktemplate reserve_size"},
        // Without a connection manager: a clear error, never a crash.
        {{8, address}, -31, false, "Error: Peer-to-peer functionality missing or disabled"},
    };
    for (const Case& c : cases) {
        const Failure f = Fails("getblocktemplate", c.args);
        EXPECT_EQ(f.code, c.code) << c.message;
        EXPECT_EQ(f.cryptoNote, c.cryptoNote) << c.message;
        EXPECT_EQ(f.message.substr(0, c.message.size()), c.message);
    }

    g_connman = std::make_unique<CConnman>(1, 2);
    const Failure f = Fails("getblocktemplate", {8, address});
    g_connman.reset();
    EXPECT_EQ(f.code, -9);
    EXPECT_TRUE(f.cryptoNote);
    EXPECT_EQ(f.message, "Yeltcoin is not connected!");
}

TEST_F(MiningTemplateTest, SolvedBlobIsAcceptedOnceThenDuplicate)
{
    const std::string solved = Solve(Template(8, DestFrom(4))["blocktemplate_blob"].get_str());
    int before;
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        before = chainActive.Height();
    }
    const UniValue ok = Call("submitblock", {solved});
    EXPECT_EQ(ok["status"].get_str(), "OK");
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        EXPECT_EQ(chainActive.Height(), before + 1);
        EXPECT_EQ(chainActive.Tip()->cnHeader.num_txes, 1u);
    }
    const Failure again = Fails("submitblock", {solved});
    EXPECT_EQ(again.code, -7);
    EXPECT_TRUE(again.cryptoNote);
    EXPECT_EQ(again.message, "duplicate");
}

TEST_F(MiningTemplateTest, BadProofOfWorkIsRejectedWithTheReason)
{
    const std::string failing = Solve(Template(8, DestFrom(5))["blocktemplate_blob"].get_str(), true);
    const Failure f = Fails("submitblock", {failing});
    EXPECT_EQ(f.code, -7);
    EXPECT_TRUE(f.cryptoNote);
    EXPECT_EQ(f.message, "high-hash");
}

TEST_F(MiningTemplateTest, UnreadableBlobs)
{
    const std::string good = Template(8, DestFrom(6))["blocktemplate_blob"].get_str();
    cryptonote::block noField = ParseBlob(good);
    ASSERT_TRUE(cryptonote::remove_field_from_tx_extra(noField.miner_tx.extra, typeid(cryptonote::tx_extra_yelt_block)));
    noField.miner_tx.invalidate_hashes();
    noField.invalidate_hashes();

    struct Case {
        std::string hex;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {"", -6, "Wrong block blob"},
        {"0", -6, "Wrong block blob"},
        {"zz", -6, "Wrong block blob"},
        {"-1", -6, "Wrong block blob"},
        {good.substr(0, good.size() - 2), -6, "Wrong block blob"},
        {Hex(CryptoNoteBlockBlob(noField)), -6, "Could not get Yeltcoin block"},
        {EditCarried(good, [](std::string& c) { c.resize(50); }), -6, "Failed to deserialize yelt block"},
        {EditCarried(good, [](std::string& c) { c.resize(c.size() - 5); }), -6, "Failed to deserialize yelt block"},
        // The time inside the node block changed: its link hash no longer
        // matches the blob's previous id.
        {EditCarried(good, [](std::string& c) { c[68] = static_cast<char>(c[68] ^ 1); }), -1,
         "Yeltcoin block hash does not match cryptnote hash"},
    };
    for (const Case& c : cases) {
        CBlock block;
        const SubmittedBlockRead read = ReadSubmittedBlock(c.hex, block);
        EXPECT_EQ(read.code, c.code) << c.message;
        EXPECT_EQ(read.message, c.message);
        const Failure f = Fails("submitblock", {c.hex});
        EXPECT_EQ(f.code, c.code);
        EXPECT_TRUE(f.cryptoNote);
        EXPECT_EQ(f.message, c.message);
    }
    EXPECT_EQ(Fails("submitblock", {good, 1}).message.rfind("submitblock \"hexdata\"\n", 0), 0u);
}

TEST_F(MiningTemplateTest, CarriedBlockWithoutCoinbase)
{
    const std::string good = Template(8, DestFrom(7))["blocktemplate_blob"].get_str();
    // Replace the carried transactions by one that is no coinbase.
    const std::string hex = EditCarried(good, [](std::string& c) {
        CDataStream in(c.data(), c.data() + c.size(), SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        CBlock block;
        in >> block;
        block.vtx = {chain_test::MakeSpend(9)};
        CDataStream out(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
        out << block;
        c.assign(out.begin(), out.end());
    });
    CBlock block;
    const SubmittedBlockRead read = ReadSubmittedBlock(hex, block);
    EXPECT_EQ(read.code, -6);
    EXPECT_EQ(read.message, "Block does not start with a coinbase");
}

TEST_F(MiningTemplateTest, OriginalSubmission)
{
    const std::string solved = Solve(Template(8, DestFrom(8))["blocktemplate_blob"].get_str());
    CBlock block;
    ASSERT_EQ(ReadSubmittedBlock(solved, block).code, 0);
    CDataStream ss(SER_TYPE_NETWORK, PEER_PROTOCOL_VERSION);
    ss << block;
    const std::string hex = HexEncode(ss.begin(), ss.end());
    EXPECT_TRUE(Call("submitblock_original", {hex, "ignored"}).isNull());
    EXPECT_EQ(Call("submitblock_original", {hex}).get_str(), "duplicate");

    Failure f = Fails("submitblock_original", {"00"});
    EXPECT_EQ(f.code, -22);
    EXPECT_EQ(f.message, "Block decode failed");
    EXPECT_FALSE(f.cryptoNote);
}

TEST(RandomXSeedHeightsTest, SeedAndNextSeed)
{
    struct Case {
        uint64_t height, seed, next;
    };
    const Case cases[] = {{2048, 0, 0}, {2049, 0, 2048}, {2112, 0, 2048},
                          {2113, 2048, 2048}, {4160, 2048, 4096}, {4161, 4096, 4096}};
    for (const Case& c : cases) {
        uint64_t seed = 99, next = 99;
        GetRandomXSeedHeights(c.height, seed, next);
        EXPECT_EQ(seed, c.seed) << c.height;
        EXPECT_EQ(next, c.next) << c.height;
    }
}

} // namespace

namespace {

// Templates at RandomX heights: major version 12 and the seed hashes of the
// active chain, on regtest with the RandomX height moved down to 2.
class MiningTemplateRandomXTest : public ChainRpcFixture
{
protected:
    void SetUp() override
    {
        ChainRpcFixture::SetUp();
        UseParams(std::make_unique<chain_test::LowRandomXParams>(2));
    }
    UniValue Template()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return BuildCryptoNoteTemplate(4, BuildDestinationScript(DestFrom(1)), Params());
    }
    std::string HashAt(int height)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_main);
        return chainActive.AtHeight(height)->GetBlockHash().HexText();
    }
};

TEST_F(MiningTemplateRandomXTest, MajorVersionAndSeedHashes)
{
    // Height 1: still CryptoNight, no seed keys.
    UniValue t = Template();
    EXPECT_EQ(static_cast<unsigned char>(Bytes(t["blocktemplate_blob"].get_str())[0]), 10);
    EXPECT_FALSE(t.exists("seed_hash"));

    Extend(Tip(), 1); // the template is for height 2, the first RandomX height
    t = Template();
    EXPECT_EQ(static_cast<unsigned char>(Bytes(t["blocktemplate_blob"].get_str())[0]), 12);
    EXPECT_EQ(t.getKeys(), (std::vector<std::string>{"blocktemplate_blob", "difficulty", "height", "prev_hash",
                                                      "reserved_offset", "seed_hash", "next_seed_hash", "rules",
                                                      "vbavailable"}));
    EXPECT_EQ(t["seed_hash"].get_str(), HashAt(0));
    EXPECT_EQ(t["next_seed_hash"].get_str(), HashAt(0));

    // Height 2049: the next epoch's key (height 2048) is announced ahead.
    Extend(Tip(), 2047);
    t = Template();
    ASSERT_EQ(t["height"].get_int(), 2049);
    EXPECT_EQ(t["seed_hash"].get_str(), HashAt(0));
    EXPECT_EQ(t["next_seed_hash"].get_str(), HashAt(2048));

    // Height 2113: the key itself moves to block 2048.
    Extend(Tip(), 64);
    t = Template();
    ASSERT_EQ(t["height"].get_int(), 2113);
    EXPECT_EQ(t["seed_hash"].get_str(), HashAt(2048));
    EXPECT_EQ(t["next_seed_hash"].get_str(), HashAt(2048));
}

} // namespace
