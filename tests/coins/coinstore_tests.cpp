/*
 * Checks the byte form in which unspent coins are stored, from the amount packing up to whole
 * coins. StoredHex and ReadHex turn a coin into hex and back, so the tests can compare against
 * fixed bytes as well as round trips. A stored coin is three fields in a row: a VarInt of twice
 * the height plus the coinbase flag, a VarInt of the packed amount, and the script field. The last
 * tests cover bad input and the refusal to write a spent coin.
 */
#include <coins/coinstore.h>

#include <util/version.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using yelt_test::FromHex;
using yelt_test::ToHex;

namespace {

// The secp256k1 generator point (SEC 2), an uncompressed key with even y.
const std::string GX = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string GY = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

CScript ScriptHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    return CScript(b.begin(), b.end());
}

std::string StoredHex(const CUnspentCoin& coin)
{
    CDataStream s(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    WriteStoredCoin(s, coin);
    const std::vector<unsigned char> b = s.Bytes();
    return ToHex(b.data(), b.size());
}

CUnspentCoin ReadHex(const std::string& hex)
{
    const std::vector<uint8_t> b = FromHex(hex);
    CDataStream s(b, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CUnspentCoin coin;
    ReadStoredCoin(s, coin);
    // With this check each caller also proves that the reader consumed exactly the bytes given.
    EXPECT_TRUE(s.empty());
    return coin;
}

} // namespace

TEST(CoinStore, AmountPacking)
{
    // Packing moves the count of trailing zeros into the last decimal digit. 1000000 is a 1 with
    // six zeros, giving 1 + 6 = 7; 5000000000 is a 5 with nine zeros, giving 1 + 10 * (5 - 1) + 9
    // = 50.
    const std::pair<uint64_t, uint64_t> table[] = {
        {0, 0},         {1, 1},         {9, 81},         {10, 2},        {1000000, 7},
        {100000000, 9}, {5000000000, 50}, {1000000000, 10}, {123456789, 1111111101}, {999999, 8999991},
    };
    for (const auto& [amount, packed] : table) {
        EXPECT_EQ(PackAmount(amount), packed) << amount;
        EXPECT_EQ(UnpackAmount(packed), amount) << packed;
    }
    std::mt19937_64 rng(yelt_test::RandomSeed());
    for (int i = 0; i < 10000; ++i) {
        const uint64_t n = rng() % 2100000000000000ULL;
        ASSERT_EQ(UnpackAmount(PackAmount(n)), n);
        const uint64_t x = rng() % 100000000000ULL;
        ASSERT_EQ(PackAmount(UnpackAmount(x)), x);
    }
}

TEST(CoinStore, ScriptForms)
{
    const std::string h20 = "00112233445566778899aabbccddeeff00112233";
    const std::string x32 = std::string(64, 'f');
    struct Row {
        std::string script;
        // Lead bytes 00 to 05 mark the special shapes, so raw scripts store their length plus 6:
        // 25 bytes become 1f (31), an empty script 06.
        std::string stored;  // the stored script field
    };
    const Row rows[] = {
        {"76a914" + h20 + "88ac", "00" + h20},
        {"a914" + h20 + "87", "01" + h20},
        // A compressed key is not checked for being a point.
        {"2102" + x32 + "ac", "02" + x32},
        {"2103" + GX + "ac", "03" + GX},
        {"4104" + GX + GY + "ac", "04" + GX},
        // Not a point (y changed), and a hybrid-form prefix: stored raw, length + 6 = 73.
        {"4104" + GX + GY.substr(0, 62) + "b9ac", "49" "4104" + GX + GY.substr(0, 62) + "b9ac"},
        {"4106" + GX + GY + "ac", "49" "4106" + GX + GY + "ac"},
        {"", "06"},
        {"51", "0751"},
        // Near misses of the special shapes.
        {"76a914" + h20 + "88ad", "1f76a914" + h20 + "88ad"},
        {"a914" + h20 + "88", "1da914" + h20 + "88"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.script);
        const CUnspentCoin coin(CTxOut(50, ScriptHex(r.script)), 0, false);
        // VarInt(0), VarInt(PackAmount(50)) = 42, then the script field.
        EXPECT_EQ(StoredHex(coin), "002a" + r.stored);
        // Reads the literal bytes, not the writer's output, so matching mistakes in writer and
        // reader cannot cancel out.
        const CUnspentCoin back = ReadHex("002a" + r.stored);
        EXPECT_EQ(ToHex(back.out.scriptPubKey.data(), back.out.scriptPubKey.size()), r.script);
    }
}

TEST(CoinStore, HeightAndCoinbaseFlag)
{
    // Height 1000 with the flag gives 2 * 1000 + 1 = 2001. Reading 8e 51 back: 0e is 14, plus 1
    // for the continuation is 15, times 128 is 1920, plus 0x51 (81) is 2001.
    const CUnspentCoin coin(CTxOut(5000000000, ScriptHex("51")), 1000, true);
    // VarInt(2001) = 8e 51, VarInt(50) = 32.
    EXPECT_EQ(StoredHex(coin), "8e5132" "0751");
    const CUnspentCoin back = ReadHex("8e51320751");
    EXPECT_EQ(back.nHeight, 1000u);
    EXPECT_TRUE(back.IsCoinBase());
    EXPECT_EQ(back.out.nValue, 5000000000);

    CUnspentCoin top(CTxOut(1, CScript()), 0x7fffffff, false);
    EXPECT_EQ(ReadHex(StoredHex(top)), top);
}

TEST(CoinStore, HeightsFromTwoToTheThirtyUp)
{
    // A doubled height of 2^30 or more needs the full unsigned 32-bit code.
    struct Case {
        uint32_t height;
        bool coinbase;
        const char* code;
    };
    // The codes stand for 0x7fffffff, 0x80000000 and 0xffffffff: the last value a signed 32-bit
    // int can hold, the first it cannot, and the unsigned maximum.
    for (const Case& c : {Case{0x3fffffff, true, "86fefefe7f"}, Case{0x40000000, false, "86fefeff00"},
                          Case{0x7fffffff, true, "8efefefe7f"}}) {
        SCOPED_TRACE(c.height);
        const CUnspentCoin coin(CTxOut(1, ScriptHex("51")), c.height, c.coinbase);
        EXPECT_EQ(StoredHex(coin), std::string(c.code) + "01" "0751");
        const CUnspentCoin back = ReadHex(std::string(c.code) + "010751");
        EXPECT_EQ(back.nHeight, c.height);
        EXPECT_EQ(back.IsCoinBase(), c.coinbase);
    }
}

TEST(CoinStore, ReadErrors)
{
    // An x coordinate that is not on the curve reads as an empty script.
    const CUnspentCoin bad = ReadHex("002a" "05" + std::string(64, '0'));
    EXPECT_TRUE(bad.out.scriptPubKey.empty());
    EXPECT_FALSE(bad.IsSpent());
    // Truncated data fails as a stream error.
    const std::vector<uint8_t> cut = FromHex("002a" "00" "1122");
    CDataStream s(cut, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    CUnspentCoin coin;
    // Form 00 needs 20 hash bytes and gets two.
    EXPECT_THROW(ReadStoredCoin(s, coin), StreamFailure);
}

TEST(CoinStore, SpentCoinsAreNeverStored)
{
    // The death test runs this in a child process and wants IsSpent in its error output, so an
    // abort for another reason does not pass.
    EXPECT_DEATH(StoredHex(CUnspentCoin()), "IsSpent");
}
