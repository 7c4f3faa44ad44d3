// The payload pieces the peer messages share, as the primitives write them.
#include <primitives/block.h>
#include <primitives/net_messages.h>
#include <primitives/streams.h>
#include <primitives/transaction.h>
#include <util/strencodings.h>

#include <gtest/gtest.h>

namespace {
std::string Hex(const std::vector<unsigned char>& v) { return HexEncode(v.begin(), v.end()); }
} // namespace

TEST(PayloadPiecesTest, CryptoNotePartBlob)
{
    CCryptoNoteHeader cn;
    cn.major_version = 12;
    cn.minor_version = 12;
    cn.num_txes = 1;
    std::vector<unsigned char> out;
    CByteVectorWriter w(SER_TYPE_NETWORK, 70015, out, 0);
    CryptoNoteHeaderToBlob(cn, w);
    ASSERT_EQ(out.size(), 73u);
    // The blob opens with its own length, 0x48 = 72: three one-byte fields, 32 zero bytes, four
    // more, another 32 and the count 01, which makes 73 bytes with the prefix.
    EXPECT_EQ(Hex(out), "48" "0c0c00" + std::string(64, '0') + "00000000" + std::string(64, '0') + "01");

    cn.timestamp = 300;
    cn.major_version = 200; // a one-byte field of 128 or more takes two bytes
    out.clear();
    CByteVectorWriter w2(SER_TYPE_NETWORK, 70015, out, 0);
    CryptoNoteHeaderToBlob(cn, w2);
    // 200 is written as c8 01 and 300 as ac 02, seven bits per byte with the low group first, so
    // two extra bytes raise the length prefix from 0x48 to 0x4a.
    EXPECT_EQ(Hex(out).substr(0, 12), "4ac8010cac02");
}

TEST(PayloadPiecesTest, ListsAndFlags)
{
    CNetMessageMaker maker(70015);
    // One flag byte, then the version 2 as eight little-endian bytes.
    EXPECT_EQ(Hex(MakeSendCmpctMessage(maker, true, 2).payload), "010200000000000000");
    EXPECT_EQ(Hex(maker.Make("x", std::vector<uint256>()).payload), "00");
    EXPECT_EQ(Hex(maker.Make("x", std::vector<unsigned char>()).payload), "00");
    EXPECT_EQ(Hex(maker.Make("x", CScript()).payload), "00");
    EXPECT_EQ(Hex(maker.Make("x", std::vector<CTransactionHandle>()).payload), "00");
    std::vector<uint256> two(2);
    // One count byte plus two hashes of 32 bytes.
    EXPECT_EQ(maker.Make("x", two).payload.size(), 65u);
}
