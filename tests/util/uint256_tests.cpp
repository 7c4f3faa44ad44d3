/*
 * Checks the fixed-size byte blobs: conversion to and from hex text, lenient parsing, comparison,
 * the zero state and the low 64-bit word. Storage and text run in opposite directions, byte 0
 * being the last pair of hex digits, and most expectations here follow from that. The two helpers
 * move between plain byte vectors and uint256, so that the tests can state expected values byte by
 * byte.
 */
#include <util/uint256.h>

#include "common/test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Needs exactly 32 bytes, since FromByteVector stops the program on another length.
uint256 FromBytes(const std::vector<uint8_t>& bytes)
{
    return uint256::FromByteVector(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> Bytes(const uint256& v) { return std::vector<uint8_t>(v.begin(), v.end()); }

} // namespace

// A published value: a well-known block id as it is hashed (byte 0 first)
// and as block explorers print it.
TEST(Uint256Test, HexTextIsReversedByteOrder)
{
    const uint256 id = FromBytes(yelt_test::FromHex("6fe28c0ab6f1b372c1a6a246ae63f74f931e8365e15a089c68d6190000000000"));
    EXPECT_EQ(id.HexText(), "000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f");
    EXPECT_EQ(uint256S("000000000019d6689c085ae165831e934ff763ae46a2a6c172b3f1b60a8ce26f"), id);
}

TEST(Uint256Test, RandomValuesRoundTripThroughHexText)
{
    std::mt19937 rng(yelt_test::RandomSeed());
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> raw(32);
        for (auto& b : raw) b = static_cast<uint8_t>(rng());
        const uint256 v = FromBytes(raw);
        // Byte 31 is printed first, so the raw bytes are turned round before they are written as
        // hex.
        std::vector<uint8_t> reversed(raw.rbegin(), raw.rend());
        const std::string text = v.HexText();
        ASSERT_EQ(text, yelt_test::ToHex(reversed));
        uint256 back;
        back.SetHexString(text);
        ASSERT_EQ(back, v);
    }
}

struct ParseCase {
    const char* text;
    const char* bytes_hex; // expected bytes from byte 0 upward; the rest zero
};

TEST(Uint256Test, ParsesLenientlyAsDocumented)
{
    // Digits are paired from the right end: "abc" gives bc as byte 0 and the lone a as 0x0a in
    // byte 1. Parsing ends at the first character that is not a hex digit, so "abz123" counts as
    // "ab".
    const ParseCase cases[] = {
        {"0x1", "01"},
        {"1", "01"},
        {"ab", "ab"},
        {"  0Xab", "ab"},
        {"\t\n\v\f\r 0xab", "ab"},
        {"abz123", "ab"},
        {"AB", "ab"},
        {"abc", "bc0a"},
        {"1234", "3412"},
        {"", ""},
        {"   ", ""},
        {"0x", ""},
        {"zz", ""},
        {"0x 12", ""}, // white space is skipped only before the prefix
        {"x12", ""},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> expected = yelt_test::FromHex(c.bytes_hex);
        expected.resize(32, 0);
        EXPECT_EQ(Bytes(uint256S(c.text)), expected) << "text '" << c.text << "'";
    }
}

TEST(Uint256Test, ParseOfOneGivesLowDigit)
{
    const uint256 v = uint256S("0x1");
    EXPECT_EQ(v.HexText(), std::string(63, '0') + "1");
    EXPECT_EQ(v.begin()[0], 1);
}

TEST(Uint256Test, SurplusLeadingDigitsAreDropped)
{
    // 66 digits: the first two ("ff") do not fit.
    const std::string digits64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    // Filling starts with the last digit, so it is the front of an overlong text that falls off.
    EXPECT_EQ(uint256S("ff" + digits64).HexText(), digits64);
    // Neither the prefix nor the trailing "zz" counts towards the 64 digits.
    EXPECT_EQ(uint256S("0x" + digits64 + "zz").HexText(), digits64);
}

