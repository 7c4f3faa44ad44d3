#include <cn_utils/cryptonote_basic/block_blob.h>

#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>
#include <primitives/block.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/test_util.h"
#include "cn_utils/cryptonote_basic/synthetic_objects.h"

namespace {

using cn_test::Filled;
using yelt_test::ToHex;

std::string Hex(const std::string& s)
{
    return ToHex(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

uint256 Uint256Of(const crypto::hash& h)
{
    uint256 v;
    std::memcpy(v.begin(), h.data, 32);
    return v;
}

TEST(BlockBlob, HashingBlobOfTheChainHeaderPart)
{
    CCryptoNoteHeader cn;
    cn.num_txes = 1;
    const std::string blob = GetCryptoNoteHashingBlob(cn);
    EXPECT_EQ(blob.size(), 72u);
    EXPECT_EQ(Hex(blob), "000000" + std::string(64, '0') + "00000000" + std::string(64, '0') + "01");

    cn.major_version = 200;
    EXPECT_EQ(GetCryptoNoteHashingBlob(cn).size(), 73u);
    EXPECT_EQ(Hex(GetCryptoNoteHashingBlob(cn).substr(0, 2)), "c801");

    cn.minor_version = 255;
    cn.timestamp = ~0ULL;
    cn.num_txes = ~0ULL;
    EXPECT_EQ(GetCryptoNoteHashingBlob(cn).size(), 92u); // the longest
}

TEST(BlockBlob, ChainHeaderAndBlockShareTheHashingBlob)
{
    // A chain header holding a block's five header fields, a tree root and
    // the block's transaction-hash count plus one hashes the same bytes as
    // the block's header fields, the root and that count.
    cryptonote::block b;
    b.major_version = 13;
    b.minor_version = 130;
    b.timestamp = 1234567890123ULL;
    b.prev_hash = Filled<crypto::hash>(0x21);
    b.nonce = 0x01020304;
    b.tx_hashes.assign(200, Filled<crypto::hash>(5));
    const crypto::hash root = Filled<crypto::hash>(0x77);

    cryptonote::blobdata header;
    ASSERT_TRUE(BlockHeaderToBlob(b, header));
    EXPECT_EQ(Hex(header.substr(header.size() - 4)), "04030201");
    const std::string block_side = header + std::string(reinterpret_cast<const char*>(root.data), 32) + "\xc9\x01";

    CCryptoNoteHeader cn;
    cn.major_version = b.major_version;
    cn.minor_version = b.minor_version;
    cn.timestamp = b.timestamp;
    cn.prev_hash = Uint256Of(b.prev_hash);
    cn.nonce = b.nonce;
    cn.merkle_root = Uint256Of(root);
    cn.num_txes = b.tx_hashes.size() + 1;
    EXPECT_EQ(Hex(GetCryptoNoteHashingBlob(cn)), Hex(block_side));
}

TEST(BlockBlob, WholeBlockBlob)
{
    cryptonote::block b;
    b.major_version = 1;
    b.miner_tx = cn_test::AllKindsV1();
    cryptonote::blobdata blob;
    ASSERT_TRUE(SerializeCryptoNoteBlock(b, blob));
    cryptonote::blobdata header;
    ASSERT_TRUE(BlockHeaderToBlob(b, header));
    // No transaction hashes: the miner transaction, then a single 00.
    EXPECT_EQ(Hex(blob), Hex(header + SerializeTransactionToString(b.miner_tx) + std::string(1, '\0')));
    EXPECT_EQ(CryptoNoteBlockBlob(b), blob);

    // A miner transaction that cannot be written fails the block; the
    // bytes written before the refusal are still handed back.
    b.miner_tx.version = 3;
    EXPECT_FALSE(SerializeCryptoNoteBlock(b, blob));
    EXPECT_EQ(Hex(blob), Hex(header));
}

TEST(BlockBlob, StringField)
{
    cryptonote::blobdata out;
    ASSERT_TRUE(SerializeStringField("abc", out));
    EXPECT_EQ(Hex(out), "03616263");
    ASSERT_TRUE(SerializeStringField(std::string(200, 'x'), out));
    EXPECT_EQ(Hex(out.substr(0, 2)), "c801");
    EXPECT_EQ(out.size(), 202u);
    ASSERT_TRUE(SerializeStringField("", out));
    EXPECT_EQ(Hex(out), "00");
}

} // namespace
