#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_util.h"
#include "cn_utils/cryptonote_basic/synthetic_objects.h"

namespace {

using cn_test::Filled;
using cryptonote::transaction;
using yelt_test::FromHex;
using yelt_test::ToHex;

std::string Hex(const std::string& s)
{
    return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string Blob(const std::string& hex)
{
    const std::vector<uint8_t> v = FromHex(hex);
    return std::string(v.begin(), v.end());
}

// Reads a whole blob as a transaction: the read succeeds and nothing is left over.
bool ParseTransaction(const std::string& blob, transaction& tx)
{
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    return ReadTransaction(reader, tx) && StreamFullyConsumed(is);
}

bool ParseBlock(const std::string& blob, cryptonote::block& b)
{
    BlobInputStream is(blob);
    BinaryArchiveReader reader(is);
    return ReadBlock(reader, b) && StreamFullyConsumed(is);
}

std::string BlockBlob(const cryptonote::block& b, bool* ok)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    *ok = WriteBlock(writer, b);
    return os.str();
}

TEST(CnSerialization, DefaultTransactionIsFiveBytes)
{
    const transaction tx;
    cryptonote::blobdata blob;
    ASSERT_TRUE(SerializeTransaction(tx, blob));
    EXPECT_EQ(Hex(blob), "0100000000");
    EXPECT_EQ(GetTransactionBlobSize(tx), 5u);
    transaction back;
    back.version = 2;
    back.vin.push_back(cryptonote::txin_gen{1});
    ASSERT_TRUE(ParseTransaction(blob, back));
    EXPECT_EQ(back.version, 1u);
    EXPECT_TRUE(back.vin.empty() && back.vout.empty() && back.extra.empty());
    EXPECT_EQ(SerializeTransactionToString(back), blob);
}

TEST(CnSerialization, MinerTransactionExampleIs80Bytes)
{
    transaction tx;
    tx.version = 1;
    tx.unlock_time = 60;
    tx.vin.push_back(cryptonote::txin_gen{0});
    const crypto::public_key out_key = Filled<crypto::public_key>(0x10);
    const crypto::public_key tx_key = Filled<crypto::public_key>(0x80);
    tx.vout.push_back({17592186044415ULL, cryptonote::txout_to_key{out_key}});
    tx.extra.push_back(0x01);
    tx.extra.insert(tx.extra.end(), tx_key.data, tx_key.data + 32);

    cryptonote::blobdata blob;
    ASSERT_TRUE(SerializeTransaction(tx, blob));
    const std::string expected = "013c01ff0001" "ffffffffffff0302" + ToHex(out_key.data, 32) + "2101" +
                                 ToHex(tx_key.data, 32);
    EXPECT_EQ(Hex(blob), expected);
    EXPECT_EQ(blob.size(), 80u);

    transaction back;
    ASSERT_TRUE(ParseTransaction(blob, back));
    ASSERT_EQ(back.signatures.size(), 1u); // one empty list for the one input
    EXPECT_TRUE(back.signatures[0].empty());
    EXPECT_EQ(std::get<cryptonote::txout_to_key>(back.vout[0].target).key, out_key);
    EXPECT_EQ(back.vout[0].amount, 17592186044415ULL);
}

TEST(CnSerialization, ByteExactRoundTrips)
{
    const struct {
        const char* name;
        transaction tx;
    } cases[] = {
        {"v1 every input and output kind", cn_test::AllKindsV1()},
        {"v2 without inputs", cn_test::RingCt(0, 0, 0, 2)},
        {"v2 type 0", cn_test::RingCt(0, 2, 3, 2)},
        {"v2 type 1 full", cn_test::RingCt(1, 2, 3, 2)},
        {"v2 type 2 simple", cn_test::RingCt(2, 3, 4, 2)},
        {"v2 type 3 bulletproof", cn_test::RingCt(3, 2, 11, 3)},
        {"v2 type 4 compact", cn_test::RingCt(4, 1, 11, 2)},
        {"v2 type 4 sixteen outputs", cn_test::RingCt(4, 2, 2, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cryptonote::blobdata blob;
        ASSERT_TRUE(SerializeTransaction(c.tx, blob));
        transaction back;
        back.hash_valid = back.blob_size_valid = true;
        ASSERT_TRUE(ParseTransaction(blob, back));
        EXPECT_FALSE(back.hash_valid || back.blob_size_valid) << "a read clears the caches";
        cryptonote::blobdata again;
        ASSERT_TRUE(SerializeTransaction(back, again));
        EXPECT_EQ(Hex(again), Hex(blob));
        EXPECT_EQ(back.vin.size(), c.tx.vin.size());
        EXPECT_EQ(back.rct_signatures.type, c.tx.rct_signatures.type);
        EXPECT_EQ(back.rct_signatures.prunable.mgSignatures.size(), c.tx.rct_signatures.prunable.mgSignatures.size());
    }
}

TEST(CnSerialization, VersionTwoTails)
{
    // Without inputs nothing follows the extra; with inputs and type 0 one 00.
    cryptonote::blobdata none, type0;
    ASSERT_TRUE(SerializeTransaction(cn_test::RingCt(0, 0, 0, 1), none));
    ASSERT_TRUE(SerializeTransaction(cn_test::RingCt(0, 1, 1, 1), type0));
    EXPECT_EQ(Hex(none.substr(none.size() - 6)), "050203616263");
    EXPECT_EQ(Hex(type0.substr(type0.size() - 7)), "05020361626300");
}

TEST(CnSerialization, UnsupportedVersionsAreRefused)
{
    for (uint64_t version : {0u, 3u, 255u}) {
        SCOPED_TRACE(version);
        transaction tx;
        tx.version = version;
        cryptonote::blobdata blob;
        EXPECT_FALSE(SerializeTransaction(tx, blob));
        std::string bytes = Blob("0100000000");
        bytes[0] = static_cast<char>(version);
        transaction back;
        EXPECT_FALSE(ParseTransaction(bytes, back));
    }
}

TEST(CnSerialization, VersionOneSignatureShapes)
{
    const struct {
        const char* name;
        void (*change)(transaction&);
        bool ok;
    } cases[] = {
        {"as built", [](transaction&) {}, true},
        {"one signature short", [](transaction& tx) { tx.signatures[3].pop_back(); }, false},
        {"a signature on a gen input", [](transaction& tx) { tx.signatures[0].push_back(tx.signatures[3][0]); }, false},
        {"fewer lists than inputs", [](transaction& tx) { tx.signatures.pop_back(); }, false},
        {"no lists while a key input needs them", [](transaction& tx) { tx.signatures.clear(); }, false},
        {"no lists and no key input",
         [](transaction& tx) {
             tx.signatures.clear();
             tx.vin.pop_back();
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transaction tx = cn_test::AllKindsV1();
        c.change(tx);
        cryptonote::blobdata blob;
        EXPECT_EQ(SerializeTransaction(tx, blob), c.ok);
    }
}

TEST(CnSerialization, CountsBeyondTheInputFailEarly)
{
    // 1000 outputs promised with a handful of bytes left.
    const std::string blob = Blob("0100" "00" "e807" "0102030405");
    transaction tx;
    EXPECT_FALSE(ParseTransaction(blob, tx));
    EXPECT_LT(tx.vout.capacity(), 1000u);

    // A key input with 2^40 offsets.
    const std::string offsets = Blob("0100" "01" "02" "05" "8080808080200102");
    transaction tx2;
    EXPECT_FALSE(ParseTransaction(offsets, tx2));
}

TEST(CnSerialization, EveryTruncationFails)
{
    // No proper prefix of a blob is a transaction: every field is needed.
    for (const transaction& tx : {cn_test::AllKindsV1(), cn_test::RingCt(2, 2, 2, 2), cn_test::RingCt(4, 1, 3, 2)}) {
        cryptonote::blobdata blob;
        ASSERT_TRUE(SerializeTransaction(tx, blob));
        for (size_t n = 0; n < blob.size(); ++n) {
            transaction back;
            ASSERT_FALSE(ParseTransaction(blob.substr(0, n), back)) << n << " of " << blob.size() << " bytes";
        }
    }
}

TEST(CnSerialization, UnknownTagsAreRefused)
{
    const struct {
        const char* name;
        const char* hex;
    } cases[] = {
        {"input tag 03", "0100" "01" "03" "00" "00" "00"},
        {"output tag 03", "0100" "00" "01" "05" "03" "00"},
    };
    for (const auto& c : cases) {
        transaction tx;
        EXPECT_FALSE(ParseTransaction(Blob(c.hex), tx)) << c.name;
    }
}

TEST(CnSerialization, DamagedBlobsNeverCrash)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    cryptonote::blobdata blob;
    ASSERT_TRUE(SerializeTransaction(cn_test::RingCt(3, 2, 3, 2), blob));
    for (int round = 0; round < 300; ++round) {
        std::string damaged = blob;
        for (int flips = 0; flips < 3; ++flips) damaged[rng() % damaged.size()] ^= static_cast<char>(1 + rng() % 255);
        transaction tx;
        if (ParseTransaction(damaged, tx)) {
            // What parses can be written again.
            cryptonote::blobdata again;
            EXPECT_TRUE(SerializeTransaction(tx, again));
        }
    }
}

cryptonote::block SampleBlock(size_t tx_hashes)
{
    cryptonote::block b;
    b.major_version = 12;
    b.minor_version = 200;
    b.timestamp = 1700000000;
    b.prev_hash = Filled<crypto::hash>(0x33);
    b.nonce = 0xdeadbeef;
    b.miner_tx = cn_test::AllKindsV1();
    for (size_t i = 0; i < tx_hashes; ++i) b.tx_hashes.push_back(Filled<crypto::hash>(static_cast<uint8_t>(i)));
    return b;
}

TEST(CnSerialization, BlockLayoutAndRoundTrip)
{
    cryptonote::block b = SampleBlock(2);
    bool ok = false;
    const std::string blob = BlockBlob(b, &ok);
    ASSERT_TRUE(ok);
    const std::string header = "0c" "c801" "80e2cfaa06" + ToHex(b.prev_hash.data, 32) + "efbeadde";
    EXPECT_EQ(Hex(blob.substr(0, header.size() / 2)), header);
    const std::string miner = SerializeTransactionToString(b.miner_tx);
    EXPECT_EQ(blob.substr(header.size() / 2, miner.size()), miner);
    EXPECT_EQ(Hex(blob.substr(header.size() / 2 + miner.size())),
              "02" + ToHex(b.tx_hashes[0].data, 32) + ToHex(b.tx_hashes[1].data, 32));

    cryptonote::block back;
    back.id_valid = true;
    ASSERT_TRUE(ParseBlock(blob, back));
    EXPECT_FALSE(back.id_valid);
    EXPECT_EQ(back.nonce, 0xdeadbeefu);
    EXPECT_EQ(back.minor_version, 200);
    bool again = false;
    EXPECT_EQ(BlockBlob(back, &again), blob);

    // One byte more than the last transaction hash fails the end check.
    cryptonote::block trailing;
    EXPECT_FALSE(ParseBlock(blob + '\0', trailing));
}

} // namespace