TEST(Uint256Test, ParseOverwritesPreviousValue)
{
    uint256 v = uint256S(std::string(64, 'f'));
    // A short text must also clear the bytes it does not reach; otherwise 31 bytes of 0xff would
    // remain.
    v.SetHexString("2");
    EXPECT_EQ(v, uint256S("02"));
    v.SetHexString("");
    EXPECT_TRUE(v.IsZero());
}

TEST(Uint256Test, ComparesBytesFromByteZero)
{
    std::vector<uint8_t> a(32, 0), b(32, 0);
    a[0] = 0x01;
    a[31] = 0xff; // a has the larger hex text ...
    b[0] = 0x02;  // ... but b is larger at byte 0
    const uint256 ua = FromBytes(a), ub = FromBytes(b);
    EXPECT_GT(ua.HexText(), ub.HexText());
    // The first differing byte decides: 0x01 against 0x02 at byte 0, whatever byte 31 holds.
    // Sorting by this order therefore differs from sorting by hex text.
    EXPECT_LT(ua.CompareBytes(ub), 0);
    EXPECT_GT(ub.CompareBytes(ua), 0);
    EXPECT_EQ(ua.CompareBytes(ua), 0);
    EXPECT_TRUE(ua < ub);
    EXPECT_FALSE(ub < ua);
    EXPECT_TRUE(ua != ub);
    EXPECT_FALSE(ua == ub);
}

TEST(Uint256Test, ComparesUnsignedBytes)
{
    std::vector<uint8_t> a(32, 0), b(32, 0);
    // Read as signed char, 0x80 would be -128 and sort below 0x7f.
    a[5] = 0x7f;
    b[5] = 0x80;
    EXPECT_TRUE(FromBytes(a) < FromBytes(b));
}

TEST(Uint256Test, ZeroState)
{
    uint256 v;
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(v.HexText(), std::string(64, '0'));
    std::vector<uint8_t> raw(32, 0);
    // Only the last byte is set, so a zero test that stopped early would miss it.
    raw[31] = 1;
    v = FromBytes(raw);
    EXPECT_FALSE(v.IsZero());
    v.SetZero();
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(v, uint256());
}

TEST(Uint256Test, LowWord64ReadsBytesZeroToSevenLittleEndian)
{
    // The 0xff bytes after the eighth would show in the result if the read began or ended too
    // late.
    const uint256 v = FromBytes(yelt_test::FromHex("0102030405060708ffffffffffffffffffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(v.LowWord64(), 0x0807060504030201ULL);
}

TEST(Uint256Test, Blob160HasFortyDigits)
{
    std::vector<unsigned char> raw(20);
    // Each byte holds its own index, so the text shows the order directly: it starts with 13,
    // which is byte 19.
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<unsigned char>(i);
    const Blob160 b = Blob160::FromByteVector(raw);
    EXPECT_EQ(b.HexText(), "131211100f0e0d0c0b0a09080706050403020100");
    EXPECT_EQ(Blob160::size(), 20u);
    // The blob must hold its bytes and nothing else; a further member or a virtual method would
    // change the size.
    EXPECT_EQ(sizeof(Blob160), 20u);
    EXPECT_EQ(sizeof(uint256), 32u);
}

TEST(Uint256DeathTest, WrongLengthVectorStopsTheProgram)
{
    // The pattern is the text of the failed condition, so renaming the parameter or rewording the
    // check breaks this test. 31 is one byte short; the 32 below would fit a uint256 but not a
    // Blob160.
    EXPECT_DEATH((void)uint256::FromByteVector(std::vector<unsigned char>(31)), "vch.size\\(\\) == sizeof\\(data\\)");
    EXPECT_DEATH((void)Blob160::FromByteVector(std::vector<unsigned char>(32)), "vch.size\\(\\) == sizeof\\(data\\)");
}
